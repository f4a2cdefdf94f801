#pragma once

// Where the names of the game's files lead. A script, a Lua file or a plug-in runs with all that
// the game may do, and packs serve them, yet a name can come from anywhere: a variable a save file
// restored, a macro's parameters, a parameter a Lua function passes on, text a player typed. So
// whoever gives a name, what it reaches as code or as a pack is the game's own: inside the game
// folder, never in a save folder of its own (where players put the saves they share), and never
// a save file. The door that reads code by this rule is GameCode.h.
#include <cstdint>
#include <string>
#include <vector>

namespace vordane {

// Where a name leads, by its text.
enum GAME_NAME_PLACE : int32_t {
    // Inside the game folder once joined to it and normalised by its "." and ".." steps alone
    // (absolute names inside it too). Links there lead where they lead.
    GAME_NAME_INSIDE = 0,
    // Outside the game folder: only an entry of the game's root pack may have such a name.
    GAME_NAME_OUTSIDE,
    // In a save folder that is not the game folder (nor holds it), its links followed; or a
    // name with a zero byte, which would open another name than the one looked at.
    GAME_NAME_REFUSED,
};

struct GameNamePlace {
    GAME_NAME_PLACE place;
    // Inside: the steps below the game folder, in the game's charset, "." and ".." taken by the
    // text, so that no link on the way turns a ".." into a step out of the game.
    std::vector<std::string> steps;
    // Inside: the file on disk the name stands for, a native absolute path (letter case matched
    // as for every asset). This is the path that was judged, and the one to open.
    std::string native;

    std::string Joined(char separator) const;
};

GameNamePlace PlaceOfGameName(const std::string& name);

// Whether a file (a native path), its links followed, lies in a save folder that is not the game
// folder.
bool IsInSaveFolder(const std::string& nativePath);

// Whether the saves go to a folder of their own (SAVEPATH): the save folder is not the game folder
// and does not hold it, so that nothing standing there is one of the game's files. False when
// either folder is not known.
bool IsSaveFolderSeparate();

// A folder setting ("GameDataPath", "SaveDataPath") as a native absolute path, normalised by its
// "." and ".." steps and without a trailing "/"; "" when the setting is missing or relative.
std::string FolderSetting(const char* name);

} // namespace vordane
