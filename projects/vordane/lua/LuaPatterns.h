#pragma once

// The string library's pattern functions by Lua 5.1's rules, counted. Lua's own matcher runs a
// whole match in one step of Lua, which a call's hook never sees: a text of spaces handed to the
// game's trim helper kept the player waiting a minute, and a pattern taken from a save's value
// recursed once per item until the C stack overflowed. These match by the same rules, with the
// same results and errors, and in a call for a save count their steps to its work bound and time
// (CLuaCharge::ChargeSteps) and their depth to a bound far below the C stack's, past which the call
// stops as past its work bound. Outside such a call they count nothing; only an iterator of
// CountedGmatch made in one and called later runs there, and fails past the depth bound.
struct lua_State;

namespace vordane {

// string.find, string.match, string.gmatch and string.gsub, arguments and results as Lua's.
int CountedFind(lua_State* L);
int CountedMatch(lua_State* L);
int CountedGmatch(lua_State* L);
int CountedGsub(lua_State* L);

} // namespace vordane
