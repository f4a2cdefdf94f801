#include "platform/os/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

// Tries before giving up on finding an unused temporary name.
const int kNameAttempts = 100;

// Every byte, across short writes and interrupted calls. True on failure.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;
        }
        if (written == 0) {
            return true;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return false;
}

// Makes the rename itself survive a crash. File systems that cannot sync a directory lose
// nothing but that guarantee, so this is not a failure.
void SyncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

bool WriteFileAtomically(const std::string& nativePath, std::initializer_list<std::string_view> pieces)
{
    if (nativePath.empty() || nativePath.back() == '/' || nativePath.find('\0') != std::string::npos) {
        return true;
    }
    const size_t slash = nativePath.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : nativePath.substr(0, slash + 1);
    const std::string directory = prefix.empty() ? std::string(".") : prefix;

    // A short name of our own rather than one derived from the target, which may already be
    // as long as a name can be. Same directory, so the rename never has to copy.
    static uint32_t counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary = prefix + ".vordane-" + std::to_string(static_cast<long long>(getpid())) + "-"
                    + std::to_string(++counter) + ".tmp";
        // 0666 so that the file gets the permissions the user's umask gives any new file.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) {
            return true;
        }
    }
    if (fd < 0) {
        return true;
    }

    bool failed = false;
    for (const std::string_view& piece : pieces) {
        if (!failed) {
            failed = WriteAll(fd, piece.data(), piece.size());
        }
    }
    failed = failed || fsync(fd) != 0;
    failed = close(fd) != 0 || failed;
    failed = failed || std::rename(temporary.c_str(), nativePath.c_str()) != 0;
    if (failed) {
        unlink(temporary.c_str());
        return true;
    }
    SyncDirectory(directory);
    return false;
}

} // namespace platform
} // namespace vordane
