#include "classes/native/system/SystemHelpers.h"

#include <algorithm>
#include <cstdint>

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text/MultiByte.h"
#include "platform/charset/Charset.h"
#include "platform/fonts/FontFamilies.h"
#include "platform/os/Directory.h"
#include "platform/os/FileTime.h"
#include "platform/os/Library.h"
#include "platform/os/Path.h"
#include "platform/shell/Shell.h"

namespace vordane {

namespace {

// The game's charset kind as the engine derives it from "ini.Charset".
int32_t GameCharsetKind()
{
    const std::string charset = CDynamicVariables::GetInstance()->GetString("ini.Charset");
    return ToLowerMultibyte(charset) == "utf-8" ? 2 : 0;
}

typedef const char* (*PluginFunction)(const char* argument);
typedef void (*PluginDelete)(const char* result);

} // namespace

std::string GetSpecialFolderPath(int32_t folder)
{
    // Back in the charset file names are read in, so the path opens again unchanged.
    return platform::Utf8ToGameText(platform::GetSpecialFolderPath(folder), platform::GetFileNameCharsetKind());
}

bool CreateFileAndDirectories(const std::string& path, FILE** stream)
{
    std::string copy = path;
    std::replace(copy.begin(), copy.end(), '/', '\\');
    // Walked as Shift_JIS whatever the game's charset: a trail byte 0x5C is no separator.
    size_t pos = 0;
    while (pos < copy.size()) {
        const size_t length = CharLength(copy.data() + pos, copy.size() - pos, 0);
        if (length == 1 && copy[pos] == '\\' && pos > 0) {
            // Existing directories and an unreachable prefix are fine here; the file open says.
            platform::CreateDirectoryNamed(copy.substr(0, pos));
        }
        pos += length;
    }
    FILE* file = platform::OpenFileForWrite(copy);
    if (file == nullptr) {
        return true;
    }
    if (stream != nullptr) {
        *stream = file;
    } else {
        fclose(file);
    }
    return false;
}

int32_t SetCurrentDir(const std::string& path)
{
    return platform::ChangeBaseDirectory(path) ? 0 : 1;
}

int32_t GetFileUpdateTime(const std::string& path, std::tm* time)
{
    int64_t seconds = 0;
    std::tm fields{};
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
        const std::string name = platform::Utf8ToGameText(face.family, kind);
        if ((skipVertical && !name.empty() && name[0] == '@') || (trueTypeOnly && !face.outline)
            || (fixedPitchOnly && !face.fixedPitch) || (shiftJisOnly && !face.japanese)) {
            continue;
        }
        if (std::find(families.begin(), families.end(), name) == families.end()) {
            families.push_back(name);
        }
    }
}

int32_t OpenWithShell(const std::string& target)
{
    return platform::OpenUrl(platform::GameTextToUtf8(target, GameCharsetKind()));
}

std::string CallLibraryFunction(const std::string& library, const std::string& function, const std::string& argument)
{
    void* handle = platform::OpenLibrary(library);
    if (handle == nullptr) {
        return std::string();
    }
    std::string copy;
    auto call = reinterpret_cast<PluginFunction>(platform::FindLibrarySymbol(handle, function));
    if (call != nullptr) {
        const char* result = call(argument.c_str());
        auto release = reinterpret_cast<PluginDelete>(platform::FindLibrarySymbol(handle, "Delete"));
        // Without "Delete" the text cannot be released by its owner, so it is not used either.
        if (result != nullptr && release != nullptr) {
            copy = result;
            release(result);
        }
    }
    platform::CloseLibrary(handle);
    return copy;
}

} // namespace vordane
