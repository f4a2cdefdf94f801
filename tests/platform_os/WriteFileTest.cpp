// The two ways the engine writes files (a stream into the file, a new file that replaces it),
// against a folder prepared by someone who wants the writes to land elsewhere: symbolic links in
// the file's own place, and a folder swapped for a link while a write is under way.
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace platform = vordane::platform;
namespace fs = std::filesystem;
using vordane::test::ReadFile;
using vordane::test::TempDir;

namespace {

// The mode bits of what stands at the path, a link not followed; -1 when nothing does.
int ModeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Sets when what stands at the path (a link not followed) was last written: seconds ago.
void SetAge(const std::string& path, int seconds)
{
    struct timespec now;
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    now.tv_sec -= seconds;
    const struct timespec times[2] = {now, now};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class WriteFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_game.PathOf("game"));
        m_victim = m_outside.Write("victim.txt", "the other file");
        // A link to nowhere yet: following it would make a file outside the folder.
        fs::create_symlink(m_outside.PathOf("made.txt"), Game("dangling"));
        fs::create_symlink(m_victim, Game("to-file"));
        m_game.Write("game/inside.txt", "inside");
        fs::create_symlink(Game("inside.txt"), Game("to-inside"));
    }

    std::string Game(const std::string& name) const { return m_game.PathOf("game/" + name); }

    // Only what the folder held before the writes, and no temporary file left behind.
    void ExpectOutsideUntouched() const
    {
        EXPECT_FALSE(m_outside.Exists("made.txt"));
        EXPECT_EQ(ReadFile(m_victim), "the other file");
        for (const auto& entry : fs::directory_iterator(m_game.PathOf("game"))) {
            EXPECT_EQ(entry.path().filename().string().rfind(".vordane-", 0), std::string::npos) << entry.path();
        }
    }

    TempDir m_game{"write-game"};
    TempDir m_outside{"write-outside"};
    std::string m_victim;
};

TEST_F(WriteFileTest, AStreamTakesTheLinksPlaceInsteadOfFollowingIt)
{
    for (const char* name : {"new.txt", "inside.txt", "dangling", "to-file", "to-inside"}) {
        SCOPED_TRACE(name);
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("game"), name, false, place), platform::FOLDER_OPENED);
        FILE* stream = platform::OpenFileForWriteAt(place);
        ASSERT_NE(stream, nullptr);
        std::fputs("written", stream);
        std::fclose(stream);
        EXPECT_FALSE(fs::is_symlink(Game(name)));
        EXPECT_EQ(ReadFile(Game(name)), "written");
    }
    fs::create_directory(Game("dir"));
    platform::FilePlace folder;
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("game"), "dir", false, folder), platform::FOLDER_OPENED);
    EXPECT_EQ(platform::OpenFileForWriteAt(folder), nullptr) << "a directory in the file's place";
    ExpectOutsideUntouched();
}

TEST_F(WriteFileTest, AReplacedFileTakesTheLinksPlaceInsteadOfFollowingIt)
{
    for (const char* name : {"dangling", "to-file", "to-inside", "inside.txt", "new.txt"}) {
        EXPECT_FALSE(platform::WriteFileAtomically(Game(name), {"new ", "bytes"})) << name;
        EXPECT_FALSE(fs::is_symlink(Game(name))) << name;
        EXPECT_EQ(ReadFile(Game(name)), "new bytes") << name;
    }
    ExpectOutsideUntouched();
}

// A file kept from other accounts stays so when it is replaced, and one shared within what the
// umask lets a new file have stays shared; only the permission bits pass on. A game's own download
// or save over its start script leaves it no program, and a save that came open to every account
// does not stay so: never more than a new file gets, never executable. Whatever it replaces, the
// owner may read and write the new file (a zip unpacks mode 000 as it was packed). A new file, and
// one in a link's place, get what the umask gives.
TEST_F(WriteFileTest, AReplacedFileKeepsItsPermissionsWithinWhatANewFileGets)
{
    ASSERT_EQ(chmod(m_victim.c_str(), 0600), 0);
    const struct {
        const char* name;
        mode_t mask;
        int before; // -1: no file there, or the link the fixture made
        int after;
    } cases[] = {
        {"private.dat", 022, 0600, 0600},
        {"group.dat", 022, 0640, 0640},
        {"shared.dat", 022, 0644, 0644},
        // Closed to its owner, as a zip may unpack it: open to them again, nothing more.
        {"read-only.dat", 022, 0400, 0600},
        {"unpacked-000.dat", 022, 0000, 0600},
        {"write-only.dat", 022, 0200, 0600},
        {"others-only.dat", 022, 0044, 0644},
        {"000-under-277.dat", 0277, 0000, 0400},
        {"team.dat", 002, 0664, 0664},
        {"new.dat", 022, -1, 0644},
        {"new-private.dat", 077, -1, 0600},
        {"to-file", 022, -1, 0644},
        // Wider than the umask lets a new file be, or executable.
        {"everyone.dat", 022, 0666, 0644},
        {"start.sh", 022, 0755, 0644},
        {"set-id", 022, 06755, 0644},
        {"shared-under-077.dat", 077, 0644, 0600},
        {"team-program", 002, 0775, 0664},
    };
    const mode_t saved = umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before >= 0) {
            m_game.Write(std::string("game/") + c.name, "old");
            ASSERT_EQ(chmod(Game(c.name).c_str(), static_cast<mode_t>(c.before)), 0);
        }
        umask(c.mask);
        const bool failed = platform::WriteFileAtomically(Game(c.name), {"new"});
        umask(022);
        EXPECT_FALSE(failed);
        EXPECT_EQ(ReadFile(Game(c.name)), "new");
        EXPECT_EQ(ModeOf(Game(c.name)), c.after);
    }
    umask(saved);
    EXPECT_EQ(ModeOf(m_victim), 0600);
    ExpectOutsideUntouched();
}

// A program killed while it writes (SIGKILL, or SIGTERM without a handler) leaves its temporary
// file: the next write into that folder removes it once nobody has written to it for an hour, and
// every file that may still be someone's stays: a live process's, one of a process id this machine
// does not run that is still being written (a sandboxed copy of the game, or another machine on a
// shared folder), anything not of the writer's exact name, anything but a regular file.
TEST_F(WriteFileTest, TemporaryFilesOfKilledWritersAreRemovedByTheNextWriteThere)
{
    fs::create_directory(Game("sub"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::AtomicFileWriter writer;
        if (!writer.Open(Game("keep.dat")) && !writer.Write("part of the body", 16)) {
            raise(SIGKILL);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string dead = std::to_string(child);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_game.PathOf("game"))) {
        if (entry.path().filename().string().rfind(".vordane-" + dead + "-", 0) == 0) {
            left.push_back(entry.path().filename().string());
        }
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadFile(Game(left[0])), "part of the body");

    const std::string mine = std::to_string(getpid());
    const int old = 61 * 60;
    const int fresh = 59 * 60;
    const struct {
        std::string name;
        const char* what; // "file", "link", "folder" or "pipe"
        int age;          // seconds since it was last written
        bool removed;
    } cases[] = {
        {left[0], "file", old, true},
        {".vordane-" + dead + "-4294967295.tmp", "file", old, true},
        {".vordane-" + dead + "-0.tmp", "file", 24 * 60 * 60, true},
        {".vordane-" + dead + "-2.tmp", "file", fresh, false},
        {".vordane-" + dead + "-3.tmp", "file", 0, false},
        {".vordane-" + dead + "-4.tmp", "file", -60, false},
        {".vordane-" + dead + "-7.tmp", "link", old, false},
        {".vordane-" + dead + "-8.tmp", "folder", old, false},
        {".vordane-" + dead + "-9.tmp", "pipe", old, false},
        {".vordane-" + mine + "-1.tmp", "file", old, false},
        {".vordane-" + std::to_string(getppid()) + "-1.tmp", "file", old, false},
        {".vordane-1-1.tmp", "file", old, false},
        {".vordane-0" + dead + "-1.tmp", "file", old, false},
        {".vordane-" + dead + "-01.tmp", "file", old, false},
        {".vordane-" + dead + "-.tmp", "file", old, false},
        {".vordane-" + dead + ".tmp", "file", old, false},
        {".vordane-" + dead + "-1.tmp~", "file", old, false},
        {".vordane-" + dead + "-4294967296.tmp", "file", old, false},
        {".vordane-0-1.tmp", "file", old, false},
        {".vordane-99999999999999999999-1.tmp", "file", old, false},
        {".vordane-probe-" + dead + "-1", "file", old, false},
        {".VORDANE-" + dead + "-1.TMP", "file", old, false},
        {"vordane-" + dead + "-1.tmp", "file", old, false},
        {"sub/.vordane-" + dead + "-1.tmp", "file", old, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        if (what == "file" && !fs::exists(Game(c.name))) {
            m_game.Write("game/" + c.name, "someone's");
        } else if (what == "link") {
            fs::create_symlink(m_victim, Game(c.name));
        } else if (what == "folder") {
            fs::create_directory(Game(c.name));
        } else if (what == "pipe") {
            ASSERT_EQ(mkfifo(Game(c.name).c_str(), 0600), 0);
        }
        SetAge(Game(c.name), c.age);
    }

    EXPECT_FALSE(platform::WriteFileAtomically(Game("keep.dat"), {"whole"}));
    EXPECT_EQ(ReadFile(Game("keep.dat")), "whole");
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(Game(c.name))), !c.removed) << c.name;
    }
    EXPECT_EQ(ReadFile(m_victim), "the other file");

    // Once a folder has been looked through, its later writes do not look again; another
    // folder is looked through at its own first write.
    m_game.Write("game/" + left[0], "later");
    SetAge(Game(left[0]), old);
    EXPECT_FALSE(platform::WriteFileAtomically(Game("keep.dat"), {"again"}));
    EXPECT_TRUE(fs::exists(Game(left[0])));
    EXPECT_FALSE(platform::WriteFileAtomically(Game("sub/keep.dat"), {"whole"}));
    EXPECT_FALSE(fs::exists(Game("sub/.vordane-" + dead + "-1.tmp")));
}

TEST_F(WriteFileTest, TheFolderIsTheOneOpenedEvenWhenItsPathIsSwappedForALinkMeanwhile)
{
    fs::create_directory(Game("slots"));
    platform::AtomicFileWriter writer;
    ASSERT_FALSE(writer.Open(Game("slots/a.dat")));
    ASSERT_FALSE(writer.Write("slot", 4));
    fs::rename(Game("slots"), Game("moved"));
    fs::create_directory_symlink(m_outside.Path(), Game("slots"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(ReadFile(Game("moved/a.dat")), "slot");
    EXPECT_FALSE(m_outside.Exists("a.dat"));
}

TEST_F(WriteFileTest, AWriteThatIsNotCommittedLeavesTheTargetAsItWas)
{
    {
        platform::AtomicFileWriter writer;
        ASSERT_FALSE(writer.Open(Game("inside.txt")));
        ASSERT_FALSE(writer.Write("half", 4));
    }
    EXPECT_EQ(ReadFile(Game("inside.txt")), "inside");
    fs::create_directory(Game("dir"));
    const struct {
        std::string path;
        const char* why;
    } refused[] = {
        {Game("dir"), "a directory in the target's place"},
        {Game("missing/x.dat"), "a folder that is not there"},
        {Game("x/"), "no file name"},
        {Game(".."), "no file name"},
        {"", "no path"},
    };
    for (const auto& c : refused) {
        platform::AtomicFileWriter writer;
        EXPECT_TRUE(writer.Open(c.path)) << c.why;
        EXPECT_TRUE(writer.Write("x", 1)) << c.why;
        EXPECT_TRUE(writer.Commit()) << c.why;
    }
    EXPECT_TRUE(fs::is_directory(Game("dir")));
    ExpectOutsideUntouched();
}

} // namespace
