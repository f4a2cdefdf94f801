/*
 * Makes a game window that, when the requested size cannot be created, retries with the largest
 * window of the same proportions, centred on the screen. It switches between its framed style and
 * a borderless popup covering the screen. While the ratio lock is on, it rewrites the rectangle
 * that WM_SIZING proposes so the client area keeps the proportions of GetAspectRatio. The
 * full-screen flag is read by GetX and GetY, which report 0 while it is set. It is also read by
 * ToggleFullScreen, which restores the stored position, style and client size on the way back.
 * m_heightDrives carries from one WM_SIZING to the next which side last followed the drag.
 */
#include "projects/vordane/app/CGameWindow.h"

#include <cmath>

#include "platform/window/Window.h"

namespace vordane {

CGameWindow::CGameWindow() : m_fullScreen(false), m_fixedAspectRatio(false), m_heightDrives(false) {}

CGameWindow::~CGameWindow() = default;

int CGameWindow::GetX() const
{
    return m_fullScreen ? 0 : CWindow::GetX();
}

int CGameWindow::GetY() const
{
    return m_fullScreen ? 0 : CWindow::GetY();
}

bool CGameWindow::Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                         const std::string& title, uint32_t style, int showCommand, platform::HWND parent)
{
    // CWindow::Create returns true on failure, so false here means the requested window exists and
    // that success is passed on; only a failure leads to the fitted retry below.
    if (!CWindow::Create(x, y, width, height, icon, className, title, style, showCommand, parent)) {
        return false;
    }
    // The frame the failed attempt computed for this style (CWindow::Create adds WS_CLIPCHILDREN,
    // which has no frame of its own).
    platform::RECT frame{0, 0, 0, 0};
    platform::AdjustWindowRect(frame, GetStyle());
    // The room left for the client area once the frame is taken off the screen: a 1920 x 1080
    // screen with a 16 x 39 frame leaves 1904 x 1041.
    const int availableWidth = GetScreenWidth() - (frame.right - frame.left);
    const int availableHeight = GetScreenHeight() - (frame.bottom - frame.top);
    // Without a screen, or for a size that is no size, there are no proportions to keep.
    if (width <= 0 || height <= 0 || availableWidth <= 0 || availableHeight <= 0) {
        // Returns true, the failure of the first attempt, with no retry.
        return true;
    }

    const float screenRatio = static_cast<float>(availableWidth) / static_cast<float>(availableHeight);
    // Both sides are positive here, so the casts through uint32_t keep their values; the division
    // is done in double and kept as float.
    const float requestRatio = static_cast<float>(static_cast<double>(static_cast<uint32_t>(width))
                                                  / static_cast<double>(static_cast<uint32_t>(height)));
    int newWidth = 0;
    int newHeight = 0;
    // A request narrower than the screen takes the full height and a width to match, otherwise the
    // full width. For 800 x 600 (1.333) on 1904 x 1041 (1.829): height 1041, width floor(1041 *
    // 1.333 + 0.5) = 1388, x = (1920 - 1388) / 2 = 266.
    if (requestRatio < screenRatio) {
        newHeight = availableHeight;
        // floor(v + 0.5) rounds to the nearest pixel, halves going up.
        newWidth = static_cast<int>(std::floor(static_cast<double>(static_cast<float>(availableHeight) * requestRatio) + 0.5));
        // Centred over the whole screen width, not over availableWidth.
        x = (GetScreenWidth() - newWidth) / 2;
        y = 0;
    } else {
        newWidth = availableWidth;
        newHeight = static_cast<int>(std::floor(static_cast<double>(static_cast<float>(availableWidth) / requestRatio) + 0.5));
        x = 0;
        y = (GetScreenHeight() - newHeight) / 2;
    }
    // An extreme ratio can round one side to 0, which CWindow::Create reads as "the whole screen".
    newWidth = newWidth < 1 ? 1 : newWidth;
    newHeight = newHeight < 1 ? 1 : newHeight;
    // The second attempt's result is the result: true if it fails as well.
    return CWindow::Create(x, y, newWidth, newHeight, icon, className, title, style, showCommand, parent);
}

void CGameWindow::ToggleFullScreen()
{
    const platform::HWND hwnd = GetHwnd();
    // Without a window there is nothing to switch, and m_fullScreen stays as it is.
    if (hwnd == nullptr) {
        return;
    }
    const uint32_t flags = platform::SWP_SHOWWINDOW | platform::SWP_FRAMECHANGED | platform::SWP_NOCOPYBITS;
    if (!m_fullScreen) {
        // Set before the window moves, so GetX and GetY already report 0 while the messages of the
        // move are handled.
        m_fullScreen = true;
        // The popup style drops the frame; the stored style that GetStyle returns is kept for the
        // way back.
        platform::SetWindowStyle(hwnd, platform::WS_POPUP | platform::WS_CLIPCHILDREN);
        platform::SetWindowPos(hwnd, platform::HWND_TOP, 0, 0, GetScreenWidth(), GetScreenHeight(), flags);
        return;
    }
    m_fullScreen = false;
    // Hidden while its style and size change; SWP_SHOWWINDOW in flags shows it again.
    platform::ShowWindow(hwnd, platform::SW_HIDE);
    platform::SetWindowStyle(hwnd, GetStyle());
    platform::RECT rect{0, 0, GetWidth(), GetHeight()};
    // The outer size that gives back the client size GetWidth x GetHeight under the framed style.
    platform::AdjustWindowRect(rect, GetStyle());
    // The base class position is the one stored before full screen.
    platform::SetWindowPos(hwnd, platform::HWND_NOTOPMOST, CWindow::GetX(), CWindow::GetY(), rect.right - rect.left,
                           rect.bottom - rect.top, flags);
}

bool CGameWindow::IsFullScreen() const
{
    return m_fullScreen;
}

bool CGameWindow::IsFixedAspectRatio() const
{
    return m_fixedAspectRatio;
}

void CGameWindow::SetFixedAspectRatio(bool fixed)
{
    m_fixedAspectRatio = fixed;
}

bool CGameWindow::OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                            platform::LRESULT* result)
{
    // Anything but WM_SIZING with the lock on and a rectangle goes to the base handler unchanged.
    if (message != platform::WM_SIZING || !m_fixedAspectRatio || lParam == 0) {
        return CWindow::OnMessage(hwnd, message, wParam, lParam, result);
    }
    platform::RECT adjusted{0, 0, GetWidth(), GetHeight()};
    platform::AdjustWindowRect(adjusted, GetStyle());
    // The frame's share of the outer size: a client of 800 x 600 whose outer rectangle is 816 x
    // 639 gives 16 and 39.
    const int nonClientWidth = (adjusted.right - adjusted.left) - GetWidth();
    const int nonClientHeight = (adjusted.bottom - adjusted.top) - GetHeight();

    // lParam points at the rectangle the drag proposes; writing into it changes the size the
    // window takes.
    platform::RECT& proposed = *reinterpret_cast<platform::RECT*>(lParam);
    platform::RECT current{0, 0, 0, 0};
    // Comparing with the present window rectangle shows which edges the drag moved.
    platform::GetWindowRect(hwnd, current);
    // While a corner is dragged, the dimension that followed last keeps following.
    const bool widthFollows =
        m_heightDrives ? (proposed.top == current.top && proposed.bottom == current.bottom)
                       : (proposed.left != current.left || proposed.right != current.right);
    const float ratio = GetAspectRatio();
    if (widthFollows) {
        const int clientWidth = (proposed.right - proposed.left) - nonClientWidth;
        // Truncated, not rounded. An outer width of 1016 with a 16 frame is a client width of
        // 1000, which at ratio 1.333 is a client height of 750, so the outer height becomes 789.
        const int clientHeight = static_cast<int>(static_cast<float>(clientWidth) / ratio);
        // The height is set at the bottom, except at the top corners, where the top moves so the
        // dragged corner stays under the cursor; a lone top or bottom edge changes nothing here.
        switch (wParam) {
        case platform::WMSZ_LEFT:
        case platform::WMSZ_RIGHT:
        case platform::WMSZ_BOTTOMLEFT:
        case platform::WMSZ_BOTTOMRIGHT:
            proposed.bottom = proposed.top + clientHeight + nonClientHeight;
            break;
        case platform::WMSZ_TOPLEFT:
        case platform::WMSZ_TOPRIGHT:
            proposed.top = proposed.bottom - clientHeight - nonClientHeight;
            break;
        default:
            break;
        }
        m_heightDrives = false;
    } else {
        const int clientHeight = (proposed.bottom - proposed.top) - nonClientHeight;
        const int clientWidth = static_cast<int>(static_cast<float>(clientHeight) * ratio);
        // The width is set at the right, except at the left corners, where the left edge moves
        // instead.
        switch (wParam) {
        case platform::WMSZ_TOP:
        case platform::WMSZ_TOPRIGHT:
        case platform::WMSZ_BOTTOM:
        case platform::WMSZ_BOTTOMRIGHT:
            proposed.right = proposed.left + clientWidth + nonClientWidth;
            break;
        case platform::WMSZ_TOPLEFT:
        case platform::WMSZ_BOTTOMLEFT:
            proposed.left = proposed.right - clientWidth - nonClientWidth;
            break;
        default:
            break;
        }
        m_heightDrives = true;
    }
    // True whether or not the rectangle was changed.
    return true;
}

} // namespace vordane
