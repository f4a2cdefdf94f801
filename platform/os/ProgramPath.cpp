/*
 * Finds the program's file path: an argv0 holding a "/" is made absolute, a bare name is tried in
 * each PATH directory in order, and otherwise the target of the /proc/self/exe link is used.
 */
#include "platform/os/ProgramPath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vordane {
namespace platform {

namespace fs = std::filesystem;

std::string MakeAbsolutePath(const std::string& path)
{
    std::error_code error;
    fs::path result;
    // When fs::absolute fails it yields an empty path, so the result is "". A trailing slash gives
    // an empty part, dropped here: "/a/./b/" gives "/a/b".
    for (const fs::path& part : fs::absolute(path, error)) {
        if (part != "." && !part.empty()) {
            result /= part;
        }
    }
    return result.string();
}

std::string GetProgramPath(const char* argv0)
{
    std::error_code error;
    const std::string invoked = argv0 != nullptr ? argv0 : "";
    if (invoked.find('/') != std::string::npos) {
        return MakeAbsolutePath(invoked);
    }
    const char* searchPath = std::getenv("PATH");
    const std::string directories = searchPath != nullptr ? searchPath : "";
    size_t start = 0;
    // Looping while start equals the size lets a trailing ":" give one last empty entry: PATH
    // "/bin:" tries "/bin", then ".".
    while (!invoked.empty() && start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        // An empty entry is the current directory.
        const fs::path candidate = fs::path(end > start ? directories.substr(start, end - start) : ".") / invoked;
        if (fs::is_regular_file(candidate, error)) {
            return MakeAbsolutePath(candidate.string());
        }
        start = end + 1;
    }
    return GetExecutablePath();
}

std::string GetExecutablePath()
{
    std::error_code error;
    // On failure the error code is set and the result is "".
    return fs::read_symlink("/proc/self/exe", error).string();
}

} // namespace platform
} // namespace vordane
