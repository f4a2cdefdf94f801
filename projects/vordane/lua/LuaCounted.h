#pragma once

// What in Lua's standard libraries may run long in one step of Lua, which the hook of a call for a
// save (CLuaCharge) never sees, counted in such a call: the string library's pattern functions
// match with our counted matcher (LuaPatterns.h), string.rep of nothing ends at once, the table
// functions that move or walk a table's entries pay a step for each, a sort for what each of its
// comparisons reads, a collection for the heap it walks, and a coroutine resumed runs with the
// call's hook whenever it was made. In the game's own play each calls Lua's own function on the
// same arguments, but for the pattern functions, which match with ours in every play, uncounted.
struct lua_State;

namespace vordane {

// Puts the counted functions in place of Lua's in a state whose standard libraries are open, before
// any game code can take a copy of Lua's own: string.find, string.match, string.gmatch (with its old
// name string.gfind), string.gsub and string.rep, also as methods of strings; table.insert,
// table.remove, table.sort and table.maxn; coroutine.resume and the functions coroutine.wrap makes;
// collectgarbage; and os.setlocale, after which the pattern classes follow the new locale.
void CountLuaLibraries(lua_State* L);

} // namespace vordane
