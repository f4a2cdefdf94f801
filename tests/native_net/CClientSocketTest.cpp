#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <malloc.h>
#include <sys/socket.h>

#include "classes/native/net/CClientSocket.h"
#include "platform/clock/Clock.h"
#include "platform/net/Socket.h"

namespace vordane {
namespace {

// Reaches the receive size, which only shows in how much later receives ask for.
class ClientSocketProbe : public CClientSocket {
public:
    using CClientSocket::CClientSocket;
    int32_t ReceiveSize() const { return m_receiveSize; }
};

std::unique_ptr<char[]> Copy(const std::string& text)
{
    std::unique_ptr<char[]> buffer(new char[text.size()]);
    std::copy(text.begin(), text.end(), buffer.get());
    return buffer;
}

// A listening loopback socket; the test accepts and talks to the server side itself.
class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listener = platform::CreateTcpSocket();
        ASSERT_NE(m_listener, platform::kNoSocket);
        ASSERT_FALSE(platform::BindSocket(m_listener, platform::kLoopbackAddress, 0));
        ASSERT_FALSE(platform::ListenOnSocket(m_listener, 8));
        ASSERT_FALSE(platform::GetLocalPort(m_listener, m_port));
    }

    void TearDown() override
    {
        platform::CloseSocket(m_server);
        platform::CloseSocket(m_listener);
    }

    // Flushes until everything is sent (the loopback peer takes it at once).
    static void FlushAll(CClientSocket& client)
    {
        for (int attempt = 0; attempt < 10000 && client.GetPendingBytes() > 0; ++attempt) {
            ASSERT_FALSE(client.Flush()) << client.GetErrorCode();
            if (client.GetPendingBytes() > 0) {
                WaitWritable();
            }
        }
        ASSERT_EQ(client.GetPendingBytes(), 0);
    }

    // The connection attempt ends in the kernel; a short real pause lets it, whatever the load.
    static void WaitWritable() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    void Accept()
    {
        platform::SocketPoll entry;
        entry.socket = m_listener;
        entry.wantRead = true;
        ASSERT_EQ(platform::PollSockets(&entry, 1, 30000), 1);
        m_server = platform::AcceptConnection(m_listener, nullptr);
        ASSERT_NE(m_server, platform::kNoSocket);
    }

    std::string ServerReceive(size_t count)
    {
        std::string text;
        char buffer[4096];
        while (text.size() < count) {
            platform::SocketPoll entry;
            entry.socket = m_server;
            entry.wantRead = true;
            if (platform::PollSockets(&entry, 1, 30000) != 1) {
                break;
            }
            const int32_t n = platform::ReceiveFromSocket(m_server, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    void ServerSend(const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            const int32_t n =
                platform::SendOnSocket(m_server, text.data() + sent, static_cast<int32_t>(text.size() - sent));
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
    }

    // Receives on the non-blocking client until a buffer arrives or the peer closes.
    static bool ReceiveSomething(CClientSocket& client, std::unique_ptr<char[]>& buffer, int32_t& length)
    {
        for (int attempt = 0; attempt < 30000; ++attempt) {
            if (client.Receive(buffer, &length)) {
                return true;
            }
            if (buffer || client.GetState() == CClientSocket::STATE_IDLE) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    platform::SocketHandle m_listener = platform::kNoSocket;
    platform::SocketHandle m_server = platform::kNoSocket;
    uint16_t m_port = 0;
};

TEST_F(ClientSocketTest, ANonBlockingSendConnectsFirstAndSendsOnLaterFlushes)
{
    CClientSocket client("127.0.0.1", m_port);
    client.SetNonBlocking(true);
    EXPECT_FALSE(client.Send(Copy("hello"), 5));
    EXPECT_EQ(client.GetState(), CClientSocket::STATE_CONNECTING);
    EXPECT_EQ(client.GetPendingBytes(), 5);

    client.Enqueue(Copy(" world"), 6);
    EXPECT_EQ(client.GetPendingBytes(), 11);
    FlushAll(client);
    EXPECT_EQ(client.GetState(), CClientSocket::STATE_CONNECTED);
    Accept();
    EXPECT_EQ(ServerReceive(11), "hello world");
}

TEST_F(ClientSocketTest, ReceivingReportsNothingYetDataAndThePeersClose)
{
    ClientSocketProbe client("127.0.0.1", m_port);
    client.SetNonBlocking(true);
    std::unique_ptr<char[]> buffer;
    int32_t length = -1;
    EXPECT_TRUE(client.Receive(buffer, &length));  // not connected yet
    EXPECT_EQ(client.GetErrorCode(), CClientSocket::ERROR_NOT_CONNECTED);

    ASSERT_FALSE(client.Send(Copy("x"), 1));
    FlushAll(client);
    Accept();

    EXPECT_FALSE(client.Receive(buffer, &length));
    EXPECT_FALSE(buffer);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(client.GetErrorCode(), CClientSocket::ERROR_NOTHING_YET);

    // A receive that fills its buffer doubles the size asked next time.
    EXPECT_EQ(client.ReceiveSize(), 4095);
    ServerSend(std::string(4095, 'a'));
    ASSERT_FALSE(ReceiveSomething(client, buffer, length));
    ASSERT_TRUE(buffer);
    int32_t total = length;
    EXPECT_EQ(buffer[length], '\0');
    while (total < 4095) {
        ASSERT_FALSE(ReceiveSomething(client, buffer, length));
        total += length;
    }
    if (total == length) {  // it came in one receive
        EXPECT_EQ(client.ReceiveSize(), 8190);
    }

    platform::ShutdownSocket(m_server);
    ASSERT_FALSE(ReceiveSomething(client, buffer, length));
    EXPECT_FALSE(buffer);
    EXPECT_EQ(client.GetState(), CClientSocket::STATE_IDLE);
}

TEST_F(ClientSocketTest, AReceivedChunkKeepsOnlyWhatArrived)
{
    ClientSocketProbe client("127.0.0.1", m_port);
    client.SetNonBlocking(true);
    ASSERT_FALSE(client.Send(Copy("?"), 1));
    Accept();
    FlushAll(client);
    // A burst that fills receive after receive grows the receive size.
    const std::string burst(1 << 20, 'b');
    std::thread server([&] { ServerSend(burst); });
    size_t received = 0;
    std::unique_ptr<char[]> buffer;
    int32_t length = 0;
    while (received < burst.size()) {
        ASSERT_FALSE(ReceiveSomething(client, buffer, length));
        ASSERT_TRUE(buffer);
        received += static_cast<size_t>(length);
    }
    server.join();
    ASSERT_GT(client.ReceiveSize(), 4 * CClientSocket::kInitialReceiveSize);
    // A byte received after that is kept in a buffer of its own size, not the receive size:
    // a server sending a byte at a time must not make each one cost the whole size.
    ServerSend("x");
    ASSERT_FALSE(ReceiveSomething(client, buffer, length));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(length, 1);
    EXPECT_LT(malloc_usable_size(buffer.get()), 64u);
}

TEST_F(ClientSocketTest, ReceiveAtLeastJoinsChunksUntilTheMinimum)
{
    CClientSocket client("127.0.0.1", m_port);
    ASSERT_FALSE(client.Send(Copy("?"), 1));  // blocking: connected and sent on return
    EXPECT_EQ(client.GetState(), CClientSocket::STATE_CONNECTED);
    Accept();
    // Two sends, which usually arrive as two chunks.
    std::thread server([this] {
        ServerSend("abc");
        ServerSend("defg");
    });
    std::unique_ptr<char[]> buffer;
    int32_t length = 0;
    EXPECT_FALSE(client.ReceiveAtLeast(buffer, &length, 7));
    server.join();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::string(buffer.get()), "abcdefg");
    EXPECT_EQ(length, 7);
}

TEST_F(ClientSocketTest, ConnectionFailuresCarryTheirCodes)
{
    // A host name that cannot resolve: no socket, still idle, the data kept.
    CClientSocket unnamed("bad host", m_port);
    unnamed.SetNonBlocking(true);
    EXPECT_TRUE(unnamed.Send(Copy("x"), 1));
    EXPECT_EQ(unnamed.GetErrorCode(), CClientSocket::ERROR_RESOLVE);
    EXPECT_EQ(unnamed.GetSystemError(), platform::NETERR_HOST_NOT_FOUND);
    EXPECT_EQ(unnamed.GetState(), CClientSocket::STATE_IDLE);
    EXPECT_EQ(unnamed.GetPendingBytes(), 1);

    // A port nobody listens on any more.
    platform::CloseSocket(m_listener);
    m_listener = platform::kNoSocket;
    CClientSocket refused("127.0.0.1", m_port);
    refused.SetNonBlocking(true);
    bool failed = refused.Send(Copy("x"), 1);
    for (int attempt = 0; attempt < 10000 && !failed; ++attempt) {
        WaitWritable();
        failed = refused.Flush();
    }
    ASSERT_TRUE(failed);
    // A non-blocking connect always begins; the refusal shows when the socket is polled.
    EXPECT_EQ(refused.GetErrorCode(), CClientSocket::ERROR_CONNECTION_FAILED);
    EXPECT_EQ(refused.GetSystemError(), platform::NETERR_CONNREFUSED);
    EXPECT_EQ(refused.GetState(), CClientSocket::STATE_IDLE);
    // A failure that closes keeps the queue for the next connection.
    EXPECT_EQ(refused.GetPendingBytes(), 1);
}

TEST_F(ClientSocketTest, ANonBlockingSendThatStallsForTheTimeOutFails)
{
    // A small receive window (accepted connections inherit it), so that the send stalls soon.
    const int small = 4096;
    ASSERT_EQ(setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
    platform::VirtualClock clock;
    CClientSocket client("127.0.0.1", m_port);
    client.SetNonBlocking(true);
    client.SetTimeout(500);
    // More than the kernel's buffers hold while nobody reads.
    const int32_t size = 16 * 1024 * 1024;
    client.Enqueue(std::unique_ptr<char[]>(new char[size]()), size);
    bool failed = false;
    for (int attempt = 0; attempt < 100000 && !failed; ++attempt) {
        failed = client.Flush();
        clock.Advance(10);
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(client.GetErrorCode(), CClientSocket::ERROR_SEND_STALLED);
    EXPECT_EQ(client.GetState(), CClientSocket::STATE_IDLE);
}

} // namespace
} // namespace vordane
