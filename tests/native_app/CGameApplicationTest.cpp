/*
 * Drives CGameApplication's Run loop against a virtual clock and a real popup window, and checks
 * the order of frames, draws, deferred draws and window messages in one shared event log. The
 * window procedure logs WM_USER messages into the same log that TestApplication writes from its
 * frame hooks, so the two interleave in one list. Each test creates its VirtualClock before the
 * application, and a per-test lambda runs every frame to advance the clock, post messages or quit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classes/native/app/CGameApplication.h"
#include "platform/clock/Clock.h"
#include "platform/window/Window.h"

namespace vordane {
namespace {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

// A function-local static, so the free window procedure and the application write to one log;
// SetUp clears it before each test.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

LRESULT LoggingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // Only WM_USER is logged, with its wParam, so other window traffic never reaches the expected
    // lists.
    if (message == platform::WM_USER) {
        Events().push_back("message " + std::to_string(wParam));
    }
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// Frames, draws and deferred draws are logged with their frame number; each frame may run a
// scripted action.
class TestApplication : public CGameApplication {
public:
    // 60 frames a second, which gives the 16.7 ms period the pacing tests count with.
    TestApplication() : CGameApplication(60) {}

    void OnFrame() override
    {
        ++frame;
        // Records the virtual clock at the start of each frame, before onFrame advances it, so
        // times[0] is the clock's starting 1000.
        times.push_back(GetFps()->GetTime());
        Events().push_back("frame " + std::to_string(frame));
        if (onFrame) {
            onFrame(frame);
        }
    }
    void OnDraw() override { Events().push_back("draw " + std::to_string(frame)); }
    void OnDrawDeferred() override { Events().push_back("defer " + std::to_string(frame)); }

    int frame = 0;
    std::vector<uint32_t> times;
    std::function<void(int)> onFrame;
};

class CGameApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Events().clear();
        platform::WNDCLASS windowClass{};
        windowClass.lpfnWndProc = &LoggingProc;
        windowClass.lpszClassName = "LoopTest";
        // A false result is success here, and CreateWindow below needs the class.
        ASSERT_FALSE(platform::RegisterClass(windowClass));
        m_hwnd = platform::CreateWindow("LoopTest", "", platform::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // Whatever SDL says about the new window is not part of these tests.
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
        }
    }
    void TearDown() override { platform::ShutdownWindowing(); }

    HWND m_hwnd = nullptr;
};

TEST_F(CGameApplicationTest, QuitEndsTheLoopBeforeAnyFrameThatIsDue)
{
    // Virtual time starts at 1000 and moves only when a test advances it.
    platform::VirtualClock clock(1000);
    TestApplication application;
    platform::PostMessage(m_hwnd, platform::WM_USER, 1, 0);
    // Both are queued before Run. The loop dispatches message 1, sees the quit and returns before
    // any frame, so no frame or draw is logged.
    platform::PostQuitMessage(0);
    EXPECT_EQ(application.Run(), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"message 1"}));
}

TEST_F(CGameApplicationTest, MessagesPostedDuringAFrameAreHandledBeforeTheNext)
{
    platform::VirtualClock clock(1000);
    TestApplication application;
    application.onFrame = [this](int frame) {
        if (frame == 1) {
            // Posted during frame 1, after its entry was logged; both are dispatched after draw 1
            // and before frame 2.
            platform::PostMessage(m_hwnd, platform::WM_USER, 7, 0);
            platform::PostMessage(m_hwnd, platform::WM_USER, 8, 0);
        }
        if (frame == 2) {
            platform::PostQuitMessage(5);
        }
    };
    EXPECT_EQ(application.Run(), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"frame 1", "draw 1", "message 7", "message 8", "frame 2",
                                                  "draw 2"}));
}

TEST_F(CGameApplicationTest, FramesArePacedAndLateFramesAreNotDrawn)
{
    platform::VirtualClock clock(1000);
    TestApplication application;
    application.onFrame = [&clock](int frame) {
        if (frame == 3) {
            // 40 ms is about 2.4 periods, so frames 4 and 5 start already due. The expected log
            // has them run without a draw, and times shows them starting at once.
            clock.Advance(40);  // a slow update
        }
        if (frame == 8) {
            platform::PostQuitMessage(0);
        }
    };
    application.Run();

    std::vector<std::string> expected;
    for (int frame = 1; frame <= 8; ++frame) {
        expected.push_back("frame " + std::to_string(frame));
        if (frame != 4 && frame != 5) {
            expected.push_back("draw " + std::to_string(frame));
        }
    }
    EXPECT_EQ(Events(), expected);
    ASSERT_EQ(application.times.size(), 8u);
    EXPECT_EQ(application.times[0], 1000u);
    EXPECT_TRUE(application.times[1] - application.times[0] == 16 || application.times[1] - application.times[0] == 17);
    EXPECT_EQ(application.times[3], application.times[2] + 40) << "late frames run at once";
    EXPECT_EQ(application.times[4], application.times[3]);
}

TEST_F(CGameApplicationTest, FramesThatDoNotWaitAreDrawnOnceAPeriodAndTheLastOneAlways)
{
    platform::VirtualClock clock(1000);
    TestApplication application;
    // Frames 1 to 29 skip (no wait for the next frame, as the main window sets it) and take 5 ms
    // each; frame 30 ends the skipping.
    application.onFrame = [&](int frame) {
        clock.Advance(5);
        // With 5 ms per frame, frames 2 to 4 start at 1005, 1010 and 1015, under a period after
        // the draw at 1000, so they are deferred; frame 5 starts at 1020 and is drawn.
        application.GetFps()->SetNoWait(frame < 30);
        if (frame == 31) {
            platform::PostQuitMessage(0);
        }
    };
    application.Run();

    std::vector<std::string> expected;
    for (int frame = 1; frame <= 31; ++frame) {
        expected.push_back("frame " + std::to_string(frame));
        // The first frame, then one every 20 ms (a period is 16.7 ms), the frame that stops
        // skipping and the paced frame after it.
        const bool drawn = frame % 4 == 1 || frame >= 30;
        expected.push_back((drawn ? "draw " : "defer ") + std::to_string(frame));
    }
    EXPECT_EQ(Events(), expected);
}

} // namespace
} // namespace vordane
