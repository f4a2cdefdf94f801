#pragma once

struct lua_State;

namespace vordane {

class ILuaEngine;

// Puts the engine's rules in front of the Lua library functions that open, remove or rename a file
// by its name (io.open, io.lines, io.input, io.output, os.remove, os.rename), that write through a
// file handle (a handle's write, io.write) or make a temporary file (os.tmpname, io.tmpfile).
// First the host's judgement of the name (ILuaEngine::RefusesLuaFile); then, in every play, below
// the game's or the save folder (ILuaEngine::GetFileFolders) a write, a removal or a rename reaches
// its file from that folder one part at a time, never through a link ("w" replaces a link at the
// file's own place by a new file, the other modes fail on it, os.remove and os.rename take the link
// itself), and a read follows links but opens nothing but a regular file, never waiting on a pipe;
// a file the kernel makes up (a device, one of /proc or /sys), by any link and in any mode, reads
// as one that is not there (logged); and nothing opened, made, removed or renamed lies in the
// player's data folder, judged by what was opened rather than by the name (logged). Elsewhere a
// read keeps Lua's own ways. A name refused gets nil and a message, and nothing is touched; a file
// opened is a file handle of Lua's io library like any other. While the host refuses the game's Lua
// every change (ILuaEngine::RefusesLuaWrites, a stranger's playthrough), a handle writes nothing to
// a file not made then, whenever it was opened (the process's standard output and error excepted),
// and os.tmpname makes nothing. A program started by os.execute or io.popen, which may change any
// file, is the host's to allow (ILuaEngine::RefusesLuaCommand).
void GuardLuaFiles(lua_State* L, ILuaEngine& host);

} // namespace vordane
