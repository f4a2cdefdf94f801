#include "platform/os/Path.h"

#include "platform/charset/Charset.h"
#include "platform/os/Folder.h"
#include "platform/os/GuestFiles.h"
#include "platform/os/KernelFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vordane {
namespace platform {

namespace {

std::string g_baseDirectory;
int g_fileNameCharsetKind = 0;

bool IsShiftJisLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsShiftJisTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// "" stands for the process's current directory.
std::string Join(const std::string& directory, const std::string& name)
{
    if (directory.empty()) {
        return name;
    }
    if (directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry itself, not what a symbolic link points to: the question is whether the
// directory holds this exact name.
bool EntryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The smallest (byte-wise) entry of the directory equal to name ignoring ASCII case, so that
// the choice among "A.png" and "a.PNG" does not depend on the directory's order; "" when none.
std::string FindEntryIgnoringCase(const std::string& directory, const std::string& name)
{
    const int folder = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return std::string();
    }
    std::string found = FindEntryIgnoringCaseIn(folder, name);
    close(folder);
    return found;
}

// Who reads a loose file, as the door it came through says.
enum FILE_READER { READ_GAME_FILE, READ_SAVE_FILE };

// Opens the path for binary reading; only a regular file opens, and for the game none a guest
// made.
FILE* OpenRegularFile(const std::string& path, FILE_READER reader)
{
    // Non-blocking so that a FIFO cannot hang the open; it is refused right after.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    int flags = -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (reader == READ_GAME_FILE && IsGuestFile(path)) ||
        (flags = fcntl(fd, F_GETFL)) == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

} // namespace

std::vector<std::string> PathSteps(const std::string& path, bool* climbedOut)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty()) {
                components.pop_back();
            } else if (climbedOut != nullptr) {
                *climbedOut = true;
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

std::string ToNativePath(const std::string& scriptName)
{
    std::string result = scriptName;
    if (!result.empty() && result[0] == '/') {
        // A native path (UTF-8) that the engine extended with "\" + name: UTF-8 never has 0x5C
        // inside a character, so every backslash is a separator.
        std::replace(result.begin(), result.end(), '\\', '/');
        return result;
    }
    // Only Shift_JIS has 0x5C as a trail byte; EUC-JP and UTF-8 never put it inside a character.
    const bool shiftJis = g_fileNameCharsetKind != 1 && g_fileNameCharsetKind != 2;
    for (size_t i = 0; i < result.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(result[i]);
        if (shiftJis && IsShiftJisLeadByte(c) && i + 1 < result.size()
            && IsShiftJisTrailByte(static_cast<unsigned char>(result[i + 1]))) {
            ++i;
        } else if (c == '\\') {
            result[i] = '/';
        }
    }
    return result;
}

void SetFileNameCharsetKind(int kind)
{
    g_fileNameCharsetKind = kind;
}

int GetFileNameCharsetKind()
{
    return g_fileNameCharsetKind;
}

std::string ConvertFileNameToNative(const std::string& gameBytes)
{
    bool ascii = true;
    for (unsigned char c : gameBytes) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return gameBytes;
    }
    return GameTextToUtf8(gameBytes, g_fileNameCharsetKind);
}

void SetBaseDirectory(const std::string& nativeDirectory)
{
    g_baseDirectory = nativeDirectory;
}

const std::string& GetBaseDirectory()
{
    return g_baseDirectory;
}

std::string ResolveExistingPath(const std::string& scriptName)
{
    return ResolveExistingPathIn(g_baseDirectory, scriptName);
}

std::string ResolveExistingPathIn(const std::string& nativeDirectory, const std::string& scriptName)
{
    if (!scriptName.empty() && scriptName[0] == '/') {
        return ToNativePath(scriptName);
    }
    return MatchLetterCaseIn(nativeDirectory, ConvertFileNameToNative(ToNativePath(scriptName)));
}

std::string MatchLetterCaseIn(const std::string& nativeDirectory, const std::string& relative)
{
    // A name that started with "\" is rooted, as it is on a drive; the directory does not apply.
    const bool rooted = !relative.empty() && relative[0] == '/';
    const std::string exact = rooted ? relative : Join(nativeDirectory, relative);
    if (relative.empty() || PathExists(exact)) {
        return exact;
    }

    std::string current = rooted ? std::string("/") : nativeDirectory;
    bool matching = true;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        std::string component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty()) {
            continue;
        }
        // Once a component is missing, nothing below it can exist: keep the rest as written.
        if (matching && !EntryExists(Join(current, component))) {
            std::string match = FindEntryIgnoringCase(current, component);
            if (match.empty()) {
                matching = false;
            } else {
                component = match;
            }
        }
        current = Join(current, component);
    }
    if (relative.back() == '/') {
        current += '/';
    }
    return current;
}

namespace {

FILE* OpenResolved(const std::string& scriptName, std::string* openedPath, FILE_READER reader)
{
    // An embedded zero would silently cut the name short and open another file.
    if (scriptName.empty() || scriptName.find('\0') != std::string::npos) {
        return nullptr;
    }
    const std::string path = ResolveExistingPath(scriptName);
    FILE* stream = OpenRegularFile(path, reader);
    if (stream != nullptr && openedPath != nullptr) {
        *openedPath = path;
    }
    return stream;
}

FILE* OpenNative(const std::string& nativePath, FILE_READER reader)
{
    if (nativePath.empty() || nativePath[0] != '/' || nativePath.find('\0') != std::string::npos) {
        return nullptr;
    }
    FILE* stream = OpenRegularFile(nativePath, reader);
    // What the game's code and its Lua read by a native path (lua:file, the code loaders) is never
    // what the kernel makes up, by whatever link a shared save folder left: such a file is regular
    // to fstat, but may tell of the machine or have no end.
    if (stream != nullptr && IsKernelFile(fileno(stream))) {
        fclose(stream);
        return nullptr;
    }
    return stream;
}

} // namespace

FILE* OpenGameFileForRead(const std::string& scriptName, std::string* openedPath)
{
    return OpenResolved(scriptName, openedPath, READ_GAME_FILE);
}

FILE* OpenSaveFileForRead(const std::string& scriptName, std::string* openedPath)
{
    return OpenResolved(scriptName, openedPath, READ_SAVE_FILE);
}

FILE* OpenNativeGameFileForRead(const std::string& nativePath)
{
    return OpenNative(nativePath, READ_GAME_FILE);
}

FILE* OpenNativeSaveFileForRead(const std::string& nativePath)
{
    return OpenNative(nativePath, READ_SAVE_FILE);
}

} // namespace platform
} // namespace vordane
