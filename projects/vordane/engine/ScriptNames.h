#pragma once

// Which names may be loaded as scripts. A script runs with all that the game may do (its [lua]
// at once, as it loads), and its name can come from anywhere: a variable a save file restored,
// a macro's parameters, text a player typed. So whoever names it, the game's own tags, Lua or a
// save file, a name leads to one of the game's scripts or to nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace vordane {

// Where a script name leads, by its text.
enum SCRIPT_NAME_PLACE : int32_t {
    // Inside the game folder once joined to it and normalised by its "." and ".." steps alone
    // (absolute names inside it too). Links there lead where they lead.
    SCRIPT_NAME_IN_GAME = 0,
    // Outside the game folder: only an entry of the game's packs may have such a name.
    SCRIPT_NAME_OUTSIDE_GAME,
    // In a save folder that is not the game folder (nor holds it): what players put there, with
    // the saves they share, is never a script. Also a name with a zero byte, which would open
    // another name than the one looked at.
    SCRIPT_NAME_REFUSED,
};

struct ScriptNamePlace {
    SCRIPT_NAME_PLACE place;
    // In the game: the name to open, relative to the game folder with its "." and ".." steps
    // taken by the text, so that no link on the way turns a ".." into a step out of the game.
    std::string openName;
};

ScriptNamePlace PlaceOfScriptName(const std::string& name);

// Whether a file about to be read as a script (a loose file, or the pack that holds one), its
// links followed, lies in a save folder that is not the game folder.
bool IsInSaveFolder(const std::string& nativePath);

// Whether the name may be loaded as a script: it leads into the game, or names an entry of the
// game's packs as the packs name it. Opens no loose file: the file's own place is looked at when
// it is loaded.
bool IsGameScriptName(const std::string& name);

// Logged, after the tag's name, when a script name is refused.
extern const char* const kScriptOutsideGame;

} // namespace vordane
