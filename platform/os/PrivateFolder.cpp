#include "platform/os/PrivateFolder.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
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
// A folder last changed this long before it was looked through (whole seconds, past the coarsest
// time any file system keeps) shows every later change of what it holds in its stamp.
const time_t kSettledSeconds = 3;

// How a folder stands: a change of what it holds (an entry made, removed or renamed) gives it a new
// time of change, and another folder in its place another identity.
struct Stamp {
    Identity identity;
    timespec modified;
    timespec changed;
};

Stamp StampOf(const struct stat& st)
{
    return {Identity(st.st_dev, st.st_ino), st.st_mtim, st.st_ctim};
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator==(const Stamp& a, const Stamp& b)
{
    return a.identity == b.identity && a.modified == b.modified && a.changed == b.changed;
}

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

// Looks through the folder and everything below it into folders, identities and settled (the
// members of PrivateFolder::Listing).
void ListInto(int root, std::vector<std::pair<std::string, Stamp>>& folders, std::set<Identity>& identities,
              bool& settled)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::vector<std::pair<HeldFolder, std::string>> pending;
    pending.emplace_back(HeldFolder(fcntl(root, F_DUPFD_CLOEXEC, 0)), std::string());
    while (!pending.empty() && identities.size() < kMostEntries) {
        const HeldFolder current = std::move(pending.back().first);
        const std::string below = std::move(pending.back().second);
        pending.pop_back();
        struct stat st;
        if (!current.IsOpen() || fstat(current.GetDescriptor(), &st) != 0) {
            settled = false;
            continue;
        }
        identities.insert(Identity(st.st_dev, st.st_ino));
        folders.emplace_back(below, StampOf(st));
        settled = settled && st.st_mtim.tv_sec + kSettledSeconds < now.tv_sec;
        // The folders at the deepest level count, but what they hold is not looked at.
        const int depth = below.empty() ? 0 : 1 + static_cast<int>(std::count(below.begin(), below.end(), '/'));
        if (depth > kDeepest) {
            continue;
        }
        // A description of its own: reading through the held descriptor would move its position.
        const int listed = openat(current.GetDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
        if (entries == nullptr) {
            if (listed >= 0) {
                close(listed);
            }
            settled = false;
            continue;
        }
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." ||
                fstatat(current.GetDescriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                identities.insert(Identity(st.st_dev, st.st_ino));
                continue;
            }
            const int inner =
                openat(current.GetDescriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                pending.emplace_back(HeldFolder(inner), below.empty() ? name : below + "/" + name);
            } else {
                identities.insert(Identity(st.st_dev, st.st_ino));
            }
        }
        closedir(entries);
    }
}

} // namespace

struct PrivateFolder::Listing {
    // Every folder looked through, by its path below the folder ("" for the folder itself), as it
    // stood before its entries were read.
    std::vector<std::pair<std::string, Stamp>> folders;
    // The folder and everything below it, links not followed: a file of it is known by its inode
    // whatever name or hard link it is reached by.
    std::set<Identity> identities;
    // Whether every folder had stood unchanged long enough for any later change to show: until
    // then a change in the same tick of the clock could leave its stamp as it was, and the next
    // question looks through the folder again.
    bool settled = true;
};

PrivateFolder::PrivateFolder(const std::string& nativePath) : m_path(nativePath) {}

PrivateFolder::~PrivateFolder() = default;
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept = default;
PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept = default;

const PrivateFolder::Listing* PrivateFolder::Look(int& error) const
{
    error = 0;
    if (m_listing && m_listing->settled) {
        bool standing = true;
        for (const auto& folder : m_listing->folders) {
            struct stat st;
            const std::string path = folder.first.empty() ? m_path : m_path + "/" + folder.first;
            if (fstatat(AT_FDCWD, path.c_str(), &st, folder.first.empty() ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
                !(StampOf(st) == folder.second)) {
                standing = false;
                break;
            }
        }
        if (standing) {
            return m_listing.get();
        }
    }
    m_listing.reset();
    const HeldFolder folder(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        error = errno;
        return nullptr;
    }
    m_listing = std::make_unique<Listing>();
    ListInto(folder.GetDescriptor(), m_listing->folders, m_listing->identities, m_listing->settled);
    return m_listing.get();
}

bool PrivateFolder::Holds(int descriptor) const
{
    Identity opened;
    int error = 0;
    if (m_path.empty() || descriptor < 0 || IdentityOf(descriptor, opened)) {
        return false;
    }
    const Listing* listing = Look(error);
    return listing != nullptr && listing->identities.count(opened) != 0;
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
    int error = 0;
    if (const Listing* listing = Look(error)) {
        if (listing->identities.count(where) != 0) {
            return true;
        }
        // Removing or renaming the folder itself, or one it lies in, would take it away.
        struct stat st;
        if (fstatat(place.folder.GetDescriptor(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode)) {
            return false;
        }
        const HeldFolder folder(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return !folder.IsOpen() || IsAtOrAbove(Identity(st.st_dev, st.st_ino), folder.GetDescriptor());
    }
    if (error != ENOENT) {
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
