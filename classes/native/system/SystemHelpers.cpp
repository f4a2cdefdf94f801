/*
 * Implements the engine's operating-system helpers on top of the platform layer, converting
 * between the game's byte strings (game charset, "\" separators) and native paths or UTF-8 text.
 * File creation, directory listing, plug-in calls, font listing and process queries each wrap one
 * or a few platform calls. The helpers in the anonymous namespace cut names into whole characters
 * of the file-name charset, so that separator checks and the "*" matching in ListFiles never split
 * a multibyte character. Several results follow the engine's convention of true or non-zero on
 * failure, so each return must be read with its function's header comment.
 */
#include "classes/native/system/SystemHelpers.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "classes/common/code/GameCode.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text/MultiByte.h"
#include "platform/charset/Charset.h"
#include "platform/fonts/FontFamilies.h"
#include "platform/os/Directory.h"
#include "platform/os/FileTime.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SystemInfo.h"
#include "platform/shell/Shell.h"

namespace vordane {

namespace {

// The game's charset kind as the engine derives it from "ini.Charset".
int32_t GameCharsetKind()
{
    const std::string charset = CDynamicVariables::GetInstance()->GetString("ini.Charset");
    // Only "utf-8", in any letter case, gives kind 2; every other value gives 0.
    return ToLowerMultibyte(charset) == "utf-8" ? 2 : 0;
}

// A plug-in method takes one C text and returns one, which must go back to the library's "Delete"
// export to be freed.
typedef const char* (*PluginFunction)(const char* argument);
typedef void (*PluginDelete)(const char* result);

// A name cut into its characters in the file names' charset, so that a trail byte is never taken
// for "\", "/" or "*".
std::vector<std::string_view> Characters(std::string_view text)
{
    std::vector<std::string_view> characters;
    size_t pos = 0;
    while (pos < text.size()) {
        // CharLength gives the byte length of the character at pos, so a two-byte Shift_JIS
        // character whose second byte is 0x5C stays one element and never reads as a separator.
        const size_t length = CharLength(text.data() + pos, text.size() - pos, platform::GetFileNameCharsetKind());
        characters.push_back(text.substr(pos, length));
        pos += length;
    }
    return characters;
}

bool IsSeparator(std::string_view character)
{
    return character == "\\" || character == "/";
}

bool SameCharacter(std::string_view a, std::string_view b)
{
    // Only single-byte characters are compared without letter case, and only for ASCII A to Z;
    // multibyte characters must match byte for byte.
    if (a.size() != 1 || b.size() != 1) {
        return a == b;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a[0]) == lower(b[0]);
}

// "*" stands for any run of characters, the empty one included.
bool MatchesPattern(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& name)
{
    // Matches with backtracking to the last "*": star keeps its pattern index and resume the name
    // index it started at. On a mismatch the star takes one more name character. For example,
    // "a*c" against "abc": "a" matches, "*" sets star 1 and resume 1, "c" fails against "b", the
    // star takes "b" (p 2, n 2), and "c" matches.
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == "*") {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && SameCharacter(pattern[p], name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == "*") {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

std::string GetSpecialFolderPath(int32_t folder)
{
    return platform::GetSpecialFolderPath(folder);
}

bool IsWin9x()
{
    return false;
}

bool CreateFileAndDirectories(const std::string& path, platform::AtomicFileWriter* file)
{
    std::string copy = path;
    // Separators are made uniform first; an empty path or one holding a NUL byte is refused as a
    // failure.
    std::replace(copy.begin(), copy.end(), '/', '\\');
    if (copy.empty() || copy.find('\0') != std::string::npos) {
        return true;
    }
    // Separators found as the loose-file rule finds them (a Shift_JIS trail byte 0x5C is none),
    // existing folders matched ignoring letter case.
    const std::string native = platform::ResolveExistingPath(copy);
    const size_t slash = native.rfind('/');
    std::string folderPath = ".";
    if (slash != std::string::npos) {
        // With no separator the file goes in the base directory; a leaf directly below the root
        // gets the folder "/".
        folderPath = slash == 0 ? std::string("/") : native.substr(0, slash);
    }
    platform::FilePlace place;
    place.leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    // A path ending in a separator, or naming "." or "..", has no file to make; the folder must
    // also open, which fills place.folder for the writer.
    if (place.leaf.empty() || place.leaf == "." || place.leaf == ".."
        || platform::MakeFolder(folderPath, place.folder) != platform::FOLDER_OPENED) {
        return true;
    }
    platform::AtomicFileWriter empty;
    // Without a caller's writer, a local one is opened and committed at once so that an empty file
    // replaces the target. With one, it stays open and false is returned, leaving the write and
    // the commit to the caller.
    platform::AtomicFileWriter& writer = file != nullptr ? *file : empty;
    if (writer.Open(place)) {
        return true;
    }
    return file == nullptr && writer.Commit();
}

platform::FOLDER_RESULT OpenFilePlace(const std::string& directory, const std::string& name, bool makeFolders,
                                      platform::FilePlace& place)
{
    // Reset first, so that a refused name leaves no folder from an earlier call in the place.
    place = platform::FilePlace();
    if (platform::LeavesDirectory(name)) {
        return platform::FOLDER_REFUSED;
    }
    return platform::OpenPlaceBelow(directory, platform::ConvertFileNameToNative(platform::ToNativePath(name)),
                                    makeFolders, place);
}

int32_t SetCurrentDir(const std::string& path)
{
    // 0 when the base directory changed, 1 otherwise.
    return platform::ChangeBaseDirectory(path) ? 0 : 1;
}

int32_t GetFileUpdateTime(const std::string& path, std::tm* time)
{
    int64_t seconds = 0;
    std::tm fields{};
    // When the platform call reports true, 0 is returned and time is left untouched.
    if (platform::GetFileModificationTime(path, seconds, fields)) {
        return 0;
    }
    fields.tm_yday = 0;
    fields.tm_isdst = 0;
    if (time != nullptr) {
        *time = fields;
    }
    // The moment itself, not the fields read back as standard time: in summer that would be
    // an hour late.
    if (seconds < INT32_MIN || seconds > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(seconds);
}

void EnumerateFontFamilies(std::vector<std::string>& families, bool skipVertical, bool trueTypeOnly,
                           bool fixedPitchOnly, bool shiftJisOnly)
{
    const int32_t kind = GameCharsetKind();
    for (const platform::FontFaceInfo& face : platform::ListFontFaces()) {
        // Names are converted to game text before filtering, so the "@" test for vertical faces
        // and the duplicate check both see the converted name.
        const std::string name = platform::Utf8ToGameText(face.family, kind);
        if ((skipVertical && !name.empty() && name[0] == '@') || (trueTypeOnly && !face.outline)
            || (fixedPitchOnly && !face.fixedPitch) || (shiftJisOnly && !face.japanese)) {
            continue;
        }
        // Families already in the list before the call are skipped too.
        if (std::find(families.begin(), families.end(), name) == families.end()) {
            families.push_back(name);
        }
    }
}

int32_t OpenWithShell(const std::string& target)
{
    return platform::OpenUrl(platform::GameTextToUtf8(target, GameCharsetKind()));
}

std::string CallLibraryFunction(const std::string& library, const std::string& function, const std::string& argument,
                                bool* missing, bool* luaEntry)
{
    // A plug-in is code: the door decides which file loads (the game's own, by its exact path),
    // and which of its functions are methods.
    void* handle = nullptr;
    // missing is set only for GAME_CODE_MISSING; any other result but READ returns "" with no
    // handle to close.
    const GAME_CODE opened = OpenGamePlugin(library, handle);
    if (missing != nullptr) {
        *missing = opened == GAME_CODE_MISSING;
    }
    if (opened != GAME_CODE_READ) {
        return std::string();
    }
    std::string copy;
    // A library without "Delete" is no plug-in (a bundled SDL, say): none of its functions takes
    // and returns text.
    auto release = reinterpret_cast<PluginDelete>(FindPluginDelete(handle));
    // A Lua module's entry would take the text for a Lua state.
    void* method = release != nullptr && !IsLuaModuleEntry(function) ? FindPluginMethod(handle, function) : nullptr;
    // A function found by name can still be a Lua module's entry under another name; it is then
    // not called. luaEntry is only ever set to true, so the caller must start it false.
    if (method != nullptr && IsLuaModuleEntryAddress(handle, method)) {
        method = nullptr;
        if (luaEntry != nullptr) {
            *luaEntry = true;
        }
    }
    auto call = reinterpret_cast<PluginFunction>(method);
    if (call != nullptr) {
        // call is non-null only when release is, so the result can always be freed. It is copied
        // before release frees it, and a null result gives "".
        const char* result = call(argument.c_str());
        if (result != nullptr) {
            copy = result;
            release(result);
        }
    }
    // Closed on every path once the library opened, after the copy is taken.
    ClosePlugin(handle);
    return copy;
}

std::string GetModulePath()
{
    // Native bytes, as the engine keeps every absolute path ("/..." names open as they are).
    return platform::GetExecutablePath();
}

std::string GetModuleDirectory()
{
    const std::string path = GetModulePath();
    const size_t slash = path.rfind('/');
    // "/usr/bin/game" gives "/usr/bin", and "/game" gives "" because the slash is at position 0.
    return slash == std::string::npos ? path : path.substr(0, slash);
}

void ListFiles(const std::string& path, std::vector<std::string>& files)
{
    const std::vector<std::string_view> characters = Characters(path);
    size_t nameStart = 0; // in characters
    size_t directoryBytes = 0;
    size_t bytes = 0;
    bool star = false;
    // nameStart is the character index after the last separator and directoryBytes is the byte
    // length through it: "save\*.dat" gives 5 and 5. A "*" before a later separator ends the call
    // with nothing listed.
    for (size_t i = 0; i < characters.size(); ++i) {
        bytes += characters[i].size();
        if (IsSeparator(characters[i])) {
            // Only the last part may hold "*", as on the engine's home platform.
            if (star) {
                return;
            }
            nameStart = i + 1;
            directoryBytes = bytes;
        } else if (characters[i] == "*") {
            star = true;
        }
    }
    if (!star) {
        const platform::PATH_KIND kind = platform::GetPathKind(path);
        if (kind == platform::PATH_FILE) {
            files.push_back(path);
        } else if (kind == platform::PATH_DIRECTORY) {
            // When the path already ends in a separator, nameStart equals the character count and
            // only "*" is appended.
            ListFiles(path + (nameStart == characters.size() ? "*" : "\\*"), files);
        }
        return;
    }

    const std::string prefix = path.substr(0, directoryBytes);
    // "dir\*" reads "dir", "\*" the root and "*" the base directory.
    std::string directory = directoryBytes > 1 ? prefix.substr(0, directoryBytes - 1) : prefix;
    if (directory.empty()) {
        directory = ".";
    }
    std::vector<platform::DirectoryEntry> entries;
    // A true result means the directory could not be read: nothing is appended.
    if (platform::ReadDirectoryNamed(directory, entries)) {
        return;
    }
    const std::vector<std::string_view> pattern(characters.begin() + nameStart, characters.end());
    // A path starting with "/" is native, so entry names are kept as raw bytes; other names are
    // converted to the file-name charset to match the pattern.
    const bool native = !path.empty() && path[0] == '/';
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string name =
            native ? entry.name : platform::Utf8ToGameText(entry.name, platform::GetFileNameCharsetKind());
        if (!MatchesPattern(pattern, Characters(name))) {
            continue;
        }
        if (entry.kind == platform::PATH_FILE) {
            files.push_back(prefix + name);
        } else if (entry.kind == platform::PATH_DIRECTORY) {
            // A matching subdirectory is listed whole through "\*", whatever the pattern was.
            ListFiles(prefix + name + "\\*", files);
        }
    }
}

bool GetWindowsVersion(int32_t& major, int32_t& minor)
{
    return platform::GetKernelVersion(major, minor);
}

uint64_t GetMemoryStatus()
{
    return platform::GetPhysicalMemoryMiB();
}

int32_t CountProcessesByName(const std::string& executableName)
{
    // The name is converted to the native charset so it compares with the executables' file names.
    return platform::CountProcessesByExecutable(platform::ConvertFileNameToNative(executableName));
}

bool IsProcessAlive(uint32_t processId)
{
    return platform::IsProcessRunning(processId);
}

std::string GetLastErrorMessage()
{
    // The error number is read before the text conversion runs.
    const int error = platform::GetLastErrorNumber();
    return platform::Utf8ToGameText(platform::GetErrorText(error), GameCharsetKind());
}

} // namespace vordane
