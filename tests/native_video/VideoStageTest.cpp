// A full-screen video on the stage of a real (offscreen) window, on the hardware and the
// software renderer: it is all the window shows while it plays, its pictures come in order, a
// resize refits it, and its end arrives as the window's notice and gives the screen back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/window/CWindow.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/window/Window.h"
#include "tests/native_stage/StageFixtures.h"
#include "tests/support/GameFolder.h"
#include "tests/video_fixtures/Fixtures.h"
#include "tests/video_fixtures/ManualSound.h"

namespace vordane {
namespace {

// The game window as the stage and the video see it: its handle and its message handlers.
class GameWindow : public CWindow {
public:
    explicit GameWindow(platform::HWND hwnd) : m_hwnd(hwnd) { platform::SetProp(hwnd, "core", this); }
    ~GameWindow() override { platform::RemoveProp(m_hwnd, "core"); }
    platform::HWND GetHwnd() const override { return m_hwnd; }

private:
    platform::HWND m_hwnd;
};

class VideoOnStage : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            platform::WNDCLASS windowClass{};
            windowClass.lpfnWndProc = &CWindow::WindowProc;
            windowClass.lpszClassName = "VideoOnStage";
            ASSERT_FALSE(platform::RegisterClass(windowClass));
            registered = true;
        }
        m_hwnd = platform::CreateWindow("VideoOnStage", "video", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 320,
                                        240, nullptr, nullptr);
        ASSERT_NE(nullptr, m_hwnd);
        m_window = std::make_unique<GameWindow>(m_hwnd);
        // A logical screen of 200 x 120, scaled by 1.6 between bars of 24 pixels.
        stagetest::ResetStageSettings(200, 120);
        if (GetParam())
            CDynamicVariables::GetInstance()->SetStringMap("ApplicationArguments", {{"fsr", ""}});
        // The hardware renderer even where GL draws on the processor (as it does headless).
        platform::SetGpuRasteriser(platform::GPURASTERISER_HARDWARE);
        CFontRenderer::ClearCaches();
        m_game.Write("colours.avi", test::ReadFile(test::VideoPath("colours.avi")));
    }
    void TearDown() override
    {
        CFontRenderer::ClearCaches();
        ClearTweenRegistry();
        platform::SetGpuRasteriser(platform::GPURASTERISER_DETECT);
        m_window.reset();
        platform::DestroyWindow(m_hwnd);
    }

    void Pump()
    {
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }
    // What the window shows, through the stage's capture.
    uint32_t At(CStage& stage, int x, int y)
    {
        stage.TakeScreenShot();
        return stagetest::PixelRgb(*stage.m_capturedScreen, x, y);
    }

    platform::HWND m_hwnd = nullptr;
    std::unique_ptr<GameWindow> m_window;
    test::GameFolder m_game{"video-stage"};
    test::ManualSound m_sound;
};

TEST_P(VideoOnStage, PlaysAloneRefitsOnResizeAndGivesTheScreenBack)
{
    const std::vector<uint32_t> colours = test::ColoursVideo().colours;
    CStage stage(m_window.get());
    ASSERT_EQ(GetParam(), stage.m_software);
    ASSERT_TRUE(stage.m_video);
    stage.m_rootLayer->SetChild(
        "bg", stagetest::ImageNode(stage, stagetest::SolidSurface(*stage.m_surfaceFactory, 200, 120,
                                                                  stagetest::kWhite, ISurface::PIXEL_BITS_24)));
    stage.EndTransition();
    stage.Render();
    ASSERT_TRUE(stagetest::NearRgb(0xFFFFFF, At(stage, 160, 120)));

    ASSERT_FALSE(stage.m_video->Open("colours.avi"));
    std::vector<int> shown;
    bool resized = false;
    for (int frame = 0; frame < 100 && stage.m_video->IsPlaying(); ++frame) {
        m_sound.Pull(16);
        stage.Update();
        stage.Render();
        const CVideo::SPlacement place = stage.m_video->GetPlacement();
        const int width = stage.m_renderer->GetWidth();
        const int middle = place.top + place.height / 2;
        const int colour = test::NearestColour(At(stage, width / 2, middle), colours);
        if (shown.empty() || shown.back() != colour)
            shown.push_back(colour);
        // Only the picture: black bars above and below, nothing of the layer tree.
        EXPECT_EQ(0u, At(stage, width / 2, place.top - 3) & 0xF0F0F0u) << frame;
        EXPECT_EQ(0u, At(stage, width / 2, place.top + place.height + 2) & 0xF0F0F0u) << frame;
        EXPECT_NE(-1, test::NearestColour(At(stage, width / 2, place.top + 2), colours)) << frame;
        if (!resized && colour == 2) {
            // A wider window; the engine calls OnResize on its size message. The hardware
            // renderer takes the new client size, the software one keeps its frame.
            resized = true;
            platform::SetWindowPos(m_hwnd, nullptr, 0, 0, 400, 240, 0);
            stage.OnResize();
            const CVideo::SPlacement refit = stage.m_video->GetPlacement();
            EXPECT_EQ(GetParam() ? 320 : 400, stage.m_renderer->GetWidth());
            // 400 / 1.7777778 = 224.99999.
            EXPECT_EQ(GetParam() ? 30 : 8, refit.top);
            EXPECT_EQ(GetParam() ? 179 : 224, refit.height);
        }
        // The end is posted to the window: the video closes when the window takes its messages.
        Pump();
    }
    EXPECT_FALSE(stage.m_video->IsPlaying());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // The frame in which it ended keeps its last picture; the next gives the screen back.
    stage.Update();
    stage.Render();
    EXPECT_EQ(5, test::NearestColour(At(stage, stage.m_renderer->GetWidth() / 2, 120), colours));
    stage.Update();
    stage.Render();
    EXPECT_TRUE(stagetest::NearRgb(0xFFFFFF, At(stage, stage.m_renderer->GetWidth() / 2, 120)));
}

INSTANTIATE_TEST_SUITE_P(Renderers, VideoOnStage, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Software" : "Hardware"; });

} // namespace
} // namespace vordane
