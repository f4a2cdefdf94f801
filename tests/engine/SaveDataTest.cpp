// The engine's save files: global and system data written at the end of a game and read at
// boot, slots that bring back the engine's state, the automatic save, and every damaged file
// refused without a change.
#include "tests/support/EngineTest.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/archive/ISerializable.h"
#include "classes/common/backlog/CBackLog.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CVordaneVariables.h"
#include "platform/os/WriteJudge.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

namespace {

std::string Header(char kind, int32_t version)
{
    std::string header = "BOW";
    header += kind;
    const uint32_t value = static_cast<uint32_t>(version);
    for (int i = 0; i < 4; ++i) {
        header += static_cast<char>(value >> (8 * i));
    }
    return header;
}

// A call from the first line into a sub-routine that stops; the return goes on with
// [macroadd file=back] (block 1, line 2).
const char* const kCallingScript = "[call label=sub]\n"
                                   "[macroadd file=back]\n"
                                   "[exit]\n"
                                   "*sub\n"
                                   "[stop]\n"
                                   "[return]\n";

// Log lines without the indentation the call stack gives them.
std::vector<std::string> Unindented(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        line.erase(0, line.find_first_not_of(' '));
    }
    return lines;
}

} // namespace

TEST_F(EngineTest, EndOfGameStoresGlobalAndSystemDataForTheNextStart)
{
    Write("main.iet", "[macrodel file=a]\n[macrodel file=b]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("g.name", "kept");
    m_engine->GetVariables()->SetInt("s.volume", 77);
    m_engine->GetVariables()->SetInt("slot", 1);
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());

    const std::string global = Read("save/saveg.dat");
    const std::string system = Read("save/system.dat");
    EXPECT_EQ(Header('G', 1000), global.substr(0, 8));
    EXPECT_EQ(Header('X', 1000), system.substr(0, 8));
    EXPECT_EQ((std::vector<std::string>{"saveg.dat", "system.dat"}), [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_saveDirectory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }()) << "no temporary file is left behind";

    m_engine.reset();
    ASSERT_FALSE(Boot());
    EXPECT_EQ("kept", m_engine->GetVariables()->GetText("g.name"));
    EXPECT_EQ(77, m_engine->GetVariables()->GetInt("s.volume"));
    EXPECT_EQ(nullptr, m_engine->GetVariables()->Find("slot"));
    EXPECT_EQ((std::set<int32_t>{0, 1}), m_engine->GetAlreadyRead()["main.iet"]);
    // The first block is known as read, so the state is published when it runs again.
    m_engine->GetCaret().m_index = 1;
    Frame(3000);
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.status.alreadyread"));
}

// The global and system data belong to the engine: at the end of a game a damaged or wrong-kind
// file under their names gives way to the game's data, said in the log, so that they are stored
// again from then on. A file that is no save file at all, a zeroed one say, is set aside under a
// name of its own first: nothing is lost, and the data are stored all the same.
TEST_F(EngineTest, TheEndOfAGameReplacesDamagedGlobalAndSystemFilesAndSetsAnyOtherAside)
{
    const std::string replaced = "壊れているか種類の違うセーブデータを置き換えました file:";
    const std::string setAside = "セーブデータではないファイルを別の名前で残しました file:";
    const std::string stored = "セーブデータではないファイルがあった場所にセーブデータを保存しました file:";
    Write("save/saveg.dat", "");
    Write("save/system.dat", Header('G', 1000));
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("g.name", "kept");
    m_engine->GetVariables()->SetInt("s.volume", 77);
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    EXPECT_EQ(Header('G', 1000), Read("save/saveg.dat").substr(0, 8));
    EXPECT_EQ(Header('X', 1000), Read("save/system.dat").substr(0, 8));
    EXPECT_EQ(1u, LogLinesWith(replaced + "saveg.dat").size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith(replaced + "system.dat").size()) << LogText();

    m_engine.reset();
    m_log.clear();
    ASSERT_FALSE(Boot());
    EXPECT_EQ("kept", m_engine->GetVariables()->GetText("g.name"));
    EXPECT_EQ(77, m_engine->GetVariables()->GetInt("s.volume"));
    Frame(3000);
    EXPECT_TRUE(LogLinesWith(replaced).empty()) << "the game's own files are replaced without a word";

    m_engine.reset();
    m_log.clear();
    const std::string zeroed(4096, '\0');
    Write("save/saveg.dat", zeroed);
    Write("save/system.dat", "the player's notes");
    ASSERT_FALSE(Boot());
    EXPECT_EQ("", m_engine->GetVariables()->GetText("g.name"));
    m_engine->GetVariables()->SetText("g.name", "stored again");
    m_engine->GetVariables()->SetInt("s.volume", 78);
    Frame(4000);
    EXPECT_EQ(zeroed, Read("save/saveg.dat.unknown"));
    EXPECT_EQ("the player's notes", Read("save/system.dat.unknown"));
    EXPECT_EQ(1u, LogLinesWith(setAside + "saveg.dat->saveg.dat.unknown").size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith(setAside + "system.dat->system.dat.unknown").size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith(stored + "saveg.dat").size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith(stored + "system.dat").size()) << LogText();
    EXPECT_TRUE(LogLinesWith(replaced).empty()) << LogText();

    m_engine.reset();
    m_log.clear();
    ASSERT_FALSE(Boot());
    EXPECT_EQ("stored again", m_engine->GetVariables()->GetText("g.name"));
    EXPECT_EQ(78, m_engine->GetVariables()->GetInt("s.volume"));
}

TEST_F(EngineTest, DamagedDataFilesAreRefusedAndChangeNothing)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("g.name", "good");
    m_engine->GetSaveData()->SaveSystemData(true);
    const std::string valid = Read("save/saveg.dat");
    ASSERT_GT(valid.size(), 8u);
    const std::string archive = valid.substr(8);

    struct Case {
        const char* what;
        std::string bytes;
        bool fails;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"seven bytes", valid.substr(0, 7), true},
        {"not BOW", "BOX" + valid.substr(3), true},
        {"version 999", Header('G', 999) + archive, true},
        {"version 1100", Header('G', 1100) + archive, true},
        {"version -1000", Header('G', -1000) + archive, true},
        {"version 1099", Header('G', 1099) + archive, false},
        {"an unknown kind", Header('Q', 1000) + archive, true},
        {"header only", Header('G', 1000), false},
    };
    for (const Case& c : cases) {
        m_engine->GetVariables()->SetText("g.name", "current");
        Write("save/other.dat", c.bytes);
        EXPECT_EQ(c.fails, m_engine->GetSaveData()->Load("other.dat", CSaveData::KIND_GLOBAL)) << c.what;
        const std::string expected = (!c.fails && std::string(c.what) == "version 1099") ? "good" : "current";
        EXPECT_EQ(expected, m_engine->GetVariables()->GetText("g.name")) << c.what;
    }
    EXPECT_TRUE(m_engine->GetSaveData()->Load("absent.dat", CSaveData::KIND_GLOBAL));

    // Every truncation and every single-byte change of the archive reads without harm.
    for (std::size_t size = 8; size < valid.size(); ++size) {
        Write("save/other.dat", valid.substr(0, size));
        m_engine->GetSaveData()->Load("other.dat", CSaveData::KIND_GLOBAL);
    }
    for (std::size_t at = 8; at < valid.size(); ++at) {
        std::string damaged = valid;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        Write("save/other.dat", damaged);
        m_engine->GetSaveData()->Load("other.dat", CSaveData::KIND_GLOBAL);
    }
}

namespace {

// The variables of a slot's store as a crafted slot holds them: under any names, with local
// scopes of the same kind.
class CCraftedVariables : public ISerializable {
public:
    explicit CCraftedVariables(std::unordered_map<std::string, std::string> own,
                               std::vector<CCraftedVariables> scopes = {})
        : m_own(std::move(own)),
          m_scopes(std::move(scopes))
    {
    }
    void Save(CSerializer* archive) override
    {
        archive->Write(m_own, 2);
        archive->Write(m_scopes, 3);
    }
    void Load(CSerializer*) override {}

private:
    std::unordered_map<std::string, std::string> m_own;
    std::vector<CCraftedVariables> m_scopes;
};

} // namespace

// [load] reads slots, and of a slot only the variables a slot keeps. Global or system data
// saved under a slot's name, or a slot whose variables hold "g.", "s." or "t." names (which no
// save writes), would set variables of every prefix, and the "g." ones would go on into
// "saveg.dat". The game's own slots load, and the global data persists through its own file.
TEST_F(EngineTest, LoadTakesASlotAndOfItOnlyTheVariablesASlotKeeps)
{
    Write("main.iet", "[stop]\n[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    CVordaneVariables* variables = m_engine->GetVariables().get();
    variables->SetText("g.name", "own");
    variables->SetText("s.custom", "own");
    m_engine->GetSaveData()->SaveSystemData(true);
    variables->SetInt("score", 1);

    const std::unordered_map<std::string, std::string> foreign = {
        {"g.name", "hostile"}, {"g.unlocked", "all"}, {"s.custom", "hostile"}, {"t.temp", "hostile"}, {"score", "9"}};
    // A save file of the kind whose archive fill writes.
    const auto file = [](char kind, const std::function<void(CSerializer&)>& fill) {
        CSerializer archive;
        fill(archive);
        const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
        return Header(kind, 1000) +
            std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<std::size_t>(buffer->size));
    };
    const std::string global = file('G', [&](CSerializer& archive) {
        archive.Write(std::map<std::string, std::set<int32_t>>{{"main.iet", {0, 1}}}, 1);
        archive.Write(foreign, 2);
    });
    const std::string system = file('X', [&](CSerializer& archive) { archive.Write(foreign, 1); });
    for (const std::string* hostile : {&global, &system}) {
        Write("save/slot1", *hostile);
        Tag("load", {{"file", "slot1"}});
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("score"));
        EXPECT_EQ("own", m_engine->GetVariables()->GetText("g.name"));
        EXPECT_EQ("own", m_engine->GetVariables()->GetText("s.custom"));
        EXPECT_EQ(nullptr, m_engine->GetVariables()->Find("g.unlocked"));
        EXPECT_EQ(1, m_engine->GetCaret().m_index);
    }

    // A slot of the game itself, but with variables no save holds, in its store and its scope.
    const std::string slot = file('S', [&](CSerializer& archive) {
        archive.Write(CVordane::CCaret("main.iet", 1), 3);
        archive.Write(CCraftedVariables(foreign, {CCraftedVariables(foreign)}), 30);
    });
    Write("save/slot1", slot);
    Tag("load", {{"file", "slot1"}});
    variables = m_engine->GetVariables().get();
    EXPECT_EQ(9, variables->GetInt("score"));
    ASSERT_NE(nullptr, variables->GetTopScope());
    EXPECT_EQ(9, variables->GetTopScope()->GetInt("score"));
    EXPECT_EQ("own", variables->GetText("g.name"));
    EXPECT_EQ("own", variables->GetText("s.custom"));
    for (const char* name : {"g.unlocked", "t.temp"}) {
        EXPECT_EQ(nullptr, variables->Find(name)) << name;
    }

    // The game's own slot, and the global data in its own file, the next time the game starts: in
    // the game's own play (a stranger's playthrough stores no global data).
    m_engine.reset();
    ASSERT_FALSE(Boot());
    variables = m_engine->GetVariables().get();
    variables->SetInt("score", 9);
    variables->SetText("g.name", "kept");
    Tag("save", {{"file", "mine"}});
    variables->SetInt("score", 3);
    Tag("load", {{"file", "mine"}});
    EXPECT_EQ(9, m_engine->GetVariables()->GetInt("score"));
    m_engine.reset();
    ASSERT_FALSE(Boot());
    EXPECT_EQ("kept", m_engine->GetVariables()->GetText("g.name"));
    EXPECT_EQ("own", m_engine->GetVariables()->GetText("s.custom"));
    EXPECT_EQ(nullptr, m_engine->GetVariables()->Find("g.unlocked"));
    EXPECT_EQ(nullptr, m_engine->GetVariables()->Find("score"));
}

TEST_F(EngineTest, AFailedWriteIsLoggedAndTriedAgainAtTheNextStore)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    // The disk refuses "system.dat" (full, or taken away): its write fails.
    struct RefusesSystemData : platform::IWriteJudge {
        bool RefusesWrite(int, const std::string& leaf, platform::WRITE_PURPOSE) override
        {
            return leaf == "system.dat";
        }
    } refuses;
    platform::IWriteJudge* const before = platform::SetWriteJudge(&refuses);
    m_engine->GetVariables()->SetText("g.name", "first");
    m_engine->GetSaveData()->SaveSystemData(false);
    platform::SetWriteJudge(before);
    EXPECT_TRUE(Exists("save/saveg.dat"));
    EXPECT_FALSE(Exists("save/system.dat"));
    EXPECT_EQ(1u, LogLinesWith("セーブデータの書き込みに失敗しました file:system.dat").size()) << LogText();
    EXPECT_TRUE(m_engine->GetVariables()->IsSystemDirty());

    m_engine->GetSaveData()->SaveSystemData(false);
    EXPECT_EQ(Header('X', 1000), Read("save/system.dat").substr(0, 8));
    EXPECT_FALSE(m_engine->GetVariables()->IsSystemDirty());
}

// What a shared save folder left at the global or system data's name (a folder, a pipe) never
// stops them from being stored in the player's own play: it is set aside under a name of its own,
// the log says so once, and the data are written and read at the next start. A stranger's
// playthrough stores them nowhere and moves nothing. The twin: the player's earlier data there are
// replaced without a word.
TEST_F(EngineTest, WhatAShareLeftAtTheGlobalAndSystemDataIsSetAsideInThePlayersOwnPlay)
{
    namespace fs = std::filesystem;
    Write("main.iet", "[s]\n");
    const std::string setAsideLine = "別の名前で残しました file:";
    enum THING { FOLDER, PIPE, EARLIER_FILE };
    const char* const things[] = {"a folder", "a pipe", "the player's earlier data"};
    for (const bool stranger : {false, true}) {
        for (const char* leaf : {"saveg.dat", "system.dat"}) {
            for (const THING thing : {FOLDER, PIPE, EARLIER_FILE}) {
                SCOPED_TRACE(std::string(leaf) + " over " + things[thing] +
                             (stranger ? ", in a stranger's playthrough" : ", in the player's own play"));
                m_engine.reset();
                fs::remove_all(m_saveDirectory);
                fs::create_directory(m_saveDirectory);
                ASSERT_FALSE(Boot());
                const std::string place = m_saveDirectory + "/" + leaf;
                if (thing == EARLIER_FILE) {
                    m_engine->GetSaveData()->SaveSystemData(true);
                    ASSERT_TRUE(fs::is_regular_file(place));
                }
                if (stranger) {
                    ASSERT_FALSE(m_engine->GetSaveData()->Save("other", true));
                    fs::remove(m_saveDirectory + "/other.seal");
                    ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
                    ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
                }
                switch (thing) {
                case FOLDER:
                    fs::remove(place);
                    fs::create_directories(place + "/inside");
                    break;
                case PIPE:
                    fs::remove(place);
                    ASSERT_EQ(0, ::mkfifo(place.c_str(), 0600));
                    break;
                case EARLIER_FILE:
                    break;
                }
                const fs::file_type stood = fs::symlink_status(place).type();
                m_log.clear();
                m_engine->GetVariables()->SetText("g.name", "kept");
                m_engine->GetVariables()->SetText("s.custom", "own");
                m_engine->GetSaveData()->SaveSystemData(true);
                const bool moved = fs::exists(fs::symlink_status(place + ".unknown"));
                if (stranger) {
                    EXPECT_EQ(stood, fs::symlink_status(place).type());
                    EXPECT_FALSE(moved);
                    EXPECT_TRUE(LogLinesWith(setAsideLine).empty()) << LogText();
                    continue;
                }
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place)));
                if (thing == EARLIER_FILE) {
                    EXPECT_FALSE(moved);
                    EXPECT_TRUE(LogLinesWith(setAsideLine).empty()) << LogText();
                } else {
                    EXPECT_EQ(stood, fs::symlink_status(place + ".unknown").type());
                    EXPECT_EQ(1u, LogLinesWith(std::string(setAsideLine) + leaf + "->" + leaf + ".unknown").size())
                        << LogText();
                    EXPECT_EQ(1u, LogLinesWith(setAsideLine).size()) << LogText();
                }
                m_engine.reset();
                ASSERT_FALSE(Boot());
                EXPECT_EQ("kept", m_engine->GetVariables()->GetText("g.name"));
                EXPECT_EQ("own", m_engine->GetVariables()->GetText("s.custom"));
            }
        }
    }
}

TEST_F(EngineTest, UnforcedStoreWritesOnlyAfterAGlobalChange)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetSaveData()->SaveSystemData(false);
    EXPECT_FALSE(Exists("save/saveg.dat"));
    m_engine->GetVariables()->SetInt("g.seen", 1);
    m_engine->GetSaveData()->SaveSystemData(false);
    EXPECT_TRUE(Exists("save/saveg.dat"));
    EXPECT_TRUE(Exists("save/system.dat"));
}

TEST_F(EngineTest, ClosingTheWindowStoresOnceEvenWhenDestroyedTwice)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    m_engine->AutoSaveOnExit();
    ASSERT_TRUE(Exists("save/saveg.dat"));
    std::filesystem::remove(m_saveDirectory + "/saveg.dat");
    m_engine->AutoSaveOnExit();
    EXPECT_FALSE(Exists("save/saveg.dat"));
}

TEST_F(EngineTest, TheAutomaticSaveFollowsTheAutosaveMode)
{
    struct Case {
        int32_t mode;
        bool atStop;
        bool atClose;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
    for (const Case& c : cases) {
        std::filesystem::remove(m_saveDirectory + "/autosave.dat");
        m_engine.reset();
        Write("main.iet", "[stop]\n");
        ASSERT_FALSE(Boot());
        m_engine->SetAutoSaveMode(c.mode);
        Frame(2000);
        ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        EXPECT_EQ(c.atStop, Exists("save/autosave.dat")) << "mode " << c.mode;
        m_engine->AutoSaveOnExit();
        EXPECT_EQ(c.atClose, Exists("save/autosave.dat")) << "mode " << c.mode;
        if (c.atClose) {
            EXPECT_EQ(Header('S', 1000), Read("save/autosave.dat").substr(0, 8));
        }
    }
}

TEST_F(EngineTest, ASlotBringsBackThePositionsVariablesModesAndHooks)
{
    Write("main.iet", std::string("[lua]\nfunction noteLoad(lua, p) lua:debug('loaded ' .. p.file) end\n[/lua]\n")
                          + kCallingScript);
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    ASSERT_EQ(1u, m_engine->GetCallStack().size());
    const CVordane::CCaret inside = m_engine->GetCaret();
    const CVordane::CCaret returnTo = m_engine->GetCallStack().back();

    CVordaneVariables& variables = *m_engine->GetVariables();
    variables.SetText("g.kept", "stored");
    m_engine->GetSaveData()->SaveSystemData(true);
    // Global data comes from its own file, never from a slot; "t." variables are never saved.
    variables.SetText("g.kept", "unsaved");
    variables.SetInt("score", 5);
    variables.SetInt("t.temporary", 1);
    m_engine->SetAutoModeAllowed(true);
    m_engine->SetAutoMode(true, false);
    m_engine->SetSkipAllowed(false);
    m_engine->SetAutoSaveMode(1);
    m_engine->EngineEvent(CVordane::EVENT_HIDE_IN) = CScriptBlock("setonhidein", "label", "hidden");
    m_engine->GetKeyPushHandlers()[65] = CScriptBlock("setonpush", "label", "pushed");
    m_engine->HookName(CVordane::HOOK_LOAD) = "noteLoad";
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    EXPECT_EQ(Header('S', 1000), Read("save/slot1").substr(0, 8));

    // Everything changes before the slot is loaded again.
    m_engine->GetCallStack().clear();
    ASSERT_FALSE(m_engine->Jump("main.iet", std::string()));
    variables.SetInt("score", 9);
    m_engine->SetAutoModeAllowed(false);
    m_engine->SetSkipAllowed(true);
    // A slot may lower the automatic save the game has, never raise it.
    m_engine->SetAutoSaveMode(2);
    m_engine->EngineEvent(CVordane::EVENT_HIDE_IN) = CScriptBlock();
    m_engine->GetKeyPushHandlers().clear();
    m_log.clear();

    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1"));
    CVordaneVariables& loaded = *m_engine->GetVariables();
    EXPECT_EQ(5, loaded.GetInt("score"));
    EXPECT_EQ(nullptr, loaded.Find("t.temporary"));
    EXPECT_EQ("stored", loaded.GetText("g.kept"));
    EXPECT_EQ(1764, loaded.GetInt("s.engineversion"));
    EXPECT_EQ(inside.m_file, m_engine->GetCaret().m_file);
    EXPECT_EQ(inside.m_index, m_engine->GetCaret().m_index);
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    ASSERT_EQ(1u, m_engine->GetCallStack().size());
    EXPECT_EQ(returnTo.m_index, m_engine->GetCallStack().back().m_index);
    // Whether the modes are allowed comes back; the automatic mode itself is off.
    EXPECT_TRUE(m_engine->IsAutoModeAllowed());
    EXPECT_FALSE(m_engine->IsAutoMode());
    EXPECT_FALSE(m_engine->IsSkipAllowed());
    EXPECT_EQ(1, m_engine->GetAutoSaveMode());
    EXPECT_EQ("hidden", m_engine->EngineEvent(CVordane::EVENT_HIDE_IN).GetParams()["label"]);
    EXPECT_EQ("pushed", m_engine->GetKeyPushHandlers()[65].GetParams()["label"]);
    // The restored hook sees the global and system data read inside the slot, then the slot.
    EXPECT_EQ((std::vector<std::string>{"Lua: loaded saveg.dat", "Lua: loaded system.dat", "Lua: loaded slot1"}),
              Unindented(LogLinesWith("Lua: loaded")))
        << LogText();

    // The loaded call stack is live: the return lands after the call.
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame(3000);
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    EXPECT_EQ((std::vector<std::string>{"macro.iet", "back"}), m_engine->GetMacroFiles());
}

// A save file is outside input: players share slots and a save server sends them. A crafted
// slot holds blocks that reach outside the game in its queued blocks and its event blocks; on
// load they are logged and skipped, also when a [tag] or an event builds them. The game's own
// Lua function, called by its plain name, runs.
TEST_F(EngineTest, ASlotNeverRunsBlocksThatReachOutsideTheGame)
{
    std::filesystem::copy_file(ECHO_PLUGIN, m_directory + "/echo.so");
    Write("main.iet", "[lua]\nfunction touch(lua) lua:debug('lua ran') end\n[/lua]\n[stop]\n[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());

    const std::string pwned = m_directory + "/pwned";
    const auto block = [](const char* tag, std::map<std::string, std::string> params) {
        CScriptBlock made(tag, 7);
        made.GetParams().insert(params.begin(), params.end());
        return made;
    };
    std::deque<CScriptBlock>& queue = m_engine->GetCaret().m_queue;
    queue.push_back(block("callnative", {{"module", "\\lib\\x86_64-linux-gnu\\libc.so.6"}, {"method", "system"},
                                         {"param", "touch " + pwned}, {"result", "shell"}}));
    queue.push_back(block("callnative", {{"module", "echo.so"}, {"method", "Echo"}, {"param", "x"}, {"result", "native"}}));
    queue.push_back(block("calllua", {{"function", "touch"}}));
    queue.push_back(block("calllua", {{"function", "os.execute"}, {"1", "touch " + pwned}}));
    queue.push_back(block("tag", {{"data", "callnative,module,echo.so,method,Echo,param,y,result,built"}}));
    m_engine->EngineEvent(CVordane::EVENT_COMMANDSKIP_IN) =
        block("setoncommandskipin", {{"handler", "callnative"}, {"module", "echo.so"}, {"method", "Echo"},
                                     {"param", "z"}, {"result", "event"}});
    ASSERT_FALSE(m_engine->GetSaveData()->Save("shared", true));

    // Another player's game loads the slot.
    m_engine.reset();
    m_log.clear();
    ASSERT_FALSE(Boot());
    ASSERT_FALSE(m_engine->GetSaveData()->Load("shared"));
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame(3000);
    m_engine->SetCommandSkip(true, true);
    Frame(3016);

    CVordaneVariables& variables = *m_engine->GetVariables();
    for (const char* result : {"shell", "native", "built", "event"}) {
        EXPECT_EQ(nullptr, variables.Find(result)) << result;
    }
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_EQ(1u, LogLinesWith("Lua: lua ran").size());
    EXPECT_EQ(4u,
              LogLinesWith("[callnative] セーブデータから読み込んだブロックでは実行できないため、無視します。").size())
        << LogText();
    EXPECT_EQ(1u,
              LogLinesWith("[Lua] Luaで書かれたゲームの関数ではないため、呼び出さずに無視します。 function:os.execute")
                  .size())
        << LogText();
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());

    // A guest loads no plug-in, for the game's own block either; once the game starts again its own
    // scripts run the same tag.
    const CScriptBlock own = block("callnative", {{"module", "echo.so"}, {"method", "Echo"}, {"param", "x"},
                                                 {"result", "native"}});
    m_log.clear();
    m_engine->ExecuteTag(own, false);
    EXPECT_EQ("", variables.GetText("native"));
    EXPECT_EQ(1u, LogLinesWith(std::string("main.iet(7): [callnative] ") + CGuestPlay::kPluginRefused + "echo.so").size())
        << LogText();
    ASSERT_FALSE(m_engine->Boot());
    ASSERT_FALSE(m_engine->IsStrangersPlaythrough());
    m_engine->ExecuteTag(own, false);
    EXPECT_EQ("echo:x", m_engine->GetVariables()->GetText("native"));
}

TEST_F(EngineTest, ADamagedSlotLeavesTheRunningGameAsItWas)
{
    Write("main.iet", kCallingScript);
    ASSERT_FALSE(Boot());
    Frame(2000);
    m_engine->GetVariables()->SetText("name", "in the slot");
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    const std::string valid = Read("save/slot1");
    ASSERT_GT(valid.size(), 8u);

    const CVordaneVariables* store = nullptr;
    auto arm = [&] {
        m_engine->GetVariables()->SetText("name", "running");
        m_engine->GetCaret().m_index = 99;
        m_engine->GetCallStack().clear();
        store = m_engine->GetVariables().get();
    };
    auto untouched = [&] {
        return m_engine->GetVariables().get() == store && m_engine->GetVariables()->GetText("name") == "running"
               && m_engine->GetCaret().m_index == 99 && m_engine->GetCallStack().empty();
    };
    int refused = 0;
    auto check = [&](const std::string& bytes, const std::string& what) {
        arm();
        Write("save/slot1", bytes);
        if (m_engine->GetSaveData()->Load("slot1")) {
            ++refused;
            EXPECT_TRUE(untouched()) << what;
        }
    };
    for (std::size_t size = 8; size < valid.size(); ++size) {
        check(valid.substr(0, size), "truncated to " + std::to_string(size));
    }
    for (std::size_t at = 8; at < valid.size(); ++at) {
        std::string damaged = valid;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        check(damaged, "byte " + std::to_string(at) + " changed");
    }
    EXPECT_GT(refused, 0);

    // The file itself still loads.
    arm();
    Write("save/slot1", valid);
    EXPECT_FALSE(m_engine->GetSaveData()->Load("slot1"));
    EXPECT_EQ("in the slot", m_engine->GetVariables()->GetText("name"));
}

TEST_F(EngineTest, ALoadedCallStackFindsItsBlockAgainInAnEditedScript)
{
    // The call stands after nine blocks of its line: the position it returns to is block 10.
    std::string nine;
    for (int i = 0; i < 9; ++i) {
        nine += "[macroadd file=m" + std::to_string(i) + "]";
    }
    const std::string script = nine + "[call label=sub]\n[macroadd file=back]\n[exit]\n*sub\n[stop]\n[return]\n";
    struct Case {
        const char* what;
        std::string edited;
        int32_t index;
        const char* message;
    };
    const Case cases[] = {
        {"unchanged", script, 10, nullptr},
        {"two blocks inserted on an earlier line",
         "[macroadd file=x][macroadd file=y]" + script, 12,
         "ロードデータを自己修復しました file:main.iet index:10->12"},
        {"the block moved to another line",
         nine + "[call label=sub]\n\n[macroadd file=back]\n[exit]\n*sub\n[stop]\n[return]\n", 10,
         "ロードデータの自己修復に失敗しました file:main.iet index:10"},
        {"the script cut short", "[exit]\n", 10, "ロードデータの自己修復に失敗しました file:main.iet index:10"},
    };
    for (const Case& c : cases) {
        m_engine.reset();
        CPackFile::ClearCache();
        Write("main.iet", script);
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_EQ(1u, m_engine->GetCallStack().size());
        ASSERT_EQ(10, m_engine->GetCallStack().back().m_index);
        const int32_t current = m_engine->GetCaret().m_index;
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

        // A new run of the program parses the edited script.
        m_engine.reset();
        CPackFile::ClearCache();
        Write("main.iet", c.edited);
        ASSERT_FALSE(Boot());
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1")) << c.what;
        ASSERT_EQ(1u, m_engine->GetCallStack().size()) << c.what;
        EXPECT_EQ(c.index, m_engine->GetCallStack().back().m_index) << c.what;
        // Only stacked positions are repaired.
        EXPECT_EQ(current, m_engine->GetCaret().m_index) << c.what;
        const std::vector<std::string> repairs = Unindented(LogLinesWith("ロードデータ"));
        if (c.message == nullptr) {
            EXPECT_TRUE(repairs.empty()) << c.what << "\n" << LogText();
        } else {
            EXPECT_EQ(std::vector<std::string>{c.message}, repairs) << c.what << "\n" << LogText();
        }
    }
}

namespace {

// A record that saves nothing: the least a stacked position or a scope can be stored as.
class CEmptyRecord : public ISerializable {
public:
    void Save(CSerializer*) override {}
    void Load(CSerializer*) override {}
};

// A slot made field by field, as a save file from elsewhere may be: the current position at the
// last block of "main.iet" and whatever fill adds.
std::string CraftedSlot(const std::function<void(CSerializer&)>& fill)
{
    CSerializer archive;
    archive.Write(CVordane::CCaret("main.iet", 2), 3);
    fill(archive);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    return Header('S', 1000) +
        std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<std::size_t>(buffer->size));
}

} // namespace

// What a slot can make the engine build stays within bounds: a slot larger than any save, a call
// stack deeper than the engine ever holds, more scopes than calls, counts the bytes cannot hold
// and values that would take far more memory than their bytes are refused before anything is
// built, the log says so, and the running game goes on as it was. Slots the engine writes at
// their fullest load as before.
TEST_F(EngineTest, ASlotIsReadWithinBoundsAndTheGameGoesOnWhenItIsNot)
{
    const std::string damaged = "壊れているか種類の違うセーブデータは読み込めません file:slot";
    const std::string tooLarge = "セーブデータが大きすぎるため、読み込みません file:slot";
    // Calls itself until the engine's bound stops it, and stops there; main.iet stops twice.
    Write("deep.iet", "*deep\n[call label=deep]\n[stop]\n");
    Write("main.iet", "[stop]\n[macroadd file=goes-on]\n[stop]\n");
    // One page of a novel: thirty lines of sixty characters with ruby and a font change each.
    std::vector<CScriptBlock> page;
    for (int line = 0; line < 30; ++line) {
        page.emplace_back("ruby", "text", "\x82\xe9\x82\xd1");
        page.emplace_back("print", "data", "\x8a\xbf");
        page.emplace_back("/ruby", 1);
        page.emplace_back("font", "size", "12");
        page.emplace_back("print", "data", std::string(120, 'a'));
        page.emplace_back("/font", 1);
        page.emplace_back("rt", 1);
    }
    const std::vector<CEmptyRecord> millionPositions(1000000);
    const std::vector<CVordane::CCaret> positions(CVordane::kMaxCallDepth + 1, CVordane::CCaret("main.iet", 0));

    struct Case {
        const char* what;
        // Makes the slot: the engine saves it, or the bytes of a crafted one are written.
        std::function<void()> make;
        const std::string* refusal;
        // What the loaded slot must hold.
        std::function<bool()> loaded;
    };
    const Case cases[] = {
        {"an engine-written slot of 1000 calls",
         [&] {
             ASSERT_FALSE(m_engine->Call("deep.iet", "deep"));
             Frame();
             ASSERT_EQ(CVordane::kMaxCallDepth, m_engine->GetCallStack().size());
             ASSERT_FALSE(m_engine->GetSaveData()->Save("slot", true));
         },
         nullptr,
         [&] {
             return m_engine->GetCallStack().size() == CVordane::kMaxCallDepth &&
                 m_engine->GetCaret().m_file == "deep.iet";
         }},
        {"an engine-written slot of 100,000 variables",
         [&] {
             for (int i = 0; i < 100000; ++i) {
                 m_engine->GetVariables()->SetText("flag_scene_" + std::to_string(i), "chosen " + std::to_string(i));
             }
             ASSERT_FALSE(m_engine->GetSaveData()->Save("slot", true));
         },
         nullptr, [&] { return m_engine->GetVariables()->GetText("flag_scene_99999") == "chosen 99999"; }},
        {"an engine-written slot of a full back log",
         [&] {
             for (std::size_t i = 0; i <= CBackLog::kPageLimit + 10; ++i) {
                 m_engine->GetBackLog()->AddPage(nullptr, {}, page, true, std::string());
             }
             ASSERT_FALSE(m_engine->GetSaveData()->Save("slot", true));
         },
         nullptr, [&] { return m_engine->GetBackLog()->GetPages().size() == CBackLog::kPageLimit + 1; }},
        {"1,000,000 stacked positions",
         [&] { Write("save/slot", CraftedSlot([&](CSerializer& a) { a.Write(millionPositions, 4); })); }, &damaged,
         nullptr},
        {"one stacked position more than the engine holds",
         [&] { Write("save/slot", CraftedSlot([&](CSerializer& a) { a.Write(positions, 4); })); }, &damaged, nullptr},
        {"one scope more than calls",
         [&] {
             Write("save/slot", CraftedSlot([](CSerializer& a) {
                       const std::unordered_map<std::string, std::string> none;
                       CCraftedVariables variables(
                           {{"score", "1"}},
                           std::vector<CCraftedVariables>(CVordaneVariables::kMaxScopes + 1, CCraftedVariables(none)));
                       a.Write(variables, 30);
                   }));
         },
         &damaged, nullptr},
        {"a count of variables beyond the bytes",
         [&] {
             std::string slot = CraftedSlot([](CSerializer& a) {
                 a.Write(CCraftedVariables(std::unordered_map<std::string, std::string>{{"score", "1"}}), 30);
             });
             // The map's count, the word before its one entry's name: "score" is in no other field.
             const std::size_t name = slot.find(std::string("\x05\0\0\0score", 9));
             ASSERT_NE(std::string::npos, name);
             slot.replace(name - 4, 4, std::string("\xFF\xFF\xFF\x0F", 4));
             Write("save/slot", slot);
         },
         &damaged, nullptr},
        {"font stacks that would take far more memory than their bytes",
         [&] {
             std::map<std::string, std::vector<CEmptyRecord>> stacks;
             for (int i = 0; i < 200000; ++i) {
                 stacks[std::to_string(i)];
             }
             Write("save/slot", CraftedSlot([&](CSerializer& a) { a.Write(stacks, 25); }));
         },
         &damaged, nullptr},
        {"a file of 100 MB",
         [&] {
             Write("save/slot", Header('S', 1000));
             std::filesystem::resize_file(m_saveDirectory + "/slot", 100 * 1024 * 1024);
         },
         &tooLarge, nullptr},
    };
    for (const Case& c : cases) {
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        c.make();
        m_engine->GetCallStack().clear();
        m_engine->GetVariables()->ClearScopes();
        ASSERT_FALSE(m_engine->Jump("main.iet", std::string()));
        m_engine->GetCaret().m_index = 1;
        m_engine->SetStatus(CVordane::STATUS_STOP);
        m_engine->GetVariables()->SetText("name", "running");
        const CVordaneVariables* store = m_engine->GetVariables().get();
        m_log.clear();

        Tag("load", {{"file", "slot"}});
        if (c.refusal == nullptr) {
            EXPECT_TRUE(c.loaded()) << c.what;
            EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << c.what << "\n" << LogText();
            continue;
        }
        EXPECT_EQ(store, m_engine->GetVariables().get()) << c.what;
        EXPECT_EQ("running", m_engine->GetVariables()->GetText("name")) << c.what;
        EXPECT_EQ(1, m_engine->GetCaret().m_index) << c.what;
        EXPECT_TRUE(m_engine->GetCallStack().empty()) << c.what;
        EXPECT_EQ(1u, LogLinesWith(*c.refusal).size()) << c.what << "\n" << LogText();
        // The game goes on from where it stood.
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
        EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << c.what;
        ASSERT_FALSE(m_engine->GetMacroFiles().empty()) << c.what;
        EXPECT_EQ("goes-on", m_engine->GetMacroFiles().back()) << c.what;
    }
}

} // namespace vordane::test
