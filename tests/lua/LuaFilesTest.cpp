// The game's Lua writes its own files as ever, but never through a link that a shared save folder
// left inside the game's or the save folder, and nothing it names, by any path, opens or changes the
// player's data folder where the key of their seals lives: judged by what is opened, in every play.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/lua/LuaRig.h"
#include "tests/support/TempDir.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
using test::LuaRig;
using test::ReadFile;

const char* const kPlayersFolder = "プレイヤーの鍵のあるフォルダは、ゲームのLuaから開くことも変えることもできないため";
const char* const kThroughLink = "Luaはシンボリックリンクを通って書き込めないため";

// A home with the player's data folder (the key in it) beside the game, whose saves go to a folder
// of their own inside it, and a folder elsewhere.
class LuaFilesTest : public ::testing::Test {
protected:
    LuaFilesTest()
    {
        m_home.Write(".vordane/slot-seal.key", "KEY");
        m_home.Write("game/save/.keep", "");
        m_home.Write("elsewhere/target.txt", "target");
        m_rig.engine->folders.game = m_home.PathOf("game");
        m_rig.engine->folders.save = m_home.PathOf("game/save");
        m_rig.engine->folders.player = m_home.PathOf(".vordane");
    }

    std::string Game(const std::string& name) const { return m_home.PathOf("game/" + name); }
    std::string Save(const std::string& name) const { return m_home.PathOf("game/save/" + name); }
    std::string Key() const { return m_home.PathOf(".vordane/slot-seal.key"); }
    std::string Elsewhere(const std::string& name) const { return m_home.PathOf("elsewhere/" + name); }

    // What the code's function returns, as text: "nil" and Lua's message on failure.
    std::string Call(const std::string& body) { return m_rig.Eval("(function() " + body + " end)()"); }
    // io.open of the path in the mode, then "new" written and closed: "written", or the failure.
    std::string Open(const std::string& path, const std::string& mode)
    {
        return Call("local f, e = io.open([[" + path + "]], '" + mode +
                    "') if not f then return e end f:write('new') f:close() return 'written'");
    }
    size_t Logged(const std::string& text) const
    {
        size_t count = 0;
        for (const auto& line : m_rig.engine->log) {
            count += line.first == 1 && line.second.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    test::TempDir m_home{"luafiles"};
    LuaRig m_rig;
};

// What an ordinary game does with its files: memos in the save and game folders, appended to,
// updated, renamed and removed, the default output, reading through a link it keeps its data
// behind; and a handle that is Lua's own file in every way.
TEST_F(LuaFilesTest, TheGamesOwnFilesAreWrittenReadRenamedAndRemovedAsEver)
{
    fs::create_directory_symlink(m_home.PathOf("elsewhere"), Game("data"));
    fs::create_directory(Save("memo"));
    m_home.Write("game/save/update.txt", "old!");
    const struct {
        const char* what;
        std::string code;
        std::string result;
        std::string file;
        const char* content; // null: the file is gone
    } rows[] = {
        {"a memo in a folder of the save folder",
         "local f = io.open([[" + Save("memo/day1.txt") + "]], 'w') f:write('day1') return f:close()", "true",
         Save("memo/day1.txt"), "day1"},
        {"a memo in the game folder",
         "local f = io.open([[" + Game("notes.txt") + "]], 'wb') f:write('notes') return f:close()", "true",
         Game("notes.txt"), "notes"},
        {"appended to twice",
         "for _, t in ipairs({'a', 'b'}) do local f = io.open([[" + Save("log.txt") +
             "]], 'a') f:write(t) f:close() end return io.type(io.open([[" + Save("log.txt") + "]], 'a+'))",
         "file", Save("log.txt"), "ab"},
        {"updated in place",
         "local f = io.open([[" + Save("update.txt") +
             "]], 'r+') f:seek('set', 1) f:write('N') f:seek('set', 0) "
             "local all = f:read('*a') f:close() return all",
         "oNd!", Save("update.txt"), "oNd!"},
        {"written and read back through one handle",
         "local f = io.open([[" + Save("both.txt") +
             "]], 'w+') f:write('one\\ntwo\\n') f:seek('set', 0) "
             "local n = 0 for line in f:lines() do n = n + 1 end f:close() return n .. io.type(f)",
         "2closed file", Save("both.txt"), "one\ntwo\n"},
        {"the default output",
         "assert(io.output([[" + Save("out.txt") + "]])) io.write('out') io.close() return io.type(io.output())",
         "closed file", Save("out.txt"), "out"},
        {"collected without a close",
         "(function() io.open([[" + Save("gc.txt") +
             "]], 'w'):write('gc') end)() collectgarbage('collect') "
             "return 'collected'",
         "collected", Save("gc.txt"), "gc"},
        {"renamed",
         "io.open([[" + Save("a.txt") + "]], 'w'):close() return os.rename([[" + Save("a.txt") + "]], [[" +
             Save("b.txt") + "]])",
         "true", Save("b.txt"), ""},
        {"removed", "io.open([[" + Save("c.txt") + "]], 'w'):close() return os.remove([[" + Save("c.txt") + "]])",
         "true", Save("c.txt"), nullptr},
        {"read through the link it keeps its data behind",
         "local n = 0 for line in io.lines([[" + Game("data/target.txt") +
             "]]) do n = n + #line end "
             "return n .. io.open([[" +
             Game("data/target.txt") + "]]):read('*a')",
         "6target", Elsewhere("target.txt"), "target"},
        {"a file elsewhere, Lua's own way",
         "local f = io.open([[" + Elsewhere("new.txt") + "]], 'w') f:write('own') return f:close()", "true",
         Elsewhere("new.txt"), "own"},
        {"a missing folder, as Lua says it", "return select(2, io.open([[" + Save("none/x.txt") + "]], 'w'))",
         Save("none/x.txt") + ": No such file or directory", Save("none"), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.result, Call(row.code));
        if (row.content == nullptr) {
            EXPECT_FALSE(fs::exists(row.file));
        } else {
            EXPECT_EQ(row.content, ReadFile(row.file));
        }
    }
    EXPECT_TRUE(m_rig.engine->log.empty());
}

// A zip of a shared save folder may hold links anywhere in it: a write, a removal or a rename of the
// game's Lua below the game's or the save folder never goes through one. At the file's own place "w"
// replaces the link by a new file, as every writer of the engine does; the other modes fail on it;
// os.remove and os.rename take the link itself. A link on the way fails the call and touches nothing.
TEST_F(LuaFilesTest, WritesBelowTheGameAndSaveFoldersNeverFollowALink)
{
    fs::create_directory(Save("memo"));
    fs::create_symlink(Elsewhere("planted.txt"), Save("memo/day1.txt"));
    fs::create_symlink(Key(), Save("memo/key.txt"));
    fs::create_symlink(Elsewhere("target.txt"), Save("to-target"));
    fs::create_symlink(Elsewhere("target.txt"), Game("to-target"));
    fs::create_directory_symlink(m_home.PathOf("elsewhere"), Save("linked"));
    enum OUTCOME { REPLACED, FAILED_ON_THE_LINK, REFUSED_ON_THE_WAY };
    const struct {
        const char* what;
        std::string code;
        OUTCOME outcome;
        // Where the link stands, or what it would have reached on the way.
        std::string place;
    } rows[] = {
        {"a memo over a dangling link", "return W([[" + Save("memo/day1.txt") + "]], 'w')", REPLACED,
         Save("memo/day1.txt")},
        {"a memo over a link to the player's key", "return W([[" + Save("memo/key.txt") + "]], 'w')", REPLACED,
         Save("memo/key.txt")},
        {"a new file for w+ in the game folder", "return W([[" + Game("to-target") + "]], 'w+b')", REPLACED,
         Game("to-target")},
        {"the default output",
         "assert(io.output([[" + Save("to-target") + "]])) io.write('new') io.close() return 'written'", REPLACED,
         Save("to-target")},
        {"appending through it", "return W([[" + Save("memo/day1.txt") + "]], 'a')", FAILED_ON_THE_LINK,
         Save("memo/day1.txt")},
        {"appending and reading through it", "return W([[" + Save("memo/day1.txt") + "]], 'a+')", FAILED_ON_THE_LINK,
         Save("memo/day1.txt")},
        {"updating through it", "return W([[" + Save("memo/day1.txt") + "]], 'r+b')", FAILED_ON_THE_LINK,
         Save("memo/day1.txt")},
        {"a folder link on the way", "return W([[" + Save("linked/target.txt") + "]], 'w')", REFUSED_ON_THE_WAY,
         Elsewhere("target.txt")},
        {"a new file behind a folder link", "return W([[" + Save("linked/fresh.txt") + "]], 'a')", REFUSED_ON_THE_WAY,
         Elsewhere("fresh.txt")},
        {"removed through a folder link", "return os.remove([[" + Save("linked/target.txt") + "]]) or 'refused'",
         REFUSED_ON_THE_WAY, Elsewhere("target.txt")},
        {"renamed through a folder link",
         "return os.rename([[" + Save("linked/target.txt") + "]], [[" + Save("stolen.txt") + "]]) or 'refused'",
         REFUSED_ON_THE_WAY, Elsewhere("target.txt")},
    };
    m_rig.Run("function W(path, mode) local f, e = io.open(path, mode) if not f then return e end "
              "f:write('new') f:close() return 'written' end");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.outcome == FAILED_ON_THE_LINK) {
            fs::remove(row.place);
            fs::create_symlink(Elsewhere("target.txt"), row.place);
        }
        m_rig.engine->log.clear();
        const std::string result = Call(row.code);
        switch (row.outcome) {
        case REPLACED:
            EXPECT_EQ("written", result);
            EXPECT_FALSE(fs::is_symlink(row.place));
            EXPECT_EQ("new", ReadFile(row.place));
            break;
        case FAILED_ON_THE_LINK:
            EXPECT_EQ(row.place + ": Too many levels of symbolic links", result);
            EXPECT_TRUE(fs::is_symlink(row.place));
            break;
        default:
            EXPECT_NE(std::string::npos, result.find("refused")) << result;
            EXPECT_EQ(1u, Logged(kThroughLink));
            break;
        }
        EXPECT_EQ("target", ReadFile(Elsewhere("target.txt")));
        EXPECT_FALSE(fs::exists(Elsewhere("planted.txt")));
        EXPECT_FALSE(fs::exists(Elsewhere("fresh.txt")));
        EXPECT_EQ("KEY", ReadFile(Key()));
    }

    // The link itself is removed or renamed, never what it leads to.
    EXPECT_EQ("true", Call("return os.rename([[" + Game("to-target") + "]], [[" + Game("renamed") + "]])"));
    fs::create_symlink(Elsewhere("target.txt"), Save("again"));
    EXPECT_EQ("true", Call("return os.rename([[" + Save("again") + "]], [[" + Save("renamed-link") + "]])"));
    EXPECT_TRUE(fs::is_symlink(Save("renamed-link")));
    EXPECT_EQ("true", Call("return os.remove([[" + Save("renamed-link") + "]])"));
    EXPECT_FALSE(fs::exists(Save("renamed-link")) || fs::is_symlink(Save("renamed-link")));
    EXPECT_EQ("target", ReadFile(Elsewhere("target.txt")));
}

// Nothing the game's Lua names reaches the player's data folder, for reading or writing, by its own
// path, a "../" path from the save folder, a link or a hard link left in a shared save folder or
// elsewhere. Each refusal is nil and a message, and one line in the log; nothing is touched.
TEST_F(LuaFilesTest, NothingTheGamesLuaNamesReachesThePlayersDataFolder)
{
    fs::create_symlink(Key(), Save("to-key"));
    fs::create_symlink(Key(), Elsewhere("to-key"));
    fs::create_directory_symlink(m_home.PathOf(".vordane"), Elsewhere("to-folder"));
    fs::create_hard_link(Key(), Elsewhere("hard"));
    const std::string climbed = Save("../../.vordane/slot-seal.key");
    const std::string rows[] = {
        "return io.open([[" + Key() + "]])",
        "return io.open([[" + climbed + "]], 'rb')",
        "return io.open([[" + Save("to-key") + "]])",
        "return io.open([[" + Elsewhere("hard") + "]])",
        "return io.open([[" + m_home.PathOf(".vordane") + "]])",
        "return io.lines([[" + Save("to-key") + "]])",
        "return io.input([[" + Elsewhere("to-folder/slot-seal.key") + "]])",
        "return io.open([[" + Key() + "]], 'w')",
        "return io.open([[" + climbed + "]], 'a')",
        "return io.open([[" + Elsewhere("to-key") + "]], 'w')",
        "return io.open([[" + Elsewhere("hard") + "]], 'w')",
        "return io.open([[" + Elsewhere("to-folder/new") + "]], 'w')",
        "return io.output([[" + climbed + "]])",
        "return os.remove([[" + Key() + "]])",
        "return os.remove([[" + Elsewhere("to-folder/slot-seal.key") + "]])",
        "return os.rename([[" + Key() + "]], [[" + Save("stolen") + "]])",
        "return os.rename([[" + Elsewhere("target.txt") + "]], [[" + climbed + "]])",
        "return os.rename([[" + m_home.PathOf(".vordane") + "]], [[" + Elsewhere("moved") + "]])",
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        m_rig.engine->log.clear();
        EXPECT_EQ("nil", Call(row));
        EXPECT_EQ(1u, Logged(kPlayersFolder));
        EXPECT_EQ("KEY", ReadFile(Key()));
        EXPECT_EQ("target", ReadFile(Elsewhere("target.txt")));
        EXPECT_FALSE(fs::exists(Save("stolen")) || fs::exists(Elsewhere("moved")) ||
                     fs::exists(m_home.PathOf(".vordane/new")));
    }
    // A refused io.input leaves the default input as it was.
    EXPECT_EQ("true", Call("return io.input() == io.stdin"));

    // A relative name is the process's working folder's, as Lua takes it: from the save folder too.
    const fs::path working = fs::current_path();
    fs::current_path(Save(""));
    m_rig.engine->log.clear();
    const std::string read = Call("return io.open('../../.vordane/slot-seal.key')");
    const std::string written = Call("return io.open('../../.vordane/slot-seal.key', 'w')");
    const std::string memo = Call("local f = io.open('memo.txt', 'w') f:write('memo') f:close() return 'written'");
    fs::current_path(working);
    EXPECT_EQ("nil", read);
    EXPECT_EQ("nil", written);
    EXPECT_EQ(2u, Logged(kPlayersFolder));
    EXPECT_EQ("KEY", ReadFile(Key()));
    EXPECT_EQ("written", memo);
    EXPECT_EQ("memo", ReadFile(Save("memo.txt")));
}

} // namespace
} // namespace vordane
