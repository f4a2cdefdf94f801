#pragma once

// The string library's pattern functions by Lua 5.1's rules, with the same results and errors, in
// every play. Lua's own matcher recursed once per item of a pattern: a query of 200,000 "a?" kept
// in a game's variable overflowed the C stack and ended the engine. Ours bounds its depth far below
// the C stack's; past it the function raises "pattern too complex", as later Lua versions do, which
// the game's pcall catches. It also runs a whole match in one step of Lua, which a call's hook never
// sees: in a call for a save it counts its steps to the call's work bound and time
// (CLuaCharge::ChargeSteps), and past the depth bound the call stops as past its work bound.
// Outside such a call it counts nothing.
struct lua_State;

namespace vordane {

// Puts ours in place of string.find, string.match, string.gmatch and string.gsub (arguments and
// results as Lua's) in a state whose standard libraries are open, before any game code can take a
// copy of Lua's own; and wraps os.setlocale, after which the classes of bytes (%a, %s, ...) follow
// the new locale as Lua's own matcher's do.
void MatchWithOurs(lua_State* L);

} // namespace vordane
