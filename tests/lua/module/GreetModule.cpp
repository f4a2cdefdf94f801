// A Lua library as games ship them beside their scripts: require("greet") opens it through
// luaopen_greet, package.loadlib reaches its functions. It reports its loading in the file named
// by GREET_MODULE_LOG, so a test sees a library that should never have loaded.
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

extern "C" {

// Data of the library, which package.loadlib must not hand to Lua as a function.
int greetCount = 2;

int Greet(lua_State* L)
{
    lua_pushstring(L, "hi");
    return 1;
}

int luaopen_greet(lua_State* L)
{
    lua_newtable(L);
    lua_pushstring(L, "hello");
    lua_setfield(L, -2, "word");
    return 1;
}

// A module inside the library, as require("greet.inner") finds it.
int luaopen_greet_inner(lua_State* L)
{
    lua_pushstring(L, "inner");
    return 1;
}
}

__attribute__((constructor)) static void ReportLoad()
{
    if (const char* log = std::getenv("GREET_MODULE_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "loaded\n");
            std::fclose(file);
        }
    }
}
