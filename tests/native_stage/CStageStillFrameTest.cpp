#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/layer/CAnimationLayer.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {
namespace {

// Shift_JIS "■", a glyph that is solid in its middle.
constexpr const char* kBlock = "\x81\xa1";
// Written into the frame behind the stage's back: it stays only while no frame is composed.
constexpr uint32_t kSentinel = 0x123456u;

// A 200 x 150 stage shown 1:1 in a software frame of the same size, without a window: a red
// background with a blue 20 x 20 layer "fg" at (10, 10), both on the shown page.
class StillFrame : public testing::Test {
public:
    // Public for the lambdas of the case tables, which take the fixture as an argument.
    void SetUp() override
    {
        ResetStageSettings(200, 150);
        stage = std::make_unique<CStage>(nullptr, CStage::RendererList{MakeResizingEntry(frame, &newWidth, &newHeight)});
        foreground = SolidSurface(20, 20, kBlue, ISurface::PIXEL_BITS_24);
        stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(200, 150, kRed, ISurface::PIXEL_BITS_24)));
        stage->m_rootLayer->SetChild("fg", ImageNode(*stage, foreground, 10, 10));
        stage->EndTransition();
    }
    void TearDown() override
    {
        stage.reset();
        ClearTweenRegistry();
    }

    // One frame as the main loop runs it.
    void Frame()
    {
        UpdateTweens(clock.Now());
        stage->Update();
        stage->Render();
    }
    void PlantSentinel()
    {
        uint8_t* pixel = frame->GetLine(140) + 190 * 4;
        pixel[0] = uint8_t(kSentinel);
        pixel[1] = uint8_t(kSentinel >> 8);
        pixel[2] = uint8_t(kSentinel >> 16);
    }
    bool Recomposed() { return frame->Rgb(190, 140) != kSentinel; }
    // Paints the whole frame green behind the stage's back, as something drawn outside the
    // layer tree would.
    void Scribble()
    {
        for (int32_t y = 0; y < frame->GetHeight(); ++y)
            for (int32_t x = 0; x < frame->GetWidth(); ++x)
                frame->GetLine(y)[x * 4 + 1] = 0xFF;
    }
    ILayer& Foreground() { return *stage->m_rootLayer->FindChild("fg"); }
    CLinkableTextLayer& Text()
    {
        CLinkableTextLayer& text = *stage->m_currentMessageLayer;
        CTextLayer::CProperty& property = text.GetProperty();
        property.left = 100;
        property.top = 20;
        property.width = 100;
        property.height = 100;
        property.size = 40;
        property.color = 0xFFFFFF;
        return text;
    }
    int TextPixels()
    {
        int count = 0;
        for (int32_t y = 20; y < 60; ++y)
            for (int32_t x = 100; x < 140; ++x)
                count += ((frame->Rgb(x, y) >> 8) & 0xFF) > 200 ? 1 : 0;
        return count;
    }

    platform::VirtualClock clock{5000};
    int32_t newWidth = 200;
    int32_t newHeight = 150;
    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(200, 150);
    std::shared_ptr<ISurface> foreground;
    std::unique_ptr<CStage> stage;
};

TEST_F(StillFrame, NothingChangedNothingIsComposedNorPresented)
{
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FALSE(stage->NeedsCompose());
    const int32_t starts = frame->starts;
    const int32_t presents = frame->presents;
    const int32_t clears = frame->clears;
    PlantSentinel();
    for (int i = 0; i < 5; ++i) {
        clock.Advance(16);
        Frame();
    }
    EXPECT_FALSE(Recomposed());
    // Without a window there is nothing that could have lost the frame.
    EXPECT_EQ(starts, frame->starts);
    EXPECT_EQ(presents, frame->presents);
    EXPECT_EQ(clears, frame->clears);

    // The capture is the frame last composed, and copying the screen changes nothing on it.
    stage->TakeScreenShot();
    EXPECT_EQ(0x0000FFu, PixelRgb(*stage->m_capturedScreen, 15, 15));
    EXPECT_EQ(0xFF0000u, PixelRgb(*stage->m_capturedScreen, 100, 100));
    const std::shared_ptr<ISurface> shot = stage->CaptureScreen(100, 75);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(NearRgb(0x0000FFu, PixelRgb(*shot, 10, 10)));
    Frame();
    EXPECT_FALSE(Recomposed());
}

// Every kind of change reaches the screen at the next frame, after still frames that composed
// nothing. probe is a pixel the change shows at.
TEST_F(StillFrame, EveryKindOfChangeIsComposed)
{
    struct Case {
        const char* name;
        std::function<void(StillFrame&)> prepare;
        std::function<void(StillFrame&)> change;
        int32_t probeX;
        int32_t probeY;
        uint32_t expected;
        // A transition composes every frame until it ends.
        bool stillAfter = true;
    };
    const auto none = [](StillFrame&) {};
    const Case cases[] = {
        {"position", none, [](StillFrame& t) { t.Foreground().SetX(50); }, 55, 15, 0x0000FFu},
        {"alpha", none, [](StillFrame& t) { t.Foreground().SetAlpha(0); }, 15, 15, 0xFF0000u},
        {"visibility", none, [](StillFrame& t) { t.Foreground().SetVisible(false); }, 15, 15, 0xFF0000u},
        {"scale", none, [](StillFrame& t) { t.Foreground().SetXScale(0x20000); }, 45, 15, 0x0000FFu},
        {"pixels written in place", none,
         [](StillFrame& t) {
             t.foreground->Lock();
             t.foreground->Fill(kGreen);
             t.foreground->Unlock();
         },
         15, 15, 0x00FF00u},
        {"new image", none,
         [](StillFrame& t) { t.Foreground().SetImage(SolidSurface(20, 20, kGreen, ISurface::PIXEL_BITS_24)); }, 15,
         15, 0x00FF00u},
        {"layer removed and flipped", none,
         [](StillFrame& t) {
             t.stage->RemoveLayers("fg", nullptr);
             t.stage->EndTransition();
         },
         15, 15, 0xFF0000u},
        {"tween", 
         [](StillFrame& t) {
             ILayer* layer = &t.Foreground();
             RegisterTween(new TTween<int>([layer](int x) { layer->SetX(x); }, 10, 110, 100, 0));
         },
         [](StillFrame& t) { t.clock.Advance(100); }, 115, 15, 0x0000FFu},
        {"fade transition started",
         [](StillFrame& t) {
             t.stage->m_rootLayer->SetChild("bg", ImageNode(*t.stage, SolidSurface(200, 150, kGreen, ISurface::PIXEL_BITS_24)));
         },
         [](StillFrame& t) {
             t.stage->m_transitionMode = CStage::TRANSITION_FADE;
             t.stage->m_transitionLayer->SetAlpha(255);
         },
         100, 100, 0x00FF00u, false},
        {"window resized",
         none,
         [](StillFrame& t) {
             t.newWidth = 300;
             t.stage->OnResize();
         },
         250, 100, 0x000000u},
        {"marked through the stage", none,
         [](StillFrame& t) {
             // Something drawn outside the tree, as a video frame will be, goes away only
             // when the stage is told.
             t.Scribble();
             t.stage->MarkChanged();
         },
         100, 100, 0xFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        for (int i = 0; i < 3; ++i)
            Frame();
        PlantSentinel();
        Frame();
        ASSERT_FALSE(Recomposed()) << "a frame without a change is not composed";
        c.change(*this);
        Frame();
        EXPECT_TRUE(Recomposed());
        EXPECT_TRUE(NearRgb(c.expected, frame->Rgb(c.probeX, c.probeY)));
        // And the frame after it is still again.
        PlantSentinel();
        Frame();
        EXPECT_EQ(!c.stillAfter, Recomposed());
    }
}

TEST_F(StillFrame, AppearingTextIsComposedUntilItHasAppeared)
{
    CLinkableTextLayer& text = Text();
    ASSERT_GT(text.Print(kBlock), 0);
    CTextLayer::CTweenInfo fadeIn;
    fadeIn.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
    fadeIn.diff = -255;
    fadeIn.time = 100;
    text.StartTweens({fadeIn}, false);
    Frame();
    Frame();
    EXPECT_EQ(0, TextPixels()) << "the text starts transparent";
    PlantSentinel();
    Frame();
    EXPECT_FALSE(Recomposed());

    clock.Advance(50);
    Frame();
    EXPECT_TRUE(Recomposed());
    clock.Advance(50);
    Frame();
    EXPECT_GT(TextPixels(), 40);
    PlantSentinel();
    clock.Advance(50);
    Frame();
    EXPECT_FALSE(Recomposed()) << "appeared text is still";

    // Text printed at once, without a tween, shows at the next frame.
    text.Clear();
    Frame();
    EXPECT_EQ(0, TextPixels());
    ASSERT_GT(text.Print(kBlock), 0);
    Frame();
    EXPECT_GT(TextPixels(), 40);
}

TEST_F(StillFrame, AnAnimationIsComposedWhileItsPictureCanChange)
{
    // Green for 100 ms, then white for 100 ms, then the end of the series: nothing shows.
    auto animation = std::make_shared<CAnimationLayer>();
    animation->Start(ImageNode(*stage, SolidSurface(20, 20, kGreen, ISurface::PIXEL_BITS_24)));
    animation->AddFrame(ImageNode(*stage, SolidSurface(20, 20, kWhite, ISurface::PIXEL_BITS_24)), 100);
    animation->AddFrame(nullptr, 200);
    animation->SetX(60);
    animation->SetY(60);
    stage->m_rootLayer->SetChild("top", std::make_shared<CVordaneLayer>(stage->m_surfaceCache, animation));
    stage->EndTransition();
    const struct {
        uint32_t advance;
        uint32_t expected;
    } frames[] = {{0, 0x00FF00u}, {50, 0x00FF00u}, {60, 0xFFFFFFu}, {50, 0xFFFFFFu}, {60, 0x00FF00u}};
    for (const auto& f : frames) {
        clock.Advance(f.advance);
        PlantSentinel();
        Frame();
        EXPECT_TRUE(Recomposed()) << "nothing but time changes an animation";
        EXPECT_EQ(f.expected, frame->Rgb(65, 65)) << "after " << f.advance;
    }
}

TEST(StillFrameChanges, CountMarksAndNextFrameRequestsApart)
{
    const uint64_t changes = CFrameChanges::GetChangeCount();
    const uint64_t nextFrames = CFrameChanges::GetNextFrameCount();
    CFrameChanges::Mark();
    EXPECT_EQ(changes + 1, CFrameChanges::GetChangeCount());
    EXPECT_EQ(nextFrames, CFrameChanges::GetNextFrameCount());
    CFrameChanges::MarkNextFrame();
    EXPECT_EQ(changes + 1, CFrameChanges::GetChangeCount());
    EXPECT_EQ(nextFrames + 1, CFrameChanges::GetNextFrameCount());

    // Setting a value a layer already has changes nothing on screen.
    CSurface image;
    image.Init(2, 2, ISurface::PIXEL_BITS_32, 0);
    CDisplayObject object;
    object.SetX(3);
    object.SetAlpha(40);
    object.SetVisible(false);
    const uint64_t before = CFrameChanges::GetChangeCount();
    object.SetX(3);
    object.SetAlpha(40);
    object.SetVisible(false);
    image.LockReadOnly();
    image.Unlock();
    EXPECT_EQ(before, CFrameChanges::GetChangeCount());
    image.Lock();
    image.Unlock();
    EXPECT_EQ(before + 1, CFrameChanges::GetChangeCount());
}

} // namespace
} // namespace vordane::stagetest
