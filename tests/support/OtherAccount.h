#pragma once

#include <sys/types.h>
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

} // namespace test
} // namespace vordane
