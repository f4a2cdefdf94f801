/*
 * Checks named shared memory and named events: who may open them, what mode they get, how a signal
 * is held, and what happens to objects a dead creator left. The fixture prefixes every name with
 * the process id through SetSharedNamePrefix. It reads the objects' files under /dev/shm to check
 * their mode and whether they are there. Create and Open return true on failure, as the
 * ASSERT_FALSE calls show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/SharedObjects.h"
#include "tests/support/OtherAccount.h"

namespace vordane::platform {
namespace {

// Every name of this run carries the process id, so runs on one machine never meet; whatever a
// test leaves behind is removed at its end.
class SharedObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prefix = "vordane-test-" + std::to_string(getpid()) + "-";
        // The prefix is process-wide state, so TearDown sets it back to empty.
        SetSharedNamePrefix(m_prefix);
    }

    void TearDown() override
    {
        // Each name may have left a memory file, a semaphore file, or both, so both are unlinked;
        // unlinking a name that is not there only fails.
        for (const char* name : {"chan_map", "chan_server"}) {
            unlink(SystemFile(name).c_str());
            unlink(SystemFile(name, true).c_str());
        }
        SetSharedNamePrefix(std::string());
    }

    // Where Linux keeps the named objects.
    std::string SystemFile(const std::string& name, bool semaphore = false) const
    {
        // For prefix "vordane-test-123-" and name "chan_server", the semaphore's file is
        // /dev/shm/sem.vordane-test-123-chan_server, and the memory's file is the same without
        // "sem.".
        return std::string("/dev/shm/") + (semaphore ? "sem." : "") + m_prefix + name;
    }

    static int Mode(const std::string& path)
    {
        struct stat status;
        // Only the permission bits are kept. -1 stands for a file that is not found, which no mode
        // can equal.
        return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
    }

    std::string m_prefix;
};

TEST_F(SharedObjectsTest, TwoHandlesShareTheBytesAndTheCreatorRemovesTheName)
{
    SharedMemory created;
    ASSERT_FALSE(created.Create("chan_map", 64));
    SharedMemory opened;
    ASSERT_FALSE(opened.Open("chan_map"));

    uint32_t size = 0;
    uint8_t* view = created.Map(size);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(view[63], 0);
    // Four bytes carry the closing zero too, so the other handle can compare a C string.
    std::memcpy(view, "abc", 4);
    created.Unmap(view, size);

    uint32_t openedSize = 0;
    uint8_t* other = opened.Map(openedSize);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(openedSize, 64u);
    EXPECT_STREQ(reinterpret_cast<const char*>(other), "abc");
    opened.Unmap(other, openedSize);

    // The opening handle is closed first to show that the name survives it. Only closing the
    // creator removes the name, after which Open fails.
    opened.Close();
    SharedMemory again;
    EXPECT_FALSE(again.Open("chan_map")) << "closing the opening side leaves the name";
    again.Close();
    created.Close();
    EXPECT_TRUE(again.Open("chan_map")) << "closing the creating side removes it";
}

TEST_F(SharedObjectsTest, ObjectsAreOnlyTheOwnersWhateverTheFileModeMask)
{
    // With a mask of 0, a mode of 0600 can only come from the objects' own creation. The mask is
    // put back before any ASSERT can leave the test early.
    const mode_t previous = umask(0);
    SharedMemory memory;
    NamedEvent event;
    const bool memoryFailed = memory.Create("chan_map", 16);
    const bool eventFailed = event.Create("chan_server");
    umask(previous);
    ASSERT_FALSE(memoryFailed);
    ASSERT_FALSE(eventFailed);
    EXPECT_EQ(Mode(SystemFile("chan_map")), 0600);
    EXPECT_EQ(Mode(SystemFile("chan_server", true)), 0600);
}

TEST_F(SharedObjectsTest, AnotherUsersObjectIsNotOpened)
{
    SharedMemory created;
    ASSERT_FALSE(created.Create("chan_map", 16));
    // Only an administrator can hand the object to another user.
    if (chown(SystemFile("chan_map").c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
        // Handing the file to geteuid()+1 needs privilege; that user need not exist.
        GTEST_SKIP() << "objects cannot change hands here";
    }
    SharedMemory opened;
    EXPECT_TRUE(opened.Open("chan_map"));
    EXPECT_FALSE(opened.IsOpen());
}

TEST_F(SharedObjectsTest, AnotherUsersEventIsNotOpenedWhateverItsMode)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    // Another account makes the name first, open to everyone, as one that wants the signals
    // meant for this user's debugger would.
    const std::string name = "/" + m_prefix + "chan_server";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        umask(0);
        if (test::BecomeOtherAccount()) {
            _exit(1);
        }
        // O_EXCL makes sure the child made the name itself. Mode 0666 under umask 0 opens it to
        // all, as the mode check below confirms.
        sem_t* semaphore = sem_open(name.c_str(), O_CREAT | O_EXCL, 0666, 0);
        _exit(semaphore == SEM_FAILED ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Mode(SystemFile("chan_server", true)), 0666);

    NamedEvent opened;
    EXPECT_TRUE(opened.Open("chan_server"));
    EXPECT_FALSE(opened.IsOpen());

    // A link in our name's place to another user's semaphore is not followed either.
    unlink(SystemFile("chan_server", true).c_str());
    // Open must fail here too, not follow the link to /dev/null.
    ASSERT_EQ(symlink("/dev/null", SystemFile("chan_server", true).c_str()), 0);
    EXPECT_TRUE(opened.Open("chan_server"));
}

TEST_F(SharedObjectsTest, AnEventHoldsOneSignal)
{
    NamedEvent created;
    ASSERT_FALSE(created.Create("chan_server"));
    NamedEvent opened;
    ASSERT_FALSE(opened.Open("chan_server"));
    EXPECT_FALSE(opened.TryTake());
    // Two sets before any take leave one signal. Either handle can set, and the other can take.
    created.Set();
    created.Set();
    EXPECT_TRUE(opened.TryTake());
    EXPECT_FALSE(opened.TryTake()) << "a second set of a set event is not a second signal";
    opened.Set();
    EXPECT_TRUE(created.TryTake());
}

TEST_F(SharedObjectsTest, ACrashedCreatorsObjectsAreReplacedButALiveOnesAreNot)
{
    // The child leaves through _exit, so no destructor runs and its objects stay behind, with a
    // byte written and the signal set.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Creates, signals and ends without closing anything, as a crash would.
        SharedMemory memory;
        NamedEvent event;
        if (memory.Create("chan_map", 32) || event.Create("chan_server")) {
            _exit(1);
        }
        uint32_t size = 0;
        uint8_t* view = memory.Map(size);
        if (view == nullptr) {
            _exit(1);
        }
        view[0] = 'x';
        event.Set();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Mode(SystemFile("chan_map")), 0600) << "the crashed run left its objects";

    SharedMemory memory;
    // Create succeeds over the dead run's names. The 16-byte, zeroed memory and the empty event
    // show the old objects were replaced, not reopened.
    ASSERT_FALSE(memory.Create("chan_map", 16));
    NamedEvent event;
    ASSERT_FALSE(event.Create("chan_server"));
    uint32_t size = 0;
    uint8_t* view = memory.Map(size);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(view[0], 0) << "a fresh object, not the old one";
    memory.Unmap(view, size);
    EXPECT_FALSE(event.TryTake()) << "the old signal is gone";

    SharedMemory rival;
    // This process is now a live creator, so a second Create of the name fails while Open still
    // works.
    EXPECT_TRUE(rival.Create("chan_map", 16)) << "the live creator keeps its channel";
    SharedMemory opened;
    EXPECT_FALSE(opened.Open("chan_map"));
}

TEST_F(SharedObjectsTest, NamesThatAreNotOneWordAndEmptyObjectsFail)
{
    SharedMemory memory;
    NamedEvent event;
    // An empty name, one with a slash, one with an embedded zero and one of 300 bytes each fail
    // for both kinds and both calls.
    for (const std::string& name : {std::string(), std::string("a/b"), std::string("a\0b", 3), std::string(300, 'n')}) {
        EXPECT_TRUE(memory.Create(name, 16));
        EXPECT_TRUE(memory.Open(name));
        EXPECT_TRUE(event.Create(name));
        EXPECT_TRUE(event.Open(name));
    }
    EXPECT_TRUE(memory.Create("chan_map", 0));
    EXPECT_TRUE(memory.Open("chan_missing"));
    EXPECT_TRUE(event.Open("chan_missing"));
    uint32_t size = 7;
    // A handle that never opened maps to null and sets size to 0, overwriting the 7.
    EXPECT_EQ(memory.Map(size), nullptr);
    EXPECT_EQ(size, 0u);
}

} // namespace
} // namespace vordane::platform
