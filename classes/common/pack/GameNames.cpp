#include "classes/common/pack/GameNames.h"

#include "classes/common/settings/CDynamicVariables.h"
#include "platform/charset/Charset.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"

namespace vordane {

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

// Loose names resolve in the base directory, which start-up makes the game folder.
std::string GameFolder()
{
    const std::string& base = platform::GetBaseDirectory();
    return !base.empty() && base[0] == '/' ? Normalise(base) : FolderSetting("GameDataPath");
}

// The save folder when it is not the game folder and does not hold it; "" otherwise. When the
// saves go to the game folder, what lies there is part of the game.
std::string SeparateSaveFolder(const std::string& game)
{
    const std::string save = FolderSetting("SaveDataPath");
    if (save.empty() || game.empty() || IsWithin(save, game) || platform::StaysInside(save, game)) {
        return std::string();
    }
    return save;
}

// Whether the native path lies in the save folder, by its text or where its links lead.
bool InSaveFolder(const std::string& save, const std::string& nativePath)
{
    return !save.empty() && (IsWithin(save, nativePath) || platform::StaysInside(save, nativePath));
}

} // namespace

std::string GameNamePlace::Joined(char separator) const
{
    std::string joined;
    for (const std::string& step : steps) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += step;
    }
    return joined;
}

GameNamePlace PlaceOfGameName(const std::string& name)
{
    if (name.find('\0') != std::string::npos) {
        return {GAME_NAME_REFUSED, {}, {}};
    }
    if (name.empty()) {
        return {GAME_NAME_INSIDE, {}, {}};
    }
    const std::string game = GameFolder();
    if (game.empty()) {
        return {GAME_NAME_OUTSIDE, {}, {}};
    }
    // Separators as the loader finds them: a Shift_JIS trail byte 0x5C is none.
    const std::string relative = platform::ToNativePath(name);
    GameNamePlace where{GAME_NAME_INSIDE, {}, {}};
    if (relative[0] == '/') {
        // An absolute name (a native path, or one rooted by "\") inside the game is the name
        // below the game folder, which the packs may hold too.
        const std::string path = Normalise(name[0] == '/' ? relative : platform::ConvertFileNameToNative(relative));
        if (!IsWithin(game, path)) {
            return {GAME_NAME_OUTSIDE, {}, {}};
        }
        const int kind = platform::GetFileNameCharsetKind();
        std::string below;
        for (const std::string& step : platform::PathSteps(path.substr(game == "/" ? 0 : game.size()))) {
            where.steps.push_back(platform::Utf8ToGameText(step, kind));
            below += below.empty() ? step : "/" + step;
        }
        // Below the game folder letter case is matched as for a relative name, so that both
        // spellings open, and are judged as, the same file.
        where.native = below.empty() ? path : platform::MatchLetterCaseIn(game, below);
    } else {
        bool climbed = false;
        where.steps = platform::PathSteps(relative, &climbed);
        if (climbed) {
            return {GAME_NAME_OUTSIDE, {}, {}};
        }
        // Resolved once, here: the path judged below is the path the door opens, never the
        // steps read again by another rule.
        where.native = platform::ResolveExistingPathIn(game, where.Joined('/'));
    }
    if (InSaveFolder(SeparateSaveFolder(game), where.native)) {
        return {GAME_NAME_REFUSED, {}, {}};
    }
    return where;
}

bool IsInSaveFolder(const std::string& nativePath)
{
    return InSaveFolder(SeparateSaveFolder(GameFolder()), nativePath);
}

bool IsSaveFolderSeparate()
{
    return !SeparateSaveFolder(GameFolder()).empty();
}

std::string FolderSetting(const char* name)
{
    std::string folder;
    if (CDynamicVariables::GetInstance()->TryGetString(name, folder) || folder.empty()) {
        return std::string();
    }
    folder = platform::ToNativePath(folder);
    return folder[0] == '/' ? Normalise(folder) : std::string();
}

} // namespace vordane
