/*
 * Tells files the kernel makes up apart from files kept on disk: an open descriptor by its kind
 * and by the type number its file system reports, and a folder's entry by its kind alone, before
 * it is opened.
 */
#include "platform/os/KernelFiles.h"

#include <cstdint>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace vordane {
namespace platform {

namespace {

// Kernel file systems whose numbers linux/magic.h does not name.
const uint32_t kConfigFsMagic = 0x62656570;
const uint32_t kFuseControlMagic = 0x65735543;
const uint32_t kMessageQueueMagic = 0x19800202;

// The kernel's own file systems: every file in them is made up by the kernel as it is read.
bool IsKernelFileSystem(uint32_t type)
{
    // Any file system type not in this set counts as not the kernel's.
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case AAFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case RDTGROUP_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case BINFMTFS_MAGIC:
    case BINDERFS_SUPER_MAGIC:
    case NSFS_MAGIC:
    case ANON_INODE_FS_MAGIC:
    case PIPEFS_MAGIC:
    case SOCKFS_MAGIC:
    case OPENPROM_SUPER_MAGIC:
    case USBDEVICE_SUPER_MAGIC:
    case XENFS_SUPER_MAGIC:
    case kConfigFsMagic:
    case kFuseControlMagic:
    case kMessageQueueMagic:
        return true;
    default:
        return false;
    }
}

bool IsDevice(const struct stat& status)
{
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

} // namespace

bool IsOnKernelFileSystem(int descriptor)
{
    // A negative descriptor or a failing fstatfs answers false.
    struct statfs system {};
    return descriptor >= 0 && fstatfs(descriptor, &system) == 0 &&
        IsKernelFileSystem(static_cast<uint32_t>(system.f_type));
}

bool IsKernelFile(int descriptor)
{
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        return false;
    }
    // A character or block device counts whatever file system holds it; any other kind counts only
    // by its file system.
    return IsDevice(status) || IsOnKernelFileSystem(descriptor);
}

bool IsDeviceAt(int folder, const std::string& leaf)
{
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW looks at the link itself, so a link to a device is not a device here.
    return folder >= 0 && fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && IsDevice(status);
}

} // namespace platform
} // namespace vordane
