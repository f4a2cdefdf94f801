// Wait states, event blocks and the automatic and skip modes.
#include "tests/support/EngineTest.h"

#include <filesystem>

#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/native/stage/CStage.h"

namespace vordane::test {

namespace {

// Builds the event blocks the tests hand to the engine. Each pair sets one parameter, so a
// repeated key keeps its last value. An empty list gives a block with neither a target nor a
// handler, which the "no target, no handler" case expects to succeed and do nothing.
CScriptBlock Event(std::initializer_list<std::pair<const char*, const char*>> params)
{
    // As [setonclick] on the first line of main.iet makes it.
    CScriptBlock block("setonclick", 1);
    block.SetSourceFile("main.iet");
    for (const auto& param : params) {
        block.GetParams()[param.first] = param.second;
    }
    return block;
}

} // namespace

TEST_F(EngineTest, TimedWaitsCompareWrapSafelyOnTheMillisecondClock)
{
    struct Case {
        uint32_t until;
        uint32_t now;
        bool over;
    };
    // The expected results match a signed difference of now minus until, with the wait over only
    // when it is above zero. At 5000 against 5000 the difference is 0, so the wait holds. At 0x10
    // against 0xFFFFFFF0 the difference is 0x20 = 32, so the wait is over. At 0xFFFFFFF0 against
    // 0x10 it is -32 as a signed value, so the wait holds.
    const Case cases[] = {
        {5000, 4999, false},
        {5000, 5000, false},
        {5000, 5001, true},
        // The clock wrapped after the wait began.
        {0xFFFFFFF0u, 0x10u, true},
        // The wait ends after the wrap: a plain comparison would end it at once.
        {0x10u, 0xFFFFFFF0u, false},
    };
    // Once the wait ends, the script's single line runs and the script reaches its end, which
    // shows up as STATUS_EXIT.
    Write("main.iet", "[macrodel file=after]\n");
    for (const Case& c : cases) {
        // Each case gets a fresh engine, so no status or deadline from the previous case carries
        // over.
        m_engine.reset();
        ASSERT_FALSE(Boot());
        m_engine->SetStatus(CVordane::STATUS_WAIT);
        // The deadline is set directly instead of through [wait], so values right at the wrap can
        // be tried.
        m_engine->GetCaret().m_waitUntil = c.until;
        Frame(c.now);
        EXPECT_EQ(c.over ? CVordane::STATUS_EXIT : CVordane::STATUS_WAIT, m_engine->GetStatus())
            << c.until << " at " << c.now;
    }
}

// A [wait] counts from the moment its tag runs: work done earlier in the same frame (a slow Lua
// hook, a long run of tags) does not shorten it.
TEST_F(EngineTest, TimedWaitCountsFromItsTagNotFromTheFrame)
{
    // Both amounts of work must give the same bounds below, measured from the clock after the tag
    // and not from the frame's start.
    for (const uint32_t work : {0u, 200u}) {
        SCOPED_TRACE(std::to_string(work) + " ms of work before the tag");
        m_engine.reset();
        Write("main.iet", "[work]\n[wait time=1000]\n[macrodel file=after]\n");
        MakeEngine();
        platform::VirtualClock& clock = *m_clock;
        // The tag moves the virtual clock forward inside the frame, the way slow work would. The
        // clock is captured by reference and the amount by value.
        EngineTestAccess::Tags(*m_engine)["work"] = [&clock, work](CScriptBlock&, bool) { clock.Advance(work); };
        ASSERT_FALSE(m_engine->Boot());
        Frame(m_now + 16);
        ASSERT_EQ(CVordane::STATUS_WAIT, m_engine->GetStatus());
        // The clock as left by the frame: the moment the [wait] tag ran, after the simulated work.
        const uint32_t tagRan = m_clock->Now();
        // Frames 16 ms apart from the end of that frame on, until the wait is over.
        for (uint32_t now = tagRan + 16; m_engine->GetStatus() == CVordane::STATUS_WAIT && now < tagRan + 3000;
             now += 16) {
            // The 3000 ms cap on the loop ends the test instead of looping forever if the wait
            // never ends.
            Frame(now);
        }
        EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
        // The wait ends strictly after 1000 ms and within one 16 ms step of it. With steps of 16,
        // the first frame past tagRan + 1000 is at tagRan + 1008.
        EXPECT_GT(m_now - tagRan, 1000u);
        EXPECT_LE(m_now - tagRan, 1016u);
    }
}

TEST_F(EngineTest, StatusesWithoutWorkEndTheFramesInterpreting)
{
    Write("main.iet", "[macrodel file=next]\n");
    // Back log, video and HTTP have nothing open yet: their waits end at once, returning to the
    // status they interrupted. The others hold the script.
    const std::pair<int32_t, bool> cases[] = {
        {6, true}, {7, true}, {8, true}, {9, false}, {10, false}, {11, false}, {12, false}, {42, false}, {-1, false},
    };
    for (const auto& c : cases) {
        m_engine.reset();
        m_log.clear();
        ASSERT_FALSE(Boot());
        m_engine->GetCaret().m_status = static_cast<CVordane::STATUS>(c.first);
        // Even the statuses that end at once log nothing in this frame, because ending them also
        // ends the frame's interpreting. The script line runs in the next frame.
        Frame(2000);
        EXPECT_TRUE(m_log.empty()) << c.first;
        Frame(2016);
        // When the status holds, it is compared against the raw integer that was forced into the
        // caret.
        EXPECT_EQ(c.second ? CVordane::STATUS_EXIT : c.first, m_engine->GetStatus()) << c.first;
        EXPECT_EQ(c.second, !m_log.empty()) << c.first;
    }
}

TEST_F(EngineTest, StopWaitsUntilAnEventBlockMovesTheScript)
{
    // The line after [stop] must never run: the event block's jump to *go skips it.
    Write("main.iet", "[stop]\n[macrodel file=notyet]\n*go\n[macrodel file=moved]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    Frame(2016);
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_TRUE(LogLinesWith("notyet").empty());
    // RunEventBlock returns false on success and true on failure, as the empty and missing-target
    // cases below show. The jump takes effect in the next frame.
    EXPECT_FALSE(m_engine->RunEventBlock(Event({{"label", "go"}})));
    Frame(2032);
    EXPECT_EQ(1u, LogLinesWith("moved").size()) << LogText();
    EXPECT_TRUE(LogLinesWith("notyet").empty());
}

TEST_F(EngineTest, EventBlocksJumpCallOrRunTheirHandler)
{
    struct Case {
        const char* what;
        CScriptBlock block;
        bool fails;
        std::size_t stackDepth;
        const char* firstTrace;
    };
    // A depth of 1 means the block was called rather than jumped to. Trace lines get two spaces of
    // indent per call level, so depth 1 shows as "  main.iet(5)".
    const Case cases[] = {
        {"empty", CScriptBlock(), true, 0, nullptr},
        {"no target, no handler", Event({}), false, 0, nullptr},
        {"jump", Event({{"label", "target"}}), false, 0, "main.iet(5): macrodel file=\"target\""},
        {"call 0 jumps", Event({{"label", "target"}, {"call", "0"}}), false, 0, "main.iet(5): macrodel file=\"target\""},
        {"call 1 calls", Event({{"label", "target"}, {"call", "1"}}), false, 1,
         "  main.iet(5): macrodel file=\"target\""},
        {"missing label", Event({{"label", "nowhere"}}), true, 0, nullptr},
        {"missing file", Event({{"file", "none.iet"}}), true, 0, nullptr},
        // The handler's block tells the place of the tag that set the event.
        {"handler at target", Event({{"label", "target"}, {"handler", "macrodel"}}), false, 0,
         "main.iet(1): macrodel handler=\"macrodel\" label=\"target\""},
        {"handler in the current file", Event({{"handler", "macrodel"}, {"file", ""}}), false, 0,
         "main.iet(1): macrodel file=\"\" handler=\"macrodel\""},
        // A subroutine of its own, one level down.
        {"handler alone", Event({{"handler", "macrodel"}}), false, 1,
         "  main.iet(1): macrodel handler=\"macrodel\""},
    };
    Write("main.iet", "[stop]\n[macrodel file=after-stop]\n[exit]\n*target\n[macrodel file=target]\n[stop]\n");
    for (const Case& c : cases) {
        m_engine.reset();
        m_log.clear();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        // The log is cleared after the first frame, so m_log[0] is the first line the event block
        // caused. The failing cases must leave it empty.
        m_log.clear();
        // Failing blocks must also leave the call stack at depth 0, so a bad label or file pushes
        // nothing.
        EXPECT_EQ(c.fails, m_engine->RunEventBlock(c.block)) << c.what;
        EXPECT_EQ(c.stackDepth, m_engine->GetCallStack().size()) << c.what;
        Frame(2016);
        if (c.firstTrace == nullptr) {
            EXPECT_TRUE(m_log.empty()) << c.what << "\n" << LogText();
        } else {
            ASSERT_FALSE(m_log.empty()) << c.what;
            EXPECT_EQ(c.firstTrace, m_log[0]) << c.what;
        }
    }
}

TEST_F(EngineTest, HandlerOnlyEventClosesItsOwnScopeAndResumesTheWait)
{
    // [hold] is found as the *hold label in macro.iet, and its who attribute becomes the macro's
    // variable.
    Write("main.iet", "[hold who=mine]\n");
    Write("macro.iet", "*hold\n[stop]\n[macrodel file=$who]\n[return]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    // The variable is checked before the event, so the check after the event shows the handler's
    // scope left it untouched.
    ASSERT_EQ("mine", m_engine->GetVariables()->GetText("who"));

    EXPECT_FALSE(m_engine->RunEventBlock(Event({{"handler", "macrodel"}, {"data", "$who"}})));
    Frame(2016);
    // Like every call the subroutine has a scope of its own, so the macro's variable is not
    // seen there; its return closes that scope and leaves the macro's in place.
    EXPECT_EQ(1u, LogLinesWith("    main.iet(1): macrodel data=\"$who\"(0) handler=\"macrodel\"").size()) << LogText();
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_EQ("mine", m_engine->GetVariables()->GetText("who"));
    // The one level left is the [hold] macro call, still stopped at its [stop].
    EXPECT_EQ(1u, m_engine->GetCallStack().size());
}

TEST_F(EngineTest, ModeSwitchesRunTheirEventBlocksOnlyOnChange)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    const std::pair<CVordane::ENGINE_EVENT, const char*> events[] = {
        {CVordane::EVENT_AUTOMODE_IN, "ai"},      {CVordane::EVENT_AUTOMODE_OUT, "ao"},
        {CVordane::EVENT_COMMANDSKIP_IN, "ci"},   {CVordane::EVENT_COMMANDSKIP_OUT, "co"},
        {CVordane::EVENT_CONTROLSKIP_IN, "ti"},   {CVordane::EVENT_CONTROLSKIP_OUT, "to"},
    };
    for (const auto& event : events) {
        // Each event gets a handler-only block whose "which" parameter names it, so the queues
        // show which events fired and in what order.
        m_engine->EngineEvent(event.first) = Event({{"handler", "macrodel"}, {"which", event.second}});
    }
    // The handlers queued since the last look, first event first: each handler-only event
    // pushes the position it interrupted, so they are found from the bottom of the call stack
    // up. The subroutine positions are then returned from.
    auto fired = [this]() {
        std::string names;
        auto collect = [&names](const CVordane::CCaret& caret) {
            for (const CScriptBlock& block : caret.m_queue) {
                names += block.GetParams().at("which");
            }
        };
        for (const CVordane::CCaret& caret : m_engine->GetCallStack()) {
            collect(caret);
        }
        collect(m_engine->GetCaret());
        // Return is called until it reports failure, which unwinds every position the handler-only
        // events pushed.
        while (!m_engine->Return()) {
        }
        // The bottom caret's queue is cleared, so the next call reports only events raised after
        // this one.
        m_engine->GetCaret().m_queue.clear();
        return names;
    };

    // The second argument forces the switch. Without it, automatic mode is refused here and no
    // event fires.
    m_engine->SetAutoMode(true, false);
    EXPECT_FALSE(m_engine->IsAutoMode()) << "not allowed";
    EXPECT_EQ("", fired());
    m_engine->SetAutoMode(true, true);
    EXPECT_TRUE(m_engine->IsAutoMode());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.status.automode"));
    EXPECT_EQ("ai", fired());
    // Asking for the mode it is already in raises no event.
    m_engine->SetAutoMode(true, true);
    EXPECT_EQ("", fired()) << "no change, no event";

    m_engine->SetCommandSkip(true, false);
    m_engine->SetControlSkip(true, false);
    EXPECT_TRUE(m_engine->IsSkipping());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.status.controlskip"));
    // The ci and ti events from switching both skips on are discarded here.
    fired();
    // Disallowing skipping turns both skips off, firing command skip's event before control
    // skip's.
    m_engine->SetSkipAllowed(false);
    EXPECT_FALSE(m_engine->IsSkipping());
    EXPECT_EQ("coto", fired());
    EXPECT_EQ(0, m_engine->GetVariables()->GetInt("s.status.commandskip"));
    m_engine->SetCommandSkip(true, false);
    EXPECT_FALSE(m_engine->IsCommandSkip()) << "skipping not allowed";
    m_engine->SetCommandSkip(true, true);
    EXPECT_TRUE(m_engine->IsCommandSkip()) << "forced";
    EXPECT_FALSE(m_engine->IsSkipping()) << "a forced skip still needs skipping allowed";
}

TEST_F(EngineTest, ClickWaitEndsWhileSkippingAndAutomaticModeAdvancesAfterItsDelay)
{
    Write("main.iet", "[macrodel file=after]\n[stop]\n");
    ASSERT_FALSE(Boot());
    // Skipping unread blocks is allowed, so the command skip is not ended by the unread-block rule
    // shown in the next test.
    EngineTestAccess::SkipUnreadAllowed(*m_engine) = true;
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    m_engine->SetCommandSkip(true, false);
    Frame(2000);
    EXPECT_EQ(1u, LogLinesWith("after").size());
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());

    m_engine.reset();
    m_log.clear();
    ASSERT_FALSE(Boot());
    // With a delay of 300, a click wait entered in the frame at 2000 gets the deadline 2000 + 300
    // = 2300. Like a timed wait, it advances only after that, at 2301.
    m_engine->GetVariables()->SetInt("s.automodewait", 300);
    m_engine->SetAutoMode(true, true);
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    Frame(2000);
    EXPECT_EQ(2300u, m_engine->GetCaret().m_waitUntil);
    Frame(2300);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Frame(2301);
    EXPECT_EQ(1u, LogLinesWith("after").size());

    // Switching the mode off in a click wait cancels the pending advance.
    m_engine.reset();
    ASSERT_FALSE(Boot());
    m_engine->SetAutoMode(true, true);
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    Frame(2000);
    m_engine->SetAutoMode(false, false);
    // A deadline of 0 is how the cancelled advance shows. Even a frame at 5000 must then leave the
    // click wait in place.
    EXPECT_EQ(0u, m_engine->GetCaret().m_waitUntil);
    Frame(5000);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
}

TEST_F(EngineTest, UnreadBlockEndsTheCommandSkip)
{
    // By default the command skip is dropped on reaching a block not read before. With the unread
    // skip allowed, it keeps going.
    Write("main.iet", "[macrodel file=a]\n[stop]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetCommandSkip(true, false);
    Frame(2000);
    EXPECT_FALSE(m_engine->IsCommandSkip());

    m_engine.reset();
    ASSERT_FALSE(Boot());
    EngineTestAccess::SkipUnreadAllowed(*m_engine) = true;
    m_engine->SetCommandSkip(true, false);
    Frame(2000);
    EXPECT_TRUE(m_engine->IsCommandSkip());
}

TEST_F(EngineTest, WaitsStoreChangedSystemDataAndExitForcesIt)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    // A g. variable belongs to the global data stored in saveg.dat.
    m_engine->GetVariables()->SetInt("g.progress", 1);
    Frame(2000);
    EXPECT_TRUE(Exists("save/saveg.dat")) << "entering [stop] stores changed global data";
    // The file is removed so the next write can be seen.
    std::filesystem::remove(m_saveDirectory + "/saveg.dat");
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    EXPECT_FALSE(Exists("save/saveg.dat")) << "nothing changed since";
    // The exit status stores the data even though nothing changed since the last write.
    m_engine->SetStatus(CVordane::STATUS_EXIT);
    EXPECT_TRUE(Exists("save/saveg.dat"));

    // Nothing changes the status while a save is loading.
    m_engine->GetCaret().m_status = CVordane::STATUS_LOADING;
    m_engine->SetStatus(CVordane::STATUS_RUN);
    EXPECT_EQ(CVordane::STATUS_LOADING, m_engine->GetStatus());
}

TEST_F(EngineTest, HideRequestRunsTheHideEventAndWaits)
{
    Write("main.iet", "[stop]\n[macrodel file=never]\n*shown\n[macrodel file=hidden]\n[return]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    // call=1 makes the hide event a subroutine, so the hidden position is pushed and returned to.
    m_engine->EngineEvent(CVordane::EVENT_HIDE_IN) = Event({{"label", "shown"}, {"call", "1"}});
    EngineTestAccess::HideRequest(*m_engine) = true;
    // Hiding ends the frame; the called event block runs in the next one.
    Frame(2016);
    // The one stack level is the called hide block, which has not run yet.
    EXPECT_EQ(1u, m_engine->GetCallStack().size());
    Frame(2032);
    EXPECT_EQ(1u, LogLinesWith("hidden").size()) << LogText();
    // The called block returned into the hidden position, which waits for the show action.
    EXPECT_EQ(CVordane::STATUS_HIDE, m_engine->GetStatus());
    // The status stays hidden across frames, and the line after [stop] is never reached.
    Frame(2048);
    EXPECT_EQ(CVordane::STATUS_HIDE, m_engine->GetStatus());
    EXPECT_TRUE(LogLinesWith("never").empty());
}

TEST_F(EngineTest, RightClickScriptRequestCallsAndLeavesIt)
{
    Write("main.iet", "[stop]\n");
    Write("rclick.iet", "[macrodel file=menu]\n[stop]\n*leave\n[macrodel file=leaving]\n[return]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    // The first request calls rclick.iet one level down, so its trace has two spaces of indent.
    EngineTestAccess::RclickRequest(*m_engine) = true;
    Frame(2016);
    EXPECT_EQ(1u, LogLinesWith("  rclick.iet(1): macrodel file=\"menu\"").size()) << LogText();
    EXPECT_TRUE(EngineTestAccess::InRclick(*m_engine));
    // A second request while inside the right-click script runs its *leave part, whose [return]
    // goes back to main.iet's stop.
    EngineTestAccess::RclickRequest(*m_engine) = true;
    Frame(2032);
    EXPECT_EQ(1u, LogLinesWith("leaving").size()) << LogText();
    EXPECT_FALSE(EngineTestAccess::InRclick(*m_engine));
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_EQ("main.iet", m_engine->GetCaret().m_file);

    // Without the script the request is simply used up.
    std::filesystem::remove(m_directory + "/rclick.iet");
    m_engine.reset();
    ASSERT_FALSE(Boot());
    Frame(2000);
    EngineTestAccess::RclickRequest(*m_engine) = true;
    Frame(2016);
    EXPECT_FALSE(EngineTestAccess::InRclick(*m_engine));
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
}

TEST_F(EngineTest, LayerFadesRunOneSecondAndFinishTheRunningFadeFirst)
{
    Write("main.iet", "[stop]\n");
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    CStage& stage = *m_engine->GetStage();
    // The layer is attached to the stage's root under a dotted name and found again by that name.
    stage.m_rootLayer->SetChild("window.frame",
                                std::make_shared<CVordaneLayer>(stage.m_surfaceCache, stage.m_layerFactory->Create()));
    stage.EndTransition();
    const auto node = stage.m_rootLayer->FindChild("window.frame");
    ASSERT_TRUE(node);

    m_engine->FadeOutLayer("window.frame");
    // The fade starts counting at the frame at 2000, so at 2500 it is about halfway and alpha lies
    // strictly between 0 and 255.
    Frame(2000);
    Frame(2500);
    EXPECT_GT(node->GetAlpha(), 0);
    EXPECT_LT(node->GetAlpha(), 255);
    // Fading in while the fade-out runs: the fade-out jumps to its end, then 0 -> 255.
    m_engine->FadeInLayer("window.frame");
    EXPECT_EQ(0, node->GetAlpha());
    EXPECT_TRUE(node->IsVisible());
    // The fade-in starts at the frame at 2516 and is done by 3516, one second later.
    Frame(2516);
    Frame(3516);
    EXPECT_EQ(255, node->GetAlpha());
    // The tween reports itself finished only in the frame after it reaches its end.
    Frame(3532);
    EXPECT_FALSE(std::dynamic_pointer_cast<CVordaneLayer>(node)->IsTweening());

    m_engine->FadeOutLayer("window.frame");
    Frame(3600);
    // 4700 is more than one second after 3600, so the fade-out has reached alpha 0.
    Frame(4700);
    EXPECT_EQ(0, node->GetAlpha());
    EXPECT_TRUE(node->IsVisible()) << "a faded-out layer stays visible at alpha 0";

    // Fades on names that match no layer are expected to do nothing and not fail.
    m_engine->FadeInLayer("no.such.layer");
    m_engine->FadeOutLayer("no.such.layer");
}

} // namespace vordane::test
