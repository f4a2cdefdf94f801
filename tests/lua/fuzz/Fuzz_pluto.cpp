#include <cstdint>

#include <lua.hpp>

#include "projects/vordane/lua/Pluto.h"

namespace {

// pluto.unpersist({}, bytes) and, when that gave a value, pluto.persist({}, value) of it.
// Errors are Lua errors caught by the protected call; only a crash is a finding.
const char* const kRoundTrip = "local bytes = ...\n"
                               "local value = pluto.unpersist({}, bytes)\n"
                               "pluto.persist({}, value)\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        return 0;
    }
    // The base library is all the round trip needs besides "pluto" itself.
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    vordane::OpenPluto(L);
    if (luaL_loadstring(L, kRoundTrip) == 0) {
        lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
        lua_pcall(L, 1, 0, 0);
    }
    lua_close(L);
    return 0;
}
