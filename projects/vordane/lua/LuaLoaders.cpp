#include "projects/vordane/lua/LuaLoaders.h"

#include <cstring>
#include <vector>

#include <lua.hpp>

#include "projects/vordane/lua/CLuaCharge.h"
#include "projects/vordane/lua/ILuaEngine.h"

namespace vordane {

namespace {

// Registry names: the metatable of a loaded plug-in, and the prefix of the key it is kept under
// until the state closes, as Lua keeps its own libraries.
const char* const kPluginMeta = "vordane.plugin";
const char* const kPluginKey = "vordane.plugin: ";

// Why a plug-in's function is not there: the library is missing, refused, or defines no such
// function itself.
const int kNoLibrary = 1;
const int kRefusedLibrary = 2;
const int kNoFunction = 3;

ILuaEngine& Host(lua_State* L)
{
    return *static_cast<ILuaEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
}

std::string ToText(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? std::string(text, length) : std::string();
}

void PushText(lua_State* L, const std::string& text)
{
    // Texts built here are C++'s: a Lua error would leave them behind.
    const CLuaCharge::CUnrefused unrefused(L);
    lua_pushlstring(L, text.data(), text.size());
}

// Logs a refusal of the door and gives its text.
std::string Refuse(lua_State* L, GAME_CODE result, const std::string& name, bool plugin, const char* what)
{
    ILuaEngine& host = Host(L);
    const std::string text = RefusalText(host, result, name, plugin);
    host.Log(1, std::string("[Lua] ") + what + ": " + text);
    return text;
}

// The game's Lua file of that name as a chunk on the stack (0), or a message there (non-zero).
int LoadNamedFile(lua_State* L, const std::string& name, const char* what)
{
    int status = 0;
    const GAME_CODE result = LoadGameLua(L, name, status);
    if (result == GAME_CODE_READ) {
        return status;
    }
    PushText(L, result == GAME_CODE_MISSING ? "cannot open " + name : Refuse(L, result, name, false, what));
    return LUA_ERRFILE;
}

int GameDofile(lua_State* L)
{
    // A name is required: without one Lua's own would read the standard input.
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (LoadNamedFile(L, ToText(L, 1), "dofile") != 0) {
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

int GameLoadfile(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (LoadNamedFile(L, ToText(L, 1), "loadfile") == 0) {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int ClosePluginBox(lua_State* L)
{
    void** box = static_cast<void**>(lua_touserdata(L, 1));
    if (box != nullptr && *box != nullptr) {
        ClosePlugin(*box);
        *box = nullptr;
    }
    return 0;
}

// The plug-in of that name, loaded through the door once and kept until the state closes.
GAME_CODE KeptPlugin(lua_State* L, const std::string& name, void*& library)
{
    const CLuaCharge::CUnrefused unrefused(L);
    const std::string key = kPluginKey + name;
    PushText(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    void** kept = static_cast<void**>(lua_touserdata(L, -1));
    library = kept != nullptr ? *kept : nullptr;
    lua_pop(L, 1);
    if (library != nullptr) {
        return GAME_CODE_READ;
    }
    const GAME_CODE result = OpenGamePlugin(name, library);
    if (result != GAME_CODE_READ) {
        return result;
    }
    PushText(L, key);
    void** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *box = library;
    luaL_getmetatable(L, kPluginMeta);
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return GAME_CODE_READ;
}

// The function of the game's plug-in pushed (0), or a message pushed and why it is not there.
int LoadPluginFunction(lua_State* L, const std::string& name, const std::string& function, const char* what)
{
    // Whether plug-ins may be loaded at all now is the host's to say (a stranger's playthrough
    // loads none, nor hands Lua a function of one loaded before).
    if (Host(L).RefusesPlugin(name)) {
        PushText(L, "cannot load " + name + " now");
        return kRefusedLibrary;
    }
    void* library = nullptr;
    const GAME_CODE result = KeptPlugin(L, name, library);
    if (result == GAME_CODE_MISSING || result == GAME_CODE_NO_LIBRARY) {
        PushText(L, "cannot load " + name);
        return kNoLibrary;
    }
    if (result != GAME_CODE_READ) {
        PushText(L, Refuse(L, result, name, true, what));
        return kRefusedLibrary;
    }
    bool refused = false;
    void* address = FindPluginMethod(library, function, &refused);
    if (address == nullptr) {
        PushText(L,
                 refused ? "function '" + function + "' of " + name + " is the plug-in's Delete or a C++ name"
                         : "no function '" + function + "' defined in " + name);
        return kNoFunction;
    }
    lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(address));
    return 0;
}

int GameLoadlib(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    const int status = LoadPluginFunction(L, ToText(L, 1), ToText(L, 2), "package.loadlib");
    if (status == 0) {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushstring(L, status == kNoFunction ? "init" : "open");
    return 3;
}

// The file names a search of package[field] tries for a module name, as Lua's own: each
// template of the ";" list with every "?" replaced by the name, its dots made folders.
std::vector<std::string> SearchedNames(lua_State* L, const std::string& module, const char* field)
{
    std::vector<std::string> names;
    lua_getfield(L, lua_upvalueindex(2), field);
    const std::string path = lua_isstring(L, -1) ? ToText(L, -1) : std::string();
    lua_pop(L, 1);
    std::string asFolders = module;
    for (char& c : asFolders) {
        if (c == '.') {
            c = '/';
        }
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string name = path.substr(start, end - start);
        for (size_t mark = name.find('?'); mark != std::string::npos; mark = name.find('?', mark + asFolders.size())) {
            name.replace(mark, 1, asFolders);
        }
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

// "luaopen_" and the module's name past any "-", its dots made "_".
std::string OpenFunctionName(const std::string& module)
{
    const size_t mark = module.find('-');
    std::string name = mark == std::string::npos ? module : module.substr(mark + 1);
    for (char& c : name) {
        if (c == '.') {
            c = '_';
        }
    }
    return "luaopen_" + name;
}

// What a searcher leaves on the stack: a loader, the reasons it found none, or an error.
enum SEARCH : int { SEARCH_FOUND, SEARCH_NONE, SEARCH_ERROR };

SEARCH SearchLuaFile(lua_State* L, const std::string& module)
{
    std::string tried;
    for (const std::string& name : SearchedNames(L, module, "path")) {
        int status = 0;
        const GAME_CODE result = LoadGameLua(L, name, status);
        if (result == GAME_CODE_READ) {
            if (status == 0) {
                return SEARCH_FOUND;
            }
            const std::string error = ToText(L, -1);
            lua_pop(L, 1);
            PushText(L, "error loading module '" + module + "' from file '" + name + "':\n\t" + error);
            return SEARCH_ERROR;
        }
        tried += "\n\t" +
            (result == GAME_CODE_MISSING ? "no file '" + name + "'" : Refuse(L, result, name, false, "require"));
    }
    PushText(L, tried);
    return SEARCH_NONE;
}

// The library of the module's name (or of the first part of its name, for a module inside a
// library) and the module's function in it.
SEARCH SearchLibrary(lua_State* L, const std::string& module, bool byRoot)
{
    const std::string library = byRoot ? module.substr(0, module.find('.')) : module;
    const std::string function = OpenFunctionName(module);
    std::string tried;
    for (const std::string& name : SearchedNames(L, library, "cpath")) {
        const int status = LoadPluginFunction(L, name, function, "require");
        if (status == 0) {
            return SEARCH_FOUND;
        }
        const std::string reason = ToText(L, -1);
        lua_pop(L, 1);
        if (status == kNoFunction) {
            if (byRoot) {
                PushText(L, "\n\tno module '" + module + "' in file '" + name + "'");
                return SEARCH_NONE;
            }
            PushText(L, "error loading module '" + module + "' from file '" + name + "':\n\t" + reason);
            return SEARCH_ERROR;
        }
        tried += "\n\t" + (status == kNoLibrary ? "no file '" + name + "'" : reason);
    }
    PushText(L, tried);
    return SEARCH_NONE;
}

int Searched(lua_State* L, SEARCH result)
{
    if (result == SEARCH_ERROR) {
        return lua_error(L);
    }
    return 1;
}

// The searchers raise their errors only once every C++ object of the search is gone: Lua's
// errors unwind the C stack without destructors.
int GameSearchLua(lua_State* L)
{
    luaL_checkstring(L, 1);
    const SEARCH result = SearchLuaFile(L, ToText(L, 1));
    return Searched(L, result);
}

int GameSearchLibrary(lua_State* L)
{
    luaL_checkstring(L, 1);
    const SEARCH result = SearchLibrary(L, ToText(L, 1), false);
    return Searched(L, result);
}

int GameSearchLibraryRoot(lua_State* L)
{
    luaL_checkstring(L, 1);
    if (std::strchr(lua_tostring(L, 1), '.') == nullptr) {
        return 0;
    }
    const SEARCH result = SearchLibrary(L, ToText(L, 1), true);
    return Searched(L, result);
}

// Sets table[key] (the table on top) to a closure over the host and the package table.
void SetLoader(lua_State* L, ILuaEngine& host, int package, lua_CFunction function, int key)
{
    lua_pushlightuserdata(L, &host);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, function, 2);
    lua_rawseti(L, -2, key);
}

} // namespace

std::string RefusalText(ILuaEngine& host, GAME_CODE result, const std::string& name, bool plugin)
{
    switch (result) {
    case GAME_CODE_OUTSIDE:
    case GAME_CODE_REFUSED:
        return host.GameText(plugin ? kPluginOutsideGame : kScriptOutsideGame) + name;
    case GAME_CODE_SAVE_FILE:
        return name + ": " + host.GameText(kSaveFileIsNoScript);
    case GAME_CODE_PICTURE:
        return name + ": " + host.GameText(kPictureIsNoScript);
    case GAME_CODE_READ:
    case GAME_CODE_MISSING:
    case GAME_CODE_NO_LIBRARY:
        break;
    }
    return std::string();
}

void OpenGameLoaders(lua_State* L, ILuaEngine& host)
{
    const int top = lua_gettop(L);
    luaL_newmetatable(L, kPluginMeta);
    lua_pushcfunction(L, ClosePluginBox);
    lua_setfield(L, -2, "__gc");
    lua_settop(L, top);

    lua_pushlightuserdata(L, &host);
    lua_pushcclosure(L, GameDofile, 1);
    lua_setglobal(L, "dofile");
    lua_pushlightuserdata(L, &host);
    lua_pushcclosure(L, GameLoadfile, 1);
    lua_setglobal(L, "loadfile");

    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        const int package = lua_gettop(L);
        // Names in the game, as every asset's: never the environment's search lists.
        lua_pushliteral(L, "./?.lua");
        lua_setfield(L, package, "path");
        lua_pushliteral(L, "./?.so");
        lua_setfield(L, package, "cpath");
        lua_pushlightuserdata(L, &host);
        lua_pushvalue(L, package);
        lua_pushcclosure(L, GameLoadlib, 2);
        lua_setfield(L, package, "loadlib");
        lua_getfield(L, package, "loaders");
        if (lua_istable(L, -1)) {
            // The first searcher (package.preload) stays.
            SetLoader(L, host, package, GameSearchLua, 2);
            SetLoader(L, host, package, GameSearchLibrary, 3);
            SetLoader(L, host, package, GameSearchLibraryRoot, 4);
        }
    }
    lua_settop(L, top);
}

} // namespace vordane
