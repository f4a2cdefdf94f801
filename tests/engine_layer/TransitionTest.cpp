// [trans] on the virtual clock: the cut, the cross-fade and the rule transition, the input
// table that decides which wait the interpreter enters, rule images that are refused, and the
// transition of [load] that reveals the loaded screen.
#include "tests/engine_layer/LayerTagFixture.h"

#include <map>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/tween/TweenRegistry.h"

namespace vordane::layertest {

namespace {

const char* const kNewPage = "[lyc id=a width=4 height=4 color=FF0000]\n";

} // namespace

class TransitionTest : public LayerTagTest {
protected:
    bool Flipped() { return Stage().m_rootLayer->GetFrontChildren().count("a") == 1; }
    bool Continued() { return !LogLinesWith("macrodel file=\"after\"").empty(); }
    // Boots on the script with skipping on or off; the first frame runs at 2000.
    void Start(const std::string& script, bool skipping = false)
    {
        Write("main.iet", script);
        StartEngine();
        if (skipping) {
            EngineTestAccess::SkipUnreadAllowed(*m_engine) = true;
            m_engine->SetCommandSkip(true, true);
        }
        Frame(2000);
    }
};

TEST_F(TransitionTest, CutShowsTheNewPageAndGoesOnOneFrameLater)
{
    Start(std::string(kNewPage) + "[trans type=0 input=2]\n[macrodel file=after]\n");
    EXPECT_TRUE(Flipped());
    EXPECT_EQ(CVordane::STATUS_WAIT, m_engine->GetStatus());
    EXPECT_FALSE(Continued());
    Frame(2001);
    EXPECT_TRUE(Continued());
}

TEST_F(TransitionTest, OtherTypesDoNothingAndTheScriptGoesOn)
{
    for (const char* tag : {"[trans type=3]", "[trans]"}) {
        SCOPED_TRACE(tag);
        m_log.clear();
        Start(std::string(kNewPage) + tag + "\n[macrodel file=after]\n[stop]\n");
        EXPECT_TRUE(Continued());
        EXPECT_FALSE(Flipped());
        EXPECT_EQ(CStage::TRANSITION_NONE, Stage().m_transitionMode);
    }
}

TEST_F(TransitionTest, CrossFadeRunsOverItsTimeThenShowsTheNewPage)
{
    Start(std::string(kNewPage) + "[trans type=1 time=500]\n[macrodel file=after]\n");
    EXPECT_EQ(CVordane::STATUS_TRANSITION, m_engine->GetStatus());
    EXPECT_EQ(CStage::TRANSITION_FADE, Stage().m_transitionMode);
    EXPECT_EQ(0, Stage().m_transitionLayer->GetAlpha());
    // The tween's clock starts at its first update, the frame after the tag.
    Frame(2016);
    Frame(2266);
    EXPECT_NEAR(127, Stage().m_transitionLayer->GetAlpha(), 1);
    EXPECT_FALSE(Flipped());
    Frame(2515);
    EXPECT_FALSE(Continued());
    Frame(2516);
    EXPECT_TRUE(Flipped());
    EXPECT_TRUE(Continued());
    EXPECT_EQ(CStage::TRANSITION_NONE, Stage().m_transitionMode);
}

// Each time the prepared page is drawn again for a transition the log gets "#", with the trace of
// the tags: at level 3, not at level 2.
TEST_F(TransitionTest, RedrawingThePreparedPageIsTracedAtLevelThree)
{
    for (const int level : {3, 2}) {
        SCOPED_TRACE(level);
        m_log.clear();
        Start("[debug level=" + std::to_string(level) + "]\n" + kNewPage + "[trans type=1 time=500]\n");
        Draw();
        Frame(2016);
        Draw();
        const std::vector<std::string> traced = LogLinesWith("#");
        EXPECT_EQ(level == 3 ? std::vector<std::string>{"#"} : std::vector<std::string>{}, traced) << LogText();
    }
}

TEST_F(TransitionTest, InputDecidesWhetherSkippingEndsTheTransition)
{
    struct Case {
        const char* input;  // null: absent
        bool skipping;
        CVordane::STATUS status;
    };
    const Case cases[] = {
        {nullptr, false, CVordane::STATUS_TRANSITION}, {nullptr, true, CVordane::STATUS_TRANSITION},
        {"0", false, CVordane::STATUS_WAIT},           {"0", true, CVordane::STATUS_WAIT},
        {"2", false, CVordane::STATUS_WAIT},           {"2", true, CVordane::STATUS_TRANSITION},
        {"1", true, CVordane::STATUS_TRANSITION},
    };
    WritePng("rule.png", *SolidSurface(640, 480, 0x40, ISurface::PIXEL_BITS_8));
    for (const char* type : {"1", "2"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("type ") + type + " input " + (c.input ? c.input : "absent") +
                         (c.skipping ? " skipping" : ""));
            m_log.clear();
            std::string tag = std::string("[trans type=") + type + " time=500 rule=rule.png";
            if (c.input) {
                tag += std::string(" input=") + c.input;
            }
            Start(std::string(kNewPage) + tag + "]\n[macrodel file=after]\n", c.skipping);
            ASSERT_EQ(c.status, m_engine->GetStatus());
            m_engine->GetVariables()->SetInt("s.clickskip", 0);
            // Skipping finishes a transition at once; the script goes on from the next frame.
            Frame(2016);
            const bool skipped = c.skipping && c.status == CVordane::STATUS_TRANSITION;
            EXPECT_EQ(skipped, Flipped());
            EXPECT_EQ(skipped ? CVordane::STATUS_RUN : c.status, m_engine->GetStatus());
            EXPECT_EQ(skipped ? 1 : 0, m_engine->GetVariables()->GetInt("s.clickskip"));
            Frame(2600);
            EXPECT_TRUE(Flipped());
            EXPECT_TRUE(Continued());
            EXPECT_EQ(0, EngineTestAccess::ScreenTween(*m_engine));
            m_engine.reset();
            ClearTweenRegistry();
        }
    }
}

TEST_F(TransitionTest, RuleTransitionMovesTheThresholdAcrossTheVagueEdges)
{
    WritePng("rule.png", *SolidSurface(640, 480, 0x40, ISurface::PIXEL_BITS_8));
    Start(std::string(kNewPage) + "[trans type=2 rule=rule.png vague=32 time=1000]\n[macrodel file=after]\n");
    EXPECT_EQ(CStage::TRANSITION_RULE, Stage().m_transitionMode);
    EXPECT_EQ(32, Stage().m_vague);
    EXPECT_EQ(-32, Stage().m_threshold);
    EXPECT_EQ(0x40u, Stage().m_ruleSurface->GetPixel(CPoint(639, 479)));
    Frame(2016);
    Frame(2516);
    EXPECT_NEAR(127, Stage().m_threshold, 1);
    Frame(3016);
    EXPECT_TRUE(Flipped());
    EXPECT_TRUE(Continued());
    EXPECT_EQ(CStage::TRANSITION_NONE, Stage().m_transitionMode);
}

// The colour layer of the new page shows through the rule while the transition runs, as it does
// once the page is flipped: it no longer pops in at the flip.
TEST_F(TransitionTest, ColourLayerShowsThroughTheRule)
{
    WritePng("rule.png", *SolidSurface(640, 480, 0x00, ISurface::PIXEL_BITS_8));
    Start(std::string(kNewPage) + "[trans type=2 rule=rule.png vague=0 time=1000]\n");
    Frame(2016);
    Frame(2516);
    ASSERT_EQ(CStage::TRANSITION_RULE, Stage().m_transitionMode);
    ASSERT_FALSE(Flipped());
    Draw();
    // The mask is 255 where the rule is passed; the blend of 255 rounds one step short.
    EXPECT_GE(FrameRgb(1, 1) >> 16, 0xFEu);
    EXPECT_EQ(0u, FrameRgb(1, 1) & 0xFFFFu);
    EXPECT_EQ(0u, FrameRgb(5, 5));
}

TEST_F(TransitionTest, SmallRuleImageIsRepeatedOverTheScreen)
{
    auto rule = SolidSurface(64, 64, 0, ISurface::PIXEL_BITS_8);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            rule->GetLine(y)[x] = uint8_t(x * 3 + y);
        }
    }
    WritePng("tile.png", *rule);
    Start("[trans type=2 rule=tile time=100]\n");
    const auto surface = Stage().m_ruleSurface;
    ASSERT_EQ(640, surface->GetWidth());
    for (const CPoint& p : {CPoint(0, 0), CPoint(70, 5), CPoint(130, 200), CPoint(639, 479)}) {
        EXPECT_EQ(uint32_t((p.GetX() % 64) * 3 + p.GetY() % 64), surface->GetPixel(p)) << p.GetX() << "," << p.GetY();
    }
}

TEST_F(TransitionTest, RefusedRuleImageStartsNothing)
{
    WritePng("colour.png", *SolidSurface(640, 480, 0xFF404040u, ISurface::PIXEL_BITS_24));
    Start(std::string(kNewPage) + "[trans type=2 rule=colour.png time=100]\n[trans type=2 rule=none time=100]\n"
                                  "[macrodel file=after]\n[stop]\n");
    const std::vector<std::string> expected = {
        "main.iet(2): エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。",
        "main.iet(3): エクスターナルトランジション用のルール画像が読み込めません。",
    };
    EXPECT_EQ(expected, LogLinesWith("。")) << LogText();
    EXPECT_TRUE(Continued());
    EXPECT_FALSE(Flipped());
    EXPECT_EQ(CStage::TRANSITION_NONE, Stage().m_transitionMode);
    EXPECT_EQ(0, EngineTestAccess::ScreenTween(*m_engine));
}

TEST_F(TransitionTest, TransitionStartedOverARunningOneReplacesIt)
{
    Start("[trans type=1 time=1000]\n[stop]\n");
    // The script runs again while the first fade still runs, and starts another transition,
    // as tags executed from Lua can.
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Tag("trans", {{"type", "1"}, {"time", "100"}});
    Frame(2016);
    Frame(2116);
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    Tag("lyc", {{"id", "a"}, {"width", "4"}, {"height", "4"}, {"color", "FF0000"}});
    // The replaced fade would have ended here: no flip, and the [stop] goes on waiting.
    Frame(3100);
    EXPECT_FALSE(Flipped());
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
}

// [load] with a transition: the saved screen (red) is rebuilt on the edited page and revealed by
// the transition, over the page the load started from (the reset leaves it empty, black).
class LoadTransitionTest : public TransitionTest {
protected:
    // Saves a red screen, then shows a blue title screen over it and draws it.
    void SaveThenShowTitle()
    {
        Start("[lyc id=bg width=640 height=480 color=FF0000]\n[flip]\n[save file=slot.dat]\n[stop]\n");
        Tag("lyc", {{"id", "bg"}, {"width", "640"}, {"height", "480"}, {"color", "0000FF"}});
        Tag("flip", {});
        Draw();
        ASSERT_EQ(0x0000FFu, FrameRgb(320, 240));
    }
};

TEST_F(LoadTransitionTest, TheLoadedScreenFadesInOverTheTransition)
{
    SaveThenShowTitle();
    Tag("load", {{"file", "slot.dat"}, {"type", "1"}, {"time", "500"}});
    ASSERT_EQ(CVordane::STATUS_TRANSITION, m_engine->GetStatus());
    Frame(2016);
    Frame(2266);
    Draw();
    // Halfway: neither the page before nor the loaded screen yet.
    const uint32_t halfway = FrameRgb(320, 240);
    EXPECT_GT(halfway >> 16, 0u) << std::hex << halfway;
    EXPECT_LT(halfway >> 16, 0xFFu) << std::hex << halfway;
    EXPECT_EQ(0u, halfway & 0xFFFFu) << std::hex << halfway;
    Frame(2600);
    Draw();
    EXPECT_EQ(CStage::TRANSITION_NONE, Stage().m_transitionMode);
    EXPECT_EQ(0xFF0000u, FrameRgb(320, 240));
}

// Without a transition that runs, the load shows the loaded screen at once.
TEST_F(LoadTransitionTest, WithoutATransitionTheLoadedScreenShowsAtOnce)
{
    const std::vector<std::map<std::string, std::string>> loads = {
        {{"file", "slot.dat"}},
        {{"file", "slot.dat"}, {"type", "0"}},
        {{"file", "slot.dat"}, {"type", "3"}},
        {{"file", "slot.dat"}, {"type", "2"}, {"rule", "none.png"}, {"time", "500"}},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.count("type") != 0 ? "type " + load.at("type") : "no type");
        SaveThenShowTitle();
        Tag("load", load);
        EXPECT_EQ(CStage::TRANSITION_NONE, Stage().m_transitionMode);
        Draw();
        EXPECT_EQ(0xFF0000u, FrameRgb(320, 240));
        m_engine.reset();
        ClearTweenRegistry();
    }
}

} // namespace vordane::layertest
