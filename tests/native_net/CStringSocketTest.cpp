/*
 * Tests the length-prefixed string exchange of CStringSocket, where each message is a decimal byte
 * count, one space and that many bytes. The table-driven test feeds Receive through a scripted
 * socket that hands out chunks. For each call it checks whether Receive failed, whether a reply
 * came out, that the reply is zero-terminated, and at the end the error code and how many chunks
 * were read. The fixture tests bind a loopback listener and run a one-connection server thread
 * from Serve. The client must be destroyed and the thread joined before m_request is read.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "classes/native/net/CStringSocket.h"
#include "platform/clock/Clock.h"
#include "platform/net/Socket.h"
#include "tests/native_net/ScriptedStringSocket.h"

namespace vordane {
namespace {

using test::ScriptedStringSocket;

// What one Receive call gives: a failure, nothing yet, or a reply.
struct Outcome {
    // Mirrors Receive's return value, which is true on failure.
    bool failed;
    // Empty when the call must hand out nothing; the loop then expects the output pointer to stay
    // null.
    std::optional<std::string> reply;
};
const Outcome kNothingYet{false, std::nullopt};
const Outcome kFailed{true, std::nullopt};
Outcome Reply(const std::string& text)
{
    return Outcome{false, text};
}

TEST(StringSocketTest, RepliesAreAssembledFromTheirChunks)
{
    struct Case {
        const char* name;
        std::deque<std::string> chunks;
        bool closeAtEnd;
        std::vector<Outcome> calls;
        int32_t errorCode; // after the last call
        // How many chunks ReceiveChunk handed out; for "3 abc4 wxyz" it stays 1, because the
        // second reply is parsed from bytes already buffered.
        int receives;
    };
    // Example: "1", "2 hello", " world!" gives count 12 only after the second chunk, and the 12
    // body bytes complete on the third, so the first two calls yield nothing.
    const Case cases[] = {
        {"a reply in three chunks",
         {"1", "2 hello", " world!"},
         false,
         {kNothingYet, kNothingYet, Reply("hello world!")},
         0,
         3},
        {"two replies in one chunk; the second without receiving",
         {"3 abc4 wxyz"},
         false,
         {Reply("abc"), Reply("wxyz")},
         0,
         1},
        {"an empty reply", {"0 "}, false, {Reply("")}, 0, 1},
        {"the space ends a chunk", {"4 ", "ab", "cd"}, false, {kNothingYet, kNothingYet, Reply("abcd")}, 0, 3},
        {"zero bytes in a body", {std::string("3 a\0b", 5)}, false, {Reply(std::string("a\0b", 3))}, 0, 1},
        {"nothing has arrived yet", {}, false, {kNothingYet, kNothingYet}, 0, 2},
        {"the server closes during the body: the shorter body is the reply",
         {"5 he"},
         true,
         {kNothingYet, Reply("he")},
         CStringSocket::ERROR_CLOSED,
         2},
        {"the server closes during the length digits",
         {"12"},
         true,
         {kNothingYet, kFailed},
         CStringSocket::ERROR_CLOSED,
         2},
        {"the server closes before anything", {}, true, {kFailed}, CStringSocket::ERROR_CLOSED, 1},
        {"length digits that never end",
         {std::string(15, '7'), std::string(15, '7')},
         false,
         {kNothingYet, kFailed},
         CStringSocket::ERROR_LENGTH_TEXT,
         2},
        {"a count beyond 32 bits waits for a body it will not get",
         {"99999999999999999999 x"},
         false,
         {kNothingYet},
         0,
         1},
    };
    for (const Case& c : cases) {
        // A fresh scripted socket per case, so bytes buffered by one case never reach the next.
        ScriptedStringSocket socket(c.chunks, c.closeAtEnd);
        for (size_t i = 0; i < c.calls.size(); ++i) {
            std::unique_ptr<char[]> text;
            int32_t length = -1;
            EXPECT_EQ(socket.Receive(text, &length), c.calls[i].failed) << c.name << ", call " << i;
            if (!c.calls[i].reply) {
                EXPECT_EQ(text, nullptr) << c.name << ", call " << i;
                continue;
            }
            // ASSERT rather than EXPECT, because the two checks below dereference the buffer.
            ASSERT_NE(text, nullptr) << c.name << ", call " << i;
            // Compared with the explicit length because bodies may contain zero bytes, as in the
            // "a\0b" case.
            EXPECT_EQ(std::string(text.get(), static_cast<size_t>(length)), *c.calls[i].reply) << c.name;
            // The reply buffer holds one byte past its length, and that byte must be zero.
            EXPECT_EQ(text[length], '\0') << c.name;
        }
        EXPECT_EQ(socket.GetErrorCode(), c.errorCode) << c.name;
        EXPECT_EQ(socket.receives, c.receives) << c.name;
    }
}

// A loopback listener; the test plays the server.
class StringSocketServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Binding to port 0 lets the system pick a free port, which GetLocalPort reads back into
        // m_port.
        m_listener = platform::CreateTcpSocket();
        ASSERT_NE(m_listener, platform::kNoSocket);
        ASSERT_FALSE(platform::BindSocket(m_listener, platform::kLoopbackAddress, 0));
        ASSERT_FALSE(platform::ListenOnSocket(m_listener, 4));
        ASSERT_FALSE(platform::GetLocalPort(m_listener, m_port));
    }
    void TearDown() override { platform::CloseSocket(m_listener); }

    // Accepts one connection, reads `count` bytes and answers with the pieces, one send each.
    std::thread Serve(size_t count, std::vector<std::string> pieces)
    {
        // pieces is captured by copy so the thread does not depend on the caller's vector.
        return std::thread([this, count, pieces]() {
            const int connection = accept(m_listener, nullptr, nullptr);
            std::string request;
            char buffer[256];
            // Reading stops once count bytes have come or the peer closes; a failed accept skips
            // reading but still stores an empty request.
            while (connection >= 0 && request.size() < count) {
                const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            // Written on the server thread; tests read it only after join.
            m_request = request;
            for (const std::string& piece : pieces) {
                // MSG_NOSIGNAL makes a send to an already closed client fail instead of raising
                // SIGPIPE in the test process.
                send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
            }
            if (connection >= 0) {
                // Lets the client read everything before the connection goes.
                char rest = 0;
                recv(connection, &rest, 1, 0);
                close(connection);
            }
        });
    }

    platform::SocketHandle m_listener = platform::kNoSocket;
    uint16_t m_port = 0;
    std::string m_request;
};

TEST_F(StringSocketServerTest, ARequestAndItsReplyGoOverTheConnectionWithTheirCounts)
{
    // Both modes run the same exchange; each pass needs its own server thread because Serve
    // accepts only one connection.
    for (const bool nonBlocking : {false, true}) {
        // 6 is the size of "4 ping"; the reply's count and body arrive split over two sends.
        std::thread server = Serve(6, {"6 po", "ng!!"});
        {
            // Scoped so the client closes before join, which ends the server's final recv.
            CStringSocket client("127.0.0.1", m_port);
            client.SetNonBlocking(nonBlocking);
            std::unique_ptr<char[]> reply;
            int32_t length = 0;
            // SendSync returns true on failure, so the error code is printed if it fails.
            EXPECT_FALSE(client.SendSync("ping", reply, &length)) << client.GetErrorCode();
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(std::string(reply.get(), static_cast<size_t>(length)), "pong!!");
        }
        server.join();
        EXPECT_EQ(m_request, "4 ping") << "the count, a space and the text, without a terminator";
    }
}

TEST_F(StringSocketServerTest, AServerThatNeverRepliesEndsAWaitAtTheDeadline)
{
    // The exchange's 1 ms sleeps move a virtual clock on, so the deadline passes at once.
    std::thread server = Serve(6, {});
    {
        // The virtual clock starts at real time so that the deadline arithmetic begins from a
        // plausible value.
        platform::VirtualClock clock(platform::NowMilliseconds());
        const uint32_t start = clock.Now();
        CStringSocket client("127.0.0.1", m_port);
        client.SetNonBlocking(true);
        std::unique_ptr<char[]> reply;
        // True means failure; no reply ever comes, so the wait must end by timeout.
        EXPECT_TRUE(client.SendSync("ping", reply));
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(client.GetErrorCode(), CClientSocket::ERROR_RECEIVE_TIMEOUT);
        // After the timeout the client is back to idle rather than left mid-exchange.
        EXPECT_EQ(client.GetState(), CClientSocket::STATE_IDLE);
        // Allows one 1 ms step past the deadline.
        EXPECT_LE(clock.Now() - start, CClientSocket::kBlockingExchangeDeadline + 1);
    }
    server.join();
}

TEST_F(StringSocketServerTest, SendingHelloWritesSevenBytes)
{
    // 7 bytes is "5 hello": the count, a space and the five letters.
    std::thread server = Serve(7, {});
    {
        CStringSocket client("127.0.0.1", m_port);
        EXPECT_FALSE(client.Send("hello"));
    }
    server.join();
    EXPECT_EQ(m_request, "5 hello");
}

} // namespace
} // namespace vordane
