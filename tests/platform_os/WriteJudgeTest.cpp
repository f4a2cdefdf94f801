// Every writer of the platform's files asks the judge in force right before it changes a place, with
// what it is for, and changes nothing the judge refuses: a replaced file, a stream, a removal, a
// rename, the tidying of a dead writer's temporary file, and each folder made on the way alike.
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "platform/os/WriteJudge.h"
#include "tests/support/KnownGuestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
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

// Refuses the names it is given, and notes every question.
class RecordingJudge : public platform::IWriteJudge {
public:
    explicit RecordingJudge(std::set<std::string> refused) : m_refused(std::move(refused))
    {
        m_before = platform::SetWriteJudge(this);
    }
    ~RecordingJudge() override { platform::SetWriteJudge(m_before); }

    bool RefusesWrite(int, const std::string& leaf, platform::WRITE_PURPOSE purpose) override
    {
        asked.emplace_back(leaf, purpose);
        return m_refused.count(leaf) != 0;
    }

    std::vector<std::pair<std::string, platform::WRITE_PURPOSE>> asked;

private:
    std::set<std::string> m_refused;
    platform::IWriteJudge* m_before;
};

class WriteJudgeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_folder.Write("kept.dat", "kept");
        m_folder.Write("free.dat", "free");
    }

    platform::FilePlace Place(const std::string& leaf)
    {
        platform::FilePlace place;
        EXPECT_EQ(platform::OpenPlaceBelow(m_folder.Path(), leaf, false, place), platform::FOLDER_OPENED);
        return place;
    }
    // The names in the folder, hidden ones too.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Opens kept.dat for the mode and closes it again; true on failure.
    bool OpenAt(const std::string& mode)
    {
        int error = 0;
        FILE* stream = platform::OpenFileAt(Place("kept.dat"), mode, error);
        return stream == nullptr || std::fclose(stream) != 0;
    }

    TempDir m_folder{"judged"};
};

TEST_F(WriteJudgeTest, EveryWriterAsksForItsPurposeAndChangesNothingRefused)
{
    struct Row {
        const char* what;
        platform::WRITE_PURPOSE purpose;
        // Writes to the leaf; true on failure.
        std::function<bool(WriteJudgeTest&, const std::string&)> write;
        // What the leaf holds after a write that went through; nullptr when it is gone.
        const char* written;
    };
    const Row rows[] = {
        {"a replaced file", platform::WRITE_SLOT,
         [](WriteJudgeTest& t, const std::string& leaf) {
             return platform::WriteFileAtomically(t.Place(leaf), {"new ", "bytes"}, platform::WRITE_SLOT);
         },
         "new bytes"},
        {"a writer by its native path", platform::WRITE_FILE,
         [](WriteJudgeTest& t, const std::string& leaf) {
             platform::AtomicFileWriter writer;
             return writer.Open(t.m_folder.PathOf(leaf)) || writer.Write("new", 3) || writer.Commit();
         },
         "new"},
        {"a stream", platform::WRITE_FILE,
         [](WriteJudgeTest& t, const std::string& leaf) {
             FILE* stream = platform::OpenFileForWriteAt(t.Place(leaf));
             if (stream == nullptr) {
                 return true;
             }
             std::fputs("streamed", stream);
             return std::fclose(stream) != 0;
         },
         "streamed"},
        {"a removal", platform::WRITE_REMOVE,
         [](WriteJudgeTest& t, const std::string& leaf) { return platform::RemoveFileAt(t.Place(leaf)); }, nullptr},
        {"a seal's removal", platform::WRITE_SEAL,
         [](WriteJudgeTest& t, const std::string& leaf) {
             return platform::RemoveFileAt(t.Place(leaf), platform::WRITE_SEAL);
         },
         nullptr},
        {"a rename", platform::WRITE_RENAME,
         [](WriteJudgeTest& t, const std::string& leaf) {
             bool taken = false;
             return platform::RenameWithoutReplacingAt(t.Place(leaf), leaf + ".aside", taken);
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_folder.Write("kept.dat", "kept");
        m_folder.Write("free.dat", "free");
        fs::remove(m_folder.PathOf("free.dat.aside"));
        RecordingJudge judge({"kept.dat"});
        const std::set<std::string> names = Names();
        EXPECT_TRUE(row.write(*this, "kept.dat"));
        EXPECT_EQ(ReadFile(m_folder.PathOf("kept.dat")), "kept");
        // No temporary file is left behind, and nothing else appeared.
        EXPECT_EQ(names, Names());
        ASSERT_FALSE(judge.asked.empty());
        EXPECT_EQ(judge.asked.back(), std::make_pair(std::string("kept.dat"), row.purpose));

        EXPECT_FALSE(row.write(*this, "free.dat"));
        if (row.written != nullptr) {
            EXPECT_EQ(ReadFile(m_folder.PathOf("free.dat")), row.written);
        } else {
            EXPECT_FALSE(fs::exists(m_folder.PathOf("free.dat")));
        }
    }
}

// Every writer tells what it changed, once it has changed it, so that outside a stranger's playthrough
// a file the player's own play wrote over, removed or renamed is no longer taken for a guest's; a
// read, a refused change and a seal (the teller's own) tell nothing.
TEST_F(WriteJudgeTest, EveryWriterTellsWhatItChangedOnceItIsChanged)
{
    const struct {
        const char* what;
        // Writes to kept.dat; true on failure.
        std::function<bool(WriteJudgeTest&)> write;
        std::vector<std::string> told;
    } rows[] = {
        {"a replaced file",
         [](WriteJudgeTest& t) { return platform::WriteFileAtomically(t.Place("kept.dat"), {"new"}, platform::WRITE_PICTURE); },
         {"kept.dat"}},
        {"a stream",
         [](WriteJudgeTest& t) {
             FILE* stream = platform::OpenFileForWriteAt(t.Place("kept.dat"));
             return stream == nullptr || std::fclose(stream) != 0;
         },
         {"kept.dat"}},
        {"a file opened to append", [](WriteJudgeTest& t) { return t.OpenAt("a"); }, {"kept.dat"}},
        {"a file opened to update", [](WriteJudgeTest& t) { return t.OpenAt("r+"); }, {"kept.dat"}},
        {"a file opened to read", [](WriteJudgeTest& t) { return t.OpenAt("rb"); }, {}},
        {"a removal", [](WriteJudgeTest& t) { return platform::RemoveFileAt(t.Place("kept.dat")); }, {"kept.dat"}},
        {"a removal as the C library's",
         [](WriteJudgeTest& t) {
             int error = 0;
             return platform::RemoveAt(t.Place("kept.dat"), error);
         },
         {"kept.dat"}},
        {"a seal's removal",
         [](WriteJudgeTest& t) { return platform::RemoveFileAt(t.Place("kept.dat"), platform::WRITE_SEAL); }, {}},
        {"a rename over another",
         [](WriteJudgeTest& t) {
             int error = 0;
             return platform::RenameAt(t.Place("kept.dat"), t.Place("free.dat"), error);
         },
         {"kept.dat", "free.dat"}},
        {"a rename aside",
         [](WriteJudgeTest& t) {
             std::string aside;
             return platform::RenameAsideAt(t.Place("kept.dat"), ".unknown", aside);
         },
         {"kept.dat"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* leaf : {"kept.dat.unknown", "free.dat"}) {
            fs::remove(m_folder.PathOf(leaf));
        }
        m_folder.Write("kept.dat", "kept");
        m_folder.Write("free.dat", "free");
        {
            // Refused: nothing changed, nothing told.
            RecordingJudge judge({"kept.dat", "free.dat"});
            vordane::test::KnownGuestFiles guests({"kept.dat", "free.dat"});
            if (!row.told.empty()) {
                EXPECT_TRUE(row.write(*this));
            }
            EXPECT_TRUE(guests.changed.empty());
        }
        vordane::test::KnownGuestFiles guests({"kept.dat", "free.dat"});
        EXPECT_FALSE(row.write(*this));
        EXPECT_EQ(row.told, guests.changed);
    }
}

// Every road that makes folders on the way to a place asks for each folder it would make, before it
// makes it; a refused one is not made, nor anything below it. A folder that is there is entered
// without a question.
TEST_F(WriteJudgeTest, EveryFolderMadeOnTheWayIsJudgedFirst)
{
    typedef std::pair<std::string, platform::WRITE_PURPOSE> Question;
    const struct {
        const char* what;
        std::function<platform::FOLDER_RESULT(const std::string& root)> reach;
    } roads[] = {
        {"a place", [](const std::string& root) {
             platform::FilePlace place;
             return platform::OpenPlaceBelow(root, "a/b/x.dat", true, place);
         }},
        {"a folder", [](const std::string& root) {
             platform::HeldFolder folder;
             return platform::OpenFolderBelow(root, "a/b", true, folder);
         }},
        {"a folder of a native path", [](const std::string& root) {
             platform::HeldFolder folder;
             return platform::MakeFolder(root + "/a/b", folder);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        fs::remove_all(m_folder.PathOf("a"));
        {
            RecordingJudge judge({"a"});
            EXPECT_EQ(road.reach(m_folder.Path()), platform::FOLDER_DENIED);
            EXPECT_EQ(judge.asked, (std::vector<Question>{{"a", platform::WRITE_FOLDER}}));
            EXPECT_FALSE(fs::exists(m_folder.PathOf("a")));
        }
        {
            RecordingJudge judge({"b"});
            EXPECT_EQ(road.reach(m_folder.Path()), platform::FOLDER_DENIED);
            EXPECT_EQ(judge.asked, (std::vector<Question>{{"a", platform::WRITE_FOLDER}, {"b", platform::WRITE_FOLDER}}));
            EXPECT_TRUE(fs::is_directory(m_folder.PathOf("a")));
            EXPECT_FALSE(fs::exists(m_folder.PathOf("a/b")));
        }
        {
            RecordingJudge judge({});
            EXPECT_EQ(road.reach(m_folder.Path()), platform::FOLDER_OPENED);
            EXPECT_TRUE(fs::is_directory(m_folder.PathOf("a/b")));
        }
        RecordingJudge judge({"a", "b"});
        EXPECT_EQ(road.reach(m_folder.Path()), platform::FOLDER_OPENED);
        EXPECT_TRUE(judge.asked.empty());
    }
}

// The first write into a folder tidies the temporary files dead writers left: a file the judge does not
// let go stays where it is.
TEST_F(WriteJudgeTest, ADeadWritersTemporaryFileStaysWhereTheJudgeRefusesItsRemoval)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string left = ".vordane-" + std::to_string(child) + "-1.tmp";
    const std::string path = m_folder.Write(left, "someone's");
    struct timespec old;
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &old), 0);
    old.tv_sec -= 2 * 60 * 60;
    const struct timespec times[2] = {old, old};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    RecordingJudge judge({left});
    EXPECT_FALSE(platform::WriteFileAtomically(Place("free.dat"), {"written"}));
    EXPECT_EQ(ReadFile(path), "someone's");
    EXPECT_NE(std::find(judge.asked.begin(), judge.asked.end(), std::make_pair(left, platform::WRITE_REMOVE)),
              judge.asked.end());
}

} // namespace
