#include <gtest/gtest.h>

#include <string>

#include "tests/lua/LuaRig.h"

namespace vordane {
namespace {

using test::LuaRig;

TEST(Pluto, PlainValuesSurviveARoundTrip)
{
    LuaRig rig;
    rig.Run("function trip(v) return pluto.unpersist({}, pluto.persist({}, v)) end\n"
            "local t = {1, 2.5, 'x\\0y', true, false, nested = {a = {b = {}}}, [3.25] = 'k', [true] = 'bool', [''] = -0}\n"
            "t.self = t; t.one = t.nested; t.two = t.nested\n"
            "setmetatable(t.nested, {tag = 'mt'})\n"
            "u = trip(t)");
    EXPECT_EQ(rig.Eval("u ~= nil and u.self == u and u.one == u.two and u.one == u.nested"), "true");
    EXPECT_EQ(rig.Eval("u[1] .. ' ' .. u[2] .. ' ' .. #u[3] .. ' ' .. tostring(u[4]) .. ' ' .. tostring(u[5])"),
              "1 2.5 3 true false");
    EXPECT_EQ(rig.Eval("u[3] == 'x\\0y' and u[3.25] == 'k' and u[true] == 'bool' and 1 / u[''] < 0"), "true");
    EXPECT_EQ(rig.Eval("type(u.nested.a.b) .. getmetatable(u.nested).tag"), "tablemt");
    EXPECT_EQ(rig.Eval("trip(nil) == nil and trip(1/0) == 1/0 and trip(2^53) == 2^53 and trip('') == ''"), "true");
    EXPECT_EQ(rig.Eval("trip(0/0) ~= trip(0/0)"), "true");
}

TEST(Pluto, AnythingButPlainValuesIsRefused)
{
    LuaRig rig;
    for (const char* value : {"print", "function() end", "{f = function() end}", "coroutine.create(function() end)",
                              "io.stdout", "{[print] = 1}", "setmetatable({}, {__index = print})"}) {
        SCOPED_TRACE(value);
        rig.Run(std::string("ok, message = pcall(pluto.persist, {}, ") + value + ")");
        EXPECT_EQ(rig.Eval("ok"), "false");
        EXPECT_EQ(rig.Eval("message:find('attempt to persist', 1, true) ~= nil"), "true") << rig.Eval("message");
    }
    EXPECT_EQ(rig.Eval("pcall(pluto.persist, 'no table', 1)"), "false");
    EXPECT_EQ(rig.Eval("pcall(pluto.unpersist, {}, 5)"), "false");
}

TEST(Pluto, PermanentsStandInForTheirValues)
{
    LuaRig rig;
    rig.Run("s = pluto.persist({[print] = 'print'}, {f = print, n = 1})\n"
            "u = pluto.unpersist({print = print}, s)");
    EXPECT_EQ(rig.Eval("u.f == print and u.n == 1"), "true");
    EXPECT_EQ(rig.Eval("pcall(pluto.unpersist, {}, s)"), "false") << "the permanent is unknown there";
    EXPECT_EQ(rig.Eval("pcall(pluto.persist, {[print] = {}}, print)"), "false") << "a permanent's name is plain";
}

TEST(Pluto, DamagedDataFailsCleanly)
{
    LuaRig rig;
    rig.Run("good = pluto.persist({}, {1, 'two', {three = true}, x = 2.5, self = false})");
    // Every truncation fails; every single-byte change either fails or gives some value.
    rig.Run("failures = 0\n"
            "for n = 0, #good - 1 do if not pcall(pluto.unpersist, {}, good:sub(1, n)) then failures = failures + 1 end end\n"
            "for i = 1, #good do for _, b in ipairs({0, 1, 46, 84, 110, 114, 255}) do\n"
            "  pcall(pluto.unpersist, {}, good:sub(1, i - 1) .. string.char(b) .. good:sub(i + 1)) end end");
    EXPECT_EQ(rig.Eval("failures == #good"), "true");
    EXPECT_EQ(rig.Eval("type(pluto.unpersist({}, good))"), "table");

    const char* crafted[] = {
        "''",
        "'plain text'",
        "'\\27VP1'",
        "'\\27VP1s\\255\\255\\255\\127'",          // a huge string length
        "'\\27VP1r\\1\\0\\0\\0'",                  // a reference to no table
        "'\\27VP1Tr\\2\\0\\0\\0n.n'",              // a reference to a table not yet read
        "'\\27VP1Tnn.n'",                          // a nil key
        "'\\27VP1Td\\0\\0\\0\\0\\0\\0\\248\\127n.n'",  // a NaN key
        "'\\27VP1T.t'",                            // a metatable that is not a table
        "'\\27VP1nn'",                             // bytes after the value
        "'\\27VP1x'",                              // an unknown tag
        "'\\27VP1' .. string.rep('T', 100000)",    // nested far too deeply
    };
    for (const char* data : crafted) {
        SCOPED_TRACE(data);
        EXPECT_EQ(rig.Eval(std::string("pcall(pluto.unpersist, {}, ") + data + ")"), "false");
    }
}

// unpersist builds from whatever text the game's Lua hands it, a variable a slot restored among
// them: what a text builds stays within sixteen times its size and 4 MiB, as for a save file. A
// text of a few bytes per table (tables as keys and values, a set of tables, tables as keys of
// empty strings) fails with pluto's error and Lua goes on; the game's own data (lists of tables,
// records with cycles, a set of tables) come back whole.
TEST(Pluto, WhatATextBuildsStaysWithinABudgetOfItsSize)
{
    LuaRig rig;
    struct Case {
        const char* what;
        // Lua that sets "data" to the text.
        const char* data;
    };
    const Case hostile[] = {
        {"tables as keys and values", "data = '\\27VP1T' .. string.rep('T.nT.n', 350000) .. '.n'"},
        {"a set of tables", "data = '\\27VP1T' .. string.rep('T.nt', 500000) .. '.n'"},
        {"tables as keys of strings", "data = '\\27VP1T' .. string.rep('T.ns\\0\\0\\0\\0', 300000) .. '.n'"},
    };
    for (const Case& c : hostile) {
        SCOPED_TRACE(c.what);
        rig.Run(c.data);
        rig.Run("ok, message = pcall(pluto.unpersist, {}, data)");
        EXPECT_EQ(rig.Eval("ok"), "false");
        EXPECT_EQ(rig.Eval("message"), "pluto: data would build too large a value");
        rig.Run("data = nil; collectgarbage()");
    }
    rig.Run("function trip(v) return pluto.unpersist({}, pluto.persist({}, v)) end\n"
            "empty = {}; for i = 1, 200000 do empty[i] = {} end\n"
            "people = {}; for i = 1, 50000 do people[i] = {name = 'n' .. i, hp = i, items = {'a', 'b'}} end\n"
            "people[1].friend = people[2]; people[2].friend = people[1]\n"
            "set = {}; for i = 1, 10000 do set[{}] = true end\n"
            "u = trip({empty = empty, people = people, set = set})");
    EXPECT_EQ(rig.Eval("#u.empty .. ' ' .. #u.people .. ' ' .. u.people[50000].name .. ' ' .. u.people[3].items[2]"),
              "200000 50000 n50000 b");
    EXPECT_EQ(rig.Eval("u.people[1].friend == u.people[2] and u.people[2].friend == u.people[1]"), "true");
    EXPECT_EQ(rig.Eval("(function() local n = 0; for k, v in pairs(u.set) do n = n + 1 end; return n end)()"), "10000");
}

TEST(Pluto, DeepNestingIsRefusedNotACrash)
{
    LuaRig rig;
    rig.Run("local t = {} ; deep = t; for i = 1, 100000 do t.next = {}; t = t.next end");
    EXPECT_EQ(rig.Eval("select(2, pcall(pluto.persist, {}, deep)):find('nested', 1, true) ~= nil"), "true");
    rig.Run("local t = {}; shallow = t; for i = 1, 150 do t.next = {}; t = t.next end");
    EXPECT_EQ(rig.Eval("type(pluto.unpersist({}, pluto.persist({}, shallow)).next.next)"), "table");
}

} // namespace
} // namespace vordane
