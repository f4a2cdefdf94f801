#include "classes/native/input/CInput.h"

#include <cmath>

#include "platform/input/Input.h"
#include "platform/window/Window.h"

namespace vordane {

namespace {

CInput* g_input = nullptr;

constexpr uint32_t kRepeatDelay = 500;

// floor() into an int without undefined behaviour: a scale of 0 or a zero-sized client area makes
// infinities and NaN here, which become a bounded value instead.
int32_t FloorToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double floored = std::floor(static_cast<double>(value));
    if (floored <= -2147483648.0) {
        return INT32_MIN;
    }
    if (floored >= 2147483647.0) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(floored);
}

bool IsPushState(int32_t state) { return state == CInput::KEY_PRESSED || state == CInput::KEY_REPEATING; }
bool IsDownState(int32_t state) { return state >= CInput::KEY_PRESSED && state <= CInput::KEY_REPEATING; }
bool IsDownEdgeState(int32_t state) { return state == CInput::KEY_PRESSED; }
bool IsUpEdgeState(int32_t state) { return state == CInput::KEY_RELEASED; }

} // namespace

CInput* CInput::CreateInstance(platform::HWND window)
{
    if (g_input == nullptr) {
        g_input = new CInput(window);
    }
    return g_input;
}

CInput* CInput::GetInstance()
{
    return g_input;
}

void CInput::ReleaseInstance()
{
    delete g_input;
    g_input = nullptr;
}

CInput::CInput(platform::HWND window)
    : m_repeatDelay(kRepeatDelay),
      m_keyStates{},
      m_pressTimes{},
      m_mousePolled(false),
      m_mousePoint(0, 0),
      m_clientMousePoint(0, 0),
      m_scale(1.0f),
      m_offsetX(0.0f),
      m_offsetY(0.0f),
      m_window(window)
{
    Clear();
}

CInput::~CInput() = default;

void CInput::Clear()
{
    m_keyStates.fill(KEY_UP);
    m_pressTimes.fill(0);
}

void CInput::Update(uint32_t now)
{
    for (int key = 0; key < kKeyCount; ++key) {
        if (key == kWheelUp || key == kWheelDown) {
            continue;
        }
        int32_t& state = m_keyStates[key];
        if (platform::GetAsyncKeyState(key) < 0) {
            if (state == KEY_UP || state == KEY_RELEASED) {
                state = KEY_PRESSED;
                m_pressTimes[key] = now;
            } else {
                state = KEY_HELD;
                // Elapsed time, not press + delay < now: the sum would wrap for a key pressed in
                // the last 500 ms before the clock's 2^32 ms wrap and repeat at once.
                if (now - m_pressTimes[key] > m_repeatDelay) {
                    state = KEY_REPEATING;
                }
            }
        } else {
            state = IsDownState(state) ? KEY_RELEASED : KEY_UP;
        }
    }
    m_mousePolled = false;
}

void CInput::OnWheel(bool up)
{
    m_keyStates[up ? kWheelUp : kWheelDown] = KEY_PRESSED;
}

bool CInput::Query(int key, bool (*test)(int32_t), bool consumeWheel)
{
    if (key < 0 || key >= kKeyCount) {
        return false;
    }
    if (!IsForeground()) {
        return false;
    }
    if ((key == platform::VK_LBUTTON || key == platform::VK_RBUTTON) && !IsMouseInClient()) {
        return false;
    }
    // 1 always means the logical primary button.
    if (platform::GetSystemMetrics(platform::SM_SWAPBUTTON) != 0) {
        if (key == platform::VK_LBUTTON) {
            key = platform::VK_RBUTTON;
        } else if (key == platform::VK_RBUTTON) {
            key = platform::VK_LBUTTON;
        }
    }
    if (!test(m_keyStates[key])) {
        return false;
    }
    // A wheel notch is consumed by the first query that sees it.
    if (consumeWheel && (key == kWheelUp || key == kWheelDown)) {
        m_keyStates[key] = KEY_UP;
    }
    return true;
}

bool CInput::IsPush(int key) { return Query(key, &IsPushState, true); }
bool CInput::IsDown(int key) { return Query(key, &IsDownState, true); }
bool CInput::IsDownEdge(int key) { return Query(key, &IsDownEdgeState, true); }
bool CInput::IsUpEdge(int key) { return Query(key, &IsUpEdgeState, false); }
bool CInput::IsDecide(int key) { return Query(key, &IsDownEdgeState, true); }

CPoint CInput::GetMousePoint()
{
    PollMouse();
    return m_mousePoint;
}

CPoint CInput::GetClientMousePoint()
{
    PollMouse();
    return m_clientMousePoint;
}

void CInput::PollMouse()
{
    if (m_mousePolled) {
        return;
    }
    platform::POINT point{0, 0};
    platform::GetCursorPos(point);
    platform::ScreenToClient(m_window, point);
    m_clientMousePoint = CPoint(point.x, point.y);
    const float x = (static_cast<float>(point.x) - m_offsetX) * m_scale + 0.5f;
    const float y = (static_cast<float>(point.y) - m_offsetY) * m_scale + 0.5f;
    m_mousePoint = CPoint(FloorToInt(x), FloorToInt(y));
    m_mousePolled = true;
}

bool CInput::IsForeground() const
{
    return m_window != nullptr && platform::GetForegroundWindow() == m_window;
}

bool CInput::IsMouseInClient()
{
    PollMouse();
    platform::RECT client{0, 0, 0, 0};
    if (platform::GetClientRect(m_window, client)) {
        return false;
    }
    const int32_t x = m_clientMousePoint.GetX();
    const int32_t y = m_clientMousePoint.GetY();
    return client.left <= x && x <= client.right && client.top <= y && y <= client.bottom;
}

bool CInput::IsMouseInRect(const IRect& rect)
{
    PollMouse();
    const int32_t x = m_mousePoint.GetX();
    const int32_t y = m_mousePoint.GetY();
    return rect.GetX() <= x && x <= rect.GetRight() && rect.GetY() <= y && y <= rect.GetBottom();
}

void CInput::SetScale(float scale)
{
    m_scale = scale;
}

void CInput::SetOffset(float x, float y)
{
    m_offsetX = x;
    m_offsetY = y;
}

void CInput::SetMousePoint(int x, int y)
{
    // No usable mapping back to client pixels (the stage has not set one yet): leave the cursor.
    if (!(m_scale > 0.0f) || !std::isfinite(m_scale)) {
        return;
    }
    platform::POINT point{FloorToInt(static_cast<float>(x) / m_scale + m_offsetX),
                          FloorToInt(static_cast<float>(y) / m_scale + m_offsetY)};
    if (platform::ClientToScreen(m_window, point)) {
        return;
    }
    // Straight to the pixel: the system's 0..65535 absolute scale is not needed here and its
    // round trip can land one pixel short.
    platform::SetCursorPos(point.x, point.y);
}

} // namespace vordane
