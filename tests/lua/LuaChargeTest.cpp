// The game's Lua run for a save: while a save's budgets are in force, what the state allocates is
// charged to the memory budget and its steps to the work budget; a call past either ends with a
// Lua error whose text is that bound's line, taken once, and nothing the game's code catches lets
// it go on. Beside it, the same functions called with no budget in force (the game's own calls)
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
// function that keeps what it is handed.
const char* const kGame = "function grow(lua, t) local s = {} for i = 1, tonumber(t.n) do s[i] = i end "
                          "  finished = #s end\n"
                          "function spin(lua, t) local x = 0 for i = 1, tonumber(t.n) do x = x + i end "
                          "  finished = x end\n"
                          "function step() local x = 0 for i = 1, 1000 do x = x + i end end\n"
                          "function guarded(lua, t) for i = 1, tonumber(t.n) do pcall(step) end finished = true end\n"
                          "function caught(lua, t) pcall(grow, lua, t) for i = 1, tonumber(t.n) do end "
                          "  finished = true end\n"
                          "function inside(lua, t) coroutine.wrap(function() spin(lua, t) end)() end\n"
                          "function keep(lua, t) kept = t.data finished = true end\n";

// A save's budgets: 4 MiB of memory, and work for some 4 million steps of Lua.
struct SaveBudgets {
    CMemoryBudget memory{4 * kMiB};
    CWorkBudget work{64 * kMiB, 0};
};

TEST(LuaCharge, ACallForASaveEndsAtTheFirstBoundItMeetsWithThatBoundsLine)
{
    const std::string big(8 * kMiB, 'x');
    struct Case {
        const char* what;
        const char* function;
        std::map<std::string, std::string> params;
        // Whether the memory bound stops it; the work bound otherwise.
        bool memory;
    };
    const Case cases[] = {
        {"a table that grows without end", "grow", {{"n", "1000000000"}}, true},
        {"a loop that allocates nothing", "spin", {{"n", "1000000000000"}}, false},
        {"a loop of pcalls that catch the error", "guarded", {{"n", "1000000000"}}, false},
        {"a memory error caught, then a loop", "caught", {{"n", "1000000000000"}}, true},
        {"a loop in a coroutine", "inside", {{"n", "1000000000000"}}, false},
        // Stopped before the function runs: what it would keep is never handed over.
        {"arguments past the bound", "keep", {{"data", big}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuaRig rig;
        rig.Run(kGame);
        SaveBudgets save;
        {
            const CMemoryBudget::CScope charged(&save.memory);
            const CWorkBudget::CScope working(&save.work);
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
    };
    LuaRig rig;
    rig.Run(kGame);
    rig.Run("hooked = 0\nfunction count() hooked = hooked + 1 end\ndebug.sethook(count, '', 1000)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        rig.Run("finished = nil");
        EXPECT_FALSE(rig.lua->CallFunction(c.function, c.params)) << rig.lua->GetLastError();
        EXPECT_EQ(c.finished, rig.Eval("type(finished) == 'number' and string.format('%d', finished) or finished"));
    }
    EXPECT_TRUE(rig.engine->stops.empty());
    EXPECT_EQ("true", rig.Eval("hooked > 1000"));
    EXPECT_EQ("true", rig.Eval("debug.gethook() == count"));

    // A call for a save that stops has the game's hook back after it.
    SaveBudgets save;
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
