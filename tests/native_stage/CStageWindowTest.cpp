#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "classes/native/graphics/CGdiRenderer.h"
#include "classes/native/window/CWindow.h"
#include "platform/clock/Clock.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/window/FramePresenter.h"
#include "platform/window/Window.h"
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {
namespace {

platform::LRESULT Procedure(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                            platform::LPARAM lParam)
{
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// The game window as the stage sees it: its handle.
class GameWindow : public CWindow {
public:
    explicit GameWindow(platform::HWND hwnd) : m_hwnd(hwnd) {}
    platform::HWND GetHwnd() const override { return m_hwnd; }

private:
    platform::HWND m_hwnd;
};

constexpr const char* kBlock = "\x81\xa1";  // Shift_JIS "■"
constexpr uint32_t kGrey = 0xFF808080u;

// Real 320 x 240 windows on SDL's offscreen driver (GL through Mesa's llvmpipe).
class StageWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            platform::WNDCLASS windowClass{};
            windowClass.lpfnWndProc = Procedure;
            windowClass.lpszClassName = "StageWindowTest";
            ASSERT_FALSE(platform::RegisterClass(windowClass));
            registered = true;
        }
        hwnd = platform::CreateWindow("StageWindowTest", "stage", platform::WS_POPUP | platform::WS_VISIBLE,
                                      0, 0, 320, 240, nullptr, nullptr);
        ASSERT_NE(nullptr, hwnd);
        window = std::make_unique<GameWindow>(hwnd);
        ResetStageSettings(200, 120);
        // Glyphs are cached for the whole process on surfaces of the renderer that drew them
        // first; each stage here may have another renderer.
        CFontRenderer::ClearCaches();
    }
    void TearDown() override
    {
        CFontRenderer::ClearCaches();
        ClearTweenRegistry();
        platform::SetGpuSimulation(platform::GpuSimulation());
        platform::SetGpuRasteriser(platform::GPURASTERISER_DETECT);
        unsetenv("VORDANE_ALLOW_SOFTWARE_GL");
        window.reset();
        platform::DestroyWindow(hwnd);
    }

    platform::HWND hwnd = nullptr;
    std::unique_ptr<GameWindow> window;
};

TEST_F(StageWindowTest, HardwareFirstSoftwareOnRequestOrWhenHardwareFailsOrDrawsInSoftware)
{
    using platform::GpuRasteriser;
    const GpuRasteriser hardware = platform::GPURASTERISER_HARDWARE;
    const struct {
        bool fsr;
        bool forced;
        bool gpuUnavailable;
        GpuRasteriser rasteriser;
        bool allowSoftwareGl;
        bool software;
    } cases[] = {
        {false, false, false, hardware, false, false},
        {true, false, false, hardware, false, true},
        {false, true, false, hardware, false, true},
        {false, false, true, hardware, false, true},
        // GL on the processor only is slower than the software renderer: known before GL is
        // loaded, or only once GL tells.
        {false, false, false, platform::GPURASTERISER_SOFTWARE, false, true},
        {false, false, false, platform::GPURASTERISER_SOFTWARE_BEHIND_DEVICE, false, true},
        // Unless GL is asked for even then.
        {false, false, false, platform::GPURASTERISER_SOFTWARE_BEHIND_DEVICE, true, false},
    };
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fsr << c.forced << c.gpuUnavailable << c.rasteriser
                                        << c.allowSoftwareGl);
        settings->SetStringMap("ApplicationArguments",
                               c.fsr ? CDynamicVariables::StringMap{{"fsr", ""}} : CDynamicVariables::StringMap{});
        settings->SetBool("ini.ForceSoftwareRender", c.forced);
        platform::GpuSimulation simulation;
        simulation.deviceUnavailable = c.gpuUnavailable;
        platform::SetGpuSimulation(simulation);
        platform::SetGpuRasteriser(c.rasteriser);
        if (c.allowSoftwareGl)
            setenv("VORDANE_ALLOW_SOFTWARE_GL", "1", 1);
        else
            unsetenv("VORDANE_ALLOW_SOFTWARE_GL");
        EXPECT_EQ(c.software && c.rasteriser != platform::GPURASTERISER_SOFTWARE_BEHIND_DEVICE &&
                      !c.gpuUnavailable,
                  !CStage::TriesHardwareRenderer());

        CStage stage(window.get());
        const std::shared_ptr<IGraphicsRenderer> active = stage.m_renderer->GetRenderer();
        EXPECT_EQ(c.software, stage.m_software);
        EXPECT_EQ(c.software, std::dynamic_pointer_cast<CGdiRenderer>(active) != nullptr);
        EXPECT_EQ(!c.software, std::dynamic_pointer_cast<CGpuRenderer>(active) != nullptr);
        EXPECT_EQ(320, stage.m_renderer->GetWidth());
        // Either way the stage is complete and draws.
        stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(*stage.m_surfaceFactory, 200, 120, kRed, ISurface::PIXEL_BITS_24)));
        stage.EndTransition();
        stage.Render();
        stage.TakeScreenShot();
        ASSERT_EQ(320, stage.m_capturedScreen->GetWidth());
        EXPECT_TRUE(NearRgb(0xFF0000u, PixelRgb(*stage.m_capturedScreen, 160, 120)));
        EXPECT_TRUE(NearRgb(0x000000u, PixelRgb(*stage.m_capturedScreen, 160, 10)));
    }
}

struct RendererChoice {
    const char* name;
    bool software;
};

// A whole stage with root layers, a message layer, a fade and a rule transition. The logical
// screen of 200 x 120 is scaled by 1.6 between bars of 24 pixels at the top and the bottom.
// Scaled copies of a colour may be a step or two off, and the hardware renderer blends with its
// own rounding, so colours are compared with a tolerance (the unscaled software draws are
// checked exactly elsewhere).
class StageInWindow : public StageWindowTest, public testing::WithParamInterface<RendererChoice> {
protected:
    void SetUp() override
    {
        StageWindowTest::SetUp();
        platform::SetGpuRasteriser(platform::GPURASTERISER_HARDWARE);
        if (GetParam().software)
            CDynamicVariables::GetInstance()->SetStringMap("ApplicationArguments", {{"fsr", ""}});
    }

    // Takes what the window shows now through the stage's capture. With the software renderer
    // the capture is also compared with the pixels SDL presented.
    void Look(CStage& stage)
    {
        stage.TakeScreenShot();
        screen = stage.m_capturedScreen;
        ASSERT_EQ(320, screen->GetWidth());
        ASSERT_EQ(240, screen->GetHeight());
        if (!GetParam().software)
            return;
        std::vector<uint32_t> shown(320 * 240);
        ASSERT_FALSE(platform::ReadPresentedPixels(hwnd, 0, 0, 320, 240, shown.data()));
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(shown[size_t(y * 320 + x)] & 0xFFFFFFu, PixelRgb(*screen, x, y)) << x << "," << y;
    }

    // The window pixel at the middle of logical pixel (x, y).
    uint32_t At(int x, int y)
    {
        return PixelRgb(*screen, int(1.6f * float(x) + 0.8f), int(24.0f + 1.6f * float(y) + 0.8f));
    }

    // Pixels of the message area that are near white.
    int TextPixels()
    {
        int count = 0;
        for (int y = 20; y < 70; ++y)
            for (int x = 120; x < 170; ++x) {
                const uint32_t p = At(x, y);
                if ((p >> 16) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200)
                    ++count;
            }
        return count;
    }

    // A 200 ms fade of the edited page over the shown one, as [trans type=1] starts it.
    static void StartFade(CStage& stage)
    {
        stage.m_transitionMode = CStage::TRANSITION_FADE;
        stage.m_transitionLayer->SetAlpha(0);
        ILayer* transition = stage.m_transitionLayer.get();
        CStage* s = &stage;
        auto* fade = new TTween<int>([transition](int a) { transition->SetAlpha(a); }, 0, 255, 200, 0);
        fade->SetOnFinish([s] { s->EndTransition(); });
        RegisterTween(fade);
    }

    // One frame, step ms after the last: tweens, update, draw, and a look at the window.
    void Frame(platform::VirtualClock& clock, uint32_t step, CStage& stage)
    {
        clock.Advance(step);
        UpdateTweens(clock.Now());
        stage.Update();
        stage.Render();
        Look(stage);
    }

    std::shared_ptr<ISurface> screen;
};

TEST_P(StageInWindow, DrawsTransitionsAndCapturesWhatTheWindowShows)
{
    CStage stage(window.get());
    ASSERT_EQ(GetParam().software, stage.m_software);
    ASSERT_FLOAT_EQ(1.6f, stage.m_screenScale);
    ASSERT_FLOAT_EQ(24.0f, stage.m_screenOffsetY);
    ISurfaceFactory& surfaces = *stage.m_surfaceFactory;

    // Root layers, one inside a container, and a message layer outside the tree.
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(surfaces, 200, 120, kRed, ISurface::PIXEL_BITS_24)));
    stage.m_rootLayer->SetChild("fg.box", ImageNode(stage, SolidSurface(surfaces, 50, 50, kBlue, ISurface::PIXEL_BITS_24), 20, 20));
    CTextLayer::CProperty& text = stage.m_currentMessageLayer->GetProperty();
    text.left = 120;
    text.top = 20;
    text.width = 80;
    text.height = 80;
    text.size = 40;
    ASSERT_GT(stage.m_currentMessageLayer->Print(kBlock), 0);
    stage.EndTransition();
    platform::VirtualClock clock(20000);
    Frame(clock, 0, stage);

    EXPECT_EQ(0x000000u, PixelRgb(*screen, 160, 10));
    EXPECT_EQ(0x000000u, PixelRgb(*screen, 160, 230));
    EXPECT_TRUE(NearRgb(0xFF0000u, At(100, 110)));
    EXPECT_TRUE(NearRgb(0x0000FFu, At(45, 45)));
    const int textBefore = TextPixels();
    EXPECT_GT(textBefore, 100);

    // A fade to a green background.
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(surfaces, 200, 120, kGreen, ISurface::PIXEL_BITS_24)));
    StartFade(stage);
    Frame(clock, 16, stage);
    EXPECT_TRUE(NearRgb(0xFF0000u, At(100, 110)));
    Frame(clock, 100, stage);
    // Alpha 127: 255 + ((0 - 255) * 127 >> 8) and (255 * 127) >> 8.
    EXPECT_TRUE(NearRgb(0x807E00u, At(100, 110)));
    EXPECT_TRUE(NearRgb(0x0000FFu, At(45, 45)));
    EXPECT_NEAR(textBefore, TextPixels(), textBefore / 20) << "the message layer stays whole over the fade";
    Frame(clock, 100, stage);
    EXPECT_EQ(CStage::TRANSITION_NONE, stage.m_transitionMode);
    EXPECT_TRUE(NearRgb(0x00FF00u, At(100, 110)));

    // A rule transition to grey with a hard edge: the rule rises from left to right.
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x)
            stage.m_ruleSurface->GetLine(y)[x] = uint8_t(x * 255 / 199);
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(surfaces, 200, 120, kGrey, ISurface::PIXEL_BITS_24)));
    stage.m_transitionMode = CStage::TRANSITION_RULE;
    stage.m_vague = 0;
    stage.SetTransitionThreshold(0);
    CStage* s = &stage;
    auto* rule = new TTween<int>([s](int t) { s->SetTransitionThreshold(t); }, 0, 255, 100, 0);
    rule->SetOnFinish([s] { s->EndTransition(); });
    RegisterTween(rule);
    Frame(clock, 16, stage);
    EXPECT_TRUE(NearRgb(0x00FF00u, At(180, 100)));
    Frame(clock, 50, stage);
    EXPECT_EQ(127, stage.m_threshold);
    // Mask 255 over green left of the edge, the old page right of it.
    EXPECT_TRUE(NearRgb(0x7F807Fu, At(20, 100)));
    EXPECT_TRUE(NearRgb(0x00FF00u, At(180, 100)));
    Frame(clock, 50, stage);
    EXPECT_EQ(CStage::TRANSITION_NONE, stage.m_transitionMode);
    EXPECT_TRUE(NearRgb(0x808080u, At(180, 100)));
    EXPECT_TRUE(NearRgb(0x808080u, At(20, 100)));

    // The scaled copy of the capture has no bars.
    const std::shared_ptr<ISurface> shot = stage.CaptureScreen(100, 60);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(NearRgb(0x808080u, PixelRgb(*shot, 50, 0)));
    EXPECT_TRUE(NearRgb(0x808080u, PixelRgb(*shot, 50, 59)));
    EXPECT_TRUE(NearRgb(0x0000FFu, PixelRgb(*shot, 22, 22)));
}

// Where no layer covers the screen nothing of earlier frames stays: not the place a layer moved
// from, nor the old page under the last frame of a fade.
TEST_P(StageInWindow, WhatNoLayerCoversIsBlackAfterALayerMovesOrFadesAway)
{
    CStage stage(window.get());
    stage.m_rootLayer->SetChild(
        "plate",
        ImageNode(stage, SolidSurface(*stage.m_surfaceFactory, 40, 40, kRed, ISurface::PIXEL_BITS_24), 10, 10));
    stage.EndTransition();
    platform::VirtualClock clock(20000);
    for (int i = 0; i < 3; ++i)
        Frame(clock, 16, stage);
    ASSERT_TRUE(NearRgb(0xFF0000u, At(20, 20)));

    // Moved on the edited page, as the layer tags move it, and shown at once.
    stage.m_rootLayer->FindChild("plate")->PrepareBackDisplay()->SetX(120);
    stage.EndTransition();
    Frame(clock, 16, stage);
    EXPECT_EQ(0x000000u, At(20, 20));
    EXPECT_TRUE(NearRgb(0xFF0000u, At(130, 20)));

    // Faded over to another place.
    stage.m_rootLayer->FindChild("plate")->PrepareBackDisplay()->SetY(70);
    StartFade(stage);
    Frame(clock, 16, stage);
    Frame(clock, 100, stage);
    ASSERT_TRUE(NearRgb(0x800000u, At(130, 20))) << "half faded";
    Frame(clock, 100, stage);
    ASSERT_EQ(CStage::TRANSITION_NONE, stage.m_transitionMode);
    EXPECT_EQ(0x000000u, At(130, 20));
    EXPECT_TRUE(NearRgb(0xFF0000u, At(130, 80)));
    EXPECT_EQ(0x000000u, PixelRgb(*screen, 160, 10)) << "the bars as before";
}

TEST_P(StageInWindow, AStillFrameIsShownAgainOnlyWhereTheWindowLostIt)
{
    CStage stage(window.get());
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(*stage.m_surfaceFactory, 200, 120, kRed, ISurface::PIXEL_BITS_24)));
    stage.EndTransition();
    platform::VirtualClock clock(20000);
    for (int i = 0; i < 3; ++i)
        Frame(clock, 16, stage);
    ASSERT_FALSE(stage.NeedsCompose());
    EXPECT_FALSE(platform::GetUpdateRect(hwnd));
    EXPECT_TRUE(NearRgb(0xFF0000u, At(100, 60)));

    // The software frame is changed behind the stage's back: only composing would undo it.
    auto* frame = dynamic_cast<CGdiRenderer*>(stage.m_renderer->GetRenderer().get());
    if (frame) {
        for (int32_t x = 0; x < 320; ++x)
            frame->GetLine(120)[x * 4 + 1] = 0xFF;
    }
    // The window keeps what it shows: nothing is presented.
    stage.Update();
    stage.Render();
    if (frame) {
        uint32_t shown = 0;
        ASSERT_FALSE(platform::ReadPresentedPixels(hwnd, 160, 120, 1, 1, &shown));
        EXPECT_TRUE(NearRgb(0xFF0000u, shown));
    }
    // Uncovered, the window gets the frame the renderer holds again, still not composed anew.
    platform::InvalidateRect(hwnd);
    Frame(clock, 16, stage);
    EXPECT_FALSE(platform::GetUpdateRect(hwnd));
    EXPECT_FALSE(stage.NeedsCompose());
    EXPECT_TRUE(NearRgb(frame ? 0xFFFF00u : 0xFF0000u, PixelRgb(*screen, 160, 120)));
    EXPECT_TRUE(NearRgb(0xFF0000u, At(100, 40)));
}

TEST_P(StageInWindow, ChildWindowsAreDrawnOverTheFrameAndFollowTheirChanges)
{
    CStage stage(window.get());
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(*stage.m_surfaceFactory, 200, 120, kRed, ISurface::PIXEL_BITS_24)));
    stage.EndTransition();
    platform::VirtualClock clock(20000);
    for (int i = 0; i < 3; ++i)
        Frame(clock, 16, stage);
    ASSERT_FALSE(stage.NeedsCompose());

    // An edit control of the game window, at window pixels (100, 100), 80 x 20.
    const platform::HWND edit = platform::CreateWindow("EDIT", "", platform::WS_CHILD | platform::WS_VISIBLE, 100, 100,
                                                       80, 20, hwnd, 7, nullptr);
    ASSERT_NE(nullptr, edit);
    EXPECT_TRUE(stage.NeedsCompose()) << "a new child window asks for a frame";
    Frame(clock, 16, stage);
    const platform::COLORREF white = platform::GetSysColor(platform::COLOR_WINDOW);
    const uint32_t editRgb = ((white & 0xFFu) << 16) | (white & 0xFF00u) | ((white >> 16) & 0xFFu);
    EXPECT_TRUE(NearRgb(editRgb, PixelRgb(*screen, 170, 115)));
    EXPECT_TRUE(NearRgb(0xFF0000u, PixelRgb(*screen, 190, 115))) << "beside it the game shows";
    Frame(clock, 16, stage);
    EXPECT_FALSE(stage.NeedsCompose());

    platform::SetWindowText(edit, "typed");
    EXPECT_TRUE(stage.NeedsCompose()) << "a changed control asks for a frame";
    Frame(clock, 16, stage);
    platform::DestroyWindow(edit);
    EXPECT_TRUE(stage.NeedsCompose());
    Frame(clock, 16, stage);
    EXPECT_TRUE(NearRgb(0xFF0000u, PixelRgb(*screen, 170, 115))) << "gone with its window";
}

INSTANTIATE_TEST_SUITE_P(Renderers, StageInWindow,
                         testing::Values(RendererChoice{"Software", true}, RendererChoice{"Hardware", false}),
                         [](const testing::TestParamInfo<RendererChoice>& info) { return info.param.name; });

} // namespace
} // namespace vordane::stagetest
