#pragma once

#include <cstdint>
#include <string>

#include "classes/native/window/CWindow.h"

namespace vordane {

// The window a game is shown in: a creation that falls back to the largest window of the
// requested proportions when the requested one does not fit the screen, a switch between the
// framed window and a borderless one covering the screen, and an optional lock of the client
// area's proportions while the frame is dragged.
class CGameWindow : public CWindow {
public:
    CGameWindow();
    ~CGameWindow() override;

    // 0 while full screen, otherwise the position Create stored.
    int GetX() const override;
    int GetY() const override;
    // Corrects the proposed rectangle of WM_SIZING while the ratio lock is on; always goes on.
    bool OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                   platform::LRESULT* result) override;

    // TRUE ON FAILURE. CWindow::Create, and when that fails one retry with the largest client
    // area of the requested proportions that the screen holds.
    bool Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                const std::string& title, uint32_t style, int showCommand, platform::HWND parent) override;
    virtual void ToggleFullScreen();
    virtual bool IsFullScreen() const;
    virtual bool IsFixedAspectRatio() const;
    virtual void SetFixedAspectRatio(bool fixed);

private:
    bool m_fullScreen;
    bool m_fixedAspectRatio;
    // Which dimension followed the user in the last ratio correction (true: the height).
    bool m_heightDrives;
};

} // namespace vordane
