// The game's own string calls, with no bound in force: find, match, gmatch and gsub over the
// patterns games write (plain text, an anchored match, captures, %b, %f, gsub by text, table and
// function, the trim helper, a split loop, a method call), each 1,000 times in one call of Lua.
// Each runs in a state of Lua's own string library and in a state as the engine makes it, where
// the pattern functions are the engine's own matcher; the two must stay within a few per cent.
#include <benchmark/benchmark.h>

#include <string>

#include <lua.hpp>

#include "projects/vordane/lua/CLuaCharge.h"
#include "projects/vordane/lua/LuaCounted.h"

namespace {

const char* const kGame = R"(
line = '   Then the rain came down on the old harbour town, and nobody went out.   '
entry = 'name = Alice Carter'
call = 'show(bg, (fade 500), left) and then the rest of the line'
words = {name = 'Alice', place = 'the harbour', time = 'dusk'}
template = '$name walked to $place at $time; $name was late.'
list = 'one,two,three,four,five,six,seven,eight'
calls = {}
function calls.plain() local find = string.find for i = 1, 1000 do find(line, 'harbour') end end
function calls.plainFlag() local find = string.find for i = 1, 1000 do find(line, 'town,', 1, true) end end
function calls.anchored() local match = string.match for i = 1, 1000 do match(line, '^%s*(%a+)') end end
function calls.captures() local match = string.match for i = 1, 1000 do match(entry, '^(%w+)%s*=%s*(.+)$') end end
function calls.balanced() local match = string.match for i = 1, 1000 do match(call, '%b()') end end
function calls.frontier() local gsub = string.gsub for i = 1, 1000 do gsub(line, '%f[%a]the%f[%A]', 'a') end end
function calls.gsubText() local gsub = string.gsub for i = 1, 1000 do gsub(line, '%s+', ' ') end end
function calls.gsubTable() local gsub = string.gsub for i = 1, 1000 do gsub(template, '%$(%w+)', words) end end
local function upper(w) return w:upper() end
function calls.gsubFunction() local gsub = string.gsub for i = 1, 1000 do gsub(entry, '%a+', upper) end end
local function trim(s) return (s:gsub('^%s*(.-)%s*$', '%1')) end
function calls.trim() for i = 1, 1000 do trim(line) end end
function calls.split()
  for i = 1, 1000 do local parts = {} for piece in list:gmatch('[^,]+') do parts[#parts + 1] = piece end end
end
function calls.method() for i = 1, 1000 do line:find('nobody') end end
)";

const char* const kCalls[] = {"plain",    "plainFlag", "anchored",     "captures", "balanced", "frontier",
                              "gsubText", "gsubTable", "gsubFunction", "trim",     "split",    "method"};

// A state of Lua's standard libraries with the engine's allocator, the engine's pattern functions in
// place of Lua's when asked.
struct SState {
    explicit SState(bool engines) : charge(nullptr), L(luaL_newstate())
    {
        charge.Attach(L);
        luaL_openlibs(L);
        if (engines) {
            vordane::CountLuaLibraries(L);
        }
        if (luaL_dostring(L, kGame) != 0) {
            L = nullptr;
        }
    }
    ~SState()
    {
        if (L != nullptr) {
            lua_close(L);
        }
    }
    SState(const SState&) = delete;
    SState& operator=(const SState&) = delete;

    vordane::CLuaCharge charge;
    lua_State* L;
};

void GamesStringCalls(benchmark::State& state)
{
    SState game(state.range(1) != 0);
    if (game.L == nullptr) {
        state.SkipWithError("the game's Lua does not load");
        return;
    }
    const char* const name = kCalls[state.range(0)];
    lua_getglobal(game.L, "calls");
    for (auto _ : state) {
        lua_getfield(game.L, -1, name);
        if (lua_pcall(game.L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(game.L, -1));
            return;
        }
    }
    state.SetLabel(std::string(name) + (state.range(1) != 0 ? ", the engine's" : ", Lua's own"));
}

BENCHMARK(GamesStringCalls)
    ->ArgNames({"call", "engine"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
