#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/graphics/ILayerInput.h"
#include "classes/common/image/CMja.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {
namespace {

// A 200 x 150 stage shown 1:1 in a software frame without a window: a red background and a blue
// 20 x 20 layer "fg" at (10, 10), both on the shown page. Frames run as the main loop runs them,
// drawn or left undrawn.
class DeferredFrame : public testing::Test {
protected:
    void SetUp() override
    {
        ResetStageSettings(200, 150);
        stage = std::make_unique<CStage>(nullptr, CStage::RendererList{test::MakeEntry(frame)});
        stage->m_rootLayer->SetChild("bg", ImageNode(*stage, SolidSurface(200, 150, kRed, ISurface::PIXEL_BITS_24)));
        stage->m_rootLayer->SetChild("fg",
                                     ImageNode(*stage, SolidSurface(20, 20, kBlue, ISurface::PIXEL_BITS_24), 10, 10));
        stage->EndTransition();
        for (int i = 0; i < 3; ++i)
            Frame(true);
    }
    void TearDown() override
    {
        stage.reset();
        ClearTweenRegistry();
    }

    void Frame(bool drawn)
    {
        UpdateTweens(clock.Now());
        stage->Update();
        if (drawn)
            stage->Render();
        else
            stage->DeferRender();
    }
    ILayer& Foreground() { return *stage->m_rootLayer->FindChild("fg"); }

    platform::VirtualClock clock{5000};
    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(200, 150);
    std::unique_ptr<CStage> stage;
};

TEST_F(DeferredFrame, FramesLeftUndrawnComposeNothingAndTheNextDrawnOneShowsThemAll)
{
    const uint64_t composed = stage->GetComposedFrames();
    const int32_t starts = frame->starts;
    const int32_t presents = frame->presents;
    for (int i = 1; i <= 10; ++i) {
        Foreground().SetX(10 + 15 * i);
        clock.Advance(1);
        Frame(false);
    }
    EXPECT_EQ(composed, stage->GetComposedFrames());
    EXPECT_EQ(starts, frame->starts);
    EXPECT_EQ(presents, frame->presents);
    EXPECT_EQ(0x0000FFu, frame->Rgb(15, 15)) << "the window keeps the last drawn frame";

    Frame(true);
    EXPECT_EQ(composed + 1, stage->GetComposedFrames());
    EXPECT_EQ(0xFF0000u, frame->Rgb(15, 15));
    EXPECT_EQ(0x0000FFu, frame->Rgb(165, 15));
}

// [takess] captures the screen as the game now stands. A frame left undrawn, or one the loop
// dropped because it came late, is composed for it first; a frame already drawn is not again.
TEST_F(DeferredFrame, AScreenshotComposesAFrameLeftUndrawnFirst)
{
    enum class Draw { DRAWN, DEFERRED, LATE };
    struct Case {
        const char* what;
        Draw draw;
        uint64_t composes;
    };
    const Case cases[] = {
        {"drawn", Draw::DRAWN, 0},
        {"left undrawn", Draw::DEFERRED, 1},
        {"late, not drawn", Draw::LATE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Foreground().SetX(100);
        UpdateTweens(clock.Now());
        stage->Update();
        if (c.draw == Draw::DRAWN)
            stage->Render();
        else if (c.draw == Draw::DEFERRED)
            stage->DeferRender();
        const uint64_t composed = stage->GetComposedFrames();
        stage->TakeScreenShot();
        EXPECT_EQ(composed + c.composes, stage->GetComposedFrames());
        EXPECT_EQ(0xFF0000u, PixelRgb(*stage->m_capturedScreen, 15, 15));
        EXPECT_EQ(0x0000FFu, PixelRgb(*stage->m_capturedScreen, 105, 15));
        // The frame composed for the screenshot is the frame shown: nothing is owed any more.
        stage->TakeScreenShot();
        EXPECT_EQ(composed + c.composes, stage->GetComposedFrames());
    }
}

// A fade over 100 ms whose frames come every 10 ms, drawn each or left undrawn but the one at
// 50 ms, shows the same pixels then either way. The prepared page is captured at the fade's first
// frame whatever happens to it later, and again in every frame in which one of its layers is
// tweening (here a blue layer moving right over the first 40 ms).
TEST_F(DeferredFrame, AFadeLooksTheSameWhenItsFramesAreLeftUndrawn)
{
    struct Case {
        const char* what;
        bool tweening;
        uint32_t probe; // at (100, 100)
        uint64_t drawn; // frames composed when undrawn frames are allowed
    };
    const Case cases[] = {
        {"still prepared page", false, 0x808000u, 2},
        // The tween ends in the registry at 40 ms; its last value reaches the page at 50 ms.
        {"tweening prepared page", true, 0x800080u, 6},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> shown;
        for (const bool deferred : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (deferred ? ", deferred" : ", every frame drawn"));
            TearDown();
            SetUp();
            stage->m_rootLayer->SetChild("bg",
                                         ImageNode(*stage, SolidSurface(200, 150, kGreen, ISurface::PIXEL_BITS_24)));
            if (c.tweening) {
                auto mover = ImageNode(*stage, SolidSurface(40, 40, kBlue, ISurface::PIXEL_BITS_24), 0, 80);
                CVordaneLayer* node = mover.get();
                stage->m_rootLayer->SetChild("mover", mover);
                node->AddTween(RegisterTween(new TTween<int>([node](int x) { node->SetX(x); }, 0, 80, 40, 0)));
            }
            stage->m_transitionMode = CStage::TRANSITION_FADE;
            const std::shared_ptr<ILayer> overlay = stage->m_transitionLayer;
            overlay->SetAlpha(0);
            RegisterTween(new TTween<int>([overlay](int alpha) { overlay->SetAlpha(alpha); }, 0, 255, 100, 0));
            const uint64_t composed = stage->GetComposedFrames();
            Frame(!deferred);
            EXPECT_EQ(composed + 1, stage->GetComposedFrames()) << "the first frame captures the prepared page";
            // Too late for this transition: the prepared page was captured.
            stage->m_rootLayer->SetChild("bg",
                                         ImageNode(*stage, SolidSurface(200, 150, kWhite, ISurface::PIXEL_BITS_24)));
            for (int step = 1; step <= 5; ++step) {
                clock.Advance(10);
                Frame(!deferred || step == 5);
            }
            shown.push_back(frame->Rgb(100, 100));
            EXPECT_TRUE(NearRgb(c.probe, shown.back(), 2));
            EXPECT_EQ(composed + (deferred ? c.drawn : 6), stage->GetComposedFrames());
        }
        EXPECT_EQ(shown[0], shown[1]);
    }
}

// The left button held down over a point, as the input service reports it to layers.
class PressedMouse : public ILayerInput {
public:
    bool IsDecide(int key) override { return key == 1; }
    bool IsDownEdge(int key) override { return key == 1; }
    bool IsDown(int key) override { return key == 1; }
    CPoint GetMousePoint() override { return at; }
    CPoint GetClientMousePoint() override { return at; }

    CPoint at{-1000, -1000};
};

// Layers see the mouse in the update, which takes the matrices it needs without a draw: a button
// the script moved in a frame left undrawn takes the click at its new place in the next frame.
TEST_F(DeferredFrame, AButtonMovedInAFrameLeftUndrawnIsClickedAtItsNewPlace)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "every frame drawn");
        TearDown();
        SetUp();
        PressedMouse mouse;
        ILayerInput::SetInstance(&mouse);
        std::shared_ptr<ILayer> button = stage->m_layerFactory->Create();
        ILayerInput::SetInstance(nullptr);
        button->SetImage(SolidSurface(20, 20, kWhite, ISurface::PIXEL_BITS_24));
        button->SetY(100);
        int clicks = 0;
        button->SetEventHandler(ILayer::EVENT_CLICK, [&clicks] { ++clicks; });
        stage->m_rootLayer->SetChild("button", std::make_shared<CVordaneLayer>(stage->m_surfaceCache, button));
        stage->EndTransition();
        Frame(true);

        // The script moves it after the frame's update, as a tag does.
        UpdateTweens(clock.Now());
        stage->Update();
        stage->m_rootLayer->FindChild("button")->SetX(150);
        deferred ? stage->DeferRender() : stage->Render();
        mouse.at = CPoint(155, 105);
        Frame(!deferred);
        EXPECT_EQ(1, clicks);
        mouse.at = CPoint(5, 105);
        Frame(!deferred);
        EXPECT_EQ(1, clicks) << "nothing is left at the old place";
        stage.reset();
    }
}

// An MJA movie moves on when it is drawn, and the update reads whether it still plays (a wait for
// the end of a layer's playback): while one plays, frames are drawn even when the loop would
// leave them undrawn, and the movie ends in the same frame as when every frame is drawn.
TEST_F(DeferredFrame, WhileAMoviePlaysEveryFrameIsDrawn)
{
    std::vector<int> ends;
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "every frame drawn");
        TearDown();
        SetUp();
        std::vector<test::SMjaFrame> pictures;
        for (int k = 0; k < 3; ++k)
            pictures.push_back({test::SolidJpeg(8, 8, uint8_t(40 * (k + 1)), 0, 0), {}});
        auto image = std::make_shared<CSurface>();
        auto movie = std::make_shared<CMja>();
        ASSERT_FALSE(
            movie->Open(image, std::make_shared<test::CMemoryFile>(test::WriteMja(10, false, pictures)), false));
        std::shared_ptr<ILayer> layer = stage->m_layerFactory->Create();
        layer->SetImage(image);
        auto node = std::make_shared<CVordaneLayer>(stage->m_surfaceCache, layer, movie);
        stage->m_rootLayer->SetChild("movie", node);
        stage->EndTransition();

        const uint64_t composed = stage->GetComposedFrames();
        int frames = 0;
        while (node->IsPlaying() && frames < 100) {
            clock.Advance(10);
            Frame(!deferred);
            ++frames;
        }
        ends.push_back(frames);
        EXPECT_EQ(composed + uint64_t(frames), stage->GetComposedFrames());
        if (deferred) {
            // Once it has ended, frames are left undrawn again.
            Frame(false);
            EXPECT_EQ(composed + uint64_t(frames), stage->GetComposedFrames());
        }
    }
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_LT(ends[0], 100);
}

} // namespace
} // namespace vordane::stagetest
