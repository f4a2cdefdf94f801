// The game's Lua run for a save: while a save's budgets are in force, what the state allocates is
// charged to the memory budget and its steps to the work budget; a call past either ends with a
// Lua error whose text is that bound's line, taken once, and nothing the game's code catches lets
// it go on, however the call spends its time: in Lua's steps, in one call of the string library
// (a pattern that backtracks or nests, a huge text built), or in a coroutine the game made in its
// own play. Beside it, the same functions called with no budget in force (the game's own calls)
// run to their end, without a bound and without a hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "tests/lua/LuaRig.h"

namespace vordane {
namespace {

using test::LuaRig;

const uint64_t kMiB = 1024 * 1024;

// The game's functions: a table that grows, a loop that allocates nothing, a loop of pcalls that
// catch what stops them, a memory error caught before a loop, a loop inside a coroutine, and a
// function that keeps what it is handed; the trim helper, a search for a pattern, texts built by
// string.rep, string.gsub, table.concat and a concatenation in a loop; and two workers made as the
// game's Lua is read, one resumed through a copy of coroutine.resume taken then, the other made
// by coroutine.wrap, each looping n times; a queue of n entries taken from its front, n entries put
// in at the front, and sorts and table.maxn of n entries, many rounds; a ranking that sorts n copies
// of the label it is handed, by Lua's order or by its own; n collections, or steps of the
// collector, of the heap the game holds; and a queue of n entries, many rounds of which put in or
// take out an entry at the place handed.
const char* const kGame =
    "function grow(lua, t) local s = {} for i = 1, tonumber(t.n) do s[i] = i end "
    "  finished = #s end\n"
    "function spin(lua, t) local x = 0 for i = 1, tonumber(t.n) do x = x + i end "
    "  finished = x end\n"
    "function step() local x = 0 for i = 1, 1000 do x = x + i end end\n"
    "function guarded(lua, t) for i = 1, tonumber(t.n) do pcall(step) end finished = true end\n"
    "function caught(lua, t) pcall(grow, lua, t) for i = 1, tonumber(t.n) do end "
    "  finished = true end\n"
    "function inside(lua, t) coroutine.wrap(function() spin(lua, t) end)() end\n"
    "function keep(lua, t) kept = t.data finished = true end\n"
    "function trim(lua, t) finished = #string.match(t.s, '^%s*(.-)%s*$') end\n"
    "function search(lua, t) finished = string.find(t.s, t.p) or false end\n"
    "function rep(lua, t) finished = #string.rep(t.s, tonumber(t.n)) end\n"
    "function gsub(lua, t)\n"
    "  finished = #string.gsub(string.rep('x', tonumber(t.n)), 'x', string.rep('y', 1000))\n"
    "end\n"
    "function concat(lua, t)\n"
    "  local piece, parts = string.rep('x', tonumber(t.size)), {}\n"
    "  for i = 1, tonumber(t.n) do parts[i] = piece end\n"
    "  finished = #table.concat(parts)\n"
    "end\n"
    "function append(lua, t)\n"
    "  local piece, s = string.rep('x', 1000000), ''\n"
    "  for i = 1, tonumber(t.n) do s = s .. piece end\n"
    "  finished = #s\n"
    "end\n"
    "local function loop(n) local x = 0 for i = 1, tonumber(n) do x = x + i end finished = x end\n"
    "worker = coroutine.create(function(n) while true do loop(n) n = coroutine.yield() end end)\n"
    "local resume = coroutine.resume\n"
    "function work(lua, t) resume(worker, t.n) end\n"
    "wrapped = coroutine.wrap(function(n) while true do loop(n) n = coroutine.yield() end end)\n"
    "function workWrapped(lua, t) wrapped(t.n) end\n"
    "function queue(lua, t)\n"
    "  local q = {}\n"
    "  for i = 1, tonumber(t.n) do q[i] = i end\n"
    "  while #q > 0 do table.remove(q, 1) end\n"
    "  finished = true\n"
    "end\n"
    "function front(lua, t) local q = {} for i = 1, tonumber(t.n) do table.insert(q, 1, i) end finished = #q end\n"
    "function order(lua, t)\n"
    "  local s = {}\n"
    "  for i = 1, tonumber(t.n) do s[i] = -i end\n"
    "  for i = 1, tonumber(t.rounds) do table.sort(s) end\n"
    "  finished = s[1]\n"
    "end\n"
    "function largest(lua, t)\n"
    "  local h, m = {}, 0\n"
    "  for i = 1, tonumber(t.n) do h[i + 0.5] = true end\n"
    "  for i = 1, tonumber(t.rounds) do m = table.maxn(h) end\n"
    "  finished = m * 2\n"
    "end\n"
    "function ranking(lua, t)\n"
    "  local s = {}\n"
    "  for i = 1, tonumber(t.n) do s[i] = t.label end\n"
    "  if t.by then table.sort(s, function(a, b) return a > b end) else table.sort(s) end\n"
    "  finished = #s\n"
    "end\n"
    "function collect(lua, t)\n"
    "  for i = 1, tonumber(t.n) do collectgarbage(t.how, tonumber(t.size)) end\n"
    "  finished = true\n"
    "end\n"
    "function place(lua, t)\n"
    "  local q = {}\n"
    "  for i = 1, tonumber(t.n) do q[i] = i end\n"
    "  for i = 1, tonumber(t.rounds) do\n"
    "    if t.remove then table.remove(q, tonumber(t.at)) else table.insert(q, tonumber(t.at), i) end\n"
    "  end\n"
    "  finished = #q\n"
    "end\n";

// n copies of the piece: what a save hands the game's functions.
std::string Times(const std::string& piece, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += piece;
    }
    return text;
}

// A save's budgets: 4 MiB of memory, and work for some 4 million steps of Lua.
struct SaveBudgets {
    CMemoryBudget memory{4 * kMiB};
    CWorkBudget work{64 * kMiB, 0};
};

// What "finished" holds, numbers in full.
const char* const kFinished = "type(finished) == 'number' and string.format('%d', finished) or finished";

// Each row is called for a save twice: as an honest save calls it, when it ends as in the game's
// own play, then as a stranger's does, when the first bound it meets stops it.
TEST(LuaCharge, ACallForASaveEndsAtTheFirstBoundItMeetsWithThatBoundsLine)
{
    const std::string big(8 * kMiB, 'x');
    struct Case {
        const char* what;
        const char* function;
        std::map<std::string, std::string> params;
        // Whether the memory bound stops it; the work bound otherwise.
        bool memory;
        // The same function as an honest save calls it, and what it leaves in "finished".
        std::map<std::string, std::string> honest;
        const char* finished;
        // What the game's own play holds first.
        const char* own = "";
    };
    const std::string label(256 * 1024, 'x');
    const char* const kHeap = "heap = {} for i = 1, 200000 do heap[i] = {} end";
    const Case cases[] = {
        {"a table that grows without end", "grow", {{"n", "1000000000"}}, true, {{"n", "1000"}}, "1000"},
        {"a loop that allocates nothing", "spin", {{"n", "1000000000000"}}, false, {{"n", "1000"}}, "500500"},
        {"a loop of pcalls that catch the error", "guarded", {{"n", "1000000000"}}, false, {{"n", "10"}}, "true"},
        {"a memory error caught, then a loop", "caught", {{"n", "1000000000000"}}, true, {{"n", "1000"}}, "true"},
        {"a loop in a coroutine", "inside", {{"n", "1000000000000"}}, false, {{"n", "1000"}}, "500500"},
        // Stopped before the function runs: what it would keep is never handed over.
        {"arguments past the bound", "keep", {{"data", big}}, true, {{"data", "note"}}, "true"},
        // One call of the string library: a match of 10 billion steps, a pattern nested once per
        // item (which overflowed the C stack), and one that backtracks through 2^28 ways.
        {"the trim helper on 'a', 100,000 spaces, 'b'",
         "trim",
         {{"s", "a" + std::string(100000, ' ') + "b"}},
         false,
         {{"s", "  a line  "}},
         "6"},
        {"a pattern of 200,000 'a?'",
         "search",
         {{"s", std::string(200000, 'a')}, {"p", Times("a?", 200000) + std::string(200000, 'a')}},
         false,
         {{"s", std::string(16, 'a')}, {"p", Times("a?", 16) + std::string(16, 'a')}},
         "1"},
        {"an 84-byte pattern that backtracks",
         "search",
         {{"s", std::string(28, 'a')}, {"p", Times("a?", 28) + std::string(28, 'a')}},
         false,
         {{"s", "page 12 of 40"}, {"p", "%d+"}},
         "6"},
        // One call that builds hundreds of MB.
        {"string.rep of 300 MB",
         "rep",
         {{"s", "x"}, {"n", "300000000"}},
         true,
         {{"s", "x"}, {"n", "1000000"}},
         "1000000"},
        {"string.gsub of 300 MB", "gsub", {{"n", "300000"}}, true, {{"n", "100"}}, "100000"},
        {"table.concat of 300 MB",
         "concat",
         {{"size", "1000000"}, {"n", "300"}},
         true,
         {{"size", "1000"}, {"n", "100"}},
         "100000"},
        // Coroutines made in the game's own play, resumed for the save.
        {"a worker resumed through a copy of coroutine.resume",
         "work",
         {{"n", "20000000000"}},
         false,
         {{"n", "1000"}},
         "500500"},
        {"a worker made by coroutine.wrap", "workWrapped", {{"n", "20000000000"}}, false, {{"n", "1000"}}, "500500"},
        // One call of the table library that moves, sorts or walks a table's entries.
        {"table.remove from the front of 100,000 entries", "queue", {{"n", "100000"}}, false, {{"n", "1000"}}, "true"},
        {"table.insert at the front, 100,000 times", "front", {{"n", "100000"}}, false, {{"n", "1000"}}, "1000"},
        {"table.sort of 50,000 entries, 1,000 times",
         "order",
         {{"n", "50000"}, {"rounds", "1000"}},
         false,
         {{"n", "100"}, {"rounds", "100"}},
         "-100"},
        {"table.maxn of 30,000 entries, 1,000 times",
         "largest",
         {{"n", "30000"}, {"rounds", "1000"}},
         false,
         {{"n", "100"}, {"rounds", "10"}},
         "201"},
        // A sort pays for what its comparisons read: 2,000 equal labels of 256 KiB, each comparison
        // reading one whole, in Lua's order or in the game's.
        {"table.sort of 2,000 copies of a 256 KiB label",
         "ranking",
         {{"n", "2000"}, {"label", label}},
         false,
         {{"n", "2000"}, {"label", "a player"}},
         "2000"},
        {"table.sort by the game's order of 2,000 copies of a 256 KiB label",
         "ranking",
         {{"n", "2000"}, {"label", label}, {"by", "1"}},
         false,
         {{"n", "2000"}, {"label", "a player"}, {"by", "1"}},
         "2000"},
        // A collection pays for the heap it walks: 200,000 tables the game holds.
        {"2,000 collections of a heap of 200,000 tables",
         "collect",
         {{"n", "2000"}, {"how", "collect"}},
         false,
         {{"n", "2"}, {"how", "collect"}},
         "true",
         kHeap},
        {"2,000 steps of a million KiB of the collector",
         "collect",
         {{"n", "2000"}, {"how", "step"}, {"size", "1000000"}},
         false,
         {{"n", "100"}, {"how", "step"}, {"size", "0"}},
         "true",
         kHeap},
        // A place read as Lua reads it, an int: 4294967297 is the front.
        {"table.insert at 4294967297 of 100,000 entries, 1,000 times",
         "place",
         {{"n", "100000"}, {"rounds", "1000"}, {"at", "4294967297"}},
         false,
         {{"n", "1000"}, {"rounds", "1000"}, {"at", "1"}},
         "2000"},
        {"table.remove at 4294967297 of 100,000 entries, 1,000 times",
         "place",
         {{"n", "100000"}, {"rounds", "1000"}, {"at", "4294967297"}, {"remove", "1"}},
         false,
         {{"n", "1000"}, {"rounds", "500"}, {"at", "1"}, {"remove", "1"}},
         "500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuaRig rig;
        rig.Run(kGame);
        rig.Run(c.own);
        SaveBudgets save;
        {
            const CMemoryBudget::CScope charged(&save.memory);
            const CWorkBudget::CScope working(&save.work);
            EXPECT_FALSE(rig.lua->CallFunction(c.function, c.honest)) << rig.lua->GetLastError();
            EXPECT_EQ(c.finished, rig.Eval(kFinished));
            EXPECT_TRUE(rig.engine->stops.empty());
            rig.Run("finished, kept = nil, nil");
            EXPECT_TRUE(rig.lua->CallFunction(c.function, c.params));
        }
        EXPECT_EQ(c.memory ? "past the memory bound" : "past the work bound", rig.lua->GetLastError());
        // The bound that stopped it first names the call's line, whatever was refused after.
        ASSERT_FALSE(rig.engine->stops.empty());
        EXPECT_EQ(std::vector<bool>(rig.engine->stops.size(), c.memory), rig.engine->stops);
        EXPECT_EQ("nil", rig.Eval("finished"));
        EXPECT_EQ("nil", rig.Eval("kept"));
        EXPECT_LE(save.memory.GetHeld(), save.memory.GetBound());
        // The state goes on as the game's own: no hook is left, and its loops run to their end.
        EXPECT_EQ("nil", rig.Eval("debug.gethook()"));
        EXPECT_FALSE(rig.lua->CallFunction("spin", {{"n", "3000000"}})) << rig.lua->GetLastError();
        EXPECT_EQ("4500001500000", rig.Eval("string.format('%d', finished)"));
    }
}

// What one call of Lua's libraries builds looks at the clock as it grows, whatever builds it: on a
// machine that takes a millisecond for each 64 KiB more that the state holds, a call that may take
// half a second stops with the work bound's line once it is spent, long before the memory bound. Beside it, what an
// honest save builds in the same call ends, and string.rep of nothing, or of a count past 32 bits, ends at once as in
// Lua.
TEST(LuaCharge, WhatOneCallBuildsStopsByTheClock)
{
    struct Case {
        const char* what;
        const char* function;
        std::map<std::string, std::string> params;
        // What it leaves in "finished"; null when the clock stops it.
        const char* finished;
    };
    const Case cases[] = {
        {"string.rep of 400 MB", "rep", {{"s", "x"}, {"n", "400000000"}}, nullptr},
        {"string.gsub of 400 MB", "gsub", {{"n", "400000"}}, nullptr},
        {"table.concat of 400 MB", "concat", {{"size", "1000000"}, {"n", "400"}}, nullptr},
        {"a concatenation in a loop to 400 MB", "append", {{"n", "400"}}, nullptr},
        {"string.rep of 1 MB", "rep", {{"s", "x"}, {"n", "1000000"}}, "1000000"},
        {"table.concat of 4 MB", "concat", {{"size", "1000000"}, {"n", "4"}}, "4000000"},
        {"a concatenation in a loop to 4 MB", "append", {{"n", "4"}}, "4000000"},
        {"string.rep of nothing, 2^31 - 1 times", "rep", {{"s", ""}, {"n", "2147483647"}}, "0"},
        {"string.rep 3 billion times", "rep", {{"s", "x"}, {"n", "3000000000"}}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuaRig rig;
        rig.Run(kGame);
        CMemoryBudget memory(uint64_t(2) << 30);
        CWorkBudget work(uint64_t(1) << 50, 0);
        work.SetTimeLimits(500, 0);
        uint64_t held = 0;
        uint64_t taken = 0;
        work.SetClock([&] {
            taken += memory.GetHeld() > held ? memory.GetHeld() - held : 0;
            held = memory.GetHeld();
            return uint32_t(taken / (64 * 1024));
        });
        {
            const CMemoryBudget::CScope charged(&memory);
            const CWorkBudget::CScope working(&work);
            EXPECT_EQ(c.finished == nullptr, rig.lua->CallFunction(c.function, c.params));
        }
        if (c.finished != nullptr) {
            EXPECT_EQ(c.finished, rig.Eval(kFinished));
            EXPECT_TRUE(rig.engine->stops.empty());
            continue;
        }
        EXPECT_EQ("past the work bound", rig.lua->GetLastError());
        EXPECT_EQ(std::vector<bool>(rig.engine->stops.size(), false), rig.engine->stops);
        EXPECT_TRUE(work.WasLastRefusalForTime());
        EXPECT_EQ("nil", rig.Eval("finished"));
    }
}

// The same functions, called with no budget in force, run to their end, however far past the
// bounds above; the game's own hook stays its own through its calls, and is back after a call for
// a save; a coroutine made in a call for a save runs free once the game resumes it itself.
TEST(LuaCharge, TheGamesOwnCallsRunWithoutBoundOrHook)
{
    const std::string big(8 * kMiB, 'x');
    struct Case {
        const char* function;
        std::map<std::string, std::string> params;
        const char* finished;
    };
    const Case cases[] = {
        {"grow", {{"n", "2000000"}}, "2000000"},
        {"spin", {{"n", "5000000"}}, "12500002500000"},
        {"guarded", {{"n", "2000"}}, "true"},
        {"caught", {{"n", "1000000"}}, "true"},
        {"keep", {{"data", big}}, "true"},
        // The string library, uncapped: 9 million steps of one match, 2^16 ways of a pattern that
        // backtracks, texts of 20 MB; and the workers, 5 million rounds each.
        {"trim", {{"s", "a" + std::string(3000, ' ') + "b"}}, "3002"},
        {"search", {{"s", std::string(16, 'a')}, {"p", Times("a?", 16) + std::string(16, 'a')}}, "1"},
        {"rep", {{"s", "x"}, {"n", "20000000"}}, "20000000"},
        {"gsub", {{"n", "20000"}}, "20000000"},
        {"concat", {{"size", "1000000"}, {"n", "20"}}, "20000000"},
        {"work", {{"n", "5000000"}}, "12500002500000"},
        {"workWrapped", {{"n", "5000000"}}, "12500002500000"},
        // Lua's own table library, uncapped: 12 million entries moved, 5 million compared or walked.
        {"queue", {{"n", "5000"}}, "true"},
        {"front", {{"n", "5000"}}, "5000"},
        {"order", {{"n", "10000"}, {"rounds", "40"}}, "-10000"},
        {"largest", {{"n", "10000"}, {"rounds", "500"}}, "20001"},
    };
    LuaRig rig;
    rig.Run(kGame);
    rig.Run("hooked = 0\nfunction count() hooked = hooked + 1 end\ndebug.sethook(count, '', 1000)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        rig.Run("finished = nil");
        EXPECT_FALSE(rig.lua->CallFunction(c.function, c.params)) << rig.lua->GetLastError();
        EXPECT_EQ(c.finished, rig.Eval(kFinished));
    }
    EXPECT_TRUE(rig.engine->stops.empty());
    EXPECT_EQ("true", rig.Eval("hooked > 1000"));
    EXPECT_EQ("true", rig.Eval("debug.gethook() == count"));

    // A worker the game hooked in its own play, resumed for a save, is counted for the time of the
    // resume alone: its own hook is back after it.
    rig.Run("function workerHook() end\ndebug.sethook(worker, workerHook, '', 1000)");
    SaveBudgets save;
    {
        const CMemoryBudget::CScope charged(&save.memory);
        const CWorkBudget::CScope working(&save.work);
        EXPECT_FALSE(rig.lua->CallFunction("work", {{"n", "1000"}})) << rig.lua->GetLastError();
    }
    EXPECT_EQ("500500", rig.Eval(kFinished));
    EXPECT_EQ("true", rig.Eval("debug.gethook(worker) == workerHook"));

    // A call for a save that stops has the game's hook back after it.
    {
        const CMemoryBudget::CScope charged(&save.memory);
        const CWorkBudget::CScope working(&save.work);
        rig.Run("worker = coroutine.create(function() local x = 0 for i = 1, 5000000 do x = x + 1 end "
                "workerDone = x end)");
        EXPECT_TRUE(rig.lua->CallFunction("spin", {{"n", "1000000000000"}}));
    }
    EXPECT_EQ("true", rig.Eval("debug.gethook() == count"));
    rig.Run("debug.sethook()");
    // The coroutine was made with the call's hook, and runs free once resumed by the game.
    rig.Run("assert(coroutine.resume(worker))");
    EXPECT_EQ("5000000", rig.Eval("workerDone"));
}

// While the host watches for the player's close (a stranger's playthrough), the game's own call,
// which no bound stops, asks about it every so many steps and stops once it is there, however the
// call spends its steps: a loop, a loop of pcalls, a coroutine it makes, or a worker made in the
// game's own play. Without a close the call runs to its end; without the watch, or with a hook the
// game set itself, nothing asks and the game's hook stays its own.
TEST(LuaCharge, TheGamesOwnCallStopsForTheClosePlayerAskedForWhileTheHostWatches)
{
    LuaRig rig;
    rig.Run(kGame);
    rig.engine->closeAt = 1;
    EXPECT_FALSE(rig.lua->CallFunction("spin", {{"n", "5000000"}})) << rig.lua->GetLastError();
    EXPECT_EQ(0, rig.engine->closeLooks);

    rig.engine->watchesClose = true;
    rig.engine->closeAt = 0;
    EXPECT_FALSE(rig.lua->CallFunction("spin", {{"n", "5000000"}})) << rig.lua->GetLastError();
    EXPECT_EQ("12500002500000", rig.Eval(kFinished));
    EXPECT_GE(rig.engine->closeLooks, 5);
    // Its look is gone with it.
    EXPECT_EQ(nullptr, lua_gethook(rig.L()));

    for (const char* function : {"spin", "guarded", "inside", "work", "workWrapped"}) {
        SCOPED_TRACE(function);
        rig.Run("finished = nil");
        rig.engine->closeLooks = 0;
        rig.engine->closeAt = 3;
        EXPECT_TRUE(rig.lua->CallFunction(function, {{"n", "1000000000000"}}));
        EXPECT_EQ("closing", rig.lua->GetLastError());
        EXPECT_EQ(3, rig.engine->closeLooks);
        EXPECT_EQ("nil", rig.Eval("finished"));
        EXPECT_EQ(nullptr, lua_gethook(rig.L()));
    }
    // The workers stopped where they were: they were left dead or suspended, as a failed resume
    // leaves them, and the game's code goes on.
    rig.engine->closeAt = 0;
    EXPECT_FALSE(rig.lua->CallFunction("spin", {{"n", "1000"}})) << rig.lua->GetLastError();

    rig.Run("hooked = 0\nfunction count() hooked = hooked + 1 end\ndebug.sethook(count, '', 1000)");
    rig.engine->closeLooks = 0;
    rig.engine->closeAt = 1;
    EXPECT_FALSE(rig.lua->CallFunction("spin", {{"n", "3000000"}})) << rig.lua->GetLastError();
    EXPECT_EQ(0, rig.engine->closeLooks);
    EXPECT_EQ("true", rig.Eval("debug.gethook() == count"));
    rig.Run("debug.sethook()");
}

// What the state keeps for a save counts in the memory budget while the state holds it: a table a
// call for a save kept, until the game lets it go and the state shrinks. The bytes the state held
// before are the game's, and what a call makes and lets go counts no more once it is collected: a
// loop that makes 64 MiB of small tables, one at a time, runs under a bound of 16 MiB.
TEST(LuaCharge, WhatTheStateKeepsForASaveCountsWhileItLives)
{
    LuaRig rig;
    rig.Run(kGame);
    rig.Run("function hold(lua, t) held = {} for i = 1, tonumber(t.n) do held[i] = i end end\n"
            "function churn(lua, t) for i = 1, tonumber(t.n) do local made = {i} end finished = true end");
    CMemoryBudget memory(64 * kMiB);
    // Work to spare: only memory is looked at here.
    CWorkBudget work(uint64_t(1) << 40, 0);
    const auto call = [&](const char* function, const std::map<std::string, std::string>& params) {
        const CMemoryBudget::CScope charged(&memory);
        const CWorkBudget::CScope working(&work);
        return rig.lua->CallFunction(function, params);
    };
    EXPECT_FALSE(call("spin", {{"n", "10"}}));
    EXPECT_LT(memory.GetHeld(), kMiB);
    // 500,000 numbers: an array of 8 MiB.
    EXPECT_FALSE(call("hold", {{"n", "500000"}})) << rig.lua->GetLastError();
    EXPECT_GE(memory.GetHeld(), 8 * kMiB);
    EXPECT_LE(memory.GetHeld(), 9 * kMiB);
    // Let go by the game's own code: the next call for a save holds the state's bytes no more.
    rig.Run("held = nil\ncollectgarbage()");
    EXPECT_FALSE(call("spin", {{"n", "10"}}));
    EXPECT_LT(memory.GetHeld(), kMiB);
    memory.SetBound(16 * kMiB);
    EXPECT_FALSE(call("churn", {{"n", "1000000"}})) << rig.lua->GetLastError();
    EXPECT_EQ("true", rig.Eval("finished"));
    EXPECT_TRUE(rig.engine->stops.empty());
}

} // namespace
} // namespace vordane
