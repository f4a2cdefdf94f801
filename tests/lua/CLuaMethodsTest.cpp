/*
 * Tests the methods of the Lua-side "lua" object through LuaRig, which runs chunks in one Lua
 * state and exposes rig.engine, whose fields record every tag, query, log line, hook and position
 * change the methods make. Bad argument values set GetLastError and return nil or an empty table
 * while the script goes on. Calls with the wrong self or argument count raise real Lua errors
 * instead. Numbers are rounded half to even and range-checked before they reach the engine.
 * CLuaFiles adds a temporary game folder and root pack, so file and include can be tested against
 * loose files, packs, paths outside the game and save files.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/clock/Clock.h"
#include "platform/os/Path.h"
#include "tests/lua/LuaRig.h"
#include "tests/support/GameFolder.h"
#include "tests/support/PackWriter.h"

namespace vordane {
namespace {

using test::LuaRig;

// The trailing assignment proves no Lua error stopped the chunk. Each case gets a fresh rig, and
// every engine record must stay empty at its starting value. enqueueTag reports under tag's
// message.
TEST(CLuaMethods, AWrongArgumentStoresTheMessageAndChangesNothing)
{
    struct Case {
        const char* call;
        const char* message;
        const char* result;  // type() of the answer; "empty" for an empty table
    };
    const Case cases[] = {
        {"lua:include(5)", "includeの引数が不正です", "nil"},
        {"lua:debug({})", "debugの引数が不正です", "nil"},
        {"lua:file(1)", "fileの引数が不正です", "nil"},
        {"lua:tag(5)", "tagの引数が不正です", "nil"},
        {"lua:tag(nil)", "tagの引数が不正です", "nil"},
        {"lua:enqueueTag(true)", "tagの引数が不正です", "nil"},
        {"lua:var(3)", "varの引数が不正です", "nil"},
        {"lua:setScriptStatus('3')", "setScriptStatusの引数が不正です", "nil"},
        {"lua:setScriptStack('main.iet')", "setScriptStackの引数が不正です", "nil"},
        {"lua:getScriptBlock('main.iet')", "getScriptBlockの引数が不正です", "empty"},
        {"lua:setEventHandler('f')", "setEventHandlerの引数が不正です", "nil"},
        {"lua:isPush('13')", "isPushの引数が不正です", "nil"},
        {"lua:isDown('13')", "isDownの引数が不正です", "nil"},
        {"lua:isDownEdge({})", "isDownEdgeの引数が不正です", "nil"},
        {"lua:isUpEdge(false)", "isUpEdgeの引数が不正です", "nil"},
        {"lua:isDecide(nil)", "isDecideの引数が不正です", "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        LuaRig rig;
        rig.Run(std::string("r = ") + c.call + "; after = 'went on'");
        EXPECT_EQ(rig.lua->GetLastError(), c.message);
        EXPECT_EQ(rig.Eval("after"), "went on");
        const std::string expected = c.result;
        if (expected == "empty") {
            EXPECT_EQ(rig.Eval("type(r) == 'table' and next(r) == nil"), "true");
        } else {
            EXPECT_EQ(rig.Eval("type(r)"), expected);
        }
        EXPECT_TRUE(rig.engine->executed.empty());
        EXPECT_TRUE(rig.engine->enqueued.empty());
        EXPECT_TRUE(rig.engine->asked.empty());
        EXPECT_TRUE(rig.engine->log.empty());
        EXPECT_EQ(rig.engine->status, 0);
        // The rig's starting position.
        EXPECT_EQ(rig.engine->current, (ILuaEngine::Position{"main.iet", 0}));
        EXPECT_TRUE(rig.engine->hooks.empty());
    }
}

TEST(CLuaMethods, TagsAreBuiltFromStringsAndTables)
{
    struct Case {
        const char* argument;
        const char* name;
        std::map<std::string, std::string> params;
    };
    // A string names a tag with no parameters. In a table, a string at [1] is the name, and string
    // keys with string or number values become parameters. Numbers round half to even (0.5 to 0,
    // 2.5 to 2, 3.5 to 4, -2.5 to -2) and clamp, so 1e300 becomes 2147483647. Boolean or table
    // values, non-string keys and a numeric [1] are dropped. The string key '1' is kept.
    const Case cases[] = {
        {"'@'", "@", {}},
        {"{'jump', file = 'a.iet', label = 'x'}", "jump", {{"file", "a.iet"}, {"label", "x"}}},
        {"{file = 'a.iet'}", "", {{"file", "a.iet"}}},
        {"{'wait', time = 1500, a = 0.5, b = 2.5, c = 3.5, d = -2.5, e = 1e300}", "wait",
         {{"time", "1500"}, {"a", "0"}, {"b", "2"}, {"c", "4"}, {"d", "-2"}, {"e", "2147483647"}}},
        {"{'x', flag = true, [2] = 'y', [{}] = 'z', t = {}, ['1'] = 'one'}", "x", {{"1", "one"}}},
        {"{5, data = 'd'}", "", {{"data", "d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        LuaRig rig;
        rig.Run(std::string("lua:tag(") + c.argument + ")");
        // The same argument goes to both methods in one rig. One block lands in executed and the
        // other in enqueued.
        rig.Run(std::string("lua:enqueueTag(") + c.argument + ")");
        ASSERT_EQ(rig.engine->executed.size(), 1u);
        ASSERT_EQ(rig.engine->enqueued.size(), 1u);
        for (const CScriptBlock* block : {&rig.engine->executed[0], &rig.engine->enqueued[0]}) {
            EXPECT_EQ(block->GetTagName(), c.name);
            EXPECT_EQ(block->GetParams(), c.params);
            EXPECT_EQ(block->GetLine(), -1) << "made by Lua";
        }
        EXPECT_EQ(rig.lua->GetLastError(), "");
    }
}

TEST(CLuaMethods, ATagMayCallBackIntoLua)
{
    LuaRig rig;
    // As the engine's calllua tag does: the executed block calls a Lua function again.
    rig.engine->onExecute = [&rig](const CScriptBlock& block) {
        auto params = block.GetParams();
        // CallFunction reports success as false and receives the block's parameters as its table.
        EXPECT_FALSE(rig.lua->CallFunction(params["function"], params)) << rig.lua->GetLastError();
    };
    // inner runs with n = 7, 8 and 9 and stops tagging at depth 3, so got ends at 9.
    rig.Run("function inner(o, t) depth = (depth or 0) + 1; got = t.n; if depth < 3 then o:tag({'calllua', ['function'] = 'inner', n = t.n + 1}) end end\n"
            "lua:tag({'calllua', ['function'] = 'inner', n = 7})");
    EXPECT_EQ(rig.Eval("depth"), "3");
    EXPECT_EQ(rig.Eval("got"), "9");
    // Nested calls leave nothing on the Lua stack.
    EXPECT_EQ(lua_gettop(rig.L()), 0);
}

TEST(CLuaMethods, ScriptPositions)
{
    LuaRig rig;
    rig.engine->callStack = {{"main.iet", 5}, {"macro.iet", 12}};
    rig.engine->current = {"sub.iet", 2};
    // The table is indexed from 0. The call stack entries come first, the current position is
    // last, and nothing follows.
    rig.Run("s = lua:getScriptStack()");
    EXPECT_EQ(rig.Eval("s[0].file .. s[0].index .. ' ' .. s[1].file .. s[1].index .. ' ' .. s[2].file .. s[2].index"),
              "main.iet5 macro.iet12 sub.iet2");
    EXPECT_EQ(rig.Eval("s[3]"), "nil");

    // index is rounded (7.6 to 8), and keys other than file and index are ignored.
    rig.Run("lua:setScriptStack({file = 'other.iet', index = 7.6, extra = 1})");
    EXPECT_EQ(rig.engine->current, (ILuaEngine::Position{"other.iet", 8}));
    rig.Run("lua:setScriptStack({file = 3, index = '2', [1] = 'x'})");
    EXPECT_EQ(rig.engine->current, (ILuaEngine::Position{"other.iet", 8})) << "wrong types are ignored";
    rig.Run("lua:setScriptStack({index = -1})");
    // A negative index is stored as given. The call stack is never changed.
    EXPECT_EQ(rig.engine->current, (ILuaEngine::Position{"other.iet", -1}));
    EXPECT_EQ(rig.engine->callStack.size(), 2u);

    rig.engine->status = 1;
    rig.Run("lua:setScriptStatus(3)");
    EXPECT_EQ(rig.Eval("lua:getScriptStatus()"), "3");
    // Setting the status records the one it replaces.
    EXPECT_EQ(rig.engine->previousStatus, 1);
    // Rounded half to even, like every other number here.
    rig.Run("lua:setScriptStatus(4.5)");
    EXPECT_EQ(rig.engine->status, 4);
}

TEST(CLuaMethods, GetScriptBlockFindsLoadedBlocks)
{
    struct Case {
        const char* argument;
        const char* answer;  // command/line/data, or "" for the not-found case
    };
    // 1.4 rounds to index 1, and key order does not matter. Past the end, negative, beyond 32
    // bits, a file name that does not match exactly, or no keys at all each give the not-found
    // message and an empty table.
    const Case cases[] = {
        {"{file = 'main.iet', index = 0}", "print 4 hi"},
        {"{file = 'main.iet', index = 1.4}", "@ 5 nil"},
        {"{index = 1, file = 'main.iet', other = 'x'}", "@ 5 nil"},
        {"{file = 'main.iet', index = 2}", ""},
        {"{file = 'main.iet', index = -1}", ""},
        {"{file = 'main.iet', index = 4294967296}", ""},
        {"{file = 'main', index = 0}", ""},
        {"{}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        LuaRig rig;
        // The "@" block has no data parameter, so its answer prints nil.
        rig.engine->scripts["main.iet"] = {CScriptBlock("print", "data", "hi", 4), CScriptBlock("@", 5)};
        rig.Run(std::string("b = lua:getScriptBlock(") + c.argument + ")");
        if (std::string(c.answer).empty()) {
            EXPECT_EQ(rig.lua->GetLastError(), "getScriptBlockの引数が不正です。指定されたブロックは見つかりません");
            EXPECT_EQ(rig.Eval("next(b) == nil"), "true");
        } else {
            EXPECT_EQ(rig.Eval("b.command .. ' ' .. b.line .. ' ' .. tostring(b.parameter.data)"), c.answer);
            EXPECT_EQ(rig.lua->GetLastError(), "");
        }
    }
}

TEST(CLuaMethods, KeyCodesRoundHalfToEvenAndStayInRange)
{
    struct Case {
        const char* code;
        const char* asked;  // "" when the input service must not be asked
        const char* answer;
    };
    // Half to even: 12.5 asks for 12, 13.5 for 14, and -0.4 for 0. Codes outside 0 to 255,
    // including 2^32 + 13, which does not wrap to 13, huge values and NaN, return false without
    // asking the engine.
    const Case cases[] = {
        {"13", "down:13", "true"},  {"13.4", "down:13", "true"}, {"12.5", "down:12", "false"},
        {"13.5", "down:14", "false"}, {"-0.4", "down:0", "false"}, {"255", "down:255", "false"},
        {"256", "", "false"},       {"-1", "", "false"},         {"2^32 + 13", "", "false"},
        {"1e300", "", "false"},     {"0/0", "", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LuaRig rig;
        rig.engine->keysDown = {13};
        EXPECT_EQ(rig.Eval(std::string("lua:isDown(") + c.code + ")"), c.answer);
        const std::vector<std::string> expected = std::string(c.asked).empty() ? std::vector<std::string>()
                                                                               : std::vector<std::string>{c.asked};
        EXPECT_EQ(rig.engine->asked, expected);
    }

    LuaRig rig;
    // Each method asks with its own prefix.
    rig.Run("lua:isPush(1); lua:isDown(2); lua:isDownEdge(3); lua:isUpEdge(4); lua:isDecide(136)");
    EXPECT_EQ(rig.engine->asked, (std::vector<std::string>{"push:1", "down:2", "downedge:3", "upedge:4", "decide:136"}));
}

TEST(CLuaMethods, ValuesFromTheEngineAndTheClock)
{
    platform::VirtualClock clock(0xFFFFFFFFu);
    LuaRig rig;
    // The clock starts at its largest unsigned value.
    EXPECT_EQ(rig.Eval("lua:now()"), "4294967295") << "the clock is unsigned";
    EXPECT_EQ(rig.Eval("lua:random()"), "4242");
    // var evaluates the expression and returns its value as a string.
    EXPECT_EQ(rig.Eval("lua:var('1+2')"), "3");
    EXPECT_EQ(rig.Eval("type(lua:var('1+2'))"), "string");
    // An expression that does not parse gives an empty string.
    EXPECT_EQ(rig.Eval("lua:var('(')"), "");
    rig.engine->mouse = CPoint(-5, 7);
    EXPECT_EQ(rig.Eval("lua:getMousePoint().x .. ',' .. lua:getMousePoint().y"), "-5,7");
    rig.Run("lua:debug('hello')");
    ASSERT_EQ(rig.engine->log.size(), 1u);
    // Logged at level 0 with a "Lua: " prefix.
    EXPECT_EQ(rig.engine->log[0], (std::pair<int32_t, std::string>(0, "Lua: hello")));
}

TEST(CLuaMethods, EventHandlersNameTheHooks)
{
    LuaRig rig;
    // onClickWait sets the same hook as onClickWaitIn. Unknown names and non-string keys are
    // skipped.
    rig.Run("lua:setEventHandler({onEnterFrame = 'a', onClickWait = 'hooks.click', onClickWaitOut = 'c',"
            " onSave = 'd', onLoad = 'e', onFrame = 'x', [1] = 'y'})");
    std::map<ILuaEngine::HOOK, std::string> expected = {
        {ILuaEngine::HOOK_ENTER_FRAME, "a"}, {ILuaEngine::HOOK_CLICK_WAIT_IN, "hooks.click"},
        {ILuaEngine::HOOK_CLICK_WAIT_OUT, "c"}, {ILuaEngine::HOOK_SAVE, "d"}, {ILuaEngine::HOOK_LOAD, "e"}};
    EXPECT_EQ(rig.engine->hooks, expected);

    // Only the keys given change. An empty string is stored, while a non-string value leaves
    // onSave as it was.
    rig.Run("lua:setEventHandler({onClickWaitIn = 'z', onEnterFrame = '', onSave = 5})");
    expected[ILuaEngine::HOOK_CLICK_WAIT_IN] = "z";
    expected[ILuaEngine::HOOK_ENTER_FRAME] = "";
    EXPECT_EQ(rig.engine->hooks, expected);
}

TEST(CLuaMethods, TheBindingRejectsWrongCallsWithALuaError)
{
    LuaRig rig;
    // Each call passes the wrong self or the wrong argument count, so each raises an error that
    // pcall catches, unlike a bad argument value.
    for (const char* call : {"lua.isDown(lua)", "lua.isDown(lua, 1, 2)", "lua.now(lua, 1)", "lua.isDown({}, 13)",
                             "lua.var(nil, '1')"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(rig.Eval(std::string("pcall(function() return ") + call + " end)"), "false");
    }
    EXPECT_EQ(rig.Eval("lua:var('2*3')"), "6") << "the state stays usable";
}

TEST(CLuaMethods, ObjectsMadeByLuaDoNothing)
{
    LuaRig rig;
    rig.Run("local o = CLua()\n"
            "r = {o:var('1+2'), o:now(), o:random(), o:getScriptStack(), o:getScriptBlock({}), o:isDown(13),"
            " o:file('x'), o:getMousePoint(), o:getScriptStatus()}\n"
            "o:tag('x'); o:enqueueTag('y'); o:setScriptStatus(3); o:setEventHandler({onEnterFrame = 'f'})\n"
            "o:setTagFilter({}); o:include('x'); o:debug('x'); o:setScriptStack({file = 'a'})\n"
            "o = nil; collectgarbage()");
    // Each call on a CLua() object yields nothing or nil, so r is empty and no engine record
    // changes, even after the object is collected.
    EXPECT_EQ(rig.Eval("next(r)"), "nil");
    EXPECT_TRUE(rig.engine->executed.empty());
    EXPECT_TRUE(rig.engine->enqueued.empty());
    EXPECT_TRUE(rig.engine->hooks.empty());
    EXPECT_TRUE(rig.engine->log.empty());
    EXPECT_EQ(rig.engine->status, 0);
}

// Files on disk under a temporary game directory, and a root pack there.
class CLuaFiles : public ::testing::Test {
protected:
    // File lookups resolve against GameDataPath. Releasing the singleton lets the next test start
    // fresh.
    CLuaFiles() { CDynamicVariables::GetInstance()->SetString("GameDataPath", m_game.Path()); }
    ~CLuaFiles() override { CDynamicVariables::ReleaseInstance(); }

    void Put(const std::string& name, const std::string& bytes) { m_game.Write(name, bytes); }

    void PutPack(const std::vector<test::PackEntry>& entries)
    {
        Put("root.pfs", test::BuildPack(test::PackFormat::Pf2, entries));
        // Drops any pack read by an earlier test so the new root.pfs is read.
        CPackFile::ClearCache();
    }

    test::GameFolder m_game{"lua"};
};

TEST_F(CLuaFiles, FileReadsLooseFilesAndPacksUpToTheFirstZero)
{
    Put("a.txt", std::string("ab\0cd", 5));
    PutPack({{"p.txt", "packed"}, {"a.txt", "pack loses"}});
    LuaRig rig;
    // The loose file beats the pack entry of the same name and is cut at the first zero byte.
    EXPECT_EQ(rig.Eval("lua:file('a.txt')"), "ab");
    EXPECT_EQ(rig.Eval("lua:file('p.txt')"), "packed");
    EXPECT_EQ(rig.lua->GetLastError(), "");
    EXPECT_EQ(rig.Eval("lua:file('missing.txt')"), "nil");
    // A missing file returns nil and sets the not-found message.
    EXPECT_EQ(rig.lua->GetLastError(), "指定されたファイルが見つかりません");
}

TEST_F(CLuaFiles, IncludeRunsEachFileOnceFromTheDiskOrElseThePack)
{
    const char* const kOutsideGame =
        "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";
    // A pack of the game folder serves its Lua; one beside the game serves nothing.
    const test::TempDir beside("beside");
    beside.Write("evil.pfs", test::BuildPack(test::PackFormat::Pf1, {{"evil.lua", "count = 666"}}));
    // A path from the game folder up into the sibling folder, through a folder named like the pack
    // written there.
    const std::string outside = "../" + beside.Path().substr(beside.Path().rfind('/') + 1) + "/evil/evil.lua";
    // A pack named after a folder serves "data/in.lua".
    Put("data.pfs", test::BuildPack(test::PackFormat::Pf1, {{"in.lua", "count = (count or 0) + 1"}}));
    struct Case {
        std::string name;
        const char* count;  // the global "count" afterwards
        const char* error;  // the start of the last error, "" for none
    };
    // late.lua runs once and errors, so the pack's count = 100 never runs. A pack error is named
    // as a string chunk, while a loose file's error is named by its file.
    const Case cases[] = {
        {"ok.lua", "1", ""},
        {"shebang.lua", "1", ""},
        {"late.lua", "1", "late.lua:1: late"},  // ran once, not again from the pack
        {"syntax.lua", "nil", "syntax.lua:2:"}, // the line counts from the file's start
        {"packed.lua", "1", ""},
        {"packerr.lua", "1", "[string \"packerr.lua\"]:1: boom"},
        {"missing.lua", "nil", "includeで対象のファイルが見つかりません"},
        {"data/in.lua", "1", ""},
        {m_game.PathOf("ok.lua"), "1", ""},
        // Whoever passes the name on, a file outside the game, loose or packed, is none of its
        // code, nor is a save file inside it.
        {outside, "nil", kOutsideGame},
        {"../" + beside.Path().substr(beside.Path().rfind('/') + 1) + "/loose.lua", "nil", kOutsideGame},
        {beside.PathOf("loose.lua"), "nil", kOutsideGame},
        {"slot1.dat", "nil", "slot1.dat: セーブデータはスクリプトとして読み込めません。"},
    };
    // Every file is written before any rig runs. Each case starts a new rig, so count begins
    // unset.
    beside.Write("loose.lua", "count = 666");
    Put("slot1.dat", std::string("BOWS\xE8\x03\0\0") + "\ncount = 666");
    Put("ok.lua", "count = (count or 0) + 1");
    Put("shebang.lua", "#!/usr/bin/lua\ncount = (count or 0) + 1");
    Put("late.lua", "count = (count or 0) + 1; error('late')");
    Put("syntax.lua", "-- fine\ncount = = 1");
    PutPack({{"late.lua", "count = 100"}, {"packed.lua", "count = (count or 0) + 1"},
             {"packerr.lua", "count = (count or 0) + 1; error('boom')"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaRig rig;
        rig.Run("lua:include('" + c.name + "'); after = 'went on'");
        EXPECT_EQ(rig.Eval("count"), c.count);
        EXPECT_EQ(rig.Eval("after"), "went on");
        // rfind at position 0 checks for a prefix. An empty prefix always matches, hence the exact
        // check below.
        EXPECT_EQ(rig.lua->GetLastError().rfind(c.error, 0), 0u) << rig.lua->GetLastError();
        if (std::string(c.error).empty()) {
            EXPECT_EQ(rig.lua->GetLastError(), "");
        }
    }
}

} // namespace
} // namespace vordane
