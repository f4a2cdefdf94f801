#pragma once

struct lua_State;

namespace vordane {

class ILuaEngine;

// Puts the host's judgement (ILuaEngine::RefusesLuaFile) in front of the Lua library functions that
// open, remove or rename a file by its name: io.open, io.lines, io.input, io.output, os.remove and
// os.rename. A name the host refuses gets the answer the function gives for a file it cannot
// open (nil and a message), and nothing is touched.
void GuardLuaFiles(lua_State* L, ILuaEngine& host);

} // namespace vordane
