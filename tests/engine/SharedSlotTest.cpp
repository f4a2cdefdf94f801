// A slot another player shares, or a save server sends, is outside input. What its blocks may
// run after its position: the scripts they name lie in the game, the tags they run are those a
// loaded game needs, and what they record can be handed back to the scenario safely.
#include "tests/engine/SharedSlot.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/shell/Shell.h"
#include "platform/window/Window.h"
#include "projects/vordane/engine/BlockToTagData.h"
#include "projects/vordane/engine/SaveFileRules.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/StandInName.h"

namespace vordane::test {

namespace {

const char* const kTagRefused = "セーブデータから読み込んだブロックでは実行できないため、無視します。";
const char* const kNameRefused = "セーブデータのスクリプト名が不正なため、無視します。";
const char* const kVariableRefused =
    "セーブデータから読み込んだブロックではグローバル変数とシステム変数を変えられないため";
const char* const kSaveRefused = "セーブデータから読み込んだブロックではセーブデータを保存できないため";
const char* const kServiceRefused = "セーブデータから読み込んだブロックではファイルを読むサービスを使えないため";
const char* const kFunctionRefused = "Luaで書かれたゲームの関数ではないため、呼び出さずに無視します。 function:";
const char* const kSlotFileRefused =
    "セーブデータから読み込んだブロックではセーブのフォルダのセーブデータしか扱えないため";
const char* const kHandlerRefused = "セーブデータのブロックが実行できないタグをhandlerに指定しているため";
const char* const kScrollMaxRefused = "セーブデータから読み込んだブロックではグローバル変数とシステム変数を変えられない"
                                      "ため、無視します。 name:s.savepath";
const char* const kOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。";

// Counts the message boxes opened while it lives, each answered at once.
class CBoxCounter {
public:
    CBoxCounter()
    {
        platform::SetMessageBoxHook([this](platform::HWND, const std::string&, const std::string&, uint32_t) {
            ++m_count;
            return platform::IDOK;
        });
    }
    ~CBoxCounter() { platform::SetMessageBoxHook(nullptr); }
    CBoxCounter(const CBoxCounter&) = delete;
    CBoxCounter& operator=(const CBoxCounter&) = delete;

    int m_count = 0;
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
        // Whether a "$" expression is worked out there; elsewhere it is a plain name, of no
        // file the game has.
        bool evaluates;
    };
    const Way ways[] = {
        {"a queued [jump]",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("jump", {{"file", n}}));
         },
         kOutsideGame, true},
        {"a queued [call]",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("call", {{"file", n}}));
         },
         kOutsideGame, true},
        {"a queued [macroadd] and its tag",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("macroadd", {{"file", n}}));
             e.GetCaret().m_queue.push_back(Block("notes"));
         },
         kOutsideGame, true},
        {"the slot's macro files",
         [](CVordane& e, const std::string& n) {
             e.GetMacroFiles().push_back(n);
             e.GetCaret().m_queue.push_back(Block("notes"));
         },
         kNameRefused, false},
        {"an engine event",
         [](CVordane& e, const std::string& n) {
             e.SetAutoModeAllowed(true);
             e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) = Block("setonautomodein", {{"file", n}, {"label", "notes"}});
         },
         kOutsideGame, false},
        {"the saved position", [](CVordane& e, const std::string& n) { e.GetCaret().m_file = n; }, kNameRefused, false},
    };
    for (const std::string& name : names) {
        for (const Way& way : ways) {
            if (name[0] == '$' && !way.evaluates) {
                continue;
            }
            const std::string what = std::string(way.what) + " naming " + name;
            Unmark("notes");
            const bool failed = Share([&](CVordane& engine) { way.craft(engine, name); });
            EXPECT_EQ(std::string(way.what) == "the saved position", failed) << what << "\n" << LogText();
            if (!failed) {
                RunLoaded();
            }
            EXPECT_FALSE(Ran("notes")) << what;
            EXPECT_FALSE(Loaded("notes")) << what;
            EXPECT_FALSE(LogLinesWith(way.message).empty()) << what << "\n" << LogText();
        }
    }
}

// Every name of the tag table is judged, a tag added to it too: a block from a save file may not
// run a tag nobody judged. What reaches outside the game is refused; [var], [save] and [load] run
// under their conditions; all else is what the game does on its own screen (and [calllua] reaches
// only the game's own Lua functions, whoever runs it).
TEST_F(SharedSlotTest, EveryTagOfTheTableIsJudgedForSaveFiles)
{
    ASSERT_FALSE(Boot());
    std::set<std::string> refused;
    std::map<std::string, SAVED_TAG_RULE> conditional;
    for (const auto& entry : m_engine->GetTagTable()) {
        const SavedTagRule* rule = FindSavedTagRule(entry.first);
        ASSERT_NE(nullptr, rule) << entry.first << " is not judged for blocks from save files";
        if (rule->rule == SAVED_TAG_REFUSED) {
            refused.insert(entry.first);
        } else if (rule->rule != SAVED_TAG_RUNS) {
            conditional[entry.first] = rule->rule;
        }
    }
    EXPECT_EQ((std::set<std::string>{"autosave", "callnative", "debugreload", "file", "httpget", "httppost", "lua",
                                     "openbrowser", "savess", "unison"}),
              refused);
    EXPECT_EQ((std::map<std::string, SAVED_TAG_RULE>{
                  {"load", SAVED_TAG_SLOT_FILE}, {"save", SAVED_TAG_SAVE}, {"var", SAVED_TAG_VAR}}),
              conditional);
}

// The game's own scripts stay in reach of a slot, and a game whose saves go to the game folder
// (the default) counts what lies there as its own.
TEST_F(SharedSlotTest, AGameScriptNamedByASlotStillRuns)
{
    ASSERT_FALSE(Share([](CVordane& e) { e.GetCaret().m_queue.push_back(Block("jump", {{"file", "sub.iet"}})); }));
    RunLoaded();
    EXPECT_EQ("sub.iet", m_engine->GetCaret().m_file);
    EXPECT_TRUE(Ran("sub"));
    Unmark("sub");

    ASSERT_FALSE(Share([this](CVordane& e) {
        ASSERT_FALSE(e.Jump("sub", std::string()));
        Unmark("sub");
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
// overwrite the game itself. A slot's block may do what the game does on its own screen, with its
// sound, modes and variables (each honest row), and nothing that reaches outside: Lua text or a
// plug-in, other files, the network, a program, the global and system variables (those that name
// folders among them), any [save] or [autosave], a [load] of anything but the slots in the save
// folder (each refused row, logged once).
TEST_F(SharedSlotTest, ASlotsBlocksDoWhatTheGameDoesAndNothingThatReachesOutside)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    std::filesystem::copy_file(ECHO_PLUGIN, m_directory + "/echo.so");
    const std::string main = Read("main.iet");
    CVordaneVariables* variables = nullptr;
    const auto unset = [&](const char* name) { return variables->Find(name) == nullptr; };
    const auto set = [&](const char* name) { return variables->GetInt(name) == 1; };
    std::vector<std::string> launched;
    platform::SetProcessLauncher([&launched](const std::vector<std::string>& argv) {
        launched.insert(launched.end(), argv.begin(), argv.end());
        return 0;
    });
    CBoxCounter boxes;
    struct Case {
        CScriptBlock block;
        // The message the refusal is logged with; null: the block runs.
        const char* refused;
        std::function<bool()> check;
    };
    const Case cases[] = {
        // Refused.
        {Block("lua", {{"script", "x = 1"}}), kTagRefused, [] { return true; }},
        {Block("callnative", {{"module", "echo.so"}, {"method", "Echo"}, {"param", "x"}, {"result", "t.native"}}),
         kTagRefused, [&] { return unset("t.native"); }},
        {Block("calllua", {{"function", "io.open"}}), kFunctionRefused, [] { return true; }},
        {Block("file", {{"command", "delete"}, {"target", "victim.txt"}}), kTagRefused,
         [&] { return Exists("victim.txt"); }},
        {Block("savess", {{"file", "shot.png"}}), kTagRefused, [&] { return !Exists("shot.png"); }},
        {Block("httpget", {{"url", "http://127.0.0.1:1/"}, {"name", "t.got"}}), kTagRefused,
         [&] { return m_engine->GetStatus() != CVordane::STATUS_HTTP; }},
        {Block("httppost", {{"url", "http://127.0.0.1:1/"}, {"name", "t.got"}}), kTagRefused,
         [&] { return m_engine->GetStatus() != CVordane::STATUS_HTTP; }},
        {Block("unison", {{"server", "http://127.0.0.1:1/"}, {"file", "shared"}}), kTagRefused,
         [&] { return unset("s.result"); }},
        {Block("openbrowser", {{"url", "http://127.0.0.1/"}}), kTagRefused, [&] { return launched.empty(); }},
        // Would read the game's scripts again, run their [lua] blocks and open a box, as often as it likes.
        {Block("debugreload"), kTagRefused, [&] { return boxes.m_count == 0; }},
        {Block("var", {{"name", "s.savepath"}, {"data", "/tmp"}}), kVariableRefused,
         [&] { return variables->GetText("s.savepath") == m_directory; }},
        {Block("var", {{"name", "s.datapath"}, {"data", "/tmp"}}), kVariableRefused,
         [&] { return variables->GetText("s.datapath") == m_directory; }},
        {Block("var", {{"system", "delete"}, {"name", "s"}}), kVariableRefused,
         [&] { return variables->GetText("s.savepath") == m_directory; }},
        {Block("slider", {{"id", "s"}, {"var_name", "s.savepath"}}), kVariableRefused, [] { return true; }},
        {Block("backloglayer", {{"get_page_size", "s.datapath"}}), kVariableRefused,
         [&] { return variables->GetText("s.datapath") == m_directory; }},
        // The message names the parameter that names the folder, not the first one present.
        {Block("backloglayer", {{"get_displayed_page_min", "t.min"}, {"get_scroll_max", "s.savepath"}}),
         kScrollMaxRefused, [&] { return variables->GetText("s.savepath") == m_directory && unset("t.min"); }},
        // A macro's parameters are variables of its own.
        {Block("greet", {{"s.savepath", "/tmp"}}), kVariableRefused, [&] { return unset("t.greeted"); }},
        {Block("var", {{"system", "file_crc"}, {"name", "t.crc"}, {"file", "main.iet"}}), kServiceRefused,
         [&] { return unset("t.crc"); }},
        {Block("var", {{"system", "file_exist"}, {"name", "t.there"}, {"file", "main.iet"}}), kServiceRefused,
         [&] { return unset("t.there"); }},
        {Block("var", {{"system", "file_update_time"}, {"name", "t.time"}, {"file", "main.iet"}}), kServiceRefused,
         [&] { return unset("t.time"); }},
        {Block("save", {{"file", "main.iet"}}), kSaveRefused, [&] { return Read("main.iet") == main; }},
        {Block("save", {{"file", "system.ini"}}), kSaveRefused,
         [&] { return Read("system.ini") == "[WINDOWS]\nWIDTH=640\n"; }},
        {Block("save", {{"file", "saveg.dat"}}), kSaveRefused,
         [&] { return Read("saveg.dat").substr(0, 4) != "BOWS"; }},
        // A slot of the save folder is the player's: the slot would take its place.
        {Block("save", {{"file", "slot2"}}), kSaveRefused, [&] { return !Exists("slot2"); }},
        {Block("save", {{"file", "shared"}}), kSaveRefused, [] { return true; }},
        // Would make a game that never saves on its own write "autosave.dat".
        {Block("autosave", {{"allow", "2"}}), kTagRefused, [&] { return m_engine->GetAutoSaveMode() == 0; }},
        {Block("load", {{"file", "saveg.dat"}}), kSlotFileRefused, [] { return true; }},
        {Block("load", {{"file", "../shared"}}), kSlotFileRefused, [] { return true; }},
        {Block("tag", {{"data", "save,file,main.iet"}}), kSaveRefused, [&] { return Read("main.iet") == main; }},
        {Block("tag", {{"data", "backloglayer,get_page_size,s.datapath"}}), kVariableRefused,
         [&] { return variables->GetText("s.datapath") == m_directory; }},
        // A [tag] that builds a [tag], and an event whose handler does.
        {Block("tag", {{"data", "tag,data,file\\,command\\,delete\\,target\\,victim.txt"}}), kTagRefused,
         [&] { return Exists("victim.txt"); }},
        {Block("setonautomodein", {{"handler", "tag"}, {"data", "file,command,delete,target,victim.txt"}}),
         kHandlerRefused, [&] { return Exists("victim.txt"); }},
        // The game's own doing.
        {Block("var", {{"name", "t.set"}, {"data", "1"}}), nullptr, [&] { return set("t.set"); }},
        {Block("var", {{"system", "length"}, {"name", "t.length"}, {"source", "x"}}), nullptr,
         [&] { return set("t.length"); }},
        {Block("tag", {{"data", "var,name,t.built,data,1"}}), nullptr, [&] { return set("t.built"); }},
        {Block("tag", {{"data", "tag,data,var\\,name\\,t.built\\,data\\,1"}}), nullptr, [&] { return set("t.built"); }},
        {Block("setonautomodein", {{"handler", "tag"}, {"data", "var,name,t.auto,data,1"}}), nullptr,
         [&] { return set("t.auto"); }},
        {Block("backloglayer", {{"get_page_size", "t.pages"}, {"get_scroll_max", "t.max"}}), nullptr,
         [&] { return variables->Find("t.pages") != nullptr && variables->Find("t.max") != nullptr; }},
        {Block("exec", {{"command", "hide"}}), nullptr,
         [&] { return EngineTestAccess::HideRequest(*m_engine) || m_engine->GetStatus() == CVordane::STATUS_HIDE; }},
        {Block("rclick", {{"file", "sub.iet"}}), nullptr, [&] { return EngineTestAccess::RclickAllowed(*m_engine); }},
        {Block("load", {{"file", "other"}}), nullptr, [&] { return variables->GetInt("slotvalue") == 3; }},
        {Block("greet"), nullptr, [&] { return set("t.greeted"); }},
    };
    for (const Case& c : cases) {
        std::string what = c.block.GetTagName();
        for (const auto& param : c.block.GetParams()) {
            what += " " + param.first + "=" + param.second;
        }
        Write("main.iet", main);
        Write("system.ini", "[WINDOWS]\nWIDTH=640\n");
        Write("victim.txt", "kept");
        boxes.m_count = 0;
        std::filesystem::remove(m_game->PathOf("slot2"));
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.SetAutoModeAllowed(true);
            e.GetVariables()->SetInt("slotvalue", 3);
            ASSERT_FALSE(e.GetSaveData()->Save("other", true));
            e.GetVariables()->SetInt("slotvalue", 1);
            e.GetCaret().m_queue.push_back(c.block);
        })) << what;
        variables = m_engine->GetVariables().get();
        RunLoaded();
        // What the slot's event queued.
        Frame(3016);
        variables = m_engine->GetVariables().get();
        EXPECT_TRUE(c.check()) << what << "\n" << LogText();
        const std::vector<std::string> refusals = LogLinesWith("無視します");
        if (c.refused == nullptr) {
            EXPECT_TRUE(refusals.empty()) << what << "\n" << LogText();
        } else {
            EXPECT_EQ(1u, refusals.size()) << what << "\n" << LogText();
            EXPECT_EQ(1u, LogLinesWith(c.refused).size()) << what << "\n" << LogText();
        }
    }
    platform::SetProcessLauncher(nullptr);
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
// hands back with [tag]: those texts carry no mark of the slot, so what a slot may not run never
// reaches them, nor what its events would build: a handler's [tag] is judged by the block it
// builds, to any depth. The page's text and the game's own handlers stay.
TEST_F(SharedSlotTest, RefusedBlocksAreGoneFromTheRecordsTheScenarioReads)
{
    Write("victim.txt", "kept");
    // A link whose handler's [tag] builds a link whose handler's [tag] builds ..., ten deep.
    const auto nested = [](const std::string& innermost) {
        std::string data = innermost;
        for (int32_t depth = 0; depth < 10; ++depth) {
            data = BlockToTagData(Block("link", {{"handler", "tag"}, {"data", data}}));
        }
        return Block("link", {{"handler", "tag"}, {"data", data}});
    };
    const struct {
        CScriptBlock block;
        bool kept;
    } records[] = {
        {Block("print", {{"data", "kept"}}), true},
        {Block("file", {{"command", "delete"}, {"target", "victim.txt"}}), false},
        {Block("link", {{"handler", "callnative"}, {"module", "x.so"}}), false},
        {Block("link", {{"handler", "var"}, {"name", "s.savepath"}, {"data", "/tmp"}}), false},
        {Block("link", {{"handler", "tag"}, {"data", "file,command,delete,target,victim.txt"}}), false},
        {Block("link", {{"handler", "tag"}, {"data", "httpget,url,http://127.0.0.1:1/,filename,dl.iet,label,x"}}),
         false},
        {Block("link", {{"handler", "tag"}, {"data", "greet,s.datapath,/tmp"}}), false},
        {Block("link",
               {{"handler", "tag"}, {"data", "link,handler,tag,data,file\\,command\\,delete\\,target\\,victim.txt"}}),
         false},
        {Block("link", {{"handler", "greet"}}), true},
        {Block("link", {{"handler", "tag"}, {"data", "var,name,t.clicked,data,1"}}), true},
        {Block("link", {{"handler", "tag"}, {"data", "link,handler,tag,data,greet\\,who\\,x"}}), true},
        {nested("file,command,delete,target,victim.txt"), false},
        {nested("var,name,t.deep,data,1"), true},
    };
    std::vector<CScriptBlock> page;
    std::vector<std::string> kept;
    std::size_t refused = 0;
    for (const auto& record : records) {
        page.push_back(record.block);
        if (record.kept) {
            kept.push_back(BlockToTagData(record.block));
        } else {
            ++refused;
        }
    }
    ASSERT_FALSE(Share([&](CVordane& e) {
        e.GetSaveData()->GetPageTags()[""] = page;
        e.GetBackLog()->AddPage(nullptr, {}, page, true, std::string());
    }));
    // Each refused record is logged twice: as a page record and as a record of the back log.
    EXPECT_EQ(2 * refused, LogLinesWith("(7): [").size()) << LogText();
    CVordaneVariables& variables = *m_engine->GetVariables();
    Tag("var", {{"name", "t.page"}, {"system", "get_message_tags"}});
    Tag("var", {{"name", "t.old"}, {"system", "get_backlog_tags"}, {"page", "0"}});
    for (const char* list : {"t.page", "t.old"}) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < variables.GetInt(std::string(list) + ".size"); ++i) {
            texts.push_back(variables.GetText(std::string(list) + "." + std::to_string(i)));
            Tag("tag", {{"data", texts.back()}});
        }
        EXPECT_EQ(kept, texts) << list;
    }
    EXPECT_TRUE(Exists("victim.txt"));
    EXPECT_EQ(m_directory + "/save", variables.GetText("s.savepath"));
    EXPECT_EQ(2 * refused, LogLinesWith("無視します").size()) << LogText();
}

// A slot chooses where the game resumes and what its variables hold: here the game's own reprint
// loop, [tag data="$$'t.p.' + t.i"], with the text of t.p.0 queued by the slot. What that [tag]
// builds may do what a slot's blocks may, and the refusal names the game's [tag]; what the game
// reprints runs as it did.
TEST_F(SharedSlotTest, TheGamesTagBuildsOnlyWhatASlotMayFromTheTextASlotGives)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    Write("main.iet", "[stop]\n[var name=t.i data=0]\n[tag data=\"$$'t.p.' + t.i\"]\n[stop]\n");
    struct Case {
        const char* data;
        // The message the refusal is logged with; null: the block runs.
        const char* refused;
        std::function<bool()> check;
    };
    const auto set = [this](const char* name) { return m_engine->GetVariables()->GetInt(name) == 1; };
    const Case cases[] = {
        {"file,command,delete,target,victim.txt", "main.iet(3): [file] [tag]で組み立てたブロックでは実行できないため",
         [this] { return Exists("victim.txt"); }},
        {"httpget,url,http://127.0.0.1:1/,filename,dl.iet,file,dl.iet,label,x",
         "main.iet(3): [httpget] [tag]で組み立てたブロックでは実行できないため",
         [this] { return m_engine->GetStatus() != CVordane::STATUS_HTTP && !Exists("dl.iet"); }},
        {"backloglayer,get_page_size,s.datapath",
         "main.iet(3): [backloglayer] [tag]で組み立てたブロックではグローバル変数とシステム変数を変えられないため",
         [this] { return m_engine->GetVariables()->GetText("s.datapath") == m_directory; }},
        {"link,handler,tag,data,file\\,command\\,delete\\,target\\,victim.txt",
         "main.iet(3): [link] [tag]で組み立てたブロックが実行できないタグをhandlerに指定しているため",
         [this] { return Exists("victim.txt"); }},
        {"var,name,t.built,data,1", nullptr, [&] { return set("t.built"); }},
        {"greet,who,x", nullptr, [&] { return set("t.greeted"); }},
        {"backloglayer,get_page_size,t.pages", nullptr,
         [this] { return m_engine->GetVariables()->Find("t.pages") != nullptr; }},
        {"link,handler,tag,data,var\\,name\\,t.built\\,data\\,1", nullptr,
         [this] { return m_engine->GetSaveData()->GetPageTags()[""].back().GetTagName() == "link"; }},
    };
    for (const Case& c : cases) {
        Write("victim.txt", "kept");
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.p.0"}, {"data", c.data}}));
        })) << c.data;
        RunLoaded();
        EXPECT_TRUE(c.check()) << c.data << "\n" << LogText();
        const std::vector<std::string> refusals = LogLinesWith("無視します");
        if (c.refused == nullptr) {
            EXPECT_TRUE(refusals.empty()) << c.data << "\n" << LogText();
        } else {
            EXPECT_EQ(1u, refusals.size()) << c.data << "\n" << LogText();
            EXPECT_EQ(1u, LogLinesWith(c.refused).size()) << c.data << "\n" << LogText();
        }
    }
}

// A slot chooses the variables, so the game's own [calllua] of a name from a variable calls what
// the slot put there: the game's own Lua functions, never Lua's libraries (handed the engine's
// object, debug.setmetatable would break the game's Lua, os.exit end the program), however the
// name reaches them: through the globals of a module made with package.seeall too.
TEST_F(SharedSlotTest, TheGamesCallluaOfAVariableCallsOnlyTheGamesOwnFunctions)
{
    Write("main.iet",
          "[lua]\nmodule('game', package.seeall)\n"
          "function step(lua) lua:tag({'var', name = 'stepped', data = '1'}) end\n"
          "_G['開始'] = {step = step}\n"
          "[/lua]\n[stop]\n[calllua function=$next]\n[var name=after data=1]\n[stop]\n");
    const struct {
        const char* next;
        bool refused;
    } cases[] = {
        {"debug.setmetatable", true},
        {"os.exit", true},
        {"print", true},
        {"game['step']", true},
        {"game.debug.setmetatable", true},
        {"game.debug.debug", true},
        {"game.os.exit", true},
        {"game.CLua", true},
        {"game.step", false},
        {"開始.step", false},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(Share([&](CVordane& e) { e.GetVariables()->SetText("next", c.next); })) << c.next;
        RunLoaded();
        CVordaneVariables* variables = m_engine->GetVariables().get();
        EXPECT_EQ(!c.refused, variables->GetInt("stepped") == 1) << c.next << "\n" << LogText();
        // The game goes on either way, its Lua whole.
        EXPECT_EQ(1, variables->GetInt("after")) << c.next << "\n" << LogText();
        EXPECT_FALSE(m_engine->CallLuaFunction("game.step", {})) << c.next << "\n" << LogText();
        EXPECT_EQ(c.refused ? 1u : 0u, LogLinesWith("main.iet(7): [Lua] ").size()) << c.next << "\n" << LogText();
    }
}

// A game writes the tags that reach outside itself: its own [file], [httpget], file services,
// global and system variables and [save] run, and so does what its own [tag] builds of the same
// block in its own play. In a stranger's playthrough (after the load of a slot without a seal) the
// game's lines still run as written, while its [tag] building the same block is refused and logged
// with the file and line of the [tag]; only the removal of a file the playthrough did not make is
// the guest's to refuse, whoever writes it.
TEST_F(SharedSlotTest, TheGamesOwnTagBuildsWhatItWritesButNothingThatReachesOutsideForAStranger)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    CVordaneVariables* variables = nullptr;
    CBoxCounter boxes;
    const struct {
        const char* data;
        const char* tag;
        // Whether the block ran.
        std::function<bool()> ran;
        // The file a stranger's playthrough keeps from the game's own line, named by the guest's
        // refusal; null: the line runs there too.
        const char* guestRefuses = nullptr;
    } cases[] = {
        {"file,command,delete,target,victim.txt", "[file command=delete target=victim.txt]",
         [this] { return !Exists("victim.txt"); }, "victim.txt"},
        // The request starts, and ends with the connection refused.
        {"httpget,url,http://127.0.0.1:1/,varname_code,t.code", "[httpget url=http://127.0.0.1:1/ varname_code=t.code]",
         [&] { return m_engine->GetStatus() == CVordane::STATUS_HTTP || variables->Find("t.code") != nullptr; }},
        {"var,name,t.there,system,file_exist,file,main.iet", "[var name=t.there system=file_exist file=main.iet]",
         [&] { return variables->GetInt("t.there") == 1; }},
        {"var,name,s.datapath,data,/tmp", "[var name=s.datapath data=/tmp]",
         [&] { return variables->GetText("s.datapath") == "/tmp"; }},
        {"debugreload", "[debugreload]", [&] { return boxes.m_count == 1; }},
        {"var,name,g.cleared,data,1", "[var name=g.cleared data=1]",
         [&] { return variables->GetInt("g.cleared") == 1; }},
        {"save,file,slot9", "[save file=slot9]", [this] { return Exists("slot9"); }},
    };
    for (const auto& c : cases) {
        for (const bool stranger : {false, true}) {
            for (const bool direct : {false, true}) {
                const std::string line = direct ? c.tag : std::string("[tag data=\"") + c.data + "\"]";
                SCOPED_TRACE(line + (stranger ? " in a stranger's playthrough" : " in the game's own play"));
                for (const char* file : {"slot9", "saveg.dat", "system.dat"}) {
                    std::filesystem::remove(m_game->PathOf(file));
                }
                Write("victim.txt", "kept");
                Write("main.iet", "[stop]\n" + line + "\n[stop]\n");
                m_engine.reset();
                ASSERT_FALSE(Boot());
                // The game stands on its first [stop].
                Frame(2000);
                if (stranger) {
                    // A slot of it that came from elsewhere is loaded, and the game goes on from there.
                    ASSERT_FALSE(m_engine->GetSaveData()->Save("elsewhere", true));
                    m_engine.reset();
                    ASSERT_FALSE(Boot());
                    ASSERT_FALSE(m_engine->GetSaveData()->Load("elsewhere"));
                    ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
                }
                m_engine->SetStatus(CVordane::STATUS_RUN);
                boxes.m_count = 0;
                m_log.clear();
                variables = m_engine->GetVariables().get();
                Frame(3000);
                const bool guestRefuses = stranger && direct && c.guestRefuses != nullptr;
                EXPECT_EQ((direct || !stranger) && !guestRefuses, c.ran()) << LogText();
                const std::vector<std::string> refusals = LogLinesWith("無視します");
                if (guestRefuses) {
                    EXPECT_EQ(std::vector<std::string>{std::string("main.iet(2): [file] ") + CGuestPlay::kFileRefused +
                                                       c.guestRefuses},
                              refusals)
                        << LogText();
                } else if (direct || !stranger) {
                    EXPECT_TRUE(refusals.empty()) << LogText();
                } else {
                    ASSERT_EQ(1u, refusals.size()) << LogText();
                    EXPECT_EQ(0u, refusals[0].find("main.iet(2): [")) << refusals[0];
                    EXPECT_NE(std::string::npos, refusals[0].find("[tag]で組み立てたブロックでは")) << refusals[0];
                }
            }
        }
    }
}

// A parameter name that is no name (empty, or holding a separator, "=" or a blank) would read
// back as other parameters where a block is turned into [tag] text. Wherever a slot holds such a
// block (its recorded pages, queued blocks, the blocks its calls return to, key and engine
// event handlers, the back log), the slot does not load, as one that cannot be read; the same
// places with ordinary names, and the engine's own name of a compiled [if], load.
TEST_F(SharedSlotTest, ABlockWithAParameterNameThatIsNoNameMakesTheSlotUnreadable)
{
    // The position a call returns to records the script's block there.
    const auto returningTo = [this](const std::string& block) {
        Write("main.iet", "[call label=sub]\n" + block + "\n[exit]\n*sub\n[stop]\n[return]\n");
    };
    const struct {
        const char* where;
        std::function<void(CVordane&, const std::string&, const std::string&)> craft;
    } places[] = {
        {"a recorded page",
         [](CVordane& e, const std::string& n, const std::string& v) {
             e.GetSaveData()->GetPageTags()[""].push_back(Block("print", {{"data", "x"}, {n, v}}));
         }},
        {"a queued block",
         [](CVordane& e, const std::string& n, const std::string& v) {
             e.GetCaret().m_queue.push_back(Block("rt", {{n, v}}));
         }},
        {"a call's queued block",
         [](CVordane& e, const std::string& n, const std::string& v) {
             CVordane::CCaret caret("main.iet", 1);
             caret.m_queue.push_back(Block("rt", {{n, v}}));
             e.GetCallStack().push_back(caret);
         }},
        {"a key handler",
         [](CVordane& e, const std::string& n, const std::string& v) {
             e.GetKeyPushHandlers()[65] = Block("setonpush", {{n, v}});
         }},
        {"an engine event",
         [](CVordane& e, const std::string& n, const std::string& v) {
             e.EngineEvent(CVordane::EVENT_HIDE_IN) = Block("setonhidein", {{"label", "x"}, {n, v}});
         }},
        {"a back-log page",
         [](CVordane& e, const std::string& n, const std::string& v) {
             e.GetBackLog()->AddPage(nullptr, {}, {Block("print", {{"data", "x"}, {n, v}})}, true, std::string());
         }},
    };
    const char* const honest = "a.b_c-1";
    const std::string kValue = "the value";
    for (const auto& place : places) {
        for (const std::string name : {"", "a,b", "=", "a=b", " ", "a\tb", "a\nb", honest}) {
            const std::string what = std::string(place.where) + " with the name \"" + name + "\"";
            // No save writes such a name: it is put into the file in place of a stand-in.
            const bool written = CScriptBlock::IsParameterName(name);
            const StandInParameter standIn = StandInFor(name, kValue);
            const bool refused = Share([&](CVordane& e) { place.craft(e, written ? name : standIn.name, written ? kValue : standIn.value); },
                                       [&](std::string& file) {
                                           if (!written) {
                                               EXPECT_LE(1, PutParameter(file, name, kValue)) << what;
                                           }
                                       });
            EXPECT_EQ(name != honest, refused) << what << "\n" << LogText();
            // Refused, the game goes on as it was: at the start of its script.
            EXPECT_EQ(refused, m_engine->GetCaret().m_index == 0) << what;
        }
    }
    // The game's own block with such a name: its save leaves the name out, loads, and finds the
    // position again.
    returningTo("[print a,b=v data=x]");
    EXPECT_FALSE(Share([](CVordane&) {})) << "the return to a block with the name \"a,b\"";
    EXPECT_EQ(1u, m_engine->GetCallStack().size());
    EXPECT_TRUE(LogLinesWith("自己修復").empty()) << LogText();
    returningTo("[if estimate=1]\n[/if]");
    EXPECT_FALSE(Share([](CVordane&) {})) << "the return to a compiled [if]";
    ASSERT_EQ(1u, m_engine->GetCallStack().size());
    EXPECT_EQ(1u, m_engine->GetCallStack().back().m_reserved.GetParams().count("\vindex"));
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
// block a [tag] of the slot builds (line 0 of its own). The place of a slot's block is the slot,
// with the line it recorded, also where the game's own script once set the event.
TEST_F(SharedSlotTest, ARefusedBlockNamesTheFileAndLineItCameFrom)
{
    Write("main.iet", "[call file=events.iet]\n[stop]\n");
    Write("events.iet", "; the game's events\n[setonautomodein handler=callnative module=x.so]\n"
                        "[setoncommandskipin handler=tag data=\"callnative,module,y.so\"]\n[return]\n");
    ASSERT_FALSE(Share([](CVordane& e) { e.SetAutoModeAllowed(true); }));
    m_engine->SetAutoMode(true, false);
    m_engine->SetCommandSkip(true, true);
    Frame(3000);
    EXPECT_EQ(1u, LogLinesWith(std::string("shared(2): [callnative] ") + kTagRefused).size()) << LogText();
    std::size_t fromTag = 0;
    for (const std::string& line : LogLinesWith(kTagRefused)) {
        fromTag += line.find("shared(3): [") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1u, fromTag) << LogText();
    EXPECT_TRUE(LogLinesWith("(0): ").empty()) << LogText();
}

// Handlers of a slot's events that start each other run in positions of their own, with no
// file: the call refused past the bound names the slot they came from.
TEST_F(SharedSlotTest, ARefusedHandlerOfASlotsEventNamesAFile)
{
    ASSERT_FALSE(Share([](CVordane& e) {
        e.EngineEvent(CVordane::EVENT_COMMANDSKIP_IN) = Block("setoncommandskipin", {{"handler", "exec"}, {"command", "skip"}});
        e.EngineEvent(CVordane::EVENT_COMMANDSKIP_OUT) = Block("setoncommandskipout", {{"handler", "exec"}, {"command", "skip"}});
    }));
    m_engine->SetCommandSkip(true, true);
    Frame(3000);
    const std::vector<std::string> refused = LogLinesWith("呼び出しの入れ子が1000段を超えるため、無視します。");
    ASSERT_FALSE(refused.empty()) << LogText();
    for (const std::string& line : refused) {
        EXPECT_EQ(line.find("shared(7): [setoncommandskip"), line.find_first_not_of(' ')) << line;
    }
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
