#pragma once

#include <cstdint>
#include <string>

namespace vordane::platform {

// TCP over IPv4 for the engine's HTTP client, its debug server and its line socket: plain
// POSIX sockets examined with poll(). Every call that fails records an error number that
// GetLastNetError returns; the numbers are those of the engine's home platform, because scripts
// see them in error texts. Calls that succeed leave the number as it was.

typedef int32_t SocketHandle;
constexpr SocketHandle kNoSocket = -1;

// IPv4 addresses in host byte order (127.0.0.1 is 0x7F000001).
constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kLoopbackAddress = 0x7F000001u;

// The error numbers of the home platform's socket layer.
enum NET_ERROR : int32_t {
    NETERR_NONE = 0,
    NETERR_INTR = 10004,
    NETERR_BADF = 10009,
    NETERR_ACCES = 10013,
    NETERR_FAULT = 10014,
    NETERR_INVAL = 10022,
    NETERR_MFILE = 10024,
    NETERR_WOULDBLOCK = 10035,
    NETERR_INPROGRESS = 10036,
    NETERR_ALREADY = 10037,
    NETERR_NOTSOCK = 10038,
    NETERR_DESTADDRREQ = 10039,
    NETERR_MSGSIZE = 10040,
    NETERR_PROTOTYPE = 10041,
    NETERR_NOPROTOOPT = 10042,
    NETERR_PROTONOSUPPORT = 10043,
    NETERR_SOCKTNOSUPPORT = 10044,
    NETERR_OPNOTSUPP = 10045,
    NETERR_PFNOSUPPORT = 10046,
    NETERR_AFNOSUPPORT = 10047,
    NETERR_ADDRINUSE = 10048,
    NETERR_ADDRNOTAVAIL = 10049,
    NETERR_NETDOWN = 10050,
    NETERR_NETUNREACH = 10051,
    NETERR_NETRESET = 10052,
    NETERR_CONNABORTED = 10053,
    NETERR_CONNRESET = 10054,
    NETERR_NOBUFS = 10055,
    NETERR_ISCONN = 10056,
    NETERR_NOTCONN = 10057,
    NETERR_SHUTDOWN = 10058,
    NETERR_TOOMANYREFS = 10059,
    NETERR_TIMEDOUT = 10060,
    NETERR_CONNREFUSED = 10061,
    NETERR_LOOP = 10062,
    NETERR_NAMETOOLONG = 10063,
    NETERR_HOSTDOWN = 10064,
    NETERR_HOSTUNREACH = 10065,
    NETERR_NOTEMPTY = 10066,
    NETERR_USERS = 10068,
    NETERR_DQUOT = 10069,
    NETERR_STALE = 10070,
    NETERR_REMOTE = 10071,
    NETERR_HOST_NOT_FOUND = 11001,
    NETERR_TRY_AGAIN = 11002,
    NETERR_NO_RECOVERY = 11003,
    NETERR_NO_DATA = 11004,
};

// The number of the last failed call on this thread.
int32_t GetLastNetError();
void SetLastNetError(int32_t error);

// An errno value as the home platform's number. A pending connection (EINPROGRESS) is the
// would-block condition there. Values without a counterpart pass through unchanged, below
// 10000 so that they never pass for one of the numbers above.
int32_t NetErrorFromErrno(int errnoValue);
// A getaddrinfo result (with errno for EAI_SYSTEM) as the home platform's resolver number.
int32_t NetErrorFromResolver(int resolverResult, int errnoValue);

// "a.b.c.d" with four decimal parts of 0-255 and nothing else. TRUE ON FAILURE.
bool ParseDottedAddress(const std::string& text, uint32_t& address);
std::string FormatDottedAddress(uint32_t address);
// A dotted address is taken as it is, without any look-up; any other host name is looked up
// and its first IPv4 address taken. An empty name never resolves. TRUE ON FAILURE.
bool ResolveAddress(const std::string& host, uint32_t& address);

// A new IPv4 stream socket (blocking, not inherited by child processes); kNoSocket on failure.
SocketHandle CreateTcpSocket();
// Each TRUE ON FAILURE.
bool SetNonBlocking(SocketHandle socket, bool on);
bool SetLingerOff(SocketHandle socket);
bool SetNoDelay(SocketHandle socket, bool on);
bool SetReuseAddress(SocketHandle socket, bool on);

enum CONNECT_RESULT : int32_t {
    CONNECT_DONE = 0,
    CONNECT_PENDING = 1,  // non-blocking: the socket becomes writable when the attempt ends
    CONNECT_FAILED = 2,
};
CONNECT_RESULT StartConnect(SocketHandle socket, uint32_t address, uint16_t port);
// The socket's pending error as a number of the list above (0 when none); reading clears it.
// This is how an attempt that ended is told apart from one that succeeded: the socket reports
// itself writable in both cases.
int32_t TakePendingError(SocketHandle socket);

// Server side. Each TRUE ON FAILURE.
bool BindSocket(SocketHandle socket, uint32_t address, uint16_t port);
bool ListenOnSocket(SocketHandle socket, int32_t backlog);
// The port the socket is bound to (after binding port 0, the one the system chose).
bool GetLocalPort(SocketHandle socket, uint16_t& port);
// The next waiting connection, kNoSocket when none waits (NETERR_WOULDBLOCK on a
// non-blocking socket) or on failure. The new socket has the listening socket's blocking
// mode, as on the home platform; peerAddress (when given) receives the peer's address.
SocketHandle AcceptConnection(SocketHandle socket, uint32_t* peerAddress);

// Bytes sent, or -1 (NETERR_WOULDBLOCK when nothing can be sent without waiting). A peer
// that has gone away is an error, never a signal to the process.
int32_t SendOnSocket(SocketHandle socket, const void* data, int32_t length);
// Bytes received, 0 when the peer has closed the connection, or -1 (NETERR_WOULDBLOCK when
// nothing has arrived on a non-blocking socket).
int32_t ReceiveFromSocket(SocketHandle socket, void* buffer, int32_t length);

// Both directions; the result is not examined by any caller.
void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// One socket of a readiness query: what to watch and, afterwards, what it is ready for.
// Readiness follows select(): a closed or failed connection counts as readable (the receive
// then tells what happened), a connection attempt that ended, well or not, counts as writable,
// and a listening socket with a waiting connection counts as readable.
struct SocketPoll {
    SocketHandle socket = kNoSocket;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;
    bool writable = false;
    bool failed = false;  // the socket has a pending error
};
// Waits until one of the sockets is ready or timeoutMs has passed (0: looks without waiting,
// negative: waits without limit). The number of sockets ready for something asked, or -1 on
// failure (NETERR_NOTSOCK for an entry that is not an open socket).
int32_t PollSockets(SocketPoll* entries, int32_t count, int32_t timeoutMs);

} // namespace vordane::platform
