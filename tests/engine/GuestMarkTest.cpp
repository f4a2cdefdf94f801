// A guest's mark holds only where a stranger's playthrough of this player made it: a seal of its
// form that a shared save folder brings (32 zero bytes, a real one copied beside another file, one
// left beside a file written since, one another player's guest coded) hides none of the game's
// files, so that the game's own Lua data file beside it counts on at every start, while a file a
// guest did make is passed over until the player's own play writes there. And the player's own
// reads of the save folder (the copy button, lua:file, an upload) see what a guest made there, as
// the save menu does, with the game's own files still first, and a copy of a guest's slot is still
// no slot of the player's. Both layouts: the saves in the game folder (no SAVEPATH) and in a folder
// of their own.
#include "tests/engine/GuestGame.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Folder.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"
#include "projects/vordane/save/CSlotSeal.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/support/PackWriter.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

const char* const kSourceNotFound = "ファイルが見つかりません。";
const char* const kPackedMain = "[lua]\n"
                                "function count(lua)\n"
                                "  if lua:var('s.count') ~= '1' then return end\n"
                                "  local name = lua:var('s.savepath') .. '/achv.txt'\n"
                                "  local f = io.open(name, 'r')\n"
                                "  local text = f and f:read('*a')\n"
                                "  if f then f:close() end\n"
                                "  local n = text and (tonumber(text) or 1000) or 0\n"
                                "  f = io.open(name, 'w')\n"
                                "  if f then f:write(tostring(n + 1)) f:close() end\n"
                                "end\n"
                                "function readfile(lua, p)\n"
                                "  lua:tag({'var', name = 'f.got', data = lua:file(p.file) or 'nil'})\n"
                                "end\n"
                                "[/lua]\n"
                                "[calllua function=count]\n"
                                "[stop]\n"
                                "*menu\n[save file=$f.target]\n[stop]\n"
                                "*keep\n[save file=$f.target]\n[takess]\n[savess file=$f.thumb width=32 height=24]\n"
                                "[stop]\n"
                                "*copy\n[file command=copy src=$f.src dst=$f.dst]\n[stop]\n"
                                "*read\n[calllua function=readfile file=$f.file]\n[stop]\n";

// A packed game whose Lua counts its starts in a data file of the save folder ("achv.txt", read at
// each start, counted up and written back, while the system variable s.count is 1; a text that is no
// count makes it 1000), and whose save menu, copy button, file reader and upload take their names
// from variables. The player has a slot ("slot1.dat") and a thumbnail ("thumb1.png") of their own.
class GuestMarkTest : public GuestGameTest {
protected:
    void SetUp() override
    {
        GuestGameTest::SetUp();
        m_server = std::make_unique<TestHttpServer>(
            [](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "OK"); });
        const std::string main = std::string(kPackedMain) + "*upload\n[httppost url=\"" + m_server->Url("/upload") +
            "\" key0=f file0=$f.file varname_code=t.code varname_data=t.data]\n[stop]\n";
        Write("root.pfs", BuildPack(PackFormat::Pf2, {{"main.iet", main}}));
        Start();
        Dress();
        Tag("takess", {});
        Tag("savess", {{"file", "thumb1"}, {"width", "32"}, {"height", "24"}});
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true));
    }
    void TearDown() override
    {
        m_engine.reset();
        m_server.reset();
        GuestGameTest::TearDown();
    }

    void Dress() override
    {
        Tag("lyc", {{"id", "cover"}, {"width", "640"}, {"height", "480"}, {"color", "FF00FF00"}});
        Tag("flip", {});
    }

    // Whether the game counts its starts from the next one on: a setting of the player's own play.
    void Counting(bool on)
    {
        Start();
        m_engine->GetVariables()->SetText("s.count", on ? "1" : "0");
        m_engine->GetSaveData()->SaveSystemData(true);
    }

    // A guest's seal of the bytes beside the name of the save folder, as a stranger's playthrough of
    // the player whose data folder is the one given would have coded it.
    void SealAsGuestOf(const std::string& playerData, const std::string& leaf, const std::string& bytes)
    {
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        const std::string players = settings->GetString("PlayerDataPath");
        settings->SetString("PlayerDataPath", playerData);
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_saveDirectory, leaf, false, place), platform::FOLDER_OPENED);
        CSlotSeal seal([](int32_t, const std::string&) {});
        EXPECT_FALSE(seal.SealGuestFile(place, {bytes}));
        settings->SetString("PlayerDataPath", players);
    }

    // The bytes of a file of the save folder up to its first zero byte, as lua:file gives them.
    std::string UpToZero(const std::string& leaf) const
    {
        const std::string bytes = m_game->Read(Saved(leaf));
        return bytes.substr(0, bytes.find('\0'));
    }

    std::unique_ptr<TestHttpServer> m_server;
};

// The game's own Lua data file beside a seal of a guest's form that holds for nothing counts on at
// each of five starts of the player's own, and the player's write there takes the seal away. Its
// twin: where a stranger's playthrough did make the file, the first own start passes over it as over
// a missing one (its slot's bytes are no count), and from the player's write on it is theirs.
TEST_P(GuestMarkTest, ASealThatHoldsForNothingHidesNoneOfTheGamesFiles)
{
    const std::string achv = Saved("achv.txt");
    Counting(false);
    PlayStrangers("menu", {{"f.target", "achv.txt"}});
    ASSERT_TRUE(Exists(achv + ".seal"));
    const std::string guestsSeal = Read(achv + ".seal");
    const std::string guestsSlot = Read(achv);
    Counting(true);
    for (int start = 0; start < 5; ++start) {
        Start();
    }
    EXPECT_EQ("5", Read(achv)) << LogText();
    EXPECT_FALSE(Exists(achv + ".seal"));

    const TempDir another("another");
    const struct {
        const char* what;
        std::function<void()> bring;
    } rows[] = {
        {"32 zero bytes, the only file a zip adds", [&] { Write(achv + ".seal", "VSG1" + std::string(32, '\0')); }},
        {"this player's guest's seal of another file", [&] { Write(achv + ".seal", guestsSeal); }},
        {"this player's guest's seal of bytes since written over",
         [&] { SealAsGuestOf(m_player->Path(), "achv.txt", "0"); }},
        {"another player's guest's seal of these bytes", [&] { SealAsGuestOf(another.Path(), "achv.txt", "1"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Write(achv, "1");
        row.bring();
        ASSERT_TRUE(Exists(achv + ".seal"));
        for (int start = 0; start < 5; ++start) {
            Start();
        }
        EXPECT_EQ("6", Read(achv)) << LogText();
        EXPECT_FALSE(Exists(achv + ".seal"));
    }
    // The guest's slot, put back with its seal, is passed over again.
    Write(achv, guestsSlot);
    Write(achv + ".seal", guestsSeal);
    Start();
    EXPECT_EQ("1", Read(achv)) << LogText();
}

// In the player's own play the copy button, lua:file and an upload of a name in the save folder read
// what a guest made there, as the save menu finds it; beside each, the same road with the player's
// own slot or thumbnail. A copy of a guest's slot loads as a stranger's, a copy of the player's own
// as theirs.
TEST_P(GuestMarkTest, ThePlayersOwnReadsOfTheSaveFolderSeeWhatAGuestMade)
{
    PlayStrangers("keep", {{"f.target", "slot7.dat"}, {"f.thumb", "thumb7"}});
    ASSERT_TRUE(Exists(Saved("slot7.dat.seal")));
    ASSERT_TRUE(Exists(Saved("thumb7.png.seal")));

    const struct {
        const char* what;
        const char* slot;
        const char* thumbnail;
        bool strangers;
    } rows[] = {
        {"what a guest made", "slot7.dat", "thumb7.png", true},
        {"the player's own", "slot1.dat", "thumb1.png", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(m_game->PathOf(Saved("copy.dat")));
        fs::remove(m_game->PathOf(Saved("copy.dat.seal")));
        PlayOwn("copy", {{"f.src", Saved(row.slot)}, {"f.dst", Saved("copy.dat")}});
        EXPECT_TRUE(LogLinesWith(kSourceNotFound).empty()) << LogText();
        EXPECT_EQ(Read(Saved(row.slot)), Read(Saved("copy.dat")));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("copy.dat"));
        EXPECT_EQ(row.strangers, m_engine->IsStrangersPlaythrough());

        PlayOwn("read", {{"f.file", Saved(row.thumbnail)}});
        EXPECT_EQ(UpToZero(row.thumbnail), Var("f.got"));
        ASSERT_EQ(std::string("\x89PNG\r\n\x1a\n"), Var("f.got"));

        const size_t before = m_server->Requests().size();
        PlayOwn("upload", {{"f.file", Saved(row.slot)}});
        EXPECT_EQ("200", Var("t.code")) << LogText();
        const std::vector<TestHttpServer::Request> requests = m_server->Requests();
        ASSERT_EQ(before + 1, requests.size());
        EXPECT_NE(std::string::npos, requests.back().body.find(Read(Saved(row.slot))));
    }
}

// Only the game folder can hold the names of the game's own files: the layout whose save folder is
// the game folder.
class GuestMarkInTheGameFolderTest : public GuestMarkTest {};

// A guest's file never stands for one of the game's own: where the game has a file of the name in its
// pack, the copy button and lua:file read the game's.
TEST_P(GuestMarkInTheGameFolderTest, TheGamesOwnFileComesBeforeWhatAGuestMadeAtItsName)
{
    PlayStrangers("menu", {{"f.target", "main.iet"}});
    ASSERT_TRUE(Exists("main.iet.seal"));
    const std::string packed = "[lua]\nfunction count(lua)\n";
    PlayOwn("copy", {{"f.src", "main.iet"}, {"f.dst", "copy.txt"}});
    EXPECT_EQ(0u, Read("copy.txt").rfind(packed, 0)) << Read("copy.txt");
    PlayOwn("read", {{"f.file", "main.iet"}});
    EXPECT_EQ(0u, Var("f.got").rfind(packed, 0)) << Var("f.got");
}

INSTANTIATE_TEST_SUITE_P(Layouts, GuestMarkTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SavesInTheGameFolder" : "SavesInAFolderOfTheirOwn";
                         });
INSTANTIATE_TEST_SUITE_P(Layouts, GuestMarkInTheGameFolderTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "SavesInTheGameFolder"; });

} // namespace
} // namespace vordane::test
