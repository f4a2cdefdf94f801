#include "classes/common/pack/FileTagPath.h"

#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/pack/GameNames.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"

namespace vordane {

const char* const kOutsideGameFolders =
    "ゲームのフォルダとセーブのフォルダの外のファイルは扱えません（\"..\"は使えません）。";

namespace {

bool HasDotComponent(const std::string& nativePath)
{
    size_t start = 0;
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

// Whether a path PathForFileTag gave lies in the save folder (which is the game folder itself
// when the game names none of its own).
bool InSaveFolder(const std::string& path)
{
    const std::string save = FolderSetting("SaveDataPath");
    return !save.empty() && platform::StaysInside(save, path);
}

} // namespace

std::string PathForFileTag(const std::string& name)
{
    const std::string roots[] = {FolderSetting("GameDataPath"), FolderSetting("SaveDataPath")};
    const std::string& game = roots[0];
    if (!platform::LeavesDirectory(name)) {
        if (game.empty()) {
            return std::string();
        }
        const std::string path = platform::ResolvePathInside(game, name);
        return !path.empty() && platform::StaysInside(game, path) ? path : std::string();
    }
    if (name.empty() || (name[0] != '/' && name[0] != '\\')) {
        return std::string();
    }
    const std::string native = platform::ToNativePath(name);
    if (HasDotComponent(native)) {
        return std::string();
    }
    for (const std::string& root : roots) {
        if (!root.empty() && native.size() > root.size() + 1 && native.compare(0, root.size(), root) == 0 &&
            native[root.size()] == '/' && platform::StaysInside(root, native)) {
            return native;
        }
    }
    return std::string();
}

platform::FOLDER_RESULT PlaceForFileTag(const std::string& name, bool makeFolders, platform::FilePlace& place)
{
    place = platform::FilePlace();
    const std::string game = FolderSetting("GameDataPath");
    if (!platform::LeavesDirectory(name)) {
        return game.empty()
            ? platform::FOLDER_REFUSED
            : platform::OpenPlaceBelow(game, platform::ConvertFileNameToNative(platform::ToNativePath(name)),
                                       makeFolders, place);
    }
    if (name.empty() || (name[0] != '/' && name[0] != '\\')) {
        return platform::FOLDER_REFUSED;
    }
    // An absolute name is native already; it goes below the innermost of the two directories
    // that holds it.
    const std::string native = platform::ToNativePath(name);
    const std::string save = FolderSetting("SaveDataPath");
    const std::string* root = nullptr;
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

std::unique_ptr<CFile> OpenFileForFileTag(const std::string& name, bool& refused)
{
    const std::string path = PathForFileTag(name);
    refused = path.empty();
    if (refused) {
        return nullptr;
    }
    // The file judged is the file read: a loose file of the game by its path, else (for a name
    // of the game) an entry of the packs. What a guest made stands for neither, but is still a
    // file of the save folder.
    auto loose = std::make_unique<CFile>();
    if (!loose->OpenNative(path)) {
        return loose;
    }
    if (!platform::LeavesDirectory(name)) {
        auto packed = std::make_unique<CVordanePackFile>();
        if (!packed->OpenPacked(name.c_str())) {
            return packed;
        }
    }
    if (InSaveFolder(path) && !loose->OpenNativeSaveFile(path)) {
        return loose;
    }
    return nullptr;
}

bool OpenLooseFileForFileTag(CFile& file, const std::string& path)
{
    return file.OpenNative(path) && (!InSaveFolder(path) || file.OpenNativeSaveFile(path));
}

} // namespace vordane
