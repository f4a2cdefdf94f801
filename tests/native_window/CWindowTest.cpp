/*
 * Tests CWindow on the offscreen window driver: creating a window centred from its outer size,
 * with and without a simulated desktop, and the limits on size and class name. They also cover
 * Destroy and re-creation, the main window list, and the order a sent message takes: first the
 * OnMessage hook, then the handlers by ascending key, then the default procedure. The driver's
 * state carries across windows within a test, so TearDown puts the desktop simulation back and
 * shuts windowing down after each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "classes/native/window/CWindow.h"
#include "platform/window/Window.h"

namespace vordane {
namespace {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

constexpr int kScreenWidth = 1024; // the nominal screen of the offscreen driver
constexpr int kScreenHeight = 768;
// Positions below are worked out from the outer size, which is the client size plus kFrameWidth
// and kFrameHeight for this style.
constexpr uint32_t kStyle = platform::WS_OVERLAPPEDWINDOW;
// Outer minus client size of kStyle.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 39;

// Records what reaches its message hook; can swallow one message.
class RecordingWindow : public CWindow {
public:
    // Records every message before deciding. A swallowed message gets 77 as its answer and returns
    // false, which marks it handled. Any other message goes on to the base hook.
    bool OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        seen.push_back(message);
        if (message == swallow) {
            *result = 77;
            return false;
        }
        return CWindow::OnMessage(hwnd, message, wParam, lParam, result);
    }

    std::vector<uint32_t> seen;
    // The starting value matches none of the messages these tests send, so nothing is swallowed
    // until a test sets a message.
    uint32_t swallow = 0xFFFFFFFFu;
};

class CWindowTest : public ::testing::Test {
protected:
    // Resets the desktop to none, as SimulateDesktop(0, 0) leaves it, so the next test starts
    // without the desktop one test may have simulated.
    void TearDown() override
    {
        platform::SimulateDesktop(0, 0);
        platform::ShutdownWindowing();
    }

    // Create answers false on success and true on failure, so callers assert false.
    static bool CreateCentred(CWindow& window, int width, int height, const char* className = "TestWindow")
    {
        return window.Create(CWindow::kCentered, CWindow::kCentered, width, height, nullptr, className, "title",
                             kStyle, platform::SW_SHOW, nullptr);
    }

    // A handler that logs its key and answers go on (true) unless told otherwise.
    static CWindow::Handler Logger(std::vector<int>& log, int key, bool goOn = true)
    {
        // The log is captured by reference and must outlive every dispatch that can reach this
        // handler.
        return [&log, key, goOn](HWND, uint32_t, WPARAM, LPARAM, LRESULT*) {
            log.push_back(key);
            return goOn;
        };
    }
};

TEST_F(CWindowTest, CentresFromTheOuterSize)
{
    CWindow window;
    ASSERT_FALSE(CreateCentred(window, 800, 600));
    // 800 x 600 has an outer size of 816 x 639. It sits at (1024 - 816) / 2 = 104 and at (768 -
    // 639) / 2 = 64 after integer division, while GetWidth and GetHeight keep the client size.
    EXPECT_EQ(window.GetX(), (kScreenWidth - (800 + kFrameWidth)) / 2);
    EXPECT_EQ(window.GetY(), (kScreenHeight - (600 + kFrameHeight)) / 2);
    EXPECT_EQ(window.GetWidth(), 800);
    EXPECT_EQ(window.GetHeight(), 600);
    EXPECT_EQ(window.GetScreenWidth(), kScreenWidth);
    EXPECT_EQ(window.GetScreenHeight(), kScreenHeight);
    // Create adds WS_CLIPCHILDREN to the style it was given.
    EXPECT_EQ(window.GetStyle(), kStyle | platform::WS_CLIPCHILDREN);
    EXPECT_EQ(window.GetClassName(), "TestWindow");
    ASSERT_NE(window.GetHwnd(), nullptr);
    EXPECT_NE(window.GetHdc(), nullptr);

    platform::RECT client{};
    platform::GetClientRect(window.GetHwnd(), client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    platform::RECT outer{};
    platform::GetWindowRect(window.GetHwnd(), outer);
    EXPECT_EQ(outer.left, window.GetX());
    EXPECT_EQ(outer.top, window.GetY());
    EXPECT_EQ(platform::GetProp(window.GetHwnd(), "core"), &window);
}

TEST_F(CWindowTest, AWindowOnePixelTooWideFailsOnADesktopWithoutRegisteringItsClass)
{
    // On a 1024 x 768 desktop, a client width of 1009 gives an outer width of 1025, one pixel more
    // than fits, so Create fails before it takes the class name.
    platform::SimulateDesktop(kScreenWidth, kScreenHeight);
    CWindow window;
    EXPECT_TRUE(CreateCentred(window, kScreenWidth - kFrameWidth + 1, 600));
    EXPECT_EQ(window.GetHwnd(), nullptr);
    platform::WNDCLASS probe{};
    probe.lpfnWndProc = &platform::DefWindowProc;
    probe.lpszClassName = "TestWindow";
    // RegisterClass answers false on success, so the probe's registration proves the name is still
    // free. Unregistering it leaves the name free again for the next Create.
    EXPECT_FALSE(platform::RegisterClass(probe)) << "the name was never taken";
    EXPECT_FALSE(platform::UnregisterClass("TestWindow"));

    // 1008 x 729 is an outer size of exactly 1024 x 768.
    EXPECT_FALSE(CreateCentred(window, kScreenWidth - kFrameWidth, kScreenHeight - kFrameHeight)) << "exactly fits";
}

// Without a desktop there is nothing to fit: the screen grows to the window, which is centred on
// it, so a window larger than the nominal screen sits at its origin.
TEST_F(CWindowTest, WithoutADesktopTheScreenIsAsLargeAsTheWindowAsks)
{
    struct Case {
        int width, height;
        int screenWidth, screenHeight;
    };
    // First case: a 1009 client width is 1025 outer, so the screen grows to 1025 and x is 0.
    // Second: 1920 x 1080 grows both sides to 1936 x 1119. Third: only the height grows, to 2039,
    // while the width stays 1024.
    const Case cases[] = {
        {kScreenWidth - kFrameWidth + 1, 600, kScreenWidth + 1, kScreenHeight},
        {1920, 1080, 1920 + kFrameWidth, 1080 + kFrameHeight},
        {600, 2000, kScreenWidth, 2000 + kFrameHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CWindow window;
        ASSERT_FALSE(CreateCentred(window, c.width, c.height));
        EXPECT_EQ(window.GetScreenWidth(), c.screenWidth);
        EXPECT_EQ(window.GetScreenHeight(), c.screenHeight);
        EXPECT_EQ(window.GetX(), (c.screenWidth - (c.width + kFrameWidth)) / 2);
        EXPECT_EQ(window.GetY(), (c.screenHeight - (c.height + kFrameHeight)) / 2);
        platform::RECT client{};
        platform::GetClientRect(window.GetHwnd(), client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
    }
    // A size that is no size still has nothing to grow to.
    CWindow window;
    // A negative width fails even though the screen could grow to the 2000 height.
    EXPECT_TRUE(CreateCentred(window, -5, 2000));
    EXPECT_EQ(window.GetHwnd(), nullptr);
}

TEST_F(CWindowTest, ZeroSizeCoversTheScreenWithAFiniteAspectRatio)
{
    struct Case {
        int width;
        int height;
    };
    // Any zero side makes the outer window cover the whole 1024 x 768 screen at 0, 0, while
    // GetWidth and GetHeight still report the requested values.
    for (const Case& c : {Case{0, 0}, Case{800, 0}, Case{0, 600}}) {
        CWindow window;
        ASSERT_FALSE(CreateCentred(window, c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(window.GetX(), 0);
        EXPECT_EQ(window.GetY(), 0);
        EXPECT_EQ(window.GetWidth(), c.width);
        EXPECT_EQ(window.GetHeight(), c.height);
        platform::RECT outer{};
        platform::GetWindowRect(window.GetHwnd(), outer);
        EXPECT_EQ(outer.right - outer.left, kScreenWidth);
        EXPECT_EQ(outer.bottom - outer.top, kScreenHeight);
        // The ratio is used to size the window later: no infinity, NaN or 0 may reach that.
        EXPECT_TRUE(std::isfinite(window.GetAspectRatio()));
        EXPECT_FLOAT_EQ(window.GetAspectRatio(), 1024.0f / 768.0f);
    }
    CWindow window;
    // A window never created has a ratio of 1.
    EXPECT_FLOAT_EQ(window.GetAspectRatio(), 1.0f) << "before the first creation";
    ASSERT_FALSE(CreateCentred(window, 640, 480));
    EXPECT_FLOAT_EQ(window.GetAspectRatio(), 640.0f / 480.0f);
}

TEST_F(CWindowTest, TwoLiveWindowsCannotShareAClassName)
{
    CWindow first;
    ASSERT_FALSE(CreateCentred(first, 320, 240, "Shared"));
    {
        CWindow second;
        // The name "Shared" is still registered by the live first window, so this Create fails.
        EXPECT_TRUE(CreateCentred(second, 320, 240, "Shared"));
        EXPECT_EQ(second.GetHwnd(), nullptr);
    }
    // The failed window's clean-up must not have taken the class from the live one.
    platform::WNDCLASS probe{};
    probe.lpfnWndProc = &platform::DefWindowProc;
    probe.lpszClassName = "Shared";
    // A true answer means the registration failed, so the name still belongs to the first window.
    EXPECT_TRUE(platform::RegisterClass(probe));
    EXPECT_TRUE(platform::IsWindow(first.GetHwnd()));
}

TEST_F(CWindowTest, DestroyKeepsTheStoredValuesAndCanBeRepeated)
{
    RecordingWindow window;
    ASSERT_FALSE(window.Create(10, 20, 300, 200, nullptr, "TestWindow", "t", kStyle, platform::SW_SHOW, nullptr));
    const HWND hwnd = window.GetHwnd();
    // Clearing the log leaves only what Destroy itself delivers.
    window.seen.clear();
    window.Destroy();
    EXPECT_EQ(window.GetHwnd(), nullptr);
    EXPECT_EQ(window.GetHdc(), nullptr);
    EXPECT_FALSE(platform::IsWindow(hwnd));
    EXPECT_EQ(window.GetX(), 10);
    EXPECT_EQ(window.GetY(), 20);
    EXPECT_EQ(window.GetWidth(), 300);
    EXPECT_EQ(window.GetHeight(), 200);
    EXPECT_EQ(window.GetClassName(), "") << "the class is unregistered";
    EXPECT_TRUE(window.seen.empty()) << "WM_DESTROY no longer reaches the object";
    // A second Destroy must pass without effect on a window already gone.
    window.Destroy();

    // Destroy unregistered the class, so creating under the same name succeeds again.
    ASSERT_FALSE(window.Create(1, 2, 100, 100, nullptr, "TestWindow", "t", kStyle, platform::SW_SHOW, nullptr));
    EXPECT_NE(window.GetHwnd(), nullptr);
}

TEST_F(CWindowTest, CreatingAgainReplacesTheWindow)
{
    RecordingWindow window;
    ASSERT_FALSE(CreateCentred(window, 300, 200));
    const HWND first = window.GetHwnd();
    // The second Create destroys the first window rather than leaving it alive.
    ASSERT_FALSE(CreateCentred(window, 400, 300));
    EXPECT_FALSE(platform::IsWindow(first));
    EXPECT_NE(window.GetHwnd(), first);
    EXPECT_EQ(window.GetWidth(), 400);
}

TEST_F(CWindowTest, WmCreateReachesTheHookThroughTheCreationParameter)
{
    RecordingWindow window;
    ASSERT_FALSE(CreateCentred(window, 300, 200));
    ASSERT_FALSE(window.seen.empty());
    EXPECT_EQ(window.seen.front(), platform::WM_CREATE);
}

TEST_F(CWindowTest, HandlersRunInKeyOrderUntilOneHandles)
{
    RecordingWindow window;
    ASSERT_FALSE(CreateCentred(window, 300, 200));
    std::vector<int> log;
    window.AddHandler(5, Logger(log, 5));
    window.AddHandler(-3, Logger(log, -3));
    window.AddHandler(12, Logger(log, 12));
    // Removing a key that was never added is allowed and changes nothing.
    window.RemoveHandler(99);

    // Everyone goes on.
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    EXPECT_EQ(log, (std::vector<int>{-3, 5, 12}));

    // The handler under 5 handles WM_CLOSE: 12 and the default procedure never see it.
    log.clear();
    window.AddHandler(5, [&log](HWND, uint32_t message, WPARAM, LPARAM, LRESULT* result) {
        log.push_back(50);
        if (message == platform::WM_CLOSE) {
            *result = 9;
            return false;
        }
        return true;
    });
    // Handler 5 sets 9 and answers false. That answer becomes SendMessage's result, handler 12 is
    // skipped, and so is the default procedure, which would otherwise have destroyed the window.
    EXPECT_EQ(platform::SendMessage(window.GetHwnd(), platform::WM_CLOSE, 0, 0), 9);
    EXPECT_EQ(log, (std::vector<int>{-3, 50}));
    EXPECT_TRUE(platform::IsWindow(window.GetHwnd()));

    window.RemoveHandler(5);
    log.clear();
    // With every handler going on, the default procedure answers 0.
    EXPECT_EQ(platform::SendMessage(window.GetHwnd(), platform::WM_CLOSE, 0, 0), 0);
    // WM_CLOSE, then the WM_DESTROY and WM_NCDESTROY of the destruction it caused.
    EXPECT_EQ(log, (std::vector<int>{-3, 12, -3, 12, -3, 12}));
    EXPECT_FALSE(platform::IsWindow(window.GetHwnd())) << "the default answer to WM_CLOSE destroys";
}

TEST_F(CWindowTest, AHookThatHandlesKeepsTheMessageFromHandlersAndTheDefault)
{
    RecordingWindow window;
    ASSERT_FALSE(CreateCentred(window, 300, 200));
    std::vector<int> log;
    window.AddHandler(1, Logger(log, 1));
    window.swallow = platform::WM_CLOSE;
    // The hook's false answer comes before any handler runs, so the logger never sees WM_CLOSE.
    EXPECT_EQ(platform::SendMessage(window.GetHwnd(), platform::WM_CLOSE, 0, 0), 77);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(platform::IsWindow(window.GetHwnd()));
}

TEST_F(CWindowTest, HandlersMayChangeTheHandlerMapDuringADispatch)
{
    CWindow window;
    ASSERT_FALSE(CreateCentred(window, 300, 200));
    std::vector<int> log;
    window.AddHandler(2, Logger(log, 2));
    // The dispatch follows the map as it is while it runs. After key 1, only keys above it that
    // are still present get called, which is why key 2 is skipped, key 3 runs and key 0 waits for
    // the next message.
    window.AddHandler(1, [&](HWND, uint32_t, WPARAM, LPARAM, LRESULT*) {
        log.push_back(1);
        window.RemoveHandler(1);  // itself
        window.RemoveHandler(2);  // before its turn: not called
        window.AddHandler(0, Logger(log, 0));  // below the running key: next dispatch only
        window.AddHandler(3, Logger(log, 3));  // above: called now
        return true;
    });
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    log.clear();
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    // Keys 1 and 2 are gone, so the second dispatch reaches only 0 and 3.
    EXPECT_EQ(log, (std::vector<int>{0, 3}));
}

TEST_F(CWindowTest, AddingUnderAUsedKeyReplacesTheHandler)
{
    CWindow window;
    ASSERT_FALSE(CreateCentred(window, 300, 200));
    std::vector<int> log;
    window.AddHandler(7, Logger(log, 1));
    // Adding under key 7 again replaces the first logger, so only the second one runs.
    window.AddHandler(7, Logger(log, 2));
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST_F(CWindowTest, AHandlerMayDeleteItsWindow)
{
    auto* window = new CWindow;
    ASSERT_FALSE(CreateCentred(*window, 300, 200));
    const HWND hwnd = window->GetHwnd();
    std::vector<int> log;
    // The pointer is captured by reference so the handler can null it, which lets the test see
    // that the deletion happened.
    window->AddHandler(1, [&window](HWND, uint32_t, WPARAM, LPARAM, LRESULT*) {
        delete window;
        window = nullptr;
        return true;
    });
    window->AddHandler(2, Logger(log, 2));
    // After the handler deletes the window, the dispatch must not go on to handler 2. The
    // destructor also destroyed the native window.
    platform::SendMessage(hwnd, platform::WM_USER, 0, 0);
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(platform::IsWindow(hwnd));
}

TEST_F(CWindowTest, ResizeMovesTheWindowButKeepsTheStoredValues)
{
    CWindow window;
    ASSERT_FALSE(window.Create(10, 20, 300, 200, nullptr, "TestWindow", "t", kStyle, platform::SW_SHOW, nullptr));
    // Resize treats the given size as the outer size: kCentered gives (1024 - 640) / 2 = 192, and
    // the caption is gone with WS_POPUP. The stored X, width and style keep the values from
    // Create.
    window.Resize(CWindow::kCentered, 5, 640, 480, platform::WS_POPUP);
    platform::RECT outer{};
    platform::GetWindowRect(window.GetHwnd(), outer);
    EXPECT_EQ(outer.left, (kScreenWidth - 640) / 2);
    EXPECT_EQ(outer.top, 5);
    EXPECT_EQ(outer.right - outer.left, 640);
    EXPECT_EQ(outer.bottom - outer.top, 480);
    EXPECT_EQ(platform::GetWindowStyle(window.GetHwnd()) & platform::WS_CAPTION, 0u);
    EXPECT_EQ(window.GetX(), 10);
    EXPECT_EQ(window.GetWidth(), 300);
    EXPECT_EQ(window.GetStyle(), kStyle | platform::WS_CLIPCHILDREN);
}

TEST_F(CWindowTest, TheWindowListKeepsTopLevelWindowsInCreationOrder)
{
    EXPECT_EQ(GetMainWindow(), nullptr);
    auto first = std::make_unique<CWindow>();
    auto second = std::make_unique<CWindow>();
    ASSERT_FALSE(CreateCentred(*first, 300, 200, "First"));
    ASSERT_FALSE(CreateCentred(*second, 300, 200, "Second"));
    CWindow child;
    // A child of the first window, given to test that it never enters the list.
    ASSERT_FALSE(child.Create(0, 0, 50, 50, nullptr, "Child", "", platform::WS_CHILD, platform::SW_SHOW,
                              first->GetHwnd()));
    EXPECT_EQ(GetMainWindow(), first.get());

    second.reset();
    // GetMainWindow gives the earliest created top-level window still alive.
    EXPECT_EQ(GetMainWindow(), first.get());
    first.reset();
    EXPECT_EQ(GetMainWindow(), nullptr) << "a child window is never listed";
}

TEST_F(CWindowTest, AWindowCreatedTwiceLeavesNoDanglingListEntry)
{
    auto window = std::make_unique<CWindow>();
    ASSERT_FALSE(CreateCentred(*window, 300, 200));
    // The second Create replaces the first window. The list must end up with no entry that
    // outlives the object after reset.
    ASSERT_FALSE(CreateCentred(*window, 300, 200));
    window.reset();
    EXPECT_EQ(GetMainWindow(), nullptr);
}

} // namespace
} // namespace vordane
