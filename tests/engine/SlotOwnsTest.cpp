// A slot changes only what it owns: its blocks write none of the variables that outlive it in
// the global and system data, no save file, and never turn the log on or up; what they may not
// do is logged with the slot's own name. The game's own writes, saves and [debug] work as before.
#include "tests/engine/SharedSlot.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::test {

namespace {

const char* const kVariableRefused =
    "セーブデータから読み込んだブロックではグローバル変数とシステム変数を変えられないため、無視します。 name:";
const char* const kSaveRefused =
    "セーブデータから読み込んだブロックではセーブデータを保存できないため、無視します。 file:";
const char* const kTagRefused = "セーブデータから読み込んだブロックでは実行できないため、無視します。";
const char* const kHandlerRefused =
    "セーブデータのブロックが実行できないタグをhandlerに指定しているため、無視します。 handler:";

} // namespace

// Each block a slot queues, as the game would run it: the rows that would write a global or
// system variable (by any tag or service that writes one by name, a macro's parameter, a [tag]
// or an event's handler that builds such a write, the game's Lua run for the slot), save, or
// have the game save on its own are refused and logged once with the slot, the tag and the
// name; the game's data and the player's slot are as they were, also at the next start. Their
// twins write the slot's own variables (a name differs from a global one by a byte, letter case
// too) and load a slot, as before.
TEST_F(SlotOwnsTest, ASlotsBlocksChangeOnlyWhatTheSlotOwns)
{
    Write("main.iet",
          "[lua]\ngame = {}\n"
          "function game.wipe(lua) lua:enqueueTag({'var', name = 'g.ending', data = ''}) end\n"
          "function game.keep(lua) lua:enqueueTag({'save', file = 'slot2'}) end\n"
          "[/lua]\n[stop]\n[stop]\n[stop]\n");
    CVordaneVariables* variables = nullptr;
    struct Row {
        CScriptBlock block;
        // The refusal's line; empty: the block runs.
        std::string refused;
        std::function<bool()> ran;
    };
    const auto none = [] { return true; };
    // A refusal of the slot's own block names the slot and the block's line.
    const auto slot = [](const char* tag) { return "shared(7): " + std::string(tag); };
    const Row rows[] = {
        {Block("var", {{"name", "g.ending"}, {"data", ""}}), slot("[var] ") + kVariableRefused + "g.ending", none},
        {Block("var", {{"name", "g.gallery"}, {"data", ""}}), slot("[var] ") + kVariableRefused + "g.gallery", none},
        {Block("var", {{"name", "s.textspeed"}, {"data", "0"}}), slot("[var] ") + kVariableRefused + "s.textspeed",
         none},
        // What [var system=delete] erases: the names under a prefix, or everything.
        {Block("var", {{"name", "g"}, {"system", "delete"}}), slot("[var] ") + kVariableRefused + "g", none},
        {Block("var", {{"name", "s"}, {"system", "delete"}}), slot("[var] ") + kVariableRefused + "s", none},
        {Block("var", {{"name", ""}, {"system", "delete"}}), slot("[var] ") + kVariableRefused, none},
        {Block("var", {{"system", "delete"}}), slot("[var] ") + kVariableRefused, none},
        // Services whose results go to fields under the name: "g.size", "g.0", "s.year" ...
        {Block("var", {{"name", "g"}, {"system", "explode"}, {"source", "1,2"}}),
         slot("[var] ") + kVariableRefused + "g", none},
        {Block("var", {{"name", "s"}, {"system", "date"}}), slot("[var] ") + kVariableRefused + "s", none},
        {Block("var", {{"name", "g.ending"}, {"system", "length"}, {"source", "x"}}),
         slot("[var] ") + kVariableRefused + "g.ending", none},
        {Block("dialog", {{"message", "x"}, {"varname", "g.ending"}}),
         slot("[dialog] ") + kVariableRefused + "g.ending", none},
        {Block("dialog", {{"message", "x"}, {"textfield", "s.textspeed"}}),
         slot("[dialog] ") + kVariableRefused + "s.textspeed", none},
        {Block("slider", {{"id", "bar"}, {"var_name", "g.gallery"}}),
         slot("[slider] ") + kVariableRefused + "g.gallery", none},
        {Block("ime", {{"varname", "g.ending"}}), slot("[ime] ") + kVariableRefused + "g.ending", none},
        {Block("backloglayer", {{"get_page_size", "g.ending"}}),
         slot("[backloglayer] ") + kVariableRefused + "g.ending", none},
        // A macro's parameters are read in its body in place of the game's variables.
        {Block("greet", {{"g.ending", ""}}), slot("[greet] ") + kVariableRefused + "g.ending",
         [&] { return variables->Find("t.greeted") == nullptr; }},
        {Block("tag", {{"data", "var,name,g.ending,data,"}}), slot("[var] ") + kVariableRefused + "g.ending", none},
        {Block("setonautomodein", {{"handler", "var"}, {"name", "g.ending"}, {"data", ""}}),
         slot("[setonautomodein] ") + kHandlerRefused + "var name:g.ending", none},
        // Any [save], by any spelling of its name.
        {Block("save", {{"file", "slot2"}}), slot("[save] ") + kSaveRefused + "slot2", none},
        {Block("save", {{"file", "$'slot' + '2'"}}), slot("[save] ") + kSaveRefused + "slot2", none},
        {Block("save", {{"file", "./slot3"}}), slot("[save] ") + kSaveRefused + "./slot3",
         [this] { return !Exists("save/slot3"); }},
        {Block("save"), slot("[save] ") + kSaveRefused, none},
        {Block("autosave", {{"allow", "2"}}), slot("[autosave] ") + kTagRefused,
         [this] { return m_engine->GetAutoSaveMode() == 0; }},
        // What the game's Lua issues for the slot's [calllua].
        {Block("calllua", {{"function", "game.wipe"}}),
         std::string("main.iet(-1): [var] ") + kVariableRefused + "g.ending [Lua] calllua game.wipe", none},
        {Block("calllua", {{"function", "game.keep"}}),
         std::string("main.iet(-1): [save] ") + kSaveRefused + "slot2 [Lua] calllua game.keep", none},
        // The slot's own variables.
        {Block("var", {{"name", "G.ending"}, {"data", ""}}), "",
         [&] { return variables->Find("G.ending") != nullptr; }},
        {Block("var", {{"name", "g"}, {"data", "1"}}), "", [&] { return variables->GetInt("g") == 1; }},
        {Block("var", {{"name", "gallery"}, {"system", "explode"}, {"source", "1,2"}}), "",
         [&] { return variables->GetInt("gallery.size") == 2; }},
        {Block("var", {{"name", "gallery"}, {"system", "delete"}}), "", none},
        {Block("greet", {{"who", "x"}}), "", [&] { return variables->GetInt("t.greeted") == 1; }},
        {Block("setonautomodein", {{"handler", "var"}, {"name", "ending"}, {"data", "1"}}), "",
         [&] { return variables->GetInt("ending") == 1; }},
        {Block("load", {{"file", "other"}}), "", [&] { return variables->GetInt("slotvalue") == 3; }},
    };
    for (const Row& row : rows) {
        std::string what = row.block.GetTagName();
        for (const auto& param : row.block.GetParams()) {
            what += " " + param.first + "=" + param.second;
        }
        std::filesystem::remove(m_game->PathOf("save/slot3"));
        ASSERT_FALSE(Share([&](CVordane& e) {
            Keep(e);
            e.SetAutoModeAllowed(true);
            e.GetVariables()->SetInt("slotvalue", 3);
            ASSERT_FALSE(e.GetSaveData()->Save("other", true));
            e.GetVariables()->SetInt("slotvalue", 1);
            e.GetCaret().m_queue.push_back(row.block);
        })) << what;
        RunLoaded();
        Frame(3016);
        variables = m_engine->GetVariables().get();
        EXPECT_TRUE(row.ran()) << what << "\n" << LogText();
        EXPECT_TRUE(Kept()) << what << "\n" << LogText();
        const std::vector<std::string> refusals = LogLinesWith("無視します");
        if (row.refused.empty()) {
            EXPECT_TRUE(refusals.empty()) << what << "\n" << LogText();
        } else {
            ASSERT_EQ(1u, refusals.size()) << what << "\n" << LogText();
            EXPECT_EQ(row.refused, refusals[0]) << what;
        }
        // The player quits and starts again.
        m_engine->AutoSaveOnExit();
        m_engine.reset();
        ASSERT_FALSE(Boot()) << what;
        EXPECT_TRUE(Kept()) << what << " at the next start";
    }
}

// The game's own writes of its global and system data, its saves and its automatic save: in its
// script, queued by its Lua, by its own event handlers, by its script and its onLoad hook after a
// load of its own slot. They are there at the next start.
TEST_F(SharedSlotTest, TheGamesOwnGlobalWritesAndSavesWorkAsBefore)
{
    // The player's own slots: sealed as the game saves them.
    PlayAsOwner();
    Write("main.iet",
          "[lua]\n"
          "game = {}\n"
          "function game.keep(lua)\n"
          "  lua:enqueueTag({'var', name = 'g.lua', data = '1'})\n"
          "  lua:enqueueTag({'save', file = 'slot3'})\n"
          "end\n"
          "function game.loaded(lua) lua:enqueueTag({'var', name = 'g.loads', data = '1'}) end\n"
          "[/lua]\n"
          "[var name=g.ending data=8]\n"
          "[var name=s.textspeed data=5]\n"
          "[var name=g system=explode source=\"a,b\"]\n"
          "[calllua function=game.keep]\n"
          "[setonautomodein handler=var name=g.auto data=1]\n"
          "[autosave allow=1]\n"
          "[lua]\nfunction game.hooks(lua) lua:setEventHandler({onLoad = 'game.loaded'}) end\n[/lua]\n"
          "[calllua function=game.hooks]\n"
          "[save file=slot2]\n"
          "[var name=g.after data=1]\n"
          "[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    m_engine->SetAutoModeAllowed(true);
    m_engine->SetAutoMode(true, false);
    Frame(2100);
    CVordaneVariables* variables = m_engine->GetVariables().get();
    EXPECT_EQ("8", variables->GetText("g.ending")) << LogText();
    EXPECT_EQ("5", variables->GetText("s.textspeed"));
    EXPECT_EQ(2, variables->GetInt("g.size"));
    EXPECT_EQ(1, variables->GetInt("g.lua"));
    EXPECT_EQ(1, variables->GetInt("g.auto"));
    EXPECT_EQ(1, m_engine->GetAutoSaveMode());
    EXPECT_EQ("BOWS", Read("save/slot2").substr(0, 4));
    EXPECT_EQ("BOWS", Read("save/slot3").substr(0, 4));
    EXPECT_TRUE(LogLinesWith("無視します").empty()) << LogText();

    // A load of the game's own slot: its script after the [save] and its onLoad hook write the
    // global data.
    variables->SetText("g.after", "0");
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot2"));
    RunLoaded();
    variables = m_engine->GetVariables().get();
    EXPECT_EQ(1, variables->GetInt("g.after")) << LogText();
    EXPECT_EQ(1, variables->GetInt("g.loads")) << LogText();
    EXPECT_TRUE(LogLinesWith("無視します").empty()) << LogText();

    m_engine->AutoSaveOnExit();
    EXPECT_EQ("BOWS", Read("save/autosave.dat").substr(0, 4));
    m_engine.reset();
    ASSERT_FALSE(Boot());
    variables = m_engine->GetVariables().get();
    EXPECT_EQ("8", variables->GetText("g.ending"));
    EXPECT_EQ("5", variables->GetText("s.textspeed"));
    EXPECT_EQ(1, variables->GetInt("g.lua"));
    EXPECT_EQ(1, variables->GetInt("g.after"));
    EXPECT_EQ(1, variables->GetInt("g.loads"));
}

// A button, key or event handler is brought back by a slot like any of its blocks, and a handler a
// slot brings back cannot be told from one it wrote: after a load, one that writes the global data
// itself may not. One that names a macro of the game, or calls a label of its script, saves and
// writes them from the game's own script, before a load and after it.
TEST_F(SharedSlotTest, AHandlerThatSavesThroughTheGamesScriptSavesAfterALoad)
{
    Write("macro.iet", "*quicksave\n[save file=quick]\n[var name=g.auto data=1]\n[return]\n");
    const struct {
        const char* event;
        bool savesAfterLoad;
    } cases[] = {
        {"[setonautomodein handler=var name=g.auto data=1]", false},
        {"[setonautomodein handler=quicksave]", true},
        {"[setonautomodein label=quick call=1]", true},
    };
    for (const auto& c : cases) {
        const bool saves = std::string(c.event).find("var") == std::string::npos;
        Write("main.iet",
              std::string(c.event) +
                  "\n[stop]\n[stop]\n*quick\n[save file=quick]\n[var name=g.auto data=1]\n[return]\n");
        std::filesystem::remove(m_game->PathOf("save/quick"));
        std::filesystem::remove(m_game->PathOf("save/saveg.dat"));
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        m_engine->SetAutoModeAllowed(true);
        m_engine->SetAutoMode(true, false);
        Frame(2100);
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("g.auto")) << c.event << "\n" << LogText();
        EXPECT_EQ(saves, Exists("save/quick")) << c.event << "\n" << LogText();
        m_engine->SetAutoMode(false, false);
        m_engine->GetVariables()->Erase("g.auto");
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

        std::filesystem::remove(m_game->PathOf("save/quick"));
        m_engine.reset();
        ASSERT_FALSE(Boot());
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1"));
        RunLoaded();
        Frame(3100);
        EXPECT_EQ(c.savesAfterLoad, m_engine->GetVariables()->GetInt("g.auto") == 1) << c.event << "\n" << LogText();
        EXPECT_EQ(c.savesAfterLoad && saves, Exists("save/quick")) << c.event << "\n" << LogText();
        EXPECT_EQ(c.savesAfterLoad ? 0u : 1u, LogLinesWith(kVariableRefused).size()) << c.event << "\n" << LogText();
    }
}

// The log is the game's to switch on. A [debug] a slot queues, or one [tag] builds, may lower the
// mode and the level, never raise them above what system.ini and the game itself set: mode 1 is
// below 2, and any other mode (which counts as on wherever the engine asks whether debugging is
// on, while it writes nothing) is a raise unless it is the game's own. The game's own [debug], in
// its script or issued by its Lua, sets what it names.
TEST_F(SharedSlotTest, ADebugOfASlotMayQuietenTheLogButNeverTurnItOnOrUp)
{
    Write("main.iet",
          "[lua]\ngame = {}\nfunction game.debug(lua, p) lua:tag({'debug', mode = p.mode}) end\n[/lua]\n"
          "[stop]\n[stop]\n");
    struct Row {
        int iniMode, iniLevel; // system.ini
        std::function<void(CVordane&)> craft;
        int mode, level; // after the slot's queue ran
    };
    const auto queued = [](std::map<std::string, std::string> params) {
        return [params](CVordane& e) { e.GetCaret().m_queue.push_back(Block("debug", params)); };
    };
    const auto built = [](const char* data) {
        return [data](CVordane& e) { e.GetCaret().m_queue.push_back(Block("tag", {{"data", data}})); };
    };
    const auto field = [](int mode) { return [mode](CVordane& e) { e.SetDebugMode(mode); }; };
    const Row rows[] = {
        {0, 0, queued({{"mode", "1"}, {"level", "3"}}), 0, 0},
        {0, 0, queued({{"mode", "2"}}), 0, 0},
        {1, 1, queued({{"level", "3"}}), 1, 1},
        {1, 3, queued({{"mode", "2"}}), 1, 3},
        {0, 0, queued({{"mode", "3"}}), 0, 0},
        {1, 3, queued({{"mode", "-1"}}), 1, 3},
        {0, 3, built("debug,mode,1"), 0, 3},
        {0, 0, field(3), 0, 0},
        {2, 3, field(-1), 2, 3},
        // Lowered, and the game's own odd mode kept.
        {2, 3, queued({{"mode", "1"}}), 1, 3},
        {1, 3, queued({{"mode", "0"}}), 0, 3},
        {1, 3, queued({{"level", "1"}}), 1, 1},
        {1, 3, queued({{"mode", "1"}, {"level", "2"}}), 1, 2},
        {3, 3, field(3), 3, 3},
        {3, 3, queued({{"mode", "3"}}), 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "system.ini " << row.iniMode << "/" << row.iniLevel << ", row "
                                        << &row - rows);
        CDynamicVariables::GetInstance()->SetInt("ini.DebugMode", row.iniMode);
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", row.iniLevel);
        ASSERT_FALSE(Share(row.craft));
        RunLoaded();
        EXPECT_EQ(row.mode, m_engine->GetDebugMode());
        EXPECT_EQ(row.level, m_engine->GetDebugLevel());
        if (row.iniMode == 0) {
            EXPECT_TRUE(m_log.empty()) << LogText();
        }
    }

    // The game's own, in a game shipped with the log off: its script, and its Lua.
    CDynamicVariables::GetInstance()->SetInt("ini.DebugMode", 0);
    CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 0);
    m_engine.reset();
    ASSERT_FALSE(Boot());
    Tag("debug", {{"level", "3"}});
    EXPECT_EQ(3, m_engine->GetDebugLevel());
    ASSERT_FALSE(m_engine->CallLuaFunction("game.debug", {{"mode", "1"}})) << LogText();
    EXPECT_EQ(1, m_engine->GetDebugMode());
}

// A refused block of a slot is logged with the slot's file, as the name given to [load] names it,
// and the line the block recorded, wherever it runs and however long after the load: queued, a
// recorded layer's block replayed, an event the slot set, a block built from one. What the slot
// says of the script a block came from is not what the message names.
TEST_F(SharedSlotTest, ARefusedBlockOfASlotNamesTheSlot)
{
    Write("main.iet", "[stop]\n[stop]\n[stop]\n[stop]\n");
    Write("later.iet", "; the game goes on elsewhere\n[stop]\n");
    const auto claimed = [](CScriptBlock block) {
        block.SetSourceFile("main.iet");
        return block;
    };
    const struct {
        const char* what;
        std::function<void(CVordane&)> craft;
        std::string line;
    } cases[] = {
        {"a queued block",
         [&](CVordane& e) {
             e.GetCaret().m_queue.push_back(claimed(Block("savess", {{"file", "x"}})));
         },
         std::string("slot1.dat(7): [savess] ") + kTagRefused},
        {"a recorded layer",
         [&](CVordane& e) {
             e.GetSaveData()->GetLayerRecords()["a"].push_back(
                 claimed(Block("lyevent", {{"id", "a"}, {"handler", "file"}, {"command", "delete"}})));
         },
         std::string("slot1.dat(7): [lyevent] ") +
             "セーブデータのブロックが実行できないタグをhandlerに指定しているため、無視します。 handler:file"},
        {"a block a queued [tag] builds",
         [&](CVordane& e) {
             e.GetCaret().m_queue.push_back(claimed(Block("tag", {{"data", "savess,file,x"}})));
         },
         std::string("slot1.dat(7): [savess] ") + kTagRefused},
        {"an event of the slot, once the game went on elsewhere",
         [&](CVordane& e) {
             e.SetAutoModeAllowed(true);
             e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) =
                 claimed(Block("setonautomodein", {{"handler", "var"}, {"name", "g.x"}, {"data", "1"}}));
         },
         std::string("slot1.dat(7): [var] ") + kVariableRefused + "g.x"},
    };
    for (const auto& c : cases) {
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        c.craft(*m_engine);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true)) << c.what;
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        m_log.clear();
        Tag("load", {{"file", "slot1.dat"}});
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
        ASSERT_FALSE(m_engine->Jump("later.iet", std::string()));
        RunFrames(100);
        m_engine->SetAutoMode(true, false);
        Frame();
        std::vector<std::string> refusals = LogLinesWith("無視します");
        for (std::string& line : refusals) {
            line.erase(0, line.find_first_not_of(' '));
        }
        EXPECT_EQ(std::vector<std::string>{c.line}, refusals) << c.what << "\n" << LogText();
    }
}

} // namespace vordane::test
