// A slot another player shares, or a save server sends, is outside input. What its blocks may
// run after its position: the scripts they name lie in the game, the tags they run are those a
// loaded game needs, and what they record can be handed back to the scenario safely.
#include "tests/support/EngineTest.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

namespace {

CScriptBlock Block(const char* tag, const std::map<std::string, std::string>& params = {})
{
    CScriptBlock made(tag, 7);
    made.GetParams().insert(params.begin(), params.end());
    return made;
}

const char* const kTagRefused = "セーブデータから読み込んだブロックでは実行できないため、無視します。";
const char* const kNameRefused = "セーブデータのスクリプト名が不正なため、無視します。";

// A game whose saves go to a folder of their own inside it ("save", as SAVEPATH=save makes
// them). A player put the shared slot there, and beside it the "notes.txt" that came with it,
// which leaves a mark when it is loaded as a script.
class SharedSlotTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Write("main.iet", "[stop]\n[stop]\n[stop]\n");
        Write("macro.iet", "*greet\n[var name=t.greeted data=1]\n[return]\n");
        Write("sub.iet", Marking("sub") + "[stop]\n");
        Write("save/notes.txt", Marking("notes") + "*notes\n[return]\n");
    }

    // A [lua] block that makes the file "ran-<name>" in the game folder when its script loads.
    std::string Marking(const std::string& name) const
    {
        return "[lua]\nio.open([[" + m_directory + "/ran-" + name + "]], 'w'):close()\n[/lua]\n";
    }
    bool Ran(const std::string& name) const { return Exists("ran-" + name); }
    bool Loaded(const std::string& part) const
    {
        for (const auto& script : m_engine->GetScripts()) {
            if (script.first.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The game runs to its first [stop]; craft then changes the engine as the crafted slot holds
    // it, which is saved as "shared". A new run of the game loads it: Load's result.
    bool Share(const std::function<void(CVordane&)>& craft)
    {
        m_engine.reset();
        EXPECT_FALSE(Boot());
        Frame(2000);
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        m_engine.reset();
        EXPECT_FALSE(Boot());
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }
    // The loaded position's queue runs, then an event of the slot comes.
    void RunLoaded()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
        m_engine->SetAutoMode(true, false);
    }
};

} // namespace

// Every way a slot names a script, with every way of leading into the save folder or out of the
// game: nothing of it is loaded (its [lua] would run at once), the refusal is logged, and a
// slot whose position stands there does not load at all.
TEST_F(SharedSlotTest, EveryScriptNameASlotGivesLeadsIntoTheGame)
{
    const std::string game = std::filesystem::path(m_directory).filename().string();
    const std::string names[] = {"save/notes.txt", m_saveDirectory + "/notes.txt", "../" + game + "/save/notes.txt",
                                 "$s.savepath + '/notes.txt'"};
    struct Way {
        const char* what;
        std::function<void(CVordane&, const std::string&)> craft;
        const char* message;
    };
    const Way ways[] = {
        {"a queued [jump]",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("jump", {{"file", n}}));
         },
         kNameRefused},
        {"a queued [call]",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("call", {{"file", n}}));
         },
         kNameRefused},
        {"a queued [macroadd] and its tag",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("macroadd", {{"file", n}}));
             e.GetCaret().m_queue.push_back(Block("notes"));
         },
         kTagRefused},
        {"the slot's macro files",
         [](CVordane& e, const std::string& n) {
             e.GetMacroFiles().push_back(n);
             e.GetCaret().m_queue.push_back(Block("notes"));
         },
         kNameRefused},
        {"an engine event",
         [](CVordane& e, const std::string& n) {
             e.SetAutoModeAllowed(true);
             e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) = Block("setonautomodein", {{"file", n}, {"label", "notes"}});
         },
         kNameRefused},
        {"a recorded link",
         [](CVordane& e, const std::string& n) {
             e.GetSaveData()->GetPageTags()[""].push_back(Block("link", {{"file", n}}));
         },
         kNameRefused},
        {"a queued tween's end",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("lytween", {{"id", "bg"}, {"param", "alpha"}, {"file", n}}));
         },
         kNameRefused},
        {"the saved position", [](CVordane& e, const std::string& n) { e.GetCaret().m_file = n; }, kNameRefused},
    };
    for (const std::string& name : names) {
        for (const Way& way : ways) {
            const std::string what = std::string(way.what) + " naming " + name;
            std::filesystem::remove(m_game->PathOf("ran-notes"));
            const bool failed = Share([&](CVordane& engine) { way.craft(engine, name); });
            EXPECT_EQ(std::string(way.what) == "the saved position", failed) << what << "\n" << LogText();
            if (!failed) {
                RunLoaded();
                for (const CScriptBlock& block : m_engine->GetSaveData()->GetPageTags()[""]) {
                    EXPECT_NE("link", block.GetTagName()) << what;
                }
            }
            EXPECT_FALSE(Ran("notes")) << what;
            EXPECT_FALSE(Loaded("notes")) << what;
            EXPECT_FALSE(LogLinesWith(way.message).empty()) << what << "\n" << LogText();
        }
    }
}

// The game's own scripts stay in reach of a slot, and a game whose saves go to the game folder
// (the default) counts what lies there as its own.
TEST_F(SharedSlotTest, AGameScriptNamedByASlotStillRuns)
{
    ASSERT_FALSE(Share([](CVordane& e) { e.GetCaret().m_queue.push_back(Block("jump", {{"file", "sub.iet"}})); }));
    RunLoaded();
    EXPECT_EQ("sub.iet", m_engine->GetCaret().m_file);
    EXPECT_TRUE(Ran("sub"));
    std::filesystem::remove(m_game->PathOf("ran-sub"));

    ASSERT_FALSE(Share([this](CVordane& e) {
        ASSERT_FALSE(e.Jump("sub", std::string()));
        std::filesystem::remove(m_game->PathOf("ran-sub"));
    }));
    EXPECT_EQ("sub.iet", m_engine->GetCaret().m_file);
    EXPECT_TRUE(Ran("sub"));

    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    Write("notes.txt", Marking("notes"));
    ASSERT_FALSE(Share([](CVordane& e) { e.GetCaret().m_queue.push_back(Block("jump", {{"file", "notes.txt"}})); }));
    RunLoaded();
    EXPECT_TRUE(Ran("notes"));
}

// With the saves in the game folder, as by default, a slot's blocks that write or fetch would
// overwrite the game itself: only the tags a loaded game needs after its position run.
TEST_F(SharedSlotTest, ASlotRunsOnlyWhatALoadedGameNeeds)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    const std::string main = Read("main.iet");
    struct Case {
        CScriptBlock block;
        std::function<bool()> harmless;
    };
    const Case cases[] = {
        {Block("save", {{"file", "main.iet"}}), [&] { return Read("main.iet") == main; }},
        {Block("save", {{"file", "system.ini"}}), [&] { return Read("system.ini") == "[WINDOWS]\nWIDTH=640\n"; }},
        {Block("load", {{"file", "shared"}}), [&] { return m_engine->GetVariables()->GetInt("slotvalue") == 2; }},
        {Block("autosave", {{"allow", "2"}}), [&] { return m_engine->GetAutoSaveMode() == 0; }},
        {Block("file", {{"command", "delete"}, {"target", "victim.txt"}}), [&] { return Exists("victim.txt"); }},
        {Block("var", {{"name", "t.set"}, {"data", "1"}}),
         [&] { return m_engine->GetVariables()->Find("t.set") == nullptr; }},
        {Block("tag", {{"data", "save,file,main.iet"}}), [&] { return Read("main.iet") == main; }},
        {Block("rclick", {{"file", "sub.iet"}}), [&] { return !EngineTestAccess::RclickAllowed(*m_engine); }},
        {Block("video", {{"file", m_directory + "/victim.txt"}}),
         [&] { return m_engine->GetStatus() != CVordane::STATUS_VIDEO; }},
    };
    for (const Case& c : cases) {
        const std::string& tag = c.block.GetTagName();
        Write("main.iet", main);
        Write("system.ini", "[WINDOWS]\nWIDTH=640\n");
        Write("victim.txt", "kept");
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetInt("slotvalue", 1);
            e.GetCaret().m_queue.push_back(c.block);
        })) << tag;
        // What [load] would bring back, were it run.
        m_engine->GetVariables()->SetInt("slotvalue", 2);
        RunLoaded();
        EXPECT_TRUE(c.harmless()) << tag;
        EXPECT_EQ(1u, LogLinesWith("[" + tag + "] " + kTagRefused).size()) << tag << "\n" << LogText();
    }
}

// What the engine queues at an overflow (click wait, page end, the rest of the text), and the
// game's own macros that an event's handler names, run as before.
TEST_F(SharedSlotTest, WhatALoadedGameNeedsAfterItsPositionStillRuns)
{
    ASSERT_FALSE(Share([](CVordane& e) {
        e.GetCaret().m_queue.push_back(Block("@"));
        e.GetCaret().m_queue.push_back(Block("rp"));
        e.GetCaret().m_queue.push_back(Block("print", {{"data", "rest"}}));
        e.SetAutoModeAllowed(true);
        e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) = Block("setonautomodein", {{"handler", "greet"}});
    }));
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame(3000);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    m_engine->SetAutoMode(true, false);
    Frame(3016);
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.greeted"));
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText();
}

// A page is printed again by executing what [var system=get_message_tags] (or get_backlog_tags)
// hands back with [tag]: those texts carry no mark, so what a slot may not run never reaches
// them. The page's text stays.
TEST_F(SharedSlotTest, RefusedBlocksAreGoneFromTheRecordsTheScenarioReads)
{
    Write("victim.txt", "kept");
    const std::vector<CScriptBlock> page = {
        Block("print", {{"data", "kept"}}),
        Block("file", {{"command", "delete"}, {"target", "victim.txt"}}),
        Block("link", {{"file", "save/notes.txt"}}),
        Block("link", {{"handler", "callnative"}, {"module", "x.so"}}),
        Block("link", {{"file", "$s.savepath + '/notes.txt'"}}),
    };
    ASSERT_FALSE(Share([&](CVordane& e) {
        e.GetSaveData()->GetPageTags()[""] = page;
        e.GetBackLog()->AddPage(nullptr, {}, page, true, std::string());
    }));
    CVordaneVariables& variables = *m_engine->GetVariables();
    Tag("var", {{"name", "t.page"}, {"system", "get_message_tags"}});
    Tag("var", {{"name", "t.old"}, {"system", "get_backlog_tags"}, {"page", "0"}});
    for (const char* list : {"t.page", "t.old"}) {
        ASSERT_EQ(1, variables.GetInt(std::string(list) + ".size")) << list;
        EXPECT_EQ("print,data,kept", variables.GetText(std::string(list) + ".0")) << list;
        for (int32_t i = 0; i < variables.GetInt(std::string(list) + ".size"); ++i) {
            Tag("tag", {{"data", variables.GetText(std::string(list) + "." + std::to_string(i))}});
        }
    }
    EXPECT_TRUE(Exists("victim.txt"));
    EXPECT_EQ(2u, LogLinesWith(std::string("[file] ") + kTagRefused).size()) << LogText();
    EXPECT_EQ(6u, LogLinesWith(std::string("[link] ")).size()) << LogText();
}

// A page record that prints a value of many "$", whose slot variables double its terms at every
// evaluation: the load ends, the evaluation failing at the bound on the text it builds.
TEST_F(SharedSlotTest, AnExpressionThatDoublesItselfEndsAtTheTextBound)
{
    ASSERT_FALSE(Share([](CVordane& e) {
        e.GetVariables()->SetText("v", "v+j+v");
        e.GetVariables()->SetText("j", "+j+");
        e.GetSaveData()->GetPageTags()[""].push_back(Block("print", {{"data", std::string(64, '$') + "v"}}));
    }));
    EXPECT_EQ(1u, LogLinesWith("[print data] 式が大きすぎる文字列を作るため、空の文字列とします。").size())
        << LogText();
}

// A slot's variable that names itself, a million bytes long, printed through many "$": all the
// rounds of the value share the bound, which ends them after sixteen readings instead of
// reading it again two thousand times. Within the bound the value is printed as usual.
TEST_F(SharedSlotTest, TheRoundsOfOneValueShareTheTextBound)
{
    const std::string name(1000000, 'n');
    for (const std::size_t rounds : {std::size_t(16), std::size_t(17), std::size_t(2000)}) {
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetText(name, name);
            e.GetSaveData()->GetPageTags()[""].push_back(Block("print", {{"data", std::string(rounds, '$') + name}}));
        }));
        const bool bounded = rounds > 16;
        EXPECT_EQ(bounded ? 1u : 0u,
                  LogLinesWith("[print data] 式が大きすぎる文字列を作るため、空の文字列とします。").size())
            << rounds;
    }
}

// A refused block names the place of the tag it came from, like every message about a script:
// the handler of a slot's event (which runs in a position of its own, without a file), and the
// block a [tag] of the slot builds (line 0 of its own).
TEST_F(SharedSlotTest, ARefusedBlockNamesTheFileAndLineItCameFrom)
{
    Write("main.iet", "[call file=events.iet]\n[stop]\n");
    Write("events.iet", "; the game's events\n[setonautomodein handler=callnative module=x.so]\n"
                        "[setoncommandskipin handler=tag data=\"callnative,module,y.so\"]\n[return]\n");
    ASSERT_FALSE(Share([](CVordane& e) { e.SetAutoModeAllowed(true); }));
    m_engine->SetAutoMode(true, false);
    m_engine->SetCommandSkip(true, true);
    Frame(3000);
    EXPECT_EQ(1u, LogLinesWith(std::string("events.iet(2): [callnative] ") + kTagRefused).size()) << LogText();
    std::size_t fromTag = 0;
    for (const std::string& line : LogLinesWith(kTagRefused)) {
        fromTag += line.find("events.iet(3): [") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1u, fromTag) << LogText();
    EXPECT_TRUE(LogLinesWith("(0): ").empty()) << LogText();
}

// Whoever names it, a save file is never read as a script: the text a player typed into a
// variable is in it, and would run.
TEST_F(SharedSlotTest, ASaveFileIsNeverLoadedAsAScript)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("name", "\n" + Marking("typed") + "*typed\n");
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    m_log.clear();
    Tag("jump", {{"file", "slot1"}});
    EXPECT_FALSE(Ran("typed"));
    EXPECT_FALSE(Loaded("slot1"));
    EXPECT_EQ(1u, LogLinesWith("slot1: セーブデータはスクリプトとして読み込めません。").size()) << LogText();
}

} // namespace vordane::test
