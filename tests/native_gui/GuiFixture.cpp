/*
 * Implements the GuiTest fixture. SetUp starts a virtual clock at 10000 ms and creates the main
 * window; TearDown undoes this, with the clock last. The push helpers build SDL events addressed
 * to a window's SDL id and queue them, and they reach handlers only when Pump runs the message
 * loop.
 */
#include "tests/native_gui/GuiFixture.h"

#include "platform/input/Input.h"

namespace vordane::guitest {

namespace {

// Events name their target by SDL window id, so each helper looks up the SDL window behind the
// handle.
uint32_t SdlId(platform::HWND hwnd)
{
    return SDL_GetWindowID(platform::GetSdlWindow(hwnd));
}

} // namespace

void GuiTest::SetUp()
{
    m_clock = std::make_unique<platform::VirtualClock>(10000);
    m_main = std::make_unique<CWindow>();
    ASSERT_FALSE(m_main->Create(0, 0, 640, 480, nullptr, "GuiTestMain", "main", platform::WS_OVERLAPPEDWINDOW,
                                platform::SW_SHOW, nullptr));
    m_hwnd = m_main->GetHwnd();
    // The tests rely on m_main being the registered main window.
    ASSERT_EQ(GetMainWindow(), m_main.get());
    Pump();
}

void GuiTest::TearDown()
{
    // The window goes first, then leftover key states, then windowing itself; the clock is reset
    // last.
    m_main.reset();
    platform::ResetKeyStates();
    platform::ShutdownWindowing();
    m_clock.reset();
}

void GuiTest::Pump()
{
    platform::MSG message{};
    // The loop ends on an empty queue or on WM_QUIT; a quit message is removed but never
    // dispatched.
    while (platform::PeekMessage(message, platform::PM_REMOVE) && message.message != platform::WM_QUIT) {
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

void GuiTest::PushText(platform::HWND hwnd, const std::string& utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SdlId(hwnd);
    // SDL_strlcpy cuts text that is longer than the event's fixed buffer and always terminates it.
    SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void GuiTest::PushEditing(platform::HWND hwnd, const std::string& utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = SdlId(hwnd);
    SDL_strlcpy(event.edit.text, utf8.c_str(), sizeof event.edit.text);
    // Start and length stay zero, so each composition is given whole.
    event.edit.start = 0;
    event.edit.length = 0;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void GuiTest::PushKey(platform::HWND hwnd, SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlId(hwnd);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void GuiTest::Press(platform::HWND hwnd, SDL_Scancode scancode)
{
    PushKey(hwnd, scancode, true);
    PushKey(hwnd, scancode, false);
}

void GuiTest::Click(platform::HWND hwnd, int x, int y)
{
    // Down and then up at the same point make one left click.
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SdlId(hwnd);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
}

} // namespace vordane::guitest
