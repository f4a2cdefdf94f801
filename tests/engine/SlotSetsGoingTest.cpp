// What a stranger's slot sets going in the game's code runs for that slot until it returns,
// wherever the game's code takes it. A slot that started the game's macro, whose [calllua] of
// spin() stopped at the slot's bound, had everything after the macro's [jump] run as the game's
// own: a second spin() of a trillion rounds ran for good. Here, with 40 million rounds, ten times
// what the slot may spend, each way the game's code moves on
// (a jump within the macro, a call that jumps to another script, a call and its return inside the
// macro, a block [tag] builds, the call an event of the slot's makes) keeps the slot's bound: both
// calls stop, the bound's line is told once, and the game goes on. Once that code returns, the
// game's own line at the slot's position runs as before. Beside each, the same slot asking what an
// honest one asks, and the player's own slot asking for far more than a stranger's bound, run
// every call to its end without a line.
#include "tests/engine/SharedSlot.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::test {

namespace {

const uint64_t kMiB = 1024 * 1024;
const char* const kOverWork =
    "[Lua] セーブデータからの処理が上限（一度に 64 MiB、毎秒 64 MiB 分）を超えるため、超えた分は行いません。";

// spin() loops n times and counts the calls that ended in t.spins. The slot's position stands after
// the first [stop], at the game's own call of spin() for 8 million rounds, some 16 million steps:
// four times what a stranger's slot may spend at once here.
const char* const kMain = "[lua]\n"
                          "spins = 0\n"
                          "function spin(lua, t)\n"
                          "  local x = 0\n"
                          "  for i = 1, tonumber(t.n) do x = x + i end\n"
                          "  spins = spins + 1\n"
                          "  lua:tag({'var', name = 't.spins', data = tostring(spins)})\n"
                          "end\n"
                          "[/lua]\n"
                          "[stop]\n"
                          "[calllua function=spin n=8000000]\n"
                          "[macroadd file=goes-on]\n"
                          "[stop]\n"
                          "*spinhere\n"
                          "[calllua function=spin n=$f.n]\n"
                          "[macroadd file=goes-on]\n"
                          "[stop]\n"
                          "[stop]\n";

// The game's macros, each of which calls spin() twice for the f.n of the slot, moving on between.
const char* const kMacros = "*spinjump\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[jump label=again]\n"
                            "*again\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[return]\n"
                            "*spinning\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[return]\n"
                            "*spincall\n"
                            "[call label=spinonce]\n"
                            "[jump label=spincall2]\n"
                            "*spincall2\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[return]\n"
                            "*spinonce\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[return]\n"
                            "*spintag\n"
                            "[var name=t.built data=\"$'calllua,function,spin,n,'+f.n\"]\n"
                            "[jump label=spintag2]\n"
                            "*spintag2\n"
                            "[tag data=$t.built]\n"
                            "[tag data=$t.built]\n"
                            "[return]\n"
                            "*spinevent\n"
                            "[setonautomodein label=onauto call=1]\n"
                            "[return]\n"
                            "*onauto\n"
                            "[jump label=onauto2]\n"
                            "*onauto2\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[calllua function=spin n=$f.n]\n"
                            "[return]\n";

class SlotSetsGoingTest : public SharedSlotTest {
protected:
    void SetUp() override
    {
        SharedSlotTest::SetUp();
        Write("main.iet", kMain);
        Write("macro.iet", kMacros);
        Write("far.iet", "*away\n[jump file=macro.iet label=spinning]\n");
        // The log of errors alone.
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
    }

    // The slot with f.n and the queued block, loaded by another run of the game whose slots may
    // spend 64 MiB of work at once (4 million steps of Lua); its queue and the game's line after
    // it run, and the event the queue set, when asked.
    void ShareAndRun(const std::string& n, const CScriptBlock& queued, bool event)
    {
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetText("f.n", n);
            e.GetCaret().m_queue.push_back(queued);
        })) << LogText();
        m_engine->GetSaveBudget().SetBound(16 * kMiB);
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
        if (event) {
            ASSERT_FALSE(m_engine->RunEventBlock(m_engine->EngineEvent(CVordane::EVENT_AUTOMODE_IN)));
            Frame();
        }
    }

    int32_t Spins() const { return m_engine->GetVariables()->GetInt("t.spins"); }
    bool GoesOn() const
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && !m_engine->GetMacroFiles().empty() &&
            m_engine->GetMacroFiles().back() == "goes-on";
    }
};

} // namespace

TEST_F(SlotSetsGoingTest, WhatASlotSetsGoingIsChargedAcrossJumpsCallsAndMacrosUntilItReturns)
{
    struct Row {
        const char* what;
        CScriptBlock queued;
        // The slot's queue sets an event, which comes after.
        bool event;
    };
    const Row rows[] = {
        {"the game's macro, which jumps on within itself", Block("spinjump"), false},
        {"a [call] of the game's label, which jumps to another script",
         Block("call", {{"file", "far.iet"}, {"label", "away"}}), false},
        {"the macro's own [call] returns, and the macro jumps on", Block("spincall"), false},
        {"blocks [tag] builds after a jump", Block("spintag"), false},
        {"the call an event of the slot's makes, which jumps", Block("spinevent"), true},
    };
    struct Play {
        const char* what;
        bool own;
        const char* n;
        // The calls that end, the game's own line among them, and whether the bound's line is told.
        int32_t spins;
        bool told;
    };
    const Play plays[] = {
        {"a stranger's slot asking 40 million rounds", false, "40000000", 1, true},
        {"a stranger's slot asking what an honest one asks", false, "1000", 3, false},
        {"the player's own slot asking 8 million rounds", true, "8000000", 3, false},
    };
    for (const Play& play : plays) {
        if (play.own) {
            PlayAsOwner();
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(play.what) + ": " + row.what);
            ShareAndRun(play.n, row.queued, row.event);
            ASSERT_EQ(!play.own, m_engine->IsStrangersPlaythrough());
            EXPECT_EQ(play.spins, Spins()) << LogText();
            const std::vector<std::string> lines = LogLinesWith("上限");
            if (play.told) {
                // Both calls stopped; the bound says so once, naming the first.
                EXPECT_EQ(1u, lines.size()) << LogText();
                EXPECT_NE(std::string::npos, lines.empty() ? std::string::npos : lines.front().find(kOverWork))
                    << LogText();
            } else {
                EXPECT_TRUE(lines.empty()) << LogText();
            }
            EXPECT_TRUE(GoesOn()) << LogText();
        }
    }
}

// A slot's own [jump] only moves its position, which it may set on any line of the game anyway: the
// game's lines there run as the game's, as they do where the slot's position stands, for all its
// f.n. A macro the slot starts from there is charged to the slot again, through its own jump.
TEST_F(SlotSetsGoingTest, ASlotsOwnJumpMovesItsPositionAndTheGamesLinesThereRunAsBefore)
{
    ShareAndRun("8000000", Block("jump", {{"label", "spinhere"}}), false);
    ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
    EXPECT_EQ(1, Spins()) << LogText();
    EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
    EXPECT_TRUE(GoesOn()) << LogText();

    CScriptBlock started = Block("spinjump");
    started.SetFromSaveFile(true);
    m_engine->GetCaret().m_queue.push_back(started);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame();
    EXPECT_EQ(1, Spins()) << LogText();
    EXPECT_EQ(1u, LogLinesWith(kOverWork).size()) << LogText();
}

} // namespace vordane::test
