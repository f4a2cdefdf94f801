#include "projects/vordane/engine/ScriptNames.h"

#include <vector>

#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/charset/Charset.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"

namespace vordane {

const char* const kScriptOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";

namespace {

// The path ("/" followed by the parts of PathSteps, or "/" itself) with its "." and ".." steps
// taken by the text alone. A ".." at the top stays at the top, as the file system takes it.
std::string Normalise(const std::string& nativePath)
{
    std::string path;
    for (const std::string& component : platform::PathSteps(nativePath)) {
        path += '/';
        path += component;
    }
    return path.empty() ? std::string("/") : path;
}

bool IsWithin(const std::string& directory, const std::string& path)
{
    return directory == "/" || path == directory ||
        (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/');
}

// A directory setting as a normalised native absolute path; "" when missing or relative.
std::string DirectorySetting(const char* name)
{
    std::string directory;
    if (CDynamicVariables::GetInstance()->TryGetString(name, directory) || directory.empty()) {
        return std::string();
    }
    directory = platform::ToNativePath(directory);
    return directory[0] == '/' ? Normalise(directory) : std::string();
}

// Loose names resolve in the base directory, which start-up makes the game folder.
std::string GameFolder()
{
    const std::string& base = platform::GetBaseDirectory();
    return !base.empty() && base[0] == '/' ? Normalise(base) : DirectorySetting("GameDataPath");
}

// The save folder when it is not the game folder and does not hold it; "" otherwise. When the
// saves go to the game folder, what lies there is part of the game.
std::string SeparateSaveFolder(const std::string& game)
{
    const std::string save = DirectorySetting("SaveDataPath");
    if (save.empty() || game.empty() || IsWithin(save, game) || platform::StaysInside(save, game)) {
        return std::string();
    }
    return save;
}

// The relative name with its "." and ".." steps taken, in the name's own charset and with "/"
// between its parts; false when a ".." leaves the folder it starts in.
bool TakeDotSteps(const std::string& relative, std::string& plain)
{
    bool climbed = false;
    const std::vector<std::string> components = platform::PathSteps(relative, &climbed);
    if (climbed) {
        return false;
    }
    plain.clear();
    for (const std::string& component : components) {
        plain += plain.empty() ? "" : "/";
        plain += component;
    }
    return true;
}

} // namespace

ScriptNamePlace PlaceOfScriptName(const std::string& name)
{
    if (name.find('\0') != std::string::npos) {
        return {SCRIPT_NAME_REFUSED, std::string()};
    }
    if (name.empty()) {
        return {SCRIPT_NAME_IN_GAME, std::string()};
    }
    const std::string game = GameFolder();
    if (game.empty()) {
        return {SCRIPT_NAME_OUTSIDE_GAME, std::string()};
    }
    // Separators as the loader finds them: a Shift_JIS trail byte 0x5C is none.
    std::string relative = platform::ToNativePath(name);
    if (relative[0] == '/') {
        // An absolute name (a native path, or one rooted by "\") inside the game is the name
        // below the game folder, which the packs may hold too.
        const std::string path = Normalise(name[0] == '/' ? relative : platform::ConvertFileNameToNative(relative));
        if (!IsWithin(game, path)) {
            return {SCRIPT_NAME_OUTSIDE_GAME, std::string()};
        }
        relative = path.size() > game.size() ? path.substr(game.size() + (game == "/" ? 0 : 1)) : std::string();
        relative = platform::Utf8ToGameText(relative, platform::GetFileNameCharsetKind());
    }
    std::string plain;
    if (!TakeDotSteps(relative, plain)) {
        return {SCRIPT_NAME_OUTSIDE_GAME, std::string()};
    }
    const std::string save = SeparateSaveFolder(game);
    if (!save.empty() && IsWithin(save, Normalise(platform::ResolveExistingPathIn(game, plain)))) {
        return {SCRIPT_NAME_REFUSED, std::string()};
    }
    return {SCRIPT_NAME_IN_GAME, plain};
}

bool IsInSaveFolder(const std::string& nativePath)
{
    const std::string save = SeparateSaveFolder(GameFolder());
    return !save.empty() && platform::StaysInside(save, nativePath);
}

bool IsGameScriptName(const std::string& name)
{
    switch (PlaceOfScriptName(name).place) {
    case SCRIPT_NAME_IN_GAME:
        return true;
    case SCRIPT_NAME_REFUSED:
        return false;
    case SCRIPT_NAME_OUTSIDE_GAME:
        break;
    }
    // The loader tries the name, then the name with ".iet".
    CVordanePackFile file;
    return !file.OpenPacked(name.c_str()) || !file.OpenPacked((name + ".iet").c_str());
}

} // namespace vordane
