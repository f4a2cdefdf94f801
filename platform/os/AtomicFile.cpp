#include "platform/os/AtomicFile.h"

#include "platform/os/GuestFiles.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

// Tries before giving up on finding an unused temporary name.
const int kNameAttempts = 100;

// How long a temporary file of an ended process stays untouched before it counts as left behind.
// Its process id says nothing of a writer in another process namespace (a sandboxed copy of the
// game) or on another machine (a save folder on a network home), whose file is still written to.
const time_t kLeftAfterSeconds = 60 * 60;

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

// The name of a temporary file of the process and its count.
std::string TemporaryName(unsigned long long process, unsigned long long count)
{
    return ".vordane-" + std::to_string(process) + "-" + std::to_string(count) + ".tmp";
}

// The decimal number at the start of text, up to limit, in next the text after it. TRUE when there
// is none or it is larger.
bool ReadNumber(const std::string& text, size_t& next, unsigned long long limit, unsigned long long& number)
{
    number = 0;
    const size_t start = next;
    while (next < text.size() && text[next] >= '0' && text[next] <= '9') {
        number = number * 10 + static_cast<unsigned long long>(text[next] - '0');
        if (number > limit) {
            return true;
        }
        ++next;
    }
    return next == start;
}

// Whether the name is one that TemporaryName gives, byte for byte, and whose process no longer
// exists here. A live process, or one whose existence cannot be told, keeps its file.
bool IsLeftByAnEndedProcess(const std::string& name)
{
    const std::string prefix = ".vordane-";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    size_t next = prefix.size();
    unsigned long long process = 0;
    unsigned long long count = 0;
    if (ReadNumber(name, next, INT32_MAX, process) || name.compare(next, 1, "-") != 0) {
        return false;
    }
    ++next;
    // Byte for byte the writer's own name: no leading zero, nothing after ".tmp".
    if (ReadNumber(name, next, UINT32_MAX, count) || process == 0 || name != TemporaryName(process, count)) {
        return false;
    }
    return kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

// A folder is looked through once a run. Its birth time, where the system tells it, keeps a folder
// made later under a reused inode number from passing for one already seen.
bool IsFirstVisit(int folder)
{
    // Device, inode, birth seconds and nanoseconds.
    std::tuple<uint64_t, uint64_t, int64_t, uint32_t> key;
    struct statx st;
    struct stat plain;
    if (statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) == 0) {
        const bool born = (st.stx_mask & STATX_BTIME) != 0;
        key = std::make_tuple(makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, born ? st.stx_btime.tv_sec : 0,
                              born ? st.stx_btime.tv_nsec : 0u);
    } else if (fstat(folder, &plain) == 0) {
        key = std::make_tuple(plain.st_dev, plain.st_ino, 0, 0u);
    } else {
        return false;
    }
    static std::mutex guard;
    static std::set<decltype(key)> visited;
    const std::lock_guard<std::mutex> lock(guard);
    return visited.insert(key).second;
}

// Removes the temporary files that writers of ended processes (killed while writing, or cut off
// by a power loss) left in the folder and that nobody has written to for an hour. Only regular
// files are removed, by name and through the folder held; nothing is followed.
void RemoveLeftTemporaries(int folder)
{
    if (!IsFirstVisit(folder)) {
        return;
    }
    // A description of its own: reading through the held descriptor would move its position.
    const int descriptor = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    DIR* entries = fdopendir(descriptor);
    if (entries == nullptr) {
        close(descriptor);
        return;
    }
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        closedir(entries);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (IsLeftByAnEndedProcess(name) && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime <= now.tv_sec - kLeftAfterSeconds &&
            !RefusesWrite(folder, name, WRITE_REMOVE)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
    closedir(entries);
}

// The pieces, then the commit. True on failure.
bool WritePieces(AtomicFileWriter& writer, std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view& piece : pieces) {
        if (writer.Write(piece.data(), piece.size())) {
            return true;
        }
    }
    return writer.Commit();
}

} // namespace

AtomicFileWriter::AtomicFileWriter() : m_folder(-1), m_descriptor(-1), m_failed(false) {}

AtomicFileWriter::~AtomicFileWriter()
{
    Abandon();
}

bool AtomicFileWriter::Open(const FilePlace& place, WRITE_PURPOSE purpose)
{
    Abandon();
    if (!place.IsOpen()) {
        return true;
    }
    return OpenIn(fcntl(place.folder.GetDescriptor(), F_DUPFD_CLOEXEC, 0), place.leaf, purpose);
}

bool AtomicFileWriter::Open(const std::string& nativePath, WRITE_PURPOSE purpose)
{
    Abandon();
    std::string leaf;
    const int folder = OpenFolderOf(nativePath, leaf);
    return OpenIn(folder, leaf, purpose);
}

bool AtomicFileWriter::OpenIn(int folder, const std::string& leaf, WRITE_PURPOSE purpose)
{
    m_folder = folder;
    if (m_folder < 0) {
        return true;
    }
    m_leaf = leaf;
    m_purpose = purpose;
    struct stat target;
    if (fstatat(m_folder, m_leaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target.st_mode)) {
        Abandon();
        return true;
    }
    RemoveLeftTemporaries(m_folder);
    // A short name of our own rather than one derived from the target, which may already be
    // as long as a name can be. Same folder, so the rename never has to copy. O_EXCL makes a
    // new file or nothing: a link planted under the name is never followed.
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < kNameAttempts && m_descriptor < 0; ++attempt) {
        m_temporary = TemporaryName(static_cast<unsigned long long>(getpid()), ++counter);
        // 0666 so that the file gets the permissions the user's umask gives any new file.
        m_descriptor = openat(m_folder, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (m_descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (m_descriptor < 0) {
        m_temporary.clear();
        Abandon();
        return true;
    }
    return false;
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (m_descriptor < 0 || m_failed) {
        return true;
    }
    m_failed = WriteAll(m_descriptor, static_cast<const char*>(data), size);
    return m_failed;
}

bool AtomicFileWriter::Commit()
{
    if (m_descriptor < 0) {
        return true;
    }
    // The new file keeps the permissions of the one it replaces (a save kept from other accounts
    // stays so), but no more than the new file was made with: what the umask lets a new file
    // have, never the execute bits, so a download or a save over a program does not leave it
    // runnable, nor one that came open to every account stay so. Its owner may always read and
    // write it: a file a zip unpacked with mode 000 would otherwise make every later file there
    // unreadable to the player who writes it. A link in the target's place is not followed for
    // them. A file system that cannot set them leaves the file as it was made.
    struct stat replaced;
    struct stat made;
    if (fstatat(m_folder, m_leaf.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode) &&
        fstat(m_descriptor, &made) == 0) {
        fchmod(m_descriptor, (replaced.st_mode | S_IRUSR | S_IWUSR) & made.st_mode & 0666);
    }
    bool failed = m_failed || fsync(m_descriptor) != 0;
    failed = close(m_descriptor) != 0 || failed;
    m_descriptor = -1;
    // Judged last, on what stands in the place now, in the very folder the rename goes to.
    failed = failed || RefusesWrite(m_folder, m_leaf, m_purpose);
    // renameat replaces whatever has the target's name, a symbolic link included, and never
    // follows it.
    failed = failed || renameat(m_folder, m_temporary.c_str(), m_folder, m_leaf.c_str()) != 0;
    if (failed) {
        Abandon();
        return true;
    }
    m_temporary.clear();
    NoteChanged(m_folder, m_leaf, m_purpose);
    // Makes the rename itself survive a crash. File systems that cannot sync a directory lose
    // nothing but that guarantee, so this is not a failure.
    fsync(m_folder);
    Abandon();
    return false;
}

void AtomicFileWriter::Abandon()
{
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
    if (m_folder >= 0) {
        if (!m_temporary.empty()) {
            unlinkat(m_folder, m_temporary.c_str(), 0);
        }
        close(m_folder);
        m_folder = -1;
    }
    m_temporary.clear();
    m_leaf.clear();
    m_purpose = WRITE_FILE;
    m_failed = false;
}

bool WriteFileAtomically(const FilePlace& place, std::initializer_list<std::string_view> pieces,
                         WRITE_PURPOSE purpose)
{
    AtomicFileWriter writer;
    return writer.Open(place, purpose) || WritePieces(writer, pieces);
}

bool WriteFileAtomically(const std::string& nativePath, std::initializer_list<std::string_view> pieces)
{
    AtomicFileWriter writer;
    return writer.Open(nativePath) || WritePieces(writer, pieces);
}

} // namespace platform
} // namespace vordane
