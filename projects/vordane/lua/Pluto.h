#pragma once

struct lua_State;

namespace vordane {

// Opens the library "pluto" into the state: persistence of plain Lua values.
//
//   pluto.persist(permanents, value) -> string
//   pluto.unpersist(permanents, string) -> value
//
// Values: nil, booleans, numbers, strings and tables (with their metatables; shared and cyclic
// references are kept). A value found as a key of the persist permanents table is written as
// its permanent name (a string, number or boolean), which unpersist looks up in its own
// permanents table. Functions, userdata and threads raise a Lua error, as does a string that
// is not a complete, well-formed result of persist. The global "pluto" is left on no stack.
void OpenPluto(lua_State* L);

} // namespace vordane
