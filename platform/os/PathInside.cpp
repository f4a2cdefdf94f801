#include "platform/os/PathInside.h"

#include "platform/os/Path.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace vordane {
namespace platform {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The path with every symbolic link followed; "" when it does not exist.
std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

} // namespace

bool LeavesDirectory(const std::string& scriptName)
{
    if (scriptName.empty() || scriptName.find('\0') != std::string::npos) {
        return true;
    }
    if (scriptName[0] == '/' || scriptName[0] == '\\') {
        return true;
    }
    // "C:\x" is absolute and "C:x" relative to another directory on the scripts' home platform.
    if (scriptName.size() >= 2 && IsAsciiLetter(scriptName[0]) && scriptName[1] == ':') {
        return true;
    }
    // Checked on the name as the file system will see it: separators found the way the
    // resolver finds them (a Shift_JIS trail byte 0x5C is none), after the charset conversion.
    const std::string native = ConvertFileNameToNative(ToNativePath(scriptName));
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos) {
            end = native.size();
        }
        if (native.compare(start, end - start, "..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string ResolvePathInside(const std::string& nativeDirectory, const std::string& scriptName)
{
    if (nativeDirectory.empty() || nativeDirectory[0] != '/' || LeavesDirectory(scriptName)) {
        return std::string();
    }
    const std::string path = ResolveExistingPathIn(nativeDirectory, scriptName);
    // A link inside the directory (a folder of saves, say) may lead anywhere: what is written
    // or read through it would land outside.
    return StaysInside(nativeDirectory, path) ? path : std::string();
}

bool StaysInside(const std::string& nativeDirectory, const std::string& nativePath)
{
    if (nativePath.empty() || nativePath[0] != '/') {
        return false;
    }
    const std::string directory = RealPath(nativeDirectory);
    if (directory.empty()) {
        return false;
    }
    // Up to the longest part that exists; the rest is made later exactly as written.
    std::string existing = nativePath;
    std::string rest;
    std::string real = RealPath(existing);
    while (real.empty()) {
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos) {
            return false;
        }
        const std::string component = existing.substr(slash + 1);
        if (component == "." || component == "..") {
            return false;
        }
        rest = "/" + component + rest;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
        real = RealPath(existing);
    }
    const std::string resolved = (real == "/" ? std::string() : real) + rest;
    return resolved == directory ||
           (resolved.size() > directory.size() && resolved.compare(0, directory.size(), directory) == 0 &&
            (directory == "/" || resolved[directory.size()] == '/'));
}

} // namespace platform
} // namespace vordane
