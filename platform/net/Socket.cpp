/*
 * Wraps POSIX IPv4 TCP sockets behind calls that report failure by returning true, kNoSocket or -1
 * and record the cause in a per-thread number translated into the home platform's codes.
 * FailWithErrno is the shared failure path: it captures errno right after the failing system call
 * and maps it through NetErrorFromErrno, while name look-ups map through NetErrorFromResolver.
 * Accept, send, receive and poll are retried on EINTR, whereas connect treats an interrupt as a
 * pending attempt. Address helpers convert between dotted text and host-order integers, and
 * MakeAddress turns those into the network-order sockaddr_in that bind and connect take.
 */
#include "platform/net/Socket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vordane::platform {

namespace {

// thread_local, so each thread sees only its own failures; it starts as NETERR_NONE.
thread_local int32_t t_lastError = NETERR_NONE;

// Records errno as the last error; returns the value the caller hands back.
template<class T>
T FailWithErrno(T result)
{
    // Must run directly after the failed system call, before anything else can overwrite errno.
    t_lastError = NetErrorFromErrno(errno);
    return result;
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in where;
    // Zeroing first also clears sin_zero and any padding, which the struct must not carry as
    // garbage.
    std::memset(&where, 0, sizeof(where));
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(address);
    where.sin_port = htons(port);
    return where;
}

} // namespace

int32_t GetLastNetError() { return t_lastError; }

void SetLastNetError(int32_t error) { t_lastError = error; }

// A plain mapping; for example ECONNREFUSED (111 on Linux) becomes 10061.
int32_t NetErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return NETERR_NONE;
    case EINTR: return NETERR_INTR;
    case EBADF: return NETERR_BADF;
    case EACCES: case EPERM: return NETERR_ACCES;
    case EFAULT: return NETERR_FAULT;
    case EINVAL: return NETERR_INVAL;
    case EMFILE: case ENFILE: return NETERR_MFILE;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN: case EINPROGRESS: return NETERR_WOULDBLOCK;
    case EALREADY: return NETERR_ALREADY;
    case ENOTSOCK: return NETERR_NOTSOCK;
    case EDESTADDRREQ: return NETERR_DESTADDRREQ;
    case EMSGSIZE: return NETERR_MSGSIZE;
    case EPROTOTYPE: return NETERR_PROTOTYPE;
    case ENOPROTOOPT: return NETERR_NOPROTOOPT;
    case EPROTONOSUPPORT: return NETERR_PROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return NETERR_SOCKTNOSUPPORT;
#if EOPNOTSUPP != ENOTSUP
    case ENOTSUP:
#endif
    case EOPNOTSUPP: return NETERR_OPNOTSUPP;
    case EPFNOSUPPORT: return NETERR_PFNOSUPPORT;
    case EAFNOSUPPORT: return NETERR_AFNOSUPPORT;
    case EADDRINUSE: return NETERR_ADDRINUSE;
    case EADDRNOTAVAIL: return NETERR_ADDRNOTAVAIL;
    case ENETDOWN: return NETERR_NETDOWN;
    case ENETUNREACH: return NETERR_NETUNREACH;
    case ENETRESET: return NETERR_NETRESET;
    case ECONNABORTED: return NETERR_CONNABORTED;
    // Sending to a connection the peer has dropped: the home platform reports a reset.
    case ECONNRESET: case EPIPE: return NETERR_CONNRESET;
    case ENOBUFS: case ENOMEM: return NETERR_NOBUFS;
    case EISCONN: return NETERR_ISCONN;
    case ENOTCONN: return NETERR_NOTCONN;
    case ESHUTDOWN: return NETERR_SHUTDOWN;
    case ETOOMANYREFS: return NETERR_TOOMANYREFS;
    case ETIMEDOUT: return NETERR_TIMEDOUT;
    case ECONNREFUSED: return NETERR_CONNREFUSED;
    case ELOOP: return NETERR_LOOP;
    case ENAMETOOLONG: return NETERR_NAMETOOLONG;
    case EHOSTDOWN: return NETERR_HOSTDOWN;
    case EHOSTUNREACH: return NETERR_HOSTUNREACH;
    case ENOTEMPTY: return NETERR_NOTEMPTY;
    case EUSERS: return NETERR_USERS;
    case EDQUOT: return NETERR_DQUOT;
    case ESTALE: return NETERR_STALE;
    case EREMOTE: return NETERR_REMOTE;
    // Unmapped errno values pass through unchanged.
    default: return errnoValue;
    }
}

int32_t NetErrorFromResolver(int resolverResult, int errnoValue)
{
    switch (resolverResult) {
    case 0: return NETERR_NONE;
    case EAI_NONAME: return NETERR_HOST_NOT_FOUND;
    case EAI_AGAIN: return NETERR_TRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA: return NETERR_NO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return NETERR_NO_DATA;
#endif
    case EAI_MEMORY: return NETERR_NOBUFS;
    // errnoValue must be the errno captured by the caller right after getaddrinfo, as
    // ResolveAddress does.
    case EAI_SYSTEM: return NetErrorFromErrno(errnoValue);
    default: return NETERR_NO_RECOVERY;
    }
}

bool ParseDottedAddress(const std::string& text, uint32_t& address)
{
    uint32_t value = 0;
    size_t position = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position >= text.size() || text[position] != '.') {
                return true;
            }
            ++position;
        }
        uint32_t number = 0;
        size_t digits = 0;
        // Reading at most four digits keeps number below 10000, and a run such as "1234" still
        // fails below because digits reaches 4.
        while (position < text.size() && text[position] >= '0' && text[position] <= '9' && digits < 4) {
            number = number * 10 + static_cast<uint32_t>(text[position] - '0');
            ++position;
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255) {
            return true;
        }
        value = (value << 8) | number;
    }
    if (position != text.size()) {
        return true;
    }
    address = value;
    return false;
}

std::string FormatDottedAddress(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "."
           + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool ResolveAddress(const std::string& host, uint32_t& address)
{
    // A dotted address returns here without a look-up and without touching the error number.
    if (!ParseDottedAddress(host, address)) {
        return false;
    }
    // The resolver reads a name up to its first zero byte; such a name is not this one.
    if (host.empty() || host.find('\0') != std::string::npos) {
        t_lastError = NETERR_HOST_NOT_FOUND;
        return true;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Asking only for IPv4 stream results keeps the loop below from seeing other families in the
    // usual case.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0) {
        t_lastError = NetErrorFromResolver(result, errno);
        return true;
    }
    bool failed = true;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The length is checked before the cast so that a short entry is never read as a
        // sockaddr_in.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
            failed = false;
            break;
        }
    }
    // Freed on both paths, once the address has been copied out.
    freeaddrinfo(found);
    if (failed) {
        // The look-up succeeded but held no usable IPv4 entry.
        t_lastError = NETERR_NO_DATA;
    }
    return failed;
}

SocketHandle CreateTcpSocket()
{
    // SOCK_CLOEXEC is set at creation, so no fork between creating the socket and a later fcntl
    // can leak it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return FailWithErrno(kNoSocket);
    }
    return fd;
}

bool SetNonBlocking(SocketHandle socket, bool on)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) {
        return FailWithErrno(true);
    }
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // The second fcntl is skipped when the flag is already as wanted.
    if (wanted != flags && fcntl(socket, F_SETFL, wanted) < 0) {
        return FailWithErrno(true);
    }
    return false;
}

bool SetLingerOff(SocketHandle socket)
{
    linger value;
    // With lingering off, close returns at once and the system delivers any unsent data in the
    // background.
    value.l_onoff = 0;
    value.l_linger = 0;
    if (setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof(value)) < 0) {
        return FailWithErrno(true);
    }
    return false;
}

bool SetNoDelay(SocketHandle socket, bool on)
{
    const int value = on ? 1 : 0;
    if (setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) < 0) {
        return FailWithErrno(true);
    }
    return false;
}

bool SetReuseAddress(SocketHandle socket, bool on)
{
    const int value = on ? 1 : 0;
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) < 0) {
        return FailWithErrno(true);
    }
    return false;
}

CONNECT_RESULT StartConnect(SocketHandle socket, uint32_t address, uint16_t port)
{
    const sockaddr_in where = MakeAddress(address, port);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0) {
        return CONNECT_DONE;
    }
    // An interrupted connect goes on in the background, as a non-blocking one does.
    if (errno == EINPROGRESS || errno == EINTR || errno == EALREADY) {
        // EALREADY means an earlier attempt on this socket is still going, so it is pending too.
        t_lastError = NETERR_WOULDBLOCK;
        return CONNECT_PENDING;
    }
    return FailWithErrno(CONNECT_FAILED);
}

int32_t TakePendingError(SocketHandle socket)
{
    int error = 0;
    socklen_t size = sizeof(error);
    // If the query itself fails, its own errno is reported in place of the socket's error.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) < 0) {
        return NetErrorFromErrno(errno);
    }
    return NetErrorFromErrno(error);
}

bool BindSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    const sockaddr_in where = MakeAddress(address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) < 0) {
        return FailWithErrno(true);
    }
    return false;
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    if (listen(socket, backlog) < 0) {
        return FailWithErrno(true);
    }
    return false;
}

bool GetLocalPort(SocketHandle socket, uint16_t& port)
{
    sockaddr_in where;
    socklen_t size = sizeof(where);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&where), &size) < 0) {
        return FailWithErrno(true);
    }
    // Only an IPv4 name has a port at this offset; any other family is reported as unsupported.
    if (where.sin_family != AF_INET) {
        t_lastError = NETERR_AFNOSUPPORT;
        return true;
    }
    port = ntohs(where.sin_port);
    return false;
}

SocketHandle AcceptConnection(SocketHandle socket, uint32_t* peerAddress)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) {
        return FailWithErrno(kNoSocket);
    }
    sockaddr_in peer;
    socklen_t size = sizeof(peer);
    // On Linux an accepted socket does not inherit O_NONBLOCK, so the listening socket's mode is
    // read above and passed to accept4 explicitly.
    const int acceptFlags = SOCK_CLOEXEC | ((flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
    int fd;
    do {
        // Reset on each try, because a failed call may have changed size.
        size = sizeof(peer);
        fd = accept4(socket, reinterpret_cast<sockaddr*>(&peer), &size, acceptFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return FailWithErrno(kNoSocket);
    }
    // The address is 0 when the peer is not IPv4.
    if (peerAddress != nullptr) {
        *peerAddress = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
    }
    return fd;
}

int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length)
{
    if (length < 0) {
        t_lastError = NETERR_INVAL;
        return -1;
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a dropped connection into EPIPE instead of SIGPIPE, and
        // EPIPE then maps to NETERR_CONNRESET.
        sent = send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return FailWithErrno(-1);
    }
    return static_cast<int32_t>(sent);
}

int32_t ReceiveFromSocket(SocketHandle socket, void* buffer, int32_t length)
{
    if (length < 0) {
        t_lastError = NETERR_INVAL;
        return -1;
    }
    ssize_t received;
    do {
        received = recv(socket, buffer, static_cast<size_t>(length), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return FailWithErrno(-1);
    }
    return static_cast<int32_t>(received);
}

void ShutdownSocket(SocketHandle socket)
{
    if (socket != kNoSocket) {
        // Any failure of shutdown is ignored and leaves the error number as it was.
        shutdown(socket, SHUT_RDWR);
    }
}

void CloseSocket(SocketHandle socket)
{
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (socket != kNoSocket) {
        close(socket);
    }
}

int32_t PollSockets(SocketPoll* entries, int32_t count, int32_t timeoutMs)
{
    // A count of 0 with null entries is allowed; poll then only waits out the timeout.
    if (count < 0 || (count > 0 && entries == nullptr)) {
        t_lastError = NETERR_INVAL;
        return -1;
    }
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SocketPoll& entry = entries[i];
        // Results are cleared before any check, so an early failure leaves no stale readiness in
        // the entries.
        entry.readable = entry.writable = entry.failed = false;
        // poll silently skips negative descriptors, so they are rejected here instead of never
        // becoming ready.
        if (entry.socket < 0) {
            t_lastError = NETERR_NOTSOCK;
            return -1;
        }
        fds[i].fd = entry.socket;
        fds[i].events = static_cast<short>((entry.wantRead ? POLLIN : 0) | (entry.wantWrite ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    int result;
    do {
        // Any negative timeout becomes -1, which is poll's wait without limit. A retry after EINTR
        // starts the full timeout again.
        result = poll(fds.data(), static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return FailWithErrno(-1);
    }
    int32_t ready = 0;
    for (int32_t i = 0; i < count; ++i) {
        SocketPoll& entry = entries[i];
        const short events = fds[i].revents;
        // POLLNVAL marks a descriptor that is not open; the whole query fails even if other
        // entries were ready.
        if (events & POLLNVAL) {
            t_lastError = NETERR_NOTSOCK;
            return -1;
        }
        // Hang-up or error counts as readable and writable for whichever was asked, as select
        // reports, so the next receive or TakePendingError tells what happened.
        const bool ended = (events & (POLLERR | POLLHUP)) != 0;
        entry.failed = (events & POLLERR) != 0;
        entry.readable = entry.wantRead && ((events & POLLIN) || ended);
        entry.writable = entry.wantWrite && ((events & POLLOUT) || ended);
        if (entry.readable || entry.writable) {
            // Counts entries, not events: an entry ready both ways counts once.
            ++ready;
        }
    }
    return ready;
}

} // namespace vordane::platform
