// The game's Lua run on behalf of a stranger's slot is charged to the slot's bounds: what the state
// allocates meanwhile to the memory bound, its steps to the work bound. A 0.2 KB slot that handed
// n=120,000,000 to the game's stars() took 2957 MB and 59 s; now such a call ends with a Lua error,
// one line in the log, and the game goes on. Here the bound is lowered to 16 MiB, and the calls
// scaled down with it, each still far past it. The same holds for the tag filter and for a hook the
// slot named. Beside them the game's own Lua (its calls, its filter, the hook it set) is never
// limited, also while the slot's budget is spent.
#include "tests/engine/SharedSlot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::test {

namespace {

const uint64_t kMiB = 1024 * 1024;
const char* const kOverMemory = "セーブデータから作るものがメモリの上限（16 MiB）を超えるため、超えた分は作りません。";
const char* const kOverWork =
    "セーブデータからの処理が上限（一度に 64 MiB、毎秒 64 MiB 分）を超えるため、超えた分は行いません。";

// The game's Lua: stars() builds a table of n stars, spin() loops n times, busy() 50 million times,
// keep() keeps what it is handed, pile() a text of n bytes; a tag filter that spins for a line's n,
// and the game's own hook, which counts its frames with a loop of its own.
const char* const kMain =
    "[lua]\n"
    "kept = {}\n"
    "function note(lua, name, value) lua:tag({'var', name = name, data = tostring(value)}) end\n"
    "function stars(lua, t)\n"
    "  local s = {}\n"
    "  for i = 1, tonumber(t.n) do s[i] = '*' end\n"
    "  note(lua, 't.stars', #s)\n"
    "end\n"
    "function spin(lua, t)\n"
    "  local x = 0\n"
    "  for i = 1, tonumber(t.n) do x = x + 1 end\n"
    "  note(lua, 't.spun', x)\n"
    "end\n"
    "function busy(lua) spin(lua, {n = '50000000'}) end\n"
    "function keep(lua, t) kept[#kept + 1] = t.data note(lua, 't.kept', #kept) end\n"
    "function pile(lua, t) keep(lua, {data = string.rep('x', tonumber(t.n)) .. #kept}) end\n"
    "filter = {print = function(lua, t) if t.n then spin(lua, t) end return 0 end}\n"
    "frames = 0\n"
    "function frame(lua)\n"
    "  local x = 0\n"
    "  for i = 1, 2000000 do x = x + 1 end\n"
    "  frames = frames + 1\n"
    "  note(lua, 't.frames', frames)\n"
    "end\n"
    "function setup(lua) lua:setTagFilter(filter) lua:setEventHandler({onEnterFrame = 'frame'}) end\n"
    "[/lua]\n"
    "[calllua function=setup]\n"
    "[stop]\n[macroadd file=goes-on]\n[stop]\n";

// A game whose Lua the slots call, with the bound of what a slot makes lowered to 16 MiB (the work it
// may do then follows: 64 MiB at once, some 4 million steps of Lua).
class SlotLuaTest : public SharedSlotTest {
protected:
    void SetUp() override
    {
        SharedSlotTest::SetUp();
        Write("main.iet", kMain);
        // The log of errors alone: the trace would copy every text of the slot again.
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
    }

    // The slot as craft makes it, loaded by a new run of the game under the lowered bound; its
    // queue then runs, and the game runs on to its next [stop].
    bool ShareAndRun(const std::function<void(CVordane&)>& craft)
    {
        m_engine.reset();
        EXPECT_FALSE(Boot());
        Frame(2000);
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        std::filesystem::remove(m_saveDirectory + "/shared.seal");
        m_engine.reset();
        EXPECT_FALSE(Boot());
        Frame(2000);
        m_engine->GetSaveBudget().SetBound(16 * kMiB);
        m_log.clear();
        if (m_engine->GetSaveData()->Load("shared")) {
            return true;
        }
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(m_now + 16);
        Frame(m_now + 3000);
        return false;
    }

    int32_t Int(const char* name) const { return m_engine->GetVariables()->GetInt(name); }
    bool GoesOn() const
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && !m_engine->GetMacroFiles().empty() &&
            m_engine->GetMacroFiles().back() == "goes-on";
    }
};

} // namespace

TEST_F(SlotLuaTest, TheGamesLuaRunForASlotStopsAtItsBoundsWithOneLine)
{
    struct Case {
        const char* what;
        std::function<void(CVordane&)> craft;
        // The one line about a bound the log holds.
        std::string line;
    };
    const Case cases[] = {
        {"[calllua] of stars() with n=3,000,000",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "stars"}, {"n", "3000000"}}));
         },
         std::string("shared(7): [Lua] ") + kOverMemory},
        {"[calllua] of a loop of 50 million steps",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "spin"}, {"n", "50000000"}}));
         },
         std::string("shared(7): [Lua] ") + kOverWork},
        // The filter fails; the line is shown all the same.
        {"the game's tag filter asked about the slot's line",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(Block("print", {{"data", "x"}, {"n", "50000000"}}));
         },
         std::string("[Lua] TagFilter print: ") + kOverWork},
        // Called once, then no more.
        {"a hook the slot named", [](CVordane& e) { e.HookName(CVordane::HOOK_ENTER_FRAME) = "busy"; },
         std::string("[Lua] onEnterFrame busy: ") + kOverWork},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(ShareAndRun(c.craft)) << LogText();
        Frame();
        const std::vector<std::string> lines = LogLinesWith("上限");
        EXPECT_EQ(std::vector<std::string>{c.line}, lines) << LogText();
        EXPECT_EQ(0, Int("t.stars"));
        EXPECT_EQ(0, Int("t.spun"));
        EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), 16 * kMiB);
        EXPECT_TRUE(GoesOn()) << LogText();
    }
    EXPECT_TRUE(m_engine->HookName(CVordane::HOOK_ENTER_FRAME).empty());

    // 80 calls that keep 256 KiB each, every text another, 20 MiB in all: each call either keeps
    // its text or stops, the bound's line told once as it keeps stopping them, and the state holds
    // no more for the slot than the bound.
    ASSERT_FALSE(ShareAndRun([](CVordane& e) {
        for (int i = 0; i < 80; ++i) {
            e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "pile"}, {"n", "262144"}}));
        }
    }));
    const std::vector<std::string> stops = LogLinesWith("上限");
    EXPECT_EQ(std::vector<std::string>{std::string("shared(7): [Lua] ") + kOverMemory}, stops) << LogText();
    EXPECT_GT(Int("t.kept"), 0);
    EXPECT_LT(Int("t.kept"), 80);
    EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), 16 * kMiB);
    EXPECT_TRUE(GoesOn());
}

// The honest twins, after a load of a slot of a few calls: its calls are made (kept), the game's own
// call of stars() builds 3 million entries, three times the bound, with the slot's budget spent;
// the game's own hook runs a loop of 2 million steps frame after frame; and its filter sees its own
// lines. None of it is logged.
TEST_F(SlotLuaTest, TheGamesOwnLuaIsNotLimitedAfterAStrangersLoad)
{
    ASSERT_FALSE(ShareAndRun([](CVordane& e) {
        for (int i = 0; i < 3; ++i) {
            e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "keep"}, {"data", "note"}}));
        }
        e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "spin"}, {"n", "1000"}}));
    })) << LogText();
    EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    EXPECT_EQ(3, Int("t.kept"));
    EXPECT_EQ(1000, Int("t.spun"));
    m_engine->GetSaveWork().SetLimits(0, 0);
    m_engine->GetSaveBudget().SetBound(0);
    const uint64_t held = m_engine->GetSaveBudget().GetHeld();
    const int32_t frames = Int("t.frames");
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_EQ(frames + 5, Int("t.frames"));
    Tag("calllua", {{"function", "stars"}, {"n", "3000000"}});
    EXPECT_EQ(3000000, Int("t.stars"));
    Tag("print", {{"data", "x"}, {"n", "3000000"}});
    EXPECT_EQ(3000000, Int("t.spun"));
    EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), held);
    EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
    EXPECT_TRUE(LogLinesWith("[Lua]").empty()) << LogText();
}

} // namespace vordane::test
