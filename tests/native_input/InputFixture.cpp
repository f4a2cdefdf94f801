/*
 * Gives each test one window with an 800x600 client area and the process-wide CInput made for it.
 * It then builds SDL keyboard, mouse, wheel and focus events addressed to that window's SDL window
 * id. Events go onto SDL's queue. Frame first pumps the platform message loop, where WindowProc
 * turns wheel messages into OnWheel calls, and then lets the service poll. Button events carry the
 * position from the last MoveMouse. SetUp requires that no service exists yet, and TearDown
 * releases it.
 */
#include "tests/native_input/InputFixture.h"

namespace vordane::test {

platform::LRESULT InputTest::WindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                        platform::LPARAM lParam)
{
    // As the main window does: one notch either way, anything else ignored.
    CInput* input = CInput::GetInstance();
    // Wheel messages are handled here only while a service exists. They return 0 whether or not
    // the delta matched, so DefWindowProc never sees them.
    if (message == platform::WM_MOUSEWHEEL && input != nullptr) {
        const uint16_t delta = platform::HIWORD(wParam);
        // The high word is compared as an unsigned 16-bit value. 120 is one notch up, and 0xFF88
        // (-120 in two's complement) is one notch down. A two-notch delta of 240 matches neither
        // and is dropped.
        if (delta == 120) {
            input->OnWheel(true);
        } else if (delta == 0xFF88) {
            input->OnWheel(false);
        }
        return 0;
    }
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

void InputTest::SetUp()
{
    platform::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.lpszClassName = "InputTest";
    ASSERT_FALSE(platform::RegisterClass(windowClass));
    const uint32_t style = platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE;
    platform::RECT rect{0, 0, 800, 600};
    // Grows the rectangle to the outer size this style needs, so that the client area itself stays
    // 800x600.
    platform::AdjustWindowRect(rect, style);
    m_hwnd = platform::CreateWindow("InputTest", "", style, 100, 50, rect.right - rect.left, rect.bottom - rect.top,
                                    nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    // Each test must start without a service, and TearDown's ReleaseInstance leaves none for the
    // next test.
    ASSERT_EQ(CInput::GetInstance(), nullptr);
    m_input = CInput::CreateInstance(m_hwnd);
    // Puts the pointer at the client centre, which later Button events use as their position.
    MoveMouse(400, 300);
    Pump();
}

void InputTest::TearDown()
{
    CInput::ReleaseInstance();
    m_input = nullptr;
    platform::ShutdownWindowing();
}

void InputTest::Pump()
{
    platform::MSG message{};
    while (platform::PeekMessage(message, platform::PM_REMOVE)) {
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

void InputTest::Frame(uint32_t now)
{
    // Pumping first lets a WM_MOUSEWHEEL reach OnWheel before Update polls at now.
    Pump();
    m_input->Update(now);
}

void InputTest::Push(SDL_Event& event)
{
    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it, and a negative
    // value on error. Anything but 1 fails the test.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void InputTest::Key(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
    event.key.keysym.scancode = scancode;
    Push(event);
}

void InputTest::Button(uint8_t button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
    event.button.button = button;
    event.button.x = m_mouseX;
    event.button.y = m_mouseY;
    Push(event);
}

void InputTest::MoveMouse(int clientX, int clientY)
{
    m_mouseX = clientX;
    m_mouseY = clientY;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
    event.motion.x = clientX;
    event.motion.y = clientY;
    Push(event);
}

void InputTest::Wheel(int notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
    event.wheel.y = notches;
    Push(event);
}

void InputTest::Focus(bool gained)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    Push(event);
}

} // namespace vordane::test
