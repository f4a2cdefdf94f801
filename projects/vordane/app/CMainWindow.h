#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/geometry/CPoint.h"
#include "classes/native/app/CGameApplication.h"
#include "projects/vordane/app/CGameWindow.h"

namespace vordane {

class CInput;
class CVordane;

// The program's one window object: the application whose message loop runs the frames and the
// game window. Its Create makes the input service and the engine and boots the game; each frame
// it advances the tweens, polls the input and runs the engine; it turns window messages into
// engine calls (closing, size changes, the full-screen key, the wheel) and, in screen-saver
// mode, ends the program on the first input.
class CMainWindow : public CGameApplication, public CGameWindow {
public:
    CMainWindow();
    // Deletes the engine while the window still exists, then the window, then the frame limiter.
    ~CMainWindow() override;

    // TRUE ON FAILURE: no window, a software renderer that would need a shrunken window, or a
    // boot that failed (the engine then stays and goes with the window).
    bool Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                const std::string& title, uint32_t style, int showCommand, platform::HWND parent) override;

    void OnFrame() override;
    void OnDraw() override;
    void OnDrawDeferred() override;
    bool OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                   platform::LRESULT* result) override;

    CVordane* GetEngine() const { return m_engine.get(); }
    // After a failed Create: whether it was the game's boot that failed. Otherwise the window was
    // not made, or it could not show the game and its own notice has said so.
    bool HasBootFailed() const { return m_bootFailed; }

private:
    void PostDestroy();

    CInput* m_input;
    std::unique_ptr<CVordane> m_engine;
    bool m_screenSaver;
    CPoint m_firstMousePoint;
    // Set by the first WM_DESTROY: a second one (close box and Alt+F4 in one frame, say) must
    // not write the automatic save again.
    bool m_destroying;
    bool m_bootFailed;
};

} // namespace vordane
