// Layer mouse events, key pushes and engine events through [lyevent] and the seton.../delon...
// tags: which handler a click or a rollover reaches, when a block runs or waits, where its label
// is looked for, and what each tag leaves in a layer's records.
#include "tests/engine_event/EventFixture.h"

#include "classes/common/graphics/CLayerSet.h"
#include "classes/native/stage/CStage.h"

namespace vordane::eventtest {

namespace {

// Two 100 x 100 opaque layers at the top-left corner, b over a, shown.
const char* const kTwoLayers =
    "[lyc id=a width=100 height=100 color=FFFFFFFF]\n"
    "[lyc id=b width=100 height=100 color=FFFFFFFF]\n";

} // namespace

TEST_F(EventTest, AClickOrRolloverReachesTheTopLayerOnlyUnlessItLetsItThrough)
{
    // Per case: the event kind, the penetration attribute put on the upper layer b (empty means
    // none), and how often the lower layer a's handler must run.
    struct Case {
        const char* event;
        const char* upperPenetration;
        int32_t lowerRuns;
    };
    const Case cases[] = {
        {"click", "", 0},
        {"click", " penetration=0", 0},
        {"click", " penetration=1", 1},
        {"rollover", "", 0},
        {"rollover", " penetration=1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + c.upperPenetration);
        // The mouse carries over from the previous case; putting it outside both layers makes the
        // move to (50, 50) a fresh entry.
        m_mouse.mouse = CPoint(-1000, -1000);
        const std::string seton = std::string("[seton") + c.event;
        // b is made after a, so it is the upper layer at the point; both get a handler for the
        // same event.
        Start(std::string(kTwoLayers) + seton + " id=a handler=mark what=a]\n" + seton +
              " id=b handler=mark what=b" + c.upperPenetration + "]\n[flip]\n[stop]\n");
        if (std::string(c.event) == "click") {
            Click(50, 50);
        } else {
            MoveMouse(50, 50);
        }
        EXPECT_EQ(Marks("b"), 1) << LogText();
        EXPECT_EQ(Marks("a"), c.lowerRuns) << LogText();
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    }
}

// Layers without width or height have no pixel to hit, even clipped or scaled to cover the
// point: the click goes on to the layer under them.
TEST_F(EventTest, AnEmptyLayerIsNeverHit)
{
    // flat has height 0 but a y scale that would stretch it, thin has width 0 but a clip over the
    // point; the click also moves the mouse there, so neither flat's click nor thin's rollover may
    // run.
    Start(std::string(kTwoLayers) +
          "[lyc id=flat width=100 height=0 color=FFFFFFFF]\n"
          "[lyc id=thin width=0 height=100 color=FFFFFFFF]\n"
          "[lyprop id=flat yscale=10000]\n"
          "[lyprop id=thin clip=0,0,100,100]\n"
          "[setonclick id=a handler=mark what=a]\n"
          "[setonclick id=b handler=mark what=b]\n"
          "[setonclick id=flat handler=mark what=flat]\n"
          "[setonrollover id=thin handler=mark what=thin]\n"
          "[flip]\n[stop]\n");
    Click(50, 50);
    EXPECT_EQ(MarkOrder(), std::vector<std::string>{"b"}) << LogText();
}

TEST_F(EventTest, OneClickAndOneRolloverAreTakenEveryFrame)
{
    Start(std::string(kTwoLayers) +
          "[setonclick id=b handler=mark what=click]\n"
          "[setonrollover id=a handler=mark what=rollover]\n"
          "[flip]\n[stop]\n");
    // The mouse arrives with the button down: a rollover and a click in the same frame.
    m_mouse.mouse = CPoint(10, 10);
    m_mouse.pressed = true;
    // One frame with the button down; pressed is cleared without a frame, so the Click below is a
    // fresh press.
    Next();
    m_mouse.pressed = false;
    EXPECT_EQ(Marks("click"), 1);
    EXPECT_EQ(Marks("rollover"), 1);
    // The next frame takes a click again.
    Click(20, 20);
    EXPECT_EQ(Marks("click"), 2) << LogText();
}

TEST_F(EventTest, EventsDuringATransitionWaitForItsEndAndRunNewestFirst)
{
    // Each tween's handler comes due while the 1000 ms transition still runs, a's after 100 ms and
    // b's after 200 ms, so both must wait.
    Start(std::string(kTwoLayers) +
          "[lytween id=a param=left from=0 to=10 time=100 handler=mark what=older]\n"
          "[lytween id=b param=left from=0 to=10 time=200 handler=mark what=newer]\n"
          "[trans type=1 time=1000]\n"
          "[mark what=after]\n[stop]\n");
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_TRANSITION);
    // Frames of 16 ms until the next one would reach the transition's end, so the transition is
    // still running when the loop stops.
    for (uint32_t end = m_now + 1000; m_now + 16 < end;) {
        Next();
    }
    EXPECT_TRUE(MarkOrder().empty()) << LogText();
    EXPECT_EQ(m_engine->GetPendingEvents().size(), 2u);
    // One frame 100 ms later passes the transition's end and releases both waiting blocks.
    Frame(m_now + 100);
    // The newer block runs first and so lies under the older one: each runs its tag as a
    // subroutine, so the older tag comes first, then the newer, then the script goes on.
    EXPECT_EQ(MarkOrder(), (std::vector<std::string>{"older", "newer", "after"})) << LogText();
    EXPECT_TRUE(m_engine->GetPendingEvents().empty());
}

TEST_F(EventTest, QueuedJumpsLeaveTheScriptWhereTheOldestEventPoints)
{
    // The same two events as jumps to labels; 40 frames of 16 ms (640 ms) pass the 500 ms
    // transition, and since the newer runs first, the older jump is taken last and only *older's
    // mark runs.
    Start(std::string(kTwoLayers) +
          "[lytween id=a param=left from=0 to=10 time=100 label=older]\n"
          "[lytween id=b param=left from=0 to=10 time=200 label=newer]\n"
          "[trans type=1 time=500]\n[stop]\n"
          "*older\n[mark what=older]\n[stop]\n"
          "*newer\n[mark what=newer]\n[stop]\n");
    for (int i = 0; i < 40; ++i) {
        Next();
    }
    EXPECT_EQ(MarkOrder(), std::vector<std::string>{"older"}) << LogText();
}

TEST_F(EventTest, ALabelIsLookedForWhereTheTagSaysSoAtFiringTime)
{
    struct Case {
        const char* registration;
        const char* expected;
    };
    // [setonclick] remembers the script that registered it; [lyevent] keeps no file.
    const Case cases[] = {
        {"[setonclick id=a label=hit]", "main"},
        {"[lyevent id=a type=click mode=init label=hit]", "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registration);
        // other.iet has its own *hit after a [stop], so the mark that runs tells which file the
        // label was found in.
        Write("other.iet", "[stop]\n*hit\n[mark what=other]\n[stop]\n");
        Start(std::string("[lyc id=a width=100 height=100 color=FFFFFFFF]\n") + c.registration +
              "\n[flip]\n[jump file=other.iet]\n*hit\n[mark what=main]\n[stop]\n");
        ASSERT_EQ(m_engine->GetCaret().m_file, "other.iet");
        Click(50, 50);
        EXPECT_EQ(MarkOrder(), std::vector<std::string>{c.expected}) << LogText();
    }
}

TEST_F(EventTest, EachEventTagLeavesTheRecordsThatRebuildTheLayer)
{
    struct Case {
        const char* what;
        std::vector<std::map<std::string, std::string>> tags;
        std::vector<std::string> records;
    };
    using Params = std::map<std::string, std::string>;
    // Params is a std::map, so each tag's parameters come in name order; the expected records list
    // theirs in that order too, as lyc shows.
    const Params init = {{"id", "a"}, {"type", "click"}, {"mode", "init"}, {"label", "x"}};
    const Params initAgain = {{"id", "a"}, {"type", "click"}, {"mode", "init"}, {"label", "y"}};
    const Params initRollover = {{"id", "a"}, {"type", "rollover"}, {"mode", "init"}, {"label", "z"}};
    const Params reset = {{"id", "a"}, {"type", "click"}, {"mode", "reset"}};
    const Params disable = {{"id", "a"}, {"type", "click"}, {"mode", "disable"}};
    const Params enable = {{"id", "a"}, {"type", "click"}, {"mode", "enable"}};
    const std::string lyc = "lyc color=FFFFFFFF height=100 id=a width=100";
    // Each case's tags run in turn on a fresh engine with layer a, and records is a's whole list
    // afterwards, always led by the lyc that made it; in the unknown case the second tag has no
    // mode at all, and neither tag leaves a record.
    const Case cases[] = {
        {"init twice keeps the second", {init, initAgain}, {lyc, "lyevent id=a label=y mode=init type=click"}},
        {"reset forgets the type", {init, initRollover, reset}, {lyc, "lyevent id=a label=z mode=init type=rollover"}},
        {"disable is recorded once", {init, disable, disable},
         {lyc, "lyevent id=a label=x mode=init type=click", "lyevent id=a mode=disable type=click"}},
        {"enable drops the disable", {init, disable, enable}, {lyc, "lyevent id=a label=x mode=init type=click"}},
        {"an unknown type or mode", {{{"id", "a"}, {"type", "wheel"}, {"mode", "init"}}, {{"id", "a"}, {"type", "click"}}},
         {lyc}},
        {"a missing layer", {{{"id", "nobody"}, {"type", "click"}, {"mode", "init"}}}, {lyc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start("[lyc id=a width=100 height=100 color=FFFFFFFF]\n");
        for (const Params& tag : c.tags) {
            Tag("lyevent", tag);
        }
        EXPECT_EQ(Records("a"), c.records);
        // A layer that was never made has no record list at all, even after an [lyevent] that
        // names it.
        EXPECT_TRUE(Records("nobody").empty());
        // Replayed tags change nothing of the records.
        Tag("lyevent", reset, true);
        Tag("lyevent", initRollover, true);
        EXPECT_EQ(Records("a"), c.records);
    }
}

TEST_F(EventTest, SetonAndDelonTagsAreRecordedInTheirOrderAndDropWithTheLayer)
{
    Start("[lyc id=a width=100 height=100 color=FFFFFFFF]\n"
          "[setondrag id=a handler=mark what=drag]\n"
          "[delondrag id=a]\n"
          "[setonclick id=a label=hit]\n");
    // setonclick with a label gets the registering file added to its record, setondrag with a
    // handler does not; delondrag is recorded after setondrag instead of removing it.
    EXPECT_EQ(Records("a"), (std::vector<std::string>{"lyc color=FFFFFFFF height=100 id=a width=100",
                                                      "setondrag handler=mark id=a what=drag", "delondrag id=a",
                                                      "setonclick file=main.iet id=a label=hit"}));
    Tag("lydel", {{"id", "a"}});
    // Deleting the layer removes its whole record list, so Records finds nothing.
    EXPECT_TRUE(Records("a").empty());
}

TEST_F(EventTest, ADisabledEventKeepsItsHandlerUntilEnabledAgain)
{
    // The layer is box.a, inside the container box; the lyevent tags below name box, while the
    // delonclick names the layer itself.
    Start("[lyc id=box.a width=100 height=100 color=FFFFFFFF]\n"
          "[setonclick id=box.a handler=mark what=a]\n[flip]\n[stop]\n");
    // Disabling the container reaches its layers on both pages.
    Tag("lyevent", {{"id", "box"}, {"type", "click"}, {"mode", "disable"}});
    Click(50, 50);
    EXPECT_EQ(Marks("a"), 0);
    Tag("lyevent", {{"id", "box"}, {"type", "click"}, {"mode", "enable"}});
    Click(50, 50);
    EXPECT_EQ(Marks("a"), 1) << LogText();
    Tag("delonclick", {{"id", "box.a"}});
    Click(50, 50);
    // delonclick removed the handler, so the count stays at the one earlier click.
    EXPECT_EQ(Marks("a"), 1);
}

TEST_F(EventTest, HandlersThatDeleteTheirLayerOrRegisterTheirOwnEventAgainAreSafe)
{
    // Both layers cover the point: b on top registers its own click again in its label, while a
    // lets the click through with penetration=1 and deletes itself in its label.
    Start("[lyc id=a width=100 height=100 color=FFFFFFFF]\n"
          "[lyc id=b width=100 height=100 color=FFFFFFFF]\n"
          "[setonclick id=b label=again]\n"
          "[setonclick id=a label=gone penetration=1]\n"
          "[flip]\n[stop]\n"
          "*again\n[mark what=again]\n[setonclick id=b label=again]\n[stop]\n"
          "*gone\n[lydel id=a]\n[flip]\n[mark what=gone]\n[stop]\n");
    Click(50, 50);
    // b's handler replaced itself; a's (run last, so its label wins) deleted its own layer.
    EXPECT_EQ(MarkOrder(), std::vector<std::string>{"gone"}) << LogText();
    EXPECT_FALSE(Node("a"));
    // a is gone, so b alone takes this click and its handler, registered again from its own label,
    // runs.
    Click(50, 50);
    EXPECT_EQ(MarkOrder(), (std::vector<std::string>{"gone", "again"})) << LogText();
    Click(50, 50);
    // That same handler b set from within its label runs once more on the third click.
    EXPECT_EQ(Marks("again"), 2);
}

TEST_F(EventTest, APushBlockPerKeyAndTheElevenEngineEvents)
{
    // The second setonpush for key 13 replaces the first; 32x is stored under key 32 and keeps its
    // written value in the block.
    Start("[setonpush key=13 label=first]\n[setonpush key=13 label=second]\n[setonpush key=32x label=space]\n");
    const auto& pushes = m_engine->GetKeyPushHandlers();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(Describe(pushes.at(13)), "setonpush file=main.iet key=13 label=second");
    EXPECT_EQ(Describe(pushes.at(32)), "setonpush file=main.iet key=32x label=space");
    Tag("delonpush", {{"key", "13"}});
    // Deleting a key with no handler changes nothing, so one handler is left after both deletions.
    Tag("delonpush", {{"key", "99"}});
    EXPECT_EQ(m_engine->GetKeyPushHandlers().size(), 1u);

    // The names follow the order of CVordane's ENGINE_EVENT values, since each index is cast to
    // the event whose stored block is checked.
    const char* const names[CVordane::EVENT_COUNT] = {
        "automodein", "automodeout", "commandskipin", "commandskipout", "controlskipin", "controlskipout",
        "hidein",     "hideout",     "backlogin",     "backlogout",     "dirchg",
    };
    for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
        SCOPED_TRACE(names[event]);
        Tag(std::string("seton") + names[event], {{"handler", "mark"}, {"what", names[event]}});
        const CScriptBlock& stored = m_engine->EngineEvent(static_cast<CVordane::ENGINE_EVENT>(event));
        EXPECT_EQ(Describe(stored), std::string("seton") + names[event] + " handler=mark what=" + names[event]);
        Tag(std::string("delon") + names[event], {});
        // A delon tag leaves an empty block in the event's place rather than an entry that is
        // removed.
        EXPECT_TRUE(m_engine->EngineEvent(static_cast<CVordane::ENGINE_EVENT>(event)).GetTagName().empty());
    }
}

TEST_F(EventTest, AnEmptiedEngineEventRunsNothing)
{
    // hidein is emptied before the hide command runs, while hideout keeps its handler.
    Start("[setonhidein handler=mark what=hidein]\n[setonhideout handler=mark what=hideout]\n"
          "[delonhidein]\n[exec command=hide]\n[@]\n");
    // Two frames let the hide command take effect before the status is read.
    Next();
    Next();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_HIDE) << LogText();
    EXPECT_EQ(Marks("hidein"), 0);
    EXPECT_TRUE(m_engine->EngineEvent(CVordane::EVENT_HIDE_IN).GetTagName().empty());
}

} // namespace vordane::eventtest
