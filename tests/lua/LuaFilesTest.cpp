// The game's Lua writes its own files as ever, but never through a link that a shared save folder
// left inside the game's or the save folder, reads there only regular files, and nothing it names,
// by any path, opens or changes the player's data folder where the key of their seals lives: judged
// by what is opened, in every play. While a guest plays, no handle writes a file the guest did not
// make.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/lua/LuaRig.h"
#include "tests/support/OtherAccount.h"
#include "tests/support/TempDir.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
using test::LuaRig;
using test::ReadFile;

const char* const kPlayersFolder = "プレイヤーの鍵のあるフォルダは、ゲームのLuaから開くことも変えることもできないため";
const char* const kThroughLink = "Luaはシンボリックリンクを通って書き込めないため";
const char* const kNotRegular = "Luaは通常のファイルのほかは開けないため";
const char* const kKernelFile = "Luaはカーネルが作るファイルや装置を開けないため、ないものとして扱います";

// R(road, path): the path read whole by a road ("r", "rb" or another mode of io.open, "lines",
// "input"): what was read, "nil: " and the message, or "error: " and the error raised.
const char* const kReader =
    "function R(road, path) local ok, r, e = pcall(function() "
    "if road == 'lines' then local each, e = io.lines(path) if not each then return nil, e end "
    "local t = {} for line in each do t[#t + 1] = line end return true, table.concat(t) end "
    "local f, e if road == 'input' then f, e = io.input(path) else f, e = io.open(path, road) end "
    "if not f then return nil, e end local all = f:read('*a') f:close() io.input(io.stdin) "
    "return true, all end) "
    "if not ok then return 'error: ' .. r end return r and e or 'nil: ' .. e end";

// A socket bound at the path, left there when its descriptor is closed.
void MakeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(0, bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    close(descriptor);
}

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

// A zip of a shared save folder may leave a pipe, a link to a device, a folder or a socket where the
// game's Lua reads its memo. Below the game's and the save folder, in both layouts, every road that
// reads opens only a regular file, a link to one included, and never waits for a pipe's writer (the
// pipe has none here): a refusal is nil and a message, and one line; a link to a device reads as a
// file that is not there, with one line; what the system cannot open fails as Lua says it. Updates
// ("r+") keep their walk, which opens no link at the file's place.
TEST_F(LuaFilesTest, ReadsBelowTheGameAndSaveFoldersOpenOnlyRegularFilesAndNeverWait)
{
    enum OUTCOME { READ, REFUSED, MISSING, FAILED };
    const struct {
        const char* what;
        const char* leaf;
        std::function<void(const std::string&)> make;
        // For the reading roads and for an update.
        OUTCOME read;
        OUTCOME update;
        const char* content;
    } kinds[] = {
        {"a plain memo", "day1.txt", [](const std::string& path) { test::WriteFile(path, "day1"); }, READ, READ,
         "day1"},
        {"a link to a regular file", "linked.txt",
         [this](const std::string& path) { fs::create_symlink(Elsewhere("target.txt"), path); }, READ, FAILED,
         "target"},
        {"a pipe", "pipe", [](const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }, REFUSED,
         REFUSED, nullptr},
        {"a link to a device that never ends", "zero",
         [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, MISSING, FAILED, nullptr},
        {"a folder", "folder", [](const std::string& path) { fs::create_directory(path); }, REFUSED, FAILED, nullptr},
        {"a socket", "socket", MakeSocket, FAILED, FAILED, nullptr},
    };
    m_rig.Run(kReader);
    for (const bool ownSaveFolder : {false, true}) {
        const std::string save = ownSaveFolder ? Save("") : Game("");
        m_rig.engine->folders.save = m_home.PathOf(ownSaveFolder ? "game/save" : "game");
        fs::create_directories(save + "memo");
        for (const auto& kind : kinds) {
            const std::string path = save + "memo/" + kind.leaf;
            kind.make(path);
            for (const char* road : {"r", "rb", "lines", "input", "r+"}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + road + (ownSaveFolder ? ", SAVEPATH" : ""));
                m_rig.engine->log.clear();
                const std::string result = Call("return R('" + std::string(road) + "', [[" + path + "]])");
                switch (std::string(road) == "r+" ? kind.update : kind.read) {
                case READ:
                    EXPECT_EQ(kind.content, result);
                    EXPECT_TRUE(m_rig.engine->log.empty());
                    break;
                case REFUSED:
                    EXPECT_EQ("nil: " + path + ": refused", result);
                    EXPECT_EQ(1u, Logged(kNotRegular));
                    EXPECT_EQ(1u, m_rig.engine->log.size());
                    break;
                case MISSING:
                    EXPECT_NE(std::string::npos, result.find(path + ": No such file or directory")) << result;
                    EXPECT_EQ(1u, Logged(kKernelFile));
                    EXPECT_EQ(1u, m_rig.engine->log.size());
                    break;
                default:
                    EXPECT_TRUE(result.compare(0, 5, "nil: ") == 0 || result.compare(0, 7, "error: ") == 0) << result;
                    EXPECT_NE(std::string::npos, result.find(path + ": ")) << result;
                    EXPECT_TRUE(m_rig.engine->log.empty());
                    break;
                }
            }
        }
        fs::remove_all(save + "memo");
    }
    // A refused io.input leaves the default input as it was.
    EXPECT_EQ("true", Call("return io.input() == io.stdin"));
    // Elsewhere Lua keeps its own ways: a device reads as ever.
    EXPECT_EQ("4", Call("local f = io.open('/dev/zero', 'rb') local s = f:read(4) f:close() return #s"));
}

// A zip of a shared save folder may leave, at the name of the game's memo, a link to a file the
// kernel makes up: /proc/self/pagemap is a regular file to fstat that has no end, /proc/self/environ
// tells the process's secrets, a file of /sys tells of the machine, a device never ends or waits.
// Below the game's and the save folder, in both layouts, by every road and mode and however the link
// leads there (a relative link, a chain of links, a folder link on the way), such a file reads as
// one that is not there, with one line. Each beside its twin: the regular files the player's folders
// hold are read as the game asks, however large, wherever a link leads, a file system in memory too.
TEST_F(LuaFilesTest, ReadsBelowTheGameAndSaveFoldersOpenNoFileTheKernelMakesByAnyLink)
{
    enum OUTCOME { READ, MISSING, FAILED_ON_THE_LINK, THROUGH_LINK };
    struct Kind {
        const char* what;
        // The name below the memo folder, and where the link at it (or, for a folder link, at its
        // first part) leads; no target: the game's own file of that name.
        const char* name;
        std::string target;
        // For the reading roads, and for an update or an append.
        OUTCOME read;
        OUTCOME changed;
    };
    const std::string large(3 << 20, 'm');
    m_home.Write("elsewhere/large.txt", large);
    fs::create_symlink("/proc/self/pagemap", Elsewhere("hop"));
    std::vector<Kind> kinds = {
        {"the game's own memo", "day1.txt", "", READ, READ},
        {"a link to a large file of the player's", "large.txt", Elsewhere("large.txt"), READ, FAILED_ON_THE_LINK},
        {"a folder link to the player's files", "data/large.txt", Elsewhere(""), READ, THROUGH_LINK},
        {"a link to /proc/self/pagemap", "day2.txt", "/proc/self/pagemap", MISSING, FAILED_ON_THE_LINK},
        {"a link to /proc/self/environ", "day3.txt", "/proc/self/environ", MISSING, FAILED_ON_THE_LINK},
        {"a relative link into /proc", "day4.txt", "", MISSING, FAILED_ON_THE_LINK},
        {"a chain of links to /proc", "day5.txt", Elsewhere("hop"), MISSING, FAILED_ON_THE_LINK},
        {"a folder link to /proc/self", "self/pagemap", "/proc/self", MISSING, THROUGH_LINK},
        {"a link to a device that ends at once", "day6.txt", "/dev/null", MISSING, FAILED_ON_THE_LINK},
    };
    if (fs::exists("/sys/devices/system/cpu/possible")) {
        kinds.push_back(
            {"a link to a file of /sys", "day7.txt", "/sys/devices/system/cpu/possible", MISSING, FAILED_ON_THE_LINK});
    }
    // A player's files in memory are no kernel's.
    const std::string inMemory = "/dev/shm/vordane-luafiles-" + std::to_string(getpid());
    if (fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0) {
        test::WriteFile(inMemory, large);
        kinds.push_back({"a link to a file in memory", "shm.txt", inMemory, READ, FAILED_ON_THE_LINK});
    }
    m_rig.Run(kReader);
    for (const bool ownSaveFolder : {false, true}) {
        const std::string memo = (ownSaveFolder ? Save("") : Game("")) + "memo";
        m_rig.engine->folders.save = m_home.PathOf(ownSaveFolder ? "game/save" : "game");
        fs::create_directories(memo);
        for (Kind& kind : kinds) {
            const std::string path = memo + "/" + kind.name;
            const std::string first = memo + "/" + std::string(kind.name).substr(0, std::string(kind.name).find('/'));
            if (std::string(kind.name) == "day4.txt") {
                // As many steps up as the memo folder lies deep.
                kind.target.clear();
                for (const char c : memo) {
                    kind.target += c == '/' ? "../" : "";
                }
                kind.target += "proc/self/status";
            }
            if (kind.target.empty()) {
                test::WriteFile(path, large);
            } else {
                fs::create_symlink(kind.target, first);
            }
            for (const char* road : {"r", "rb", "lines", "input", "r+", "a+"}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + road + (ownSaveFolder ? ", SAVEPATH" : ""));
                m_rig.engine->log.clear();
                const std::string result = Call("return R('" + std::string(road) + "', [[" + path + "]])");
                const bool changes = road[1] == '+';
                switch (changes ? kind.changed : kind.read) {
                case READ:
                    EXPECT_EQ(large.size(), result.size());
                    EXPECT_TRUE(large == result) << result.substr(0, 200);
                    EXPECT_TRUE(m_rig.engine->log.empty());
                    break;
                case MISSING:
                    EXPECT_NE(std::string::npos, result.find(path + ": No such file or directory")) << result;
                    EXPECT_EQ(1u, Logged(kKernelFile));
                    EXPECT_EQ(1u, m_rig.engine->log.size());
                    break;
                case FAILED_ON_THE_LINK:
                    EXPECT_EQ("nil: " + path + ": Too many levels of symbolic links", result);
                    EXPECT_TRUE(m_rig.engine->log.empty());
                    break;
                case THROUGH_LINK:
                    EXPECT_EQ("nil: " + path + ": refused", result);
                    EXPECT_EQ(1u, Logged(kThroughLink));
                    break;
                }
                EXPECT_EQ(kind.target.empty(), !fs::is_symlink(first));
            }
        }
        fs::remove_all(memo);
    }
    EXPECT_EQ(large, ReadFile(Elsewhere("large.txt")));
    fs::remove(inMemory);
    // A refused io.input leaves the default input as it was.
    EXPECT_EQ("true", Call("return io.input() == io.stdin"));
}

// The player unpacks the shared folder as an ordinary user and plays as one, whose process may read
// its own /proc/self/pagemap: the memo's link there still reads as a file that is not there, at once,
// and so does one to another process's file, which the player may not read; the game's own memo, and
// a link to a file of the player's, read as ever.
TEST_F(LuaFilesTest, AnOrdinaryUsersGameReadsNoFileTheKernelMakes)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    for (const std::string& folder : {m_home.Path(), Game(""), Elsewhere("")}) {
        ::chmod(folder.c_str(), 0755);
    }
    fs::create_symlink(Elsewhere("target.txt"), Game("linked.txt"));
    fs::create_symlink("/proc/self/pagemap", Game("day1.txt"));
    fs::create_symlink("/proc/1/environ", Game("day2.txt"));
    m_home.Write("game/day0.txt", "day0");
    const struct {
        const char* leaf;
        // What the read gives, or, for a file that is not there, the line of Lua's message.
        std::string result;
    } rows[] = {
        {"day0.txt", "day0"},
        {"linked.txt", "target"},
        {"day1.txt", "nil: " + Game("day1.txt") + ": No such file or directory"},
        {"day2.txt", "nil: " + Game("day2.txt") + ": No such file or directory"},
    };
    int results[2];
    ASSERT_EQ(0, pipe(results));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        // Dumpable again, as a process the player starts is: its own /proc files are its own.
        if (test::BecomeOtherAccount() || prctl(PR_SET_DUMPABLE, 1) != 0) {
            _exit(2);
        }
        m_rig.Run(kReader);
        for (const auto& row : rows) {
            m_rig.engine->log.clear();
            const std::string read = Call("return R('r', [[" + Game(row.leaf) + "]])");
            const std::string result = read + "|" + std::to_string(m_rig.engine->log.size()) + "\n";
            if (write(results[1], result.data(), result.size()) != static_cast<ssize_t>(result.size())) {
                _exit(3);
            }
        }
        _exit(0);
    }
    close(results[1]);
    std::string told;
    char buffer[4096];
    for (ssize_t got; (got = read(results[0], buffer, sizeof buffer)) > 0;) {
        told.append(buffer, static_cast<size_t>(got));
    }
    close(results[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    std::string expected;
    for (const auto& row : rows) {
        // One line of the log for each kernel's file, none for the player's.
        expected += row.result + "|" + (row.result.rfind("nil: ", 0) == 0 ? "1" : "0") + "\n";
    }
    EXPECT_EQ(expected, told);
}

// While a guest plays, a file handle writes into no file the guest did not make, whichever play
// opened it: nil, a message and a line, and the file stays as it was. The process's standard
// streams, a file of no name the guest made, and what changes no byte work as ever; once the
// player plays again, the same handles write.
TEST_F(LuaFilesTest, AHandleWritesNoFileAGuestDidNotMakeUntilThePlayerPlaysAgain)
{
    m_rig.Run("journal = io.open([[" + Save("journal.txt") + "]], 'a') journal:write('own ') "
              "assert(io.output([[" + Save("out.txt") + "]])) io.write('own ') "
              "older = io.tmpfile() closed = io.tmpfile() closed:close()");
    m_rig.engine->guest = true;
    m_rig.Run("made = io.tmpfile()");
    const std::string works = "works";
    const struct {
        const char* what;
        const char* code;
        // The message; a refusal's line names the file before ": refused".
        std::string result;
    } rows[] = {
        {"the journal", "journal:write('guest ')", Save("journal.txt") + ": refused"},
        {"the default output", "io.write('guest ')", Save("out.txt") + ": refused"},
        {"the default output's own handle", "io.output():write('guest ')", Save("out.txt") + ": refused"},
        {"a file of no name made in the player's play", "older:write('guest ')", "file ("},
        {"a file of no name the guest made", "made:write('guest ')", works},
        {"the standard output", "io.stdout:write('')", works},
        {"the standard error", "io.stderr:write('')", works},
        {"the journal's place", "journal:seek('cur')", works},
        {"the journal flushed", "journal:flush()", works},
        {"the default output flushed", "io.output():flush()", works},
        {"a closed handle, as Lua answers it", "pcall(closed.write, closed, 'x')", "attempt to use a closed file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_rig.engine->log.clear();
        const std::string result = Call("local r, e = " + std::string(row.code) + " return r and 'works' or e");
        const size_t refused = row.result.find(": refused");
        if (row.result == "file (") {
            EXPECT_EQ(0u, result.find("file (0x")) << result;
            EXPECT_NE(std::string::npos, result.find("): refused")) << result;
            EXPECT_EQ(1u, Logged("guest writes nothing: file (0x"));
        } else if (refused != std::string::npos) {
            EXPECT_EQ(row.result, result);
            EXPECT_EQ(1u, Logged("guest writes nothing: " + row.result.substr(0, refused)));
        } else {
            EXPECT_EQ(row.result, result);
            EXPECT_TRUE(m_rig.engine->log.empty());
        }
    }
    EXPECT_EQ("own ", ReadFile(Save("journal.txt")));
    EXPECT_EQ("own ", ReadFile(Save("out.txt")));
    m_rig.engine->guest = false;
    m_rig.Run("assert(journal:write('again')) assert(io.write('again')) journal:close() io.close()");
    EXPECT_EQ("own again", ReadFile(Save("journal.txt")));
    EXPECT_EQ("own again", ReadFile(Save("out.txt")));
}

} // namespace
} // namespace vordane
