/*
 * Runs both ends of a named channel in one process. A RecordingChannel made with a memory size is
 * the server, and one made with 0 opens the existing objects as a client. Each test gets a
 * pid-based name prefix, so its shared memory and events never meet those of another run. As the
 * assertions show, Send and Update return true when they refuse or find no connection. A client
 * writes one text at a time and holds the rest in its queue until a reply has been seen. The tests
 * also check that counts are clamped to the memory and that foreign or stale events are not
 * trusted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "classes/native/ipc/CProcessCommunication.h"
#include "platform/os/SharedObjects.h"
#include "tests/support/OtherAccount.h"

namespace vordane {
namespace {

// Both ends of a channel in one process: the memory and the events are shared by name all the
// same. The server records each request and answers "ok"; the client records each reply.
class RecordingChannel : public CProcessCommunication {
public:
    using CProcessCommunication::CProcessCommunication;

    std::vector<std::string> requests;
    std::vector<std::string> replies;

protected:
    // The answer is written over the request in the same buffer, and length is set to the answer's
    // size.
    void OnRequest(uint8_t* message, uint32_t& length) override
    {
        // Built with an explicit length, so an embedded or trailing zero byte stays part of the
        // recorded text.
        requests.emplace_back(reinterpret_cast<const char*>(message), length);
        std::memcpy(message, "ok", 2);
        length = 2;
    }
    void OnReply(const uint8_t* reply, uint32_t length) override
    {
        replies.emplace_back(reinterpret_cast<const char*>(reply), length);
    }
};

class ProcessCommunicationTest : public ::testing::Test {
protected:
    // Set before any channel is made, because every channel name gets this prefix.
    void SetUp() override { platform::SetSharedNamePrefix("vordane-test-" + std::to_string(getpid()) + "-"); }
    void TearDown() override { platform::SetSharedNamePrefix(std::string()); }
};

TEST_F(ProcessCommunicationTest, ATextGoesOverWithItsLengthAndEachReplyLetsTheNextOneGo)
{
    RecordingChannel server("Chan", 256);
    RecordingChannel client("Chan", 0);
    ASSERT_TRUE(server.IsConnected());
    ASSERT_TRUE(client.IsConnected());
    // A server only answers, so its Send is refused.
    EXPECT_TRUE(server.Send("x", 1)) << "a server does not send";

    // Two texts in one frame: the first is written at once, the second waits for its reply.
    EXPECT_FALSE(client.Send("abc", 4));
    EXPECT_FALSE(client.Send("de", 3));
    EXPECT_TRUE(client.IsAwaitingReply());
    // Only "de" waits, because "abc" was written at once.
    EXPECT_EQ(client.GetSendQueue().size(), 1u);

    EXPECT_FALSE(server.Update());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0], std::string("abc\0", 4));

    // The client's Update takes the "ok" reply, which frees the channel for the next text.
    EXPECT_FALSE(client.Update());
    ASSERT_EQ(client.replies.size(), 1u);
    EXPECT_EQ(client.replies[0], "ok");
    EXPECT_FALSE(client.IsAwaitingReply());
    server.Update();
    // The queue is only drained on a later Update, so the server still has just the one request.
    EXPECT_EQ(server.requests.size(), 1u) << "the second text is not written in the poll that saw the reply";

    // This poll writes "de" and waits again, leaving the queue empty.
    client.Update();
    EXPECT_TRUE(client.IsAwaitingReply());
    EXPECT_TRUE(client.GetSendQueue().empty());
    server.Update();
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1], std::string("de\0", 3));
}

TEST_F(ProcessCommunicationTest, AServerThatNeverRepliesLeavesEveryFurtherTextQueued)
{
    RecordingChannel server("Chan", 64);
    RecordingChannel client("Chan", 0);
    client.Send("one", 4);
    for (int frame = 0; frame < 3; ++frame) {
        client.Send("more", 5);
        client.Update();
    }
    EXPECT_TRUE(client.IsAwaitingReply());
    // "one" was written and never answered, so all three "more" texts are still queued.
    EXPECT_EQ(client.GetSendQueue().size(), 3u);
}

TEST_F(ProcessCommunicationTest, AClientOpenedBeforeTheServerStaysUnconnected)
{
    RecordingChannel client("Chan", 0);
    RecordingChannel server("Chan", 64);
    EXPECT_FALSE(client.IsConnected());
    // An unconnected client refuses to send, and its Update reports the same.
    EXPECT_TRUE(client.Send("a", 2));
    EXPECT_TRUE(client.Update());
    // The client does not reconnect once the server exists, so nothing reaches it.
    server.Update();
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(ProcessCommunicationTest, AChannelWhoseEventsAnotherUserMadeIsNotUsed)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    // The memory is the user's own; another account made the two events first, open to everyone,
    // to take the "message ready" signals and read what is sent.
    platform::SharedMemory memory;
    ASSERT_FALSE(memory.Create("Chan_map", 256));
    // The semaphore names the channel will look for, built from the same prefix SetUp set.
    const std::string prefix = "/vordane-test-" + std::to_string(getpid()) + "-";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With no mask, mode 0666 takes full effect and the events can be used by anyone.
        umask(0);
        // A true return means the switch failed, and the child exits with 1.
        if (test::BecomeOtherAccount()) {
            _exit(1);
        }
        for (const char* event : {"Chan_server", "Chan_client"}) {
            // O_EXCL makes the child fail if the event already exists, so "made" proves that the
            // other account created both.
            if (sem_open((prefix + event).c_str(), O_CREAT | O_EXCL, 0666, 0) == SEM_FAILED) {
                _exit(1);
            }
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The client is made before the unlinking so that it meets the foreign events. The events are
    // removed before the assert so that none are left behind if it fails.
    RecordingChannel client("Chan", 0);
    for (const char* event : {"Chan_server", "Chan_client"}) {
        sem_unlink((prefix + event).c_str());
    }
    ASSERT_TRUE(made);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.Send("log", 4));
    EXPECT_TRUE(client.Update());
}

TEST_F(ProcessCommunicationTest, AMessageLargerThanTheMemoryIsCutKeepingItsTerminator)
{
    // Of 12 bytes, the first 4 hold the count, leaving 8. The 17-byte text is therefore cut to
    // "0123456" plus a zero in place of its eighth byte.
    RecordingChannel server("Chan", 12);
    RecordingChannel client("Chan", 0);
    const std::string text = "0123456789abcdef";
    client.Send(text.c_str(), static_cast<uint32_t>(text.size() + 1));
    server.Update();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0], std::string("0123456\0", 8));
}

TEST_F(ProcessCommunicationTest, CountsWrittenByTheOtherSideNeverReachPastTheMemory)
{
    RecordingChannel server("Chan", 16);
    platform::SharedMemory memory;
    platform::NamedEvent serverEvent;
    platform::NamedEvent clientEvent;
    ASSERT_FALSE(memory.Open("Chan_map"));
    ASSERT_FALSE(serverEvent.Open("Chan_server"));
    ASSERT_FALSE(clientEvent.Open("Chan_client"));
    uint32_t size = 0;
    uint8_t* view = memory.Map(size);
    ASSERT_NE(view, nullptr);
    // Written straight into the count field at offset 0 as if the client had sent it.
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(view, &huge, 4);
    serverEvent.Set();
    server.Update();
    ASSERT_EQ(server.requests.size(), 1u);
    // The count is clamped to the 12 payload bytes (16 minus the 4-byte count) rather than read
    // past the memory.
    EXPECT_EQ(server.requests[0].size(), 12u);
    // The server still answered, so the client event was set.
    EXPECT_TRUE(clientEvent.TryTake());

    // The same toward a client: a reply count beyond the memory.
    RecordingChannel client("Chan", 0);
    client.Send("hi", 3);
    // The test takes the server signal itself, so it can fake the reply without the server.
    EXPECT_TRUE(serverEvent.TryTake());
    std::memcpy(view, &huge, 4);
    clientEvent.Set();
    client.Update();
    ASSERT_EQ(client.replies.size(), 1u);
    // The fake reply count is clamped to the same 12 bytes.
    EXPECT_EQ(client.replies[0].size(), 12u);
    memory.Unmap(view, size);
}

TEST_F(ProcessCommunicationTest, AReplySignalLeftByAnEndedClientIsNotTakenForTheNextOnesReply)
{
    RecordingChannel server("Chan", 64);
    {
        RecordingChannel ended("Chan", 0);
        ended.Send("first", 6);
        // The reply signal set here is left untaken when the ended client goes away.
        server.Update(); // answered, but the client is gone before it looks
    }
    RecordingChannel client("Chan", 0);
    client.Send("second", 7);
    client.Update();
    // The leftover signal is not taken as the reply to "second".
    EXPECT_TRUE(client.IsAwaitingReply());
    EXPECT_TRUE(client.replies.empty());
    server.Update();
    client.Update();
    ASSERT_EQ(client.replies.size(), 1u);
    // The reply belongs to "second", the last request the server recorded.
    EXPECT_EQ(server.requests.back(), std::string("second\0", 7));
}

} // namespace
} // namespace vordane
