#include "projects/vordane/lua/LuaFiles.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstring>
#include <string>

#include "projects/vordane/lua/ILuaEngine.h"

namespace vordane {

namespace {

enum USE { USE_READ, USE_WRITE, USE_MODE_ARGUMENT };

// How a guarded function uses its name arguments: the first (and, for os.rename, the second too).
struct Guarded {
    const char* library;
    const char* name;
    USE use;
    int names;
};

const Guarded kGuarded[] = {
    {"io", "open", USE_MODE_ARGUMENT, 1}, {"io", "lines", USE_READ, 1},  {"io", "input", USE_READ, 1},
    {"io", "output", USE_WRITE, 1},       {"os", "remove", USE_WRITE, 1}, {"os", "rename", USE_WRITE, 2},
};

// Upvalues: the host, the original function, the use, the count of names.
int GuardedCall(lua_State* L)
{
    auto* host = static_cast<ILuaEngine*>(lua_touserdata(L, lua_upvalueindex(1)));
    const USE use = static_cast<USE>(lua_tointeger(L, lua_upvalueindex(3)));
    const int names = static_cast<int>(lua_tointeger(L, lua_upvalueindex(4)));
    bool writes = use == USE_WRITE;
    if (use == USE_MODE_ARGUMENT) {
        const char* mode = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "r";
        writes = std::strpbrk(mode, "wa+") != nullptr;
    }
    for (int index = 1; index <= names; ++index) {
        // A file handle (io.input(file)) or no argument names no file.
        if (lua_type(L, index) != LUA_TSTRING) {
            continue;
        }
        size_t length = 0;
        const char* name = lua_tolstring(L, index, &length);
        if (host != nullptr && host->RefusesLuaFile(std::string(name, length), writes)) {
            lua_pushnil(L);
            lua_pushfstring(L, "%s: refused", name);
            return 2;
        }
    }
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace

void GuardLuaFiles(lua_State* L, ILuaEngine& host)
{
    for (const Guarded& guarded : kGuarded) {
        lua_getglobal(L, guarded.library);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_getfield(L, -1, guarded.name);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 2);
            continue;
        }
        lua_pushlightuserdata(L, &host);
        lua_insert(L, -2);
        lua_pushinteger(L, guarded.use);
        lua_pushinteger(L, guarded.names);
        lua_pushcclosure(L, GuardedCall, 4);
        lua_setfield(L, -2, guarded.name);
        lua_pop(L, 1);
    }
}

} // namespace vordane
