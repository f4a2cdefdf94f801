/*
 * Builds a non-blocking message or input box from a captioned window plus edit and button
 * controls, and routes all of their messages through OnMessage. Open sizes the box from the
 * message's widest line and centres it over the parent. It then makes the controls, subclasses
 * each one with a property pointing back here, and sets their font. Tab, Enter, Escape and button
 * clicks are handled here, and other messages go back to each control's saved procedure. Decide
 * reads the edit text and calls the callback, and then Destroy removes the font, the controls and
 * the window.
 */
#include "classes/native/gui/CDialog.h"

#include <algorithm>
#include <vector>

#include "classes/common/text/MultiByte.h"
#include "classes/native/app/CTimer.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"

namespace vordane {

namespace {

// Property name under which each subclassed control stores this dialog; DestroyControl removes it
// before destroying the control.
constexpr const char* kCoreProperty = "core";
constexpr const char* kClassName = "CDialog";
constexpr const char* kFontFace = "Tahoma";
// Width floor in columns: 22 columns give 22 * 10 + 20 = 240 pixels.
constexpr int kMinimumColumns = 22;
// Milliseconds, counted by CTimer::Now from Open, during which Decide returns without answering.
constexpr uint32_t kAnswerGuard = 500;
// Character-kind code that CharLength and Split take for UTF-8 text.
constexpr int kUtf8 = 2;

// The width of a line in the columns of the game's home code page: one for ASCII and half-width
// katakana, two for every other character, as many as its bytes there.
int Columns(const std::string& utf8)
{
    int columns = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        // Example "aｱあ": 'a' is one byte and narrow; ｱ is EF BD B1, decoded to U+FF71, so narrow;
        // あ starts with E3, so wide; total 1 + 1 + 2 = 4 columns.
        const size_t length = CharLength(utf8.data() + i, utf8.size() - i, kUtf8);
        const auto lead = static_cast<unsigned char>(utf8[i]);
        bool narrow = lead < 0x80;
        if (length == 3 && lead == 0xEF) {
            // U+FF61..U+FF9F, the half-width katakana.
            const uint32_t code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                                  (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            narrow = code >= 0xFF61 && code <= 0xFF9F;
        }
        columns += narrow ? 1 : 2;
        // A length of 0 still advances one byte, so the loop always ends.
        i += std::max<size_t>(1, length);
    }
    return columns;
}

} // namespace

CDialog::CDialog()
    : m_inputMode(false),
      m_edit(nullptr),
      m_ok(nullptr),
      m_cancel(nullptr),
      m_editProc(nullptr),
      m_okProc(nullptr),
      m_cancelProc(nullptr),
      m_font(nullptr),
      m_openTime(0)
{
}

CDialog::~CDialog()
{
    CDialog::Destroy();
}

bool CDialog::Create(int, int, int, int, platform::HICON, const std::string&, const std::string&, uint32_t, int,
                     platform::HWND)
{
    return true;
}

bool CDialog::Open(platform::HWND parent, const std::string& caption, const std::string& message, bool withCancel,
                   bool inputMode, Callback callback)
{
    // The edit control exists exactly while a box is open, so a second Open leaves the first one
    // untouched.
    if (m_edit != nullptr) {
        return true;
    }
    // Mode, callback and open time are set before any window exists, so they stay set even when
    // creation fails below.
    m_inputMode = inputMode;
    m_callback = std::move(callback);
    m_openTime = CTimer::Now();

    std::vector<std::string> lines;
    // Lines are counted in both modes: an input box is as tall as the message has lines, but only
    // a message box shows them or grows wider for them.
    Split(message.c_str(), lines, "\n", kUtf8);
    int longest = kMinimumColumns;
    std::string boxText;
    if (!inputMode) {
        for (const std::string& line : lines) {
            boxText += line;
            boxText += "\r\n";
            longest = std::max(longest, Columns(line));
        }
    }
    // Example: "Hello\nWorld" keeps the minimum of 22 columns, which gives 240 x 100 (two lines *
    // 20 + 60).
    int width = longest * 10 + 20;
    int height = static_cast<int>(lines.size()) * 20 + 60;

    platform::RECT client{0, 0, 0, 0};
    if (platform::GetClientRect(parent, client)) {
        // Without a parent the box is centred on the screen.
        client = platform::RECT{0, 0, platform::GetSystemMetrics(platform::SM_CXSCREEN),
                                platform::GetSystemMetrics(platform::SM_CYSCREEN)};
    }
    // A box larger than the area is cut to it, and the edit gets a scroll bar in that direction;
    // e.g. 900 wide in an 800-wide area becomes 800 wide with WS_HSCROLL.
    uint32_t scrollBars = 0;
    if (width > client.right) {
        width = client.right;
        scrollBars |= platform::WS_HSCROLL;
    }
    if (height > client.bottom) {
        height = client.bottom;
        scrollBars |= platform::WS_VSCROLL;
    }
    // The corner is centred in the parent's client coordinates and then moved to screen
    // coordinates. The adjusted frame's corner places the client area, not the outer frame, on
    // that centre.
    platform::POINT corner{(client.right - width) / 2, (client.bottom - height) / 2};
    platform::ClientToScreen(parent, corner);
    platform::RECT frame{corner.x, corner.y, corner.x + width, corner.y + height};
    platform::AdjustWindowRect(frame, platform::WS_CAPTION);
    int x = frame.left;
    int y = frame.top;

    // Create answers true on failure, which earns one retry.
    if (CWindow::Create(x, y, width, height, nullptr, kClassName, caption, platform::WS_CAPTION,
                        platform::SW_SHOWNORMAL, parent)) {
        // It would not fit the screen: pull it to the screen's edge, smaller by the frame.
        platform::RECT outer{0, 0, width, height};
        platform::AdjustWindowRect(outer, platform::WS_CAPTION);
        const int frameWidth = (outer.right - outer.left) - width;
        const int frameHeight = (outer.bottom - outer.top) - height;
        if (outer.right - outer.left > GetScreenWidth()) {
            x = 0;
            width -= frameWidth;
        }
        if (outer.bottom - outer.top > GetScreenHeight()) {
            y = 0;
            height -= frameHeight;
        }
        // A second failure leaves no controls, so IsOpen stays false.
        if (CWindow::Create(x, y, width, height, nullptr, kClassName, caption, platform::WS_CAPTION,
                            platform::SW_SHOWNORMAL, parent)) {
            return true;
        }
    }
    const platform::HWND box = GetHwnd();

    // An input box gets one line that scrolls sideways; a message box gets read-only multi-line
    // text with the scroll bars chosen above.
    const uint32_t editStyle = inputMode ? (platform::WS_CHILD | platform::WS_VISIBLE | platform::ES_AUTOHSCROLL)
                                         : (platform::WS_CHILD | platform::WS_VISIBLE | platform::ES_READONLY |
                                            platform::ES_MULTILINE | scrollBars);
    // The edit fills the box less 10-pixel margins and leaves 50 pixels below it, where the
    // 30-pixel-high buttons sit 40 pixels from the bottom.
    m_edit = platform::CreateWindow("EDIT", inputMode ? "" : boxText.c_str(), editStyle, 10, 10, width - 20,
                                    height - 60, box, kEditId, nullptr);
    const uint32_t buttonStyle = platform::WS_CHILD | platform::WS_VISIBLE;
    // With Cancel, each 100-pixel button is centred in its half: at width 240, OK sits at x 10 and
    // Cancel at x 130. Alone, OK is centred at x 70.
    if (withCancel) {
        m_ok = platform::CreateWindow("BUTTON", "OK", buttonStyle, (width / 2 - 100) / 2, height - 40, 100, 30, box,
                                      kOkId, nullptr);
        m_cancel = platform::CreateWindow("BUTTON", "Cancel", buttonStyle, width / 2 + (width / 2 - 100) / 2,
                                          height - 40, 100, 30, box, kCancelId, nullptr);
    } else {
        m_ok = platform::CreateWindow("BUTTON", "OK", buttonStyle, (width - 100) / 2, height - 40, 100, 30, box,
                                      kOkId, nullptr);
    }

    // Every message of the controls comes here first, with the control's own handle.
    const auto subclass = [this](platform::HWND control, platform::WNDPROC& previous) {
        // Cancel is null in a box without it, and such a control is skipped.
        if (control == nullptr) {
            return;
        }
        platform::SetProp(control, kCoreProperty, this);
        // The old procedure is kept so that DispatchToControl can call it and DestroyControl can
        // put it back.
        previous = platform::SetWindowProc(control, &CWindow::WindowProc);
    };
    subclass(m_edit, m_editProc);
    subclass(m_ok, m_okProc);
    subclass(m_cancel, m_cancelProc);

    // One 20-pixel font is shared by all controls; the last argument of WM_SETFONT asks each
    // control to redraw.
    m_font = platform::CreateFont(20, 0, 0, 0, platform::FW_NORMAL, 0, 0, 0, platform::DEFAULT_CHARSET,
                                  platform::OUT_DEFAULT_PRECIS, platform::CLIP_DEFAULT_PRECIS, platform::PROOF_QUALITY,
                                  platform::DEFAULT_PITCH, kFontFace);
    for (const platform::HWND control : {m_edit, m_ok, m_cancel}) {
        if (control != nullptr) {
            platform::SendMessage(control, platform::WM_SETFONT, reinterpret_cast<platform::WPARAM>(m_font), 1);
        }
    }
    platform::SetFocus(inputMode ? m_edit : m_ok);
    return false;
}

bool CDialog::IsOpen() const
{
    return m_edit != nullptr;
}

bool CDialog::OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                        platform::LRESULT* result)
{
    platform::LRESULT answer = 0;
    switch (message) {
    case platform::WM_KEYDOWN:
        // Tab cycles edit, OK, Cancel (or edit when there is none) and back to edit. The null
        // checks keep a null hwnd from matching a missing control.
        if (wParam == static_cast<platform::WPARAM>(platform::VK_TAB)) {
            if (hwnd == m_edit && m_edit != nullptr) {
                platform::SetFocus(m_ok);
            } else if (hwnd == m_ok && m_ok != nullptr) {
                platform::SetFocus(m_cancel != nullptr ? m_cancel : m_edit);
            } else if (hwnd == m_cancel && m_cancel != nullptr) {
                platform::SetFocus(m_edit);
            }
        } else if (wParam == static_cast<platform::WPARAM>(platform::VK_RETURN)) {
            Decide(1);
        } else if (wParam == static_cast<platform::WPARAM>(platform::VK_ESCAPE)) {
            Decide(0);
        } else {
            // Other keys go to the control's own procedure, so editing keys still work in the
            // edit.
            return DispatchToControl(hwnd, message, wParam, lParam, result);
        }
        break;
    case platform::WM_CLOSE:
        // The close box does not close the box: only its buttons and keys answer it.
        break;
    case platform::WM_ERASEBKGND: {
        platform::RECT client{0, 0, 0, 0};
        platform::GetClientRect(hwnd, client);
        // Painting the button-face colour and answering 1 reports the background as erased.
        platform::FillRect(reinterpret_cast<platform::HDC>(wParam), client,
                           platform::GetSysColorBrush(platform::COLOR_BTNFACE));
        answer = 1;
        break;
    }
    case platform::WM_COMMAND:
        // LOWORD of wParam is the id of the control that sent the command, such as a clicked
        // button.
        if (platform::LOWORD(wParam) == kOkId) {
            Decide(1);
        } else if (platform::LOWORD(wParam) == kCancelId) {
            Decide(0);
        } else {
            return DispatchToControl(hwnd, message, wParam, lParam, result);
        }
        break;
    case platform::WM_CTLCOLORSTATIC:
        // A read-only edit asks for its colours with this message. Only the message box's edit
        // gets the button-face brush as the answer; in every other case the answer stays 0.
        if (!m_inputMode && m_edit != nullptr && reinterpret_cast<platform::HWND>(lParam) == m_edit) {
            const auto hdc = reinterpret_cast<platform::HDC>(wParam);
            platform::SetBkMode(hdc, platform::TRANSPARENT);
            platform::SetTextColor(hdc, platform::GetSysColor(platform::COLOR_WINDOWTEXT));
            platform::SetBkColor(hdc, platform::GetSysColor(platform::COLOR_BTNFACE));
            answer = reinterpret_cast<platform::LRESULT>(platform::GetSysColorBrush(platform::COLOR_BTNFACE));
        }
        break;
    default:
        return DispatchToControl(hwnd, message, wParam, lParam, result);
    }
    // A message handled here returns false with its answer.
    if (result != nullptr) {
        *result = answer;
    }
    return false;
}

bool CDialog::DispatchToControl(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                platform::LPARAM lParam, platform::LRESULT* result)
{
    platform::WNDPROC previous = nullptr;
    if (hwnd != nullptr && hwnd == m_edit) {
        previous = m_editProc;
    } else if (hwnd != nullptr && hwnd == m_ok) {
        previous = m_okProc;
    } else if (hwnd != nullptr && hwnd == m_cancel) {
        previous = m_cancelProc;
    } else {
        // True marks a message as not belonging to a control, such as one for the box's own window
        // or one with a null handle, and leaves it to the caller.
        return true;
    }
    const platform::LRESULT answer = platform::CallWindowProc(previous, hwnd, message, wParam, lParam);
    if (result != nullptr) {
        *result = answer;
    }
    return false;
}

void CDialog::Decide(int result)
{
    // Answers within the guard are dropped entirely: the box stays open and the callback is not
    // called.
    if (CTimer::Now() - m_openTime < kAnswerGuard) {
        return;
    }
    std::string text;
    if (m_edit != nullptr) {
        // The buffer holds the length plus a terminator and is then cut to the count that
        // GetWindowText reports as copied. A message box yields its message with CRLF line ends.
        text.assign(static_cast<size_t>(platform::GetWindowTextLength(m_edit)) + 1, '\0');
        text.resize(static_cast<size_t>(platform::GetWindowText(m_edit, text.data(), static_cast<int>(text.size()))));
    }
    // The callback runs from a copy, so the function object stays alive through the call even if
    // m_callback changes.
    const Callback callback = m_callback;
    if (callback) {
        callback(result, text);
    }
    // The box closes only after the callback, so IsOpen is still true inside the callback and an
    // Open from there fails.
    Destroy();
}

void CDialog::DestroyControl(platform::HWND& control, platform::WNDPROC& previous)
{
    if (control == nullptr) {
        return;
    }
    const platform::HWND handle = control;
    // Forgotten first, and given back its own procedure, so the control sees its own end.
    control = nullptr;
    if (previous != nullptr) {
        platform::SetWindowProc(handle, previous);
    }
    previous = nullptr;
    platform::RemoveProp(handle, kCoreProperty);
    platform::DestroyWindow(handle);
}

void CDialog::Destroy()
{
    if (m_font != nullptr) {
        platform::DeleteObject(m_font);
        m_font = nullptr;
    }
    // Controls go before the window that is their parent. The edit goes last, so IsOpen turns
    // false only at the end.
    DestroyControl(m_cancel, m_cancelProc);
    DestroyControl(m_ok, m_okProc);
    DestroyControl(m_edit, m_editProc);
    CWindow::Destroy();
}

} // namespace vordane
