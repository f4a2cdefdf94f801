#include "classes/native/system/SystemHelpers.h"
#include "classes/common/code/GameCode.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Library.h"
#include "platform/os/Path.h"
#include "platform/shell/Shell.h"
#include "tests/support/GameFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using vordane::CDynamicVariables;
namespace fs = std::filesystem;
namespace platform = vordane::platform;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// Switches the local time zone for one test and reloads the old one afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone)
        : m_variable("TZ", zone)
    {
        tzset();
    }

private:
    // Declared first, so destroyed last: reloads once the variable is back.
    struct Reload {
        ~Reload() { tzset(); }
    } m_reload;
    ScopedEnvironment m_variable;
};

class SystemHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDynamicVariables::ReleaseInstance();
    }

    void TearDown() override
    {
        platform::SetProcessLauncher(platform::ProcessLauncher());
        CDynamicVariables::ReleaseInstance();
    }

    vordane::test::GameFolder m_game{"system"};
    const fs::path m_dir{m_game.Path()};
};

// ---------------------------------------------------------------------------------------
// Directories and files

TEST_F(SystemHelpersTest, CreatesEveryMissingDirectoryAndAnEmptyFile)
{
    EXPECT_FALSE(vordane::CreateFileAndDirectories("a/b/c.dat"));
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "a" / "b" / "c.dat"));
    EXPECT_EQ(fs::file_size(m_dir / "a" / "b" / "c.dat"), 0u);

    // Existing directories are no obstacle; letter case follows the loose-file rule.
    EXPECT_FALSE(vordane::CreateFileAndDirectories("A\\B\\d.dat"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "a" / "b" / "d.dat"));
    EXPECT_FALSE(fs::exists(m_dir / "A"));
}

TEST_F(SystemHelpersTest, HandsTheFileToTheCallerAndReplacesTheOldOneWhole)
{
    WriteText(m_dir / "old.dat", "previous content");
    platform::AtomicFileWriter file;
    ASSERT_FALSE(vordane::CreateFileAndDirectories("save\\slot\\old.dat", &file));
    ASSERT_FALSE(file.Write("written", 7));
    ASSERT_FALSE(file.Commit());
    EXPECT_EQ(ReadText(m_dir / "save" / "slot" / "old.dat"), "written");

    // Another name of the old file keeps its bytes: it is replaced, never emptied in place, and
    // only once the caller commits.
    fs::create_hard_link(m_dir / "old.dat", m_dir / "other-name.dat");
    ASSERT_FALSE(vordane::CreateFileAndDirectories("old.dat", &file));
    ASSERT_FALSE(file.Write("new", 3));
    EXPECT_EQ(ReadText(m_dir / "old.dat"), "previous content");
    ASSERT_FALSE(file.Commit());
    EXPECT_EQ(ReadText(m_dir / "old.dat"), "new");
    ASSERT_FALSE(vordane::CreateFileAndDirectories("old.dat", &file));
    ASSERT_FALSE(file.Write("dropped", 7));
    file.Abandon();
    EXPECT_EQ(ReadText(m_dir / "old.dat"), "new");
    // Without a writer an empty file takes the place at once.
    ASSERT_FALSE(vordane::CreateFileAndDirectories("old.dat"));
    EXPECT_EQ(ReadText(m_dir / "old.dat"), "");
    EXPECT_EQ(ReadText(m_dir / "other-name.dat"), "previous content");

    // A link in the file's own place is replaced, never followed.
    fs::create_symlink(m_dir / "elsewhere.dat", m_dir / "planted.dat");
    ASSERT_FALSE(vordane::CreateFileAndDirectories("planted.dat"));
    EXPECT_FALSE(fs::is_symlink(m_dir / "planted.dat"));
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere.dat"));
}

TEST_F(SystemHelpersTest, FailsWhenTheFileIsADirectoryOrUnreachable)
{
    fs::create_directories(m_dir / "dir");
    WriteText(m_dir / "plain", "x");
    platform::AtomicFileWriter file;
    EXPECT_TRUE(vordane::CreateFileAndDirectories("dir", &file));
    EXPECT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_directory(m_dir / "dir"));
    EXPECT_TRUE(vordane::CreateFileAndDirectories("plain\\below.dat"));
    EXPECT_TRUE(vordane::CreateFileAndDirectories(""));
}

TEST_F(SystemHelpersTest, ShiftJisTrailByte5CIsNoSeparator)
{
    // "表" is 0x95 0x5C: one directory, not a directory "\x95" with the file below it.
    EXPECT_FALSE(vordane::CreateFileAndDirectories("\x95\x5C\\f.dat"));
    std::vector<fs::path> top;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        top.push_back(entry.path());
    }
    ASSERT_EQ(top.size(), 1u);
    EXPECT_TRUE(fs::is_directory(top[0]));
    FILE* file = platform::OpenGameFileForRead("\x95\x5C\\f.dat");
    ASSERT_NE(file, nullptr);
    fclose(file);
}

TEST_F(SystemHelpersTest, AbsolutePathsWork)
{
    const std::string path = (m_dir / "abs" / "x.dat").string();
    EXPECT_FALSE(vordane::CreateFileAndDirectories(path));
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(SystemHelpersTest, SetCurrentDirMovesTheBaseOfRelativeNames)
{
    fs::create_directories(m_dir / "saves");
    EXPECT_NE(vordane::SetCurrentDir("saves"), 0);
    EXPECT_FALSE(vordane::CreateFileAndDirectories("slot.dat"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "saves" / "slot.dat"));

    EXPECT_EQ(vordane::SetCurrentDir("missing"), 0);
    EXPECT_NE(vordane::SetCurrentDir(m_dir.string()), 0);
    EXPECT_FALSE(vordane::CreateFileAndDirectories("top.dat"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "top.dat"));
}

// Sets a file's last-write time to a moment given in seconds since 1970 (plus half a second,
// so that the small error of relating the two clocks cannot change the whole second).
void SetModificationTime(const fs::path& path, int64_t seconds)
{
    using namespace std::chrono;
    const auto systemNow = system_clock::now();
    const auto fileNow = fs::file_time_type::clock::now();
    const auto target = system_clock::time_point(duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + milliseconds(500)));
    fs::last_write_time(path, fileNow + duration_cast<fs::file_time_type::duration>(target - systemNow));
}

TEST_F(SystemHelpersTest, FileUpdateTimeIsTheMomentWithLocalFields)
{
    // A zone with summer time: reading summer fields back as standard time would be an hour off.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    WriteText(m_dir / "save.dat", "x");
    const int64_t moments[] = {1700000000, 1688200000 /* northern summer */, 86400};
    for (int64_t moment : moments) {
        SCOPED_TRACE(moment);
        SetModificationTime(m_dir / "save.dat", moment);
        std::tm fields{};
        fields.tm_yday = 99;
        EXPECT_EQ(vordane::GetFileUpdateTime("save.dat", &fields), moment);

        const time_t when = static_cast<time_t>(moment);
        std::tm expected{};
        localtime_r(&when, &expected);
        EXPECT_EQ(fields.tm_year, expected.tm_year);
        EXPECT_EQ(fields.tm_mon, expected.tm_mon);
        EXPECT_EQ(fields.tm_mday, expected.tm_mday);
        EXPECT_EQ(fields.tm_wday, expected.tm_wday);
        EXPECT_EQ(fields.tm_hour, expected.tm_hour);
        EXPECT_EQ(fields.tm_min, expected.tm_min);
        EXPECT_EQ(fields.tm_sec, expected.tm_sec);
        EXPECT_EQ(fields.tm_yday, 0);
        EXPECT_EQ(fields.tm_isdst, 0);
        EXPECT_EQ(vordane::GetFileUpdateTime("save.dat"), moment);
    }
}

TEST_F(SystemHelpersTest, FileUpdateTimeFailures)
{
    std::tm fields{};
    fields.tm_year = 42;
    EXPECT_EQ(vordane::GetFileUpdateTime("missing.dat", &fields), 0);
    EXPECT_EQ(fields.tm_year, 42);
    fs::create_directories(m_dir / "dir");
    EXPECT_EQ(vordane::GetFileUpdateTime("dir", &fields), 0);

    // Past 2038 the time no longer fits 32 bits.
    WriteText(m_dir / "future.dat", "x");
    SetModificationTime(m_dir / "future.dat", 4102444800);
    EXPECT_EQ(vordane::GetFileUpdateTime("future.dat", &fields), -1);
    EXPECT_EQ(fields.tm_year, 200);
}

// ---------------------------------------------------------------------------------------
// Special folders

TEST_F(SystemHelpersTest, ShellFolderNumbersMapToUserDirectories)
{
    const std::string home = (m_dir / "home").string();
    fs::create_directories(m_dir / "home" / ".config");
    WriteText(m_dir / "home" / ".config" / "user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
              "XDG_DESKTOP_DIR=\"/srv/desk/\"\n"
              "XDG_MUSIC_DIR=\"relative/ignored\"\n");
    ScopedEnvironment homeVariable("HOME", home + "/");
    ScopedEnvironment config("XDG_CONFIG_HOME", "");
    ScopedEnvironment data("XDG_DATA_HOME", "relative/ignored");
    ScopedEnvironment cache("XDG_CACHE_HOME", "/var/cache/me");

    struct Case {
        int32_t folder;
        std::string expected;
    };
    const Case cases[] = {
        {0x05, home + "/Docs"},                 // documents
        {0x2E, home + "/Docs"},                 // shared documents
        {0x00, "/srv/desk"},                    // desktop
        {0x10, "/srv/desk"},
        {0x0D, home},                           // music: not configured, the home directory
        {0x1A, home + "/.local/share"},         // application data
        {0x1C, home + "/.local/share"},         // local application data
        {0x23, home + "/.local/share"},         // all users' application data
        {0x20, "/var/cache/me"},                // internet cache
        {0x28, home},                           // profile
        {0x24, ""},                             // the Windows folder has no counterpart
        {0x25, ""},                             // nor the system folder
        {0x1234, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(vordane::GetSpecialFolderPath(c.folder), c.expected);
    }

    ScopedEnvironment dataAbsolute("XDG_DATA_HOME", "/data/me");
    EXPECT_EQ(vordane::GetSpecialFolderPath(0x1A), "/data/me");

    // The path opens as it is: a Shift_JIS game still gets the home's own bytes, also of letters
    // its charset has none for.
    platform::SetFileNameCharsetKind(0);
    ScopedEnvironment japaneseHome("HOME", home + "/ホーム-José");
    ScopedEnvironment noData("XDG_DATA_HOME", "");
    EXPECT_EQ(vordane::GetSpecialFolderPath(0x1A), home + "/ホーム-José/.local/share");
}

// ---------------------------------------------------------------------------------------
// Opening addresses

TEST_F(SystemHelpersTest, OnlyWebAddressesReachTheOpenerAsOneArgument)
{
    std::vector<std::vector<std::string>> launched;
    platform::SetProcessLauncher([&launched](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return 0;
    });
    struct Case {
        const char* target;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a b?q=1;rm -rf ~&x=$(id)|'\"", true},
        {"file:///etc/passwd", false},
        {"C:\\Windows\\notepad.exe", false},
        {"/usr/bin/xterm", false},
        {"notepad", false},
        {"-h", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.com", false},
        {"http:/example.com", false},
        {"", false},
        {"http://example.com/\nsecond line", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        launched.clear();
        const int32_t result = vordane::OpenWithShell(c.target);
        EXPECT_EQ(result > 32, c.opens);
        if (c.opens) {
            ASSERT_EQ(launched.size(), 1u);
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.target}));
        } else {
            EXPECT_TRUE(launched.empty());
        }
    }
}

TEST_F(SystemHelpersTest, AddressIsConvertedFromTheGameCharset)
{
    std::vector<std::string> argv;
    platform::SetProcessLauncher([&argv](const std::vector<std::string>& args) {
        argv = args;
        return 0;
    });
    // "日" is 0x93 0xFA in Shift_JIS, the default charset.
    EXPECT_GT(vordane::OpenWithShell("http://example.com/\x93\xFA"), 32);
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[1], "http://example.com/\xE6\x97\xA5");

    CDynamicVariables::GetInstance()->SetString("ini.Charset", "UTF-8");
    EXPECT_GT(vordane::OpenWithShell("http://example.com/\xE6\x97\xA5"), 32);
    EXPECT_EQ(argv[1], "http://example.com/\xE6\x97\xA5");
}

TEST_F(SystemHelpersTest, OpenerThatCannotStartIsAFailure)
{
    platform::SetProcessLauncher([](const std::vector<std::string>&) { return -1; });
    EXPECT_LE(vordane::OpenWithShell("https://example.com/"), 32);
}

TEST_F(SystemHelpersTest, ProcessesStartWithoutAShell)
{
    const fs::path script = m_dir / "fake-opener";
    WriteText(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$OPENER_OUT\"\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    ScopedEnvironment out("OPENER_OUT", (m_dir / "out.txt").string());
    ScopedEnvironment path("PATH", m_dir.string() + ":/usr/bin:/bin");

    const std::string argument = "http://x/$(touch pwned);a&b|c 'q' \"d\" `touch pwned2`";
    EXPECT_EQ(platform::RunProcess({"fake-opener", argument}, true), 3);
    EXPECT_EQ(ReadText(m_dir / "out.txt"), "1|" + argument + "|");
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    EXPECT_EQ(platform::RunProcess({"no-such-program-anywhere"}, true), -1);
    EXPECT_EQ(platform::RunProcess({}, true), -1);
}

// ---------------------------------------------------------------------------------------
// Plug-in libraries

class PluginTest : public SystemHelpersTest {
protected:
    void SetUp() override
    {
        SystemHelpersTest::SetUp();
        fs::copy_file(ECHO_PLUGIN, m_dir / "echo.so");
        fs::copy_file(ECHO_PLUGIN_WITHOUT_DELETE, m_dir / "nodelete.so");
        m_log = std::make_unique<ScopedEnvironment>("ECHO_PLUGIN_LOG", (m_dir / "log.txt").string());
    }

    void TearDown() override
    {
        m_log.reset();
        SystemHelpersTest::TearDown();
    }

    std::string TakeLog()
    {
        std::string log = ReadText(m_dir / "log.txt");
        fs::remove(m_dir / "log.txt");
        return log;
    }

    std::unique_ptr<ScopedEnvironment> m_log;
};

TEST_F(PluginTest, CallsTheExportAndReleasesItsText)
{
    EXPECT_EQ(vordane::CallLibraryFunction("echo.so", "Echo", "hello"), "echo:hello");
    EXPECT_EQ(TakeLog(), "deleted echo:hello\nunloaded\n");
}

TEST_F(PluginTest, WindowsModuleNameFallsBackToSharedObject)
{
    EXPECT_EQ(vordane::CallLibraryFunction("echo.dll", "Echo", "a"), "echo:a");
    EXPECT_EQ(vordane::CallLibraryFunction("ECHO.DLL", "Echo", "b"), "echo:b");
}

// Only the game's own files load: a name that could lead out of the game directory is refused
// whatever its separators, even when it happens to lead back in.
TEST_F(PluginTest, NamesThatCouldLeaveTheGameDirectoryAreRefused)
{
    fs::create_directories(m_dir / "plugins");
    fs::copy_file(ECHO_PLUGIN, m_dir / "plugins" / "echo.so");
    fs::copy_file(ECHO_PLUGIN, m_dir / "..echo.so");
    // Where the drive-letter names would lead on this file system: they must not load either.
    fs::create_directories(m_dir / "C:");
    fs::copy_file(ECHO_PLUGIN, m_dir / "C:" / "echo.so");
    fs::copy_file(ECHO_PLUGIN, m_dir / "c:echo.so");
    const std::string inside = m_dir.filename().string();
    const std::string refused[] = {
        (m_dir / "echo.so").string(),
        "/lib/x86_64-linux-gnu/libc.so.6",
        "\\lib\\x86_64-linux-gnu\\libc.so.6",
        "C:\\echo.so",
        "c:echo.so",
        "..\\" + inside + "\\echo.so",
        "../" + inside + "/echo.so",
        "plugins\\..\\echo.so",
        "plugins/../echo.so",
        "plugins\\..",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        void* library = nullptr;
        EXPECT_NE(vordane::OpenGamePlugin(name, library), vordane::GAME_CODE_READ);
        EXPECT_EQ(library, nullptr);
        EXPECT_EQ(vordane::CallLibraryFunction(name, "Echo", "x"), "");
    }
    // Dots that are no component of their own are a name like any other.
    for (const char* name : {"plugins\\echo.so", "plugins/echo.so", "..echo.so"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vordane::CallLibraryFunction(name, "Echo", "y"), "echo:y");
    }
}

// Only a library that no file of the disk stands for is missing (the caller says so): a file that
// is no library is not, nor a library without the method.
TEST_F(PluginTest, AnythingMissingGivesEmptyTextAndUnloads)
{
    fs::create_directories(m_dir / "folder.so");
    struct Case {
        const char* library;
        const char* function;
        const char* log;
        bool missing;
    };
    const Case cases[] = {
        {"missing.dll", "Echo", "", true},
        {"echo", "Echo", "", true},      // the file's name is "echo.so"
        {"folder.so", "Echo", "", true}, // a folder is no file
        {"echo.so", "NoSuchExport", "unloaded\n", false},
        {"echo.so", "Nothing", "unloaded\n", false},  // null result
        {"nodelete.so", "Echo", "unloaded\n", false}, // no "Delete": no plug-in
        {"log.txt", "Echo", "", false},               // not a library at all
        {"log.dll", "Echo", "", false},               // nor is "log.dll", and no "log.so" stands beside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.function);
        WriteText(m_dir / "log.txt", "");
        WriteText(m_dir / "log.dll", "");
        bool missing = !c.missing;
        EXPECT_EQ(vordane::CallLibraryFunction(c.library, c.function, "x", &missing), "");
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(TakeLog(), c.log);
    }
}

// A game made for Windows ships its ".dll" beside the ".so": the ".dll", which does not load
// here, gives way to the ".so".
TEST_F(PluginTest, AWindowsLibraryBesideTheSharedObjectGivesWay)
{
    WriteText(m_dir / "echo.dll", "MZ not an ELF file");
    bool missing = true;
    EXPECT_EQ(vordane::CallLibraryFunction("echo.dll", "Echo", "a", &missing), "echo:a");
    EXPECT_FALSE(missing);
}

TEST_F(PluginTest, RelativeNamesNeverUseTheLibrarySearchPath)
{
    // libc is loaded in every process and found by any search; a relative name must not reach it.
    void* library = nullptr;
    EXPECT_EQ(vordane::OpenGamePlugin("libc.so.6", library), vordane::GAME_CODE_MISSING);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(platform::OpenLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(platform::OpenLibrary("echo.so"), nullptr);
    ASSERT_EQ(vordane::OpenGamePlugin("echo.so", library), vordane::GAME_CODE_READ);
    EXPECT_NE(library, nullptr);
    vordane::ClosePlugin(library);
}

// A plug-in is code: the module is a file of the game by the rule of its scripts (never in a save
// folder of its own, whatever the name's letter case or a link in the game says), and it is
// judged before it loads, for a library acts as it loads. The honest rows: the game's own
// plug-in by any letter case, and one in a shared folder the game links to.
TEST_F(PluginTest, OnlyTheGamesOwnFileLoads)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", (m_dir / "sv").string());
    fs::create_directories(m_dir / "sv");
    fs::copy_file(MARKED_PLUGIN, m_dir / "sv" / "evil.so");
    fs::create_directory_symlink(m_dir / "sv", m_dir / "lnk");
    fs::create_directories(m_dir / "Plugins");
    fs::copy_file(ECHO_PLUGIN, m_dir / "Plugins" / "Echo.so");
    const vordane::test::TempDir shared("shared");
    fs::copy_file(ECHO_PLUGIN, fs::path(shared.Path()) / "echo.so");
    fs::create_directory_symlink(shared.Path(), m_dir / "common");
    struct Case {
        const char* name;
        bool loads;
    };
    const Case cases[] = {
        {"sv/evil.so", false},     {"SV/evil.so", false},       {"sv\\EVIL.SO", false},
        {"sv/evil.dll", false},    {"lnk/evil.so", false},      {"LNK/evil.so", false},
        {"plugins/echo.so", true}, {"PLUGINS\\ECHO.DLL", true}, {"common/echo.so", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vordane::CallLibraryFunction(c.name, "Echo", "x"), c.loads ? "echo:x" : "");
        // A stranger's library never loads, so its initialiser never runs.
        EXPECT_EQ(TakeLog(), c.loads ? "deleted echo:x\nunloaded\n" : "");
    }
}

// The method is a function the plug-in itself defines, never one of a library it links to: the C
// library's "system" would run a shell command a save put in the parameter. Nor is it a variable or
// a constant of the plug-in (jumped into as code), its "Delete" (which frees the engine's own text)
// by that name or any other that leads to it (an alias, a weak alias, an IFUNC whose resolver
// gives it: "free(): invalid pointer" ended the program), or a name only a C++ compiler makes (a
// function of other arguments). Each gives "" and only the text of a method is handed back, also
// under a second name of the method.
TEST_F(PluginTest, OnlyFunctionsThePluginOffersAreCalled)
{
    const std::string command = "touch " + (m_dir / "pwned").string();
    struct Case {
        const char* function;
        std::string argument;
        const char* result;
        const char* log;
    };
    const Case cases[] = {
        {"Echo", "x", "echo:x", "deleted echo:x\nunloaded\n"},
        {"system", command, "", "unloaded\n"},
        {"counter", "x", "", "unloaded\n"},
        {"banner", "x", "", "unloaded\n"},
        {"Delete", "x", "", "unloaded\n"},
        {"Delete", std::string(64, 'x'), "", "unloaded\n"},
        {"Release", "x", "", "unloaded\n"},
        {"Release", std::string(64, 'x'), "", "unloaded\n"},
        {"Forget", "x", "", "unloaded\n"},
        {"Drop", "x", "", "unloaded\n"},
        {"_Z5ShoutPKc", "x", "", "unloaded\n"},
        {"Repeat", "x", "echo:x", "deleted echo:x\nunloaded\n"},
        {"EchoChosen", "x", "echo:x", "deleted echo:x\nunloaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(vordane::CallLibraryFunction("echo.so", c.function, c.argument), c.result);
        EXPECT_EQ(TakeLog(), c.log);
    }
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
}

// Only a function symbol the library defines itself is a method: its variables and constants are
// none, nor a function of a library it links to. A function the rule turns away ("Delete" by any
// name that resolves to it, a C++ name) is told apart from one the library lacks. An IFUNC is
// judged by the function its resolver gives, as the loader resolves it.
TEST_F(PluginTest, TheLookUpFindsMethodsOfTheLibraryAlone)
{
    void* library = nullptr;
    ASSERT_EQ(vordane::OpenGamePlugin("echo.so", library), vordane::GAME_CODE_READ);
    struct Case {
        const char* name;
        bool found;
        bool refused;
    };
    const Case cases[] = {
        {"Echo", true, false},     {"Repeat", true, false},  {"EchoChosen", true, false}, {"Delete", false, true},
        {"Release", false, true},  {"Forget", false, true},  {"Drop", false, true},       {"_Z5ShoutPKc", false, true},
        {"counter", false, false}, {"banner", false, false}, {"free", false, false},      {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool refused = !c.refused;
        EXPECT_EQ(vordane::FindPluginMethod(library, c.name, &refused) != nullptr, c.found);
        EXPECT_EQ(refused, c.refused);
    }
    EXPECT_EQ(vordane::FindPluginMethod(library, "EchoChosen"), vordane::FindPluginMethod(library, "Echo"));
    EXPECT_NE(vordane::FindPluginDelete(library), nullptr);
    vordane::ClosePlugin(library);

    ASSERT_EQ(vordane::OpenGamePlugin("nodelete.so", library), vordane::GAME_CODE_READ);
    EXPECT_EQ(vordane::FindPluginDelete(library), nullptr);
    EXPECT_NE(vordane::FindPluginMethod(library, "Echo"), nullptr);
    vordane::ClosePlugin(library);
}

// A plug-in whose only "Delete" is an older version ("Delete@V1", which the bare name does not find)
// is a plug-in all the same: its methods' texts go back through that "Delete", and no second name of
// it is a method (package.loadlib handed out its alias "Release", which crashed when called). Every
// definition of a name counts, each at the address the loader gives it: an IFUNC of a version by the
// function its resolver picks.
TEST_F(PluginTest, EveryVersionOfDeleteIsTheDelete)
{
    fs::copy_file(VERSIONED_PLUGIN, m_dir / "versioned.so");
    void* library = nullptr;
    ASSERT_EQ(vordane::OpenGamePlugin("versioned.so", library), vordane::GAME_CODE_READ);
    std::vector<void*> deletes;
    platform::FindLibraryDefinitions(library, "Delete", deletes);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(platform::FindLibrarySymbol(library, "Delete"), nullptr);
    EXPECT_EQ(vordane::FindPluginDelete(library), deletes[0]);
    std::vector<void*> chosen;
    platform::FindLibraryDefinitions(library, "EchoChosen", chosen);
    EXPECT_EQ(chosen, std::vector<void*>{platform::FindLibrarySymbol(library, "Echo")});
    platform::FindLibraryDefinitions(library, "Echo", chosen);
    EXPECT_EQ(chosen, std::vector<void*>{platform::FindLibrarySymbol(library, "Echo")});
    for (const char* name : {"DeleteV1", "Delet", "Delete@V1", "counter", ""}) {
        platform::FindLibraryDefinitions(library, name, chosen);
        EXPECT_TRUE(chosen.empty()) << name;
    }
    for (const char* name : {"Release", "Forget", "Drop"}) {
        bool refused = false;
        EXPECT_EQ(vordane::FindPluginMethod(library, name, &refused), nullptr) << name;
        EXPECT_TRUE(refused) << name;
    }
    EXPECT_NE(vordane::FindPluginMethod(library, "Echo"), nullptr);
    vordane::ClosePlugin(library);

    ASSERT_EQ(vordane::OpenGamePlugin("echo.so", library), vordane::GAME_CODE_READ);
    platform::FindLibraryDefinitions(library, "Delete", deletes);
    EXPECT_EQ(deletes, std::vector<void*>{vordane::FindPluginDelete(library)});
    vordane::ClosePlugin(library);
    EXPECT_EQ(TakeLog(), "unloaded\nunloaded\n");

    struct Case {
        const char* function;
        const char* result;
        const char* log;
    };
    const Case cases[] = {
        {"Echo", "echo:x", "deleted echo:x\nunloaded\n"},
        {"EchoChosen", "echo:x", "deleted echo:x\nunloaded\n"},
        {"Release", "", "unloaded\n"},
        {"Forget", "", "unloaded\n"},
        {"Drop", "", "unloaded\n"},
        {"Delete", "", "unloaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(vordane::CallLibraryFunction("versioned.so", c.function, "x"), c.result);
        EXPECT_EQ(TakeLog(), c.log);
    }
}

// A library of the game without "Delete" is no plug-in, such as the SDL a game bundles in its "lib"
// folder: [callnative] calls none of its functions, so its SDL_LoadObject never loads a library a
// save names (whose initialiser would run). The game's own plug-in beside it keeps working.
TEST_F(PluginTest, ALibraryWithoutDeleteIsNoPlugin)
{
    fs::create_directories(m_dir / "lib");
    fs::rename(m_dir / "nodelete.so", m_dir / "lib" / "libbundled.so");
    fs::create_directories(m_dir / "sv");
    fs::copy_file(MARKED_PLUGIN, m_dir / "sv" / "evil.so");
    struct Case {
        const char* library;
        const char* function;
        std::string argument;
        const char* result;
        const char* log;
    };
    const Case cases[] = {
        {"echo.so", "Echo", "x", "echo:x", "deleted echo:x\nunloaded\n"},
        {"lib/libbundled.so", "LoadObject", (m_dir / "sv" / "evil.so").string(), "", "unloaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.function);
        EXPECT_EQ(vordane::CallLibraryFunction(c.library, c.function, c.argument), c.result);
        EXPECT_EQ(TakeLog(), c.log);
    }
}

// ---------------------------------------------------------------------------------------
// Font families

// The Japanese face the test machine has (fonts-ipafont-gothic), in Shift_JIS.
const std::string kIpaGothic = "IPA\x83S\x83V\x83\x62\x83N";           // "IPAゴシック"
const std::string kIpaPGothic = "IPA P\x83S\x83V\x83\x62\x83N";        // "IPA Pゴシック"

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST_F(SystemHelpersTest, FontFamiliesAreListedOnceAndFiltered)
{
    std::vector<std::string> all = {"already listed"};
    vordane::EnumerateFontFamilies(all, false, false, false, false);
    ASSERT_GT(all.size(), 1u);
    EXPECT_EQ(all[0], "already listed");
    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    const size_t count = all.size();
    vordane::EnumerateFontFamilies(all, false, false, false, false);
    EXPECT_EQ(all.size(), count);

    if (!Contains(all, kIpaGothic)) {
        GTEST_SKIP() << "the IPA Gothic fonts are not installed";
    }
    std::vector<std::string> japanese;
    vordane::EnumerateFontFamilies(japanese, false, true, false, true);
    EXPECT_TRUE(Contains(japanese, kIpaGothic));
    EXPECT_TRUE(Contains(japanese, kIpaPGothic));
    EXPECT_FALSE(Contains(japanese, "DejaVu Sans"));

    std::vector<std::string> fixed;
    vordane::EnumerateFontFamilies(fixed, false, true, true, true);
    EXPECT_TRUE(Contains(fixed, kIpaGothic));
    EXPECT_FALSE(Contains(fixed, kIpaPGothic));
}

} // namespace
