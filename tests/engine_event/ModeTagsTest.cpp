// [automode], [skip], [alreadyread], [hide], [backlog] and [exec]: the settings they leave, the
// mode switches with their events and variables, and the requests served at the next click wait.
#include "tests/engine_event/EventFixture.h"

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/native/stage/CStage.h"

namespace vordane::eventtest {

namespace {

// Reads a script variable as an integer through the engine's variable store; the tests use it on
// the s.status.* values that mirror each mode's state.
int32_t Variable(CVordane& engine, const char* name)
{
    return engine.GetVariables()->GetInt(name);
}

} // namespace

// The second bare [automode] changes nothing: every setting checked below is still the one the
// first tag named.
TEST_F(EventTest, AutomodeSetsOnlyWhatItNames)
{
    Start("[automode allow=1 layer=ind stopbyclick=0 stopbystop=0 syncse=voice,se]\n"
          "[automode]\n");
    CVordane& engine = *m_engine;
    EXPECT_TRUE(engine.IsAutoModeAllowed());
    // The indicator of the automode tag is kept under the empty key of the icon map; the layer
    // value is stored even though the indicator reads as disabled.
    const CVordane::CIconInfo& icon = engine.GetAutoModeIcons()[""];
    EXPECT_FALSE(icon.m_enabled);
    EXPECT_EQ(icon.m_layer, "ind");
    EXPECT_FALSE(EngineTestAccess::AutoModeStopByClick(engine));
    EXPECT_FALSE(EngineTestAccess::AutoModeStopByStop(engine));
    // syncse is split at commas and keeps the order given: "voice,se" gives {"voice", "se"}.
    EXPECT_EQ(engine.GetAutoModeSoundChannels(), (std::vector<std::string>{"voice", "se"}));

    Tag("automode", {{"syncse", ""}, {"allow", "0"}});
    // An empty syncse does not clear the list: it leaves one channel with an empty name.
    EXPECT_EQ(engine.GetAutoModeSoundChannels(), std::vector<std::string>{""});
    EXPECT_FALSE(engine.IsAutoModeAllowed());
    // An empty value is a flag that is on.
    Tag("automode", {{"allow", ""}, {"stopbyclick", ""}});
    EXPECT_TRUE(engine.IsAutoModeAllowed());
    EXPECT_TRUE(EngineTestAccess::AutoModeStopByClick(engine));
}

TEST_F(EventTest, TheAutomodeIndicatorShowsWhileTheModeIsOn)
{
    Start("[lyc id=ind width=10 height=10 color=FFFFFFFF]\n[lyprop id=ind visible=0]\n"
          "[setonautomodein handler=mark what=in]\n[setonautomodeout handler=mark what=out]\n"
          "[automode allow=0 layer=ind]\n[stop]\n");
    CVordane& engine = *m_engine;
    // The script left allow=0, so this direct switch is refused and the mode stays off.
    engine.SetAutoMode(true, false);
    EXPECT_FALSE(engine.IsAutoMode()) << "not allowed";
    // [exec command=automode] turns the mode on despite allow=0, sets s.status.automode to 1 and
    // shows the layer named by layer=.
    Tag("exec", {{"command", "automode"}});
    EXPECT_TRUE(engine.IsAutoMode());
    EXPECT_EQ(Variable(engine, "s.status.automode"), 1);
    EXPECT_TRUE(Node("ind")->IsVisible());
    // Switched off, the named layer hides even when its indicator was disabled meanwhile.
    Tag("automode", {{"allow", "0"}});
    EXPECT_FALSE(engine.IsAutoMode());
    EXPECT_EQ(Variable(engine, "s.status.automode"), 0);
    EXPECT_FALSE(Node("ind")->IsVisible());
    // The in and out handlers run only on the next frame, and the out mark is expected before the
    // in mark even though the mode came on first.
    Next();
    EXPECT_EQ(MarkOrder(), (std::vector<std::string>{"out", "in"})) << LogText();
}

TEST_F(EventTest, ForbiddingSkipsStopsBothSkips)
{
    Start("[setoncommandskipout handler=mark what=commandout]\n[setoncontrolskipout handler=mark what=controlout]\n"
          "[stop]\n");
    CVordane& engine = *m_engine;
    // Both skips are switched on directly so that [skip allow=0] has two modes to end.
    engine.SetCommandSkip(true, false);
    engine.SetControlSkip(true, false);
    ASSERT_TRUE(engine.IsSkipping());
    // One tag both forbids skipping and allows skipping unread text; each setting is checked on
    // its own below.
    Tag("skip", {{"allow", "0"}, {"unread", "1"}});
    EXPECT_FALSE(engine.IsCommandSkip());
    EXPECT_FALSE(engine.IsControlSkip());
    EXPECT_FALSE(engine.IsSkipAllowed());
    EXPECT_TRUE(EngineTestAccess::SkipUnreadAllowed(engine));
    EXPECT_EQ(Variable(engine, "s.status.commandskip"), 0);
    EXPECT_EQ(Variable(engine, "s.status.controlskip"), 0);
    // [exec command=skip] switches the command skip whether allowed or not.
    Tag("exec", {{"command", "skip"}});
    EXPECT_TRUE(engine.IsCommandSkip());
    Tag("exec", {{"command", "skip"}});
    EXPECT_FALSE(engine.IsCommandSkip());
    // A bare [skip] reads as allowed again afterwards, while the unread setting from the earlier
    // tag is kept.
    Tag("skip", {});
    EXPECT_TRUE(engine.IsSkipAllowed());
    EXPECT_TRUE(EngineTestAccess::SkipUnreadAllowed(engine));
    Next();
    // Two command-skip ends are expected, one from allow=0 and one from the second exec toggle,
    // but only one control-skip end.
    EXPECT_EQ(Marks("commandout"), 2) << LogText();
    EXPECT_EQ(Marks("controlout"), 1);
}

TEST_F(EventTest, HideAndBacklogKeepTheirLayerSetsUnlessGivenNewOnes)
{
    // The second [hide allow=1] names no window, so the set {msg, name} from the first tag stays.
    Start("[hide allow=1 window=msg,name]\n[hide allow=1]\n"
          "[backlog allow=0 includefont=0 hide=a,b layer=blind]\n[backlog hide=c]\n");
    CVordane& engine = *m_engine;
    EXPECT_TRUE(EngineTestAccess::HideAllowed(engine));
    EXPECT_EQ(EngineTestAccess::HideLayers(engine), (std::set<std::string>{"msg", "name"}));
    Tag("hide", {{"allow", "0"}, {"window", ""}});
    EXPECT_FALSE(EngineTestAccess::HideAllowed(engine));
    // An empty window value leaves a set holding one empty name, not an empty set.
    EXPECT_EQ(EngineTestAccess::HideLayers(engine), std::set<std::string>{""});

    // The second [backlog] names no allow, yet the back log reads as allowed; includefont and
    // layer still come from the first tag, while hide=c replaces {a, b}.
    EXPECT_TRUE(EngineTestAccess::BackLogAllowed(engine));
    EXPECT_FALSE(EngineTestAccess::BackLogIncludeFont(engine));
    EXPECT_EQ(EngineTestAccess::BackLogHideLayers(engine), std::set<std::string>{"c"});
    EXPECT_FALSE(engine.GetBackLogIcons()[""].m_enabled);
    EXPECT_EQ(engine.GetBackLogIcons()[""].m_layer, "blind");
}

TEST_F(EventTest, ABacklogLayerIsMadeWithoutChangingTheCurrentMessageLayer)
{
    // The same messagelayer given twice must not make a second layer; the map below holds
    // "history" once.
    Start("[chgmsg id=talk]\n[backlog messagelayer=history]\n[backlog messagelayer=history]\n");
    EXPECT_EQ(EngineTestAccess::BackLogLayerName(*m_engine), "history");
    EXPECT_EQ(Stage().m_messageLayers.count("history"), 1u);
    EXPECT_EQ(m_engine->GetMessageLayerName(), "talk");
    // The current message layer is still the text layer of "talk", not only its name.
    EXPECT_EQ(Stage().m_currentMessageLayer, Stage().m_messageLayers["talk"].textLayer);
}

TEST_F(EventTest, ExecRequestsAreServedAtTheNextClickWait)
{
    struct Case {
        const char* command;
        CVordane::STATUS served;
    };
    const Case cases[] = {
        {"hide", CVordane::STATUS_HIDE},
        // No back log keeps pages yet, so it does not open: the click wait stays.
        {"backlog", CVordane::STATUS_CLICK_WAIT},
        {"rclick", CVordane::STATUS_RUN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The script written here is the one the right-click request runs; its "menu" mark proves
        // that it ran.
        Write("rclick.iet", "[mark what=menu]\n[stop]\n");
        // [exec] only records a request; the engine waits one frame before the script goes on to
        // the "next" mark and the click wait.
        Start(std::string("[exec command=") + c.command + "]\n[mark what=next]\n[@]\n");
        // Not allowed by any tag, and still served; the script goes on after one frame.
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
        EXPECT_EQ(Marks("next"), 0);
        Next();
        EXPECT_EQ(Marks("next"), 1) << LogText();
        // The click wait entered in that frame is first examined in the next one.
        Next();
        // Whatever the outcome, each request flag is cleared once the click wait has served it.
        EXPECT_FALSE(EngineTestAccess::HideRequest(*m_engine));
        EXPECT_FALSE(EngineTestAccess::BacklogRequest(*m_engine));
        EXPECT_FALSE(EngineTestAccess::RclickRequest(*m_engine));
        // For rclick the status is not compared; the mark from rclick.iet and the in-rclick state
        // show that the request was served.
        if (c.served == CVordane::STATUS_RUN) {
            EXPECT_EQ(Marks("menu"), 1);
            EXPECT_TRUE(EngineTestAccess::InRclick(*m_engine));
        } else {
            EXPECT_EQ(m_engine->GetStatus(), c.served);
        }
    }
}

TEST_F(EventTest, ExecOfAnythingElseDoesNothing)
{
    // An unknown command and an exec with no command are both passed over; the script still
    // reaches the "next" mark.
    Start("[exec command=dance]\n[exec]\n[mark what=next]\n[stop]\n");
    EXPECT_EQ(Marks("next"), 1);
    EXPECT_FALSE(m_engine->IsAutoMode());
    EXPECT_FALSE(m_engine->IsCommandSkip());
}

TEST_F(EventTest, AlreadyReadTrackingDecidesWhetherUnreadTextStopsTheSkip)
{
    struct Case {
        const char* tracking;
        bool skipsOn;
    };
    const Case cases[] = {{"[alreadyread]", false}, {"[alreadyread mode=0]", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracking);
        // With tracking on, the unread mark stops the skip at once; with mode=0 nothing counts as
        // unread and the skip stays on.
        Start(std::string(c.tracking) + "\n[exec command=skip]\n[mark what=unread]\n[stop]\n");
        EXPECT_EQ(m_engine->IsCommandSkip(), c.skipsOn);
        EXPECT_EQ(m_engine->IsAlreadyReadTracking(), !c.skipsOn);
        // The [alreadyread] tag itself is never tracked.
        EXPECT_EQ(m_engine->GetAlreadyRead()["main.iet"].size(), c.skipsOn ? 0u : 3u);
    }
}

TEST_F(EventTest, TheUnreadBlockThatEndsTheSkipRunsOnceAfterTheEventsHandler)
{
    // The skip's end event runs in a position of its own: the handler first, then, when it was a
    // call, the unread block that ended the skip, once; a jump leaves the block behind.
    struct Case {
        const char* event;
        std::vector<std::string> order;
    };
    // A handler runs inline; a call runs out and out2, returns, then runs the unread block; a jump
    // never comes back to it.
    const Case cases[] = {
        {"handler=mark what=out", {"out", "unread", "after"}},
        {"label=out call=1", {"out", "out2", "unread", "after"}},
        {"label=out", {"out", "out2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        Start(std::string("[setoncommandskipout ") + c.event + "]\n[exec command=skip]\n[mark what=unread]\n" +
              "[mark what=after]\n[stop]\n*out\n[mark what=out]\n[mark what=out2]\n[return]\n");
        EXPECT_FALSE(m_engine->IsCommandSkip());
        EXPECT_EQ(MarkOrder(), c.order) << LogText();
    }
}

TEST_F(EventTest, TheUnreadBlockThatEndsTheSkipIsMarkedReadOnlyWhenItRuns)
{
    // Whatever the skip's end event does, the block that ended the skip reads as unread when it
    // runs; a handler that jumps away leaves it unread, so the next skip stops there again.
    struct Case {
        const char* event;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"", {"unread", "after"}},
        {"handler=mark what=out", {"out", "unread", "after"}},
        {"label=out call=1", {"out", "unread", "after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // f.seen copies s.status.alreadyread at the moment the block runs, so 0 shows that the
        // block read as unread.
        Start(std::string("[setoncommandskipout ") + c.event + "]\n[exec command=skip]\n" +
              "[var name=f.seen data=$s.status.alreadyread]\n[mark what=unread]\n[mark what=after]\n[stop]\n" +
              "*out\n[mark what=out]\n[return]\n");
        // One more frame lets any queued end event and the returned-to block finish before the
        // checks.
        Next();
        EXPECT_FALSE(m_engine->IsCommandSkip());
        EXPECT_EQ(MarkOrder(), c.order) << LogText();
        EXPECT_EQ(m_engine->GetVariables()->GetInt("f.seen"), 0) << LogText();
    }

    // The jump leaves the block behind, unread: the second skip, with a call this time, stops at it.
    Start("[setoncommandskipout label=away]\n[exec command=skip]\n*again\n[mark what=unread]\n[stop]\n"
          "*away\n[mark what=away]\n[setoncommandskipout label=out call=1]\n[exec command=skip]\n"
          "[jump label=again]\n*out\n[mark what=out]\n[return]\n");
    // Two frames follow, since the script ends the skip twice: first with a jump to *away, then
    // with a call after the jump to *again.
    Next();
    Next();
    EXPECT_FALSE(m_engine->IsCommandSkip());
    EXPECT_EQ(MarkOrder(), (std::vector<std::string>{"away", "out", "unread"})) << LogText();
}

TEST_F(EventTest, ResetRestoresTheModeSettings)
{
    // Every mode setting, a key handler, an engine event and a tween set still being filled are
    // left behind for [reset] to undo.
    Start("[automode allow=1 layer=ind stopbyclick=0 syncse=se]\n[skip unread=1]\n[hide allow=1 window=w]\n"
          "[backlog allow=1 messagelayer=history hide=h layer=bl]\n[setonpush key=13 label=x]\n"
          "[setonhidein label=x]\n[tweenset]\n[lytween id=! param=left from=0 to=10 time=10]\n"
          "[exec command=skip]\n[reset]\n");
    CVordane& engine = *m_engine;
    EXPECT_FALSE(engine.IsCommandSkip());
    EXPECT_EQ(engine.GetVariables()->GetInt("s.status.commandskip"), 0);
    EXPECT_FALSE(engine.IsAutoModeAllowed());
    EXPECT_TRUE(engine.GetAutoModeIcons().empty());
    EXPECT_TRUE(engine.GetAutoModeSoundChannels().empty());
    // stopbyclick, turned off above, comes back on: reset restores defaults rather than clearing
    // every flag.
    EXPECT_TRUE(EngineTestAccess::AutoModeStopByClick(engine));
    EXPECT_FALSE(EngineTestAccess::HideAllowed(engine));
    EXPECT_TRUE(EngineTestAccess::HideLayers(engine).empty());
    EXPECT_FALSE(EngineTestAccess::BackLogAllowed(engine));
    // The back-log message layer name falls back to "backlog", not to an empty name.
    EXPECT_EQ(EngineTestAccess::BackLogLayerName(engine), "backlog");
    EXPECT_TRUE(EngineTestAccess::BackLogHideLayers(engine).empty());
    EXPECT_TRUE(engine.GetBackLogIcons().empty());
    EXPECT_TRUE(engine.GetKeyPushHandlers().empty());
    EXPECT_TRUE(engine.EngineEvent(CVordane::EVENT_HIDE_IN).GetTagName().empty());
    // Skipping unread text is not a reset setting.
    EXPECT_TRUE(EngineTestAccess::SkipUnreadAllowed(engine));
    // The set being filled is gone: a later tween runs at once.
    Tag("lytween", {{"id", "!"}, {"param", "left"}, {"from", "5"}, {"to", "10"}, {"time", "10"}});
    EXPECT_EQ(Stage().m_rootLayer->GetX(), 5);
}

TEST_F(EventTest, ASaveKeepsTheModeSettingsAndTheEventBlocks)
{
    Start("[automode allow=1 layer=ind stopbyclick=0 syncse=voice,se]\n[skip unread=1]\n[alreadyread mode=0]\n"
          "[hide allow=1 window=w]\n[backlog allow=1 includefont=0 messagelayer=history hide=h layer=bl]\n"
          "[setonpush key=13 label=x]\n[setonbacklogin handler=mark]\n[stop]\n");
    // Save and Load report failure as true, so false means success.
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot.dat", false));
    // A reset between save and load makes every value checked below one that only the load could
    // have restored.
    Tag("reset", {});
    ASSERT_FALSE(m_engine->IsAutoModeAllowed());
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot.dat"));

    CVordane& engine = *m_engine;
    EXPECT_TRUE(engine.IsAutoModeAllowed());
    EXPECT_EQ(engine.GetAutoModeIcons()[""].m_layer, "ind");
    EXPECT_EQ(engine.GetAutoModeSoundChannels(), (std::vector<std::string>{"voice", "se"}));
    EXPECT_FALSE(EngineTestAccess::AutoModeStopByClick(engine));
    EXPECT_TRUE(EngineTestAccess::SkipUnreadAllowed(engine));
    EXPECT_FALSE(engine.IsAlreadyReadTracking());
    EXPECT_EQ(EngineTestAccess::HideLayers(engine), std::set<std::string>{"w"});
    EXPECT_TRUE(EngineTestAccess::BackLogAllowed(engine));
    EXPECT_FALSE(EngineTestAccess::BackLogIncludeFont(engine));
    EXPECT_EQ(EngineTestAccess::BackLogLayerName(engine), "history");
    EXPECT_EQ(EngineTestAccess::BackLogHideLayers(engine), std::set<std::string>{"h"});
    EXPECT_EQ(engine.GetBackLogIcons()[""].m_layer, "bl");
    EXPECT_EQ(engine.GetKeyPushHandlers().size(), 1u);
    // The engine event comes back as the same tag and handler that the script set.
    EXPECT_EQ(Describe(engine.EngineEvent(CVordane::EVENT_BACKLOG_IN)), "setonbacklogin handler=mark");
}

} // namespace vordane::eventtest
