#pragma once

// Where the names of the game's files lead. A script or a Lua file runs with all that the game
// may do, and packs serve them, yet a name can come from anywhere: a variable a save file
// restored, a macro's parameters, a parameter a Lua function passes on, text a player typed. So
// whoever gives a name, what it reaches as code or as a pack is the game's own: inside the game
// folder, never in a save folder of its own (where players put the saves they share), and never
// a save file.
#include <cstdint>
#include <memory>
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

    std::string Joined(char separator) const;
};

GameNamePlace PlaceOfGameName(const std::string& name);

// Whether a file (a native path), its links followed, lies in a save folder that is not the game
// folder.
bool IsInSaveFolder(const std::string& nativePath);

// What became of a name asked for as code.
enum GAME_CODE : int32_t {
    GAME_CODE_READ = 0,
    GAME_CODE_MISSING,
    // Outside the game folder, and no entry of the root pack has the name.
    GAME_CODE_OUTSIDE,
    // In a save folder of its own (by its name, or where its links lead).
    GAME_CODE_REFUSED,
    // The file is a save file, whose text players typed or a slot brought.
    GAME_CODE_SAVE_FILE,
};

struct GameCode {
    // size bytes and a terminating zero.
    std::unique_ptr<char[]> text;
    uint32_t size = 0;
    // Read from a file on disk rather than from a pack.
    bool loose = false;
};

// The one door through which a name becomes code to run: scenario scripts ([jump], [call], the
// macro and event files, the right-click and boot scripts, a slot's position) and the Lua files
// of lua:include. A loose file first, then the packs, as every asset is found.
GAME_CODE ReadGameCode(const std::string& name, GameCode& code);

// Logged (UTF-8), after the name, when a name leads outside the game or into a save folder.
extern const char* const kScriptOutsideGame;
// Logged (UTF-8) when the file a name leads to is a save file.
extern const char* const kSaveFileIsNoScript;

} // namespace vordane
