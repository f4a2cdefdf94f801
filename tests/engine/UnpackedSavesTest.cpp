// What a zip or a tar of a shared save folder leaves when the player unpacks it as an ordinary user:
// its modes (000 among them) and files of every kind at the names of the engine's own files. The
// player's own saves, thumbnails, automatic save, global data and sync go on as before: every file
// the engine writes is one the player may read and write, whatever it replaces; what the engine
// cannot read at one of its own names is set aside in the player's own play; and a save folder of
// its own, which holds none of the game's files, keeps beside a save what is not one.
#include "tests/engine/GuestGame.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/Surfaces.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

const char* const kStranger = "このスロットは他所から来たものとして、制限付きで遊びます";
const char* const kSetAside = "別の名前で残しました file:";
const uint32_t kShown = 0xFF3366CCu;

// Whether a thumbnail shows the colour, but for the rounding of its scaled capture.
bool ShowsColour(uint32_t shown, uint32_t colour)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = int((shown >> shift) & 0xFFu) - int((colour >> shift) & 0xFFu);
        if (difference > 2 || difference < -2) {
            return false;
        }
    }
    return true;
}

class UnpackedSavesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UsePlayerData();
        Write("main.iet", "[stop]\n[stop]\n[stop]\n");
    }

    // A new run of the game at its first [stop], over a software stage.
    void Start()
    {
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(Boot());
        Frame(2000);
    }

    // The run ends as closing the window ends it: the automatic save when it is on, then the global
    // and system data.
    void Close()
    {
        m_engine->AutoSaveOnExit();
        m_engine.reset();
    }

    std::string SaveFile(const std::string& leaf) const { return m_saveDirectory + "/" + leaf; }

    // Loads the slot in a new run: whether it is the player's own, as the log and the playthrough say.
    ::testing::AssertionResult LoadsAsOwn(const std::string& slot)
    {
        Start();
        const size_t strangers = LogLinesWith(kStranger).size();
        if (m_engine->GetSaveData()->Load(slot)) {
            return ::testing::AssertionFailure() << slot << " did not load\n" << LogText();
        }
        if (m_engine->IsStrangersPlaythrough() || LogLinesWith(kStranger).size() != strangers) {
            return ::testing::AssertionFailure() << slot << " loaded as a stranger's\n" << LogText();
        }
        return ::testing::AssertionSuccess();
    }

    // Whether the owner may read and write the file, as every file the engine writes must be.
    static ::testing::AssertionResult OwnerMayReadAndWrite(const std::string& path)
    {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            return ::testing::AssertionFailure() << path << " is missing";
        }
        if ((st.st_mode & 0600) != 0600) {
            return ::testing::AssertionFailure() << path << " has mode " << std::oct << (st.st_mode & 07777);
        }
        return ::testing::AssertionSuccess();
    }

    // The thumbnail the save folder holds, as the game's save menu shows it.
    uint32_t ThumbnailShown(const std::string& leaf)
    {
        Tag("lyc", {{"id", "menu"}, {"file", "save/" + leaf}});
        const auto layer = Stage().m_rootLayer->FindChild("menu");
        return layer && layer->GetImage() ? layer->GetImage()->GetPixel(CPoint(1, 1)) : 0u;
    }

    void TakeThumbnail(const std::string& file)
    {
        Tag("lyc", {{"id", "cover"}, {"width", "640"}, {"height", "480"}, {"color", "FF3366CC"}});
        Tag("flip", {});
        Tag("takess", {});
        Tag("savess", {{"file", file}, {"width", "32"}, {"height", "24"}});
    }
};

// Each row: the player's own play made a file at one of the engine's names, a zip of the save folder
// brought it back with mode 000 (the twin: readable, as the player's own copy comes back), and the
// player plays on as an ordinary user. The engine writes there as ever, the player may read and write
// every file it writes, and what it could not read stands beside under a name of its own.
TEST_F(UnpackedSavesTest, WhatTheEngineCannotReadAtItsOwnNamesIsSetAsideAndEveryFileItWritesIsThePlayers)
{
    // The day-old copy of slot 2 on the save server, and every request it got.
    const std::time_t dayOld = std::time(nullptr) - 24 * 60 * 60;
    TestHttpServer server([dayOld](const TestHttpServer::Request& request) {
        if (request.method == "POST") {
            return TestHttpServer::Respond(200, "OK");
        }
        if (request.target.find("mode=info") != std::string::npos) {
            return TestHttpServer::Respond(200, "OK," + std::to_string(dayOld));
        }
        return TestHttpServer::Respond(200, "the account's day-old copy");
    });
    const struct {
        const char* what;
        // The file the zip closes, in the save folder.
        const char* closed;
        // The player's own play that made it.
        std::function<void()> made;
        // The player's play after the zip, and what it must find.
        std::function<void()> play;
        // The files the engine wrote there, which the player may read and write.
        std::vector<const char*> written;
    } rows[] = {
        {"a slot's seal, over three saves in a row and a gallery flag",
         "slot5.dat.seal",
         [this] {
             Tag("save", {{"file", "slot5.dat"}});
         },
         [this] {
             for (int save = 0; save < 3; ++save) {
                 SCOPED_TRACE("save " + std::to_string(save + 1));
                 Start();
                 Tag("save", {{"file", "slot5.dat"}});
                 EXPECT_TRUE(LoadsAsOwn("slot5.dat"));
             }
             Tag("var", {{"name", "g.after"}, {"data", "1"}});
             Close();
             Start();
             EXPECT_EQ(1, m_engine->GetVariables()->GetInt("g.after")) << LogText();
         },
         {"slot5.dat", "slot5.dat.seal"}},
        {"the automatic save's seal",
         "autosave.dat.seal",
         [this] {
             Tag("autosave", {{"allow", "1"}});
             Close();
         },
         [this] {
             Start();
             Tag("autosave", {{"allow", "1"}});
             Close();
             EXPECT_TRUE(LoadsAsOwn("autosave.dat"));
         },
         {"autosave.dat", "autosave.dat.seal"}},
        {"a slot",
         "slot5.dat",
         [this] {
             Tag("save", {{"file", "slot5.dat"}});
         },
         [this] {
             Start();
             Tag("save", {{"file", "slot5.dat"}});
             EXPECT_TRUE(LoadsAsOwn("slot5.dat"));
         },
         {"slot5.dat", "slot5.dat.seal"}},
        {"a thumbnail",
         "thumb5.png",
         [this] { TakeThumbnail("thumb5"); },
         [this] {
             Start();
             TakeThumbnail("thumb5");
             Start();
             const uint32_t shown = ThumbnailShown("thumb5.png");
             EXPECT_TRUE(ShowsColour(shown, kShown)) << std::hex << shown << "\n" << LogText();
         },
         {"thumb5.png"}},
        {"the global data",
         "saveg.dat",
         [this] {
             Tag("var", {{"name", "g.before"}, {"data", "1"}});
             Close();
         },
         [this] {
             Start();
             Tag("var", {{"name", "g.after"}, {"data", "1"}});
             Close();
             Start();
             EXPECT_EQ(1, m_engine->GetVariables()->GetInt("g.after")) << LogText();
         },
         {"saveg.dat", "system.dat"}},
        {"a slot's seal, then the game's own [unison] of the slot",
         "slot2.dat.seal",
         [this] {
             Tag("save", {{"file", "slot2.dat"}});
         },
         [this, &server] {
             Start();
             Tag("save", {{"file", "slot2.dat"}});
             const std::string saved = Read("save/slot2.dat");
             // The exchange waits for the server's thread in real time, however busy the machine.
             GiveServersRealTime();
             Tag("unison",
                 {{"server", server.Url("/sync")},
                  {"appname", "game"},
                  {"id", "me"},
                  {"pass", "p"},
                  {"file", "slot2.dat"}});
             EXPECT_TRUE(LogLinesWith("[unison]").empty()) << LogText();
             EXPECT_TRUE(Read("save/slot2.dat") == saved);
             EXPECT_TRUE(LoadsAsOwn("slot2.dat"));
         },
         {"slot2.dat", "slot2.dat.seal"}},
    };
    for (const auto& row : rows) {
        for (const bool closed : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (closed ? ", unpacked with mode 000" : ", unpacked readable"));
            m_engine.reset();
            fs::remove_all(m_saveDirectory);
            fs::remove_all(m_player->Path());
            fs::create_directory(m_saveDirectory);
            fs::create_directory(m_player->Path());
            const size_t requests = server.Requests().size();
            RunAsOrdinaryUser({m_directory, m_player->Path()}, [&] {
                Start();
                row.made();
                m_engine.reset();
                // The zip restores the mode the file had where it was packed.
                ASSERT_EQ(0, ::chmod(SaveFile(row.closed).c_str(), closed ? 0000 : 0644));
                m_log.clear();
                row.play();
                for (const char* leaf : row.written) {
                    EXPECT_TRUE(OwnerMayReadAndWrite(SaveFile(leaf)));
                }
                // What could not be read stands beside, as it came; the player's readable file was
                // simply replaced.
                const std::string aside = SaveFile(std::string(row.closed) + ".unknown");
                EXPECT_EQ(closed, fs::exists(fs::symlink_status(aside)));
                EXPECT_EQ(closed ? 1u : 0u, LogLinesWith(kSetAside).size()) << LogText();
                if (closed) {
                    EXPECT_EQ(fs::perms::none, fs::symlink_status(aside).permissions());
                    EXPECT_EQ(1u,
                              LogLinesWith(std::string("読み込めないファイルを") + kSetAside + row.closed + "->" +
                                           row.closed + ".unknown")
                                  .size())
                        << LogText();
                }
            });
            // The player's newer slot went up; nothing came down over it.
            if (std::string(row.closed) == "slot2.dat.seal") {
                const auto all = server.Requests();
                ASSERT_LT(requests, all.size());
                EXPECT_EQ("POST", all.back().method);
                for (size_t i = requests; i < all.size(); ++i) {
                    EXPECT_EQ(std::string::npos, all[i].target.find("mode=down"));
                }
            }
        }
    }
}

// A stranger's playthrough sets nothing aside: its [save] and [savess] over what the engine cannot
// read are refused with the guest's line, and the files stay as the zip left them.
TEST_F(UnpackedSavesTest, AStrangersPlaythroughSetsAsideNothingItCannotRead)
{
    RunAsOrdinaryUser({m_directory, m_player->Path()}, [&] {
        Start();
        Tag("save", {{"file", "slot5.dat"}});
        TakeThumbnail("thumb5");
        ASSERT_FALSE(m_engine->GetSaveData()->Save("shared.dat", true));
        fs::remove(SaveFile("shared.dat.seal"));
        for (const char* leaf : {"slot5.dat", "thumb5.png"}) {
            ASSERT_EQ(0, ::chmod(SaveFile(leaf).c_str(), 0000));
        }
        Start();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("shared.dat"));
        ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
        m_log.clear();
        Tag("save", {{"file", "slot5.dat"}});
        TakeThumbnail("thumb5");
        EXPECT_EQ(2u, LogLinesWith(CGuestPlay::kFileRefused).size()) << LogText();
        EXPECT_TRUE(LogLinesWith(kSetAside).empty()) << LogText();
        for (const char* leaf : {"slot5.dat", "thumb5.png"}) {
            EXPECT_EQ(fs::perms::none, fs::status(SaveFile(leaf)).permissions()) << leaf;
            EXPECT_FALSE(fs::exists(SaveFile(std::string(leaf) + ".unknown"))) << leaf;
        }
    });
}

// A game whose save menu and thumbnail macro take their names from variables, in both layouts: the
// saves in the game folder itself (no SAVEPATH) and in a folder of their own. The player has a slot
// of their own, slot1.dat.
class SaveNamesTest : public GuestGameTest {
protected:
    void SetUp() override
    {
        GuestGameTest::SetUp();
        Write("main.iet",
              "[stop]\n*menu\n[save file=$f.target]\n[stop]\n"
              "*thumb\n[takess]\n[savess file=$f.thumb width=32 height=24]\n[stop]\n");
        Start();
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true));
    }

    // What the thumbnail macro takes a picture of.
    void Dress() override
    {
        Tag("lyc", {{"id", "cover"}, {"width", "640"}, {"height", "480"}, {"color", "FF3366CC"}});
        Tag("flip", {});
    }

    // The player's own save menu, thumbnail and automatic save at a leaf of the save folder.
    void SaveSlot(const std::string& leaf) { Tag("save", {{"file", leaf}}); }
    void SaveThumbnail(const std::string& file)
    {
        Dress();
        Tag("takess", {});
        Tag("savess", {{"file", file}, {"width", "32"}, {"height", "24"}});
    }
    void AutoSave()
    {
        Tag("autosave", {{"allow", "1"}});
        m_engine->AutoSaveOnExit();
    }

    // Whether the game's save menu finds the thumbnail the player took.
    bool ShowsThumbnail(const std::string& leaf)
    {
        Tag("lyc", {{"id", "menu"}, {"file", Saved(leaf)}});
        const auto layer = Stage().m_rootLayer->FindChild("menu");
        return layer && layer->GetImage() && ShowsColour(layer->GetImage()->GetPixel(CPoint(1, 1)), kShown);
    }
    bool IsOwnSlot(const std::string& leaf) { return m_engine->GetSaveData()->GetSeal().Holds(leaf); }

    std::string SaveFile(const std::string& leaf) const { return m_saveDirectory + "/" + leaf; }
};

// What a zip left at a slot's, the automatic save's or a thumbnail's name and is not of that kind (a
// picture at slot5.dat, notes at autosave.dat, 64 bytes that begin "BOWS" at thumb5.png, with a
// guest's seal copied beside it or not): where the saves share the game folder it may be one of the
// game's, and the player's save there is refused with a line as ever; a folder of the saves' own holds
// none of the game's files, so it is set aside under a name of its own and the save written, the
// player's own. The twin: the player's own earlier file there is replaced without a word, in both.
TEST_P(SaveNamesTest, WhatIsNoSaveAtASavesNameIsSetAsideWhereTheSavesHaveAFolderOfTheirOwn)
{
    const std::string bows = "BOWS" + std::string(60, '\x5A');
    struct Row {
        const char* what;
        const char* leaf;
        // What the zip left there; "" for the player's own earlier file.
        std::string zipped;
        std::function<void()> write;
        std::function<bool()> written;
        // The line of a refusal.
        const char* refused;
        bool forgedSeal;
    };
    const char* const notASave = "セーブデータではないファイルには上書きできません file:";
    const char* const overASave = "セーブデータの上にはスクリーンショットを保存できないため、無視します。 file:";
    const Row rows[] = {
        {"[save] over a picture", "slot5.dat", PngBytes(*SolidSurface(8, 8, 0xFF00FF00u)),
         [this] { SaveSlot("slot5.dat"); }, [this] { return IsOwnSlot("slot5.dat"); }, notASave, false},
        {"the automatic save over notes", "autosave.dat", "notes that came with the zip\n", [this] { AutoSave(); },
         [this] { return IsOwnSlot("autosave.dat"); }, notASave, false},
        {"[savess] over 64 bytes that begin BOWS", "thumb5.png", bows, [this] { SaveThumbnail("thumb5"); },
         [this] { return ShowsThumbnail("thumb5.png"); }, overASave, false},
        {"[savess] over 64 bytes that begin BOWS with a guest's seal copied beside them", "thumb5.png", bows,
         [this] { SaveThumbnail("thumb5"); }, [this] { return ShowsThumbnail("thumb5.png"); }, overASave, true},
    };
    for (const Row& row : rows) {
        for (const bool zipped : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (zipped ? "" : ": the twin, the player's own earlier file"));
            Start();
            const std::string leaf = row.leaf;
            for (const std::string& name : {leaf, leaf + ".seal", leaf + ".unknown", leaf + ".seal.unknown"}) {
                fs::remove(SaveFile(name));
            }
            if (zipped) {
                Write(Saved(leaf), row.zipped);
                if (row.forgedSeal) {
                    Write(Saved(leaf + ".seal"), "VSG1" + std::string(32, '\0'));
                }
            } else {
                row.write();
            }
            const std::string before = Read(Saved(leaf));
            Start();
            m_log.clear();
            row.write();
            const bool setAside = zipped && !DefaultLayout();
            if (zipped && DefaultLayout()) {
                EXPECT_EQ(before, Read(Saved(leaf)));
                EXPECT_EQ(1u, LogLinesWith(std::string(row.refused) + leaf).size()) << LogText();
            } else {
                EXPECT_TRUE(row.written()) << LogText();
                EXPECT_TRUE(LogLinesWith(row.refused).empty()) << LogText();
            }
            EXPECT_EQ(setAside, Exists(Saved(leaf + ".unknown")));
            EXPECT_EQ(setAside ? 1u : 0u, LogLinesWith(leaf + "->" + leaf + ".unknown").size()) << LogText();
            if (setAside) {
                EXPECT_TRUE(Read(Saved(leaf + ".unknown")) == row.zipped);
            }
        }
    }
}

// What a stranger's playthrough made is the player's to write over, whatever it holds, in both
// layouts: its save menu at a thumbnail's name (a slot at thumb5.png) and its thumbnail at a slot's
// name (a picture at slot5.dat). Once the player's own slot has ended the playthrough, the player's
// [savess] and [save] there write, the save menu shows the thumbnail and the slot is the player's. The
// twin: the player's own save menu and thumbnail macro at those names.
TEST_P(SaveNamesTest, ThePlayersOwnWriteReplacesWhatAGuestMadeWhateverItHolds)
{
    const struct {
        const char* what;
        const char* label;
        Vars hostile;
        const char* made;
        // The player's own write there, by the game's own macro in the twin.
        const char* ownLabel;
        Vars honest;
        std::function<void()> write;
        std::function<bool()> written;
    } rows[] = {
        {"a guest's slot at a thumbnail's name",
         "menu",
         {{"f.target", "thumb5.png"}},
         "thumb5.png",
         "thumb",
         {{"f.thumb", "thumb5"}},
         [this] { SaveThumbnail("thumb5"); },
         [this] { return ShowsThumbnail("thumb5.png"); }},
        {"a guest's picture at a slot's name",
         "thumb",
         {{"f.thumb", "slot5.dat"}},
         "slot5.dat",
         "menu",
         {{"f.target", "slot5.dat"}},
         [this] { SaveSlot("slot5.dat"); },
         [this] { return IsOwnSlot("slot5.dat"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string leaf : {"thumb5.png", "slot5.dat"}) {
            fs::remove(SaveFile(leaf));
            fs::remove(SaveFile(leaf + ".seal"));
        }
        PlayStrangers(row.label, row.hostile);
        ASSERT_TRUE(Exists(Saved(row.made))) << LogText();
        ASSERT_EQ("VSG1", Read(Saved(std::string(row.made) + ".seal")).substr(0, 4));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
        ASSERT_FALSE(m_engine->IsStrangersPlaythrough());
        m_log.clear();
        row.write();
        EXPECT_TRUE(LogLinesWith("無視します").empty()) << LogText();
        EXPECT_TRUE(LogLinesWith("上書きできません").empty()) << LogText();
        EXPECT_FALSE(Exists(Saved(std::string(row.made) + ".seal")) &&
                     Read(Saved(std::string(row.made) + ".seal")).substr(0, 4) == "VSG1");
        EXPECT_TRUE(row.written()) << LogText();
        Start();
        EXPECT_TRUE(row.written()) << LogText();

        for (const std::string leaf : {"thumb5.png", "slot5.dat"}) {
            fs::remove(SaveFile(leaf));
            fs::remove(SaveFile(leaf + ".seal"));
        }
        PlayOwn(row.ownLabel, row.honest);
        EXPECT_TRUE(row.written()) << LogText();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveNamesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SavesInTheGameFolder" : "SavesInAFolderOfTheirOwn";
                         });

} // namespace
} // namespace vordane::test
