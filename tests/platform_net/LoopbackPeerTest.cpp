// Who owns the other end of a loopback connection, told by the kernel: its answers and its
// socket tables as bytes, and real connections of this user and of another account, asked
// through the socket diagnostics and through the tables alone.
#include "platform/net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/OtherAccount.h"

namespace platform = vordane::platform;
namespace test = vordane::test;

namespace {

// 127.0.0.1:40000 talking to 127.0.0.1:8080 (0x9C40, 0x1F90): the socket looked up is the
// peer's, whose own end is the first.
const platform::SocketEnd kPeer{0x7F000001u, 40000};
// kServer is the remote end of every lookup. A socket matches only when its local end is kPeer and
// its remote end is kServer.
const platform::SocketEnd kServer{0x7F000001u, 8080};

// One socket of the kernel's answer: family, state, owner, and its ends as the kernel gives them
// (address words and ports in network order).
struct DiagSocket {
    // The defaults describe one established IPv4 connection from kPeer to kServer owned by user
    // 1000. Each case below changes one field of it.
    uint8_t family = AF_INET;
    uint8_t state = 1;
    uint32_t user = 1000;
    uint32_t source[4] = {htonl(0x7F000001u), 0, 0, 0};
    uint16_t sourcePort = htons(40000);
    uint32_t destination[4] = {htonl(0x7F000001u), 0, 0, 0};
    uint16_t destinationPort = htons(8080);
};

// Builds one whole netlink answer: an nlmsghdr followed by an inet_diag_msg describing the socket
// s.
std::vector<char> DiagAnswer(const DiagSocket& s)
{
    // Eight bytes beyond the message are allocated and all counted in nlmsg_len, so the reader has
    // to accept a message longer than inet_diag_msg.
    std::vector<char> bytes(NLMSG_LENGTH(sizeof(inet_diag_msg)) + 8);
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(bytes.size());
    header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    inet_diag_msg message{};
    message.idiag_family = s.family;
    message.idiag_state = s.state;
    message.idiag_uid = s.user;
    message.id.idiag_sport = s.sourcePort;
    message.id.idiag_dport = s.destinationPort;
    std::memcpy(message.id.idiag_src, s.source, sizeof s.source);
    std::memcpy(message.id.idiag_dst, s.destination, sizeof s.destination);
    // The structs are copied in with memcpy rather than written through casts, because a char
    // vector gives no alignment for them.
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, &message, sizeof message);
    return bytes;
}

DiagSocket Mapped(DiagSocket s)
{
    s.family = AF_INET6;
    // Word 2 holds the 0xFFFF marker and word 3 the IPv4 address, both in network order, as the
    // kernel stores them.
    const uint32_t mapped[4] = {0, 0, htonl(0xFFFFu), htonl(0x7F000001u)};
    std::memcpy(s.source, mapped, sizeof mapped);
    std::memcpy(s.destination, mapped, sizeof mapped);
    return s;
}

// ReadSocketDiagAnswer returns false when it finds the owner. The comparisons below negate its
// result to get found.
TEST(ReadSocketDiagAnswer, TakesTheOwnerOfExactlyThatConnectionOnly)
{
    DiagSocket timeWait;
    // A socket in TIME_WAIT reports owner 0, so it must not be taken as belonging to root.
    timeWait.state = 6;
    timeWait.user = 0;
    // Where no connection has the ends, the kernel answers with a socket listening on the first.
    DiagSocket listening;
    listening.state = 10;
    listening.user = 0;
    // A listening socket has no remote end, so its remote address and port are zero. Words 1 to 3
    // of the address are already zero for IPv4.
    listening.destination[0] = 0;
    listening.destinationPort = 0;
    DiagSocket otherPort;
    otherPort.sourcePort = htons(40001);
    DiagSocket otherAddress;
    otherAddress.destination[0] = htonl(0x7F000002u);
    DiagSocket ipv6Loopback = Mapped(DiagSocket());
    // The source becomes ::1 while the destination stays mapped, so only the source fails the IPv4
    // test.
    ipv6Loopback.source[2] = 0;
    ipv6Loopback.source[3] = htonl(1);
    DiagSocket unix;
    unix.family = AF_UNIX;
    DiagSocket closing;
    closing.state = 5;

    // Builds an NLMSG_ERROR message carrying -ENOENT, the kernel's answer when no socket has the
    // given ends.
    nlmsghdr error{};
    error.nlmsg_len = NLMSG_LENGTH(sizeof(nlmsgerr));
    error.nlmsg_type = NLMSG_ERROR;
    nlmsgerr noSocket{};
    noSocket.error = -ENOENT;
    std::vector<char> errorAnswer(error.nlmsg_len);
    std::memcpy(errorAnswer.data(), &error, sizeof error);
    std::memcpy(errorAnswer.data() + NLMSG_HDRLEN, &noSocket, sizeof noSocket);

    const struct {
        const char* why;
        std::vector<char> answer;
        bool found;
        uint32_t user;
    } cases[] = {
        {"an IPv4 connection", DiagAnswer(DiagSocket()), true, 1000},
        {"an IPv6 socket with mapped IPv4 ends", DiagAnswer(Mapped(DiagSocket())), true, 1000},
        {"a connection whose owner has closed its side", DiagAnswer(closing), true, 1000},
        {"a connection in TIME_WAIT, which shows owner 0", DiagAnswer(timeWait), false, 0},
        {"the listening socket of the first end", DiagAnswer(listening), false, 0},
        {"another port", DiagAnswer(otherPort), false, 0},
        {"another address", DiagAnswer(otherAddress), false, 0},
        {"an IPv6 end that is no mapped IPv4 one", DiagAnswer(ipv6Loopback), false, 0},
        {"a socket of another family", DiagAnswer(unix), false, 0},
        {"no such socket", errorAnswer, false, 0},
    };
    for (const auto& c : cases) {
        // The output is preset to a value no case uses, so a found case must really overwrite it.
        // For cases that are not found, the value is not checked.
        uint32_t user = 12345;
        EXPECT_EQ(!platform::ReadSocketDiagAnswer(c.answer.data(), c.answer.size(), kPeer, kServer, user), c.found)
            << c.why;
        if (c.found) {
            EXPECT_EQ(user, c.user) << c.why;
        }
    }
}

TEST(ReadSocketDiagAnswer, ADamagedAnswerIsNoOwner)
{
    const std::vector<char> good = DiagAnswer(DiagSocket());
    uint32_t user = 0;
    // Every length from 0 up to one byte short of a full header and message fails.
    for (size_t length = 0; length < NLMSG_LENGTH(sizeof(inet_diag_msg)); ++length) {
        EXPECT_TRUE(platform::ReadSocketDiagAnswer(good.data(), length, kPeer, kServer, user)) << length;
    }
    // Null data with a non-zero size is refused rather than read.
    EXPECT_TRUE(platform::ReadSocketDiagAnswer(nullptr, good.size(), kPeer, kServer, user));

    // Copies the good answer and rewrites only the header's length and type, going through memcpy
    // for the same alignment reason as DiagAnswer.
    const auto withHeader = [&good](uint32_t length, uint16_t type) {
        std::vector<char> bytes = good;
        nlmsghdr header;
        std::memcpy(&header, bytes.data(), sizeof header);
        header.nlmsg_len = length;
        header.nlmsg_type = type;
        std::memcpy(bytes.data(), &header, sizeof header);
        return bytes;
    };
    // Each answer is damaged in one way and must fail. A length over the bytes given is refused,
    // even by one byte or at the 32-bit maximum, as is a length under a full message. So are a
    // dump's end and an unknown type.
    const struct {
        const char* why;
        std::vector<char> answer;
    } cases[] = {
        {"a length past the bytes", withHeader(static_cast<uint32_t>(good.size()) + 1, SOCK_DIAG_BY_FAMILY)},
        {"a length past 32 bits' worth", withHeader(0xFFFFFFFFu, SOCK_DIAG_BY_FAMILY)},
        {"a length short of the socket", withHeader(NLMSG_LENGTH(sizeof(inet_diag_msg)) - 1, SOCK_DIAG_BY_FAMILY)},
        {"a length of 0", withHeader(0, SOCK_DIAG_BY_FAMILY)},
        {"the end of a dump", withHeader(static_cast<uint32_t>(good.size()), NLMSG_DONE)},
        {"a message of another kind", withHeader(static_cast<uint32_t>(good.size()), 0x7777)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(platform::ReadSocketDiagAnswer(c.answer.data(), c.answer.size(), kPeer, kServer, user)) << c.why;
    }
    // Unaligned bytes are read as well.
    std::vector<char> shifted(good.size() + 1);
    // The copy starts at an odd offset, so the header and message are misaligned. The read still
    // succeeds and yields owner 1000.
    std::memcpy(shifted.data() + 1, good.data(), good.size());
    EXPECT_FALSE(platform::ReadSocketDiagAnswer(shifted.data() + 1, good.size(), kPeer, kServer, user));
    EXPECT_EQ(user, 1000u);
}

// This is the first line of a socket table. It serves both as a row that must not match and as the
// start of each table file below.
const char* const kHeading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                             "timeout inode";

TEST(ReadSocketTableRow, TakesTheOwnerOfExactlyThatConnectionOnly)
{
    const struct {
        const char* why;
        std::string row;
        bool found;
        uint32_t user;
    } cases[] = {
        {"an IPv4 row", "   1: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 2", true,
         1000},
        {"an IPv6 socket with a mapped IPv4 end",
         "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:1F90 01 "
         "00000000:00000000 00:00000000 00000000  1001 0 4",
         true, 1001},
        {"the server's own row", "   2: 0100007F:1F90 0100007F:9C40 01 0:0 0:0 0     0 0 3", false, 0},
        {"a connection in TIME_WAIT shows no owner",
         "   1: 0100007F:9C40 0100007F:1F90 06 00000000:00000000 03:00001000 00000000     0 0 0", false, 0},
        {"a half-open request", "   1: 0100007F:9C40 0100007F:1F90 03 0:0 0:0 0     0 0 0", false, 0},
        {"another port", "   1: 0100007F:9C41 0100007F:1F90 01 0:0 0:0 0  1000 0 2", false, 0},
        {"another address", "   1: 0200007F:9C40 0100007F:1F90 01 0:0 0:0 0  1000 0 2", false, 0},
        {"an IPv6 end that is no mapped IPv4 one",
         "   0: 00000000000000000000000001000000:9C40 0000000000000000FFFF00000100007F:1F90 01 0:0 0:0 0  1001 0 4",
         false, 0},
        {"the heading", kHeading, false, 0},
        {"a row cut short", "   1: 0100007F:9C40 0100007F:1F90 01 0:0 0:0", false, 0},
        {"a state that is no number", "   1: 0100007F:9C40 0100007F:1F90 0x 0:0 0:0 0 1000 0 2", false, 0},
        {"an owner that is no number", "   1: 0100007F:9C40 0100007F:1F90 01 0:0 0:0 0 -1 0 2", false, 0},
        {"an owner past 32 bits", "   1: 0100007F:9C40 0100007F:1F90 01 0:0 0:0 0 4294967296 0 2", false, 0},
        {"ends that are no hexadecimal", "   1: 0100007G:9C40 0100007F:1F90 01 0:0 0:0 0 1000 0 2", false, 0},
        {"an end without a port", "   1: 0100007F 0100007F:1F90 01 0:0 0:0 0 1000 0 2", false, 0},
        {"nothing", "", false, 0},
        {"bytes that are no row", std::string("\0\xFF:::: : : : : : : :", 21), false, 0},
    };
    for (const auto& c : cases) {
        uint32_t user = 12345;
        // ReadSocketTableRow also returns false on success, hence the negation.
        EXPECT_EQ(!platform::ReadSocketTableRow(c.row, kPeer, kServer, user), c.found) << c.why;
        if (c.found) {
            EXPECT_EQ(user, c.user) << c.why;
        }
    }
}

// A socket table in a file of its own, removed at the end.
class SocketTableFile {
public:
    // mkstemp replaces the XXXXXX in m_path in place, so the file is created under TMPDIR, or /tmp
    // when TMPDIR is unset or empty.
    explicit SocketTableFile(const std::string& text)
    {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/vordane-table-XXXXXX";
        const int fd = mkstemp(&m_path[0]);
        if (fd >= 0) {
            // Written is true only if a single write stored every byte of the text.
            m_written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            close(fd);
        }
    }
    ~SocketTableFile() { unlink(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }
    bool Written() const { return m_written; }

private:
    std::string m_path;
    bool m_written = false;
};

TEST(FindSocketOwnerInTable, FindsTheRowWhereverTheReadsCutTheFile)
{
    const std::string row = "   7: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 2";
    const std::string other = "   3: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0 0 3";
    // Rows before it in steps shorter than a row: some read ends inside it, whatever the size
    // of the reads.
    for (size_t before = 0; before < 9000; before += 37) {
        // The heading opens the table. Whole other rows are added while one more row and its line
        // feed still fit within before bytes.
        std::string text = std::string(kHeading) + "\n";
        while (text.size() + other.size() + 1 <= before) {
            text += other + "\n";
        }
        // Spaces pad the text to exactly before bytes, then a line feed ends that line, so a blank
        // or all-space line always precedes the row and must be skipped. While before is under the
        // heading's length, no padding is added.
        text += std::string(before > text.size() ? before - text.size() : 0, ' ') + "\n" + row + "\n" + other + "\n";
        const SocketTableFile file(text);
        ASSERT_TRUE(file.Written());
        uint32_t user = 0;
        // Row 7 names kPeer as local and kServer as remote, so the owner read is 1000 however far
        // into the file the row lands.
        EXPECT_FALSE(platform::FindSocketOwnerInTable(file.Path(), kPeer, kServer, user)) << before;
        EXPECT_EQ(user, 1000u) << before;
    }

    // A final row without its line feed still counts. A row cut to its first 40 characters, a
    // table with only the reverse row, and an empty file do not.
    const struct {
        const char* why;
        std::string text;
        bool found;
    } cases[] = {
        {"a last row without its line feed", std::string(kHeading) + "\n" + other + "\n" + row, true},
        {"only other rows", std::string(kHeading) + "\n" + other + "\n", false},
        {"a row cut short at the end", std::string(kHeading) + "\n" + row.substr(0, 40), false},
        {"an empty table", "", false},
    };
    for (const auto& c : cases) {
        const SocketTableFile file(c.text);
        uint32_t user = 0;
        EXPECT_EQ(!platform::FindSocketOwnerInTable(file.Path(), kPeer, kServer, user), c.found) << c.why;
    }
    uint32_t user = 0;
    // A path that cannot be opened fails like a table without the row.
    EXPECT_TRUE(platform::FindSocketOwnerInTable("/nonexistent/vordane/tcp", kPeer, kServer, user));
}

// Real connections to a listening socket of this process.
class LoopbackConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listener = platform::CreateTcpSocket();
        ASSERT_NE(m_listener, platform::kNoSocket);
        // Binding to port 0 on loopback makes the kernel pick the port, which GetLocalPort stores
        // in m_port for the clients.
        ASSERT_FALSE(platform::BindSocket(m_listener, platform::kLoopbackAddress, 0));
        ASSERT_FALSE(platform::ListenOnSocket(m_listener, 4));
        ASSERT_FALSE(platform::GetLocalPort(m_listener, m_port));
    }

    void TearDown() override
    {
        // m_sockets holds the raw client sockets and the accepted handles alike, so close() closes
        // all of them before the listener is closed.
        for (const int socket : m_sockets) {
            close(socket);
        }
        platform::CloseSocket(m_listener);
        // Diagnostics are switched back on after every test, because the setting outlives a test
        // and later tests expect the default.
        platform::SetSocketDiagnosticsUsed(true);
    }

    // A connection of this process from an IPv4 or an IPv6 socket; its accepted end.
    platform::SocketHandle AcceptOwn(bool ipv6)
    {
        const int peer = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The socket is recorded before connecting, so it is closed in TearDown even when connect
        // fails.
        m_sockets.push_back(peer);
        int result = -1;
        if (ipv6) {
            sockaddr_in6 where{};
            where.sin6_family = AF_INET6;
            where.sin6_port = htons(m_port);
            // The IPv6 socket reaches the IPv4 listener through ::ffff:127.0.0.1. Its own ends are
            // then mapped IPv6 addresses, the case Mapped models.
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &where.sin6_addr);
            result = connect(peer, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
        } else {
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(m_port);
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            result = connect(peer, reinterpret_cast<const sockaddr*>(&where), sizeof(where));
        }
        // The connect is blocking, so on success the connection is already waiting at the listener
        // for Accept to take.
        return result == 0 ? Accept() : platform::kNoSocket;
    }

    platform::SocketHandle Accept()
    {
        const platform::SocketHandle accepted = platform::AcceptConnection(m_listener, nullptr);
        // The accepted handle is recorded for TearDown whether or not accepting succeeded.
        m_sockets.push_back(accepted);
        return accepted;
    }

    // The two ends of an accepted connection: this side's and the peer's.
    static void GetEnds(platform::SocketHandle accepted, platform::SocketEnd& ours, platform::SocketEnd& theirs)
    {
        sockaddr_in where{};
        socklen_t size = sizeof where;
        // Both calls read into a sockaddr_in, which suits the accepted end of an IPv4 listener
        // even when the client was IPv6. The size is reset before getpeername because getsockname
        // overwrote it.
        getsockname(accepted, reinterpret_cast<sockaddr*>(&where), &size);
        // Address and port are turned into host order, the form kPeer uses.
        ours = platform::SocketEnd{ntohl(where.sin_addr.s_addr), ntohs(where.sin_port)};
        size = sizeof where;
        getpeername(accepted, reinterpret_cast<sockaddr*>(&where), &size);
        theirs = platform::SocketEnd{ntohl(where.sin_addr.s_addr), ntohs(where.sin_port)};
    }

    platform::SocketHandle m_listener = platform::kNoSocket;
    uint16_t m_port = 0;
    std::vector<int> m_sockets;
};

TEST_F(LoopbackConnections, TheKernelTellsTheOwnerOfTheOneSocketAskedFor)
{
    // The effective user id is the owner expected for sockets this process opens.
    const uint32_t self = static_cast<uint32_t>(geteuid());
    for (const bool ipv6 : {false, true}) {
        const platform::SocketHandle accepted = AcceptOwn(ipv6);
        ASSERT_NE(accepted, platform::kNoSocket);
        platform::SocketEnd ours;
        platform::SocketEnd theirs;
        GetEnds(accepted, ours, theirs);
        uint32_t user = 12345;
        // With the peer's end first, the lookup finds the client socket. With this side's end
        // first, it finds the accepted socket. This process owns both, so both lookups give self.
        EXPECT_FALSE(platform::AskSocketOwner(theirs, ours, user)) << ipv6;
        EXPECT_EQ(user, self) << ipv6;
        user = 12345;
        EXPECT_FALSE(platform::AskSocketOwner(ours, theirs, user)) << ipv6;
        EXPECT_EQ(user, self) << ipv6;
        // A port nobody connected from: the kernel's answer is the listening socket, or nothing.
        const platform::SocketEnd elsewhere{theirs.address, static_cast<uint16_t>(theirs.port ^ 1)};
        // Flipping the lowest port bit, for example 40000 to 40001, names an end no socket has, so
        // the lookup fails.
        EXPECT_TRUE(platform::AskSocketOwner(ours, elsewhere, user)) << ipv6;
    }
    if (test::CanBecomeOtherAccount()) {
        test::OtherAccountClient other;
        // A client run under the other account connects to m_port. The owner reported for its end
        // must then be that account.
        ASSERT_FALSE(other.Start(m_port, 1));
        ASSERT_FALSE(other.AwaitConnected([] {}));
        platform::SocketEnd ours;
        platform::SocketEnd theirs;
        GetEnds(Accept(), ours, theirs);
        uint32_t user = 0;
        EXPECT_FALSE(platform::AskSocketOwner(theirs, ours, user));
        EXPECT_EQ(user, static_cast<uint32_t>(test::kOtherAccount));
    }
    // With diagnostics switched off, AskSocketOwner fails even for this process's own connection.
    // TearDown switches them back on.
    platform::SetSocketDiagnosticsUsed(false);
    const platform::SocketHandle accepted = AcceptOwn(false);
    platform::SocketEnd ours;
    platform::SocketEnd theirs;
    GetEnds(accepted, ours, theirs);
    uint32_t user = 0;
    EXPECT_TRUE(platform::AskSocketOwner(theirs, ours, user)) << "switched off";
}

// The same connections asked about through the socket diagnostics, and through the socket tables
// alone as where there are no diagnostics.
class LoopbackPeerTest : public LoopbackConnections, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        LoopbackConnections::SetUp();
        // The parameter decides whether the diagnostics are used. With false, IsPeerOfThisUser has
        // only the socket tables.
        platform::SetSocketDiagnosticsUsed(GetParam());
    }
};

TEST_P(LoopbackPeerTest, AConnectionOfThisUserIsTold)
{
    for (const bool ipv6 : {false, true}) {
        const platform::SocketHandle accepted = AcceptOwn(ipv6);
        ASSERT_NE(accepted, platform::kNoSocket) << ipv6;
        // IsPeerOfThisUser returns true for a yes, unlike the lookup functions, which return false
        // on success.
        EXPECT_TRUE(platform::IsPeerOfThisUser(accepted)) << (ipv6 ? "IPv6 socket" : "IPv4 socket");
    }
    // A listening socket has no peer, and kNoSocket is no socket at all, so both give false.
    EXPECT_FALSE(platform::IsPeerOfThisUser(m_listener)) << "a socket without a peer";
    EXPECT_FALSE(platform::IsPeerOfThisUser(platform::kNoSocket));
}

TEST_P(LoopbackPeerTest, AConnectionOfAnotherAccountIsNot)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    for (const bool ipv6 : {false, true}) {
        test::OtherAccountClient other;
        // The last argument picks an IPv4 or an IPv6 socket for the other account's client.
        ASSERT_FALSE(other.Start(m_port, 1, std::string(), ipv6));
        ASSERT_FALSE(other.AwaitConnected([] {}));
        const platform::SocketHandle accepted = Accept();
        ASSERT_NE(accepted, platform::kNoSocket);
        // The connection is real and on loopback, but its owner differs from this process, so the
        // answer is false.
        EXPECT_FALSE(platform::IsPeerOfThisUser(accepted)) << (ipv6 ? "IPv6 socket" : "IPv4 socket");
    }
}

INSTANTIATE_TEST_SUITE_P(AskedThrough, LoopbackPeerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two instantiations by the parameter, so a failure shows
                             // which path was asked.
                             return info.param ? "SocketDiagnostics" : "SocketTablesAlone";
                         });

} // namespace
