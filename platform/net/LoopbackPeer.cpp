#include "platform/net/LoopbackPeer.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vordane::platform {

namespace {

// The connection's state in the tables: a closed connection waiting out its last packets. Its
// row shows no owner (0), which would pass for the administrator.
const char* const kTimeWait = "06";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Exactly `count` hexadecimal digits (at most 8). True on failure.
bool ParseHex(const std::string& text, size_t at, size_t count, uint32_t& value)
{
    if (at + count > text.size()) {
        return true;
    }
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = HexDigit(text[at + i]);
        if (digit < 0) {
            return true;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return false;
}

// Whether an end as the kernel prints it ("0100007F:1F90") is this one. The address is printed
// as the words of its network-order bytes read as numbers of this machine; the port in host order.
bool IsEnd(const std::string& text, SocketEnd end)
{
    const size_t colon = text.find(':');
    uint32_t port = 0;
    if (colon == std::string::npos || text.size() - colon - 1 != 4 || ParseHex(text, colon + 1, 4, port) ||
        port != end.port) {
        return false;
    }
    const uint32_t address = htonl(end.address);
    uint32_t words[4] = {0, 0, 0, 0};
    if (colon == 8) {
        return !ParseHex(text, 0, 8, words[0]) && words[0] == address;
    }
    if (colon == 32) {
        for (size_t i = 0; i < 4; ++i) {
            if (ParseHex(text, 8 * i, 8, words[i])) {
                return false;
            }
        }
        // ::ffff:a.b.c.d, an IPv4 end of an IPv6 socket.
        return words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFFu) && words[3] == address;
    }
    return false;
}

// Decimal, within 32 bits. True on failure.
bool ParseUser(const std::string& text, uint32_t& user)
{
    if (text.empty() || text.size() > 10) {
        return true;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return true;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return true;
    }
    user = static_cast<uint32_t>(value);
    return false;
}

// The whole text of a file the kernel makes as it is read (its size shows as 0); "" on failure.
std::string ReadKernelTable(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string();
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return text;
}

bool GetEnd(int socket, bool peer, SocketEnd& end)
{
    sockaddr_in where;
    std::memset(&where, 0, sizeof where);
    socklen_t size = sizeof where;
    const int result = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&where), &size)
                            : getsockname(socket, reinterpret_cast<sockaddr*>(&where), &size);
    if (result != 0 || where.sin_family != AF_INET) {
        return true;
    }
    end.address = ntohl(where.sin_addr.s_addr);
    end.port = ntohs(where.sin_port);
    return false;
}

} // namespace

bool FindSocketOwner(const std::string& table, SocketEnd local, SocketEnd remote, uint32_t& user)
{
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        // sl, local end, remote end, state, queues, timer, retransmits, uid, ...
        std::istringstream fields(line);
        std::vector<std::string> field;
        std::string word;
        while (field.size() < 8 && fields >> word) {
            field.push_back(word);
        }
        if (field.size() < 8 || field[3] == kTimeWait || !IsEnd(field[1], local) || !IsEnd(field[2], remote)) {
            continue;
        }
        if (!ParseUser(field[7], user)) {
            return false;
        }
    }
    return true;
}

bool IsPeerOfThisUser(SocketHandle socket)
{
    SocketEnd ours;
    SocketEnd theirs;
    if (socket == kNoSocket || GetEnd(socket, false, ours) || GetEnd(socket, true, theirs) ||
        (theirs.address >> 24) != 127) {
        return false;
    }
    // The peer's own socket: its end is our remote one and the other way round.
    uint32_t user = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (!FindSocketOwner(ReadKernelTable(table), theirs, ours, user)) {
            return user == static_cast<uint32_t>(geteuid());
        }
    }
    return false;
}

} // namespace vordane::platform
