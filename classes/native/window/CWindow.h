#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/window/WindowTypes.h"

namespace vordane {

// Owner of one system window. One window procedure serves every window and finds the object
// through the window property "core". A derived class hooks messages in OnMessage; other objects
// attach handlers under an integer key (by custom their own address) with AddHandler.
class CWindow {
public:
    // (window, message, wParam, lParam, result) -> true: not handled, go on; false: handled,
    // the window procedure returns *result.
    using Handler = std::function<bool(platform::HWND, uint32_t, platform::WPARAM, platform::LPARAM, platform::LRESULT*)>;

    // x or y equal to this centres the window on the screen in that direction.
    static constexpr int kCentered = 2147483647;

    CWindow();
    virtual ~CWindow();

    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // TRUE ON FAILURE. width/height are the client size; 0 in either makes the window as large as
    // the screen. Fails when the window does not fit the screen, the class name is taken, or the
    // system makes no window. Without a desktop the screen grows to the window asked for.
    virtual bool Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                        const std::string& title, uint32_t style, int showCommand, platform::HWND parent);
    // New style, position and client size; the stored values stay as Create left them.
    virtual void Resize(int x, int y, int width, int height, uint32_t style);
    // Destroys the system window and unregisters the class; harmless when there is none.
    virtual void Destroy();

    // What Create stored; nothing updates them when the window is moved or resized later.
    virtual int GetX() const;
    virtual int GetY() const;
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual float GetAspectRatio() const;
    virtual std::string GetClassName() const;
    virtual uint32_t GetStyle() const;
    virtual int GetShowCommand() const;
    virtual platform::HWND GetParent() const;
    virtual int GetScreenWidth() const;
    virtual int GetScreenHeight() const;
    virtual platform::HWND GetHwnd() const;
    virtual platform::HDC GetHdc() const;

    // Replaces any handler under the same key.
    virtual void AddHandler(int key, Handler handler);
    virtual void RemoveHandler(int key);

    // Called first for every message; false means handled. The base class goes on.
    virtual bool OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                           platform::LRESULT* result);

    // The window procedure of every class registered by Create.
    static platform::LRESULT WindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);

private:
    platform::LRESULT Dispatch(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam);

    int m_x;
    int m_y;
    int m_width;
    int m_height;
    float m_aspectRatio;
    std::string m_className;
    uint32_t m_style;
    int m_showCommand;
    platform::HWND m_parent;
    int m_screenWidth;
    int m_screenHeight;
    int m_frameWidth;
    int m_frameHeight;
    platform::HWND m_hwnd;
    platform::HDC m_hdc;
    // Shared so that a dispatch keeps the running handler alive when it removes itself.
    std::map<int, std::shared_ptr<Handler>> m_handlers;
    // Cleared by the destructor: a dispatch in progress sees that its window object is gone.
    std::shared_ptr<bool> m_alive;
};

// The main window: the first top-level window created (the window list's front); null when none.
CWindow* GetMainWindow();

} // namespace vordane
