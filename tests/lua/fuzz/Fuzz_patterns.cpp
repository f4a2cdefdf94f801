#include <cstddef>
#include <cstdint>

#include <lua.hpp>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "projects/vordane/lua/CLuaCharge.h"
#include "projects/vordane/lua/LuaCounted.h"

namespace {

// The string library's pattern functions on a subject and a pattern from the input, as the game's
// Lua may call them for a save, in a call whose budgets are in force, so that our matcher counts;
// then, when the pattern's quantifiers are few enough that it ends soon uncounted, as the game's own
// play calls them. Errors, "pattern too complex" and the work bound's stop are Lua errors; only a
// crash is a finding.
const char* const kMatches = "local s, p = ...\n"
                             "pcall(string.find, s, p)\n"
                             "pcall(string.find, s, p, 2, true)\n"
                             "pcall(string.match, s, p, -3)\n"
                             "pcall(function() for a, b in string.gmatch(s, p) do end end)\n"
                             "pcall(string.gsub, s, p, '<%0%1>')\n"
                             "pcall(string.gsub, s, p, function(...) return select('#', ...) end)\n";

// Few enough quantifiers over a short enough subject that a match ends soon without a bound.
bool EndsSoonUncounted(size_t subjectSize, const char* pattern, size_t patternSize)
{
    size_t quantifiers = 0;
    for (size_t i = 0; i < patternSize; ++i) {
        quantifiers += (pattern[i] == '*' || pattern[i] == '+' || pattern[i] == '-' || pattern[i] == '?') ? 1 : 0;
    }
    return quantifiers <= 2 && subjectSize <= 128;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Declared first: the state allocates through it until it is closed.
    vordane::CLuaCharge charge(nullptr);
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        return 0;
    }
    charge.Attach(L);
    luaL_openlibs(L);
    vordane::CountLuaLibraries(L);
    // Work for some 100,000 steps: every input ends soon, however it backtracks.
    vordane::CMemoryBudget memory(uint64_t(64) << 20);
    vordane::CWorkBudget work(vordane::CWorkBudget::kLuaStepUnits * 100000, 0);
    // The first byte says where the subject ends and the pattern begins.
    const size_t split = 1 + data[0] % size;
    const char* const bytes = reinterpret_cast<const char*>(data);
    {
        const vordane::CMemoryBudget::CScope charged(&memory);
        const vordane::CWorkBudget::CScope working(&work);
        const vordane::CLuaCharge::CCall call(charge);
        if (luaL_loadstring(L, kMatches) == 0) {
            lua_pushlstring(L, bytes + 1, split - 1);
            lua_pushlstring(L, bytes + split, size - split);
            const vordane::CLuaCharge::CRun run(charge);
            lua_pcall(L, 2, 0, 0);
        }
    }
    lua_settop(L, 0);
    if (EndsSoonUncounted(split - 1, bytes + split, size - split) && luaL_loadstring(L, kMatches) == 0) {
        lua_pushlstring(L, bytes + 1, split - 1);
        lua_pushlstring(L, bytes + split, size - split);
        lua_pcall(L, 2, 0, 0);
    }
    lua_close(L);
    return 0;
}
