#include "platform/os/PathInside.h"

#include "platform/os/Path.h"

namespace vordane {
namespace platform {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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
    // The resolver works against the base directory; it is ours only for this one call.
    const std::string previous = GetBaseDirectory();
    SetBaseDirectory(nativeDirectory);
    std::string path = ResolveExistingPath(scriptName);
    SetBaseDirectory(previous);
    return path;
}

} // namespace platform
} // namespace vordane
