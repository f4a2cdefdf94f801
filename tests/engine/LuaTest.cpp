// The engine's use of Lua: [lua] at load, [calllua], the tag filter and the hooks.
#include "tests/support/EngineTest.h"

#include <functional>
#include <string>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

TEST_F(EngineTest, LuaBlocksRunWhenTheirScriptLoads)
{
    // The second block is not Lua and the last call names no function, so each gives one error:
    // the first at load, the second at run.
    Write("main.iet",
          "[calllua function=hello x=1]\n"
          "[lua]\n"
          "function hello(lua, params) lua:debug('hello ' .. params.x .. ' ' .. params['function']) end\n"
          "[/lua]\n"
          "[lua]\n"
          "this is not lua\n"
          "[/lua]\n"
          "[calllua function=nothing.here]\n");
    // A UTF-8 game: the text of the Lua binding's own messages is then the game's text as is.
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    // Boot reports failure with true, so a [lua] block that fails to load does not fail the boot.
    ASSERT_FALSE(Boot());
    // The broken block is reported with its file and the line of its closing tag.
    ASSERT_EQ(1u, m_log.size());
    EXPECT_EQ(0u, m_log[0].find("main.iet(7): [Lua] ")) << m_log[0];
    // Cleared so that only the run of the frame is compared below.
    m_log.clear();
    Frame(2000);
    // The params table holds the tag's own function key, so hello prints "1 hello". The [lua] tags
    // are logged at their closing lines, and the broken one is not reported a second time.
    const std::vector<std::string> expected = {
        "main.iet(1): calllua function=\"hello\" x=\"1\"",
        "Lua: hello 1 hello",
        "main.iet(4): lua script=\"\"",
        "main.iet(7): lua script=\"\"",
        "main.iet(8): calllua function=\"nothing.here\"",
        "main.iet(8): [Lua] 指定されたfunctionが見つかりません",
    };
    EXPECT_EQ(expected, m_log);
}

// A filter result of 0.6 still drops the tag, so any value other than 0 counts. The filter sees
// $name after it is evaluated, and the block that fromlua builds bypasses the filter.
TEST_F(EngineTest, TagFilterDropsTagsItAnswersWithNonZero)
{
    // [macroadd] leaves a visible trace of every block that reached its handler.
    Write("main.iet",
          "[lua]\n"
          "filter = {}\n"
          "function filter.macroadd(lua, p)\n"
          "  if p.file == 'boom' then error('filter failed') end\n"
          "  if p.file == 'round' then return 0.6 end\n"
          "  if string.sub(p.file, 1, 4) == 'drop' then return 1 end\n"
          "  return 0\n"
          "end\n"
          "function setup(lua) lua:setTagFilter(filter) end\n"
          "function fromlua(lua) lua:tag({'macroadd', file = 'drop-lua'}) end\n"
          "[/lua]\n"
          "[calllua function=setup]\n"
          "[macroadd file=drop]\n"
          "[macroadd file=keep]\n"
          "[macroadd file=round]\n"
          "[macroadd file=boom]\n"
          "[macroadd file=$name]\n"
          "[calllua function=fromlua]\n");
    ASSERT_FALSE(Boot());
    // Set after Boot but before the frame, because [macroadd file=$name] is evaluated when the
    // frame reaches it.
    m_engine->GetVariables()->SetText("name", "drop-evaluated");
    // At level 1 the tags are not echoed, so the filter's error is the only log line.
    m_engine->SetDebugLevel(1);
    Frame(2000);
    // A failing filter is reported and lets the tag run; blocks made by Lua are never asked.
    EXPECT_EQ((std::vector<std::string>{"macro.iet", "keep", "boom", "drop-lua"}), m_engine->GetMacroFiles());
    ASSERT_EQ(1u, m_log.size()) << LogText();
    EXPECT_EQ(0u, m_log[0].find("[Lua] TagFilter macroadd: ")) << m_log[0];
    EXPECT_NE(std::string::npos, m_log[0].find("filter failed"));
}

// Broken raises on its first call; over four frames it must be reported once, and its hook is then
// cleared.
TEST_F(EngineTest, FailingHookIsReportedOnceAndSwitchedOff)
{
    Write("main.iet",
          "[lua]\n"
          "count = 0\n"
          "function broken(lua) count = count + 1; error('broken hook') end\n"
          "function waiting(lua) lua:debug('in ' .. lua:getScriptStatus()) end\n"
          "function leaving(lua) lua:debug('out') end\n"
          "function setup(lua) lua:setEventHandler({onEnterFrame = 'broken', onClickWait = 'waiting',\n"
          "                                          onClickWaitOut = 'leaving'}) end\n"
          "[/lua]\n"
          "[calllua function=setup]\n"
          "[stop]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    // Frames 16 ms apart; each one would call onEnterFrame again if it were still set.
    for (uint32_t frame = 0; frame < 4; ++frame) {
        Frame(2000 + 16 * frame);
    }
    const std::vector<std::string> failures = LogLinesWith("[Lua] onEnterFrame broken: ");
    ASSERT_EQ(1u, failures.size()) << LogText();
    EXPECT_NE(std::string::npos, failures[0].find("broken hook"));
    // An empty name means the engine dropped the hook after its failure.
    EXPECT_TRUE(m_engine->HookName(CVordane::HOOK_ENTER_FRAME).empty());

    m_log.clear();
    // Entering and leaving the click wait calls the two other hooks in order, and they still work
    // after the first hook failed.
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    EXPECT_EQ((std::vector<std::string>{"Lua: in 1", "Lua: out"}), m_log);
}

// A failing hook is reported by the key that named it in setEventHandler, whichever part of the
// engine calls it.
TEST_F(EngineTest, EveryFailingHookIsReportedByItsOwnName)
{
    // The same failing function sits under five keys; each failure must carry the key that
    // triggered it.
    Write("main.iet",
          "[lua]\n"
          "function broken(lua) error('broken hook') end\n"
          "function setup(lua) lua:setEventHandler({onEnterFrame = 'broken', onClickWaitIn = 'broken',\n"
          "    onClickWaitOut = 'broken', onSave = 'broken', onLoad = 'broken'}) end\n"
          "[/lua]\n"
          "[calllua function=setup]\n"
          "[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    const struct {
        const char* name;
        std::function<void()> call;
    } hooks[] = {
        {"onEnterFrame", [this] { Frame(2016); }},
        {"onClickWaitIn", [this] { m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT); }},
        {"onClickWaitOut", [this] { m_engine->SetStatus(CVordane::STATUS_RUN); }},
        {"onSave", [this] { EXPECT_FALSE(m_engine->GetSaveData()->Save("slot1", true)); }},
        {"onLoad", [this] { EXPECT_FALSE(m_engine->GetSaveData()->Load("slot1")); }},
    };
    for (const auto& hook : hooks) {
        // Cleared for each hook so that the count finds only that hook's line.
        m_log.clear();
        hook.call();
        EXPECT_EQ(1u, LogLinesWith(std::string("[Lua] ") + hook.name + " broken: ").size()) << hook.name << "\n"
                                                                                            << LogText();
    }
}

TEST_F(EngineTest, LuaJumpIntoAScriptStillLoadingFailsInsteadOfRecursing)
{
    // Keep stores the Lua object in a global, so that the load-time block of other.iet can issue
    // tags through it.
    Write("main.iet",
          "[lua]\n"
          "function keep(lua) saved = lua end\n"
          "[/lua]\n"
          "[calllua function=keep]\n"
          "[call file=other.iet]\n"
          "[macrodel file=back]\n");
    Write("other.iet",
          "[lua]\n"
          "saved:tag({'jump', file = 'other.iet'})\n"
          "[/lua]\n"
          "[macrodel file=other]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    Frame(2000);
    // Exactly one not-found line shows the jump into the still-loading other.iet was tried once,
    // with no new load of it.
    EXPECT_EQ(1u, LogLinesWith("[jump file=\"other.iet\" label=\"\"] 指定された場所は見つかりません。").size())
        << LogText();
    m_engine->SetDebugLevel(3);
    m_log.clear();
    // With no [stop], main.iet runs to its end after the failed jump.
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    // Two entries, one for each of the two blocks in other.iet, so the file was not loaded twice.
    EXPECT_EQ(2u, m_engine->GetScripts().at("other.iet").size());
}

} // namespace vordane::test
