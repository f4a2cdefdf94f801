#pragma once

#include <array>
#include <cstdint>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/IRect.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

// The program's one source of key and mouse-button state. Once per frame Update polls every
// virtual key (0..255) into a small state machine; consumers ask about single key codes. Only the
// wheel arrives by message: each notch is recorded under code 136 (up) or 137 (down) until a query
// consumes it. The mouse is mapped from client pixels into logical screen coordinates.
class CInput {
public:
    enum KEY_STATE : int32_t {
        KEY_UP = 0,
        KEY_PRESSED = 1,    // went down at the last poll
        KEY_HELD = 2,       // down, not longer than the repeat delay
        KEY_REPEATING = 3,  // down for longer than the repeat delay
        KEY_RELEASED = 4,   // went up at the last poll
    };
    static constexpr int kWheelUp = 136;
    static constexpr int kWheelDown = 137;
    static constexpr int kKeyCount = 256;

    // The process-wide instance: made for the window on the first call, returned unchanged later.
    static CInput* CreateInstance(platform::HWND window);
    static CInput* GetInstance();
    static void ReleaseInstance();

    explicit CInput(platform::HWND window);
    virtual ~CInput();

    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // Every key state and press time back to 0.
    void Clear();
    // Advances every key's state at the frame time now (ms) and marks the mouse as not polled.
    void Update(uint32_t now);
    // One wheel notch: 136 (up) or 137 (down) becomes pressed.
    void OnWheel(bool up);

    // Queries. All are false while another window has the focus, for the left and right buttons
    // while the cursor is outside the client area, and for codes outside 0..255.
    bool IsPush(int key);       // just pressed, or auto-repeat after the delay
    bool IsDown(int key);       // down in any way
    bool IsDownEdge(int key);   // just pressed
    bool IsUpEdge(int key);     // just released
    bool IsDecide(int key);     // the "decide" test: just pressed

    CPoint GetMousePoint();
    CPoint GetClientMousePoint();
    // Reads the cursor once per frame; every consumer of a frame sees the same position.
    void PollMouse();
    bool IsForeground() const;
    // Edges included: a point at x = client width counts as inside.
    bool IsMouseInClient();
    bool IsMouseInRect(const IRect& rect);

    // Logical units per client pixel, and the client pixel where the logical screen begins.
    void SetScale(float scale);
    void SetOffset(float x, float y);
    // Moves the system cursor to a logical point.
    void SetMousePoint(int x, int y);

private:
    bool Query(int key, bool (*test)(int32_t), bool consumeWheel);

    uint32_t m_repeatDelay;
    std::array<int32_t, kKeyCount> m_keyStates;
    std::array<uint32_t, kKeyCount> m_pressTimes;
    bool m_mousePolled;
    CPoint m_mousePoint;
    CPoint m_clientMousePoint;
    float m_scale;
    float m_offsetX;
    float m_offsetY;
    platform::HWND m_window;
};

} // namespace vordane
