// Whoever names a script (the game's tags and macros, its events, its right-click menu, its boot
// setting, a save file), the name leads to one of the game's scripts or nothing is loaded: a
// script runs with all that the game may do, and its name may come from a variable that a save
// file restored.
#include "tests/support/EngineTest.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/support/PackWriter.h"
#include "tests/support/TempDir.h"

namespace vordane::test {

namespace {

const char* const kOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";
const char* const kSlotNameRefused = "セーブデータのスクリプト名が不正なため、無視します。 file:";

// Every script the names lead to: from its first block, or from its label "m" (a macro).
const char* const kTarget = "[var name=t.ran data=1]\n[return]\n*m\n[var name=t.ran data=1]\n[return]\n";

// A game that keeps its saves in a folder of their own ("save") and reaches part of its scripts
// through a link ("sub", into a tree it shares with other games), and some through a pack of its
// folder ("data.pfs"). Beside the game lies another folder, whose scripts are none of the game's,
// loose or in a pack, and so is a pack in the system's temporary folder; the game's root pack
// names one of them.
class ScriptNamesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_shared = std::make_unique<TempDir>("shared");
        m_outside = std::make_unique<TempDir>("outside");
        std::filesystem::create_directory_symlink(m_shared->Path(), m_game->PathOf("sub"));
        Write("ch.iet", kTarget);
        m_shared->Write("ch2.iet", kTarget);
        m_outside->Write("evil.iet", kTarget);
        Write("save/evil.iet", kTarget);
        // The pack's entry of that name is the game's; the loose file there is not.
        m_outside->Write("packed.iet", "[var name=t.ran data=2]\n[return]\n");
        Write("root.pfs", BuildPack(PackFormat::Pf2, {{"..\\" + OutsideName() + "\\packed.iet", kTarget}}));
        Write("data.pfs", BuildPack(PackFormat::Pf1, {{"x.iet", kTarget}}));
        m_outside->Write("evil.pfs", BuildPack(PackFormat::Pf2, {{"evil.iet", kTarget}}));
        // Named after the folder beside the game, so that "<that folder>/tmp-evil.iet" finds it.
        WriteFile(TemporaryPack(), BuildPack(PackFormat::Pf3, {{"tmp-evil.iet", kTarget}}));
        Write("macro.iet", "*go\n[jump file=$file]\n");
    }

    void TearDown() override
    {
        std::filesystem::remove(TemporaryPack());
        EngineTest::TearDown();
    }

    std::string TemporaryPack() const { return m_outside->Path() + ".pfs"; }

    std::string OutsideName() const { return std::filesystem::path(m_outside->Path()).filename().string(); }

    // Whether a script of a name holding the part was read.
    bool Loaded(const std::string& part) const
    {
        for (const auto& script : m_engine->GetScripts()) {
            if (script.first.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<TempDir> m_shared;
    std::unique_ptr<TempDir> m_outside;
};

} // namespace

TEST_F(ScriptNamesTest, EveryScriptNameLeadsIntoTheGameOrIsRefused)
{
    enum Outcome { RUNS, REFUSED, NOT_THERE };
    struct Name {
        std::string name;
        Outcome outcome;
    };
    const Name names[] = {
        {"ch.iet", RUNS},
        {"./ch.iet", RUNS},
        {m_directory + "/ch.iet", RUNS},
        {"sub/ch2.iet", RUNS},
        {"sub/../ch.iet", RUNS},
        {"../" + OutsideName() + "/packed.iet", RUNS},
        {m_outside->PathOf("evil.iet"), REFUSED},
        {"../" + OutsideName() + "/evil.iet", REFUSED},
        {"sub/../../" + OutsideName() + "/evil.iet", REFUSED},
        {"save/evil.iet", REFUSED},
        {m_saveDirectory + "/evil.iet", REFUSED},
        // Its ".." steps are taken by the text, before the link: in the game, where there is no
        // such script, and never beside the shared tree, where there is one.
        {"sub/../" + OutsideName() + "/evil.iet", NOT_THERE},
        // Packs outside the game serve none of its scripts, wherever they lie; its own packs do.
        {"../" + OutsideName() + "/evil/evil.iet", REFUSED},
        {m_outside->PathOf("evil/evil.iet"), REFUSED},
        {m_outside->PathOf("tmp-evil.iet"), REFUSED},
        {"data/x.iet", RUNS},
        {m_directory + "/data/x.iet", RUNS},
    };
    struct Way {
        const char* what;
        // The game's script, with NAME for the name; or a change to a saved game.
        std::string script;
        std::function<void(CVordane&, const std::string&)> craft;
        // Where the refusal is logged (its message follows).
        const char* place;
        const char* message;
    };
    const Way ways[] = {
        {"[jump]", "[jump file=\"NAME\"]\n[stop]\n", nullptr, "main.iet(1): [jump] ", kOutsideGame},
        {"[call]", "[call file=\"NAME\"]\n[stop]\n", nullptr, "main.iet(1): [call] ", kOutsideGame},
        {"[macroadd]", "[macroadd file=\"NAME\"]\n[m]\n[stop]\n", nullptr, "main.iet(1): [macroadd] ", kOutsideGame},
        {"a macro's jump", "[go file=\"NAME\"]\n[stop]\n", nullptr, "macro.iet(2): [jump] ", kOutsideGame},
        {"[rclick]", "[rclick file=\"NAME\"]\n[exec command=rclick]\n[stop]\n", nullptr, "main.iet(1): [rclick] ",
         kOutsideGame},
        {"an event's file", "[setonautomodein file=\"NAME\"]\n[exec command=automode]\n[stop]\n", nullptr,
         "main.iet(1): [setonautomodein] ", kOutsideGame},
        // Lua's blocks have the line -1.
        {"a tag written in Lua",
         "[lua]\nfunction go(lua) lua:tag({'jump', file = [[NAME]]}) end\n[/lua]\n[calllua function=go]\n[stop]\n",
         nullptr, "main.iet(-1): [jump] ", kOutsideGame},
        {"a variable a save brought back", "[stop]\n[jump file=$next]\n[stop]\n",
         [](CVordane& e, const std::string& name) { e.GetVariables()->SetText("next", name); }, "main.iet(2): [jump] ",
         kOutsideGame},
        {"a saved position", "[stop]\n",
         [](CVordane& e, const std::string& name) { e.GetCaret() = CVordane::CCaret(name, 0); }, "", kSlotNameRefused},
    };
    for (const Way& way : ways) {
        for (const Name& name : names) {
            const std::string what = std::string(way.what) + " naming " + name.name;
            std::string script = way.script;
            if (script.find("NAME") != std::string::npos) {
                script.replace(script.find("NAME"), 4, name.name);
            }
            Write("main.iet", script);
            m_engine.reset();
            m_log.clear();
            ASSERT_FALSE(Boot()) << what;
            if (way.craft) {
                Frame(2000);
                way.craft(*m_engine, name.name);
                ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true)) << what;
                m_engine.reset();
                ASSERT_FALSE(Boot()) << what;
                m_log.clear();
                const bool failed = m_engine->GetSaveData()->Load("slot1");
                // Only the position itself keeps a save from loading.
                EXPECT_EQ(name.outcome == REFUSED && way.message == kSlotNameRefused, failed) << what << "\n"
                                                                                              << LogText();
                // The loaded game goes on from its [stop].
                m_engine->SetStatus(CVordane::STATUS_RUN);
            }
            RunFrames(10);
            EXPECT_EQ(name.outcome == RUNS ? 1 : 0, m_engine->GetVariables()->GetInt("t.ran")) << what << "\n"
                                                                                               << LogText();
            EXPECT_FALSE(Loaded("evil")) << what;
            const std::vector<std::string> refused = LogLinesWith(std::string(way.message) + name.name);
            if (name.outcome != REFUSED) {
                EXPECT_TRUE(refused.empty()) << what << "\n" << LogText();
            } else {
                ASSERT_EQ(1u, refused.size()) << what << "\n" << LogText();
                // After the indent of the calls open at the time.
                EXPECT_EQ(refused[0].find_first_not_of(' '), refused[0].find(way.place)) << what << "\n" << refused[0];
            }
        }
    }
}

// The boot script is named by the game's own settings, and still follows the rule.
TEST_F(ScriptNamesTest, TheBootScriptFollowsTheRuleToo)
{
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("ini.Boot", "sub/ch2.iet");
    EXPECT_FALSE(Boot());
    m_engine.reset();
    settings->SetString("ini.Boot", "save/evil.iet");
    EXPECT_TRUE(Boot());
    EXPECT_EQ(1u, LogLinesWith(std::string(kOutsideGame) + "save/evil.iet").size()) << LogText();
    EXPECT_FALSE(Loaded("evil"));
}

// Through a link inside the game the loader follows the link, but not into the save folder: a
// script a player drops there beside a shared save stays out of reach however it is named.
TEST_F(ScriptNamesTest, ALinkIntoTheSaveFolderLeadsToNoScript)
{
    std::filesystem::create_directory_symlink(m_saveDirectory, m_game->PathOf("saves"));
    Write("main.iet", "[jump file=saves/evil.iet]\n[stop]\n");
    ASSERT_FALSE(Boot());
    RunFrames(3);
    EXPECT_FALSE(Loaded("evil"));
    EXPECT_EQ(0, m_engine->GetVariables()->GetInt("t.ran"));
    EXPECT_EQ(1u, LogLinesWith(std::string("main.iet(1): [jump] ") + kOutsideGame + "saves/evil.iet").size())
        << LogText();
}

// When the saves go to the game folder (the default), what lies there is part of the game.
TEST_F(ScriptNamesTest, WithTheSavesInTheGameFolderItsScriptsAreTheGames)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    Write("main.iet", "[jump file=save/evil.iet]\n[stop]\n");
    ASSERT_FALSE(Boot());
    RunFrames(3);
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.ran")) << LogText();
}

// A save file is never a pack. A valid slot with a pack appended (its offset in the last 4 bytes)
// still loads as a slot, and with the saves in the game folder (the default) "slot1.dat/evil.iet"
// would name the pack's script, whose [lua] runs as it loads: as a slot's own position, as a
// plain slot's queued [call], or after the game's own [unison] download and [load] of such a slot,
// with no player copying anything. The honest twins: a plain slot loads and resumes its position,
// through [unison] too, and the game's own pack serves its script.
TEST_F(ScriptNamesTest, ASlotWithAPackAppendedIsOnlyASlot)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
    const std::vector<PackEntry> evil = {
        {"evil.iet", "[lua]\nevil_ran = true\n[/lua]\n[var name=t.ran data=1]\n[return]\n"}};
    std::string served;
    TestHttpServer server([&served](const TestHttpServer::Request& request) {
        if (request.target.find("mode=info") != std::string::npos) {
            return TestHttpServer::Respond(200, "OK,2000000000");
        }
        return TestHttpServer::Respond(200, served);
    });
    Write("main.iet", "[stop]\n[stop]\n");
    Write("sync.iet",
          "[unison server=\"" + server.Url("/save") +
              "\" appname=game id=me pass=p file=slot2.dat]\n[load file=slot2.dat]\n[stop]\n");
    // The bytes of a slot the game saves at its first [stop] once craft changed it.
    const auto slotBytes = [this](const std::function<void(CVordane&)>& craft) {
        m_engine.reset();
        EXPECT_FALSE(Boot());
        Frame(2000);
        m_engine->GetVariables()->SetInt("v", 7);
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("made.dat", true));
        const std::string bytes = Read("made.dat");
        std::filesystem::remove(m_game->PathOf("made.dat"));
        return bytes;
    };
    const auto queued = [](const std::string& file) {
        return [file](CVordane& e) {
            CScriptBlock call("call", 1);
            call.GetParams()["file"] = file;
            e.GetCaret().m_queue.push_back(call);
        };
    };
    const auto position = [](const std::string& file) {
        return [file](CVordane& e) { e.GetCaret() = CVordane::CCaret(file, 0); };
    };
    const struct {
        const char* what;
        std::function<void(CVordane&)> craft;
        bool packAppended;
        // The loaded game resumes at its [stop], and "data/x.iet" ran.
        bool resumes;
        bool ran;
    } cases[] = {
        {"its own pack as its position", position("slot2.dat/evil.iet"), true, false, false},
        {"another slot's pack as its position", position("slot1.dat/evil.iet"), false, false, false},
        {"another slot's pack as a queued [call]", queued("slot1.dat/evil.iet"), false, true, false},
        {"its own pack as a queued [call]", queued("slot2.dat/evil.iet"), true, true, false},
        {"a plain slot", [](CVordane&) {}, false, true, false},
        {"a queued [call] of the game's pack", queued("data/x.iet"), false, true, true},
    };
    for (const bool throughUnison : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (throughUnison ? ", through [unison]" : "");
            Write("slot1.dat", AppendWithTrailer(slotBytes([](CVordane&) {}), evil));
            served = slotBytes(c.craft);
            if (c.packAppended) {
                served = AppendWithTrailer(served, evil);
            }
            std::filesystem::remove(m_game->PathOf("slot2.dat"));
            // The packs are read anew, as in a new run of the game.
            CPackFile::ClearCache();
            m_engine.reset();
            ASSERT_FALSE(Boot()) << what;
            m_log.clear();
            if (throughUnison) {
                GiveServersRealTime();
                ASSERT_FALSE(m_engine->Jump("sync.iet", std::string())) << what;
                // A slow download may end the frame before the [load].
                for (int frame = 0; frame < 100 && m_engine->GetCaret().m_file == "sync.iet"; ++frame) {
                    Frame();
                }
                EXPECT_EQ(served, Read("slot2.dat")) << what;
            } else {
                Write("slot2.dat", served);
                m_engine->GetSaveData()->Load("slot2.dat");
            }
            // The loaded game goes on from the [stop] it was saved at.
            m_engine->SetStatus(CVordane::STATUS_RUN);
            RunFrames(10);
            EXPECT_FALSE(m_engine->LuaDoString("assert(evil_ran == nil)")) << what << "\n" << LogText();
            EXPECT_EQ(7, m_engine->GetVariables()->GetInt("v")) << what << "\n" << LogText();
            EXPECT_EQ(c.resumes,
                      m_engine->GetCaret().m_file == "main.iet" && m_engine->GetStatus() == CVordane::STATUS_STOP)
                << what << "\n"
                << LogText();
            EXPECT_EQ(c.ran ? 1 : 0, m_engine->GetVariables()->GetInt("t.ran")) << what << "\n" << LogText();
        }
    }
}

} // namespace vordane::test
