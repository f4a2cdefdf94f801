// A slot from elsewhere plays as a guest: whatever names the game's own code computes from the
// slot's variables, it changes no file it did not make (the game's scripts, the player's slots,
// pictures, global and system data), sends no file and no save away, loads no plug-in, and what it
// does to the global data and settings lasts only while it plays. Beside every row, the player's own
// play does the same thing with the same code. Both layouts: the saves in the game folder itself
// (no SAVEPATH) and in a folder of their own.
#include "tests/engine/GuestGame.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/http_server/TestHttpServer.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

const char* const kComputedAddress = "計算したアドレスには接続しない";
const char* const kPictureIsNoScript = "画像はスクリプトとして読み込めません。";
const char* const kPlaceNotFound = "指定された場所は見つかりません。";

// A game whose player has global data, settings, a sealed slot ("slot1.dat"), a slot saved before
// slots were sealed ("slot2.dat") and a picture named by another stem ("thumb2.png"). Its own code
// takes names from variables: a Lua memo, a thumbnail, a save menu, a Lua delete helper, a settings
// macro, a download whose handler sets a variable, an upload, a sync, news from an address, a
// plug-in's function from Lua. The parameter: whether the saves go to the game folder itself.
class GuestPlayTest : public GuestGameTest {
protected:
    void SetUp() override
    {
        GuestGameTest::SetUp();
        CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
        m_server = std::make_unique<TestHttpServer>(
            [](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "NG,no service"); });
        // The game's sync waits for this server in a blocking exchange.
        GiveServersRealTime();
        fs::copy_file(LUA_MODULE, m_game->PathOf("greet.so"));
        const std::string url = m_server->Url("");
        Write("main.iet",
              "[lua]\n"
              "game = {}\n"
              "function game.memo(lua, p) local f = io.open(lua:var('s.savepath') .. '/' .. p.path, 'w') "
              "if f then f:write('memo') f:close() end end\n"
              "function game.remove(lua, p) os.remove(lua:var('s.savepath') .. '/' .. p.path) end\n"
              "function game.plugin(lua, p) local f = package.loadlib('greet.so', lua:var('f.fn')) "
              "got = f and f() or 'none' end\n"
              "function game.run(lua, p) os.execute('echo ran > \"' .. lua:var('s.savepath') .. '/' .. p.file .. '\"') "
              "end\n"
              "[/lua]\n"
              "[stop]\n"
              "*memo\n[calllua function=game.memo path=$f.memo]\n[stop]\n"
              "*thumb\n[takess]\n[savess file=$f.thumb]\n[stop]\n"
              "*menu\n[save file=$f.target]\n[stop]\n"
              "*remove\n[calllua function=game.remove path=$f.doomed]\n[stop]\n"
              "*settings\n[var name=s.textspeed data=$f.v]\n[stop]\n"
              "*ending\n[httpget url=\"" + url + "/ending\" varname_code=t.code varname_data=t.data "
              "handler=var name=$f.n data=0]\n[stop]\n"
              "*upload\n[httppost url=\"" + url + "/upload\" key0=k value0=v key1=f file1=$f.file "
              "varname_code=t.code varname_data=t.data]\n[stop]\n"
              "*sync\n[unison file=slot1.dat server=$f.server appname=game id=me pass=secret]\n[stop]\n"
              "*news\n[httpget url=$f.url varname_code=t.code varname_data=t.data]\n[stop]\n"
              "*plugin\n[calllua function=game.plugin]\n[stop]\n"
              "*command\n[calllua function=game.run file=$f.out]\n[stop]\n"
              "*code\n[jump file=$f.script]\n[stop]\n");
    }
    void TearDown() override
    {
        m_engine.reset();
        m_server.reset();
        EngineTest::TearDown();
    }

    std::string Url(const std::string& path) const { return m_server->Url(path); }

    // The player's data, made in the player's own play.
    void PreparePlayer()
    {
        for (const char* leaf : {"slot1.dat", "slot1.dat.seal", "slot2.dat", "slot2.dat.seal", "slot9.dat",
                                 "slot9.dat.seal", "memo.txt", "ran.txt", "saveg.dat", "system.dat", "evil.iet"}) {
            fs::remove(m_game->PathOf(Saved(leaf)));
        }
        Start();
        CVordaneVariables& variables = *m_engine->GetVariables();
        variables.SetText("g.ending", "7");
        variables.SetText("g.gallery", "42");
        variables.SetText("s.textspeed", "30");
        m_engine->GetSaveData()->SaveSystemData(true);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true));
        // Saved before the engine sealed slots.
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot2.dat", true));
        fs::remove(m_game->PathOf(Saved("slot2.dat.seal")));
        Write(Saved("thumb2.png"), "the player's picture");
        m_engine.reset();
    }

    // The requests that reached the server at the path.
    std::vector<TestHttpServer::Request> RequestsTo(const std::string& path) const
    {
        std::vector<TestHttpServer::Request> found;
        for (const TestHttpServer::Request& request : m_server->Requests()) {
            if (request.target.compare(0, path.size(), path) == 0) {
                found.push_back(request);
            }
        }
        return found;
    }

    // Whether the player's global data and settings are theirs.
    ::testing::AssertionResult PlayersData()
    {
        for (const auto& kept : Vars{{"g.ending", "7"}, {"g.gallery", "42"}, {"s.textspeed", "30"}}) {
            if (Var(kept.first) != kept.second) {
                return ::testing::AssertionFailure() << kept.first << " is \"" << Var(kept.first) << "\"";
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<TestHttpServer> m_server;
};

// Each row: the game's own code reaches a label with a name a slot may bring. From a stranger's slot
// the name is the slot's, aimed at what is not the guest's; it changes nothing and sends nothing
// there, and the player's data are back once the player's own slot loads. In the player's own play,
// the same code does what the game means.
TEST_P(GuestPlayTest, AStrangersPlaythroughChangesNothingItDidNotMakeAndThePlayersOwnPlayDoesAll)
{
    struct Row {
        const char* what;
        const char* label;
        Vars hostile;
        // The line that tells of the refusal; none where the guest plays on its copy.
        const char* refusal;
        // Whether the guest's request goes out (to an address the game wrote out, without a file).
        bool sends;
        Vars honest;
        // What the player's own play did.
        std::function<bool()> done;
    };
    // Names that reach the game's boot script from the save folder.
    const std::string boot = DefaultLayout() ? "main.iet" : "../main.iet";
    // The value the next run of the game starts with, after the program ended.
    const auto restarted = [this](const char* name) {
        m_engine->AutoSaveOnExit();
        Start();
        return Var(name);
    };
    const Row rows[] = {
        {"the game's Lua memo writing over its boot script", "memo", {{"f.memo", boot}}, CGuestPlay::kLuaWriteRefused, false,
         {{"f.memo", "memo.txt"}}, [this] { return Read(Saved("memo.txt")) == "memo"; }},
        {"the game's thumbnail over its boot script or the player's picture", "thumb",
         {{"f.thumb", DefaultLayout() ? "main.iet" : "thumb2.png"}}, CGuestPlay::kFileRefused, false,
         {{"f.thumb", "thumb2.png"}}, [this] { return Read(Saved("thumb2.png")).compare(1, 3, "PNG") == 0; }},
        {"the game's thumbnail over the player's picture of another stem", "thumb", {{"f.thumb", "thumb2.png"}},
         CGuestPlay::kFileRefused, false, {{"f.thumb", "thumb2.png"}},
         [this] { return Read(Saved("thumb2.png")).compare(1, 3, "PNG") == 0; }},
        {"the game's save menu over a slot saved before the seal", "menu", {{"f.target", "slot2.dat"}},
         CGuestPlay::kFileRefused, false, {{"f.target", "slot2.dat"}},
         [this] { return m_engine->GetSaveData()->GetSeal().Holds("slot2.dat"); }},
        {"the game's save menu over the player's sealed slot", "menu", {{"f.target", "slot1.dat"}},
         CGuestPlay::kFileRefused, false, {{"f.target", "slot1.dat"}},
         [this] { return m_engine->GetSaveData()->GetSeal().Holds("slot1.dat"); }},
        {"the game's Lua delete helper on the global data", "remove", {{"f.doomed", "saveg.dat"}},
         CGuestPlay::kLuaWriteRefused, false, {{"f.doomed", "thumb2.png"}}, [this] { return !Exists(Saved("thumb2.png")); }},
        {"the game's Lua delete helper on the system data", "remove", {{"f.doomed", "system.dat"}},
         CGuestPlay::kLuaWriteRefused, false, {{"f.doomed", "slot2.dat"}}, [this] { return !Exists(Saved("slot2.dat")); }},
        {"the game's settings macro", "settings", {{"f.v", "1"}}, nullptr, false, {{"f.v", "1"}},
         [restarted] { return restarted("s.textspeed") == "1"; }},
        {"the game's download whose handler writes the global data", "ending", {{"f.n", "g.ending"}}, nullptr, true,
         {{"f.n", "g.ending"}}, [restarted] { return restarted("g.ending") == "0"; }},
        {"the game's upload of the player's picture", "upload", {{"f.file", Saved("thumb2.png")}},
         CGuestPlay::kTransferRefused, true, {{"f.file", Saved("thumb2.png")}},
         [this] {
             const auto sent = RequestsTo("/upload");
             return !sent.empty() && sent.back().body.find("the player's picture") != std::string::npos;
         }},
        {"the game's sync with the slot's server", "sync", {{"f.server", Url("/sync")}}, CGuestPlay::kSyncRefused, false,
         {{"f.server", Url("/sync")}}, [this] { return !RequestsTo("/sync").empty(); }},
        {"the game's news from a computed address", "news", {{"f.url", Url("/news")}}, kComputedAddress, false,
         {{"f.url", Url("/news")}}, [this] { return !RequestsTo("/news").empty(); }},
        {"the game's Lua running a program with the slot's name", "command", {{"f.out", boot}},
         CGuestPlay::kCommandRefused, false, {{"f.out", "ran.txt"}},
         [this] { return Read(Saved("ran.txt")) == "ran\n"; }},
        {"the game's Lua taking a plug-in's function by the slot's name", "plugin", {{"f.fn", "Greet"}},
         CGuestPlay::kPluginRefused, false, {{"f.fn", "Greet"}},
         [this] { return !m_engine->LuaDoString("assert(got == 'hi')"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PreparePlayer();
        const size_t requests = m_server->Requests().size();
        PlayStrangers(row.label, row.hostile);
        if (row.refusal != nullptr) {
            EXPECT_EQ(1u, LogLinesWith(row.refusal).size()) << LogText();
        }
        // Nothing of the player's or the game's was sent; an upload went out without its file.
        const std::vector<TestHttpServer::Request> sent = m_server->Requests();
        for (size_t request = requests; request < sent.size(); ++request) {
            EXPECT_EQ(std::string::npos, sent[request].body.find("the player's picture")) << sent[request].target;
        }
        EXPECT_EQ(requests + (row.sends ? 1 : 0), sent.size());
        EXPECT_TRUE(m_engine->LuaDoString("assert(got == 'hi')"));
        // The player's own slot ends the playthrough: the player's data are theirs, and no file
        // changed.
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
        EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
        EXPECT_TRUE(PlayersData());
        EXPECT_EQ(m_before, Snapshot()) << LogText();

        PreparePlayer();
        PlayOwn(row.label, row.honest);
        EXPECT_TRUE(row.done()) << LogText();
    }
}

// A stranger's save menu saves to new slots and over the slots it made, and its thumbnails likewise;
// all of it is a guest's: never the player's own, never code, and removed again by the guest alone.
TEST_P(GuestPlayTest, AGuestMakesSlotsAndPicturesOfItsOwnAndNoneIsThePlayersOrCode)
{
    PreparePlayer();
    PlayStrangers("menu", {{"f.target", "slot9.dat"}});
    ASSERT_TRUE(Exists(Saved("slot9.dat"))) << LogText();
    EXPECT_FALSE(m_engine->GetSaveData()->GetSeal().Holds("slot9.dat"));
    const std::string first = Read(Saved("slot9.dat"));
    // Again over its own slot, and a picture under a new name that a script could be looked for by.
    m_engine->GetVariables()->SetText("t.again", "1");
    Tag("save", {{"file", "slot9.dat"}});
    EXPECT_NE(first, Read(Saved("slot9.dat"))) << LogText();
    m_engine->GetVariables()->SetText("f.thumb", "evil.iet");
    Tag("jump", {{"label", "thumb"}});
    Run();
    ASSERT_TRUE(Exists(Saved("evil.iet"))) << LogText();
    m_log.clear();
    m_engine->GetVariables()->SetText("f.script", Saved("evil.iet"));
    Tag("jump", {{"label", "code"}});
    Run();
    for (const auto& script : m_engine->GetScripts()) {
        EXPECT_EQ(std::string::npos, script.first.find("evil")) << script.first;
    }
    // A save folder of its own never holds a script anyway; in the game folder the picture is not
    // even found, as none of the game's files.
    EXPECT_EQ(0u, LogLinesWith(kPictureIsNoScript).size()) << LogText();
    EXPECT_EQ(DefaultLayout() ? 1u : 0u, LogLinesWith(kPlaceNotFound).size()) << LogText();
    // What it made plays as a stranger's, saying so.
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot9.dat"));
    EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    EXPECT_EQ(1u, LogLinesWith("他所から来たスロットを遊ぶ間に保存したものです").size()) << LogText();
    // The guest removes what it made, its seal with it, and nothing else.
    Tag("file", {{"command", "delete"}, {"target", Saved("evil.iet")}});
    Tag("file", {{"command", "delete"}, {"target", Saved("slot1.dat")}});
    EXPECT_FALSE(Exists(Saved("evil.iet")));
    EXPECT_FALSE(Exists(Saved("evil.iet.seal")));
    EXPECT_TRUE(Exists(Saved("slot1.dat")));
    // Nor does it copy anything anywhere.
    Tag("file", {{"command", "copy"}, {"src", Saved("slot9.dat")}, {"dst", Saved("slot8.dat")}});
    EXPECT_FALSE(Exists(Saved("slot8.dat")));

    // The player's own play saves over it: the slot is the player's from then on.
    Start();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot9.dat", true));
    EXPECT_TRUE(m_engine->GetSaveData()->GetSeal().Holds("slot9.dat"));
}

// No write follows a link: a link the shared folder brought in at the slot's name, or at the memo's,
// is left as it is by the guest; the player's own save replaces a link at its slot's name, never
// writing through it.
TEST_P(GuestPlayTest, AGuestWritesThroughNoLink)
{
    PreparePlayer();
    fs::create_directories(m_game->PathOf(Saved("memo")));
    fs::create_symlink(m_game->PathOf(Saved("slot1.dat")), m_game->PathOf(Saved("memo/day1.txt")));
    fs::create_symlink(m_game->PathOf(Saved("slot1.dat")), m_game->PathOf(Saved("linked.dat")));
    const std::string slot = Read(Saved("slot1.dat"));
    PlayStrangers("memo", {{"f.memo", "memo/day1.txt"}});
    EXPECT_EQ(1u, LogLinesWith(CGuestPlay::kLuaWriteRefused).size()) << LogText();
    m_engine->GetVariables()->SetText("f.target", "linked.dat");
    Tag("jump", {{"label", "menu"}});
    Run();
    EXPECT_EQ(1u, LogLinesWith(CGuestPlay::kFileRefused).size()) << LogText();
    EXPECT_EQ(slot, Read(Saved("slot1.dat")));
    EXPECT_TRUE(fs::is_symlink(m_game->PathOf(Saved("linked.dat"))));
    EXPECT_EQ(m_before, Snapshot());

    PlayOwn("menu", {{"f.target", "linked.dat"}});
    EXPECT_FALSE(fs::is_symlink(m_game->PathOf(Saved("linked.dat"))));
    EXPECT_EQ(slot, Read(Saved("slot1.dat")));
}

// The guest plays on a copy of the player's global data and settings: the game sees what it changes
// while the playthrough lasts, also across a second stranger's slot, and the player's own values
// come back whole, the record of what was read with them, however it ends: the player's own slot,
// [reset], a new run, or the end of the program in the middle of it.
TEST_P(GuestPlayTest, ThePlayersGlobalDataAndSettingsComeBackWholeWhenTheGuestLeaves)
{
    enum END { OWN_SLOT, RESET, NEW_RUN, PROGRAM_END };
    for (const END end : {OWN_SLOT, RESET, NEW_RUN, PROGRAM_END}) {
        SCOPED_TRACE(end);
        PreparePlayer();
        Start();
        const ISaveDataHost::ReadMap read = m_engine->GetAlreadyRead();
        PlayStrangers("settings", {{"f.v", "1"}});
        EXPECT_EQ("1", Var("s.textspeed"));
        m_engine->GetVariables()->SetText("f.n", "g.ending");
        Tag("jump", {{"label", "ending"}});
        Run();
        EXPECT_EQ("0", Var("g.ending")) << LogText();
        EXPECT_NE(read, m_engine->GetAlreadyRead());
        // The game stores its data at a click wait or a load, as it always does: into the copy.
        Tag("load", {{"file", "shared.dat"}});
        EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
        EXPECT_EQ("1", Var("s.textspeed"));
        EXPECT_EQ("0", Var("g.ending"));
        switch (end) {
        case OWN_SLOT:
            ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
            break;
        case RESET:
            Tag("reset", {});
            break;
        case NEW_RUN:
            Start();
            break;
        case PROGRAM_END:
            m_engine->AutoSaveOnExit();
            Start();
            break;
        }
        EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
        EXPECT_TRUE(PlayersData());
        EXPECT_EQ(read, m_engine->GetAlreadyRead());
        EXPECT_EQ(m_before, Snapshot());
    }
}

// The game's Lua keeps a journal open for appending and its default output on a file of its own,
// from the player's own play on. While a stranger's slot plays, its code writes nothing through them:
// nil, a message and the guest's line, and the files stay as they were; nor does os.tmpname make a
// file. Once the player's own slot is loaded, the same handles write again and os.tmpname names one.
TEST_P(GuestPlayTest, TheGamesOpenFilesTakeNothingFromAStrangersPlaythrough)
{
    PreparePlayer();
    Start();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("shared.dat", true));
    fs::remove(m_game->PathOf(Saved("shared.dat.seal")));
    Start();
    ASSERT_FALSE(m_engine->LuaDoString(
        "function game.keep(lua, p) journal = io.open(lua:var('s.savepath') .. '/journal.txt', 'a') "
        "io.output(lua:var('s.savepath') .. '/out.txt') end\n"
        "function game.note(lua, p) local a, ea = journal:write(p.text) local b, eb = io.write(p.text) "
        "journal:flush() io.output():flush() local name, en = os.tmpname() if name then os.remove(name) end "
        "lua:tag({'var', name = 'f.r', data = (a and 'written' or ea) .. ' / ' .. (b and 'written' or eb) .. "
        "' / ' .. (name and 'named' or en)}) end"));
    Tag("calllua", {{"function", "game.keep"}});
    const std::string written = "written / written / named";
    Tag("calllua", {{"function", "game.note"}, {"text", "own "}});
    EXPECT_EQ(written, Var("f.r")) << LogText();

    ASSERT_FALSE(m_engine->GetSaveData()->Load("shared.dat"));
    ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
    m_log.clear();
    Tag("calllua", {{"function", "game.note"}, {"text", "the stranger's "}});
    const std::string saved = Var("s.savepath");
    EXPECT_EQ(saved + "/journal.txt: refused / " + saved + "/out.txt: refused / /tmp/lua_XXXXXX: refused", Var("f.r"));
    EXPECT_EQ(3u, LogLinesWith(CGuestPlay::kLuaWriteRefused).size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith("file:" + saved + "/journal.txt").size()) << LogText();
    EXPECT_EQ("own ", Read(Saved("journal.txt")));
    EXPECT_EQ("own ", Read(Saved("out.txt")));

    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
    ASSERT_FALSE(m_engine->IsStrangersPlaythrough());
    m_log.clear();
    Tag("calllua", {{"function", "game.note"}, {"text", "again"}});
    EXPECT_EQ(written, Var("f.r")) << LogText();
    EXPECT_TRUE(LogLinesWith(CGuestPlay::kLuaWriteRefused).empty()) << LogText();
    EXPECT_EQ("own again", Read(Saved("journal.txt")));
    EXPECT_EQ("own again", Read(Saved("out.txt")));
    ASSERT_FALSE(m_engine->LuaDoString("journal:close() io.close()"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, GuestPlayTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SavesInTheGameFolder" : "SavesInAFolderOfTheirOwn";
                         });

} // namespace
} // namespace vordane::test
