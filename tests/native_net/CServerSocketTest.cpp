// The server socket over the loopback interface with echoing actors: the test is the peer, and
// polls the server between its own sends and receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "classes/native/net/CActor.h"
#include "classes/native/net/CActorFactory.h"
#include "classes/native/net/CServerSocket.h"
#include "platform/net/Socket.h"
#include "tests/support/OtherAccount.h"

namespace vordane {
namespace {

// Answers every byte it receives with kAnswerSize bytes, as a short request for a large page
// is answered.
class AnsweringActor : public CActor {
public:
    static const int32_t kAnswerSize = 1000;

    using CActor::CActor;
    bool OnReceive(const char*, int32_t length) override
    {
        for (int32_t i = 0; i < length; ++i) {
            std::unique_ptr<char[]> answer(new char[kAnswerSize]);
            std::memset(answer.get(), 'a', kAnswerSize);
            Enqueue(std::move(answer), kAnswerSize);
        }
        return false;
    }
};

class AnsweringFactory : public CActorFactory {
public:
    CActor* Create(platform::SocketHandle socket, const std::string& peerAddress) override
    {
        return new AnsweringActor(socket, peerAddress);
    }
};

// Counts the actors it makes: an actor is the only reader of a connection.
class CountingFactory : public CActorFactory {
public:
    CActor* Create(platform::SocketHandle socket, const std::string& peerAddress) override
    {
        ++m_created;
        return CActorFactory::Create(socket, peerAddress);
    }
    int m_created = 0;
};

class ServerSocketTest : public ::testing::Test {
protected:
    void SetUp() override { Serve(std::make_shared<CActorFactory>()); }

    void Serve(std::shared_ptr<CActorFactory> factory)
    {
        m_server = std::make_unique<CServerSocket>(std::move(factory), 0);
        m_server->Update();
        ASSERT_TRUE(m_server->IsListening());
        m_port = m_server->GetListeningPort();
        ASSERT_NE(m_port, 0);
    }

    // A blocking connection from address to the server's port; -1 when refused. A receive
    // buffer size above 0 is set before the connection is made.
    int Connect(uint32_t address = platform::kLoopbackAddress, int receiveBuffer = 0) const
    {
        const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(m_port);
        where.sin_addr.s_addr = htonl(address);
        if (connect(peer, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) != 0) {
            close(peer);
            return -1;
        }
        return peer;
    }

    // Polls the server until the peer has received `count` bytes (or its connection ended).
    std::string ReceiveWhilePolling(int peer, size_t count)
    {
        std::string text;
        for (int round = 0; round < 3000 && text.size() < count; ++round) {
            m_server->Update();
            platform::SocketPoll entry;
            entry.socket = peer;
            entry.wantRead = true;
            if (platform::PollSockets(&entry, 1, 10) == 1) {
                char buffer[4096];
                const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                text.append(buffer, static_cast<size_t>(n));
            }
        }
        return text;
    }

    // Polls until the server holds `count` connections.
    void PollUntilActors(size_t count)
    {
        for (int round = 0; round < 3000 && m_server->GetActors().size() != count; ++round) {
            m_server->Update();
            platform::SocketPoll none;
            platform::PollSockets(&none, 0, 1);
        }
        ASSERT_EQ(m_server->GetActors().size(), count);
    }

    std::unique_ptr<CServerSocket> m_server;
    uint16_t m_port = 0;
};

TEST_F(ServerSocketTest, EachConnectionIsServedByItsOwnActor)
{
    const int first = Connect();
    const int second = Connect();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_EQ(send(first, "one", 3, 0), 3);
    ASSERT_EQ(send(second, "two!", 4, 0), 4);
    EXPECT_EQ(ReceiveWhilePolling(first, 3), "one");
    EXPECT_EQ(ReceiveWhilePolling(second, 4), "two!");
    ASSERT_EQ(m_server->GetActors().size(), 2u);
    EXPECT_EQ(m_server->GetActors().begin()->second->GetPeerAddress(), "127.0.0.1");

    close(first);
    PollUntilActors(1);
    // A large echo goes out in as many polls as the socket needs.
    const std::string large(300000, 'z');
    size_t sent = 0;
    std::string echoed;
    for (int round = 0; round < 20000 && echoed.size() < large.size(); ++round) {
        if (sent < large.size()) {
            const ssize_t n = send(second, large.data() + sent, large.size() - sent, MSG_DONTWAIT);
            sent += n > 0 ? static_cast<size_t>(n) : 0;
        }
        m_server->Update();
        char buffer[65536];
        const ssize_t n = recv(second, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            echoed.append(buffer, static_cast<size_t>(n));
        } else {
            platform::SocketPoll none;
            platform::PollSockets(&none, 0, 1);
        }
    }
    EXPECT_EQ(echoed.size(), large.size());
    EXPECT_EQ(echoed, large);
    close(second);
    PollUntilActors(0);
}

TEST_F(ServerSocketTest, AConnectionIsReadNoFurtherWhileItsAnswersPileUpUnread)
{
    Serve(std::make_shared<AnsweringFactory>());
    // A peer that takes little at a time, so that the answers cannot hide in its socket's buffer.
    const int peer = Connect(platform::kLoopbackAddress, 4096);
    ASSERT_GE(peer, 0);
    const size_t requests = 30000;
    const std::string bytes(requests, 'r');
    size_t sent = 0;
    uint64_t most = 0;
    const auto sendAndPoll = [&]() {
        if (sent < bytes.size()) {
            const ssize_t n = send(peer, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT);
            sent += n > 0 ? static_cast<size_t>(n) : 0;
        }
        m_server->Update();
        for (const auto& actor : m_server->GetActors()) {
            most = std::max(most, actor.second->GetUnsentBytes());
        }
    };
    for (int round = 0; round < 300; ++round) {
        sendAndPoll();
    }
    EXPECT_LE(most, CActor::kMostUnsentBytes + uint64_t(CActor::kReceiveSize) * AnsweringActor::kAnswerSize);

    // Once the peer reads, the rest of the requests is read and answered, none lost.
    const int larger = 1 << 20;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &larger, sizeof larger);
    uint64_t received = 0;
    const uint64_t expected = uint64_t(requests) * AnsweringActor::kAnswerSize;
    for (int round = 0; round < 100000 && received < expected; ++round) {
        sendAndPoll();
        char buffer[65536];
        ssize_t n = 0;
        while ((n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            received += static_cast<uint64_t>(n);
        }
        platform::SocketPoll none;
        platform::PollSockets(&none, 0, 1);
    }
    EXPECT_EQ(sent, requests);
    EXPECT_EQ(received, expected);
    close(peer);
}

TEST_F(ServerSocketTest, AnotherAccountsConnectionsAreClosedUnreadAndTakeNoPlace)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    const auto factory = std::make_shared<CountingFactory>();
    Serve(factory);
    // As many connections as the server looks at in a poll, each with a request and its body.
    const int count = CServerSocket::kSocketsPerSet;
    test::OtherAccountClient other;
    ASSERT_FALSE(
        other.Start(m_port, count, "POST /lua/f HTTP/1.1\r\nContent-Length: 4000\r\n\r\n" + std::string(4000, 'b')));
    const auto poll = [this] { m_server->Update(); };
    ASSERT_FALSE(other.AwaitConnected(poll));
    EXPECT_EQ(other.AwaitEnds(count, poll), count) << "every connection ended by the server";
    EXPECT_EQ(factory->m_created, 0) << "no actor, so not a byte read";
    EXPECT_TRUE(m_server->GetActors().empty());

    // The user's own connection is served as ever.
    const int peer = Connect();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(send(peer, "mine", 4, 0), 4);
    EXPECT_EQ(ReceiveWhilePolling(peer, 4), "mine");
    EXPECT_EQ(factory->m_created, 1);
    close(peer);
}

TEST_F(ServerSocketTest, OnlyTheLoopbackAddressIsListenedOn)
{
    // 127.0.0.2 is this machine too: a server on every local address would take it.
    const int peer = Connect(0x7F000002u);
    EXPECT_EQ(peer, -1);
    if (peer >= 0) {
        close(peer);
    }
}

TEST_F(ServerSocketTest, ClosingDropsEveryConnectionAndTheNextPollListensAgain)
{
    const int peer = Connect();
    ASSERT_GE(peer, 0);
    PollUntilActors(1);
    m_server->Close();
    EXPECT_FALSE(m_server->IsListening());
    EXPECT_TRUE(m_server->GetActors().empty());
    char byte = 0;
    EXPECT_EQ(recv(peer, &byte, 1, 0), 0) << "the peer sees the connection end";
    close(peer);

    EXPECT_TRUE(m_server->Update()) << "nothing served";
    EXPECT_TRUE(m_server->IsListening());
}

TEST_F(ServerSocketTest, APortInUseIsAFailureAndLaterPollsTryAgain)
{
    CServerSocket second(std::make_shared<CActorFactory>(), m_port);
    EXPECT_TRUE(second.Update());
    EXPECT_EQ(second.GetErrorCode(), CServerSocket::ERROR_BIND);
    EXPECT_EQ(second.GetSystemError(), platform::NETERR_ADDRINUSE);
    EXPECT_FALSE(second.IsListening());

    m_server.reset();
    second.Update();
    EXPECT_TRUE(second.IsListening());
}

} // namespace
} // namespace vordane
