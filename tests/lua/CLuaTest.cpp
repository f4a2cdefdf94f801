#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>

#include "classes/common/script/CScriptBlock.h"
#include "platform/charset/Charset.h"
#include "tests/lua/LuaRig.h"

namespace vordane {
namespace {

using test::LuaRig;

const char* const kNotFound = "指定されたfunctionが見つかりません";
const char* const kNotGameFunction = "Luaで書かれたゲームの関数ではないため、呼び出さずに無視します。 function:";

// A name is looked up in tables alone, and only a function written in Lua is called: the names
// come from variables a save may have set, and Lua's libraries and the binding are C functions.
TEST(CLuaEntryPoints, CallFunctionFollowsDottedNames)
{
    struct Case {
        const char* name;
        bool fails;
        std::string called; // value of the global "called" afterwards, or the error text
    };
    const Case cases[] = {
        {"ui.menu.open", false, "open"},
        {"top", false, "top"},
        {"ui.開始", false, "start"},
        {"_G.ui.menu.open", false, "open"},
        {"ui.dyn.f", true, kNotFound}, // only through __index
        {"game.top", true, kNotFound}, // only through a module's package.seeall
        {"game.debug.setmetatable", true, kNotFound},
        {"print", true, std::string(kNotGameFunction) + "print"},
        {"os.exit", true, std::string(kNotGameFunction) + "os.exit"},
        {"ui.tmp", true, std::string(kNotGameFunction) + "ui.tmp"}, // a library function the game kept
        {"CLua", true, kNotFound},                                  // the binding's class
        {"ui.nothing.open", true, kNotFound},
        {"ui.count", true, kNotFound},   // a number, not a function
        {"ui.count.x", true, kNotFound}, // a number cannot be indexed
        {"ui.menu", true, kNotFound},    // a table, not a function
        {"ui.off.x", true, kNotFound},   // false on the way
        {"", true, kNotFound},
        {"ui..open", true, kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaRig rig;
        rig.Run("called = 'none'\n"
                "function top() called = 'top' end\n"
                "ui = {menu = {open = function() called = 'open' end}, count = 5, off = false, tmp = os.tmpname}\n"
                "ui['開始'] = function() called = 'start' end\n"
                "setmetatable(ui, {__index = function(t, k) if k == 'dyn' then return {f = function() called = 'dyn' "
                "end} end end})\n"
                "game = setmetatable({}, {__index = _G})");
        const int top = lua_gettop(rig.L());
        EXPECT_EQ(rig.lua->CallFunction(c.name), c.fails);
        EXPECT_EQ(lua_gettop(rig.L()), top);
        if (c.fails) {
            EXPECT_EQ(rig.lua->GetLastError(), c.called);
            EXPECT_EQ(rig.Eval("called"), "none");
        } else {
            EXPECT_EQ(rig.Eval("called"), c.called);
        }
    }
}

// Our own messages reach the log as game text, like every other message: a Shift_JIS game gets
// them in Shift_JIS; a Lua error value is the script's own text and passes unchanged.
TEST(CLuaEntryPoints, OwnMessagesAreInTheGamesCharset)
{
    const std::string shiftJis = platform::Utf8ToGameText(kNotFound, 0);
    ASSERT_NE(shiftJis, kNotFound);
    struct Case {
        const char* what;
        std::function<void(LuaRig&)> act;
        std::string expected;
    };
    const Case cases[] = {
        {"entry point", [](LuaRig& rig) { EXPECT_TRUE(rig.lua->CallFunction("missing")); }, shiftJis},
        {"method", [](LuaRig& rig) { rig.Run("lua:var(3)"); }, platform::Utf8ToGameText("varの引数が不正です", 0)},
        {"Lua's own error", [](LuaRig& rig) { EXPECT_TRUE(rig.lua->DoString("error('\x82\xA0', 0)")); }, "\x82\xA0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuaRig rig;
        rig.engine->charset = 0;
        c.act(rig);
        EXPECT_EQ(rig.lua->GetLastError(), c.expected);
    }
}

TEST(CLuaEntryPoints, CallFunctionPassesTheObjectAndTheParameters)
{
    LuaRig rig;
    rig.Run("function f(...) count = select('#', ...); first = ...; second = select(2, ...) end");

    ASSERT_FALSE(rig.lua->CallFunction("f"));
    EXPECT_EQ(rig.Eval("count"), "1");
    EXPECT_EQ(rig.Eval("rawequal(first, lua)"), "true") << "the same object in every call";

    ASSERT_FALSE(rig.lua->CallFunction("f", {{"a", "1"}, {"b", "x"}}));
    EXPECT_EQ(rig.Eval("count"), "2");
    EXPECT_EQ(rig.Eval("type(second.a) .. second.a .. second.b"), "string1x");
    // The object given to Lua works: its methods reach the engine.
    EXPECT_EQ(rig.Eval("first:var('1+2')"), "3");
}

TEST(CLuaEntryPoints, FailuresKeepTheErrorTextAndTheStack)
{
    struct Case {
        const char* code;     // run by DoString, or the body of a function f for CallFunction
        bool asFunction;
        const char* errorStart;
    };
    const Case cases[] = {
        {"x = ", false, "[string \"x = \"]:1:"},
        {"error('plain')", false, "[string \"error('plain')\"]:1: plain"},
        {"error({})", false, "(error object is not a string)"},
        {"error('inside', 0)", true, "inside"},
        {"local t = nil; return t.x", true, "[string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LuaRig rig;
        const int top = lua_gettop(rig.L());
        if (c.asFunction) {
            rig.Run(std::string("function f() ") + c.code + " end");
            EXPECT_TRUE(rig.lua->CallFunction("f", {{"k", "v"}}));
        } else {
            EXPECT_TRUE(rig.lua->DoString(c.code));
        }
        EXPECT_EQ(rig.lua->GetLastError().rfind(c.errorStart, 0), 0u) << rig.lua->GetLastError();
        EXPECT_EQ(lua_gettop(rig.L()), top);
    }
}

TEST(CLuaEntryPoints, NoMetamethodRunsOnTheWay)
{
    LuaRig rig;
    rig.Run("asked = 0\n"
            "bad = setmetatable({}, {__index = function() asked = asked + 1; error('boom', 0) end})\n"
            "thing = newproxy(true); getmetatable(thing).__index = bad");
    EXPECT_TRUE(rig.lua->CallFunction("bad.x"));
    EXPECT_TRUE(rig.lua->CallFunction("thing.x"));
    EXPECT_EQ(rig.lua->GetLastError(), kNotFound);
    EXPECT_EQ(rig.Eval("asked"), "0");
}

TEST(CLuaTagFilter, TheEntryForTheTagDecides)
{
    struct Case {
        const char* setup;
        bool fails;
        int skip;  // -7: the flag was not touched
    };
    const Case cases[] = {
        {"", false, -7},
        {"lua:setTagFilter({})", false, -7},
        {"lua:setTagFilter({['@'] = function() return 1 end})", false, -7},
        {"lua:setTagFilter({print = function() return 1 end})", false, 1},
        {"lua:setTagFilter({print = function() return 0 end})", false, 0},
        {"lua:setTagFilter({print = function() return 0.6 end})", false, 1},
        {"lua:setTagFilter({print = function() return 0.5 end})", false, 0},
        {"lua:setTagFilter({print = function() return 1.5 end})", false, 2},
        {"lua:setTagFilter({print = function() return -2.5 end})", false, -2},
        {"lua:setTagFilter({print = function() return 1e300 end})", false, INT_MAX},
        {"lua:setTagFilter({print = function() return '1' end})", false, 1},
        {"lua:setTagFilter({print = function() return 'yes' end})", false, 0},
        {"lua:setTagFilter({print = function() return true end})", false, 0},
        {"lua:setTagFilter({print = function() end})", false, 0},
        {"lua:setTagFilter({print = 1})", false, -7},
        {"lua:setTagFilter(function() return 1 end)", false, -7},
        {"lua:setTagFilter(false)", false, -7},
        {"lua:setTagFilter({print = function() return 1 end}); lua:setTagFilter(nil)", false, -7},
        // Entries are the table's own: a metatable answers nothing.
        {"lua:setTagFilter(setmetatable({}, {__index = function() return function() return 3 end end}))", false, -7},
        {"lua:setTagFilter({print = function() error('nope', 0) end})", true, -7},
    };
    const CScriptBlock block("print", "data", "hello", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        LuaRig rig;
        rig.Run(c.setup);
        const int top = lua_gettop(rig.L());
        int skip = -7;
        EXPECT_EQ(rig.lua->FilterTag(block, &skip), c.fails);
        EXPECT_EQ(skip, c.skip);
        EXPECT_EQ(lua_gettop(rig.L()), top);
        if (c.fails) {
            EXPECT_EQ(rig.lua->GetLastError(), "nope");
        }
    }
}

// A filter made with module("tags", package.seeall) answers every name through its metatable,
// Lua's own functions included; a save's block may carry any tag name. Only the filter's own
// entries written in Lua are asked; a C function kept in it is not called, and the block runs.
TEST(CLuaTagFilter, OnlyTheFiltersOwnLuaFunctionsAreAsked)
{
    struct Case {
        const char* tag;
        bool fails;
        int skip; // -7: the flag was not touched
        std::string error;
    };
    const Case cases[] = {
        {"jump", false, 1, ""},     {"print", false, -7, ""},
        {"setfenv", false, -7, ""}, {"collectgarbage", false, -7, ""},
        {"error", false, -7, ""},   {"kept", true, -7, std::string(kNotGameFunction) + "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        LuaRig rig;
        rig.Run("module('tags', package.seeall)\n"
                "function jump(lua, t) return 1 end\n"
                "kept = collectgarbage\n"
                "lua:setTagFilter(_M)");
        int skip = -7;
        EXPECT_EQ(rig.lua->FilterTag(CScriptBlock(c.tag, 3), &skip), c.fails);
        EXPECT_EQ(skip, c.skip);
        EXPECT_EQ(rig.lua->GetLastError(), c.error);
    }
}

TEST(CLuaTagFilter, TheEntrySeesTheObjectAndTheParameters)
{
    LuaRig rig;
    rig.Run("lua:setTagFilter({jump = function(o, t, extra)\n"
            "  seen = tostring(rawequal(o, lua)) .. ' ' .. t.file .. ' ' .. t.label .. ' ' .. tostring(t[1]) .. ' ' .. tostring(extra)\n"
            "  return 0 end})");
    CScriptBlock block("jump", 8);
    block.GetParams()["file"] = "a.iet";
    block.GetParams()["label"] = "x";
    int skip = 5;
    EXPECT_FALSE(rig.lua->FilterTag(block, &skip));
    EXPECT_EQ(skip, 0);
    EXPECT_EQ(rig.Eval("seen"), "true a.iet x nil nil") << "the tag name is not passed";
}

TEST(CLuaState, ScriptsHaveTheStandardLibrariesAndTheClass)
{
    LuaRig rig;
    EXPECT_EQ(rig.Eval("type(string.format) .. type(table.insert) .. type(math.floor) .. type(io.open) .. "
                       "type(os.time) .. type(debug.traceback) .. type(package.path) .. type(pluto.persist)"),
              "functionfunctionfunctionfunctionfunctionfunctionstringfunction");
    EXPECT_EQ(rig.Eval("type(CLua)"), "userdata");
}

} // namespace
} // namespace vordane
