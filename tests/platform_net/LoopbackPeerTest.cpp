// Who owns the other end of a loopback connection, told from the kernel's socket tables: from
// table texts, and from real connections of this user and of another account.
#include "platform/net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/OtherAccount.h"

namespace platform = vordane::platform;
namespace test = vordane::test;

namespace {

// An account that owns nothing here.
const char* const kHeader = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                            "timeout inode\n";

TEST(FindSocketOwner, FindsTheRowOfTheTwoEndsInEitherTable)
{
    // 127.0.0.1:40000 talking to 127.0.0.1:8080 (0x9C40, 0x1F90).
    const platform::SocketEnd peer{0x7F000001u, 40000};
    const platform::SocketEnd server{0x7F000001u, 8080};
    const struct {
        const char* why;
        std::string table;
        bool found;
        uint32_t user;
    } cases[] = {
        {"an IPv4 row",
         std::string(kHeader) +
             "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 0 1\n"
             "   1: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 0 2\n"
             "   2: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0 0 3\n",
         true, 1000},
        {"an IPv6 socket with a mapped IPv4 end",
         std::string(kHeader) +
             "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:1F90 01 "
             "00000000:00000000 00:00000000 00000000  1001 0 4\n",
         true, 1001},
        {"only the server's own row",
         std::string(kHeader) +
             "   2: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 "
             "00000000     0 0 3\n",
         false, 0},
        {"a connection in TIME_WAIT shows no owner",
         std::string(kHeader) +
             "   1: 0100007F:9C40 0100007F:1F90 06 00000000:00000000 03:00001000 00000000     0 0 0\n",
         false, 0},
        {"another port", std::string(kHeader) + "   1: 0100007F:9C41 0100007F:1F90 01 0:0 0:0 0  1000 0 2\n", false, 0},
        {"another address", std::string(kHeader) + "   1: 0200007F:9C40 0100007F:1F90 01 0:0 0:0 0  1000 0 2\n", false,
         0},
        {"an IPv6 end that is no mapped IPv4 one",
         std::string(kHeader) +
             "   0: 00000000000000000000000001000000:9C40 0000000000000000FFFF00000100007F:1F90 01 "
             "0:0 0:0 0  1001 0 4\n",
         false, 0},
        {"a line cut short", std::string(kHeader) + "   1: 0100007F:9C40 0100007F:1F90 01 0:0 0:0", false, 0},
        {"an owner that is no number", "   1: 0100007F:9C40 0100007F:1F90 01 0:0 0:0 0 -1 0 2\n", false, 0},
        {"an owner past 32 bits", "   1: 0100007F:9C40 0100007F:1F90 01 0:0 0:0 0 4294967296 0 2\n", false, 0},
        {"ends that are no hexadecimal", "   1: 0100007G:9C40 0100007F:1F90 01 0:0 0:0 0 1000 0 2\n", false, 0},
        {"an end without a port", "   1: 0100007F 0100007F:1F90 01 0:0 0:0 0 1000 0 2\n", false, 0},
        {"nothing", "", false, 0},
        {"bytes that are no table", std::string("\0\xFF\n:::: : : : : : : :\n", 22), false, 0},
    };
    for (const auto& c : cases) {
        uint32_t user = 12345;
        EXPECT_EQ(!platform::FindSocketOwner(c.table, peer, server, user), c.found) << c.why;
        if (c.found) {
            EXPECT_EQ(user, c.user) << c.why;
        }
    }
}

class LoopbackPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listener = platform::CreateTcpSocket();
        ASSERT_NE(m_listener, platform::kNoSocket);
        ASSERT_FALSE(platform::BindSocket(m_listener, platform::kLoopbackAddress, 0));
        ASSERT_FALSE(platform::ListenOnSocket(m_listener, 4));
        ASSERT_FALSE(platform::GetLocalPort(m_listener, m_port));
    }

    void TearDown() override
    {
        for (const int socket : m_sockets) {
            close(socket);
        }
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        platform::CloseSocket(m_listener);
    }

    int Connect() const
    {
        const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(m_port);
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(peer, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0 ? peer : -1;
    }

    // The connection of a child process that has become the other account, kept open until the
    // test ends.
    platform::SocketHandle AcceptFromOtherAccount()
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return platform::kNoSocket;
        }
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            if (test::BecomeOtherAccount() || Connect() < 0) {
                _exit(1);
            }
            const char done = 1;
            if (write(ready[1], &done, 1) != 1) {
                _exit(1);
            }
            pause();
            _exit(0);
        }
        close(ready[1]);
        char done = 0;
        const bool connected = m_child > 0 && read(ready[0], &done, 1) == 1;
        close(ready[0]);
        if (!connected) {
            return platform::kNoSocket;
        }
        const platform::SocketHandle accepted = platform::AcceptConnection(m_listener, nullptr);
        m_sockets.push_back(accepted);
        return accepted;
    }

    platform::SocketHandle m_listener = platform::kNoSocket;
    uint16_t m_port = 0;
    std::vector<int> m_sockets;
    pid_t m_child = -1;
};

TEST_F(LoopbackPeerTest, AConnectionOfThisUserIsTold)
{
    const int peer = Connect();
    ASSERT_GE(peer, 0);
    m_sockets.push_back(peer);
    const platform::SocketHandle accepted = platform::AcceptConnection(m_listener, nullptr);
    ASSERT_NE(accepted, platform::kNoSocket);
    m_sockets.push_back(accepted);
    EXPECT_TRUE(platform::IsPeerOfThisUser(accepted));
    EXPECT_FALSE(platform::IsPeerOfThisUser(m_listener)) << "a socket without a peer";
    EXPECT_FALSE(platform::IsPeerOfThisUser(platform::kNoSocket));
}

TEST_F(LoopbackPeerTest, AConnectionOfAnotherAccountIsNot)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    const platform::SocketHandle accepted = AcceptFromOtherAccount();
    ASSERT_NE(accepted, platform::kNoSocket);
    EXPECT_FALSE(platform::IsPeerOfThisUser(accepted));
}

} // namespace
