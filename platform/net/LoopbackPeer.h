#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/Socket.h"

namespace vordane::platform {

// A connection on the loopback interface comes from this machine, but not necessarily from this
// user: on a shared machine every account can reach it. The kernel tells who owns the other end.
// It is asked about that one socket through its socket diagnostics; only where those do not
// answer are its socket tables (/proc/net/tcp and tcp6) read, and then only up to the row.

// One end of a TCP connection: an IPv4 address in host byte order and a port.
struct SocketEnd {
    uint32_t address = 0;
    uint16_t port = 0;
};

// Whether the other end of an accepted IPv4 connection is a socket of this process's own user
// (its effective user id). False whenever that cannot be told: a peer not on this machine, a
// kernel that answers neither way, a peer that is gone already.
bool IsPeerOfThisUser(SocketHandle socket);

// Asks the kernel's socket diagnostics for the owner of the one socket whose own end is `local`
// and whose other end is `remote`. TRUE ON FAILURE: no such socket that a process holds, or no
// answer (diagnostics switched off or not there).
bool AskSocketOwner(SocketEnd local, SocketEnd remote, uint32_t& user);

// The owner of the socket whose own end is `local` and whose other end is `remote`, read from
// the kernel's answer (netlink messages) to the look-up of exactly that socket. An IPv4 end of
// an IPv6 socket shows as ::ffff:a.b.c.d. TRUE ON FAILURE: an error answer, a damaged or cut
// answer, a socket with other ends (the kernel answers with a listening socket where no
// connection matches), or one that no process holds (closing down in TIME_WAIT, half open),
// whose answer shows owner 0 as if the administrator held it.
bool ReadSocketDiagAnswer(const void* answer, size_t length, SocketEnd local, SocketEnd remote, uint32_t& user);

// The same from one row of a socket table in the kernel's text form; rows of another form,
// the heading among them, are failures as well.
bool ReadSocketTableRow(const std::string& row, SocketEnd local, SocketEnd remote, uint32_t& user);

// The owner from the socket table file at `path`, read only as far as the socket's row. TRUE ON
// FAILURE: no such row, or a file that cannot be read.
bool FindSocketOwnerInTable(const char* path, SocketEnd local, SocketEnd remote, uint32_t& user);

// Whether the kernel's socket diagnostics are asked (at start: yes). Tests switch them off to
// reach the socket tables, as on a system without them.
void SetSocketDiagnosticsUsed(bool used);

} // namespace vordane::platform
