#pragma once

#include <string>

namespace vordane {
namespace platform {

// Files the kernel makes up as they are read rather than bytes kept on a disk: a device, or a file
// of the kernel's own file systems (/proc, /sys, debugfs, tracefs, securityfs, cgroup, configfs,
// bpf, efivarfs and their kin). Such a file may be called regular and still have no end
// (/proc/self/pagemap), wait, or tell of the machine and its processes; no game keeps its data in one.

// Whether the open descriptor is such a file.
bool IsKernelFile(int descriptor);

// Whether the open descriptor, known to be a regular file, lies on one of the kernel's own file
// systems: IsKernelFile without the look at its kind that the caller has made already.
bool IsOnKernelFileSystem(int descriptor);

// Whether what stands at the leaf of the folder (a descriptor) is a device, a symbolic link at the
// leaf not followed: judged before it is opened, since opening a device may itself do something.
// A leaf missing, or one that cannot be looked at, is none.
bool IsDeviceAt(int folder, const std::string& leaf);

} // namespace platform
} // namespace vordane
