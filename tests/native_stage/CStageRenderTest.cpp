#include <climits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {
namespace {

// Shift_JIS "■", a glyph that is solid in its middle.
constexpr const char* kBlock = "\x81\xa1";

struct Counts {
    int updates = 0;
    int draws = 0;
    int deleted = 0;
};

// A display object that counts its passes and its deletion.
class CountingObject : public CDisplayObject {
public:
    explicit CountingObject(std::shared_ptr<Counts> counts) : m_counts(std::move(counts)) {}
    ~CountingObject() override { ++m_counts->deleted; }
    void UpdateSelf(const CMatrix2D&, float, int32_t) override { ++m_counts->updates; }
    void DrawSelf(const CMatrix2D&, float, int32_t) override { ++m_counts->draws; }

private:
    std::shared_ptr<Counts> m_counts;
};

// The logical screen is 200 x 150 in a 300 x 150 window: 50-pixel bars left and right, no
// scaling, so that software layers copy pixels exactly. Opaque images are 24-bit for the same
// reason (a 32-bit pixel of alpha 255 blends to 254).
class StageRender : public testing::Test {
protected:
    void SetUp() override
    {
        ResetStageSettings(200, 150);
        stage = std::make_unique<CStage>(nullptr, CStage::RendererList{MakeEntry(frame, true)});
    }
    void TearDown() override
    {
        stage.reset();
        ClearTweenRegistry();
    }

    // The window pixel of logical pixel (x, y).
    uint32_t At(int32_t x, int32_t y) { return frame->Rgb(50 + x, y); }

    // Red is shown; green is prepared on the edited page.
    void ShowRedPrepareGreen()
    {
        stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(200, 150, kRed, ISurface::PIXEL_BITS_24)));
        stage->EndTransition();
        stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(200, 150, kGreen, ISurface::PIXEL_BITS_24)));
    }

    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(300, 150);
    std::unique_ptr<CStage> stage;
};

TEST_F(StageRender, DrawsTreeTransitionUiObjectsMessageLayersAndBarsInThatOrder)
{
    // A background wider than the logical screen, reaching under both bars.
    stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(220, 150, kRed, ISurface::PIXEL_BITS_24), -10, 0));
    stage->EndTransition();
    stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(220, 150, kGreen, ISurface::PIXEL_BITS_24), -10, 0));
    stage->m_transitionMode = CStage::TRANSITION_FADE;
    stage->m_transitionLayer->SetAlpha(51);

    std::shared_ptr<ILayer> ui = stage->m_layerFactory->Create();
    ui->SetImage(SolidSurface(40, 40, kBlue, ISurface::PIXEL_BITS_24));
    ui->SetX(100);
    ui->SetY(20);
    stage->m_uiObjects["slider"] = ui->Clone(true);

    CTextLayer::CProperty& text = stage->m_currentMessageLayer->GetProperty();
    text.left = 100;
    text.top = 20;
    text.width = 100;
    text.height = 100;
    text.size = 40;
    text.color = 0xFFFFFF;
    ASSERT_GT(stage->m_currentMessageLayer->Print(kBlock), 0);

    stage->Render();

    // The transition at alpha 51 over the shown page: 255 + ((0 - 255) * 51 >> 8), (255 * 51) >> 8.
    EXPECT_EQ(0xCC3200u, At(10, 140));
    // Over it the UI object; over that the message layer, which leaves text-coloured pixels
    // inside the UI object.
    EXPECT_EQ(0x0000FFu, At(139, 59));
    int textPixels = 0;
    for (int32_t y = 20; y < 60; ++y)
        for (int32_t x = 100; x < 140; ++x)
            if ((At(x, y) >> 16) > 200)
                ++textPixels;
    EXPECT_GT(textPixels, 40);
    // The bars last, over the tree that reaches under them.
    EXPECT_EQ(0x000000u, frame->Rgb(45, 100));
    EXPECT_EQ(0x000000u, frame->Rgb(255, 100));
    EXPECT_EQ(1, frame->starts);
    EXPECT_EQ(1, frame->presents);
}

TEST_F(StageRender, ClearsTheFirstTwoFramesThenWhateverNoOpaqueLayerCovers)
{
    stage->Render();
    stage->Render();
    stage->Render();
    EXPECT_EQ(2, frame->clears) << "a frame in which nothing changed is not composed";
    stage->MarkChanged();
    stage->Render();
    EXPECT_EQ(3, frame->clears);

    // Each page is shown and drawn once, then composed again: is that frame cleared first?
    const auto image = [](int32_t width, uint32_t argb, ISurface::PIXEL_BITS bits) {
        return SolidSurface(width, 150, argb, bits);
    };
    const struct {
        const char* page;
        const char* path;
        std::shared_ptr<ISurface> surface;
        int32_t x;
        int32_t alpha;
        int32_t mode;
        bool cleared;
    } cases[] = {
        {"a background", "bg", image(200, kRed, ISurface::PIXEL_BITS_24), 0, 255, 0, false},
        {"a background reaching under the bars", "bg", image(220, kRed, ISurface::PIXEL_BITS_24), -10, 255, 0, false},
        {"a background in a container", "back.bg", image(200, kRed, ISurface::PIXEL_BITS_24), 0, 255, 0, false},
        {"a background a column short", "bg", image(199, kRed, ISurface::PIXEL_BITS_24), 0, 255, 0, true},
        {"a background a column off", "bg", image(200, kRed, ISurface::PIXEL_BITS_24), 1, 255, 0, true},
        {"a background not quite opaque", "bg", image(200, kRed, ISurface::PIXEL_BITS_24), 0, 254, 0, true},
        {"a background added to what is under it", "bg", image(200, kRed, ISurface::PIXEL_BITS_24), 0, 255, 1, true},
        // A 32-bit pixel of alpha 255 still keeps 1/256 of what is under it.
        {"a 32-bit background", "bg", image(200, kRed, ISurface::PIXEL_BITS_32), 0, 255, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        stage->m_rootLayer = std::make_shared<CVordaneLayer>(stage->m_surfaceCache);
        std::shared_ptr<CVordaneLayer> node = ImageNode(*stage, c.surface, c.x, 0);
        node->SetAlpha(c.alpha);
        node->SetLayerMode(c.mode);
        stage->m_rootLayer->SetChild(c.path, node);
        stage->EndTransition();
        stage->Render();
        const int32_t before = frame->clears;
        stage->MarkChanged();
        stage->Render();
        EXPECT_EQ(c.cleared ? before + 1 : before, frame->clears);
    }

    // The background hidden: the screen is empty again.
    stage->m_rootLayer->FindChild("bg")->SetVisible(false);
    stage->EndTransition();
    const int32_t before = frame->clears;
    stage->Render();
    EXPECT_EQ(before + 1, frame->clears);
}

// A layer that moves, or fades out to another place, leaves nothing behind where no other layer
// covers the screen: every frame starts from black there.
TEST_F(StageRender, ALayerLeavesNoTraceWhereItWas)
{
    stage->m_rootLayer->SetChild("plate",
                                 ImageNode(*stage, SolidSurface(40, 40, kRed, ISurface::PIXEL_BITS_24), 10, 10));
    stage->EndTransition();
    stage->Render();
    stage->Render();
    stage->Render();
    ASSERT_EQ(0xFF0000u, At(20, 20));

    // Moved on the edited page, as the layer tags move it, and shown at once.
    stage->m_rootLayer->FindChild("plate")->PrepareBackDisplay()->SetX(120);
    stage->EndTransition();
    stage->Render();
    EXPECT_EQ(0x000000u, At(20, 20));
    EXPECT_EQ(0xFF0000u, At(130, 20));

    // Faded over to another place: what the fade's frames showed of the old page goes.
    stage->m_rootLayer->FindChild("plate")->PrepareBackDisplay()->SetY(100);
    stage->m_transitionMode = CStage::TRANSITION_FADE;
    stage->m_transitionLayer->SetAlpha(240);
    stage->Render();
    // 255 + ((0 - 255) * 240 >> 8): the old place under the fade.
    ASSERT_EQ(0x0F0000u, At(130, 20));
    stage->m_transitionLayer->SetAlpha(255);
    stage->EndTransition();
    stage->Render();
    EXPECT_EQ(0x000000u, At(130, 20));
    EXPECT_EQ(0xFF0000u, At(130, 110));
}

TEST_F(StageRender, ClearCountIsSpentEvenWhenTheTreeShowsSomething)
{
    stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(10, 10, kRed)));
    stage->EndTransition();
    stage->Render();
    stage->Render();
    stage->Render();
    EXPECT_EQ(2, frame->clears);
    EXPECT_EQ(0, stage->m_clearCount);
}

TEST_F(StageRender, FadeRunsOnTheVirtualClockAndFlipsAtItsEnd)
{
    ShowRedPrepareGreen();
    DebugOutputCounter debug(*stage);
    platform::VirtualClock clock(5000);
    stage->m_transitionMode = CStage::TRANSITION_FADE;
    stage->m_transitionLayer->SetAlpha(0);
    ILayer* layer = stage->m_transitionLayer.get();
    auto* tween = new TTween<int>([layer](int alpha) { layer->SetAlpha(alpha); }, 0, 255, 500, 0);
    CStage* s = stage.get();
    tween->SetOnFinish([s] { s->EndTransition(); });
    RegisterTween(tween);

    const struct {
        uint32_t advance;
        uint32_t expected;
        int32_t mode;
    } frames[] = {
        {0, 0xFF0000u, CStage::TRANSITION_FADE},    // the first update gives the start value
        {100, 0xCC3200u, CStage::TRANSITION_FADE},  // alpha 51
        {400, 0x00FF00u, CStage::TRANSITION_NONE},  // finished: the tree is flipped
        {100, 0x00FF00u, CStage::TRANSITION_NONE},
    };
    for (const auto& f : frames) {
        clock.Advance(f.advance);
        UpdateTweens(clock.Now());
        stage->Update();
        stage->Render();
        EXPECT_EQ(f.expected, At(100, 75)) << "after " << f.advance;
        EXPECT_EQ(f.mode, stage->m_transitionMode);
    }
    EXPECT_EQ("#", debug.text);
}

TEST_F(StageRender, ZeroLengthFadeShowsOneFrameOfTheOldPage)
{
    ShowRedPrepareGreen();
    platform::VirtualClock clock(5000);
    stage->m_transitionMode = CStage::TRANSITION_FADE;
    ILayer* layer = stage->m_transitionLayer.get();
    auto* tween = new TTween<int>([layer](int alpha) { layer->SetAlpha(alpha); }, 0, 255, 0, 0);
    CStage* s = stage.get();
    tween->SetOnFinish([s] { s->EndTransition(); });
    RegisterTween(tween);

    UpdateTweens(clock.Now());
    stage->Render();
    EXPECT_EQ(CStage::TRANSITION_FADE, stage->m_transitionMode);
    EXPECT_EQ(0xFF0000u, At(100, 75));
    clock.Advance(16);
    UpdateTweens(clock.Now());
    stage->Render();
    EXPECT_EQ(CStage::TRANSITION_NONE, stage->m_transitionMode);
    EXPECT_EQ(0x00FF00u, At(100, 75));
}

TEST(StagePreparedPage, IsRedrawnWhileItsLayersTween)
{
    // Shown 1:1 the transition layer draws its image itself; scaled it draws a scaled copy,
    // which must follow every redraw too.
    const struct {
        int32_t windowWidth;
        int32_t windowHeight;
        int32_t x;
        int32_t y;
        int tolerance;
    } windows[] = {{300, 150, 150, 75, 0}, {500, 300, 251, 151, 4}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.windowWidth);
        ResetStageSettings(200, 150);
        auto frame = std::make_shared<FrameRenderer>(w.windowWidth, w.windowHeight);
        CStage stage(nullptr, {MakeEntry(frame, true)});
        stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(200, 150, kRed, ISurface::PIXEL_BITS_24)));
        stage.EndTransition();
        stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(200, 150, kGreen, ISurface::PIXEL_BITS_24)));
        DebugOutputCounter debug(stage);
        stage.m_transitionMode = CStage::TRANSITION_FADE;
        stage.m_transitionLayer->SetAlpha(255);
        stage.Render();
        stage.Render();
        EXPECT_EQ("#", debug.text);
        EXPECT_TRUE(NearRgb(0x00FF00u, frame->Rgb(w.x, w.y), w.tolerance));

        // A tween fading the prepared background out: each frame draws the page afresh.
        platform::VirtualClock clock(5000);
        std::shared_ptr<CLayerSet> bg = stage.m_rootLayer->FindChild("bg");
        auto* node = static_cast<CVordaneLayer*>(bg.get());
        node->AddTween(RegisterTween(new TTween<int>([node](int a) { node->SetAlpha(a); }, 255, 0, 100, 0)));
        UpdateTweens(clock.Now());
        stage.Render();
        clock.Advance(50);
        UpdateTweens(clock.Now());
        stage.Render();
        EXPECT_EQ("###", debug.text);
        // Green at alpha 127 over the black the page is drawn on: (255 * 127) >> 8.
        EXPECT_TRUE(NearRgb(0x007E00u, frame->Rgb(w.x, w.y), w.tolerance));

        clock.Advance(50);
        UpdateTweens(clock.Now());
        UpdateTweens(clock.Now());
        stage.Render();
        stage.Render();
        // The tween ended in the registry before this frame; its last value still reaches the page.
        EXPECT_EQ("####", debug.text);
        EXPECT_TRUE(NearRgb(0x000000u, frame->Rgb(w.x, w.y), w.tolerance));
        ClearTweenRegistry();
    }
}

TEST_F(StageRender, UpdateSkipsTreeAndUiObjectsDuringATransition)
{
    auto inTree = std::make_shared<Counts>();
    auto asUi = std::make_shared<Counts>();
    stage->m_rootLayer->SetChild("probe", std::make_shared<CVordaneLayer>(stage->m_surfaceCache, std::make_shared<CountingObject>(inTree)));
    stage->EndTransition();
    stage->m_uiObjects["probe"] = new CountingObject(asUi);

    stage->Update();
    EXPECT_EQ(1, inTree->updates);
    EXPECT_EQ(1, asUi->updates);
    for (const int32_t mode : {int32_t(CStage::TRANSITION_FADE), int32_t(CStage::TRANSITION_RULE)}) {
        stage->m_transitionMode = mode;
        stage->Update();
        EXPECT_EQ(1, inTree->updates);
        EXPECT_EQ(1, asUi->updates);
        // Drawing goes on: the UI objects stay on top of the transition.
        stage->Render();
        stage->EndTransition();
    }
    EXPECT_EQ(2, asUi->draws);
    stage->Update();
    EXPECT_EQ(2, inTree->updates);
    EXPECT_EQ(2, asUi->updates);

    stage.reset();
    EXPECT_EQ(1, asUi->deleted) << "the stage owns its UI objects";
}

TEST_F(StageRender, EndTransitionTwiceLeavesTheSameTree)
{
    ShowRedPrepareGreen();
    stage->m_transitionMode = CStage::TRANSITION_RULE;
    stage->EndTransition();
    const CLayerSet::Children shown = stage->m_rootLayer->GetFrontChildren();
    stage->EndTransition();
    EXPECT_EQ(shown, stage->m_rootLayer->GetFrontChildren());
    EXPECT_EQ(CStage::TRANSITION_NONE, stage->m_transitionMode);
    EXPECT_TRUE(stage->m_recapture);
    EXPECT_FALSE(stage->m_transitionLayer->GetMask());
    stage->Render();
    EXPECT_EQ(0x00FF00u, At(100, 75));
}

TEST(StageTransitionResize, RendererThatFollowsTheWindowRedrawsThePreparedPage)
{
    ResetStageSettings(200, 150);
    int32_t width = 400;
    int32_t height = 300;
    auto frame = std::make_shared<FrameRenderer>(width, height);
    CStage stage(nullptr, {MakeResizingEntry(frame, &width, &height)});
    DebugOutputCounter debug(stage);
    stage.m_transitionMode = CStage::TRANSITION_FADE;
    stage.Render();
    stage.OnResize();
    stage.Render();
    EXPECT_EQ("##", debug.text);
    // Outside a transition a resize asks for nothing.
    stage.EndTransition();
    stage.m_recapture = false;
    stage.OnResize();
    EXPECT_FALSE(stage.m_recapture);
}

// Rule masks: a 256 x 2 screen whose rule value is the column number, shown 1:1.
class StageRuleMask : public testing::Test {
protected:
    void SetUp() override { ResetStageSettings(256, 2); }

    void Start(CStage& stage, int32_t vague, int32_t threshold)
    {
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 256; ++x)
                stage.m_ruleSurface->GetLine(y)[x] = uint8_t(x);
        stage.m_vague = vague;
        stage.SetTransitionThreshold(threshold);
        stage.m_transitionMode = CStage::TRANSITION_RULE;
    }

    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(256, 2);
};

struct MaskCase {
    int32_t vague;
    int32_t threshold;
    int32_t rule;
    int32_t mask;
};

TEST_F(StageRuleMask, FollowsTheSoftEdgeFormula)
{
    const MaskCase cases[] = {
        {32, 100, 0, 255},   {32, 100, 68, 255}, {32, 100, 69, 252}, {32, 100, 99, 132},
        {32, 100, 100, 128}, {32, 100, 101, 124}, {32, 100, 131, 4},  {32, 100, 132, 0},
        {32, 100, 255, 0},   {0, 100, 100, 255},  {0, 100, 101, 0},   {1, 100, 99, 255},
        {1, 100, 100, 128},  {1, 100, 101, 0},    {32, -32, 0, 0},    {32, 287, 255, 255},
        {-5, 100, 105, 255}, {-5, 100, 106, 0},
    };
    for (const MaskCase& c : cases) {
        CStage stage(nullptr, {MakeEntry(frame, true)});
        ASSERT_EQ(ISurface::PIXEL_BITS_8, stage.m_maskSurface->GetPixelBits());
        Start(stage, c.vague, c.threshold);
        stage.Render();
        EXPECT_EQ(c.mask, stage.m_maskSurface->GetLine(1)[c.rule])
            << "vague " << c.vague << ", threshold " << c.threshold << ", rule " << c.rule;
    }
}

TEST_F(StageRuleMask, ExtremeVagueStaysWithinAByte)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    Start(stage, INT_MAX, INT_MIN);
    stage.Render();
    EXPECT_EQ(0, stage.m_maskSurface->GetLine(0)[255]);
    Start(stage, INT_MAX, 0);
    stage.Render();
    for (const int32_t x : {0, 128, 255}) {
        EXPECT_GE(stage.m_maskSurface->GetLine(0)[x], 127);
        EXPECT_LE(stage.m_maskSurface->GetLine(0)[x], 128);
    }
}

TEST_F(StageRuleMask, RevealsThePreparedPageThroughTheMask)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(256, 2, kRed, ISurface::PIXEL_BITS_24)));
    stage.EndTransition();
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(256, 2, kGreen, ISurface::PIXEL_BITS_24)));
    Start(stage, 32, 100);
    stage.Render();
    // Mask 255, 128 and 0 over red: d + ((s - d) * a >> 8) per channel.
    EXPECT_EQ(0x00FE00u, frame->Rgb(50, 0));
    EXPECT_EQ(0x7F7F00u, frame->Rgb(100, 0));
    EXPECT_EQ(0xFF0000u, frame->Rgb(200, 0));

    // The whole run: at -vague nothing of the new page shows, at 255 + vague all of it.
    stage.SetTransitionThreshold(-32);
    stage.Render();
    EXPECT_EQ(0xFF0000u, frame->Rgb(0, 1));
    stage.SetTransitionThreshold(255 + 32);
    stage.Render();
    EXPECT_EQ(0x00FE00u, frame->Rgb(255, 1));
    stage.EndTransition();
    EXPECT_FALSE(stage.m_transitionLayer->GetMask());
    stage.Render();
    EXPECT_EQ(0x00FF00u, frame->Rgb(255, 1));
}

TEST_F(StageRuleMask, ThirtyTwoBitMaskCarriesTheValueInItsFourthByte)
{
    auto refuses8 = std::make_shared<RefusingSurfaceFactory>(true, false);
    CStage stage(nullptr, {MakeEntry(frame, false, refuses8)});
    ASSERT_TRUE(stage.m_maskSurface);
    ASSERT_EQ(ISurface::PIXEL_BITS_32, stage.m_maskSurface->GetPixelBits());
    stage.m_maskSurface->Fill(0x11223344u);
    Start(stage, 32, 100);
    stage.Render();
    const uint8_t* row = stage.m_maskSurface->GetLine(0);
    const struct {
        int32_t rule;
        uint8_t mask;
    } expected[] = {{68, 255}, {100, 128}, {132, 0}};
    for (const auto& e : expected) {
        EXPECT_EQ(0x44, row[e.rule * 4]);
        EXPECT_EQ(0x33, row[e.rule * 4 + 1]);
        EXPECT_EQ(0x22, row[e.rule * 4 + 2]);
        EXPECT_EQ(e.mask, row[e.rule * 4 + 3]) << "rule " << e.rule;
    }
}

TEST_F(StageRuleMask, WithoutAMaskTheOldPageStaysUntilTheEnd)
{
    auto refusesMasks = std::make_shared<RefusingSurfaceFactory>(true, true);
    CStage stage(nullptr, {MakeEntry(frame, true, refusesMasks)});
    EXPECT_FALSE(stage.m_maskSurface);
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(256, 2, kRed, ISurface::PIXEL_BITS_24)));
    stage.EndTransition();
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(256, 2, kGreen, ISurface::PIXEL_BITS_24)));
    Start(stage, 32, 100);
    stage.Render();
    EXPECT_EQ(0xFF0000u, frame->Rgb(0, 0));
    EXPECT_EQ(0xFF0000u, frame->Rgb(255, 0));
    stage.EndTransition();
    stage.Render();
    EXPECT_EQ(0x00FF00u, frame->Rgb(0, 0));
}

} // namespace
} // namespace vordane::stagetest
