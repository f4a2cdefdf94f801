#include "platform/os/PrivateFolder.h"

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

typedef std::pair<dev_t, ino_t> Identity;

// Bounds of the look through the folder: the engine keeps a handful of files there, and a folder
// filled by someone else must not make every question of the game's Lua slow.
const size_t kMostEntries = 4096;
const int kDeepest = 16;
// Folders above it, up to the root.
const int kHighest = 256;

// TRUE ON FAILURE.
bool IdentityOf(int descriptor, Identity& identity)
{
    struct stat st;
    if (fstat(descriptor, &st) != 0) {
        return true;
    }
    identity = Identity(st.st_dev, st.st_ino);
    return false;
}

// The folder and everything below it, links not followed: a file of it is known by its inode
// whatever name or hard link it is reached by.
std::set<Identity> IdentitiesBelow(int folder)
{
    std::set<Identity> found;
    Identity own;
    if (IdentityOf(folder, own)) {
        return found;
    }
    found.insert(own);
    std::vector<std::pair<HeldFolder, int>> pending;
    pending.emplace_back(HeldFolder(fcntl(folder, F_DUPFD_CLOEXEC, 0)), 0);
    while (!pending.empty() && found.size() < kMostEntries) {
        const HeldFolder current = std::move(pending.back().first);
        const int depth = pending.back().second;
        pending.pop_back();
        if (!current.IsOpen()) {
            continue;
        }
        // A description of its own: reading through the held descriptor would move its position.
        const int listing = openat(current.GetDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
        if (entries == nullptr) {
            if (listing >= 0) {
                close(listing);
            }
            continue;
        }
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            struct stat st;
            if (name == "." || name == ".." ||
                fstatat(current.GetDescriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            found.insert(Identity(st.st_dev, st.st_ino));
            if (S_ISDIR(st.st_mode) && depth < kDeepest) {
                const int below =
                    openat(current.GetDescriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below >= 0) {
                    pending.emplace_back(HeldFolder(below), depth + 1);
                }
            }
        }
        closedir(entries);
    }
    return found;
}

// Whether the folder standing is the opened folder or one above it.
bool IsAtOrAbove(const Identity& standing, int folder)
{
    HeldFolder current(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (int level = 0; level < kHighest && current.IsOpen(); ++level) {
        Identity identity;
        if (IdentityOf(current.GetDescriptor(), identity)) {
            return false;
        }
        if (identity == standing) {
            return true;
        }
        HeldFolder parent(openat(current.GetDescriptor(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Identity above;
        if (!parent.IsOpen() || IdentityOf(parent.GetDescriptor(), above) || above == identity) {
            return false;
        }
        current = std::move(parent);
    }
    return false;
}

} // namespace

PrivateFolder::PrivateFolder(const std::string& nativePath) : m_path(nativePath) {}

bool PrivateFolder::Holds(int descriptor) const
{
    Identity opened;
    if (m_path.empty() || descriptor < 0 || IdentityOf(descriptor, opened)) {
        return false;
    }
    const HeldFolder folder(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.IsOpen() && IdentitiesBelow(folder.GetDescriptor()).count(opened) != 0;
}

bool PrivateFolder::Holds(FILE* file) const
{
    return file != nullptr && Holds(fileno(file));
}

bool PrivateFolder::Guards(const FilePlace& place) const
{
    if (m_path.empty() || !place.IsOpen()) {
        return false;
    }
    Identity where;
    if (IdentityOf(place.folder.GetDescriptor(), where)) {
        return true;
    }
    const HeldFolder folder(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) {
        if (IdentitiesBelow(folder.GetDescriptor()).count(where) != 0) {
            return true;
        }
        // Removing or renaming the folder itself, or one it lies in, would take it away.
        struct stat st;
        return fstatat(place.folder.GetDescriptor(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && IsAtOrAbove(Identity(st.st_dev, st.st_ino), folder.GetDescriptor());
    }
    if (errno != ENOENT) {
        return false;
    }
    // Not made yet: what a game put where it would be made (a folder renamed there) would be taken
    // for the player's own. That is the next part below the deepest one that exists.
    std::string existing = m_path;
    for (;;) {
        const size_t slash = existing.rfind('/');
        if (slash == std::string::npos || existing == "/") {
            return false;
        }
        const std::string next = existing.substr(slash + 1);
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
        const HeldFolder above(open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (above.IsOpen()) {
            Identity identity;
            return !IdentityOf(above.GetDescriptor(), identity) && identity == where && place.leaf == next;
        }
        if (errno != ENOENT) {
            return false;
        }
    }
}

} // namespace platform
} // namespace vordane
