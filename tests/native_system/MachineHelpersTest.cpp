// The helpers about the program file, the file tree, the kernel and the processes of the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "classes/native/system/SystemHelpers.h"
#include "platform/os/Path.h"
#include "tests/support/GameFolder.h"

namespace fs = std::filesystem;
namespace platform = vordane::platform;

namespace {

const char kSjisHyo[] = "\x95\x5C"; // "表": its trail byte is a backslash

// ---------------------------------------------------------------------------------------
// The program file

TEST(MachineHelpersTest, TheModuleIsTheFileThisProcessRuns)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(self.string(), vordane::GetModulePath());
    EXPECT_EQ(self.parent_path().string(), vordane::GetModuleDirectory());
    // Counted among the processes by its file's name (other copies of the tests may run too).
    EXPECT_GE(vordane::CountProcessesByName(self.filename().string()), 1);
}

TEST(MachineHelpersTest, TheKernelAnswersForTheSystemVersionAndMemory)
{
    EXPECT_FALSE(vordane::IsWin9x());
    std::ifstream file("/proc/sys/kernel/osrelease");
    int expectedMajor = 0;
    int expectedMinor = 0;
    char dot = 0;
    ASSERT_TRUE(file >> expectedMajor >> dot >> expectedMinor);
    int32_t major = -1;
    int32_t minor = -1;
    ASSERT_FALSE(vordane::GetWindowsVersion(major, minor));
    EXPECT_EQ(expectedMajor, major);
    EXPECT_EQ(expectedMinor, minor);
    EXPECT_GT(vordane::GetMemoryStatus(), 0u);
}

TEST(MachineHelpersTest, TheLastErrorIsToldInWords)
{
    EXPECT_EQ(nullptr, std::fopen("/nonexistent-vordane-folder/file", "rb"));
    EXPECT_EQ("No such file or directory", vordane::GetLastErrorMessage());
    errno = EACCES;
    EXPECT_EQ("Permission denied", vordane::GetLastErrorMessage());
}

// ---------------------------------------------------------------------------------------
// ListFiles

// a.txt, B.TXT, c.png, link.txt -> a.txt, loop -> . (a directory link), notes.txt/inner.dat,
// pipe.txt (a named pipe), sub/d.txt, sub/deeper/e.txt, 表/x.txt and 表.txt.
class ListFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetFileNameCharsetKind(0);
        for (const char* name : {"a.txt", "B.TXT", "c.png", "notes.txt/inner.dat", "sub/d.txt", "sub/deeper/e.txt",
                                 "表/x.txt", "表.txt"}) {
            m_game.Write(name, name);
        }
        fs::create_symlink("a.txt", m_dir / "link.txt");
        fs::create_directory_symlink(".", m_dir / "loop");
        ASSERT_EQ(0, mkfifo((m_dir / "pipe.txt").c_str(), 0600));
    }

    std::vector<std::string> List(const std::string& path)
    {
        std::vector<std::string> files;
        vordane::ListFiles(path, files);
        return files;
    }

    vordane::test::GameFolder m_game{"list"};
    const fs::path m_dir{m_game.Path()};
};

TEST_F(ListFilesTest, PatternsAndDirectoriesListTheirFiles)
{
    const std::string hyo = kSjisHyo;
    struct Case {
        std::string path;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        // A directory that matches is listed whole; links to directories and pipes are left out.
        {"*.txt", {"B.TXT", "a.txt", "link.txt", "notes.txt\\inner.dat", hyo + ".txt"}},
        {"*",
         {"B.TXT", "a.txt", "c.png", "link.txt", "notes.txt\\inner.dat", "sub\\d.txt", "sub\\deeper\\e.txt",
          hyo + "\\x.txt", hyo + ".txt"}},
        {"*.PNG", {"c.png"}},
        {"*n*t*", {"link.txt", "notes.txt\\inner.dat"}},
        {"sub", {"sub\\d.txt", "sub\\deeper\\e.txt"}},
        {"sub\\", {"sub\\d.txt", "sub\\deeper\\e.txt"}},
        {"sub/*", {"sub/d.txt", "sub/deeper\\e.txt"}},
        {"SUB\\*.TXT", {"SUB\\d.txt"}},
        {"sub\\deeper\\*", {"sub\\deeper\\e.txt"}},
        {"a.txt", {"a.txt"}},
        {"A.TXT", {"A.TXT"}},
        {hyo, {hyo + "\\x.txt"}},
        {hyo + "\\*.txt", {hyo + "\\x.txt"}},
        {m_dir.string() + "/sub\\*.txt", {m_dir.string() + "/sub\\d.txt"}},
        // Only the last part may hold "*".
        {"s*\\d.txt", {}},
        {"pipe.txt", {}},
        {"missing", {}},
        {"missing\\*", {}},
        {"*.none", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.files, List(c.path));
    }
}

TEST_F(ListFilesTest, ResultsOpenAndAreAppendedToTheList)
{
    std::vector<std::string> files{"kept"};
    vordane::ListFiles("*", files);
    ASSERT_EQ(10u, files.size());
    EXPECT_EQ("kept", files[0]);
    for (size_t i = 1; i < files.size(); ++i) {
        FILE* file = platform::OpenGameFileForRead(files[i]);
        EXPECT_NE(nullptr, file) << files[i];
        if (file != nullptr) {
            fclose(file);
        }
    }
}

TEST_F(ListFilesTest, ADirectoryLinkNamedItselfIsListedOnceWithoutGoingRound)
{
    // Named directly, the link is followed once; inside it, it is not followed again.
    const std::vector<std::string> files = List("loop");
    EXPECT_EQ(9u, files.size());
    EXPECT_EQ("loop\\B.TXT", files.front());
}

TEST_F(ListFilesTest, NamesThatAreNoGameTextAreListedWithoutHarm)
{
    m_game.Write("odd/\xFF\xFE.bin", "not UTF-8");
    m_game.Write("odd/\xF0\x9F\x98\x80.bin", "no Shift_JIS form");
    m_game.Write("odd/plain.bin", "plain");
    const std::vector<std::string> files = List("odd\\*.bin");
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ("odd\\plain.bin", files[0]);
}

// ---------------------------------------------------------------------------------------
// Processes

// A copy of "sleep" under a Japanese file name that no other process has, started with a
// different name in its argument list. It lies beside the test program, where programs may run
// even on machines whose temporary folder forbids it.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string suffix = "-" + std::to_string(getpid());
        m_dir = fs::read_symlink("/proc/self/exe").parent_path() / ("process" + suffix);
        fs::create_directories(m_dir);
        m_fileName = "眠り" + suffix;
        m_sjisName = "\x96\xB0\x82\xE8" + suffix;
        m_decoyName = "vordane-decoy" + suffix;
        const fs::path sleep = fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
        m_program = (m_dir / m_fileName).string();
        fs::copy_file(sleep, m_program);
        fs::permissions(m_program, fs::perms::owner_all);
    }

    void TearDown() override
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Returns once the program runs: the pipe closes on a successful exec.
    void Start()
    {
        int ready[2];
        ASSERT_EQ(0, pipe2(ready, O_CLOEXEC));
        m_child = fork();
        ASSERT_GE(m_child, 0);
        if (m_child == 0) {
            const char* const argv[] = {m_decoyName.c_str(), "60", nullptr};
            execv(m_program.c_str(), const_cast<char* const*>(argv));
            const char failed = 1;
            (void)!write(ready[1], &failed, 1);
            _exit(127);
        }
        close(ready[1]);
        char byte = 0;
        const ssize_t got = read(ready[0], &byte, 1);
        close(ready[0]);
        ASSERT_EQ(0, got) << "the program did not start";
    }

    fs::path m_dir;
    std::string m_fileName;
    std::string m_sjisName;
    std::string m_decoyName;
    std::string m_program;
    pid_t m_child = -1;
};

TEST_F(ProcessTest, ProcessesAreCountedByTheirFileAndAliveUntilTheyEnd)
{
    EXPECT_EQ(0, vordane::CountProcessesByName(m_sjisName));
    Start();
    EXPECT_EQ(1, vordane::CountProcessesByName(m_sjisName)) << "the game's charset name of the file";
    EXPECT_EQ(0, vordane::CountProcessesByName(m_decoyName)) << "the name a process gives itself does not count";
    EXPECT_EQ(0, vordane::CountProcessesByName(m_sjisName.substr(0, 4)));
    EXPECT_EQ(0, vordane::CountProcessesByName(""));
    EXPECT_TRUE(vordane::IsProcessAlive(uint32_t(m_child)));

    // Ended but not yet reaped by its parent: no longer running.
    ASSERT_EQ(0, kill(m_child, SIGKILL));
    siginfo_t info{};
    ASSERT_EQ(0, waitid(P_PID, id_t(m_child), &info, WEXITED | WNOWAIT));
    EXPECT_FALSE(vordane::IsProcessAlive(uint32_t(m_child)));
    EXPECT_EQ(0, vordane::CountProcessesByName(m_sjisName));
    waitpid(m_child, nullptr, 0);
    EXPECT_FALSE(vordane::IsProcessAlive(uint32_t(m_child)));
    m_child = -1;
}

TEST_F(ProcessTest, AProcessThatRenamesItselfIsNotCountedUnderItsNewName)
{
    // Another program may call itself what it likes; only the file it runs counts.
    const std::string claimed = "vdn" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    m_child = fork();
    ASSERT_GE(m_child, 0);
    if (m_child == 0) {
        prctl(PR_SET_NAME, claimed.c_str());
        const char done = 1;
        (void)!write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    std::ifstream comm("/proc/" + std::to_string(m_child) + "/comm");
    std::string name;
    std::getline(comm, name);
    ASSERT_EQ(claimed, name);
    EXPECT_EQ(0, vordane::CountProcessesByName(claimed));
}

TEST(ProcessIdTest, OnlyIdsOfRunningProcessesAreAlive)
{
    EXPECT_TRUE(vordane::IsProcessAlive(uint32_t(getpid())));
    // A thread's id reaches /proc too, but names no process.
    std::atomic<pid_t> worker{0};
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    std::thread waiting([&] {
        worker = pid_t(syscall(SYS_gettid));
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
    });
    while (worker == 0) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(vordane::IsProcessAlive(uint32_t(worker.load())));
    (void)!write(ready[1], "x", 1);
    waiting.join();
    close(ready[0]);
    close(ready[1]);
    for (uint32_t id : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_FALSE(vordane::IsProcessAlive(id)) << id;
    }
}

} // namespace
