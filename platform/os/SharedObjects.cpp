#include "platform/os/SharedObjects.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

std::string g_prefix;

// Semaphore names take four more characters ("sem.") in their file name of at most 255.
constexpr std::size_t kLongestPath = 250;

// "/" + prefix + name, or "" for a name the system cannot take as one word.
std::string SharedPath(const std::string& name)
{
    const std::string path = "/" + g_prefix + name;
    if (name.empty() || path.size() > kLongestPath || path.find('/', 1) != std::string::npos ||
        path.find('\0') != std::string::npos) {
        return std::string();
    }
    return path;
}

sem_t* AsSemaphore(void* semaphore)
{
    return static_cast<sem_t*>(semaphore);
}

// The file the system keeps a named semaphore in, and which one it is now; true when it is not
// a file of this user. A semaphore is opened by its name only, so the name is looked at before
// and after the open: in the sticky folder of shared objects no other user can put a file of
// their own under a name that holds one of ours.
bool IsOthersSemaphore(const std::string& path, dev_t& device, ino_t& inode)
{
    const std::string file = "/dev/shm/sem." + path.substr(1);
    const int descriptor = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return true;
    }
    struct stat status {};
    const bool others = fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid();
    close(descriptor);
    device = status.st_dev;
    inode = status.st_ino;
    return others;
}

} // namespace

void SetSharedNamePrefix(const std::string& prefix)
{
    g_prefix = prefix;
}

// ---- Shared memory -------------------------------------------------------------------------

SharedMemory::SharedMemory() : m_descriptor(-1), m_created(false) {}

SharedMemory::~SharedMemory()
{
    Close();
}

bool SharedMemory::Create(const std::string& name, uint32_t size)
{
    Close();
    const std::string path = SharedPath(name);
    if (path.empty() || size == 0) {
        return true;
    }
    // The creator holds a lock on its object for as long as it has it open; the system drops
    // the lock with the process. An object whose lock can be taken was left by a crash.
    const int existing = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (existing >= 0) {
        const bool inUse = flock(existing, LOCK_EX | LOCK_NB) != 0;
        close(existing);
        if (inUse) {
            return true;
        }
        shm_unlink(path.c_str());
    }
    const int descriptor = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return true;
    }
    // The mode is set again because the process's file mode mask may have taken bits from it.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 || fchmod(descriptor, 0600) != 0 ||
        ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
        close(descriptor);
        shm_unlink(path.c_str());
        return true;
    }
    m_descriptor = descriptor;
    m_path = path;
    m_created = true;
    return false;
}

bool SharedMemory::Open(const std::string& name)
{
    Close();
    const std::string path = SharedPath(name);
    if (path.empty()) {
        return true;
    }
    const int descriptor = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (descriptor < 0) {
        return true;
    }
    // Anyone may make a name in the shared namespace: what we write into an object of another
    // user (the engine's log) would be theirs to read.
    struct stat status;
    if (fstat(descriptor, &status) != 0 || status.st_uid != geteuid()) {
        close(descriptor);
        return true;
    }
    m_descriptor = descriptor;
    m_path = path;
    m_created = false;
    return false;
}

uint8_t* SharedMemory::Map(uint32_t& size)
{
    size = 0;
    if (m_descriptor < 0) {
        return nullptr;
    }
    struct stat status;
    if (fstat(m_descriptor, &status) != 0 || status.st_size <= 0 ||
        static_cast<unsigned long long>(status.st_size) > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const auto length = static_cast<uint32_t>(status.st_size);
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_descriptor, 0);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    size = length;
    return static_cast<uint8_t*>(view);
}

void SharedMemory::Unmap(uint8_t* view, uint32_t size)
{
    if (view != nullptr && size != 0) {
        munmap(view, size);
    }
}

void SharedMemory::Close()
{
    if (m_descriptor < 0) {
        return;
    }
    if (m_created) {
        shm_unlink(m_path.c_str());
    }
    close(m_descriptor);
    m_descriptor = -1;
    m_path.clear();
    m_created = false;
}

// ---- Events --------------------------------------------------------------------------------

NamedEvent::NamedEvent() : m_semaphore(nullptr), m_created(false) {}

NamedEvent::~NamedEvent()
{
    Close();
}

bool NamedEvent::Create(const std::string& name)
{
    Close();
    const std::string path = SharedPath(name);
    if (path.empty()) {
        return true;
    }
    // A semaphore left behind may hold signals of a run that is over.
    sem_unlink(path.c_str());
    sem_t* semaphore = sem_open(path.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (semaphore == SEM_FAILED) {
        return true;
    }
    m_semaphore = semaphore;
    m_path = path;
    m_created = true;
    return false;
}

bool NamedEvent::Open(const std::string& name)
{
    Close();
    const std::string path = SharedPath(name);
    if (path.empty()) {
        return true;
    }
    // Another user who made the name first (any mode they like) would take the signals meant for
    // the debugger, and give ours.
    dev_t device = 0;
    ino_t inode = 0;
    if (IsOthersSemaphore(path, device, inode)) {
        return true;
    }
    sem_t* semaphore = sem_open(path.c_str(), 0);
    if (semaphore == SEM_FAILED) {
        return true;
    }
    dev_t deviceAfter = 0;
    ino_t inodeAfter = 0;
    if (IsOthersSemaphore(path, deviceAfter, inodeAfter) || deviceAfter != device || inodeAfter != inode) {
        sem_close(semaphore);
        return true;
    }
    m_semaphore = semaphore;
    m_path = path;
    m_created = false;
    return false;
}

void NamedEvent::Set()
{
    if (m_semaphore == nullptr) {
        return;
    }
    // An event holds one signal at most; a semaphore would count every post.
    int value = 0;
    if (sem_getvalue(AsSemaphore(m_semaphore), &value) == 0 && value > 0) {
        return;
    }
    sem_post(AsSemaphore(m_semaphore));
}

bool NamedEvent::TryTake()
{
    if (m_semaphore == nullptr) {
        return false;
    }
    for (;;) {
        if (sem_trywait(AsSemaphore(m_semaphore)) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void NamedEvent::Close()
{
    if (m_semaphore == nullptr) {
        return;
    }
    sem_close(AsSemaphore(m_semaphore));
    if (m_created) {
        sem_unlink(m_path.c_str());
    }
    m_semaphore = nullptr;
    m_path.clear();
    m_created = false;
}

} // namespace platform
} // namespace vordane
