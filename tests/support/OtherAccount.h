#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vordane {
namespace test {

// Another account of this machine, for the tests of what one user may reach of another's game:
// a forked child becomes it. Only the administrator can switch; elsewhere the tests skip with
// kOtherAccountSkipReason.
constexpr uid_t kOtherAccount = 65534;
constexpr const char* kOtherAccountSkipReason = "only the administrator can start a process of another account here";

inline bool CanBecomeOtherAccount()
{
    return geteuid() == 0;
}

// In a forked child: becomes the other account with plain system calls (safe after a fork of a
// process with threads). TRUE ON FAILURE.
inline bool BecomeOtherAccount()
{
    return setgid(kOtherAccount) != 0 || setuid(kOtherAccount) != 0;
}

// Waits until every byte sent on the connection has reached the socket at its other end, which
// holds it whether the server has accepted the connection yet or not: then a single poll of the
// server finds it. TRUE when that did not happen.
inline bool AwaitDelivered(int socket)
{
    for (int round = 0; round < 3000; ++round) {
        int unacknowledged = 0;
        if (ioctl(socket, TIOCOUTQ, &unacknowledged) != 0) {
            return true;
        }
        if (unacknowledged == 0) {
            return false;
        }
        ::poll(nullptr, 0, 1);
    }
    return true;
}

// A process of the other account with connections to a port of 127.0.0.1. It opens them all,
// sends the same bytes on each and holds them; then it waits on each in turn until the server
// ends it. The test hears of it through a pipe: one byte once every connection is made, one byte
// for each connection the server ended.
class OtherAccountClient {
public:
    OtherAccountClient() = default;
    OtherAccountClient(const OtherAccountClient&) = delete;
    OtherAccountClient& operator=(const OtherAccountClient&) = delete;

    ~OtherAccountClient()
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_reports >= 0) {
            close(m_reports);
        }
    }

    // `ipv6` makes the connections from IPv6 sockets (to ::ffff:127.0.0.1). TRUE ON FAILURE.
    bool Start(uint16_t port, int count, const std::string& bytes = std::string(), bool ipv6 = false)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return true;
        }
        m_child = fork();
        if (m_child == 0) {
            // Plain system calls only: the child of a process that may have threads.
            close(pipeEnds[0]);
            RunChild(pipeEnds[1], port, count, bytes, ipv6);
        }
        close(pipeEnds[1]);
        m_reports = pipeEnds[0];
        return m_child < 0;
    }

    // Runs `poll` and listens for the child's reports until every connection is made. TRUE when
    // that did not happen.
    bool AwaitConnected(const std::function<void()>& poll) { return AwaitReports(1, poll) < 1; }

    // Runs `poll` and listens for the child's reports until `count` connections have ended, or
    // far longer than that takes; the count that ended.
    int AwaitEnds(int count, const std::function<void()>& poll) { return AwaitReports(1 + count, poll) - 1; }

private:
    [[noreturn]] static void RunChild(int reports, uint16_t port, int count, const std::string& bytes, bool ipv6)
    {
        if (BecomeOtherAccount() || count > 1000) {
            _exit(1);
        }
        int connections[1000];
        for (int i = 0; i < count; ++i) {
            connections[i] = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
            int result = -1;
            if (ipv6) {
                sockaddr_in6 where{};
                where.sin6_family = AF_INET6;
                where.sin6_port = htons(port);
                inet_pton(AF_INET6, "::ffff:127.0.0.1", &where.sin6_addr);
                result = connect(connections[i], reinterpret_cast<const sockaddr*>(&where), sizeof(where));
            } else {
                sockaddr_in where{};
                where.sin_family = AF_INET;
                where.sin_port = htons(port);
                where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                result = connect(connections[i], reinterpret_cast<const sockaddr*>(&where), sizeof(where));
            }
            if (result != 0) {
                _exit(1);
            }
            if (!bytes.empty()) {
                send(connections[i], bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
        }
        const char report = 1;
        if (write(reports, &report, 1) != 1) {
            _exit(1);
        }
        for (int i = 0; i < count; ++i) {
            char byte = 0;
            // Nothing is ever answered to this account: a byte is as good as an end.
            if (recv(connections[i], &byte, 1, 0) > 0 || write(reports, &report, 1) != 1) {
                _exit(1);
            }
        }
        pause();
        _exit(0);
    }

    // Waits until `count` reports have come in all (the first one tells the connections made).
    int AwaitReports(int count, const std::function<void()>& poll)
    {
        for (int round = 0; round < 3000 && m_received < count; ++round) {
            poll();
            pollfd entry{m_reports, POLLIN, 0};
            if (::poll(&entry, 1, 10) != 1) {
                continue;
            }
            char bytes[256];
            const ssize_t n = read(m_reports, bytes, sizeof bytes);
            if (n <= 0) {
                break;
            }
            m_received += static_cast<int>(n);
        }
        return m_received;
    }

    pid_t m_child = -1;
    int m_reports = -1;
    int m_received = 0;
};

} // namespace test
} // namespace vordane
