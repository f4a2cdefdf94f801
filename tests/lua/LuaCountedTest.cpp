// The string library's pattern functions match with our own matcher in every play, counted in a call
// of the game's Lua made for a save; there coroutines are resumed by our own code and table.maxn
// walks with ours. They must give what Lua's own give, results and errors alike, and so must the
// functions that only count before they call Lua's. The same cases run in a state of Lua's own
// libraries, in the game's state in its own play (our matcher uncounted, Lua's own other functions
// behind ours), and in the game's state in a call for a save (ours, counted); each case's results, as
// text, must be equal in all three.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "tests/lua/LuaRig.h"

namespace vordane {
namespace {

using test::LuaRig;

// run() calls every case of "cases" in a pcall and keeps what it gave, as text, in "results", and
// what it was, in "asked". A case is {function, arguments...}; through() calls a function from Lua,
// so that an error names the line it was called from; iterate() collects what string.gmatch gives.
// The table cases make their table of n numbers afresh, as every case runs twice in one state.
const char* const kHarness = R"(
cases = {}
local names = {}
for _, name in ipairs({'find', 'match', 'gmatch', 'gsub', 'gfind', 'rep'}) do names[string[name]] = name end
for _, name in ipairs({'insert', 'remove', 'sort', 'maxn'}) do names[table[name]] = name end
for _, name in ipairs({'resume', 'wrap'}) do names[coroutine[name]] = name end
names[collectgarbage] = 'collectgarbage'
function case(f, ...) cases[#cases + 1] = {f, n = select('#', ...) + 1, ...} end
local function show(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[i] = type(v) .. ' ' .. (type(v) == 'string' and string.format('%q', v) or
                                  (type(v) == 'number' or type(v) == 'boolean') and tostring(v) or '')
  end
  return table.concat(parts, ', ')
end
function iterate(s, p)
  local out = {}
  for a, b, c in string.gmatch(s, p) do
    out[#out + 1] = show(a, b, c)
    if #out > 40 then break end
  end
  return table.concat(out, ' | ')
end
function through(f, ...) return f(...) end
local function numbers(n) local t = {} for i = 1, n do t[i] = i end return t end
function inserted(n, ...) local t = numbers(n) table.insert(t, ...) return table.concat(t, ',') end
function removed(n, ...) local t = numbers(n) local r = table.remove(t, ...) return r, table.concat(t, ',') end
function sorted(n, f) local t = numbers(n) table.sort(t, f) return table.concat(t, ',') end
function sortedTexts(f, ...) local t = {...} table.sort(t, f) return table.concat(t, ',') end
function resumeDead() local co = coroutine.create(function() end) coroutine.resume(co) return coroutine.resume(co) end
function resumeRunning() local co co = coroutine.create(function() return coroutine.resume(co) end) return coroutine.resume(co) end
function resumeNormal()
  local a, b
  a = coroutine.create(function() return coroutine.resume(b) end)
  b = coroutine.create(function() return coroutine.resume(a) end)
  return coroutine.resume(a)
end
function resumeYields(...)
  local co = coroutine.create(function(x, y) local z = coroutine.yield(x + y, x * y) return z, 'end' end)
  local r = {coroutine.resume(co, ...)}
  return unpack({r[1], r[2], r[3], coroutine.resume(co, 7)})
end
function resumeCounts(...)
  return coroutine.resume(coroutine.create(function(...) return select('#', ...), ... end), ...)
end
function wrapYields(...)
  local f = coroutine.wrap(function(x, y) local z = coroutine.yield(x + y) return z * 2 end)
  return f(...), f(21)
end
function wrapFails(value) local f = coroutine.wrap(function() error(value) end) return f() end
function wrapFailsLater() local f = coroutine.wrap(function() coroutine.yield() local x = nil + 1 end) f() return f() end
function wrapDead() local f = coroutine.wrap(function() end) f() return f() end
function run()
  results, asked = {}, {}
  for i, c in ipairs(cases) do
    results[i] = show(pcall(c[1], unpack(c, 2, c.n)))
    asked[i] = (names[c[1]] or names[c[2]] or '?') .. '(' .. show(unpack(c, 2, c.n)) .. ')'
  end
end
)";

// The cases written out: what each feature of the patterns gives, and each kind of error.
const char* const kWrittenCases[] = {
    // The game's trim helper, and anchors.
    "string.match, '  a line  ', '^%s*(.-)%s*$'",
    "string.match, 'a' .. string.rep(' ', 50) .. 'b', '^%s*(.-)%s*$'",
    "string.find, 'abc', '^b'",
    "string.find, 'abc', 'c$'",
    "string.find, 'a$c', '$c'",
    "string.find, 'a$c', 'a$c'",
    "string.match, 'x^y', 'x^y'",
    "iterate, 'a^a^', '^a'",
    "string.gsub, 'hello', '^h', 'H'",
    "string.gsub, 'hello', '', '-'",
    "string.gsub, 'hello', '^', '>'",
    "string.gsub, 'hello', '$', '<'",
    // Classes and their complements, sets, ranges.
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%a', '<a>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%A', '<A>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%c', '<c>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%d', '<d>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%l', '<l>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%p', '<p>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%s', '<s>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%u', '<u>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%w', '<w>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%x', '<x>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%z', '<z>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%Z', '<Z>'",
    "string.gsub, 'aZ9 \\t_.-%\\0\\200', '%W%S', '<WS>'",
    "string.gsub, 'a.b%c', '%.', '!'",
    "string.gsub, 'a.b%c', '%%', '!'",
    "string.gsub, 'abc-]^xyz', '[a-c]', '.'",
    "string.gsub, 'abc-]^xyz', '[^a-c]', '.'",
    "string.gsub, 'abc-]^xyz', '[]]', '.'",
    "string.gsub, 'abc-]^xyz', '[^]]', '.'",
    "string.gsub, 'abc-]^xyz', '[a-]', '.'",
    "string.gsub, 'abc-]^xyz', '[-a]', '.'",
    "string.gsub, 'abc-]^xyz', '[%]x]', '.'",
    "string.gsub, 'abc-]^xyz', '[%a-]', '.'",
    "string.gsub, 'abc-]^xyz', '[z-a]', '.'",
    "string.gsub, 'abc-]^xyz', '[x^]', '.'",
    "string.gsub, '\\200\\201\\255', '[\\200-\\254]', '.'",
    // Quantifiers.
    "string.find, 'aaab', 'a*'",
    "string.find, 'aaab', 'a+b'",
    "string.find, 'aaab', 'a-b'",
    "string.find, 'aaab', 'a-'",
    "string.find, 'aaab', 'a?a?b'",
    "string.match, '<a><b>', '<(.-)>'",
    "string.match, '<a><b>', '<(.*)>'",
    "string.match, 'ab', 'x*'",
    "string.match, '', '.-'",
    "string.match, 'aaa', '^(a-)(a*)$'",
    "string.find, 'a+b', 'a+b', 1, true",
    "string.find, 'a+b', '+'",
    "string.find, 'a+b', '+b'",
    // Captures, positions, balances, frontiers, back-references.
    "string.match, 'key = value', '(%w+)%s*=%s*(%w+)'",
    "string.find, 'key = value', '(%w+)%s*=%s*(%w+)'",
    "string.match, 'hello', '()ll()'",
    "string.find, 'hello', '()(l+)()'",
    "string.match, 'hello', '(h)(e)(l)(l)(o)'",
    "string.match, 'f(a(b)c)d)', '%b()'",
    "string.match, 'f(a(b)c', '%b()'",
    "string.gsub, 'if x then y end', '%f[%w]%w+', string.upper",
    "string.gsub, 'THE (quick) fox', '%f[%a]%u+%f[%A]', 'W'",
    "string.find, 'ab', '%f[%z]'",
    "string.match, 'say \"hi\" now', '([\"\\'])(.-)%1'",
    "string.match, 'abab', '(ab)%1'",
    "string.match, 'abxab', '(ab)x%1$'",
    "string.match, 'aa', '()%1'",
    "string.match, 'abc', '((a)(b))'",
    "string.gsub, 'abc', '()', '%1'",
    // gsub's replacements.
    "string.gsub, 'hello world', '(%w+)', '<%1>'",
    "string.gsub, 'hello world', '%w+', '%0 %0'",
    "string.gsub, 'hello world', '(%w+) (%w+)', '%2 %1'",
    "string.gsub, 'hello', 'l', '%%'",
    "string.gsub, 'hello', 'l', '%x'",
    "string.gsub, 'hello', 'l', 'a%'",
    "string.gsub, 'hello', 'l', '%1'",
    "string.gsub, 'hello', 'l', '%2'",
    "string.gsub, 'hello', '(l)', '%2'",
    "string.gsub, 'hello', 'l', 7",
    "string.gsub, 'hello', 'l', 0.5",
    "string.gsub, 'hello world', '%w+', {hello = 'HI', world = false}",
    "string.gsub, 'hello world', '(%w)(%w+)', {h = 1, w = 'W'}",
    "string.gsub, 'hello world', '%w+', function(w) return #w end",
    "string.gsub, 'hello world', '%w+', function(w) end",
    "string.gsub, 'hello world', '(%w)(%w*)', function(a, b) return b .. a end",
    "string.gsub, 'hello world', '()%w+()', function(a, b) return a .. '-' .. b end",
    "string.gsub, 'hello', 'l', function() return {} end",
    "string.gsub, 'hello', 'l', {l = true}",
    "string.gsub, 'hello', 'l', 'L', 1",
    "string.gsub, 'hello', 'l', 'L', 0",
    "string.gsub, 'hello', 'l', 'L', -1",
    "string.gsub, 'hello', '', '-', 3",
    "string.gsub, 'hello', 'x*', '-'",
    "string.gsub, 'abc', '%w', '%0%0', '2'",
    // Where find and match start.
    "string.find, 'hello', 'l', 4",
    "string.find, 'hello', 'l', -2",
    "string.find, 'hello', 'l', -100",
    "string.find, 'hello', '', 10",
    "string.find, 'hello', '', 6",
    "string.find, 'hello', 'o', 0",
    "string.match, 'hello', '.', 100",
    "string.match, 'hello', '^.', 3",
    "string.find, 'hello', 'l', '3'",
    "string.find, 'a.b', '.', 1, true",
    "string.find, 'a.b', '.', 1, false",
    "string.find, 'a.b', '.', 2, 1",
    "string.find, 'hello', '', 1, true",
    "string.find, 'hello', 'lo', -2, true",
    "string.find, 'hello', 'hello!', 1, true",
    // Zero bytes: in the subject, and in a pattern, which ends there for a match.
    "string.find, 'a\\0b', '\\0'",
    "string.find, 'a\\0b', '%z'",
    "string.find, 'xa\\0by', 'a\\0b'",
    "string.find, 'xa\\0by', 'a\\0.'",
    "string.match, 'ab', 'a\\0z'",
    "string.gsub, 'a\\0b\\0', '%z', '0'",
    // Numbers stand for their text; other arguments are errors.
    "string.find, 12345, 34",
    "string.match, 3.5, '%d'",
    "string.gsub, 1000, '0', 1",
    "string.find",
    "string.find, 'x'",
    "string.find, {}, 'x'",
    "string.find, 'x', 'x', {}",
    "string.gsub, 'x', 'x'",
    "string.gsub, 'x', 'x', true",
    "string.gsub, 'x', 'x', 'y', 'z'",
    "string.gmatch, 'x'",
    "string.gmatch, nil, 'x'",
    "through, string.find, 'x'",
    "through, string.gsub, 'x', 'x', nil",
    // Malformed patterns: raised only where the match reaches them.
    "string.find, 'abc', '%'",
    "string.find, 'abc', 'b%'",
    "string.find, 'abc', 'x%'",
    "string.find, '', 'a%'",
    "string.find, 'abc', '[a'",
    "string.find, 'abc', '[a%'",
    "string.find, 'abc', '[^'",
    "string.find, 'abc', '[]'",
    "string.find, 'abc', '(a'",
    "string.match, 'abc', '(a'",
    "string.find, 'abc', 'a)'",
    "string.find, 'abc', ')'",
    "string.find, 'abc', '%b'",
    "string.find, 'abc', '%ba'",
    "string.find, 'abc', '%f'",
    "string.find, 'abc', '%fa'",
    "string.find, 'abc', '%1'",
    "string.find, 'abc', '(a%1)'",
    "string.find, 'abc', '%0'",
    "string.find, 'abc', '(a)%2'",
    "string.match, 'abc', string.rep('()', 32)",
    "string.match, 'abc', string.rep('()', 33)",
    "string.match, 'abc', string.rep('(a?)', 33)",
    "through, string.match, 'abc', '%'",
    "through, string.gsub, 'abc', '(', 'x'",
    "iterate, 'abc', '%'",
    "iterate, 'abc', '(()'",
    // gmatch.
    "iterate, 'hello world from lua', '%a+'",
    "iterate, 'k1=v1, k2=v2', '(%w+)=(%w+)'",
    "iterate, 'abc', ''",
    "iterate, 'abc', '()'",
    "iterate, 'abc', 'x*'",
    "iterate, 'aXbXc', '(%a)X?'",
    "iterate, '', '.*'",
    "iterate, 'one two', '(%a+)()'",
    // string.rep counts before it calls Lua's own.
    "string.rep, 'ab', 3",
    "string.rep, '', 5",
    "string.rep, 'ab', 0",
    "string.rep, 'ab', -1",
    "string.rep, 'ab', 3000000000",
    "string.rep, 'ab', '2'",
    "string.rep, 12, 2",
    "string.rep, 'ab'",
    "string.rep, {}, 2",
    // The table functions that move, sort or walk entries.
    "inserted, 3, 'x'",
    "inserted, 3, 1, 'x'",
    "inserted, 3, 2, 'x'",
    "inserted, 3, 10, 'x'",
    "inserted, 3, -1, 'x'",
    "inserted, 3, '2', 'x'",
    "inserted, 3, 1, 2, 3",
    "inserted, 3",
    "table.insert, 'x', 1, 2",
    "removed, 3",
    "removed, 3, 1",
    "removed, 3, 3",
    "removed, 3, 5",
    "removed, 3, 0",
    "removed, 0, 1",
    "removed, 3, '1'",
    "table.remove, 'x', 1",
    // A place is an int, as Lua reads it: past 32 bits it wraps.
    "inserted, 3, 4294967297, 'x'",
    "inserted, 3, 4294967298, 'x'",
    "inserted, 3, -4294967295, 'x'",
    "inserted, 3, 2^53, 'x'",
    "removed, 3, 4294967297",
    "removed, 3, 4294967299",
    "removed, 3, -4294967294",
    "sorted, 5, function(a, b) return a > b end",
    "sorted, 0",
    "table.sort, {3, 1, 2}, 'x'",
    "table.sort, {3, 'x', 2}",
    "table.sort, 'x'",
    "table.sort, {3, 1, 2}, nil, 'extra'",
    // Sorts of texts, whose comparisons are counted by what they read.
    "sortedTexts, nil, 'pear', 'apple', 'fig', 'apple', ''",
    "sortedTexts, function(a, b) return a > b end, 'pear', 'apple', 'fig'",
    "sortedTexts, function(a, b) return #a < #b end, 'pear', 'apple', 'fig', 'kiwi', 'plum'",
    "sortedTexts, function(a, b) return true end, 'c', 'a', 'b', 'e', 'd', 'f', 'h', 'g'",
    "sortedTexts, function(a, b) error('no order') end, 'b', 'a'",
    "sortedTexts, function(a, b) return a < b, 'more' end, 'b', 'a'",
    "sortedTexts, nil, 'a', 1",
    "sortedTexts, nil, {}, {}",
    "sortedTexts, 42, 'a'",
    // The collector, counted by the heap it walks.
    "collectgarbage, 'collect'",
    "collectgarbage",
    "collectgarbage, 'bogus'",
    "collectgarbage, {}",
    "collectgarbage, 'setstepmul', 200",
    "collectgarbage, 'setpause', 200",
    "table.maxn, {}",
    "table.maxn, {1, 2, 3}",
    "table.maxn, {[1.5] = true, [-4] = true, x = 1}",
    "table.maxn, {[-4] = true}",
    "table.maxn, {10, [1000] = 1, [2^40] = 1}",
    "table.maxn, 'x'",
    "table.maxn",
    // Coroutines, resumed by our own code in a call for a save.
    "resumeDead",
    "resumeRunning",
    "resumeNormal",
    "resumeYields, 3, 4",
    "wrapYields, 3, 4",
    "wrapFails, 'broken'",
    "wrapFails, 42",
    "wrapFails, {}",
    "wrapFails, nil",
    "wrapFailsLater",
    "wrapDead",
    "coroutine.resume",
    "coroutine.resume, 1",
    "resumeCounts, 1, nil, 3",
    "coroutine.wrap, print",
    "coroutine.wrap",
    "through, coroutine.wrap, 'x'",
};

// Cases made from pieces of patterns and subjects: every way they meet, as far as a seeded sequence
// reaches.
const char* const kMadeCases = R"(
local seed = 20240611
local function pick(list)
  seed = (seed * 1103515245 + 12345) % 2147483648
  return list[math.floor(seed / 65536) % #list + 1]
end
local pieces = {'a', 'b', 'ab', '.', '%a', '%d', '%s', '%w', '%A', '%S', '[ab]', '[^a]', '[a-c]', '[%d_]', '[]a]',
                '*', '+', '-', '?', '(', ')', '()', '^', '$', '%b()', '%bab', '%f[%w]', '%f[%W]', '%1', '%2', '%',
                '[', '%z', '%.', '%%', ' ', '1', 'x'}
local letters = {'a', 'b', 'c', ' ', '1', '2', '(', ')', '_', '.', '%', '\0', 'A', '\200'}
local inits = {nil, 1, 2, -1, -3, 0, 5, 20}
local replacements = {'<%0>', '%1', '%1%2', '-', '%%', '', '[%1]'}
for i = 1, 6000 do
  local p, s = {}, {}
  for k = 1, 1 + math.floor(seed / 7) % 6 do p[k] = pick(pieces) end
  for k = 1, math.floor(seed / 11) % 11 do s[k] = pick(letters) end
  p, s = table.concat(p), table.concat(s)
  local init = pick(inits)
  case(string.find, s, p, init)
  case(string.match, s, p, init)
  case(iterate, s, p)
  case(string.gsub, s, p, pick(replacements))
end
)";

// Whatever each case gave, in the order of the cases; with what they were, asked.
struct SResults {
    std::vector<std::string> results;
    std::vector<std::string> asked;
};

SResults Collect(lua_State* L)
{
    SResults collected;
    for (const char* name : {"results", "asked"}) {
        std::vector<std::string>& into = std::string(name) == "results" ? collected.results : collected.asked;
        lua_getglobal(L, name);
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (!lua_isstring(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            into.emplace_back(lua_tostring(L, -1), lua_objlen(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return collected;
}

std::string CaseText()
{
    std::string text = kHarness;
    for (const char* written : kWrittenCases) {
        text += std::string("case(") + written + ")\n";
    }
    return text + kMadeCases;
}

// Lua's own libraries, alone in a state of their own.
SResults RunInLuasOwn(const std::string& cases)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadbuffer(L, cases.data(), cases.size(), "cases") != 0 || lua_pcall(L, 0, 0, 0) != 0 ||
        luaL_loadstring(L, "run()") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
    }
    SResults results = Collect(L);
    lua_close(L);
    return results;
}

void ExpectSame(const SResults& expected, const SResults& actual, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(expected.results.size(), actual.results.size());
    int differing = 0;
    for (std::size_t i = 0; i < expected.results.size() && differing < 20; ++i) {
        if (expected.results[i] != actual.results[i]) {
            ++differing;
            ADD_FAILURE() << expected.asked[i] << "\n  Lua's own: " << expected.results[i]
                          << "\n  here:      " << actual.results[i];
        }
    }
}

TEST(LuaCounted, GiveWhatLuasOwnGiveInTheGamesPlayAndInACallForASave)
{
    const std::string cases = CaseText();
    const SResults luas = RunInLuasOwn(cases);
    ASSERT_GT(luas.results.size(), 20000u);

    LuaRig rig;
    // The chunk's name is its text's first line, as in Lua's own state above.
    EXPECT_FALSE(luaL_loadbuffer(rig.L(), cases.data(), cases.size(), "cases") || lua_pcall(rig.L(), 0, 0, 0))
        << lua_tostring(rig.L(), -1);
    rig.Run("run()");
    ExpectSame(luas, Collect(rig.L()), "the game's own play");

    // Far from every bound: only the matcher differs.
    CMemoryBudget memory(uint64_t(1) << 32);
    CWorkBudget work(uint64_t(1) << 50, 0);
    {
        const CMemoryBudget::CScope charged(&memory);
        const CWorkBudget::CScope working(&work);
        rig.Run("run()");
    }
    EXPECT_LT(work.GetLeft(), work.GetCapacity());
    EXPECT_TRUE(rig.engine->stops.empty());
    ExpectSame(luas, Collect(rig.L()), "a call for a save");
}

} // namespace
} // namespace vordane
