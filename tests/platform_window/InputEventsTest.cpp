/*
 * Tests how SDL input becomes Windows-style input: the pure scancode-to-virtual-key mapping, the
 * key state table read by GetAsyncKeyState, and the window fixture that turns pushed SDL events
 * into messages. Each window test makes a window, pushes SDL events with the fixture's Push
 * helpers, then calls Drain to take the resulting messages in order. It checks the message, wParam
 * and lParam of each, plus the shared key, cursor and foreground state. That state changes as soon
 * as an event is taken from the queue, so reading it right after Drain or a peek is enough.
 */
#include "tests/platform_window/PlatformWindowFixture.h"

#include "platform/input/KeyMap.h"

namespace vordane::platform::test {
namespace {

// GetAsyncKeyState returns a signed value whose high bit marks a held key, so a negative result
// means down.
bool Down(int virtualKey)
{
    return GetAsyncKeyState(virtualKey) < 0;
}

// A letter scancode takes its letter from the keycode when the keycode is a letter (Q with SDLK_a
// gives 65), otherwise from the scancode. Digits always come from the scancode. Anything out of
// range, -1 or SDL_NUM_SCANCODES, gives 0.
TEST(KeyMapTest, SdlKeysGiveTheVirtualKeyNumbers)
{
    struct Case {
        int scancode;
        SDL_Keycode keycode;
        int expected;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_UNKNOWN, 65},
        {SDL_SCANCODE_Z, SDLK_UNKNOWN, 90},
        {SDL_SCANCODE_Q, SDLK_a, 65},  // AZERTY: the letter follows the layout
        {SDL_SCANCODE_0, SDLK_UNKNOWN, 48},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 49},  // the digit row keeps its digits
        {SDL_SCANCODE_9, SDLK_UNKNOWN, 57},
        {SDL_SCANCODE_F1, SDLK_UNKNOWN, 112},
        {SDL_SCANCODE_F5, SDLK_UNKNOWN, 116},
        {SDL_SCANCODE_F12, SDLK_UNKNOWN, 123},
        {SDL_SCANCODE_F24, SDLK_UNKNOWN, 135},
        {SDL_SCANCODE_LEFT, SDLK_UNKNOWN, 37},
        {SDL_SCANCODE_UP, SDLK_UNKNOWN, 38},
        {SDL_SCANCODE_RIGHT, SDLK_UNKNOWN, 39},
        {SDL_SCANCODE_DOWN, SDLK_UNKNOWN, 40},
        {SDL_SCANCODE_RETURN, SDLK_UNKNOWN, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_UNKNOWN, 13},
        {SDL_SCANCODE_ESCAPE, SDLK_UNKNOWN, 27},
        {SDL_SCANCODE_SPACE, SDLK_UNKNOWN, 32},
        {SDL_SCANCODE_BACKSPACE, SDLK_UNKNOWN, 8},
        {SDL_SCANCODE_TAB, SDLK_UNKNOWN, 9},
        {SDL_SCANCODE_KP_0, SDLK_UNKNOWN, 96},
        {SDL_SCANCODE_KP_9, SDLK_UNKNOWN, 105},
        {SDL_SCANCODE_PAGEUP, SDLK_UNKNOWN, 33},
        {SDL_SCANCODE_PAGEDOWN, SDLK_UNKNOWN, 34},
        {SDL_SCANCODE_LSHIFT, SDLK_UNKNOWN, 160},
        {SDL_SCANCODE_RCTRL, SDLK_UNKNOWN, 163},
        {SDL_SCANCODE_LALT, SDLK_UNKNOWN, 164},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0},
        {-1, SDLK_UNKNOWN, 0},
        {SDL_NUM_SCANCODES, SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keycode), c.expected) << "scancode " << c.scancode;
    }
    // The wheel codes belong to the input service alone.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // Every valid scancode must land in the 0..255 table and never on 136 or 137, so no key
        // can pass for a wheel event.
        const int key = VirtualKeyFromSdl(scancode, SDLK_UNKNOWN);
        EXPECT_TRUE(key >= 0 && key <= 255 && key != 136 && key != 137) << "scancode " << scancode;
    }
}

// SetKeyDown ignores codes outside 0..255, and GetAsyncKeyState reports them as up. INT32_MIN
// checks that a negative index is refused rather than wrapped.
TEST(KeyStateTest, CodesOutsideTheTableAreNeverDown)
{
    ResetKeyStates();
    SetKeyDown(300, true);
    SetKeyDown(-1, true);
    for (int key : {-1, 256, 300, 100000, INT32_MIN}) {
        EXPECT_EQ(GetAsyncKeyState(key), 0) << key;
    }
}

TEST_F(PlatformWindowTest, KeysBecomeMessagesWithWindowsCodes)
{
    const HWND hwnd = MakeWindow();
    struct Step {
        SDL_Scancode scancode;
        bool down;
        uint32_t message;
        WPARAM key;
    };
    // Alt turns the keys pressed with it into system keys; sided modifiers report 16/17/18.
    const Step steps[] = {
        {SDL_SCANCODE_A, true, WM_KEYDOWN, 'A'},
        {SDL_SCANCODE_A, false, WM_KEYUP, 'A'},
        {SDL_SCANCODE_KP_ENTER, true, WM_KEYDOWN, 13},
        {SDL_SCANCODE_KP_ENTER, false, WM_KEYUP, 13},
        {SDL_SCANCODE_LSHIFT, true, WM_KEYDOWN, 16},
        {SDL_SCANCODE_LSHIFT, false, WM_KEYUP, 16},
        {SDL_SCANCODE_RALT, true, WM_SYSKEYDOWN, 18},
        {SDL_SCANCODE_RETURN, true, WM_SYSKEYDOWN, 13},
        {SDL_SCANCODE_RETURN, false, WM_SYSKEYUP, 13},
        {SDL_SCANCODE_F4, true, WM_SYSKEYDOWN, 115},
        {SDL_SCANCODE_F4, false, WM_SYSKEYUP, 115},
        {SDL_SCANCODE_RALT, false, WM_SYSKEYUP, 18},
        {SDL_SCANCODE_F4, true, WM_KEYDOWN, 115},
    };
    // Every step yields exactly one message, so messages[i] pairs with steps[i]. The F4 after the
    // Alt release must come back as a plain WM_KEYDOWN, which shows that Alt's system-key state
    // ends with its release.
    for (const Step& step : steps) {
        PushKey(hwnd, step.scancode, step.down);
    }
    const std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), std::size(steps));
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].hwnd, hwnd) << i;
        EXPECT_EQ(messages[i].message, steps[i].message) << i;
        EXPECT_EQ(messages[i].wParam, steps[i].key) << i;
    }
    // Alt+Enter carries the context bit; a release carries the transition bit.
    EXPECT_NE(messages[7].lParam & (1 << 29), 0);
    // Index 7 is Return pressed while the right Alt is held, so it carries bit 29. Index 8 is its
    // release, so it carries bit 31, which a press (index 0) never has.
    EXPECT_NE(static_cast<uint32_t>(messages[8].lParam) & 0x80000000u, 0u);
    EXPECT_EQ(static_cast<uint32_t>(messages[0].lParam) & 0x80000000u, 0u);
}

TEST_F(PlatformWindowTest, KeyStateFollowsBothSidesOfAModifier)
{
    const HWND hwnd = MakeWindow();
    PushKey(hwnd, SDL_SCANCODE_LSHIFT, true);
    PushKey(hwnd, SDL_SCANCODE_RSHIFT, true);
    Drain();
    EXPECT_TRUE(Down(VK_SHIFT));
    EXPECT_TRUE(Down(VK_LSHIFT));
    EXPECT_TRUE(Down(VK_RSHIFT));

    // Shift stays down while either side is held, so the generic code follows the OR of both sided
    // states, not the last event.
    PushKey(hwnd, SDL_SCANCODE_LSHIFT, false);
    Drain();
    EXPECT_TRUE(Down(VK_SHIFT)) << "the right Shift is still held";
    EXPECT_FALSE(Down(VK_LSHIFT));

    PushKey(hwnd, SDL_SCANCODE_RSHIFT, false);
    Drain();
    EXPECT_FALSE(Down(VK_SHIFT));
}

TEST_F(PlatformWindowTest, KeyStateChangesWhenTheEventIsTakenNotWhenDispatched)
{
    const HWND hwnd = MakeWindow();
    PushKey(hwnd, SDL_SCANCODE_SPACE, true);
    MSG message{};
    // PM_NOREMOVE still takes the SDL event into the key table. The empty Log shows that nothing
    // was dispatched to the window, yet Space already reads as down.
    ASSERT_TRUE(PeekMessage(message, PM_NOREMOVE));
    EXPECT_TRUE(Down(VK_SPACE));
    EXPECT_TRUE(Log().empty());
}

TEST_F(PlatformWindowTest, MouseEventsMoveTheCursorInScreenCoordinates)
{
    const HWND hwnd = MakeWindow();
    PushMotion(hwnd, 30, 40);
    std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(messages[0].lParam), 40);

    POINT cursor{};
    GetCursorPos(cursor);
    // The message keeps client coordinates, while the cursor is kept in screen coordinates. A
    // client (30, 40) reading as (138, 121) puts the client origin at (108, 81).
    EXPECT_EQ(cursor.x, 108 + 30);
    EXPECT_EQ(cursor.y, 81 + 40);
    // ScreenToClient here yields false when it succeeds, and it converts back to the client
    // position.
    ASSERT_FALSE(ScreenToClient(hwnd, cursor));
    EXPECT_EQ(cursor.x, 30);
    EXPECT_EQ(cursor.y, 40);

    // Outside the client area (SDL reports negative positions while a button is held).
    PushMotion(hwnd, -5, 700);
    Drain();
    GetCursorPos(cursor);
    // Positions are not clamped to the client area: -5 and 700 become 108-5=103 and 81+700=781.
    EXPECT_EQ(cursor.x, 103);
    EXPECT_EQ(cursor.y, 781);
}

TEST_F(PlatformWindowTest, ButtonsKeepPhysicalStateAndSendLogicalMessages)
{
    const HWND hwnd = MakeWindow();
    PushButton(hwnd, SDL_BUTTON_LEFT, true, 1, 2);
    std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(messages[0].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_TRUE(Down(VK_LBUTTON));
    PushButton(hwnd, SDL_BUTTON_LEFT, false, 1, 2);
    Drain();
    EXPECT_FALSE(Down(VK_LBUTTON));

    // With swapped buttons the messages follow the logical button, while VK_LBUTTON and VK_RBUTTON
    // keep tracking the physical ones.
    SwapMouseButton(true);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
    PushButton(hwnd, SDL_BUTTON_RIGHT, true, 1, 2);
    messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN) << "the physical right button is the primary one";
    EXPECT_TRUE(Down(VK_RBUTTON));
    EXPECT_FALSE(Down(VK_LBUTTON));
}

TEST_F(PlatformWindowTest, WheelNotchesBecomeDeltasOf120)
{
    const HWND hwnd = MakeWindow();
    struct Case {
        int y;
        bool flipped;
        uint16_t highWord;
    };
    // Each notch is a delta of 120 in the high word. -120 reads as 0xFF88 in 16 bits, a flipped
    // scroll negates the sign, and y=2 gives 240.
    const Case cases[] = {{1, false, 120}, {-1, false, 0xFF88}, {1, true, 0xFF88}, {2, false, 240}};
    for (const Case& c : cases) {
        PushWheel(hwnd, c.y, c.flipped);
        const std::vector<MSG> messages = Drain();
        ASSERT_EQ(messages.size(), 1u) << c.y;
        EXPECT_EQ(messages[0].message, WM_MOUSEWHEEL);
        EXPECT_EQ(HIWORD(messages[0].wParam), c.highWord) << c.y;
    }
    // With y of 0 there is no vertical notch, so no message is queued at all.
    PushWheel(hwnd, 0);
    EXPECT_TRUE(Drain().empty()) << "a horizontal scroll is no wheel notch";
}

TEST_F(PlatformWindowTest, TextInputBecomesOneCharacterMessagePerUnicodeCharacter)
{
    const HWND hwnd = MakeWindow();
    struct Case {
        const char* text;
        std::vector<WPARAM> characters;
    };
    const Case cases[] = {
        {"ab", {'a', 'b'}},
        {"\xE3\x81\x82", {0x3042}},            // a Japanese character typed without composing
        {"\xF0\x9F\x98\x80", {0x1F600}},      // beyond the 16-bit plane
        {"a\tb\x7F", {'a', 'b'}},               // control characters come from the keys only
        {"\xC3(\xE3\x81", {'('}},              // malformed bytes are dropped
        {"\xC0\xAF", {}},                       // an overlong "/"
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SdlId(hwnd);
        // SDL_strlcpy truncates to the event's fixed text buffer and always terminates it.
        SDL_strlcpy(event.text.text, c.text, sizeof event.text.text);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        std::vector<WPARAM> characters;
        // A character beyond the 16-bit plane, such as 0x1F600, still arrives as one WM_CHAR with
        // the whole code point, not as two halves.
        for (const MSG& message : Drain()) {
            EXPECT_EQ(message.message, WM_CHAR) << c.text;
            EXPECT_EQ(message.hwnd, hwnd);
            characters.push_back(message.wParam);
        }
        EXPECT_EQ(characters, c.characters) << c.text;
    }
}

TEST_F(PlatformWindowTest, FocusEventsMoveTheForegroundWindow)
{
    const HWND hwnd = MakeWindow();
    // MakeWindow shows the window, and showing it makes it the foreground window without any focus
    // event.
    EXPECT_EQ(GetForegroundWindow(), hwnd) << "a shown window is activated";

    PushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_LOST);
    std::vector<MSG> messages = Drain();
    // Losing focus clears the foreground window to null rather than leaving the old one, and sends
    // one WM_ACTIVATE with WA_INACTIVE.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_ACTIVATE);
    EXPECT_EQ(messages[0].wParam, WA_INACTIVE);

    PushWindowEvent(hwnd, SDL_WINDOWEVENT_FOCUS_GAINED);
    messages = Drain();
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, WA_ACTIVE);
}

} // namespace
} // namespace vordane::platform::test
