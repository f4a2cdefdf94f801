/*
 * Tests the game window's sizing on a simulated 1024 x 768 desktop. A request too large for the
 * screen is retried at the largest size that keeps its proportions. Full screen swaps in a
 * borderless popup over the whole screen and later restores the old rectangle and style. The ratio
 * lock rewrites the rectangle a WM_SIZING message carries. Each window is made through the
 * fixture's Create helper, and SetUp and TearDown bracket every test so that no desktop or
 * windowing state carries into the next.
 */
#include <gtest/gtest.h>

#include "platform/window/Window.h"
#include "projects/vordane/app/CGameWindow.h"

namespace vordane {
namespace {

// On a desktop of 1024 x 768 (simulated: the offscreen driver has none, and nothing to fit). A
// fixed-size game window (caption, system menu, minimise box) has a 3-pixel frame and a 23-pixel
// caption: 6 x 29 pixels around the client area.
constexpr uint32_t kFixedStyle =
    platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;

class CGameWindowTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SimulateDesktop(1024, 768); }
    void TearDown() override
    {
        // A 0 x 0 desktop and a windowing shutdown leave later tests with nothing to fit and no
        // windows left over.
        platform::SimulateDesktop(0, 0);
        platform::ShutdownWindowing();
    }

    // Returns true when no window was made, as the negative sizes show; false means a window
    // exists, even one the retry shrank.
    static bool Create(CGameWindow& window, int width, int height, uint32_t style = kFixedStyle)
    {
        return window.Create(CWindow::kCentered, CWindow::kCentered, width, height, nullptr, "GameWindowTest", "",
                             style, platform::SW_SHOW, nullptr);
    }
};

TEST_F(CGameWindowTest, ATooLargeRequestFallsBackToTheLargestWindowOfItsProportions)
{
    struct Case {
        int width, height;
        int x, y, clientWidth, clientHeight;
    };
    // The available area is 1024 - 6 by 768 - 29. For 600 x 1000 the height is 739, the width 739
    // * 600 / 1000 = 443.4 -> 443, and x = (1024 - 443) / 2 = 290. For 800 x 600 the outer size is
    // 806 x 629, giving 109, 69.
    const Case cases[] = {
        // Wider than the screen's 1018 x 739 available area: full width, height from the ratio.
        {1280, 720, 0, 97, 1018, 573},
        // Narrower: full height, placed by the client width (half a frame off centre).
        {600, 1000, 290, 0, 443, 739},
        {1024, 1024, 142, 0, 739, 739},
        // Fits: as requested, centred by the outer size.
        {800, 600, (1024 - 806) / 2, (768 - 629) / 2, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CGameWindow window;
        ASSERT_FALSE(Create(window, c.width, c.height));
        EXPECT_NE(window.GetHwnd(), nullptr);
        EXPECT_EQ(window.GetX(), c.x);
        EXPECT_EQ(window.GetY(), c.y);
        EXPECT_EQ(window.GetWidth(), c.clientWidth);
        EXPECT_EQ(window.GetHeight(), c.clientHeight);
        // The window system's client rectangle must agree with the getters, not only with what the
        // window records.
        platform::RECT client{};
        platform::GetClientRect(window.GetHwnd(), client);
        EXPECT_EQ(client.right, c.clientWidth);
        EXPECT_EQ(client.bottom, c.clientHeight);
    }
}

TEST_F(CGameWindowTest, TheRetryNeverMakesAWindowWithoutProportions)
{
    // A negative side has no ratio to keep: no window rather than one of 1018 x 1 or 1 x 739.
    for (const auto& size : {std::make_pair(-5000, 5000), std::make_pair(5000, -5000)}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        CGameWindow window;
        EXPECT_TRUE(Create(window, size.first, size.second));
        EXPECT_EQ(window.GetHwnd(), nullptr);
    }
    // An extreme ratio keeps at least one pixel: a side of 0 would mean "the whole screen".
    CGameWindow window;
    // 1018 * 1 / 100000 rounds to 0, which would mean the whole screen, so the height is held at
    // 1.
    ASSERT_FALSE(Create(window, 100000, 1));
    EXPECT_EQ(window.GetWidth(), 1018);
    EXPECT_EQ(window.GetHeight(), 1);
}

TEST_F(CGameWindowTest, FullScreenCoversTheScreenAndComesBack)
{
    CGameWindow window;
    ASSERT_FALSE(Create(window, 640, 480));
    const int x = window.GetX();
    const int y = window.GetY();
    platform::RECT before{};
    platform::GetWindowRect(window.GetHwnd(), before);

    window.ToggleFullScreen();
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_EQ(window.GetX(), 0);
    EXPECT_EQ(window.GetY(), 0);
    platform::RECT full{};
    platform::GetWindowRect(window.GetHwnd(), full);
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.right, 1024);
    EXPECT_EQ(full.bottom, 768);
    // WS_VISIBLE is masked off because it follows the show state, not the full-screen switch.
    EXPECT_EQ(platform::GetWindowStyle(window.GetHwnd()) & ~platform::WS_VISIBLE,
              platform::WS_POPUP | platform::WS_CLIPCHILDREN);

    window.ToggleFullScreen();
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_EQ(window.GetX(), x);
    EXPECT_EQ(window.GetY(), y);
    platform::RECT after{};
    platform::GetWindowRect(window.GetHwnd(), after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    // Coming back restores the style the window was created with, which GetStyle still returns.
    EXPECT_EQ(platform::GetWindowStyle(window.GetHwnd()) & ~platform::WS_VISIBLE, window.GetStyle());
}

TEST_F(CGameWindowTest, TheRatioLockCorrectsTheDraggedRectangle)
{
    // 800 x 400: the ratio is exactly 2. A sizing frame adds 16 x 39 pixels.
    CGameWindow window;
    // The steps below all start from these original edges, so each expected rectangle derives from
    // 800 x 400 plus that step's drag alone.
    ASSERT_FALSE(Create(window, 800, 400, platform::WS_OVERLAPPEDWINDOW));
    platform::RECT current{};
    platform::GetWindowRect(window.GetHwnd(), current);
    const int l = current.left;
    const int t = current.top;
    const int r = current.right;
    const int b = current.bottom;

    struct Step {
        const char* what;
        platform::WPARAM edge;
        platform::RECT proposed;
        platform::RECT expected;
    };
    // Right +80 gives 880 / 2 = 440. Top -64 gives a height of 464 and a width of 928. In the
    // corner, 400 + 47 = 447 sets a width of 894. Unchanged top and bottom leave 840 to drive,
    // giving 420. Left -54 gives 854 and 427. Bottom +5 with right +10 is 810 x 405, already 2:1.
    const Step steps[] = {
        {"right edge: the bottom follows", platform::WMSZ_RIGHT, {l, t, r + 80, b}, {l, t, r + 80, t + 440 + 39}},
        {"top edge: the right follows", platform::WMSZ_TOP, {l, t - 64, r, b}, {l, t - 64, l + 928 + 16, b}},
        {"corner: the height followed last and keeps following", platform::WMSZ_BOTTOMRIGHT, {l, t, r + 40, b + 47},
         {l, t, l + 894 + 16, b + 47}},
        {"corner with top and bottom unchanged: the width drives", platform::WMSZ_BOTTOMRIGHT, {l, t, r + 40, b},
         {l, t, r + 40, t + 420 + 39}},
        {"left edge: the bottom follows", platform::WMSZ_LEFT, {l - 54, t, r, b}, {l - 54, t, r, t + 427 + 39}},
        {"top-left corner, width driving: the top follows", platform::WMSZ_TOPLEFT, {l - 54, t, r, b},
         {l - 54, b - 427 - 39, r, b}},
        {"bottom edge, width driving (unchanged sides): nothing to move", platform::WMSZ_BOTTOM, {l, t, r + 10, b + 5},
         {l, t, r + 10, b + 5}},
    };
    window.SetFixedAspectRatio(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        platform::RECT rect = step.proposed;
        platform::LRESULT result = 0;
        // The handler reports WM_SIZING as handled whether or not the lock is on, and edits the
        // rectangle through the lParam pointer.
        EXPECT_TRUE(window.OnMessage(window.GetHwnd(), platform::WM_SIZING, step.edge,
                                     reinterpret_cast<platform::LPARAM>(&rect), &result));
        EXPECT_EQ(rect.left, step.expected.left);
        EXPECT_EQ(rect.top, step.expected.top);
        EXPECT_EQ(rect.right, step.expected.right);
        EXPECT_EQ(rect.bottom, step.expected.bottom);
    }

    window.SetFixedAspectRatio(false);
    platform::RECT free{l, t, r + 80, b};
    platform::LRESULT result = 0;
    EXPECT_TRUE(window.OnMessage(window.GetHwnd(), platform::WM_SIZING, platform::WMSZ_RIGHT,
                                 reinterpret_cast<platform::LPARAM>(&free), &result));
    // Only the lock moves the bottom; here the dragged rectangle is returned unchanged.
    EXPECT_EQ(free.bottom, b) << "without the lock the rectangle is left alone";
}

} // namespace
} // namespace vordane
