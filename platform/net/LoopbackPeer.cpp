#include "platform/net/LoopbackPeer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vordane::platform {

namespace {

bool g_diagnosticsUsed = true;

// The states in which a socket is a connection that a process made or still holds, and so has an
// owner. Closing down in TIME_WAIT and half-open requests show owner 0; a listening socket is no
// connection.
bool IsHeldConnectionState(uint32_t state)
{
    switch (state) {
    case 1:  // ESTABLISHED
    case 2:  // SYN_SENT
    case 4:  // FIN_WAIT1
    case 5:  // FIN_WAIT2
    case 7:  // CLOSE
    case 8:  // CLOSE_WAIT
    case 9:  // LAST_ACK
    case 11: // CLOSING
        return true;
    default:
        return false;
    }
}

// Whether four address words in network order and a port in network order are this end: the
// IPv4 address itself in the first word, or ::ffff:a.b.c.d for an IPv4 end of an IPv6 socket.
bool IsEndWords(bool ipv6, const uint32_t words[4], uint16_t port, SocketEnd end)
{
    if (port != end.port) {
        return false;
    }
    const uint32_t address = htonl(end.address);
    if (!ipv6) {
        return words[0] == address;
    }
    return words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFFu) && words[3] == address;
}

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

// Whether an end as the tables print it ("0100007F:1F90") is this one. The address is printed as
// the words of its network-order bytes read as numbers of this machine; the port in host order.
bool IsTableEnd(const std::string& text, SocketEnd end)
{
    const size_t colon = text.find(':');
    uint32_t port = 0;
    if (colon == std::string::npos || text.size() - colon - 1 != 4 || ParseHex(text, colon + 1, 4, port)) {
        return false;
    }
    uint32_t words[4] = {0, 0, 0, 0};
    if (colon == 8) {
        return !ParseHex(text, 0, 8, words[0]) && IsEndWords(false, words, static_cast<uint16_t>(port), end);
    }
    if (colon == 32) {
        for (size_t i = 0; i < 4; ++i) {
            if (ParseHex(text, 8 * i, 8, words[i])) {
                return false;
            }
        }
        return IsEndWords(true, words, static_cast<uint16_t>(port), end);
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

// The words of a row separated by spaces, up to `count` of them.
std::vector<std::string> SplitWords(const std::string& row, size_t count)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (words.size() < count) {
        at = row.find_first_not_of(' ', at);
        if (at == std::string::npos) {
            break;
        }
        const size_t end = row.find(' ', at);
        words.push_back(row.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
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

bool ReadSocketDiagAnswer(const void* answer, size_t length, SocketEnd local, SocketEnd remote, uint32_t& user)
{
    // A look-up of one socket is answered with one message: that socket, or an error.
    nlmsghdr header;
    if (answer == nullptr || length < sizeof header) {
        return true;
    }
    std::memcpy(&header, answer, sizeof header);
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len > length ||
        header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        return true;
    }
    inet_diag_msg socketInfo;
    std::memcpy(&socketInfo, static_cast<const char*>(answer) + NLMSG_HDRLEN, sizeof socketInfo);
    if (socketInfo.idiag_family != AF_INET && socketInfo.idiag_family != AF_INET6) {
        return true;
    }
    const bool ipv6 = socketInfo.idiag_family == AF_INET6;
    if (!IsHeldConnectionState(socketInfo.idiag_state) ||
        !IsEndWords(ipv6, socketInfo.id.idiag_src, ntohs(socketInfo.id.idiag_sport), local) ||
        !IsEndWords(ipv6, socketInfo.id.idiag_dst, ntohs(socketInfo.id.idiag_dport), remote)) {
        return true;
    }
    user = socketInfo.idiag_uid;
    return false;
}

bool ReadSocketTableRow(const std::string& row, SocketEnd local, SocketEnd remote, uint32_t& user)
{
    // sl, local end, remote end, state, queues, timer, retransmits, uid, ...
    const std::vector<std::string> field = SplitWords(row, 8);
    uint32_t state = 0;
    if (field.size() < 8 || field[3].size() != 2 || ParseHex(field[3], 0, 2, state) || !IsHeldConnectionState(state) ||
        !IsTableEnd(field[1], local) || !IsTableEnd(field[2], remote)) {
        return true;
    }
    return ParseUser(field[7], user);
}

bool FindSocketOwnerInTable(const char* path, SocketEnd local, SocketEnd remote, uint32_t& user)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    bool failed = true;
    std::string rows;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        rows.append(buffer, static_cast<size_t>(count));
        size_t start = 0;
        for (size_t end = rows.find('\n'); failed && end != std::string::npos; end = rows.find('\n', start)) {
            failed = ReadSocketTableRow(rows.substr(start, end - start), local, remote, user);
            start = end + 1;
        }
        if (!failed) {
            break;
        }
        // A row cut by the read waits for its rest.
        rows.erase(0, start);
    }
    if (failed && !rows.empty()) {
        failed = ReadSocketTableRow(rows, local, remote, user);
    }
    close(fd);
    return failed;
}

bool AskSocketOwner(SocketEnd local, SocketEnd remote, uint32_t& user)
{
    if (!g_diagnosticsUsed) {
        return true;
    }
    const int channel = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (channel < 0) {
        return true;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question;
    std::memset(&question, 0, sizeof question);
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // No dump: the kernel looks the one socket up by its ends instead of walking its tables.
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = 1;
    // IPv4 ends: an IPv6 socket connected to ::ffff:127.0.0.1 is found by them as well.
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0u;
    question.request.id.idiag_sport = htons(local.port);
    question.request.id.idiag_dport = htons(remote.port);
    question.request.id.idiag_src[0] = htonl(local.address);
    question.request.id.idiag_dst[0] = htonl(remote.address);
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = 0;
    do {
        sent =
            sendto(channel, &question, sizeof question, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    // The kernel answers while it takes the question, so the answer is there already: the frame
    // never waits for it.
    alignas(nlmsghdr) char answer[8192];
    sockaddr_nl from;
    std::memset(&from, 0, sizeof from);
    socklen_t fromSize = sizeof from;
    ssize_t received = -1;
    if (sent == static_cast<ssize_t>(sizeof question)) {
        do {
            received =
                recvfrom(channel, answer, sizeof answer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
        } while (received < 0 && errno == EINTR);
    }
    close(channel);
    // Only the kernel's own answer counts.
    if (received <= 0 || from.nl_pid != 0) {
        return true;
    }
    return ReadSocketDiagAnswer(answer, static_cast<size_t>(received), local, remote, user);
}

void SetSocketDiagnosticsUsed(bool used)
{
    g_diagnosticsUsed = used;
}

bool IsPeerOfThisUser(SocketHandle socket)
{
    SocketEnd ours;
    SocketEnd theirs;
    if (socket == kNoSocket || GetEnd(socket, false, ours) || GetEnd(socket, true, theirs) ||
        (theirs.address >> 24) != 127) {
        return false;
    }
    const uint32_t self = static_cast<uint32_t>(geteuid());
    // The peer's own socket: its end is our remote one and the other way round.
    uint32_t user = 0;
    if (!AskSocketOwner(theirs, ours, user)) {
        return user == self;
    }
    // Our own end is certainly there: when the kernel finds it, the peer's socket is gone (or no
    // process holds it any more), and the tables would tell no more.
    uint32_t ourUser = 0;
    if (!AskSocketOwner(ours, theirs, ourUser)) {
        return false;
    }
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (!FindSocketOwnerInTable(table, theirs, ours, user)) {
            return user == self;
        }
    }
    return false;
}

} // namespace vordane::platform
