#pragma once

#include <cstdint>
#include <string>

#include "platform/net/Socket.h"

namespace vordane::platform {

// A connection on the loopback interface comes from this machine, but not necessarily from this
// user: on a shared machine every account can reach it. The kernel's socket tables tell who owns
// the other end.

// One end of a TCP connection: an IPv4 address in host byte order and a port.
struct SocketEnd {
    uint32_t address = 0;
    uint16_t port = 0;
};

// Whether the other end of an accepted IPv4 connection is a socket of this process's own user
// (its effective user id). False whenever that cannot be told: a peer not on this machine, a
// socket table that cannot be read, a peer that is gone already.
bool IsPeerOfThisUser(SocketHandle socket);

// The owner of the socket whose own end is `local` and whose other end is `remote`, found in a
// socket table in the kernel's text form (/proc/net/tcp, or /proc/net/tcp6, where an IPv4 end
// shows as ::ffff:a.b.c.d). TRUE ON FAILURE: no such row, or only one in TIME_WAIT, which has
// no owner any more. Lines of another form are passed over.
bool FindSocketOwner(const std::string& table, SocketEnd local, SocketEnd remote, uint32_t& user);

} // namespace vordane::platform
