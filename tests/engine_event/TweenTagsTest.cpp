// [lytween], [lytweendel], [tweenset] and [/tweenset] on the virtual clock: the values a layer
// takes frame by frame, the waits of sync, the sets that run one tween after another, and what
// each tween leaves in the records of a save.
#include "tests/engine_event/EventFixture.h"

#include "classes/common/archive/CSerializer.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/tween/TTween.h"
#include "classes/native/stage/CStage.h"

namespace vordane::eventtest {

namespace {

// An opaque 100 x 100 layer "a" (and "b") on the edited page.
const char* const kLayers =
    "[lyc id=a width=100 height=100 color=FFFFFFFF]\n"
    "[lyc id=b width=100 height=100 color=FFFFFFFF]\n";

} // namespace

// Times in these tests count from m_start, the frame in which the tweens took their first step, so
// At(100) on a 100 ms tween lands exactly on its end.
class TweenTest : public EventTest {
protected:
    // Starts the script; its tweens take their first step (their start time) in the next frame,
    // which this runs too. m_start is that time.
    void StartTweens(const std::string& script)
    {
        Start(script);
        Next();
        m_start = m_now;
    }

    // One frame at the start time plus ms.
    void At(uint32_t ms) { Frame(m_start + ms); }

    // Reads the x position, which is what param=left moves.
    int32_t Left(const std::string& layer) { return Node(layer)->GetX(); }

    // Zero until StartTweens runs or a test sets it by hand after its own first frame.
    uint32_t m_start = 0;
};

TEST_F(TweenTest, AlphaRisesOverASecondAndIsRecordedAsItsEndState)
{
    // The lyprop gives the layer an alpha of 100, so the checks below show that from=0 replaces it
    // at once.
    Start(std::string(kLayers) + "[lyprop id=a alpha=100]\n[lytween id=a param=alpha from=0 to=255 time=1000]\n");
    // From is set at once, on both pages.
    EXPECT_EQ(Node("a")->GetAlpha(), 0);
    EXPECT_EQ(Node("a")->GetBackDisplay()->GetAlpha(), 0);
    // StartTweens is not used here because the checks above need the state before the first frame;
    // these two lines do the same by hand.
    Next();
    m_start = m_now;
    At(500);
    // 255 * 500 / 1000 is 127.5, and the value is cut to 127.
    EXPECT_EQ(Node("a")->GetAlpha(), 127);
    At(999);
    // 255 * 999 / 1000 is 254.745, cut to 254: one millisecond before the end the tween has not
    // yet reached 255.
    EXPECT_EQ(Node("a")->GetAlpha(), 254);
    At(1000);
    EXPECT_EQ(Node("a")->GetAlpha(), 255);
    // The finished tween leaves no lytween record: the earlier alpha=100 lyprop gives way to a
    // single lyprop holding the end value, with its keys in alphabetical order.
    EXPECT_EQ(Records("a"), (std::vector<std::string>{"lyc color=FFFFFFFF height=100 id=a width=100",
                                                      "lyprop alpha=255 id=a"}));
}

TEST_F(TweenTest, LoopRepeatAndYoyoTakeTurnsAndDecideTheRecordedEnd)
{
    // One row per combination of loop, repeat and yoyo on the same 0 to 100 tween.
    struct Case {
        const char* attributes;
        // At 175 ms the second pass is 75 ms in: 75 if it runs forward, 100 - 75 = 25 if it runs
        // back, and 100 if the tween ran a single pass.
        int32_t atThreeQuartersOfSecondPass;
        int32_t atEnd;  // after every pass
        // An endless tween is recorded as its own lytween tag, attributes sorted; a finished one
        // is recorded as a lyprop holding its end value.
        const char* recorded;
    };
    // from 0 to 100 over 100 ms; frames land on each pass's end, so each pass starts there.
    const Case cases[] = {
        {"", 100, 100, "lyprop id=a left=100"},
        {"loop=2", 75, 100, "lyprop id=a left=100"},
        {"repeat=2", 75, 100, "lyprop id=a left=100"},
        {"loop=2 yoyo=3", 75, 100, "lyprop id=a left=100"},
        {"repeat=1 yoyo=1", 75, 100, "lyprop id=a left=100"},
        {"yoyo=1", 25, 0, "lyprop id=a left=0"},
        {"yoyo=2", 25, 100, "lyprop id=a left=100"},
        {"loop=-1", 75, 100, "lytween from=0 id=a loop=-1 param=left time=100 to=100"},
        {"yoyo=-1", 25, 100, "lytween from=0 id=a param=left time=100 to=100 yoyo=-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Each case restarts the script, so every row begins from a fresh layer a.
        StartTweens(std::string(kLayers) + "[lytween id=a param=left from=0 to=100 time=100 " + c.attributes + "]\n");
        At(100);
        // 175 ms is three quarters of the second pass, which runs from 100 to 200.
        At(175);
        EXPECT_EQ(Left("a"), c.atThreeQuartersOfSecondPass);
        At(200);
        At(300);
        At(400);
        At(500);
        // A tween that never ends is at the end of a pass here.
        EXPECT_EQ(Left("a"), c.atEnd);
        // Only the last record is checked; the lyc record comes before it.
        EXPECT_EQ(Records("a").back(), c.recorded);
    }
}

TEST_F(TweenTest, TimeWinsOverMsecAndDelayWaits)
{
    struct Case {
        const char* attributes;
        int32_t at250;
    };
    // msec=500 alone gives 100 * 250 / 500 = 50. With time=1000 the result is 25, so time is used.
    // delay=100 leaves 150 ms of a 500 ms run: 30. With no duration at all the tween is already at
    // its end.
    const Case cases[] = {
        {"msec=500", 50},
        {"time=1000 msec=500", 25},
        {"time=500 delay=100", 30},
        {"", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        StartTweens(std::string(kLayers) + "[lytween id=a param=left from=0 to=100 " + c.attributes + "]\n");
        At(250);
        EXPECT_EQ(Left("a"), c.at250);
    }
}

TEST_F(TweenTest, SyncWaitsUntilTheFrameInWhichTheTweenEnds)
{
    StartTweens(std::string(kLayers) + "[lytween id=a param=left from=0 to=100 time=1000 sync=1]\n[mark what=after]\n");
    // The sync wait starts as soon as the tween does.
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
    At(999);
    // One millisecond short of the end, the tag after the tween has not run.
    EXPECT_EQ(Marks("after"), 0);
    At(1000);
    // The script goes on in the same frame in which the tween reaches its end.
    EXPECT_EQ(Marks("after"), 1) << LogText();
}

TEST_F(TweenTest, ASetRunsItsTweensOneAfterAnotherAndFinishesThemTogether)
{
    StartTweens(std::string(kLayers) +
                "[tweenset]\n"
                "[lytween id=a param=left from=0 to=100 time=100]\n"
                "[lytween id=b param=left from=10 to=110 time=100]\n"
                "[/tweenset]\n");
    // Nothing of b is set before its turn.
    EXPECT_EQ(Left("b"), 0);
    At(50);
    EXPECT_EQ(Left("a"), 50);
    EXPECT_EQ(Left("b"), 0);
    // In the frame where a ends, b takes its first step at its from value of 10.
    At(100);
    EXPECT_EQ(Left("a"), 100);
    EXPECT_EQ(Left("b"), 10);
    At(150);
    // 50 ms into b: 10 + 100 * 50 / 100 = 60.
    EXPECT_EQ(Left("b"), 60);
    // Ending the tweens of a also finishes the rest of its set, so b jumps to its end even though
    // the tag names only a.
    Tag("lytweendel", {{"id", "a"}});
    EXPECT_EQ(Left("b"), 110);
}

TEST_F(TweenTest, AScaleInPercentRunsInFixedPointAndIsRecordedInPercent)
{
    StartTweens(std::string(kLayers) + "[lytween id=a param=xscale from=100 to=200 time=100]\n"
                                       "[lytween id=a param=yscale from=50 to=150 time=100]\n");
    At(0);
    // 100 percent is 0x10000 in 16.16 fixed point; 150 percent is 0x18000.
    EXPECT_EQ(Node("a")->GetXScale(), 0x10000);
    At(50);
    EXPECT_EQ(Node("a")->GetXScale(), 0x18000);
    At(100);
    EXPECT_EQ(Node("a")->GetXScale(), 0x20000);
    // The yscale tween ran from 50 to 150 percent in the same frames.
    EXPECT_EQ(Node("a")->GetYScale(), 0x18000);
    // Both scale tweens end in one lyprop record, given back in percent.
    EXPECT_EQ(Records("a").back(), "lyprop id=a xscale=200 yscale=150");
    // Replayed, the record gives the same scale: it is converted once.
    Tag("lyprop", {{"id", "b"}, {"xscale", "200"}}, true);
    EXPECT_EQ(Node("b")->GetBackDisplay()->GetXScale(), 0x20000);
}

TEST_F(TweenTest, EveryEaseNameGivesItsCurve)
{
    const char* const names[] = {
        "easein_quad",    "easeout_quad",    "easeinout_quad",    "easein_cubic",   "easeout_cubic",
        "easeinout_cubic", "easein_quart",   "easeout_quart",     "easeinout_quart", "easein_quint",
        "easeout_quint",  "easeinout_quint", "easein_expo",       "easeout_expo",   "easeinout_expo",
        "easein_circ",    "easeout_circ",    "easeinout_circ",    "easein_sine",    "easeout_sine",
        "easeinout_sine", "easein_back",     "easeout_back",      "easeinout_back", "easein_elastic",
        "easeout_elastic", "easeinout_elastic", "easein_bounce",  "easeout_bounce", "easeinout_bounce",
        "linear",
    };
    // Ease kinds are taken as numbered from 1 in the order of names, with linear left out of that
    // count.
    int32_t kind = 1;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        StartTweens(std::string(kLayers) + "[lytween id=a param=left from=0 to=1000 time=1000 ease=" + name + "]\n");
        // The same curve as a tween of that kind (an unknown name is linear).
        int32_t expected = 0;
        // The reference tween sends each value it computes into expected, from 0 to 1000 over 1000
        // ms, for comparison with the engine's layer.
        TTween<int> reference([&expected](int value) { expected = value; }, 0, 1000, 1000, 0);
        reference.SetEase(std::string(name) == "linear" ? EASE_LINEAR : kind++);
        // This first update fixes the start time at 0, as the first engine frame does for the real
        // tween.
        reference.Update(0);
        for (const uint32_t ms : {100u, 300u, 700u}) {
            At(ms);
            reference.Update(ms);
            EXPECT_EQ(Left("a"), expected) << ms;
        }
    }
}

TEST_F(TweenTest, TheRootAndMessageLayersTweenToo)
{
    // ! stands for the root layer and ~ for the current message layer.
    StartTweens("[lytween id=! param=alpha from=0 to=200 time=100]\n"
                "[lytween id=~ param=left from=0 to=300 time=100]\n");
    At(100);
    EXPECT_EQ(Stage().m_rootLayer->GetAlpha(), 200);
    // Records for these two ids are kept under the ids themselves.
    EXPECT_EQ(Stage().m_currentMessageLayer->GetX(), 300);
    EXPECT_EQ(Records("!").back(), "lyprop alpha=200 id=!");
    EXPECT_EQ(Records("~").back(), "lyprop id=~ left=300");

    // The script is started again to test lytweendel on the message layer alone.
    StartTweens("[lytween id=~ param=left from=0 to=300 time=100]\n");
    Tag("lytweendel", {{"id", "~"}});
    // Deleting the tween leaves the layer at its end value, not where the tween stood.
    EXPECT_EQ(Stage().m_currentMessageLayer->GetX(), 300);
    // The message layer's tween list is left with nothing in it.
    EXPECT_TRUE(Stage().m_messageLayerTweens[""].IsEmpty());
}

TEST_F(TweenTest, WrongTargetsAndPropertiesDoNothing)
{
    StartTweens(std::string(kLayers) + "[lytween id=nobody param=left from=0 to=10 time=10]\n"
                                       "[lytween id=a param=width from=0 to=10 time=10]\n"
                                       "[lytweendel id=nobody]\n");
    EXPECT_EQ(LogLinesWith("main.iet(3): [lytween id=\"nobody\"] 指定されたレイヤーが見つかりません。").size(), 1u)
        << LogText();
    // The tween of an unsupported property adds no record to a.
    EXPECT_EQ(Records("a"), std::vector<std::string>{"lyc color=FFFFFFFF height=100 id=a width=100"});
    EXPECT_TRUE(Records("nobody").empty());
}

TEST_F(TweenTest, LytweendelFinishesAndForgetsTheRecordedTweens)
{
    StartTweens(std::string(kLayers) + "[lytween id=a param=left from=0 to=100 time=100 loop=-1]\n"
                                       "[lytween id=a param=top from=0 to=50 time=100 handler=mark what=end]\n[stop]\n");
    // 30 ms in, both tweens are part way along.
    At(30);
    Tag("lytweendel", {{"id", "a"}});
    // Even the endless loop is put at its end value.
    EXPECT_EQ(Left("a"), 100);
    EXPECT_EQ(Node("a")->GetY(), 50);
    // The end handler's mark is looked for after the next frame.
    Next();
    EXPECT_EQ(Marks("end"), 1) << LogText();
    // The endless left tween leaves no record at all; only the finished top tween is kept, as a
    // lyprop of its end value.
    EXPECT_EQ(Records("a"), (std::vector<std::string>{"lyc color=FFFFFFFF height=100 id=a width=100",
                                                      "lyprop id=a top=50"}));
    // Finished tweens are not finished again.
    Tag("lytweendel", {{"id", "a"}});
    // A second lytweendel finds no tweens, so the handler does not run again.
    Next();
    EXPECT_EQ(Marks("end"), 1);
}

TEST_F(TweenTest, ADeleteEndDropsTheLayerAndItsRecordsAlsoWhenALoadStartedIt)
{
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replayed" : "run");
        StartTweens(std::string(kLayers));
        Tag("lytween", {{"id", "a"}, {"param", "alpha"}, {"from", "255"}, {"to", "0"}, {"time", "100"}, {"delete", "1"}},
            replay);
        // A run tag adds its own record next to the lyc; a replayed one adds none.
        EXPECT_EQ(Records("a").size(), replay ? 1u : 2u);
        Next();
        // The tween was started by Tag after StartTweens, so its first frame and start time are
        // taken here.
        m_start = m_now;
        At(99);
        EXPECT_TRUE(Node("a"));
        At(100);
        // The frame that ends a delete=1 tween removes the layer and all of its records.
        EXPECT_FALSE(Node("a"));
        EXPECT_TRUE(Records("a").empty());
        // The other layer and its lyc record are untouched.
        EXPECT_EQ(Records("b").size(), 1u);
    }
}

// Whichever tween of a set asks for the wait, the script waits at [/tweenset] until the last
// tween of the set ends.
TEST_F(TweenTest, SyncInsideASetWaitsUntilTheLastTweenEnds)
{
    for (int member = 0; member < 2; ++member) {
        SCOPED_TRACE(member == 0 ? "sync on the first" : "sync on the last");
        // Only one of the two tweens carries sync=1; the other gets a plain closing bracket.
        const std::string first = member == 0 ? " sync=1]\n" : "]\n";
        const std::string last = member == 1 ? " sync=1]\n" : "]\n";
        StartTweens(std::string(kLayers) + "[tweenset]\n[lytween id=a param=left from=0 to=100 time=100" + first +
                    "[mark what=inside]\n[lytween id=b param=left from=0 to=100 time=100" + last +
                    "[/tweenset]\n[mark what=after]\n");
        // The mark between the two tweens runs: the wait begins at [/tweenset], not at the tween
        // that asks for it.
        EXPECT_EQ(Marks("inside"), 1);
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
        At(100);
        EXPECT_EQ(Left("a"), 100);
        // At 100 ms a ends and b only takes its first step, so the set is not done.
        EXPECT_EQ(Marks("after"), 0) << "b has only begun";
        At(150);
        // 50 ms into b's run, which began at 100 ms.
        EXPECT_EQ(Left("b"), 50);
        EXPECT_EQ(Marks("after"), 0);
        At(200);
        EXPECT_EQ(Left("b"), 100);
        EXPECT_EQ(Marks("after"), 1) << LogText();
    }
}

TEST_F(TweenTest, AWaitForATweenEndsWhenItsLayerGoes)
{
    struct Case {
        const char* what;
        const char* tweens;
    };
    const Case cases[] = {
        {"alone", "[lytween id=a param=left from=0 to=100 time=100 sync=1]\n"},
        {"in a set", "[tweenset]\n[lytween id=a param=left from=0 to=100 time=100]\n"
                     "[lytween id=b param=left from=0 to=100 time=100 sync=1]\n[/tweenset]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartTweens(std::string(kLayers) + c.tweens + "[mark what=after]\n");
        At(50);
        // Half way through, the script must be held at the wait for the rest of the case to mean
        // anything.
        ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
        // Deleted and no longer shown, the layer is gone and its tweens stop without ending.
        Tag("lydel", {{"id", "a"}});
        Tag("flip", {});
        // Two more frames pass after the flip before the mark is checked.
        At(60);
        At(70);
        EXPECT_EQ(Marks("after"), 1) << LogText();
        if (Node("b")) {
            At(500);
            // Alone, b never had a tween. In the set, a stopped without ending, so b's turn never
            // came and b stays at 0.
            EXPECT_EQ(Left("b"), 0);
        }
    }
}

TEST_F(TweenTest, AnEndHandlerMayEndTheTweensOfItsOwnLayer)
{
    StartTweens(std::string(kLayers) +
                "[lytween id=a param=left from=0 to=100 time=100 handler=lytweendel]\n"
                "[lytween id=a param=top from=0 to=100 time=1000 delete=1]\n[stop]\n");
    // At 100 ms the left tween ends and its handler runs lytweendel on layer a.
    At(100);
    // The first end finished the second tween, whose end deleted the layer.
    EXPECT_FALSE(Node("a"));
    EXPECT_TRUE(Records("a").empty());
    // With the layer gone, the script goes on to its [stop].
    At(200);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
}

TEST_F(TweenTest, APositionSavedInASyncWaitRunsOnWhenLoaded)
{
    StartTweens(std::string(kLayers) + "[lytween id=a param=left from=0 to=100 time=100 sync=1]\n");
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
    CSerializer archive;
    // The caret is written while it waits on the sync tween.
    archive.Write(m_engine->GetCaret(), 1);
    CSerializer reader;
    // Open and Read return false when they succeed.
    ASSERT_FALSE(reader.Open(archive.GetBuffer()));
    CVordane::CCaret loaded;
    ASSERT_FALSE(reader.Read(loaded, 1));
    // On load the caret holds no wait: its status is run and its sync tween cleared, so the script
    // goes on.
    EXPECT_EQ(loaded.GetStatus(), CVordane::STATUS_RUN);
    EXPECT_EQ(loaded.m_syncTween, 0);
}

} // namespace vordane::eventtest
