/*
 * Implements the fixture's helpers. The message log and the optional reaction live in
 * function-local statics, because RecordingProc is a plain procedure pointer with no test object
 * to reach. SetUp clears both and registers the "Recorder" class with RecordingProc. The Push
 * helpers put hand-made events into SDL's queue, addressed by the SDL window id behind an HWND.
 * Drain, Pump and Messages then read back what the layer made of those events.
 */
#include "tests/platform_window/PlatformWindowFixture.h"

namespace vordane::platform::test {

std::vector<Recorded>& PlatformWindowTest::Log()
{
    // The log is shared by every test and kept between them; SetUp clears it.
    static std::vector<Recorded> log;
    return log;
}

std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)>& PlatformWindowTest::Reaction()
{
    static std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)> reaction;
    return reaction;
}

LRESULT PlatformWindowTest::RecordingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // Each call is logged before the reaction runs, so every call is recorded whatever the
    // reaction answers.
    Log().push_back(Recorded{hwnd, message, wParam, lParam});
    if (Reaction()) {
        return Reaction()(hwnd, message, wParam, lParam);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void PlatformWindowTest::SetUp()
{
    Log().clear();
    Reaction() = nullptr;
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &RecordingProc;
    windowClass.lpszClassName = "Recorder";
    // RegisterClass reports success as false; registering the same name a second time is refused.
    ASSERT_FALSE(RegisterClass(windowClass));
}

void PlatformWindowTest::TearDown()
{
    Reaction() = nullptr;
    ShutdownWindowing();
}

HWND PlatformWindowTest::MakeWindow(uint32_t style)
{
    RECT rect{0, 0, 800, 600};
    // The 800x600 client rectangle grows to the frame. For the default style that gives {-8, -31,
    // 808, 608}, so an 816x639 frame placed at (100, 50) puts the client area at (108, 81).
    AdjustWindowRect(rect, style);
    const HWND hwnd = CreateWindow("Recorder", "test", style, 100, 50, rect.right - rect.left,
                                   rect.bottom - rect.top, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    // What creating the window queued is dropped without being dispatched, and then the log is
    // cleared, so a test sees only what it caused itself.
    Drain();
    Log().clear();
    return hwnd;
}

uint32_t PlatformWindowTest::SdlId(HWND hwnd)
{
    return SDL_GetWindowID(GetSdlWindow(hwnd));
}

void PlatformWindowTest::PushKey(HWND hwnd, SDL_Scancode scancode, bool down, SDL_Keycode keycode)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlId(hwnd);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    // An ASSERT_EQ in a void helper only leaves the helper; the calling test carries on.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void PlatformWindowTest::PushWindowEvent(HWND hwnd, SDL_WindowEventID id, int data1, int data2)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlId(hwnd);
    // The SDL field is 8 bits wide.
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void PlatformWindowTest::PushMotion(HWND hwnd, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlId(hwnd);
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void PlatformWindowTest::PushButton(HWND hwnd, uint8_t button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SdlId(hwnd);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void PlatformWindowTest::PushWheel(HWND hwnd, int y, bool flipped)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SdlId(hwnd);
    event.wheel.y = y;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

std::vector<MSG> PlatformWindowTest::Drain()
{
    std::vector<MSG> messages;
    MSG message{};
    while (PeekMessage(message, PM_REMOVE)) {
        messages.push_back(message);
        // WM_QUIT is kept in the result and ends the drain.
        if (message.message == WM_QUIT) {
            break;
        }
    }
    return messages;
}

void PlatformWindowTest::Pump()
{
    MSG message{};
    // WM_QUIT stops the pump and is removed from the queue without being dispatched.
    while (PeekMessage(message, PM_REMOVE) && message.message != WM_QUIT) {
        TranslateMessage(message);
        DispatchMessage(message);
    }
}

std::vector<Recorded> PlatformWindowTest::Messages(uint32_t message)
{
    std::vector<Recorded> found;
    for (const Recorded& recorded : Log()) {
        if (recorded.message == message) {
            found.push_back(recorded);
        }
    }
    return found;
}

} // namespace vordane::platform::test
