// No pattern ends the engine: the string library's pattern functions match with the engine's own
// matcher in every play, by every road the game's Lua may take to them, and a pattern nested past
// its depth bound is a Lua error, "pattern too complex", which the game's pcall catches, where
// Lua's own matcher overflowed the C stack (a query of 200,000 "a?" a stranger's slot kept, or the
// player typed). In a call for a save it stops the call as past its work bound, as before. Beside
// each, the honest twin on the same road gives what Lua's own library gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "tests/lua/LuaRig.h"

namespace vordane {
namespace {

using test::LuaRig;

// The roads to a match: each function of "roads" matches s against p its own way and shows what it
// gave as text; call() keeps that in "finished". "nested" matches inside 150 replacement functions
// of string.gsub, each inside the last: deep in the nested C calls that Lua allows (200).
const char* const kGame = R"(
local function show(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
  return table.concat(parts, ' ')
end
local copy = string.match
roads = {}
function roads.find(s, p) return show(string.find(s, p)) end
function roads.match(s, p) return show(#(string.match(s, p) or '')) end
function roads.gmatch(s, p) local n = 0 for m in string.gmatch(s, p) do n = n + #m end return show(n) end
function roads.gsub(s, p) return show(select(2, string.gsub(s, p, '<%0>'))) end
function roads.gfind(s, p) local n = 0 for m in string.gfind(s, p) do n = n + 1 end return show(n) end
function roads.method(s, p) return show(s:find(p)) end
function roads.copy(s, p) return show(#(copy(s, p) or '')) end
function roads.coroutine(s, p) return show(coroutine.wrap(function() return s:find(p) end)()) end
local function nest(depth, s, p)
  if depth == 0 then return show(s:find(p)) end
  local r
  string.gsub('x', 'x', function() r = nest(depth - 1, s, p) end)
  return r
end
function roads.nested(s, p) return nest(150, s, p) end
function roads.caught(s, p) return show(pcall(string.find, s, p)) end
function call(lua, t) finished = roads[t.road](t.s, t.p) end
)";

const char* const kRoads[] = {"find",   "match", "gmatch",    "gsub",   "gfind",
                              "method", "copy",  "coroutine", "nested", "caught"};

const uint64_t kMiB = 1024 * 1024;

// n copies of the piece.
std::string Times(const std::string& piece, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += piece;
    }
    return text;
}

// What call() leaves in "finished" in a state of Lua's own libraries; the error's text when it fails.
std::string InLuasOwn(const std::map<std::string, std::string>& params)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string finished;
    if (luaL_loadbuffer(L, kGame, std::char_traits<char>::length(kGame), "game") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        finished = lua_tostring(L, -1);
    } else {
        lua_getglobal(L, "call");
        lua_pushnil(L);
        lua_newtable(L);
        for (const auto& param : params) {
            lua_pushlstring(L, param.second.data(), param.second.size());
            lua_setfield(L, -2, param.first.c_str());
        }
        if (lua_pcall(L, 2, 0, 0) != 0) {
            finished = lua_tostring(L, -1);
        } else {
            lua_getglobal(L, "finished");
            finished = lua_tostring(L, -1);
        }
    }
    lua_close(L);
    return finished;
}

// A save's budgets: 4 MiB of memory, and work for some 4 million steps of Lua.
struct SaveBudgets {
    CMemoryBudget memory{4 * kMiB};
    CWorkBudget work{64 * kMiB, 0};
};

TEST(LuaPatterns, APatternTooDeepIsALuaErrorOnEveryRoadAndAnHonestOneMatchesAsLuasOwn)
{
    struct Input {
        const char* what;
        std::string s;
        std::string p;
        // Whether it nests past the depth bound; an honest one gives what Lua's own gives.
        bool tooDeep;
    };
    const std::string as(200000, 'a');
    const Input inputs[] = {
        {"200,000 'a?' over 200,000 'a'", as, Times("a?", 200000) + as, true},
        {"16 'a?' over 16 'a'", std::string(16, 'a') + " harbour", Times("a?", 16) + std::string(16, 'a'), false},
        // Nested at each item whatever the text: '*' and '-' try the rest at every length.
        {"200,000 '%s*' over a line", "the harbour town", Times("%s*", 200000), true},
        {"200,000 '.-' over a line", "the harbour town", Times(".-", 200000) + "town", true},
        {"a line's own trim", "   the harbour town   ", "^%s*(.-)%s*$", false},
        // Long, but within the bound: as Lua's own.
        {"900 'a?' over 900 'a'", std::string(900, 'a') + " harbour", Times("a?", 900) + " h", false},
        {"900 '%s*' over a line", "the harbour town", Times("%s*", 900) + "town", false},
        {"1,200 '%s*' over a line", "the harbour town", Times("%s*", 1200) + "town", true},
    };
    LuaRig rig;
    rig.Run(kGame);
    for (const Input& input : inputs) {
        for (const char* road : kRoads) {
            SCOPED_TRACE(std::string(input.what) + ", " + road);
            const std::map<std::string, std::string> params = {{"road", road}, {"s", input.s}, {"p", input.p}};
            const bool caught = std::string(road) == "caught";
            const std::string luas = input.tooDeep ? std::string() : InLuasOwn(params);

            // The game's own play: the error, or what Lua's own gives.
            rig.Run("finished = nil");
            EXPECT_EQ(input.tooDeep && !caught, rig.lua->CallFunction("call", params));
            if (input.tooDeep) {
                // Where the game called it, as Lua's own errors of a pattern say.
                const std::string error = caught ? rig.Eval("finished") : rig.lua->GetLastError();
                EXPECT_THAT(error,
                            testing::MatchesRegex(std::string(caught ? "false " : "") +
                                                  "(\\[string .*\\]:[0-9]+: )*pattern too complex"));
                if (!caught) {
                    EXPECT_EQ("nil", rig.Eval("finished"));
                }
            } else {
                EXPECT_EQ(luas, rig.Eval("finished"));
            }

            // A call for a save: stopped as past its work bound, which no pcall catches; the honest
            // one as in the game's own play.
            rig.engine->stops.clear();
            rig.Run("finished = nil");
            SaveBudgets save;
            {
                const CMemoryBudget::CScope charged(&save.memory);
                const CWorkBudget::CScope working(&save.work);
                EXPECT_EQ(input.tooDeep, rig.lua->CallFunction("call", params));
            }
            if (input.tooDeep) {
                EXPECT_EQ("past the work bound", rig.lua->GetLastError());
                EXPECT_EQ(std::vector<bool>(rig.engine->stops.size(), false), rig.engine->stops);
                EXPECT_EQ("nil", rig.Eval("finished"));
            } else {
                EXPECT_TRUE(rig.engine->stops.empty());
                EXPECT_EQ(luas, rig.Eval("finished"));
            }
        }
    }
}

// An iterator of string.gmatch counts where it is called, not where it was made: one made in a call
// for a save and called in the game's own play fails with the Lua error, and one made in the game's
// own play and called for a save stops the call. The state goes on as before after each.
TEST(LuaPatterns, AGmatchIteratorCountsWhereItIsCalled)
{
    LuaRig rig;
    rig.Run("function make(lua, t) kept = string.gmatch(t.s, t.p) end\n"
            "function next(lua, t) finished = tostring(kept()) end\n"
            "function guarded(lua, t) finished = tostring(select(2, pcall(kept))) end");
    const std::map<std::string, std::string> hostile = {{"s", std::string(200000, 'a')}, {"p", Times("a?", 200000)}};
    const std::map<std::string, std::string> honest = {{"s", "one,two"}, {"p", "[^,]+"}};
    SaveBudgets save;
    const auto forSave = [&](const char* function, const std::map<std::string, std::string>& params) {
        const CMemoryBudget::CScope charged(&save.memory);
        const CWorkBudget::CScope working(&save.work);
        return rig.lua->CallFunction(function, params);
    };

    ASSERT_FALSE(forSave("make", hostile)) << rig.lua->GetLastError();
    EXPECT_TRUE(rig.lua->CallFunction("next"));
    EXPECT_EQ("[string \"function make(lua, t) kept = string.gmatch(...\"]:2: pattern too complex",
              rig.lua->GetLastError());
    EXPECT_FALSE(rig.lua->CallFunction("guarded")) << rig.lua->GetLastError();
    EXPECT_EQ("pattern too complex", rig.Eval("finished"));
    EXPECT_TRUE(rig.engine->stops.empty());

    ASSERT_FALSE(rig.lua->CallFunction("make", hostile));
    EXPECT_TRUE(forSave("guarded", {}));
    EXPECT_EQ("past the work bound", rig.lua->GetLastError());
    EXPECT_FALSE(rig.engine->stops.empty());

    // The honest twins, made in one play and called in the other.
    rig.engine->stops.clear();
    ASSERT_FALSE(forSave("make", honest));
    EXPECT_FALSE(rig.lua->CallFunction("next"));
    EXPECT_EQ("one", rig.Eval("finished"));
    EXPECT_FALSE(forSave("next", {}));
    EXPECT_EQ("two", rig.Eval("finished"));
    ASSERT_FALSE(rig.lua->CallFunction("make", honest));
    EXPECT_FALSE(forSave("next", {}));
    EXPECT_EQ("one", rig.Eval("finished"));
    EXPECT_TRUE(rig.engine->stops.empty());
}

// A locale the game sets (os.setlocale) changes what the classes hold, as for Lua's own matcher:
// every byte of every class, and of its complement, as Lua's own has it. Only a locale whose classes
// differ from C's shows it; where none is installed there is nothing to see.
TEST(LuaPatterns, TheClassesFollowTheLocaleTheGameSets)
{
    const char* const kClassesText = R"(
local all = {}
for c = 0, 255 do all[#all + 1] = string.char(c) end
all = table.concat(all)
local left = {}
for letter in ('acdlpsuwxzACDLPSUWXZ'):gmatch('.') do left[#left + 1] = (all:gsub('%' .. letter, '')) end
classes = table.concat(left, '|')
)";
    LuaRig rig;
    lua_State* luas = luaL_newstate();
    luaL_openlibs(luas);
    const auto classesOf = [&](lua_State* L) {
        EXPECT_EQ(0, luaL_dostring(L, kClassesText));
        lua_getglobal(L, "classes");
        const std::string classes(lua_tostring(L, -1), lua_objlen(L, -1));
        lua_pop(L, 1);
        return classes;
    };
    const std::string cs = classesOf(luas);
    bool differing = false;
    for (const char* locale :
         {"en_US.ISO-8859-1", "de_DE.ISO-8859-1", "fr_FR.ISO-8859-15", "ru_RU.KOI8-R", "en_US", "de_DE"}) {
        if (rig.Eval(std::string("os.setlocale('") + locale + "')") == "nil") {
            continue;
        }
        SCOPED_TRACE(locale);
        const std::string theirs = classesOf(luas);
        differing = differing || theirs != cs;
        EXPECT_EQ(theirs, classesOf(rig.L()));
    }
    rig.Run("os.setlocale('C')");
    EXPECT_EQ(cs, classesOf(rig.L()));
    lua_close(luas);
    if (!differing) {
        GTEST_SKIP() << "no locale whose classes differ from C's is installed";
    }
}

} // namespace
} // namespace vordane
