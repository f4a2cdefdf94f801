#pragma once

// Lua's own ways of turning a name into code (dofile, loadfile, require, package.loadlib), put
// through the game's door (GameCode.h). A game function may hand them a parameter that a save
// gave it, so they reach the game's own Lua files (its folder, then its packs, never the folder
// the program was started from, a save folder of its own or a save file) and its own plug-ins.
#include <string>

#include "classes/common/code/GameCode.h"

struct lua_State;

namespace vordane {

class ILuaEngine;

// Replaces dofile, loadfile, package.loadlib and require's searchers of Lua files and libraries
// in a state whose standard libraries are open. require searches package.path ("./?.lua") and
// package.cpath ("./?.so") in the game, whatever the environment says. Refusals are logged at
// level 1 through the host, which outlives the state.
void OpenGameLoaders(lua_State* L, ILuaEngine& host);

// Why the door refused a name, in the game's charset, for the log and Lua's error values.
std::string RefusalText(ILuaEngine& host, GAME_CODE result, const std::string& name, bool plugin);

} // namespace vordane
