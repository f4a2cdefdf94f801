/*
 * Tests window classes and windows of the layer. It covers registration and unregistration,
 * creation and the answer to WM_CREATE, frame and client geometry, and the destruction of children
 * along with stale handles. It also covers the paint state kept alongside FramePresenter,
 * properties, closing, and moving and sizing with the messages they send. The remaining tests
 * cover the message box hook and the screen metrics under each video driver. Most tests make
 * windows of the fixture's "Recorder" class and read the messages its procedure logged.
 * RegisterClass, DestroyWindow, SetProp and Present report success as false, so a true result
 * marks a refusal.
 */
#include "tests/platform_window/PlatformWindowFixture.h"

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "platform/window/FramePresenter.h"

namespace vordane::platform::test {
namespace {

TEST_F(PlatformWindowTest, ClassNamesAreTakenUntilNoWindowUsesThem)
{
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &RecordingProc;
    windowClass.lpszClassName = "Recorder";
    // True means refused: the fixture's SetUp already registered this name. An empty name and a
    // class without a procedure are refused too.
    EXPECT_TRUE(RegisterClass(windowClass)) << "already registered";
    windowClass.lpszClassName = "";
    EXPECT_TRUE(RegisterClass(windowClass));
    windowClass.lpszClassName = "NoProcedure";
    windowClass.lpfnWndProc = nullptr;
    EXPECT_TRUE(RegisterClass(windowClass));

    const HWND hwnd = MakeWindow();
    // Unregistering is refused while a window of the class is alive. It is allowed once the window
    // is destroyed, then refused again because the class is gone, after which the name creates no
    // window.
    EXPECT_TRUE(UnregisterClass("Recorder")) << "a window of the class is alive";
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_FALSE(UnregisterClass("Recorder"));
    EXPECT_TRUE(UnregisterClass("Recorder"));
    EXPECT_EQ(CreateWindow("Recorder", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr), nullptr);
}

TEST_F(PlatformWindowTest, CreationPlacesTheClientAreaInsideTheFrame)
{
    // The size given here is the outer frame, not the client area.
    const HWND hwnd = CreateWindow("Recorder", "t", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    const std::vector<Recorded> creates = Messages(WM_CREATE);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].hwnd, hwnd);
    // The window was not created with WS_VISIBLE, so it is not shown and does not take the
    // foreground.
    EXPECT_EQ(GetForegroundWindow(), nullptr) << "not shown without WS_VISIBLE";

    RECT outer{};
    ASSERT_FALSE(GetWindowRect(hwnd, outer));
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ(outer.right, 310);
    EXPECT_EQ(outer.bottom, 220);
    RECT client{};
    ASSERT_FALSE(GetClientRect(hwnd, client));
    // The overlapped frame takes 8 + 8 pixels across and 31 + 8 down, as AdjustWindowRectTest
    // lists. A 300x200 outer frame therefore leaves a 284x161 client area, which is also the SDL
    // window's size.
    EXPECT_EQ(client.right, 300 - 16);
    EXPECT_EQ(client.bottom, 200 - 39);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(GetSdlWindow(hwnd), &width, &height);
    EXPECT_EQ(width, 284);
    EXPECT_EQ(height, 161);
}

TEST_F(PlatformWindowTest, CreateParameterReachesTheProcedure)
{
    void* seen = nullptr;
    Reaction() = [&seen](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE) {
            seen = reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    int marker = 0;
    // The last argument of CreateWindow arrives as lpCreateParams in WM_CREATE's CREATESTRUCT.
    ASSERT_NE(CreateWindow("Recorder", "t", WS_POPUP, 0, 0, 50, 50, nullptr, &marker), nullptr);
    EXPECT_EQ(seen, &marker);
}

TEST_F(PlatformWindowTest, WmCreateAnsweringMinusOneCancelsTheWindow)
{
    Reaction() = [](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_CREATE ? -1 : DefWindowProc(hwnd, message, wParam, lParam);
    };
    // Even a cancelled window gets exactly one WM_DESTROY.
    EXPECT_EQ(CreateWindow("Recorder", "t", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr), nullptr);
    EXPECT_EQ(Messages(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(UnregisterClass("Recorder")) << "the cancelled window no longer holds the class";
}

TEST_F(PlatformWindowTest, DestroyingAWindowDestroysItsChildrenAndInvalidatesHandles)
{
    const HWND parent = MakeWindow();
    const HWND child = CreateWindow("Recorder", "", WS_CHILD | WS_VISIBLE, 5, 6, 40, 30, parent, nullptr);
    ASSERT_NE(child, nullptr);
    // A child has no SDL window of its own.
    EXPECT_EQ(GetSdlWindow(child), nullptr) << "children are windows of this layer only";
    EXPECT_EQ(GetForegroundWindow(), parent) << "showing a child does not take the focus";

    POINT point{1, 2};
    ASSERT_FALSE(ClientToScreen(child, point));
    // The parent's client area is at (108, 81), the child sits at (5, 6) inside it, and the point
    // is (1, 2), which gives (114, 89).
    EXPECT_EQ(point.x, 108 + 5 + 1);
    EXPECT_EQ(point.y, 81 + 6 + 2);

    // This posted message must never be dispatched to the destroyed window; the Pump further down
    // proves it.
    ASSERT_FALSE(PostMessage(parent, WM_USER, 1, 0));
    Log().clear();
    EXPECT_FALSE(DestroyWindow(parent));
    const std::vector<Recorded> destroys = Messages(WM_DESTROY);
    // The parent gets WM_DESTROY before its child does.
    ASSERT_EQ(destroys.size(), 2u);
    EXPECT_EQ(destroys[0].hwnd, parent);
    EXPECT_EQ(destroys[1].hwnd, child);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetSdlWindow(parent), nullptr);

    // A stale handle is refused, and what was queued for it is dropped.
    Log().clear();
    // Each call on the stale handle reports failure.
    EXPECT_TRUE(PostMessage(parent, WM_USER, 2, 0));
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_TRUE(SetProp(parent, "core", &point));
    EXPECT_EQ(GetProp(parent, "core"), nullptr);
    Pump();
    // Neither the message posted before the destruction nor the refused one reaches a procedure.
    EXPECT_TRUE(Log().empty());

    // Handles are not reused.
    const HWND again = MakeWindow();
    EXPECT_NE(again, parent);
    EXPECT_NE(again, child);
}

TEST_F(PlatformWindowTest, DestroyingAWindowReleasesTheRendererThatDrewIntoIt)
{
    // The presenter makes the window's renderer and may not touch it once the window is gone, so
    // the window has to take it along; the leak checker reports it otherwise.
    const HWND hwnd = MakeWindow();
    FramePresenter presenter;
    ASSERT_FALSE(presenter.Open(hwnd, 64, 48));
    // A 64x48 frame with 4 bytes per pixel and 64 * 4 bytes per row, every byte set to 0x80.
    std::vector<uint8_t> frame(64 * 48 * 4, 0x80);
    EXPECT_FALSE(presenter.Present(frame.data(), 64 * 4, 0, 0, 0, 0, 64, 48));

    EXPECT_FALSE(DestroyWindow(hwnd));
    // Once the window is gone, Present fails rather than drawing.
    EXPECT_TRUE(presenter.Present(frame.data(), 64 * 4, 0, 0, 0, 0, 64, 48));
    presenter.Close();
}

TEST_F(PlatformWindowTest, AWindowNeedsPaintingUntilPresentedAndAgainWhenItLosesItsContent)
{
    const HWND hwnd = MakeWindow();
    FramePresenter presenter;
    ASSERT_FALSE(presenter.Open(hwnd, 64, 48));
    std::vector<uint8_t> frame(64 * 48 * 4, 0x80);
    const auto present = [&] { EXPECT_FALSE(presenter.Present(frame.data(), 64 * 4, 0, 0, 0, 0, 64, 48)); };

    // GetUpdateRect answers true while the window needs painting.
    EXPECT_TRUE(GetUpdateRect(hwnd)) << "a new window shows nothing yet";
    present();
    EXPECT_FALSE(GetUpdateRect(hwnd));
    uint32_t shown = 0;
    ASSERT_FALSE(ReadPresentedPixels(hwnd, 10, 10, 1, 1, &shown));
    // Bytes of 0x80 read back as 0x808080.
    EXPECT_EQ(0x808080u, shown);

    // Each way of losing the content makes the window need painting again, and one Present clears
    // that need.
    const std::pair<const char*, std::function<void()>> losses[] = {
        {"uncovered", [&] { PushWindowEvent(hwnd, SDL_WINDOWEVENT_EXPOSED); Pump(); }},
        {"resized by the user", [&] { PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480); Pump(); }},
        {"restored", [&] { PushWindowEvent(hwnd, SDL_WINDOWEVENT_RESTORED); Pump(); }},
        {"resized by the program", [&] { SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER); }},
        {"shown", [&] { ShowWindow(hwnd, SW_SHOW); }},
        {"invalidated", [&] { InvalidateRect(hwnd); }},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.first);
        loss.second();
        EXPECT_TRUE(GetUpdateRect(hwnd));
        present();
        EXPECT_FALSE(GetUpdateRect(hwnd));
    }
    // Moving and focus keep what is shown (what SDL reported of the changes above comes first).
    Pump();
    present();
    // Neither a move nor a loss of focus asks for painting.
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_MOVED, 5, 5);
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_FALSE(GetUpdateRect(hwnd));
    InvalidateRect(hwnd);
    // ValidateRect cancels the request that InvalidateRect made.
    ValidateRect(hwnd);
    EXPECT_FALSE(GetUpdateRect(hwnd));
    // A null handle never needs painting.
    EXPECT_FALSE(GetUpdateRect(nullptr));
}

TEST_F(PlatformWindowTest, WindowsAreMadeForGlOnlyWhileAsked)
{
    EXPECT_TRUE(GetGlWindows());
    const HWND gl = MakeWindow();
    // The GL choice is read when a window is made. It is switched back on before the checks so it
    // does not stay off for windows made later.
    SetGlWindows(false);
    const HWND plain = MakeWindow();
    SetGlWindows(true);
    EXPECT_NE(0u, SDL_GetWindowFlags(GetSdlWindow(gl)) & SDL_WINDOW_OPENGL);
    EXPECT_EQ(0u, SDL_GetWindowFlags(GetSdlWindow(plain)) & SDL_WINDOW_OPENGL);
    // Frames in memory show in either.
    for (const HWND hwnd : {gl, plain}) {
        FramePresenter presenter;
        ASSERT_FALSE(presenter.Open(hwnd, 8, 8));
        std::vector<uint8_t> frame(8 * 8 * 4, 0x40);
        EXPECT_FALSE(presenter.Present(frame.data(), 8 * 4, 0, 0, 0, 0, 8, 8));
        uint32_t shown = 0;
        // Bytes of 0x40 read back as 0x404040 at the last pixel, (7, 7).
        ASSERT_FALSE(ReadPresentedPixels(hwnd, 7, 7, 1, 1, &shown));
        EXPECT_EQ(0x404040u, shown);
    }
}

TEST_F(PlatformWindowTest, PropertiesAreKeptPerWindow)
{
    const HWND hwnd = MakeWindow();
    int a = 0;
    EXPECT_EQ(GetProp(hwnd, "core"), nullptr);
    // SetProp reports success as false. RemoveProp hands back the stored pointer, and null once
    // nothing is stored.
    EXPECT_FALSE(SetProp(hwnd, "core", &a));
    EXPECT_EQ(GetProp(hwnd, "core"), &a);
    EXPECT_EQ(RemoveProp(hwnd, "core"), &a);
    EXPECT_EQ(GetProp(hwnd, "core"), nullptr);
    EXPECT_EQ(RemoveProp(hwnd, "core"), nullptr);
}

TEST_F(PlatformWindowTest, TheCloseBoxClosesThroughWmClose)
{
    const HWND hwnd = MakeWindow();
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE);
    // Pump dispatches the WM_CLOSE that the close box was turned into.
    Pump();
    ASSERT_EQ(Messages(WM_CLOSE).size(), 1u);
    EXPECT_EQ(Messages(WM_DESTROY).size(), 1u) << "the default answer to WM_CLOSE destroys the window";
    EXPECT_EQ(Messages(WM_NCDESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PlatformWindowTest, AltF4ClosesTheTopLevelWindowByDefault)
{
    const HWND parent = MakeWindow();
    const HWND child = CreateWindow("Recorder", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr);
    Log().clear();
    // Only F4 with WM_SYSKEYDOWN closes a window, and the request goes to the top-level parent
    // rather than to the child that got the key.
    DefWindowProc(child, WM_SYSKEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(Messages(WM_CLOSE).empty());
    DefWindowProc(child, WM_SYSKEYDOWN, VK_F4, 0);
    const std::vector<Recorded> closes = Messages(WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].hwnd, parent);
    EXPECT_FALSE(IsWindow(parent));
}

TEST_F(PlatformWindowTest, SetWindowPosMovesAndSizesWithMessages)
{
    const HWND hwnd = MakeWindow();
    // A popup has no frame, so the 1024x768 given to SetWindowPos is also the client size reported
    // in WM_SIZE.
    ASSERT_FALSE(SetWindowStyle(hwnd, WS_POPUP | WS_CLIPCHILDREN));
    ASSERT_FALSE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 1024, 768, SWP_FRAMECHANGED | SWP_SHOWWINDOW));
    const std::vector<Recorded> sizes = Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 1024);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 768);
    // There is one WM_MOVE, for the move from (100, 50) to (0, 0).
    EXPECT_EQ(Messages(WM_MOVE).size(), 1u);

    RECT rect{};
    GetWindowRect(hwnd, rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1024);
    EXPECT_EQ(rect.bottom, 768);

    // SDL's echo of our own resize is not a user's drag.
    Log().clear();
    // The events SDL queued for the resize are taken before the echo is pushed.
    Pump();
    // The pushed size equals the size already set, so it is treated as the echo and sends nothing.
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    Pump();
    EXPECT_TRUE(Messages(WM_SIZING).empty());
    EXPECT_TRUE(Messages(WM_SIZE).empty());

    Log().clear();
    // The same place and size a second time send no message at all.
    EXPECT_FALSE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 1024, 768, SWP_NOZORDER));
    EXPECT_TRUE(Log().empty()) << "nothing changed, nothing sent";
}

// A user's drag reaches the window as WM_SIZING after SDL resized it; the window's correction is
// applied to the SDL window and announced by WM_SIZE.
TEST_F(PlatformWindowTest, ResizeByTheUserPassesThroughWmSizing)
{
    const HWND hwnd = MakeWindow();
    Reaction() = [](HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_SIZING) {
            // Keep the client area at 4:3 by moving the bottom edge.
            auto* rect = reinterpret_cast<RECT*>(lParam);
            // lParam holds the outer frame, and 16 and 39 are the overlapped frame's width and
            // height. So the client width sets the client height at 3:4.
            const int clientWidth = rect->right - rect->left - 16;
            rect->bottom = rect->top + clientWidth * 3 / 4 + 39;
        }
        return DefWindowProc(h, message, wParam, lParam);
    };

    struct Case {
        int width;
        int height;
        WPARAM edge;
        int expectedWidth;
        int expectedHeight;
    };
    // The reported sizes are client sizes. From 800x600, the size 700x600 changes only the width
    // (WMSZ_RIGHT) and gets 700 * 3 / 4 = 525. Next, 700x300 changes only the height (WMSZ_BOTTOM)
    // and is put back to 525. Finally, 400x100 changes both (WMSZ_BOTTOMRIGHT) and gets 300.
    const Case cases[] = {
        {700, 600, WMSZ_RIGHT, 700, 525},
        {700, 300, WMSZ_BOTTOM, 700, 525},
        {400, 100, WMSZ_BOTTOMRIGHT, 400, 300},
    };
    for (const Case& c : cases) {
        Log().clear();
        PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, c.width, c.height);
        Pump();
        const std::vector<Recorded> sizing = Messages(WM_SIZING);
        ASSERT_EQ(sizing.size(), 1u) << c.width << "x" << c.height;
        EXPECT_EQ(sizing[0].wParam, c.edge);
        const std::vector<Recorded> sizes = Messages(WM_SIZE);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(LOWORD(sizes[0].lParam), c.expectedWidth);
        EXPECT_EQ(HIWORD(sizes[0].lParam), c.expectedHeight);
        RECT client{};
        GetClientRect(hwnd, client);
        EXPECT_EQ(client.right, c.expectedWidth);
        EXPECT_EQ(client.bottom, c.expectedHeight);
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(GetSdlWindow(hwnd), &width, &height);
        // The correction resizes the SDL window as well.
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
    }
}

TEST_F(PlatformWindowTest, MaximiseAndMinimiseAreSizeKinds)
{
    const HWND hwnd = MakeWindow();
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_MAXIMIZED);
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_MINIMIZED);
    Pump();
    EXPECT_TRUE(Messages(WM_SIZING).empty()) << "only a drag is corrected";
    const std::vector<Recorded> sizes = Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 3u);
    // A size reported while maximised is still SIZE_MAXIMIZED, and minimising gives
    // SIZE_MINIMIZED.
    EXPECT_EQ(sizes[0].wParam, SIZE_MAXIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_MAXIMIZED);
    EXPECT_EQ(LOWORD(sizes[1].lParam), 1024);
    EXPECT_EQ(sizes[2].wParam, SIZE_MINIMIZED);
}

// The maximised state shows in the style; a style set without it ends the state, so that the
// next size the window system reports is a plain one.
TEST_F(PlatformWindowTest, AStyleWithoutMaximiseEndsTheMaximisedState)
{
    const HWND hwnd = MakeWindow();
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_MAXIMIZED);
    Pump();
    EXPECT_NE(GetWindowStyle(hwnd) & WS_MAXIMIZE, 0u);
    // Keeping the state: the size that follows is still the maximised window's.
    ASSERT_FALSE(SetWindowStyle(hwnd, GetWindowStyle(hwnd)));
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 700);
    Pump();
    // WS_MAXIMIZE is left out here, so the next reported size is SIZE_RESTORED.
    ASSERT_FALSE(SetWindowStyle(hwnd, WS_POPUP | WS_CLIPCHILDREN));
    // WS_VISIBLE is masked out of the comparison, since the style that was asked for did not
    // include it.
    EXPECT_EQ(GetWindowStyle(hwnd) & ~WS_VISIBLE, WS_POPUP | WS_CLIPCHILDREN);
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768);
    Pump();
    const std::vector<Recorded> sizes = Messages(WM_SIZE);
    ASSERT_EQ(sizes.size(), 3u);
    // sizes[0] came from the MAXIMIZED event, and sizes[1] from the size reported under the
    // unchanged style.
    EXPECT_EQ(sizes[1].wParam, SIZE_MAXIMIZED);
    EXPECT_EQ(sizes[2].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(sizes[2].lParam), 1024);
}

TEST_F(PlatformWindowTest, MessageBoxGoesThroughTheHook)
{
    std::string seenText;
    std::string seenCaption;
    SetMessageBoxHook([&](HWND, const std::string& text, const std::string& caption, uint32_t type) {
        seenText = text;
        seenCaption = caption;
        // The hook's answer becomes MessageBox's result.
        return type == MB_OKCANCEL ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(MessageBox(nullptr, "\xE3\x81\x82", "", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(seenText, "\xE3\x81\x82");
    EXPECT_EQ(seenCaption, "");
    // The fixture's TearDown does not clear the hook, so the test clears it itself.
    SetMessageBoxHook(nullptr);
}

TEST_F(PlatformWindowTest, ScreenMetricsComeFromTheDesktop)
{
    // 1024x768 is the nominal screen reported by the drivers that draw into memory, as
    // OnlyADesktopLimitsTheScreen checks. An index the function does not know gives 0.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    EXPECT_EQ(GetSystemMetrics(12345), 0);
}

// Only a desktop has a size to fit; the drivers that draw into memory have a nominal screen. Tests
// put a desktop of their choice in place of any driver.
TEST_F(PlatformWindowTest, OnlyADesktopLimitsTheScreen)
{
    struct Case {
        const char* driver;
        bool desktop;
        int width, height;
    };
    const Case cases[] = {
        {"offscreen", false, 1024, 768},
        {"dummy", false, 1024, 768},
        // Video does not start: nothing is known, and nothing is taken for granted.
        {"none-such", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ShutdownWindowing();
        setenv("SDL_VIDEODRIVER", c.driver, 1);
        // Stderr is captured and thrown away so that whatever starting the driver prints stays out
        // of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(HasDesktop(), c.desktop);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
        testing::internal::GetCapturedStderr();

        // A simulated desktop takes the place of any driver and reports a desktop. It lasts over
        // ShutdownWindowing until it is set back to 0x0.
        SimulateDesktop(800, 600);
        EXPECT_TRUE(HasDesktop());
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
        ShutdownWindowing();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800) << "kept over a shutdown";
        SimulateDesktop(0, 0);
    }
    // setenv is not scoped in this test, so the driver is put back to offscreen and later tests do
    // not run on the last case's driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ShutdownWindowing();
    EXPECT_FALSE(HasDesktop());
}

TEST(AdjustWindowRectTest, FramesOfTheStyles)
{
    struct Case {
        uint32_t style;
        RECT expected;
    };
    // Overlapped takes 8 at the sides and bottom and 31 on top. Caption with system menu takes 3
    // and 26, a border takes 1 all round, and popup and child take nothing.
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, {-8, -31, 808, 608}},
        {WS_CAPTION | WS_SYSMENU, {-3, -26, 803, 603}},
        {WS_POPUP, {0, 0, 800, 600}},
        {WS_CHILD, {0, 0, 800, 600}},
        {WS_POPUP | WS_BORDER, {-1, -1, 801, 601}},
    };
    for (const Case& c : cases) {
        RECT rect{0, 0, 800, 600};
        AdjustWindowRect(rect, c.style);
        // The style is printed in hex on failure so the failing case can be identified.
        EXPECT_EQ(rect.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(rect.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(rect.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(rect.bottom, c.expected.bottom) << std::hex << c.style;
    }
}

} // namespace
} // namespace vordane::platform::test
