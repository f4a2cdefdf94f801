// The layer's own controls. "EDIT": a line of text (or read-only lines with ES_MULTILINE) that
// takes typed characters, the editing keys and the input method's compositions. "BUTTON": a push
// button that tells its parent WM_COMMAND (BN_CLICKED) when clicked or when Space is released on
// it. Both draw themselves in the layer's painting and keep their font from WM_SETFONT.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/charset/Charset.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Ime.h"
#include "platform/window/Window.h"
#include "platform/window/WindowInternal.h"

namespace vordane::platform {

namespace {

// Exact names compared by IsControlClass, RegisterControlClass and PaintControl.
constexpr const char* kEditClass = "EDIT";
constexpr const char* kButtonClass = "BUTTON";
// Space between the border of an edit control and its text.
constexpr int kMargin = 2;
// Pixels a vertical bar takes from the width and a horizontal bar from the height, in TextArea and
// PaintEdit alike.
constexpr int kScrollBar = 16;
// Lines moved per whole wheel notch.
constexpr int kWheelLines = 3;

// Per-window state of an EDIT, made at WM_CREATE and erased at WM_NCDESTROY. The text is UTF-8,
// and a multi-line edit stores its line breaks as "\r\n".
struct EditState {
    std::string text;
    // Byte offset of the caret, always at the start of a character.
    size_t caret = 0;
    // The input method's uncommitted text: drawn at the caret in a single-line edit, never part of
    // text.
    std::string composition;
    HFONT font = nullptr;
    // Single line: pixels scrolled to the left. Lines: the first line shown and the pixels
    // scrolled to the left.
    int scrollX = 0;
    // Only multi-line edits move it; ClampScroll keeps it between 0 and the last full page.
    int firstLine = 0;
    bool focused = false;
};

// pressed decides the face drawn; mouseArmed and keyArmed record which input started the press, so
// only the matching release clicks.
struct ButtonState {
    HFONT font = nullptr;
    bool pressed = false;
    bool mouseArmed = false;
    bool keyArmed = false;
    bool focused = false;
};

// A function-local static map keyed by window handle, built on first use. References to one entry
// stay valid while other entries are inserted or erased.
std::map<HWND, EditState>& Edits()
{
    static std::map<HWND, EditState> edits;
    return edits;
}

std::map<HWND, ButtonState>& Buttons()
{
    static std::map<HWND, ButtonState> buttons;
    return buttons;
}

// A UTF-8 continuation byte has the form 10xxxxxx.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Steps back over continuation bytes to a lead byte: in "aé" (61 C3 A9), 3 gives 1 and 1 gives 0.
size_t PreviousCharacter(const std::string& text, size_t at)
{
    if (at == 0) {
        return 0;
    }
    --at;
    while (at > 0 && IsContinuation(text[at])) {
        --at;
    }
    return at;
}

// Steps forward to the next lead byte or the end: in "aé", 1 gives 3; at or past the end it
// returns the size.
size_t NextCharacter(const std::string& text, size_t at)
{
    if (at >= text.size()) {
        return text.size();
    }
    ++at;
    while (at < text.size() && IsContinuation(text[at])) {
        ++at;
    }
    return at;
}

// Splits at "\n" and drops a "\r" only when a "\n" follows it, so a lone "\r" stays in its line.
// There is always at least one line: "" gives one empty line, "a\r\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// Callers read right and bottom as the client's width and height.
RECT ClientOf(HWND hwnd)
{
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, client);
    return client;
}

// The text area of a multi-line edit: the client area without its scroll bars.
RECT TextArea(HWND hwnd)
{
    // Each bar takes 16 pixels, but the area never turns negative: a 10-pixel-wide client with
    // WS_VSCROLL gets right equal to left.
    RECT area = ClientOf(hwnd);
    const uint32_t style = GetWindowStyle(hwnd);
    if ((style & WS_VSCROLL) != 0) {
        area.right = std::max(area.left, area.right - kScrollBar);
    }
    if ((style & WS_HSCROLL) != 0) {
        area.bottom = std::max(area.top, area.bottom - kScrollBar);
    }
    return area;
}

// At least 1, so it can divide pixel heights without a zero divisor.
int LineHeight(const EditState& edit)
{
    return std::max(1, internal::FontHeight(edit.font));
}

// firstLine ends between 0 and the line count minus the lines that fit, and scrollX between 0 and
// the widest line plus both margins minus the area width. With 10 lines and 4 visible, firstLine
// ends in 0..6; text narrower than the area forces scrollX to 0.
void ClampScroll(HWND hwnd, EditState& edit)
{
    const std::vector<std::string> lines = Lines(edit.text);
    const RECT area = TextArea(hwnd);
    const int visible = std::max(1, (area.bottom - area.top) / LineHeight(edit));
    edit.firstLine = std::clamp(edit.firstLine, 0, std::max(0, int(lines.size()) - visible));
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, internal::TextWidth(edit.font, line));
    }
    edit.scrollX = std::clamp(edit.scrollX, 0, std::max(0, widest + 2 * kMargin - (area.right - area.left)));
}

// Gives the text input layer, in screen coordinates, a rectangle from the caret's x to the
// client's right and bottom edges; the caret's x is measured along the whole text from the first
// byte.
void SetCaretArea(HWND hwnd, const EditState& edit)
{
    POINT origin{0, 0};
    ClientToScreen(hwnd, origin);
    const RECT client = ClientOf(hwnd);
    const int caretX = kMargin - edit.scrollX + internal::TextWidth(edit.font, edit.text.substr(0, edit.caret));
    internal::SetTextInputArea(RECT{origin.x + caretX, origin.y, origin.x + client.right, origin.y + client.bottom});
}

// WM_CREATE makes or reuses the entry, taking the text from the creation name with the caret at
// its end. Any other message for a window without an entry goes to DefWindowProc.
LRESULT EditProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    auto found = Edits().find(hwnd);
    if (message == WM_CREATE) {
        EditState& edit = Edits()[hwnd];
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        edit.text = create != nullptr && create->lpszName != nullptr ? create->lpszName : "";
        edit.caret = edit.text.size();
        return 0;
    }
    if (found == Edits().end()) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    EditState& edit = found->second;
    // The style is read on every message, so a change of ES_READONLY or ES_MULTILINE applies at
    // once.
    const uint32_t style = GetWindowStyle(hwnd);
    const bool readOnly = (style & ES_READONLY) != 0;
    const bool multiLine = (style & ES_MULTILINE) != 0;
    switch (message) {
    case WM_NCDESTROY:
        Edits().erase(found);
        return 0;
    // New text puts the caret at its end, drops any composition and scrolls back to the start; 1
    // reports success.
    case WM_SETTEXT:
        edit.text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        edit.caret = edit.text.size();
        edit.composition.clear();
        edit.scrollX = 0;
        edit.firstLine = 0;
        InvalidateRect(hwnd);
        return 1;
    // wParam is the buffer size including the terminator, and the copy is cut back to a character
    // boundary. With "aé" and a buffer of 3, length 2 falls on a continuation byte and drops to 1,
    // giving "a".
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0) {
            return 0;
        }
        size_t length = std::min<size_t>(edit.text.size(), wParam - 1);
        while (length > 0 && length < edit.text.size() && IsContinuation(edit.text[length])) {
            --length;
        }
        edit.text.copy(buffer, length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    // A length in UTF-8 bytes, not characters.
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(edit.text.size());
    // Only the handle is stored; a nonzero lParam asks for a repaint.
    case WM_SETFONT:
        edit.font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) {
            InvalidateRect(hwnd);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(edit.font);
    case WM_SETFOCUS:
        edit.focused = true;
        SetCaretArea(hwnd, edit);
        InvalidateRect(hwnd);
        return 0;
    case WM_KILLFOCUS:
        edit.focused = false;
        InvalidateRect(hwnd);
        return 0;
    // SetFocus sends this edit WM_SETFOCUS before it returns, so the entry is looked up again
    // rather than reusing found. Multi-line and read-only edits only take focus.
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        auto again = Edits().find(hwnd);
        if (again == Edits().end() || readOnly || multiLine) {
            return 0;
        }
        EditState& clicked = again->second;
        // The caret goes to the character boundary nearest the click.
        const int x = GET_X_LPARAM(lParam) - kMargin + clicked.scrollX;
        size_t at = 0;
        while (at < clicked.text.size()) {
            const size_t next = NextCharacter(clicked.text, at);
            const int left = internal::TextWidth(clicked.font, clicked.text.substr(0, at));
            const int right = internal::TextWidth(clicked.font, clicked.text.substr(0, next));
            // Stops at the first character whose middle lies right of x: with its edges at 0 and
            // 10, x 4 keeps the caret before it and x 6 moves it after.
            if (x < (left + right) / 2) {
                break;
            }
            at = next;
        }
        clicked.caret = at;
        InvalidateRect(hwnd);
        return 0;
    }
    case WM_CHAR: {
        if (readOnly) {
            return 0;
        }
        const uint32_t code = static_cast<uint32_t>(wParam);
        // Backspace removes the whole character before the caret; at 0 nothing changes, since
        // PreviousCharacter returns 0.
        if (code == 8) {
            const size_t start = PreviousCharacter(edit.text, edit.caret);
            edit.text.erase(start, edit.caret - start);
            edit.caret = start;
        } else if (code == 13 && multiLine) {
            edit.text.insert(edit.caret, "\r\n");
            edit.caret += 2;
        } else if (code < 0x20 || code == 0x7F || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return 0;
        } else {
            const std::string character = Utf8Of(code);
            edit.text.insert(edit.caret, character);
            edit.caret += character.size();
        }
        InvalidateRect(hwnd);
        return 0;
    }
    case WM_KEYDOWN: {
        const int key = static_cast<int>(wParam);
        // A multi-line edit has no caret here: the keys scroll, and ClampScroll brings the result
        // back in range.
        if (multiLine) {
            const int page = std::max(1, (TextArea(hwnd).bottom - TextArea(hwnd).top) / LineHeight(edit));
            switch (key) {
            case VK_UP: edit.firstLine -= 1; break;
            case VK_DOWN: edit.firstLine += 1; break;
            case VK_PRIOR: edit.firstLine -= page; break;
            case VK_NEXT: edit.firstLine += page; break;
            case VK_HOME: edit.firstLine = 0; edit.scrollX = 0; break;
            // A value far past any text, which ClampScroll cuts down to the last page.
            case VK_END: edit.firstLine = 1 << 20; break;
            // A horizontal step is one line height in pixels.
            case VK_LEFT: edit.scrollX -= LineHeight(edit); break;
            case VK_RIGHT: edit.scrollX += LineHeight(edit); break;
            default: return 0;
            }
            ClampScroll(hwnd, edit);
            InvalidateRect(hwnd);
            return 0;
        }
        // Single line: arrows move by one character, Home and End go to the ends, Delete removes
        // the character after the caret unless the edit is read-only; other keys are left to
        // WM_CHAR.
        switch (key) {
        case VK_LEFT: edit.caret = PreviousCharacter(edit.text, edit.caret); break;
        case VK_RIGHT: edit.caret = NextCharacter(edit.text, edit.caret); break;
        case VK_HOME: edit.caret = 0; break;
        case VK_END: edit.caret = edit.text.size(); break;
        case VK_DELETE:
            if (!readOnly) {
                edit.text.erase(edit.caret, NextCharacter(edit.text, edit.caret) - edit.caret);
            }
            break;
        default: return 0;
        }
        InvalidateRect(hwnd);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (multiLine) {
            // Integer division: each whole notch of WHEEL_DELTA scrolls three lines, up for a
            // positive delta, and a part of a notch scrolls nothing.
            edit.firstLine -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * kWheelLines;
            ClampScroll(hwnd, edit);
            InvalidateRect(hwnd);
        }
        return 0;
    case WM_IME_STARTCOMPOSITION:
        edit.composition.clear();
        return 0;
    case WM_IME_COMPOSITION:
        if (readOnly) {
            return 0;
        }
        // The length is asked first with a null buffer, then a string of that size is filled; the
        // composition is replaced, not appended to.
        if ((lParam & GCS_COMPSTR) != 0) {
            const HIMC context = ImmGetContext(hwnd);
            const int32_t length = ImmGetCompositionString(context, GCS_COMPSTR, nullptr, 0);
            std::string composition(size_t(std::max(0, length)), '\0');
            if (length > 0) {
                ImmGetCompositionString(context, GCS_COMPSTR, composition.data(), uint32_t(length));
            }
            ImmReleaseContext(hwnd, context);
            edit.composition = composition;
            InvalidateRect(hwnd);
        }
        if ((lParam & GCS_RESULTSTR) != 0) {
            edit.composition.clear();
            InvalidateRect(hwnd);
            // Committed text arrives as characters, through whatever procedure the edit has now.
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        return 0;
    case WM_IME_ENDCOMPOSITION:
        edit.composition.clear();
        InvalidateRect(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Besides drawing, it moves the scroll state: ClampScroll for multiple lines, and the
// follow-the-caret step for a single line.
void PaintEdit(HWND hwnd, EditState& edit)
{
    const HDC hdc = GetDC(hwnd);
    const uint32_t style = GetWindowStyle(hwnd);
    const bool readOnly = (style & ES_READONLY) != 0;
    const RECT client = ClientOf(hwnd);
    internal::ResetTextState(hdc);
    // A read-only edit asks for the colours of static text, as the system's does.
    const HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessage(GetParent(hwnd), readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(hdc),
                    reinterpret_cast<LPARAM>(hwnd)));
    // The system colour is used when the parent returns no brush or filling with it fails.
    if (brush == nullptr || FillRect(hdc, client, brush) == 0) {
        internal::FillColor(hdc, client, GetSysColor(readOnly ? COLOR_BTNFACE : COLOR_WINDOW));
    }
    SetBkMode(hdc, TRANSPARENT);
    const int lineHeight = LineHeight(edit);
    if ((style & ES_MULTILINE) != 0) {
        ClampScroll(hwnd, edit);
        const RECT area = TextArea(hwnd);
        const std::vector<std::string> lines = Lines(edit.text);
        // Lines from firstLine are drawn one line height apart from y 0, until one would start
        // below the text area.
        for (size_t i = size_t(edit.firstLine); i < lines.size(); ++i) {
            const int y = int(i - size_t(edit.firstLine)) * lineHeight;
            if (y >= area.bottom) {
                break;
            }
            internal::DrawText(hdc, edit.font, kMargin - edit.scrollX, y, lines[i], false);
        }
        // Scroll bars: the track and a thumb as large as the part shown.
        const COLORREF track = GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF thumb = GetSysColor(COLOR_BTNSHADOW);
        if ((style & WS_VSCROLL) != 0) {
            const RECT bar{area.right, 0, client.right, area.bottom};
            internal::FillColor(hdc, bar, track);
            const int total = std::max(1, int(lines.size()));
            const int visible = std::max(1, area.bottom / lineHeight);
            const int length = bar.bottom - bar.top;
            // Thumb position and size follow the part shown: with 100 lines, 20 visible, a
            // 200-pixel bar and firstLine 40, top is 80 and size 40, never below 4 pixels.
            const int top = length * edit.firstLine / total;
            const int size = std::max(4, length * std::min(visible, total) / total);
            internal::FillColor(hdc, RECT{bar.left + 2, top, bar.right - 2, std::min(bar.bottom, top + size)}, thumb);
        }
        if ((style & WS_HSCROLL) != 0) {
            const RECT bar{0, area.bottom, area.right, client.bottom};
            internal::FillColor(hdc, bar, track);
            int widest = 1;
            for (const std::string& line : lines) {
                widest = std::max(widest, internal::TextWidth(edit.font, line) + 2 * kMargin);
            }
            const int length = bar.right - bar.left;
            // The same proportion across; widest includes both margins and is at least 1, so it is
            // never a zero divisor.
            const int left = length * edit.scrollX / widest;
            const int size = std::max(4, length * std::min(area.right, widest) / widest);
            internal::FillColor(hdc, RECT{left, bar.top + 2, std::min(bar.right, left + size), bar.bottom - 2}, thumb);
        }
        return;
    }
    // One line: keep the caret (after any composition) inside the control.
    const std::string before = edit.text.substr(0, edit.caret);
    const std::string after = edit.text.substr(edit.caret);
    const int caretOffset = internal::TextWidth(edit.font, before) + internal::TextWidth(edit.font, edit.composition);
    const int room = std::max(1, client.right - 2 * kMargin);
    // Scrolls just enough to keep the caret inside room: with room 100, caret offset 150 and
    // scrollX 0, scrollX becomes 51 and the caret draws 99 pixels past the margin.
    if (caretOffset - edit.scrollX > room - 1) {
        edit.scrollX = caretOffset - room + 1;
    } else if (caretOffset < edit.scrollX) {
        edit.scrollX = caretOffset;
    }
    // Without ES_AUTOHSCROLL the line never scrolls, wherever the caret is.
    if ((style & ES_AUTOHSCROLL) == 0) {
        edit.scrollX = 0;
    }
    // Centred vertically, at 0 when the line is taller than the client.
    const int y = std::max(0, (client.bottom - lineHeight) / 2);
    int x = kMargin - edit.scrollX;
    // DrawText returns the x after what it drew, so text before the caret, the composition and the
    // rest follow each other; only the composition passes true.
    x = internal::DrawText(hdc, edit.font, x, y, before, false);
    x = internal::DrawText(hdc, edit.font, x, y, edit.composition, true);
    const int caretX = x;
    internal::DrawText(hdc, edit.font, x, y, after, false);
    // The caret is a one-pixel bar in the text colour, drawn only when the edit has focus and is
    // editable.
    if (edit.focused && !readOnly) {
        internal::FillColor(hdc, RECT{caretX, y, caretX + 1, y + lineHeight}, internal::GetTextColor(hdc));
    }
}

// Sends BN_CLICKED with the control id in the low word and the button's handle in lParam.
void Click(HWND hwnd)
{
    const HWND parent = GetParent(hwnd);
    const int id = GetDlgCtrlID(hwnd);
    // The parent may destroy the button while it handles the click: nothing of it is used after.
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(uint16_t(id), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT ButtonProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        // Replaces any state the handle had with a fresh one.
        Buttons()[hwnd] = ButtonState{};
        return 0;
    }
    auto found = Buttons().find(hwnd);
    if (found == Buttons().end()) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ButtonState& button = found->second;
    switch (message) {
    case WM_NCDESTROY:
        Buttons().erase(found);
        return 0;
    case WM_SETTEXT: {
        // The default procedure stores the text; the button only adds a repaint.
        const LRESULT result = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd);
        return result;
    }
    case WM_SETFONT:
        button.font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) {
            InvalidateRect(hwnd);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(button.font);
    case WM_SETFOCUS:
        button.focused = true;
        InvalidateRect(hwnd);
        return 0;
    case WM_KILLFOCUS:
        button.focused = false;
        // Losing focus ends a press of either kind and gives up the mouse capture, so no later
        // release can click.
        button.pressed = false;
        button.keyArmed = false;
        if (button.mouseArmed) {
            button.mouseArmed = false;
            ReleaseCapture();
        }
        InvalidateRect(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        // The entry is checked again after SetFocus and then reached through the map, not through
        // button.
        if (Buttons().count(hwnd) == 0) {
            return 0;
        }
        Buttons()[hwnd].pressed = true;
        Buttons()[hwnd].mouseArmed = true;
        // With capture, moves and the release keep coming here after the pointer leaves the
        // button.
        SetCapture(hwnd);
        InvalidateRect(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (button.mouseArmed) {
            const RECT client = ClientOf(hwnd);
            const int x = GET_X_LPARAM(lParam);
            const int y = GET_Y_LPARAM(lParam);
            // While armed, leaving the client lifts the face and coming back presses it again.
            const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
            if (inside != button.pressed) {
                button.pressed = inside;
                InvalidateRect(hwnd);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!button.mouseArmed) {
            return 0;
        }
        const RECT client = ClientOf(hwnd);
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
        // The state is cleared, capture released and a repaint asked before Click, so nothing of
        // the button is touched afterwards; only a release inside the client clicks.
        button.mouseArmed = false;
        button.pressed = false;
        ReleaseCapture();
        InvalidateRect(hwnd);
        if (inside) {
            Click(hwnd);
        }
        return 0;
    }
    case WM_KEYDOWN:
        // Space presses; repeated key-downs only set the same flags again.
        if (wParam == static_cast<WPARAM>(VK_SPACE)) {
            button.keyArmed = true;
            button.pressed = true;
            InvalidateRect(hwnd);
        }
        return 0;
    case WM_KEYUP:
        // Only a Space release that follows a Space press still armed clicks; losing focus in
        // between disarms it.
        if (wParam == static_cast<WPARAM>(VK_SPACE) && button.keyArmed) {
            button.keyArmed = false;
            button.pressed = false;
            InvalidateRect(hwnd);
            Click(hwnd);
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void PaintButton(HWND hwnd, const ButtonState& button)
{
    const HDC hdc = GetDC(hwnd);
    const RECT client = ClientOf(hwnd);
    internal::ResetTextState(hdc);
    SendMessage(GetParent(hwnd), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd));
    // The parent is sent WM_CTLCOLORBTN with this DC, but the face colours are fixed: light blue
    // when pressed, grey otherwise.
    internal::FillColor(hdc, client, button.pressed ? RGB(204, 228, 247) : RGB(225, 225, 225));
    internal::FrameColor(hdc, client, button.focused ? GetSysColor(COLOR_HIGHLIGHT) : RGB(173, 173, 173), false);
    // Room for the length plus a terminator, then cut to the count GetWindowText returns.
    std::string label(size_t(GetWindowTextLength(hwnd)) + 1, '\0');
    label.resize(size_t(GetWindowText(hwnd, label.data(), int(label.size()))));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    // Centred; a label wider than the button starts left of 0.
    const int x = (client.right - internal::TextWidth(button.font, label)) / 2;
    const int y = (client.bottom - internal::FontHeight(button.font)) / 2;
    internal::DrawText(hdc, button.font, x, y, label, false);
    if (button.focused) {
        // A focused button also gets an inner frame 3 pixels in from the edge.
        internal::FrameColor(hdc, RECT{3, 3, client.right - 3, client.bottom - 3}, GetSysColor(COLOR_BTNTEXT), true);
    }
}

} // namespace

namespace internal {

bool IsControlClass(const std::string& className)
{
    return className == kEditClass || className == kButtonClass;
}

bool RegisterControlClass(const std::string& className)
{
    WNDCLASS windowClass{};
    windowClass.lpszClassName = className.c_str();
    // Any name other than EDIT gets ButtonProc.
    windowClass.lpfnWndProc = className == kEditClass ? &EditProc : &ButtonProc;
    // Already there is fine: the class stays as it was registered.
    RegisterClass(windowClass);
    // False whatever RegisterClass did.
    return false;
}

void PaintControl(HWND hwnd)
{
    // A window of either class with no entry in its map is not painted.
    const std::string className = GetClassName(hwnd);
    if (className == kEditClass) {
        auto found = Edits().find(hwnd);
        if (found != Edits().end()) {
            PaintEdit(hwnd, found->second);
        }
    } else if (className == kButtonClass) {
        auto found = Buttons().find(hwnd);
        if (found != Buttons().end()) {
            PaintButton(hwnd, found->second);
        }
    }
}

} // namespace internal

} // namespace vordane::platform
