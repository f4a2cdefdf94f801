#include "platform/os/Folder.h"

#include "platform/os/GuestFiles.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

// Tries before giving up on finding an unused name for a probe or a name to set a file aside.
const int kNameAttempts = 100;
// Random names tried to set a file aside once the numbered ones are all taken: a collision of
// two of them is already next to impossible.
const int kRandomNameAttempts = 8;
// The links followed one after another before a path counts as a loop, as the system counts them.
const int kLinkHops = 40;

bool HasZeroByte(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// Appends "-" and 64 bits from the system's random source in hexadecimal. TRUE ON FAILURE.
bool AppendRandomHex(std::string& name)
{
    uint64_t bits = 0;
    ssize_t got = -1;
    do {
        got = getrandom(&bits, sizeof bits, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof bits)) {
        return true;
    }
    static const char kDigits[] = "0123456789abcdef";
    name += '-';
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += kDigits[(bits >> shift) & 0xF];
    }
    return false;
}

unsigned char ToAsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToAsciiLower(static_cast<unsigned char>(a[i])) != ToAsciiLower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsLinkIn(int folder, const std::string& name)
{
    struct stat st;
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The folder of that exact name in the parent, never through a symbolic link. error receives the
// system's reason when it fails.
FOLDER_RESULT EnterExact(int parent, const std::string& name, HeldFolder& folder, int& error)
{
    const int descriptor = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) {
        folder = HeldFolder(descriptor);
        return FOLDER_OPENED;
    }
    error = errno;
    return IsLinkIn(parent, name) ? FOLDER_REFUSED : FOLDER_FAILED;
}

FOLDER_RESULT EnterPart(int parent, const std::string& name, bool create, bool ignoreCase, HeldFolder& folder)
{
    int error = 0;
    FOLDER_RESULT result = EnterExact(parent, name, folder, error);
    if (result != FOLDER_FAILED || error != ENOENT) {
        return result;
    }
    if (ignoreCase) {
        const std::string match = FindEntryIgnoringCaseIn(parent, name);
        if (!match.empty()) {
            return EnterExact(parent, match, folder, error);
        }
    }
    if (!create) {
        return FOLDER_FAILED;
    }
    if (RefusesWrite(parent, name, WRITE_FOLDER)) {
        return FOLDER_DENIED;
    }
    // Made by someone else meanwhile is as good; whatever stands there is then entered as above.
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return FOLDER_FAILED;
    }
    return EnterExact(parent, name, folder, error);
}

// Each part of relative from the folder before it; the held root is taken over.
FOLDER_RESULT Walk(HeldFolder current, const std::string& relative, bool create, bool ignoreCase, HeldFolder& folder)
{
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            return FOLDER_REFUSED;
        }
        HeldFolder next;
        const FOLDER_RESULT result = EnterPart(current.GetDescriptor(), part, create, ignoreCase, next);
        if (result != FOLDER_OPENED) {
            return result;
        }
        current = std::move(next);
    }
    folder = std::move(current);
    return FOLDER_OPENED;
}

} // namespace

std::string FindEntryIgnoringCaseIn(int folder, const std::string& name)
{
    // A description of its own: reading through the held descriptor would move its position.
    const int descriptor = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::string();
    }
    DIR* entries = fdopendir(descriptor);
    if (entries == nullptr) {
        close(descriptor);
        return std::string();
    }
    std::string best;
    while (const dirent* entry = readdir(entries)) {
        const std::string candidate = entry->d_name;
        if (EqualsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    closedir(entries);
    return best;
}

HeldFolder::HeldFolder(int descriptor) : m_descriptor(descriptor) {}

HeldFolder::~HeldFolder()
{
    Close();
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : m_descriptor(other.m_descriptor)
{
    other.m_descriptor = -1;
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        Close();
        m_descriptor = other.m_descriptor;
        other.m_descriptor = -1;
    }
    return *this;
}

void HeldFolder::Close()
{
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
}

FOLDER_RESULT OpenFolderBelow(const std::string& nativeRoot, const std::string& relative, bool create,
                              HeldFolder& folder, bool exactCase)
{
    folder.Close();
    if (nativeRoot.empty() || HasZeroByte(nativeRoot) || HasZeroByte(relative)) {
        return FOLDER_FAILED;
    }
    const int root = open(nativeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return FOLDER_FAILED;
    }
    return Walk(HeldFolder(root), relative, create, !exactCase, folder);
}

FOLDER_RESULT OpenPlaceBelow(const std::string& nativeRoot, const std::string& relative, bool createFolders,
                             FilePlace& place, bool exactCase)
{
    place.folder.Close();
    place.leaf.clear();
    if (relative.empty() || relative.back() == '/' || HasZeroByte(relative)) {
        return FOLDER_FAILED;
    }
    const size_t slash = relative.rfind('/');
    std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (leaf == "..") {
        return FOLDER_REFUSED;
    }
    if (leaf == ".") {
        return FOLDER_FAILED;
    }
    const std::string folderPart = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    HeldFolder folder;
    const FOLDER_RESULT result = OpenFolderBelow(nativeRoot, folderPart, createFolders, folder, exactCase);
    if (result != FOLDER_OPENED) {
        return result;
    }
    struct stat st;
    if (!exactCase && fstatat(folder.GetDescriptor(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        const std::string match = FindEntryIgnoringCaseIn(folder.GetDescriptor(), leaf);
        if (!match.empty()) {
            leaf = match;
        }
    }
    place.folder = std::move(folder);
    place.leaf = leaf;
    return FOLDER_OPENED;
}

bool OpenPlaceOf(const std::string& nativePath, bool followLeafLinks, FilePlace& place, int& error)
{
    place.folder.Close();
    place.leaf.clear();
    error = 0;
    std::string path = nativePath;
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        std::string leaf;
        errno = 0;
        const int descriptor = OpenFolderOf(path, leaf);
        if (descriptor < 0) {
            // Refused before any open, a path without a file part ("dir/", "..") names a folder.
            error = errno != 0 ? errno : (path.empty() || HasZeroByte(path) ? ENOENT : EISDIR);
            return true;
        }
        HeldFolder folder(descriptor);
        struct stat st;
        if (!followLeafLinks || fstatat(descriptor, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            place.folder = std::move(folder);
            place.leaf = leaf;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(descriptor, leaf.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return true;
        }
        const std::string next(target, static_cast<size_t>(length));
        // A relative target is taken from the link's own folder, as the system takes it.
        const size_t slash = path.rfind('/');
        path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    error = ELOOP;
    return true;
}

FOLDER_RESULT MakeFolder(const std::string& nativePath, HeldFolder& folder)
{
    folder.Close();
    if (nativePath.empty() || HasZeroByte(nativePath)) {
        return FOLDER_FAILED;
    }
    std::string existing = nativePath;
    while (existing.size() > 1 && existing.back() == '/') {
        existing.pop_back();
    }
    std::string missing;
    for (;;) {
        const int descriptor = open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            // Made as written: a folder of another letter case is another folder to the paths
            // that name this one later.
            return Walk(HeldFolder(descriptor), missing, true, false, folder);
        }
        if (errno != ENOENT || existing == "." || existing == "/") {
            return FOLDER_FAILED;
        }
        const size_t slash = existing.rfind('/');
        const std::string part = slash == std::string::npos ? existing : existing.substr(slash + 1);
        missing = missing.empty() ? part : part + "/" + missing;
        if (slash == std::string::npos) {
            existing = ".";
        } else {
            existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
        }
    }
}

bool CanCreateFileIn(const HeldFolder& folder)
{
    if (!folder.IsOpen()) {
        return false;
    }
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name =
            ".vordane-probe-" + std::to_string(static_cast<long long>(getpid())) + "-" + std::to_string(++counter);
        const int descriptor = openat(folder.GetDescriptor(), name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            unlinkat(folder.GetDescriptor(), name.c_str(), 0);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

ENTRY_KIND InspectPlace(const FilePlace& place, size_t count, std::string& head, int64_t* size)
{
    if (!place.IsOpen()) {
        head.clear();
        if (size != nullptr) {
            *size = -1;
        }
        return ENTRY_MISSING;
    }
    return InspectAt(place.folder.GetDescriptor(), place.leaf, count, head, size);
}

ENTRY_KIND InspectAt(int folder, const std::string& leaf, size_t count, std::string& head, int64_t* size)
{
    head.clear();
    if (size != nullptr) {
        *size = -1;
    }
    if (folder < 0 || leaf.empty() || leaf.find('/') != std::string::npos || HasZeroByte(leaf)) {
        return ENTRY_MISSING;
    }
    struct stat st;
    if (fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? ENTRY_MISSING : ENTRY_OTHER;
    }
    if (S_ISLNK(st.st_mode)) {
        return ENTRY_LINK;
    }
    if (S_ISDIR(st.st_mode)) {
        return ENTRY_DIRECTORY;
    }
    if (!S_ISREG(st.st_mode)) {
        return ENTRY_OTHER;
    }
    // Non-blocking, so that a pipe put there meanwhile cannot hang the open.
    const int descriptor = openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return ENTRY_FILE;
    }
    if (fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode)) {
        if (size != nullptr) {
            *size = static_cast<int64_t>(st.st_size);
        }
        // Grown as the bytes come, never sized by count, which may stand for the whole file.
        char buffer[64 * 1024];
        while (head.size() < count) {
            const size_t wanted = count - head.size() < sizeof(buffer) ? count - head.size() : sizeof(buffer);
            const ssize_t got = read(descriptor, buffer, wanted);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<size_t>(got));
        }
    }
    close(descriptor);
    return ENTRY_FILE;
}

ENTRY_KIND InspectOpened(int descriptor)
{
    struct stat st;
    if (descriptor < 0 || fstat(descriptor, &st) != 0) {
        return ENTRY_MISSING;
    }
    return S_ISREG(st.st_mode) ? ENTRY_FILE : S_ISDIR(st.st_mode) ? ENTRY_DIRECTORY : ENTRY_OTHER;
}

FilePlace PlaceBeside(const FilePlace& place, const std::string& leaf)
{
    return place.IsOpen() ? PlaceBeside(place.folder.GetDescriptor(), leaf) : FilePlace();
}

FilePlace PlaceBeside(int folder, const std::string& leaf)
{
    FilePlace beside;
    if (folder >= 0) {
        beside.folder = HeldFolder(fcntl(folder, F_DUPFD_CLOEXEC, 0));
        beside.leaf = leaf;
    }
    return beside;
}

FILE* OpenFileForWriteAt(const FilePlace& place)
{
    if (!place.IsOpen() || RefusesWrite(place.folder.GetDescriptor(), place.leaf, WRITE_FILE)) {
        return nullptr;
    }
    const int folder = place.folder.GetDescriptor();
    const char* leaf = place.leaf.c_str();
    int descriptor = openat(folder, leaf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    // A symbolic link in the file's own place, even one that leads nowhere yet, would have us
    // make or empty a file wherever the link's maker chose: the file takes the link's place
    // instead, made anew so that nothing planted meanwhile is opened.
    if (descriptor < 0 && errno == ELOOP && IsLinkIn(folder, place.leaf)
        && (unlinkat(folder, leaf, 0) == 0 || errno == ENOENT)) {
        descriptor = openat(folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    }
    if (descriptor < 0) {
        return nullptr;
    }
    NoteChanged(folder, place.leaf, WRITE_FILE);
    FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        close(descriptor);
    }
    return stream;
}

FILE* OpenFileAt(const FilePlace& place, const std::string& mode, int& error,
                 const std::function<bool(int descriptor)>& refuses)
{
    error = EINVAL;
    if (!place.IsOpen() || mode.empty() || HasZeroByte(mode)) {
        return nullptr;
    }
    bool update = false;
    for (size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+') {
            update = true;
        } else if (mode[i] != 'b') {
            return nullptr;
        }
    }
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return nullptr;
    }
    // Not emptied by the open itself: the file is judged first. Non-blocking, so that a pipe in the
    // place cannot hang the game waiting for a reader.
    flags |= O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    const int folder = place.folder.GetDescriptor();
    const char* leaf = place.leaf.c_str();
    if ((mode[0] != 'r' || update) && RefusesWrite(folder, place.leaf, WRITE_FILE)) {
        error = EACCES;
        return nullptr;
    }
    int descriptor = openat(folder, leaf, flags, 0666);
    error = errno;
    // A link in the file's own place: a new file takes its place for "w", as for every writer of
    // the engine; what would be read or appended to there is the link's target, never opened.
    if (descriptor < 0 && error == ELOOP && mode[0] == 'w' && IsLinkIn(folder, place.leaf) &&
        (unlinkat(folder, leaf, 0) == 0 || errno == ENOENT)) {
        descriptor = openat(folder, leaf, flags | O_EXCL, 0666);
        error = errno;
    }
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat st;
    if (refuses && refuses(descriptor)) {
        close(descriptor);
        error = EACCES;
        return nullptr;
    }
    if (fstat(descriptor, &st) != 0 || (mode[0] == 'w' && S_ISREG(st.st_mode) && ftruncate(descriptor, 0) != 0) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    if (mode[0] != 'r' || update) {
        NoteChanged(folder, place.leaf, WRITE_FILE);
    }
    FILE* stream = fdopen(descriptor, mode.c_str());
    if (stream == nullptr) {
        error = errno;
        close(descriptor);
    }
    return stream;
}

bool RemoveFileAt(const FilePlace& place, WRITE_PURPOSE purpose)
{
    if (!place.IsOpen() || RefusesWrite(place.folder.GetDescriptor(), place.leaf, purpose) ||
        unlinkat(place.folder.GetDescriptor(), place.leaf.c_str(), 0) != 0) {
        return true;
    }
    NoteChanged(place.folder.GetDescriptor(), place.leaf, purpose);
    return false;
}

bool RemoveAt(const FilePlace& place, int& error)
{
    error = EINVAL;
    if (!place.IsOpen()) {
        return true;
    }
    const int folder = place.folder.GetDescriptor();
    if (RefusesWrite(folder, place.leaf, WRITE_REMOVE)) {
        error = EACCES;
        return true;
    }
    if (unlinkat(folder, place.leaf.c_str(), 0) == 0) {
        NoteChanged(folder, place.leaf, WRITE_REMOVE);
        return false;
    }
    error = errno;
    if (error == EISDIR && unlinkat(folder, place.leaf.c_str(), AT_REMOVEDIR) == 0) {
        return false;
    }
    error = error == EISDIR ? errno : error;
    return true;
}

bool RenameAt(const FilePlace& from, const FilePlace& to, int& error)
{
    error = EINVAL;
    if (!from.IsOpen() || !to.IsOpen()) {
        return true;
    }
    // Both names change: the file leaves the one and replaces whatever has the other.
    if (RefusesWrite(from.folder.GetDescriptor(), from.leaf, WRITE_RENAME) ||
        RefusesWrite(to.folder.GetDescriptor(), to.leaf, WRITE_RENAME)) {
        error = EACCES;
        return true;
    }
    if (renameat(from.folder.GetDescriptor(), from.leaf.c_str(), to.folder.GetDescriptor(), to.leaf.c_str()) == 0) {
        NoteChanged(from.folder.GetDescriptor(), from.leaf, WRITE_RENAME);
        NoteChanged(to.folder.GetDescriptor(), to.leaf, WRITE_RENAME);
        return false;
    }
    error = errno;
    return true;
}

bool RenameWithoutReplacingAt(const FilePlace& place, const std::string& newLeaf, bool& taken)
{
    taken = false;
    if (!place.IsOpen() || newLeaf.empty() || newLeaf == "." || newLeaf == ".." ||
        newLeaf.find('/') != std::string::npos || HasZeroByte(newLeaf)) {
        return true;
    }
    const int folder = place.folder.GetDescriptor();
    if (RefusesWrite(folder, place.leaf, WRITE_RENAME)) {
        return true;
    }
    const char* from = place.leaf.c_str();
    const char* to = newLeaf.c_str();
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        NoteChanged(folder, place.leaf, WRITE_RENAME);
        return false;
    }
    // File systems without the flag: a hard link is made only under a free name, and the old
    // name goes once the new one holds the file.
    if (errno == EINVAL || errno == ENOSYS) {
        if (linkat(folder, from, folder, to, 0) == 0) {
            if (unlinkat(folder, from, 0) == 0) {
                NoteChanged(folder, place.leaf, WRITE_RENAME);
                return false;
            }
            unlinkat(folder, to, 0);
            return true;
        }
    }
    taken = errno == EEXIST;
    return true;
}

bool RenameAsideAt(const FilePlace& place, const std::string& suffix, std::string& aside)
{
    aside.clear();
    for (int attempt = 1; attempt <= kNameAttempts + kRandomNameAttempts; ++attempt) {
        std::string name = place.leaf + suffix;
        if (attempt > kNameAttempts) {
            // The numbered names can all be planted ahead (a zip of a shared folder holds as many
            // entries as it likes): past them, a name nobody can know before it is drawn.
            if (AppendRandomHex(name)) {
                return true;
            }
        } else if (attempt > 1) {
            name += std::to_string(attempt);
        }
        bool taken = false;
        if (!RenameWithoutReplacingAt(place, name, taken)) {
            aside = name;
            return false;
        }
        if (!taken) {
            return true;
        }
    }
    return true;
}

int OpenFolderOf(const std::string& nativePath, std::string& leaf)
{
    leaf.clear();
    if (nativePath.empty() || nativePath.back() == '/' || HasZeroByte(nativePath)) {
        return -1;
    }
    const size_t slash = nativePath.rfind('/');
    std::string folder;
    if (slash == std::string::npos) {
        folder = ".";
    } else {
        folder = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
    }
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    if (name == "." || name == "..") {
        return -1;
    }
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        leaf = name;
    }
    return descriptor;
}

} // namespace platform
} // namespace vordane
