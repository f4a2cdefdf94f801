/*
 * Maps SDL key events to virtual-key codes through a table indexed by SDL scancode, built once on
 * first use; letters are taken from the layout's keycode before the table is consulted. Entries
 * left at zero mean the key has no virtual code, which is also what scancodes outside the table
 * give.
 */
#include "platform/input/KeyMap.h"

#include <SDL.h>

#include <array>

#include "platform/input/VirtualKeys.h"

namespace vordane::platform {

namespace {

using Table = std::array<uint8_t, SDL_NUM_SCANCODES>;

Table BuildTable()
{
    // Value-initialised, so every scancode not assigned below maps to 0.
    Table t{};
    for (int i = 0; i < 26; ++i) {
        // SDL's A..Z scancodes are consecutive; these positional letters are used only when the
        // keycode is not a lowercase letter.
        t[SDL_SCANCODE_A + i] = static_cast<uint8_t>('A' + i);
    }
    // SDL orders the digit row 1..9, 0.
    for (int i = 0; i < 9; ++i) {
        t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>('1' + i);
    }
    t[SDL_SCANCODE_0] = '0';
    // Several scancodes share one code: both Return keys and keypad Enter all report VK_RETURN.
    t[SDL_SCANCODE_RETURN] = VK_RETURN;
    t[SDL_SCANCODE_RETURN2] = VK_RETURN;
    t[SDL_SCANCODE_KP_ENTER] = VK_RETURN;
    t[SDL_SCANCODE_ESCAPE] = VK_ESCAPE;
    t[SDL_SCANCODE_BACKSPACE] = VK_BACK;
    t[SDL_SCANCODE_TAB] = VK_TAB;
    t[SDL_SCANCODE_SPACE] = VK_SPACE;
    t[SDL_SCANCODE_MINUS] = VK_OEM_MINUS;
    t[SDL_SCANCODE_EQUALS] = VK_OEM_PLUS;
    t[SDL_SCANCODE_LEFTBRACKET] = VK_OEM_4;
    t[SDL_SCANCODE_RIGHTBRACKET] = VK_OEM_6;
    t[SDL_SCANCODE_BACKSLASH] = VK_OEM_5;
    // The ISO key beside Return shares VK_OEM_5 with backslash, so both positions read as the same
    // virtual key.
    t[SDL_SCANCODE_NONUSHASH] = VK_OEM_5;
    t[SDL_SCANCODE_SEMICOLON] = VK_OEM_1;
    t[SDL_SCANCODE_APOSTROPHE] = VK_OEM_7;
    t[SDL_SCANCODE_GRAVE] = VK_OEM_3;
    t[SDL_SCANCODE_COMMA] = VK_OEM_COMMA;
    t[SDL_SCANCODE_PERIOD] = VK_OEM_PERIOD;
    t[SDL_SCANCODE_SLASH] = VK_OEM_2;
    t[SDL_SCANCODE_NONUSBACKSLASH] = VK_OEM_102;
    t[SDL_SCANCODE_CAPSLOCK] = VK_CAPITAL;
    for (int i = 0; i < 12; ++i) {
        // Both runs are twelve consecutive codes: i = 11 gives VK_F1 + 11 = 0x7B (F12) and VK_F13
        // + 11 = 0x87 (F24).
        t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(VK_F1 + i);
        t[SDL_SCANCODE_F13 + i] = static_cast<uint8_t>(VK_F13 + i);
    }
    t[SDL_SCANCODE_PRINTSCREEN] = VK_SNAPSHOT;
    t[SDL_SCANCODE_SCROLLLOCK] = VK_SCROLL;
    t[SDL_SCANCODE_PAUSE] = VK_PAUSE;
    t[SDL_SCANCODE_INSERT] = VK_INSERT;
    t[SDL_SCANCODE_HOME] = VK_HOME;
    t[SDL_SCANCODE_PAGEUP] = VK_PRIOR;
    t[SDL_SCANCODE_PRIOR] = VK_PRIOR;
    t[SDL_SCANCODE_DELETE] = VK_DELETE;
    t[SDL_SCANCODE_END] = VK_END;
    t[SDL_SCANCODE_PAGEDOWN] = VK_NEXT;
    t[SDL_SCANCODE_RIGHT] = VK_RIGHT;
    t[SDL_SCANCODE_LEFT] = VK_LEFT;
    t[SDL_SCANCODE_DOWN] = VK_DOWN;
    t[SDL_SCANCODE_UP] = VK_UP;
    t[SDL_SCANCODE_NUMLOCKCLEAR] = VK_NUMLOCK;
    t[SDL_SCANCODE_KP_DIVIDE] = VK_DIVIDE;
    t[SDL_SCANCODE_KP_MULTIPLY] = VK_MULTIPLY;
    t[SDL_SCANCODE_KP_MINUS] = VK_SUBTRACT;
    t[SDL_SCANCODE_KP_PLUS] = VK_ADD;
    for (int i = 0; i < 9; ++i) {
        // KP_1..KP_9 map to 0x61..0x69; SDL places KP_0 after KP_9, so it is set on its own.
        t[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(VK_NUMPAD0 + 1 + i);
    }
    t[SDL_SCANCODE_KP_0] = VK_NUMPAD0;
    t[SDL_SCANCODE_KP_PERIOD] = VK_DECIMAL;
    t[SDL_SCANCODE_KP_COMMA] = VK_SEPARATOR;
    t[SDL_SCANCODE_SEPARATOR] = VK_SEPARATOR;
    t[SDL_SCANCODE_APPLICATION] = VK_APPS;
    t[SDL_SCANCODE_MENU] = VK_APPS;
    t[SDL_SCANCODE_EXECUTE] = VK_EXECUTE;
    t[SDL_SCANCODE_HELP] = VK_HELP;
    t[SDL_SCANCODE_SELECT] = VK_SELECT;
    t[SDL_SCANCODE_CANCEL] = VK_CANCEL;
    t[SDL_SCANCODE_CLEAR] = VK_CLEAR;
    t[SDL_SCANCODE_MUTE] = VK_VOLUME_MUTE;
    t[SDL_SCANCODE_VOLUMEUP] = VK_VOLUME_UP;
    t[SDL_SCANCODE_VOLUMEDOWN] = VK_VOLUME_DOWN;
    // Japanese keyboard keys.
    t[SDL_SCANCODE_INTERNATIONAL1] = VK_OEM_102;     // Ro
    t[SDL_SCANCODE_INTERNATIONAL2] = VK_KANA;        // Katakana/Hiragana
    t[SDL_SCANCODE_INTERNATIONAL3] = VK_OEM_5;       // Yen
    t[SDL_SCANCODE_INTERNATIONAL4] = VK_CONVERT;     // Henkan
    t[SDL_SCANCODE_INTERNATIONAL5] = VK_NONCONVERT;  // Muhenkan
    t[SDL_SCANCODE_LANG1] = VK_KANA;
    t[SDL_SCANCODE_LANG2] = VK_KANJI;
    t[SDL_SCANCODE_LCTRL] = VK_LCONTROL;
    t[SDL_SCANCODE_LSHIFT] = VK_LSHIFT;
    t[SDL_SCANCODE_LALT] = VK_LMENU;
    t[SDL_SCANCODE_LGUI] = VK_LWIN;
    t[SDL_SCANCODE_RCTRL] = VK_RCONTROL;
    t[SDL_SCANCODE_RSHIFT] = VK_RSHIFT;
    t[SDL_SCANCODE_RALT] = VK_RMENU;
    t[SDL_SCANCODE_RGUI] = VK_RWIN;
    // Sharing VK_RMENU with right Alt makes GenericVirtualKey and the pump treat this key as Alt.
    t[SDL_SCANCODE_MODE] = VK_RMENU;  // AltGr on some layouts
    t[SDL_SCANCODE_AUDIONEXT] = VK_MEDIA_NEXT_TRACK;
    t[SDL_SCANCODE_AUDIOPREV] = VK_MEDIA_PREV_TRACK;
    t[SDL_SCANCODE_AUDIOSTOP] = VK_MEDIA_STOP;
    t[SDL_SCANCODE_AUDIOPLAY] = VK_MEDIA_PLAY_PAUSE;
    t[SDL_SCANCODE_AUDIOMUTE] = VK_VOLUME_MUTE;
    t[SDL_SCANCODE_MEDIASELECT] = VK_LAUNCH_MEDIA_SELECT;
    t[SDL_SCANCODE_MAIL] = VK_LAUNCH_MAIL;
    t[SDL_SCANCODE_COMPUTER] = VK_LAUNCH_APP1;
    t[SDL_SCANCODE_CALCULATOR] = VK_LAUNCH_APP2;
    t[SDL_SCANCODE_AC_SEARCH] = VK_BROWSER_SEARCH;
    t[SDL_SCANCODE_AC_HOME] = VK_BROWSER_HOME;
    t[SDL_SCANCODE_AC_BACK] = VK_BROWSER_BACK;
    t[SDL_SCANCODE_AC_FORWARD] = VK_BROWSER_FORWARD;
    t[SDL_SCANCODE_AC_STOP] = VK_BROWSER_STOP;
    t[SDL_SCANCODE_AC_REFRESH] = VK_BROWSER_REFRESH;
    t[SDL_SCANCODE_AC_BOOKMARKS] = VK_BROWSER_FAVORITES;
    t[SDL_SCANCODE_SLEEP] = VK_SLEEP;
    return t;
}

// Built on the first call; every later call returns the same table.
const Table& ScancodeTable()
{
    static const Table table = BuildTable();
    return table;
}

} // namespace

int VirtualKeyFromSdl(int scancode, int keycode)
{
    // A letter key is named by what the layout prints on it (AZERTY's A is VK 'A').
    if (keycode >= 'a' && keycode <= 'z') {
        // For example keycode 'q' gives 'q' - 'a' + 'A' = 'Q' (0x51), whatever scancode it came
        // with.
        return keycode - 'a' + 'A';
    }
    // Tested only after the letter check, so a letter keycode with a bad scancode still yields its
    // letter.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
        return 0;
    }
    return ScancodeTable()[static_cast<size_t>(scancode)];
}

int GenericVirtualKey(int virtualKey)
{
    // Only the six sided modifier codes change; anything else, including codes outside 0..255,
    // comes back as given.
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

} // namespace vordane::platform
