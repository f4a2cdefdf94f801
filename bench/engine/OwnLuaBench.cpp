// What the game's own Lua costs when no slot's bound is in force: a [calllua] of the game's
// functions from its own play, each a loop of 100,000 rounds: steps alone, a small table made and
// dropped each round, a table that grows to 100,000 entries, a line trimmed by string.match, its
// spaces made one by string.gsub, a word found by string.find, and a coroutine resumed; and 10,000
// rounds of string.gmatch over the line's five words; 20 sorts of 1,000 names, by Lua's order and by
// a function of the game's; 20 collections and 200 steps of the collector. Nothing of it is
// charged or counted, so it runs as fast as Lua itself: the table, coroutine and collector
// functions are Lua's own behind a look at whether a call for a save runs, the pattern functions
// the engine's matcher, uncounted. And what its file calls cost, with the key alone or 2,000
// entries in the player's data folder: a memo opened, written and closed, read whole, and removed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/engine/SlotGame.h"
#include "classes/common/script/CScriptBlock.h"

namespace vordane::bench {
namespace {

const char* const kMain =
    "[lua]\n"
    "function steps(lua, t) local x = 0 for i = 1, 100000 do x = x + i end end\n"
    "function tables(lua, t) for i = 1, 100000 do local made = {i} end end\n"
    "function grows(lua, t) local s = {} for i = 1, 100000 do s[i] = i end end\n"
    "line = '   a line of   the game\\'s text   '\n"
    "function trims(lua, t)\n"
    "  for i = 1, 100000 do local s = string.match(line, '^%s*(.-)%s*$') end\n"
    "end\n"
    "function gsubs(lua, t) for i = 1, 100000 do local s = string.gsub(line, '%s+', ' ') end end\n"
    "function finds(lua, t) for i = 1, 100000 do local a, b = string.find(line, '%a+', 4) end end\n"
    "function gmatches(lua, t)\n"
    "  for i = 1, 10000 do for word in string.gmatch(line, '%a+') do end end\n"
    "end\n"
    "function resumes(lua, t)\n"
    "  local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
    "  for i = 1, 100000 do co() end\n"
    "end\n"
    "names = {}\n"
    "for i = 1, 1000 do names[i] = string.format('player %05d of the ranking', (i * 7919) % 1000) end\n"
    "local function copy() local s = {} for i = 1, #names do s[i] = names[i] end return s end\n"
    "function sorts(lua, t) for r = 1, 20 do table.sort(copy()) end end\n"
    "function sortsBy(lua, t) for r = 1, 20 do table.sort(copy(), function(a, b) return a > b end) end end\n"
    "function collects(lua, t)\n"
    "  for i = 1, 20 do collectgarbage('collect') end\n"
    "  for i = 1, 200 do collectgarbage('step') end\n"
    "end\n"
    "[/lua]\n"
    "[stop]\n";

const char* const kFunctions[] = {"steps",    "tables",  "grows", "trims",   "gsubs",   "finds",
                                  "gmatches", "resumes", "sorts", "sortsBy", "collects"};

void OwnLuaCall(benchmark::State& state)
{
    CBenchGame game("own-lua");
    game.Write("main.iet", kMain);
    game.Boot();
    CScriptBlock call("calllua", 1);
    call.GetParams()["function"] = kFunctions[state.range(0)];
    for (auto _ : state) {
        game.m_engine->ExecuteTag(call, false);
    }
    state.SetLabel(kFunctions[state.range(0)]);
}

BENCHMARK(OwnLuaCall)->ArgName("function")->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

// Each call does its file call on 100 memos of the save folder.
const int kMemos = 100;
const char* const kFileMain = "[lua]\n"
                              "function memo(lua, i) return lua:var('s.savepath') .. '/memo' .. i .. '.txt' end\n"
                              "function write(lua, t) for i = 1, 100 do local f = io.open(memo(lua, i), 'w') "
                              "f:write('a memo of the day') f:close() end end\n"
                              "function read(lua, t) for i = 1, 100 do local f = io.open(memo(lua, i)) "
                              "f:read('*a') f:close() end end\n"
                              "function remove(lua, t) for i = 1, 100 do os.remove(memo(lua, i)) end end\n"
                              "[/lua]\n"
                              "[stop]\n";

const char* const kFileCalls[] = {"write", "read", "remove"};

void OwnLuaFiles(benchmark::State& state)
{
    CBenchGame game("own-lua-files");
    game.Write("main.iet", kFileMain);
    const std::string player = game.m_directory + "/player";
    std::filesystem::create_directory(player);
    std::ofstream(player + "/slot-seal.key") << "KEY";
    for (int64_t i = 1; i < state.range(1); ++i) {
        std::ofstream(player + "/entry" + std::to_string(i)) << i;
    }
    // Filled long before this play, as a player's folder is.
    std::filesystem::last_write_time(player,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    game.Boot();
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("GameDataPath", game.m_directory);
    settings->SetString("PlayerDataPath", player);
    CScriptBlock call("calllua", 1);
    CScriptBlock write("calllua", 1);
    call.GetParams()["function"] = kFileCalls[state.range(0)];
    write.GetParams()["function"] = "write";
    game.m_engine->ExecuteTag(write, false);
    for (auto _ : state) {
        if (state.range(0) == 2) {
            state.PauseTiming();
            game.m_engine->ExecuteTag(write, false);
            state.ResumeTiming();
        }
        game.m_engine->ExecuteTag(call, false);
    }
    state.counters["per call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kMemos,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(kFileCalls[state.range(0)]);
}

BENCHMARK(OwnLuaFiles)
    ->ArgNames({"call", "entries"})
    ->ArgsProduct({{0, 1, 2}, {1, 2000}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vordane::bench
