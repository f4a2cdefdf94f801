/*
 * Maps a name a script gives for a file onto a native path, or a folder place, inside the game
 * data or save data directory from the settings. Relative names resolve only against the game
 * directory. Absolute names must lie below one of the two directories and have no "." or ".."
 * step. PathForFileTag takes the first directory that holds the name, game before save;
 * PlaceForFileTag takes the innermost and passes the rest of the name to the platform's place
 * opener.
 */
#include "projects/vordane/engine/FileTagPath.h"

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"

namespace vordane {

const char* const kOutsideGameFolders =
    "ゲームのフォルダとセーブのフォルダの外のファイルは扱えません（\"..\"は使えません）。";

namespace {

// A directory setting as a native absolute path without a trailing "/"; "" when it is missing
// or relative.
std::string DirectorySetting(const char* name)
{
    std::string directory;
    if (CDynamicVariables::GetInstance()->TryGetString(name, directory) || directory.empty()) {
        return std::string();
    }
    directory = platform::ToNativePath(directory);
    if (directory[0] != '/') {
        return std::string();
    }
    // Trailing slashes are stripped, except that a lone "/" is kept, so the prefix tests below
    // compare against a directory name without its separator.
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    return directory;
}

bool HasDotComponent(const std::string& nativePath)
{
    size_t start = 0;
    // The test is <= so that the empty component after a trailing "/" is still visited. For
    // "/g/../x" the components are "", "g" and "..", and the walk stops there with true.
    while (start <= nativePath.size()) {
        size_t end = nativePath.find('/', start);
        if (end == std::string::npos) {
            end = nativePath.size();
        }
        const std::string component = nativePath.substr(start, end - start);
        if (component == "." || component == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

std::string PathForFileTag(const std::string& name)
{
    const std::string roots[] = {DirectorySetting("GameDataPath"), DirectorySetting("SaveDataPath")};
    const std::string& game = roots[0];
    if (!platform::LeavesDirectory(name)) {
        if (game.empty()) {
            return std::string();
        }
        const std::string path = platform::ResolvePathInside(game, name);
        return !path.empty() && platform::StaysInside(game, path) ? path : std::string();
    }
    // Only names starting with a slash or a backslash count as absolute here; any other name that
    // leaves the directory is refused.
    if (name.empty() || (name[0] != '/' && name[0] != '\\')) {
        return std::string();
    }
    const std::string native = platform::ToNativePath(name);
    if (HasDotComponent(native)) {
        return std::string();
    }
    for (const std::string& root : roots) {
        // The root must be followed by "/" and at least one more character. With root "/g",
        // "/gx/f" fails the separator test and "/g/" is too short.
        if (!root.empty() && native.size() > root.size() + 1 && native.compare(0, root.size(), root) == 0 &&
            native[root.size()] == '/' && platform::StaysInside(root, native)) {
            return native;
        }
    }
    return std::string();
}

platform::FOLDER_RESULT PlaceForFileTag(const std::string& name, bool makeFolders, platform::FilePlace& place)
{
    // The place is reset first, so every refused result leaves it in its default state.
    place = platform::FilePlace();
    const std::string game = DirectorySetting("GameDataPath");
    if (!platform::LeavesDirectory(name)) {
        return game.empty() ? platform::FOLDER_REFUSED : OpenFilePlace(game, name, makeFolders, place);
    }
    if (name.empty() || (name[0] != '/' && name[0] != '\\')) {
        return platform::FOLDER_REFUSED;
    }
    // An absolute name is native already; it goes below the innermost of the two directories
    // that holds it.
    const std::string native = platform::ToNativePath(name);
    const std::string save = DirectorySetting("SaveDataPath");
    const std::string* root = nullptr;
    // Keeping the longer directory means that a save folder nested inside the game folder wins for
    // names below it.
    for (const std::string* candidate : {&game, &save}) {
        const std::string& directory = *candidate;
        if (!directory.empty() && native.size() > directory.size() + 1
            && native.compare(0, directory.size(), directory) == 0 && native[directory.size()] == '/'
            && (root == nullptr || directory.size() > root->size())) {
            root = candidate;
        }
    }
    if (root == nullptr || HasDotComponent(native)) {
        return platform::FOLDER_REFUSED;
    }
    return platform::OpenPlaceBelow(*root, native.substr(root->size() + 1), makeFolders, place);
}

} // namespace vordane
