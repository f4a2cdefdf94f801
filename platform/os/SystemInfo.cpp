#include "platform/os/SystemInfo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

// A decimal number of at most 31 bits at text[pos]; pos moves past it. True on failure.
bool ReadNumber(const std::string& text, size_t& pos, int32_t& value)
{
    const size_t start = pos;
    int64_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10 + (text[pos] - '0');
        if (number > INT32_MAX) {
            return true;
        }
        ++pos;
    }
    if (pos == start) {
        return true;
    }
    value = static_cast<int32_t>(number);
    return false;
}

// The file a process runs, as /proc names it; "" when it cannot be read.
std::string ExecutableOf(const std::string& processDirectory)
{
    std::string target(4096, '\0');
    const ssize_t length = readlink((processDirectory + "/exe").c_str(), &target[0], target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
        return std::string();
    }
    target.resize(static_cast<size_t>(length));
    // A file replaced or removed while running is still the one the process was started from.
    const std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

} // namespace

bool ParseKernelRelease(const std::string& release, int32_t& major, int32_t& minor)
{
    size_t pos = 0;
    int32_t first = 0;
    int32_t second = 0;
    if (ReadNumber(release, pos, first) || pos >= release.size() || release[pos] != '.') {
        return true;
    }
    ++pos;
    if (ReadNumber(release, pos, second)) {
        return true;
    }
    major = first;
    minor = second;
    return false;
}

bool GetKernelVersion(int32_t& major, int32_t& minor)
{
    struct utsname names;
    if (uname(&names) != 0) {
        return true;
    }
    return ParseKernelRelease(names.release, major, minor);
}

uint64_t GetPhysicalMemoryMiB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / (1024 * 1024);
}

int32_t CountProcessesByExecutable(const std::string& fileName)
{
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        return 0;
    }
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return 0;
    }
    int32_t count = 0;
    while (const dirent* entry = readdir(processes)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name)) {
            continue;
        }
        const std::string executable = ExecutableOf(std::string("/proc/") + name);
        const size_t slash = executable.rfind('/');
        if (!executable.empty() && executable.compare(slash + 1, std::string::npos, fileName) == 0) {
            ++count;
        }
    }
    closedir(processes);
    return count;
}

bool IsProcessRunning(uint32_t processId)
{
    // 0 and what would be negative as a pid_t name no process (and would mean groups to kill()).
    if (processId == 0 || processId > static_cast<uint32_t>(INT32_MAX)) {
        return false;
    }
    // /proc also answers for the ids of threads, which are not listed but reachable by name.
    std::ifstream status("/proc/" + std::to_string(processId) + "/status");
    std::string line;
    bool ownGroup = false;
    bool running = false;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "State:") == 0) {
            const size_t letter = line.find_first_not_of(" \t", 6);
            running = letter != std::string::npos && line[letter] != 'Z' && line[letter] != 'X';
        } else if (line.compare(0, 5, "Tgid:") == 0) {
            const size_t digits = line.find_first_not_of(" \t", 5);
            ownGroup = digits != std::string::npos && line.substr(digits) == std::to_string(processId);
        }
    }
    return ownGroup && running;
}

int GetLastErrorNumber()
{
    return errno;
}

std::string GetErrorText(int errorNumber)
{
    char buffer[256];
    // The GNU form: the text may be a constant rather than the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

} // namespace platform
} // namespace vordane
