#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vordane {
namespace test {

// The id of a process that has ended and been waited for: a child that exits at once. -1 when
// none could be started.
inline pid_t EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child ? child : -1;
}

// The name of a temporary file that the engine's writer in that process would have left behind.
inline std::string TemporaryFileOf(pid_t process, int count = 1)
{
    return ".vordane-" + std::to_string(process) + "-" + std::to_string(count) + ".tmp";
}

// Makes the file at the path look as if nobody had written to it for that many seconds.
inline void SetUntouchedFor(const std::string& path, int seconds)
{
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

} // namespace test
} // namespace vordane
