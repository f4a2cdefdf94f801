#pragma once

// The one door where a name or a text becomes code. Scenario scripts, Lua chunks (files and the
// text of the game's own blocks) and plug-in libraries are loaded here and nowhere else, so that
// whoever names a file (a tag, Lua, a variable a save restored) what runs is one of the game's
// own files by the rule of GameNames.h, and the file opened is the one that was judged.
// scripts/check-doors keeps the raw loaders in this file alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct lua_State;

namespace vordane {

class CVordaneParser;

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
    // A plug-in's file is there, but the system does not load it as a library.
    GAME_CODE_NO_LIBRARY,
    // The file is a picture as the engine writes them (PNG): a screenshot, whose pixels a slot
    // may have drawn.
    GAME_CODE_PICTURE,
};

// A scenario script of the game ([jump], [call], the macro and event files, the right-click and
// boot scripts, a slot's position): on GAME_CODE_READ a new parser of that file name holds its
// text, ready to parse. A loose file first, then the packs, as every asset is found.
// reached, when given, receives on GAME_CODE_READ the file the name reached, whatever its
// spelling ("./sub.iet", "d/../sub.iet", "SUB.IET"): the path on disk the door opened, or the pack
// and the place of the entry in it; two names reach one file exactly when the texts are equal.
// When known answers true for it, the file is not read: GAME_CODE_READ with no parser.
GAME_CODE ReadGameScript(const std::string& name, int charsetKind, std::unique_ptr<CVordaneParser>& parser,
                         std::string* reached = nullptr,
                         const std::function<bool(const std::string& reached)>& known = nullptr);

// A Lua file of the game (lua:include, dofile, loadfile, require), found as a script is. On
// GAME_CODE_READ, status is lua_load's: 0 with the chunk pushed, or its error message pushed;
// a loose file is named "@name" and may start with a "#" line, as Lua's own file loader has it.
// Otherwise nothing is pushed. Needs room for one value on the stack.
GAME_CODE LoadGameLua(lua_State* L, const std::string& name, int& status);

// The text of the game's own Lua ([lua] blocks, the debug server's /lua) as a chunk named by the
// text itself; lua_load's result, with the chunk or the error message pushed.
int LoadLuaText(lua_State* L, const std::string& text);

// A plug-in library of the game ([callnative], package.loadlib, require's library search): a
// file inside the game folder by a name that cannot leave it (no absolute name, drive or ".."),
// never in a save folder of its own, links followed, letter case matched as for every asset, and
// loaded by that exact path, never through the system's library search. A name ending in ".dll"
// that does not load is tried again ending in ".so". On GAME_CODE_READ, library holds it;
// GAME_CODE_MISSING means no file of that name is on the disk (packs never serve a library).
GAME_CODE OpenGamePlugin(const std::string& name, void*& library);
// A function of the plug-in that may be called by name ([callnative]'s method, package.loadlib,
// require's luaopen_): one the plug-in itself defines under a C name, never a variable or a
// constant of it, nor a function only a library it links to defines. Never its "Delete" of any
// version under any name either (an alias, a weak alias, an IFUNC whose resolver gives it):
// judged by the addresses the loader resolves, for "Delete" frees whatever it is handed. A
// function of its own that calls "Delete" is a method like any other. nullptr otherwise; refused,
// when given, is set when the plug-in defines the function but this rule turns it away.
void* FindPluginMethod(void* library, const std::string& name, bool* refused = nullptr);
// Whether a name is that of a Lua C module's entry ("luaopen_..."), which takes a Lua state: a
// plug-in that is also a module defines one, and no method is called by such a name.
bool IsLuaModuleEntry(const std::string& name);
// Whether a function of the plug-in is one of its Lua module's entries under any name: an alias of
// a "luaopen_..." function is the same function, judged by its address.
bool IsLuaModuleEntryAddress(void* library, void* address);
// The plug-in's own "Delete", which frees the texts its methods return: the one the bare name
// finds, else its only or first versioned one ("Delete@V1"); nullptr when it defines none (such
// a library is no plug-in of [callnative]).
void* FindPluginDelete(void* library);
void ClosePlugin(void* library);

// Logged (UTF-8), before the name, when a name leads outside the game or into a save folder.
extern const char* const kScriptOutsideGame;
extern const char* const kPluginOutsideGame;
// Logged (UTF-8) when the file a name leads to is a save file, or a picture.
extern const char* const kSaveFileIsNoScript;
extern const char* const kPictureIsNoScript;

} // namespace vordane
