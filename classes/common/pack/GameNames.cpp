#include "classes/common/pack/GameNames.h"

#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/charset/Charset.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"

namespace vordane {

const char* const kScriptOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";
const char* const kSaveFileIsNoScript = "セーブデータはスクリプトとして読み込めません。";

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

bool StartsAsSaveFile(const char* text, uint32_t size)
{
    return size >= 3 && text[0] == 'B' && text[1] == 'O' && text[2] == 'W';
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
        return {GAME_NAME_REFUSED, {}};
    }
    if (name.empty()) {
        return {GAME_NAME_INSIDE, {}};
    }
    const std::string game = GameFolder();
    if (game.empty()) {
        return {GAME_NAME_OUTSIDE, {}};
    }
    // Separators as the loader finds them: a Shift_JIS trail byte 0x5C is none.
    const std::string relative = platform::ToNativePath(name);
    GameNamePlace where{GAME_NAME_INSIDE, {}};
    if (relative[0] == '/') {
        // An absolute name (a native path, or one rooted by "\") inside the game is the name
        // below the game folder, which the packs may hold too.
        const std::string path = Normalise(name[0] == '/' ? relative : platform::ConvertFileNameToNative(relative));
        if (!IsWithin(game, path)) {
            return {GAME_NAME_OUTSIDE, {}};
        }
        const int kind = platform::GetFileNameCharsetKind();
        for (const std::string& step : platform::PathSteps(path.substr(game == "/" ? 0 : game.size()))) {
            where.steps.push_back(platform::Utf8ToGameText(step, kind));
        }
    } else {
        bool climbed = false;
        where.steps = platform::PathSteps(relative, &climbed);
        if (climbed) {
            return {GAME_NAME_OUTSIDE, {}};
        }
    }
    const std::string save = SeparateSaveFolder(game);
    if (!save.empty() && IsWithin(save, Normalise(platform::ResolveExistingPathIn(game, where.Joined('/'))))) {
        return {GAME_NAME_REFUSED, {}};
    }
    return where;
}

bool IsInSaveFolder(const std::string& nativePath)
{
    const std::string save = SeparateSaveFolder(GameFolder());
    return !save.empty() && platform::StaysInside(save, nativePath);
}

GAME_CODE ReadGameCode(const std::string& name, GameCode& code)
{
    const GameNamePlace where = PlaceOfGameName(name);
    if (where.place == GAME_NAME_REFUSED) {
        return GAME_CODE_REFUSED;
    }
    CVordanePackFile file;
    const std::string looseName = where.Joined('/');
    if (where.place == GAME_NAME_INSIDE ? file.Open(looseName.c_str()) : file.OpenPacked(name.c_str())) {
        return where.place == GAME_NAME_INSIDE ? GAME_CODE_MISSING : GAME_CODE_OUTSIDE;
    }
    // A link in the game folder is followed, but not into a save folder of its own.
    const std::string pack = file.GetPackPath();
    if (IsInSaveFolder(platform::ResolveExistingPath(pack.empty() ? looseName : pack))) {
        return GAME_CODE_REFUSED;
    }
    const int32_t size = file.GetSize();
    if (size < 0) {
        return GAME_CODE_MISSING;
    }
    // Read straight into memory that nothing has written yet: filling it first would touch every
    // page twice.
    code.text.reset(new char[static_cast<std::size_t>(size) + 1]);
    code.size = file.Read(code.text.get(), static_cast<uint32_t>(size));
    code.text[code.size] = '\0';
    code.loose = pack.empty();
    // A save file holds text a player typed or a slot brought (variables, page text): read as
    // code, that text would run.
    if (StartsAsSaveFile(code.text.get(), code.size)) {
        code.text.reset();
        code.size = 0;
        return GAME_CODE_SAVE_FILE;
    }
    return GAME_CODE_READ;
}

} // namespace vordane
