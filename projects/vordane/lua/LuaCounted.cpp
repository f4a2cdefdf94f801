#include "projects/vordane/lua/LuaCounted.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "classes/common/memory/CWorkBudget.h"
#include "projects/vordane/lua/CLuaCharge.h"
#include "projects/vordane/lua/LuaPatterns.h"

namespace vordane {

namespace {

// Lua's own function, the upvalue of each below, on the same arguments: the game's own play pays
// a look at the call and nothing more.
int CallLuas(lua_State* L)
{
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// Lua's string.rep takes a step for each copy even of nothing: two billion copies of "" took
// seconds without a byte to charge. What it builds of a text looks at the clock as it grows.
int Rep(lua_State* L)
{
    if (CLuaCharge::IsCounting(L)) {
        size_t length = 0;
        luaL_checklstring(L, 1, &length);
        if (length == 0 || luaL_checkint(L, 2) <= 0) {
            lua_pushliteral(L, "");
            return 1;
        }
    }
    return CallLuas(L);
}

// The table library moves or compares a table's entries in one step of Lua: table.remove of the
// first of ten million entries took 90 ms, a sort of them 5 s, table.maxn 130 ms. In a call for a
// save they pay a step for each entry they may touch, before they touch them, and a sort for what
// each of its comparisons reads.
uint64_t Between(int64_t from, int64_t to)
{
    return from < to ? uint64_t(to - from) : 0;
}

// A place and a length as Lua's table functions read them: an int (luaL_checkint, luaL_getn), so
// that 4294967297 is the place 1 and the charge is the moves Lua makes.
int64_t PlaceArgument(lua_State* L, int index)
{
    return static_cast<int>(lua_tointeger(L, index));
}

int64_t Length(lua_State* L)
{
    return static_cast<int>(lua_objlen(L, 1));
}

// A step for each entry table.insert moves to make room at the place given: from the end, or the
// place when it lies past the end, down to the place.
int Insert(lua_State* L)
{
    if (CLuaCharge::IsCounting(L) && lua_gettop(L) == 3 && lua_istable(L, 1) && lua_isnumber(L, 2)) {
        CLuaCharge::ChargeSteps(L, Between(PlaceArgument(L, 2), std::max(Length(L) + 1, PlaceArgument(L, 2))));
    }
    return CallLuas(L);
}

// A step for each entry table.remove moves to close the gap; a place outside the entries moves none.
int Remove(lua_State* L)
{
    if (CLuaCharge::IsCounting(L) && lua_istable(L, 1) && lua_isnumber(L, 2) && PlaceArgument(L, 2) >= 1) {
        CLuaCharge::ChargeSteps(L, Between(PlaceArgument(L, 2), Length(L)));
    }
    return CallLuas(L);
}

// A comparison of two texts reads them up to where they differ, the shorter at most: a step, and a
// step more for each kComparedBytesPerStep of that. A sort of long equal texts read 500 KB at each
// of its 1.7 million comparisons, 17 s in one step of Lua.
constexpr uint64_t kComparedBytesPerStep = 16;

uint64_t ComparisonSteps(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
        return 1;
    }
    return 1 + std::min(lua_objlen(L, 1), lua_objlen(L, 2)) / kComparedBytesPerStep;
}

// The comparison of a sort without a function of its own, as Lua's sort makes it (lua_lessthan),
// charged first. Its errors read as those of Lua's own comparison: raised from a C function too.
int CountedLess(lua_State* L)
{
    CLuaCharge::ChargeSteps(L, ComparisonSteps(L));
    lua_pushboolean(L, lua_lessthan(L, 1, 2));
    return 1;
}

// The game's own comparison function, the upvalue, called as Lua's sort calls it, charged first by
// the texts it is handed; what it does itself the call's hook counts.
int CountedComparison(lua_State* L)
{
    CLuaCharge::ChargeSteps(L, ComparisonSteps(L));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Lua's own sort over the same entries, in the same order of comparisons, each comparison charged
// as it is made: what it reads, not their count alone.
int Sort(lua_State* L)
{
    if (CLuaCharge::IsCounting(L) && lua_istable(L, 1)) {
        if (lua_isnoneornil(L, 2)) {
            lua_settop(L, 1);
            lua_pushcfunction(L, CountedLess);
        } else if (lua_isfunction(L, 2)) {
            lua_settop(L, 2);
            lua_pushcclosure(L, CountedComparison, 1);
        }
    }
    return CallLuas(L);
}

// A collection walks the heap the state holds: "collect" the whole of it, "step" as much as its
// size asks, Lua's step multiplier applied, and never more than the whole. In a call for a save
// each pays a step for every kCollectedBytesPerStep of that before it runs: 2,000 collections of a
// heap of two million tables ran 13.6 s while the clock was looked at every 250 of them.
constexpr uint64_t kCollectedBytesPerStep = 16;

uint64_t HeapBytes(lua_State* L)
{
    return uint64_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + uint64_t(lua_gc(L, LUA_GCCOUNTB, 0));
}

uint64_t CollectionBytes(lua_State* L)
{
    const char* const option = luaL_optstring(L, 1, "collect");
    const uint64_t heap = HeapBytes(L);
    if (std::strcmp(option, "collect") == 0) {
        return heap;
    }
    if (std::strcmp(option, "step") != 0) {
        return 0;
    }
    // Read without a change: setting the multiplier gives back the one before.
    const int multiplier = lua_gc(L, LUA_GCSETSTEPMUL, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, multiplier);
    const int size = lua_isnumber(L, 2) ? static_cast<int>(lua_tointeger(L, 2)) : 0;
    // A multiplier of 0 makes each step a whole cycle.
    if (multiplier <= 0) {
        return heap;
    }
    const uint64_t asked = (uint64_t(std::max(size, 0)) + 1) * 1024 * uint64_t(multiplier) / 100;
    return std::min(asked, heap);
}

int CollectGarbage(lua_State* L)
{
    if (CLuaCharge::IsCounting(L) && (lua_isnoneornil(L, 1) || lua_type(L, 1) == LUA_TSTRING)) {
        CLuaCharge::ChargeSteps(L, 1 + CollectionBytes(L) / kCollectedBytesPerStep);
    }
    return CallLuas(L);
}

// table.maxn walks the whole table: a step for each entry, as it walks. The largest positive number
// among its keys, 0 when there is none.
int Maxn(lua_State* L)
{
    if (!CLuaCharge::IsCounting(L)) {
        return CallLuas(L);
    }
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Number largest = 0;
    uint64_t steps = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > largest) {
            largest = lua_tonumber(L, -1);
        }
        if (++steps == uint64_t(CWorkBudget::kLuaRoundSteps)) {
            CLuaCharge::ChargeSteps(L, steps);
            steps = 0;
        }
    }
    CLuaCharge::ChargeSteps(L, steps);
    lua_pushnumber(L, largest);
    return 1;
}

// A coroutine's state as coroutine.status names it.
enum COROUTINE_STATUS : int { COROUTINE_RUNNING = 0, COROUTINE_SUSPENDED, COROUTINE_NORMAL, COROUTINE_DEAD };
const char* const kStatusNames[] = {"running", "suspended", "normal", "dead"};

COROUTINE_STATUS Status(lua_State* L, lua_State* co)
{
    if (L == co) {
        return COROUTINE_RUNNING;
    }
    switch (lua_status(co)) {
    case LUA_YIELD:
        return COROUTINE_SUSPENDED;
    case 0: {
        // One that resumed another and waits for it has a function running.
        lua_Debug frame;
        if (lua_getstack(co, 0, &frame) > 0) {
            return COROUTINE_NORMAL;
        }
        return lua_gettop(co) == 0 ? COROUTINE_DEAD : COROUTINE_SUSPENDED;
    }
    default:
        return COROUTINE_DEAD;
    }
}

// Resumes co with the narg values on top of L's stack, counted in a call for a save
// (CLuaCharge::Resume): the count of values it yielded or returned, moved to L, or -1 with the
// error on L.
int ResumeWith(lua_State* L, lua_State* co, int narg)
{
    const COROUTINE_STATUS status = Status(L, co);
    if (!lua_checkstack(co, narg)) {
        luaL_error(L, "too many arguments to resume");
    }
    if (status != COROUTINE_SUSPENDED) {
        lua_pushfstring(L, "cannot resume %s coroutine", kStatusNames[status]);
        return -1;
    }
    lua_xmove(L, co, narg);
    // The coroutine runs as deep in C calls as its resumer, so that resuming without end fails.
    lua_setlevel(L, co);
    const int result = CLuaCharge::Resume(co, narg);
    if (result != 0 && result != LUA_YIELD) {
        lua_xmove(co, L, 1);
        return -1;
    }
    const int count = lua_gettop(co);
    if (!lua_checkstack(L, count)) {
        luaL_error(L, "too many results to resume");
    }
    lua_xmove(co, L, count);
    return count;
}

int Resume(lua_State* L)
{
    if (!CLuaCharge::IsCounting(L) && !CLuaCharge::IsWatching(L)) {
        return CallLuas(L);
    }
    lua_State* const co = lua_tothread(L, 1);
    luaL_argcheck(L, co != nullptr, 1, "coroutine expected");
    const int count = ResumeWith(L, co, lua_gettop(L) - 1);
    lua_pushboolean(L, count >= 0);
    if (count < 0) {
        lua_insert(L, -2);
        return 2;
    }
    lua_insert(L, -(count + 1));
    return count + 1;
}

// A function coroutine.wrap made; the coroutine is its upvalue. Its error is raised again where it
// was called from.
int ResumeWrapped(lua_State* L)
{
    const int count = ResumeWith(L, lua_tothread(L, lua_upvalueindex(1)), lua_gettop(L));
    if (count >= 0) {
        return count;
    }
    if (lua_isstring(L, -1)) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int Wrap(lua_State* L)
{
    // Lua's coroutine.create, the upvalue, checks the function and leaves the coroutine on top.
    CallLuas(L);
    lua_pushcclosure(L, ResumeWrapped, 1);
    return 1;
}

// The counted functions, each with the entry of its library whose function it calls in the game's
// own play: its own name, but for coroutine.wrap, which makes its coroutine with coroutine.create.
struct SCounted {
    const char* library;
    const char* name;
    lua_CFunction function;
    const char* luas;
};
const SCounted kCounted[] = {
    {LUA_STRLIBNAME, "rep", Rep, "rep"},          {LUA_TABLIBNAME, "insert", Insert, "insert"},
    {LUA_TABLIBNAME, "remove", Remove, "remove"}, {LUA_TABLIBNAME, "sort", Sort, "sort"},
    {LUA_TABLIBNAME, "maxn", Maxn, "maxn"},       {LUA_COLIBNAME, "resume", Resume, "resume"},
    {LUA_COLIBNAME, "wrap", Wrap, "create"},      {"_G", "collectgarbage", CollectGarbage, "collectgarbage"},
};

} // namespace

void CountLuaLibraries(lua_State* L)
{
    MatchWithOurs(L);
    for (const SCounted& counted : kCounted) {
        lua_getglobal(L, counted.library);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, counted.luas);
            if (lua_iscfunction(L, -1)) {
                lua_pushcclosure(L, counted.function, 1);
                lua_setfield(L, -2, counted.name);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    // gmatch's old name, where Lua keeps it, stays the same function.
    lua_getglobal(L, LUA_STRLIBNAME);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "gfind");
        if (!lua_isnil(L, -1)) {
            lua_getfield(L, -2, "gmatch");
            lua_setfield(L, -3, "gfind");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

} // namespace vordane
