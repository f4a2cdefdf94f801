/*
 * Tests the platform socket layer in three parts: the translation of errno values and resolver
 * results into fixed network error numbers, strict dotted-address parsing with formatting and name
 * resolution, and real connections over loopback. The loopback tests share a fixture whose SetUp
 * opens a listening socket on a kernel-chosen port. Connect() adds a non-blocking client and its
 * accepted server end, and tests that use m_client or m_server call it first. Calls report failure
 * by returning true, -1 or kNoSocket and leave a number for GetLastNetError. Tests zero that
 * number with SetLastNetError(0) first, so a stale value cannot pass the check.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <string>

#include "platform/net/Socket.h"

namespace vordane::platform {
namespace {

// ---- Error numbers ------------------------------------------------------------------------

TEST(NetErrorTest, ErrnoBecomesTheHomePlatformNumber)
{
    // Each errno value maps to the number expected back. The EPIPE and ECONNRESET rows share one
    // result, so a send to a reset peer reads the same whichever of the two errno values the
    // kernel gives.
    const struct {
        int errnoValue;
        int32_t expected;
    } cases[] = {
        {0, NETERR_NONE},
        {EAGAIN, 10035},
        {EINPROGRESS, 10035},  // a pending connect is the would-block condition there
        {ECONNREFUSED, 10061},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ETIMEDOUT, 10060},
        {EADDRINUSE, 10048},
        {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},
        {ENOTCONN, 10057},
        {EMFILE, 10024},
        {EINTR, 10004},
        {EINVAL, 10022},
        {ENOTSOCK, 10038},
        {EISDIR, EISDIR},  // no counterpart: passed through, below 10000
    };
    for (const auto& c : cases) {
        // strerror names the errno in a failure message, since the numbers alone are hard to read.
        EXPECT_EQ(NetErrorFromErrno(c.errnoValue), c.expected) << std::strerror(c.errnoValue);
    }
}

TEST(NetErrorTest, ResolverResultsBecomeHostErrors)
{
    // A zero resolver result is success and stays 0, whatever errno is passed.
    EXPECT_EQ(NetErrorFromResolver(0, 0), 0);
    EXPECT_EQ(NetErrorFromResolver(EAI_NONAME, 0), 11001);
    EXPECT_EQ(NetErrorFromResolver(EAI_AGAIN, 0), 11002);
    EXPECT_EQ(NetErrorFromResolver(EAI_FAIL, 0), 11003);
    // A memory failure maps into the 10000 range rather than the 11000 host-error range of the
    // lookups above.
    EXPECT_EQ(NetErrorFromResolver(EAI_MEMORY, 0), 10055);
    // With EAI_SYSTEM the second argument is used as an errno, so ECONNREFUSED gives the same
    // 10061 as in the errno table.
    EXPECT_EQ(NetErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
}

// ---- Addresses ----------------------------------------------------------------------------

TEST(NetAddressTest, DottedAddressesParseStrictly)
{
    // fails is the expected return value: true means the text is rejected. Rejected texts include
    // spaces at either end, empty parts, a fifth part, a part over 255, a sign, and four digits in
    // a part even when their value is small.
    const struct {
        const char* text;
        bool fails;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", false, 0x7F000001u},
        {"0.0.0.0", false, 0},
        {"255.255.255.255", false, 0xFFFFFFFFu},
        {"10.1.2.3", false, 0x0A010203u},
        {"256.0.0.1", true, 0},
        {"1.2.3", true, 0},
        {"1.2.3.4.5", true, 0},
        {"1.2.3.4 ", true, 0},
        {" 1.2.3.4", true, 0},
        {"1..3.4", true, 0},
        {"1.2.3.0004", true, 0},
        {"a.b.c.d", true, 0},
        {"", true, 0},
        {"-1.2.3.4", true, 0},
    };
    for (const auto& c : cases) {
        // The sentinel is set before each parse, so a rejected text must leave the output
        // untouched and an accepted one must overwrite it.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ParseDottedAddress(c.text, address), c.fails) << c.text;
        EXPECT_EQ(address, c.fails ? 0xDEADBEEF : c.address) << c.text;
    }
    // The most significant byte is printed first: 0xC0A80A01 splits into C0, A8, 0A, 01, which is
    // 192, 168, 10, 1.
    EXPECT_EQ(FormatDottedAddress(0xC0A80A01u), "192.168.10.1");
}

TEST(NetAddressTest, ResolvesDottedAndNamedHostsAndRefusesBadNames)
{
    uint32_t address = 0;
    EXPECT_FALSE(ResolveAddress("192.0.2.7", address));
    EXPECT_EQ(address, 0xC0000207u);
    EXPECT_FALSE(ResolveAddress("localhost", address));
    EXPECT_EQ(address >> 24, 127u);

    // Names that no resolver accepts fail at once, without asking a name server.
    for (const std::string& bad : {std::string(), std::string("bad host"), std::string("a..b"),
                                   std::string("local\0host", 10)}) {
        // The error is zeroed first, so the range check below sees only this call's error. The
        // last name holds an embedded NUL within its 10 bytes.
        SetLastNetError(0);
        EXPECT_TRUE(ResolveAddress(bad, address)) << bad;
        EXPECT_GE(GetLastNetError(), 11001) << bad;
        EXPECT_LE(GetLastNetError(), 11004) << bad;
    }
}

// ---- Connections over the loopback interface -----------------------------------------------

// A listening socket on an ephemeral loopback port, closed with the fixture.
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listener = CreateTcpSocket();
        ASSERT_NE(m_listener, kNoSocket);
        // Reuse is set before binding, as the option only affects binds made after it.
        ASSERT_FALSE(SetReuseAddress(m_listener, true));
        // Port 0 lets the kernel pick a free port, and GetLocalPort reads it back into m_port. A
        // zero there would mean no port was read.
        ASSERT_FALSE(BindSocket(m_listener, kLoopbackAddress, 0));
        ASSERT_FALSE(ListenOnSocket(m_listener, 16));
        ASSERT_FALSE(GetLocalPort(m_listener, m_port));
        ASSERT_NE(m_port, 0);
    }

    void TearDown() override
    {
        // All three handles go to CloseSocket whether or not the test opened them, so m_client and
        // m_server stay kNoSocket until Connect sets them.
        for (SocketHandle socket : {m_client, m_server, m_listener}) {
            CloseSocket(socket);
        }
    }

    // A non-blocking client connected to the listener, and the accepted server side.
    void Connect()
    {
        m_client = CreateTcpSocket();
        ASSERT_NE(m_client, kNoSocket);
        // Non-blocking, StartConnect may finish at once or be pending. Waiting for writability
        // covers both cases, and a pending error of 0 then confirms the connection was made.
        ASSERT_FALSE(SetNonBlocking(m_client, true));
        ASSERT_FALSE(SetLingerOff(m_client));
        ASSERT_FALSE(SetNoDelay(m_client, true));
        const CONNECT_RESULT started = StartConnect(m_client, kLoopbackAddress, m_port);
        ASSERT_NE(started, CONNECT_FAILED);
        ASSERT_TRUE(WaitFor(m_client, false, true));
        EXPECT_EQ(TakePendingError(m_client), 0);
        uint32_t peer = 0;
        // The peer address comes back in host order, the same form as kLoopbackAddress.
        m_server = AcceptConnection(m_listener, &peer);
        ASSERT_NE(m_server, kNoSocket);
        EXPECT_EQ(peer, kLoopbackAddress);
    }

    // Waits (without limit but for a test's patience) until the socket is ready as asked.
    static bool WaitFor(SocketHandle socket, bool read, bool write)
    {
        SocketPoll entry;
        entry.socket = socket;
        entry.wantRead = read;
        entry.wantWrite = write;
        // PollSockets returns how many entries are ready. With one entry, 1 means ready and 0
        // means the 30000 ms timed out.
        return PollSockets(&entry, 1, 30000) == 1;
    }

    SocketHandle m_listener = kNoSocket;
    SocketHandle m_client = kNoSocket;
    SocketHandle m_server = kNoSocket;
    uint16_t m_port = 0;
};

TEST_F(LoopbackTest, BytesTravelBothWaysAndAnIdleSocketWouldBlock)
{
    Connect();
    char buffer[16];
    SetLastNetError(0);
    // Nothing has been sent yet, so the non-blocking client's receive fails with the would-block
    // number rather than waiting.
    EXPECT_EQ(ReceiveFromSocket(m_client, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(GetLastNetError(), NETERR_WOULDBLOCK);

    SocketPoll idle;
    idle.socket = m_client;
    idle.wantRead = true;
    // A timeout of 0 polls without waiting: no socket is ready, so the result is 0 and readable
    // stays false.
    EXPECT_EQ(PollSockets(&idle, 1, 0), 0);
    EXPECT_FALSE(idle.readable);

    EXPECT_EQ(SendOnSocket(m_client, "ping", 4), 4);
    ASSERT_TRUE(WaitFor(m_server, true, false));
    EXPECT_EQ(ReceiveFromSocket(m_server, buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");

    EXPECT_EQ(SendOnSocket(m_server, "pong!", 5), 5);
    ASSERT_TRUE(WaitFor(m_client, true, false));
    EXPECT_EQ(ReceiveFromSocket(m_client, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "pong!");
}

TEST_F(LoopbackTest, ThePeerClosingReadsAsZeroAndSendingThenFailsWithoutASignal)
{
    Connect();
    // After the server side is shut down and closed, the client's next receive returns 0, the end
    // of the stream.
    ShutdownSocket(m_server);
    CloseSocket(m_server);
    m_server = kNoSocket;

    ASSERT_TRUE(WaitFor(m_client, true, false));
    char buffer[8];
    EXPECT_EQ(ReceiveFromSocket(m_client, buffer, sizeof(buffer)), 0);

    // The first send may still be taken; the reset it provokes fails a later one. Without
    // MSG_NOSIGNAL the process would die of SIGPIPE here.
    int32_t result = 0;
    // Sends repeat until one fails, up to 1000 tries. Waiting for readability between them gives
    // the peer's reset time to come back.
    for (int attempt = 0; attempt < 1000 && result >= 0; ++attempt) {
        result = SendOnSocket(m_client, "x", 1);
        if (result >= 0) {
            WaitFor(m_client, true, false);
        }
    }
    EXPECT_EQ(result, -1);
    // The failed send is expected to report a reset rather than a broken pipe.
    EXPECT_EQ(GetLastNetError(), NETERR_CONNRESET);
}

TEST_F(LoopbackTest, ARefusedConnectionIsReportedThroughThePendingError)
{
    // A port that was just listening and is closed now refuses.
    CloseSocket(m_listener);
    m_listener = kNoSocket;

    m_client = CreateTcpSocket();
    ASSERT_FALSE(SetNonBlocking(m_client, true));
    // On loopback the refusal may come back from the connect call itself, and the early return
    // accepts that case as well.
    const CONNECT_RESULT started = StartConnect(m_client, kLoopbackAddress, m_port);
    if (started == CONNECT_FAILED) {
        EXPECT_EQ(GetLastNetError(), NETERR_CONNREFUSED);
        return;
    }
    ASSERT_EQ(started, CONNECT_PENDING);
    // A pending connect reports the would-block number, because EINPROGRESS maps to it in the
    // table above.
    EXPECT_EQ(GetLastNetError(), NETERR_WOULDBLOCK);
    SocketPoll entry;
    entry.socket = m_client;
    entry.wantWrite = true;
    ASSERT_EQ(PollSockets(&entry, 1, 30000), 1);
    EXPECT_TRUE(entry.writable);  // ended attempts look writable here
    EXPECT_EQ(TakePendingError(m_client), NETERR_CONNREFUSED);
    // Reading the pending error clears it, so a second read gives 0.
    EXPECT_EQ(TakePendingError(m_client), 0);  // reading it cleared it
}

TEST_F(LoopbackTest, ANonBlockingListenerAcceptsNonBlockingConnections)
{
    ASSERT_FALSE(SetNonBlocking(m_listener, true));
    SetLastNetError(0);
    // With nothing waiting, a non-blocking accept fails at once with the would-block number
    // instead of blocking.
    EXPECT_EQ(AcceptConnection(m_listener, nullptr), kNoSocket);
    EXPECT_EQ(GetLastNetError(), NETERR_WOULDBLOCK);

    m_client = CreateTcpSocket();
    // The client here is left blocking, and only the listener was made non-blocking.
    ASSERT_NE(StartConnect(m_client, kLoopbackAddress, m_port), CONNECT_FAILED);
    ASSERT_TRUE(WaitFor(m_listener, true, false));  // a waiting connection reads as readable
    m_server = AcceptConnection(m_listener, nullptr);
    ASSERT_NE(m_server, kNoSocket);
    char byte;
    SetLastNetError(0);
    // The receive on the accepted socket fails with would-block instead of waiting, so the
    // accepted socket does not block. accept() on Linux does not pass O_NONBLOCK on from the
    // listener.
    EXPECT_EQ(ReceiveFromSocket(m_server, &byte, 1), -1);
    EXPECT_EQ(GetLastNetError(), NETERR_WOULDBLOCK);
}

TEST_F(LoopbackTest, BindingAPortInUseFails)
{
    SocketHandle other = CreateTcpSocket();
    ASSERT_NE(other, kNoSocket);
    SetLastNetError(0);
    // The second socket binds to the listener's own port without setting reuse, and the bind fails
    // with the address-in-use number.
    EXPECT_TRUE(BindSocket(other, kLoopbackAddress, m_port));
    EXPECT_EQ(GetLastNetError(), NETERR_ADDRINUSE);
    CloseSocket(other);
}

TEST_F(LoopbackTest, PollingAClosedHandleFails)
{
    SocketHandle closed = CreateTcpSocket();
    CloseSocket(closed);
    SocketPoll entry;
    entry.socket = closed;
    entry.wantRead = true;
    SetLastNetError(0);
    // A handle that has been closed is polled, and the poll fails with the not-a-socket number.
    EXPECT_EQ(PollSockets(&entry, 1, 0), -1);
    EXPECT_EQ(GetLastNetError(), NETERR_NOTSOCK);

    entry.socket = kNoSocket;
    // kNoSocket as the handle also makes the whole poll fail. The error number is not checked
    // here.
    EXPECT_EQ(PollSockets(&entry, 1, 0), -1);
}

TEST_F(LoopbackTest, PollReportsEachSocketOfASet)
{
    Connect();
    EXPECT_EQ(SendOnSocket(m_server, "z", 1), 1);
    ASSERT_TRUE(WaitFor(m_client, true, false));

    SocketPoll set[3];
    set[0].socket = m_listener;  // nothing waiting
    set[0].wantRead = true;
    set[1].socket = m_client;  // a byte to read, room to write
    set[1].wantRead = true;
    set[1].wantWrite = true;
    set[2].socket = m_server;  // nothing to read
    set[2].wantRead = true;
    // The result counts sockets, not conditions: set[1] is both readable and writable but adds
    // only 1.
    EXPECT_EQ(PollSockets(set, 3, 0), 1);
    EXPECT_FALSE(set[0].readable);
    EXPECT_TRUE(set[1].readable);
    EXPECT_TRUE(set[1].writable);
    EXPECT_FALSE(set[1].failed);
    EXPECT_FALSE(set[2].readable);
    // writable stays false because set[2] did not ask for it, even though a connected socket has
    // room to write.
    EXPECT_FALSE(set[2].writable);  // not asked
}

} // namespace
} // namespace vordane::platform
