/*
 * Emulates a message-based windowing interface on top of SDL video. Every window is a record in
 * one map, keyed by an ever-increasing number that doubles as its handle. Only top-level windows
 * get an SDL window; children exist only as rectangles relative to their parent's client area.
 * PeekMessage pulls SDL events in, turns them into keyboard, mouse and window messages and appends
 * them to one queue, while SendMessage calls the window procedure directly. When the queue runs
 * dry, pending paints run and a pending quit becomes WM_QUIT; message boxes go through SDL where a
 * desktop exists and to stderr otherwise, and ShutdownWindowing tears everything down.
 */
#include "platform/window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/input/Input.h"
#include "platform/input/KeyMap.h"
#include "platform/window/Ime.h"
#include "platform/window/WindowInternal.h"

namespace vordane::platform {

namespace {

// Nominal frame of a decorated window. SDL places and sizes the client area and the window
// manager draws its own frame, so these only keep the outer rectangles of the callers consistent.
constexpr int kThickFrame = 8;
constexpr int kThinFrame = 3;
constexpr int kBorder = 1;
constexpr int kCaption = 23;

// The nominal screen of the drivers without a desktop, the size SDL's offscreen driver reports.
constexpr int kHeadlessScreenWidth = 1024;
constexpr int kHeadlessScreenHeight = 768;

struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Gives the frame sizes added around the client area for a style. A child with neither caption nor
// thick frame has none. Otherwise one side width applies to all four edges, chosen in the order
// thick frame, dialog frame, border, and the caption adds to the top only when every bit of
// WS_CAPTION is set. With WS_THICKFRAME and the full caption that is 8 on three sides and 31 on
// top.
Insets FrameInsets(uint32_t style)
{
    Insets insets;
    if ((style & WS_CHILD) != 0 && (style & (WS_CAPTION | WS_THICKFRAME)) == 0) {
        return insets;
    }
    int side = 0;
    if ((style & WS_THICKFRAME) != 0) {
        side = kThickFrame;
    } else if ((style & WS_DLGFRAME) != 0) {
        side = kThinFrame;
    } else if ((style & WS_BORDER) != 0) {
        side = kBorder;
    }
    insets.left = insets.right = insets.top = insets.bottom = side;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        insets.top += kCaption;
    }
    return insets;
}

// windows counts the live windows of the class; UnregisterClass refuses while it is above zero.
struct ClassRecord {
    WNDCLASS windowClass{};
    std::string name;
    int windows = 0;
};

struct WindowRecord {
    // Also the handle: ToHandle turns it into the HWND callers hold.
    uintptr_t id = 0;
    std::string className;
    WNDPROC proc = nullptr;
    uint32_t style = 0;
    HWND parent = nullptr;
    SDL_Window* sdl = nullptr;
    // SDL's id for the window, used to route events; 0 for a child, which has no SDL window.
    uint32_t sdlId = 0;
    // Client origin: screen coordinates for a top-level window, parent client ones for a child.
    int clientX = 0;
    int clientY = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    bool visible = false;
    // Set once DestroyWindow has started on the window, so a second call from a handler returns at
    // once and hit testing ignores the window.
    bool destroying = false;
    // The client area must be painted again (see GetUpdateRect).
    bool invalid = true;
    // How SDL last reported the window (restored, maximised or minimised); decides how
    // OnSizeChanged treats a new size.
    WPARAM sizeKind = SIZE_RESTORED;
    std::map<std::string, void*> props;
    // The control identifier (CreateWindow with an id).
    int controlId = 0;
    // What WM_SETTEXT left with the default handling.
    std::string text;
    // Starts at 1 and rises each time ContentChanged walks through the window.
    uint32_t paintCount = 1;
};

struct State {
    bool videoStarted = false;
    // Read when a top-level window is created; SetGlWindows changes it.
    bool glWindows = true;
    std::map<std::string, ClassRecord> classes;
    std::unordered_map<uintptr_t, std::unique_ptr<WindowRecord>> windows;
    // Never reset or reused, so a destroyed window's handle does not come back for a new window,
    // and the order of handles is the order of creation.
    uintptr_t nextId = 0x100;
    std::deque<MSG> queue;
    // A quit is kept as a flag, not a queued message, and becomes WM_QUIT only when nothing else
    // waits.
    bool quitPending = false;
    int quitCode = 0;
    HWND foreground = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    POINT cursor{0, 0};
    // When set, replaces every message box, including the stderr output.
    MessageBoxHook messageBoxHook;
    // SimulateDesktop; 0 x 0 when the driver's own screen counts.
    int simulatedWidth = 0;
    int simulatedHeight = 0;
};

State& S()
{
    static State state;
    return state;
}

// Coordinates wrap like the system's 32-bit ones instead of overflowing.
int32_t WrapAdd(int32_t a, int64_t b)
{
    // 0x7FFFFFFF plus 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

HWND ToHandle(uintptr_t id)
{
    return reinterpret_cast<HWND>(id);
}

WindowRecord* Find(HWND hwnd)
{
    if (hwnd == nullptr) {
        return nullptr;
    }
    // The handle's value is the map key, so lookup is one hash probe; an unknown or destroyed
    // handle yields null.
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == S().windows.end() ? nullptr : it->second.get();
}

WindowRecord* FindBySdlId(uint32_t sdlId)
{
    // Children have id 0 and never match; the scan is linear in the number of windows.
    if (sdlId == 0) {
        return nullptr;
    }
    for (auto& entry : S().windows) {
        if (entry.second->sdlId == sdlId) {
            return entry.second.get();
        }
    }
    return nullptr;
}

// Returns true only when the video subsystem fails to start; a call after a successful start does
// nothing and returns false.
bool StartVideo()
{
    State& s = S();
    if (s.videoStarted) {
        return false;
    }
    // Ctrl+C in a terminal should end the program as usual, not become a window message.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "video: %s\n", SDL_GetError());
        return true;
    }
    s.videoStarted = true;
    return false;
}

// A box needs a desktop: an X11 or Wayland driver with its display. With any other driver
// (offscreen, dummy) or without a display SDL still starts its dialog helper, which can only
// complain on stderr and then reports success, so the text would reach no one.
bool DesktopShowsBoxes()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = display != nullptr && display[0] != '\0';
    const bool hasWayland = wayland != nullptr && wayland[0] != '\0';
    // Once video runs, this is the driver actually in use; before that, it is the hint that will
    // choose one.
    const char* named = S().videoStarted ? SDL_GetCurrentVideoDriver() : SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string drivers = named != nullptr ? named : "";
    if (drivers.empty()) {
        // SDL will pick the desktop's own driver.
        return hasX11 || hasWayland;
    }
    std::transform(drivers.begin(), drivers.end(), drivers.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The hint may list drivers to try in turn.
    size_t start = 0;
    // Splits the comma list: "offscreen,x11" tries offscreen, then x11. An empty piece, as after a
    // trailing comma, matches nothing.
    while (start <= drivers.size()) {
        size_t end = drivers.find(',', start);
        if (end == std::string::npos) {
            end = drivers.size();
        }
        const std::string driver = drivers.substr(start, end - start);
        if ((driver == "x11" && hasX11) || (driver == "wayland" && hasWayland)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// What a box would have said, as "caption: text" (the text alone without a caption).
void WriteBoxText(const std::string& text, const std::string& caption)
{
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    // Flushed at once so the text is out before anything that may block.
    std::fflush(stderr);
}

// Screen origin of the client area (children are placed within their parent's client area).
POINT ClientOrigin(const WindowRecord& record)
{
    POINT origin{record.clientX, record.clientY};
    const WindowRecord* parent = Find(record.parent);
    // Only WS_CHILD windows are offset by their parent; an owned top-level window keeps its own
    // screen coordinates. The recursion climbs up to the first top-level window.
    if (parent != nullptr && (record.style & WS_CHILD) != 0) {
        const POINT parentOrigin = ClientOrigin(*parent);
        origin.x += parentOrigin.x;
        origin.y += parentOrigin.y;
    }
    return origin;
}

// The client rectangle grown by the frame insets. With screen false the origin stays in the
// record's own coordinates, which for a child are its parent's client coordinates.
RECT OuterRect(const WindowRecord& record, bool screen)
{
    const Insets insets = FrameInsets(record.style);
    POINT origin{record.clientX, record.clientY};
    if (screen) {
        origin = ClientOrigin(record);
    }
    return RECT{origin.x - insets.left, origin.y - insets.top,
                origin.x + record.clientWidth + insets.right,
                origin.y + record.clientHeight + insets.bottom};
}

// Shows the caption frame and the resize handle as the style now asks; children have no SDL window
// and are skipped.
void ApplySdlStyle(WindowRecord& record)
{
    if (record.sdl == nullptr) {
        return;
    }
    SDL_SetWindowBordered(record.sdl, (record.style & WS_CAPTION) != 0 ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(record.sdl, (record.style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
}

// Button flags follow the logical buttons: with buttons swapped, the physical right button sets
// MK_LBUTTON.
WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    const bool swapped = AreMouseButtonsSwapped();
    if (GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) < 0) {
        flags |= MK_LBUTTON;
    }
    if (GetAsyncKeyState(swapped ? VK_LBUTTON : VK_RBUTTON) < 0) {
        flags |= MK_RBUTTON;
    }
    if (GetAsyncKeyState(VK_MBUTTON) < 0) {
        flags |= MK_MBUTTON;
    }
    if (GetAsyncKeyState(VK_SHIFT) < 0) {
        flags |= MK_SHIFT;
    }
    if (GetAsyncKeyState(VK_CONTROL) < 0) {
        flags |= MK_CONTROL;
    }
    return flags;
}

// Appended without checking the window; readers look the handle up when they use it.
void Post(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    S().queue.push_back(MSG{hwnd, message, wParam, lParam});
}

// True when ancestor is hwnd itself or one of its parents. Parents are followed only through
// WS_CHILD windows, so a window inside an owned dialog is not inside the dialog's owner.
bool IsInside(HWND hwnd, HWND ancestor)
{
    for (WindowRecord* record = Find(hwnd); record != nullptr; record = Find(record->parent)) {
        if (ToHandle(record->id) == ancestor) {
            return true;
        }
        if ((record->style & WS_CHILD) == 0) {
            break;
        }
    }
    return false;
}

// Keyboard input for a top-level window reaches its focus window when that lies inside it.
HWND KeyboardTarget(HWND topLevel)
{
    const HWND focus = S().focus;
    if (focus != nullptr && focus != topLevel && IsInside(focus, topLevel)) {
        return focus;
    }
    return topLevel;
}

// The deepest visible child under a client point of the window, and the point in its client
// coordinates. Later children lie on top.
HWND ChildAtPoint(HWND hwnd, POINT& point)
{
    // Descends one level per pass until no child contains the point, converting the point into
    // each hit child's client coordinates on the way.
    for (;;) {
        HWND hit = nullptr;
        POINT inner{};
        for (auto& entry : S().windows) {
            const WindowRecord& child = *entry.second;
            if (child.parent != hwnd || (child.style & WS_CHILD) == 0 || !child.visible || child.destroying) {
                continue;
            }
            // Child positions are in the parent's client coordinates, the same as point.
            const int x = point.x - child.clientX;
            const int y = point.y - child.clientY;
            if (x < 0 || y < 0 || x >= child.clientWidth || y >= child.clientHeight) {
                continue;
            }
            // The map is unordered: the latest made (the highest id) is on top.
            if (hit == nullptr || reinterpret_cast<uintptr_t>(hit) < child.id) {
                hit = ToHandle(child.id);
                inner = POINT{x, y};
            }
        }
        if (hit == nullptr) {
            return hwnd;
        }
        hwnd = hit;
        point = inner;
    }
}

// --- SDL events into messages ------------------------------------------------------------------

void OnSizeChanged(WindowRecord& record, int width, int height)
{
    if (width == record.clientWidth && height == record.clientHeight) {
        return;  // our own SetWindowPos coming back, or nothing new
    }
    const HWND hwnd = ToHandle(record.id);
    // Maximised or minimised sizes are taken as SDL reports them, with no chance for the procedure
    // to correct them.
    if (record.sizeKind != SIZE_RESTORED) {
        record.clientWidth = width;
        record.clientHeight = height;
        SendMessage(hwnd, WM_SIZE, record.sizeKind, MAKELPARAM(width, height));
        return;
    }
    // The user has resized the frame. SDL reports it afterwards, so the window may correct the
    // rectangle now (WM_SIZING) and the corrected size is applied to the SDL window.
    const bool wider = width != record.clientWidth;
    const bool taller = height != record.clientHeight;
    // Which edge moved is judged only by which dimension changed; the event does not say which
    // edge was dragged.
    const WPARAM edge = wider && taller ? WMSZ_BOTTOMRIGHT : (wider ? WMSZ_RIGHT : WMSZ_BOTTOM);
    const Insets insets = FrameInsets(record.style);
    const uintptr_t id = record.id;
    // The outer rectangle at the current position with the new client size: a client 200 wide
    // grown to 250 gives right = left + insets.left + 250 + insets.right.
    RECT proposed = OuterRect(record, true);
    proposed.right = proposed.left + insets.left + width + insets.right;
    proposed.bottom = proposed.top + insets.top + height + insets.bottom;
    // The procedure may rewrite proposed, and its result decides the size and position applied
    // below.
    SendMessage(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&proposed));
    WindowRecord* again = Find(hwnd);
    // The procedure may have destroyed the window, which frees the record.
    if (again == nullptr || again->id != id) {
        return;  // destroyed by its procedure
    }
    // The corrected client size, never below 1 by 1, even if the procedure collapsed the
    // rectangle.
    const int newWidth = std::max(1, proposed.right - proposed.left - insets.left - insets.right);
    const int newHeight = std::max(1, proposed.bottom - proposed.top - insets.top - insets.bottom);
    const int newX = proposed.left + insets.left;
    const int newY = proposed.top + insets.top;
    const bool moved = newX != again->clientX || newY != again->clientY;
    again->clientX = newX;
    again->clientY = newY;
    again->clientWidth = newWidth;
    again->clientHeight = newHeight;
    if (again->sdl != nullptr) {
        // Only a size the procedure changed goes back to SDL; the size SDL reported is already its
        // own.
        if (newWidth != width || newHeight != height) {
            SDL_SetWindowSize(again->sdl, newWidth, newHeight);
        }
        if (moved) {
            SDL_SetWindowPosition(again->sdl, newX, newY);
        }
    }
    // WM_SIZE comes last, after the record holds the final size, so a handler reading
    // GetClientRect sees that size.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(newWidth, newHeight));
}

void OnWindowEvent(const SDL_WindowEvent& event)
{
    WindowRecord* record = FindBySdlId(event.windowID);
    if (record == nullptr) {
        return;
    }
    const HWND hwnd = ToHandle(record->id);
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    // Only the flag is set; the caller learns of it through GetUpdateRect.
    case SDL_WINDOWEVENT_EXPOSED:
        record->invalid = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        // SDL reports the screen position of the client area, which is what clientX and clientY
        // hold for a top-level window; a position already stored changes nothing and sends
        // nothing.
        if (event.data1 != record->clientX || event.data2 != record->clientY) {
            record->clientX = event.data1;
            record->clientY = event.data2;
            SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(event.data1, event.data2));
        }
        break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        record->invalid = true;
        // Marked invalid before OnSizeChanged runs, whether or not the size turns out to be new.
        OnSizeChanged(*record, event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        record->invalid = true;
        record->sizeKind = SIZE_MAXIMIZED;
        SendMessage(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(record->clientWidth, record->clientHeight));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // WM_SIZE carries a zero size, and the stored client size is kept for the restore below.
        record->sizeKind = SIZE_MINIMIZED;
        SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        record->invalid = true;
        record->sizeKind = SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(record->clientWidth, record->clientHeight));
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Post(hwnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The foreground changes at once; the window learns of it only when WM_ACTIVATE is taken
        // from the queue.
        S().foreground = hwnd;
        Post(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (S().foreground == hwnd) {
            S().foreground = nullptr;
        }
        Post(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_LEAVE: {
        // Outside our windows SDL reports no motion; take the real position where it is known.
        int x = 0;
        int y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        const POINT origin = ClientOrigin(*record);
        const bool inside = x >= origin.x && y >= origin.y && x < origin.x + record->clientWidth &&
                            y < origin.y + record->clientHeight;
        // A global position of (0, 0) is treated as unknown and the last position is kept.
        if (!inside && (x != 0 || y != 0)) {
            S().cursor = POINT{x, y};
        }
        break;
    }
    default:
        break;
    }
}

// Events naming no window, or one this layer does not know, go to the foreground window, which may
// be null.
HWND TargetWindow(uint32_t sdlId)
{
    WindowRecord* record = FindBySdlId(sdlId);
    return record != nullptr ? ToHandle(record->id) : S().foreground;
}

void OnKey(const SDL_KeyboardEvent& event)
{
    const int sided = VirtualKeyFromSdl(event.keysym.scancode, event.keysym.sym);
    if (sided == 0) {
        return;
    }
    const bool down = event.type == SDL_KEYDOWN;
    // Alt as it stood before this event was recorded; releases are judged by it.
    const bool altBefore = GetAsyncKeyState(VK_MENU) < 0;
    SetKeyDown(sided, down);
    const int key = GenericVirtualKey(sided);
    const HWND topLevel = TargetWindow(event.windowID);
    if (topLevel == nullptr) {
        return;
    }
    const HWND hwnd = KeyboardTarget(topLevel);
    // Keys pressed with Alt (and Alt itself) are system keys, unless Control is held too.
    const bool alt = key == VK_MENU || (down ? GetAsyncKeyState(VK_MENU) < 0 : altBefore);
    const bool system = (alt && GetAsyncKeyState(VK_CONTROL) >= 0) || key == VK_F10;
    // Builds keystroke flags in the system's layout: repeat count 1 in the low word, the
    // scancode's low byte in bits 16 to 23, bit 29 for Alt, bit 30 when the key was already down
    // (a repeat or a release) and bit 31 for a release. Pressing Alt+F4 gives WM_SYSKEYDOWN with
    // bit 29 set.
    uint32_t lParam = 1u | ((static_cast<uint32_t>(event.keysym.scancode) & 0xFFu) << 16);
    if (alt) {
        lParam |= 1u << 29;
    }
    if (!down || event.repeat != 0) {
        lParam |= 1u << 30;
    }
    if (!down) {
        lParam |= 1u << 31;
    }
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Converted through int32_t, so a release's top bit makes lParam negative.
    Post(hwnd, message, static_cast<WPARAM>(key), static_cast<LPARAM>(static_cast<int32_t>(lParam)));
}

// The next character of UTF-8 text; 0 for a malformed sequence (its first byte is skipped).
uint32_t NextCodePoint(const char*& p)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const unsigned char lead = bytes[0];
    int trail = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        ++p;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        code = lead & 0x07u;
    } else {
        ++p;
        return 0;
    }
    // A terminating zero is not a continuation byte, so a sequence cut short by the end of the
    // string stops there without reading further.
    for (int i = 1; i <= trail; ++i) {
        if ((bytes[i] & 0xC0u) != 0x80u) {
            ++p;
            return 0;
        }
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    p += trail + 1;
    // Leads from 0xC2 already exclude two-byte overlongs; the longer ones are caught here, along
    // with surrogates and values above 0x10FFFF. E2 82 AC gives 0x20AC, while E0 80 80 gives 0.
    const bool overlong = (trail == 2 && code < 0x800) || (trail == 3 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return code;
}

void OnTextInput(const SDL_TextInputEvent& event)
{
    const HWND topLevel = TargetWindow(event.windowID);
    if (topLevel == nullptr) {
        return;
    }
    const HWND hwnd = KeyboardTarget(topLevel);
    // Text that ends a composition is its result; anything else was typed directly.
    if (internal::TranslateCompositionResult(hwnd, event.text)) {
        return;
    }
    // One character message per character, carrying its Unicode value; control characters come
    // from the keys alone (TranslateMessage).
    for (const char* p = event.text; *p != '\0';) {
        const uint32_t code = NextCodePoint(p);
        // Malformed input decodes to 0 and is dropped along with control characters and DEL.
        if (code >= 0x20 && code != 0x7F) {
            Post(hwnd, WM_CHAR, code, 1);
        }
    }
}

void OnTextEditing(const SDL_TextEditingEvent& event)
{
    const HWND topLevel = TargetWindow(event.windowID);
    if (topLevel != nullptr) {
        internal::TranslateTextEditing(KeyboardTarget(topLevel), event.text);
    }
}

// The cursor follows the events of our windows: client position plus the client origin.
HWND TrackCursor(uint32_t sdlId, int x, int y)
{
    WindowRecord* record = FindBySdlId(sdlId);
    // Events of unknown windows leave the cursor alone and produce no message.
    if (record == nullptr) {
        return nullptr;
    }
    const POINT origin = ClientOrigin(*record);
    S().cursor = POINT{origin.x + x, origin.y + y};
    return ToHandle(record->id);
}

// Where a mouse message for a client point of a top-level window goes: the capture window, or
// the child under the point; the point becomes that window's.
HWND MouseTarget(HWND topLevel, POINT& point)
{
    const HWND capture = S().capture;
    // Capture held by a window inside this top-level window takes the message, with the point
    // moved through screen coordinates into its client area. Capture held in another top-level
    // window is ignored, and the child under the point gets the message.
    if (capture != nullptr && capture != topLevel && IsInside(capture, topLevel)) {
        POINT screen = point;
        ClientToScreen(topLevel, screen);
        ScreenToClient(capture, screen);
        point = screen;
        return capture;
    }
    if (capture == topLevel) {
        return topLevel;
    }
    return ChildAtPoint(topLevel, point);
}

void OnMouseMotion(const SDL_MouseMotionEvent& event)
{
    const HWND topLevel = TrackCursor(event.windowID, event.x, event.y);
    if (topLevel != nullptr) {
        POINT point{event.x, event.y};
        const HWND hwnd = MouseTarget(topLevel, point);
        Post(hwnd, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(point.x, point.y));
    }
}

void OnMouseButton(const SDL_MouseButtonEvent& event)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    int physical = 0;
    switch (event.button) {
    case SDL_BUTTON_LEFT: physical = VK_LBUTTON; break;
    case SDL_BUTTON_RIGHT: physical = VK_RBUTTON; break;
    case SDL_BUTTON_MIDDLE: physical = VK_MBUTTON; break;
    case SDL_BUTTON_X1: physical = VK_XBUTTON1; break;
    case SDL_BUTTON_X2: physical = VK_XBUTTON2; break;
    default: return;
    }
    // Key state follows the physical button even when no window gets a message.
    SetKeyDown(physical, down);
    const HWND topLevel = TrackCursor(event.windowID, event.x, event.y);
    if (topLevel == nullptr) {
        return;
    }
    POINT point{event.x, event.y};
    const HWND hwnd = MouseTarget(topLevel, point);
    // Messages carry the logical button.
    int logical = physical;
    if (AreMouseButtonsSwapped() && (physical == VK_LBUTTON || physical == VK_RBUTTON)) {
        logical = physical == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
    }
    uint32_t message = 0;
    switch (logical) {
    case VK_LBUTTON: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case VK_RBUTTON: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case VK_MBUTTON: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    // X buttons update the key state above but post no message.
    default: return;
    }
    Post(hwnd, message, MouseKeyFlags(), MAKELPARAM(point.x, point.y));
}

void OnMouseWheel(const SDL_MouseWheelEvent& event)
{
    const HWND topLevel = TargetWindow(event.windowID);
    if (topLevel == nullptr || event.y == 0) {
        return;
    }
    // The wheel turns what has the keyboard focus.
    const HWND hwnd = KeyboardTarget(topLevel);
    // One notch is WHEEL_DELTA units, so two notches give 2 * WHEEL_DELTA, clamped to what the
    // signed high word can hold; the key flags go in the low word.
    int64_t notches = event.y;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) {
        notches = -notches;
    }
    const int64_t delta = std::clamp<int64_t>(notches * WHEEL_DELTA, INT16_MIN, INT16_MAX);
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | MouseKeyFlags();
    // The point is the cursor in screen coordinates, not a client position.
    Post(hwnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(S().cursor.x, S().cursor.y));
}

void Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event.key); break;
    case SDL_TEXTINPUT: OnTextInput(event.text); break;
    case SDL_TEXTEDITING: OnTextEditing(event.edit); break;
    case SDL_TEXTEDITING_EXT: {
        // Compositions longer than the plain event holds; the text is ours to free.
        const HWND topLevel = TargetWindow(event.editExt.windowID);
        if (topLevel != nullptr) {
            internal::TranslateTextEditing(KeyboardTarget(topLevel),
                                           event.editExt.text != nullptr ? event.editExt.text : "");
        }
        SDL_free(event.editExt.text);
        break;
    }
    case SDL_MOUSEMOTION: OnMouseMotion(event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnMouseButton(event.button); break;
    case SDL_MOUSEWHEEL: OnMouseWheel(event.wheel); break;
    default: break;
    }
}

void PumpEvents()
{
    // Before video starts there is no event source and nothing is polled.
    if (!S().videoStarted) {
        return;
    }
    SDL_Event event;
    // Drains every waiting SDL event; the messages they make are appended behind anything already
    // queued.
    while (SDL_PollEvent(&event) != 0) {
        Translate(event);
    }
}

void Activate(WindowRecord& record)
{
    // Children cannot be foreground. No WM_ACTIVATE is posted here.
    if ((record.style & WS_CHILD) != 0) {
        return;
    }
    S().foreground = ToHandle(record.id);
    if (record.sdl != nullptr) {
        SDL_RaiseWindow(record.sdl);
    }
}

HWND TopLevel(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    // Climbs while the window is a child and its parent exists, so an owned dialog is its own top
    // level and an unknown handle is returned unchanged.
    while (record != nullptr && (record->style & WS_CHILD) != 0 && Find(record->parent) != nullptr) {
        hwnd = record->parent;
        record = Find(hwnd);
    }
    return hwnd;
}

} // namespace

// --- window classes ----------------------------------------------------------------------------

bool RegisterClass(const WNDCLASS& windowClass)
{
    // Returns true on failure: no name, an empty name, no procedure, or a name already registered.
    if (windowClass.lpszClassName == nullptr || windowClass.lpszClassName[0] == '\0' ||
        windowClass.lpfnWndProc == nullptr) {
        return true;
    }
    const std::string name = windowClass.lpszClassName;
    if (S().classes.count(name) != 0) {
        return true;
    }
    ClassRecord record;
    record.windowClass = windowClass;
    record.name = name;
    record.windowClass.lpszClassName = nullptr;  // the caller's string need not outlive the call
    S().classes.emplace(name, std::move(record));
    return false;
}

bool UnregisterClass(const char* className)
{
    if (className == nullptr) {
        return true;
    }
    auto it = S().classes.find(className);
    // Refused for unknown names and while any window of the class exists.
    if (it == S().classes.end() || it->second.windows > 0) {
        return true;
    }
    S().classes.erase(it);
    return false;
}

// --- windows -----------------------------------------------------------------------------------

HWND CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width,
                  int height, HWND parent, void* param)
{
    // Creates the window with control id 0.
    return CreateWindow(className, title, style, x, y, width, height, parent, 0, param);
}

HWND CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width,
                  int height, HWND parent, int id, void* param)
{
    State& s = S();
    if (className == nullptr) {
        return nullptr;
    }
    // Built-in control classes are registered on first use; when that registration reports true,
    // no window is made.
    if (internal::IsControlClass(className) && internal::RegisterControlClass(className)) {
        return nullptr;
    }
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) {
        return nullptr;
    }
    // A parent must be a live window, and a child must have one.
    if (parent != nullptr && Find(parent) == nullptr) {
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    if (child && parent == nullptr) {
        return nullptr;
    }
    // Only top-level windows need video; children are records only.
    if (!child && StartVideo()) {
        return nullptr;
    }

    auto record = std::make_unique<WindowRecord>();
    record->id = s.nextId++;
    record->className = className;
    record->proc = cls->second.windowClass.lpfnWndProc;
    // WS_VISIBLE is held back, so the window is shown only after WM_CREATE, through ShowWindow.
    record->style = style & ~WS_VISIBLE;
    record->parent = parent;
    record->controlId = child ? id : 0;
    record->text = title != nullptr ? title : "";
    const Insets insets = FrameInsets(style);
    // The caller gives the outer rectangle and the record keeps the client one. With a thick frame
    // and full caption, x = 100 and width = 300 give clientX 108 and width 284; y = 50 and height
    // = 200 give clientY 81 and height 161.
    record->clientX = x + insets.left;
    record->clientY = y + insets.top;
    record->clientWidth = std::max(0, width - insets.left - insets.right);
    record->clientHeight = std::max(0, height - insets.top - insets.bottom);

    if (!child) {
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if ((style & WS_THICKFRAME) != 0) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if ((style & WS_CAPTION) == 0) {
            flags |= SDL_WINDOW_BORDERLESS;
        }
        const char* sdlTitle = title != nullptr ? title : "";
        // SDL needs a size of at least 1 by 1, even for an empty client area.
        const int w = std::max(1, record->clientWidth);
        const int h = std::max(1, record->clientHeight);
        // A GL-capable window serves both renderers; fall back when the system has no GL. An owned
        // window (a dialog) is drawn by this layer in software and never needs GL.
        if (s.glWindows && parent == nullptr) {
            record->sdl = SDL_CreateWindow(sdlTitle, record->clientX, record->clientY, w, h,
                                           flags | SDL_WINDOW_OPENGL);
        }
        if (record->sdl == nullptr) {
            record->sdl = SDL_CreateWindow(sdlTitle, record->clientX, record->clientY, w, h, flags);
        }
        // Both attempts failed: the record is dropped before it counts towards its class.
        if (record->sdl == nullptr) {
            std::fprintf(stderr, "window: %s\n", SDL_GetError());
            return nullptr;
        }
        record->sdlId = SDL_GetWindowID(record->sdl);
    }

    const HWND hwnd = ToHandle(record->id);
    cls->second.windows += 1;
    // Registered before WM_CREATE, so the procedure can already use the handle with every function
    // here.
    s.windows.emplace(record->id, std::move(record));

    CREATESTRUCT create{param, parent, height, width, y, x, style, title, className};
    // A procedure that refuses creation with -1 gets the window destroyed, so it also sees
    // WM_DESTROY and WM_NCDESTROY.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed the window itself while handling WM_CREATE.
    if (!IsWindow(hwnd)) {
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0) {
        ShowWindow(hwnd, SW_SHOW);
    }
    // Schedules the first paint, either of this window or of the top-level window holding it.
    InvalidateRect(hwnd);
    return hwnd;
}

namespace {
void ContentChanged(HWND hwnd);
} // namespace

bool DestroyWindow(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    // A repeat call from inside the destruction, for example from WM_DESTROY, succeeds without
    // doing the work twice.
    if (record->destroying) {
        return false;
    }
    record->destroying = true;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // Handles are gathered first because each destruction erases from the map being walked. Owned
    // top-level windows are included as well as WS_CHILD ones, and each goes through the full
    // sequence, so descendants hear WM_DESTROY after their parent and WM_NCDESTROY before it.
    std::vector<HWND> children;
    for (auto& entry : S().windows) {
        if (entry.second->parent == hwnd) {
            children.push_back(ToHandle(entry.first));
        }
    }
    for (HWND childHandle : children) {
        DestroyWindow(childHandle);
    }
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);

    State& s = S();
    // Looked up again, because the handlers above may have changed the map.
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == s.windows.end()) {
        return false;
    }
    const bool wasForeground = s.foreground == hwnd;
    if (wasForeground) {
        s.foreground = nullptr;
    }
    if (s.focus == hwnd) {
        s.focus = nullptr;
    }
    if (s.capture == hwnd) {
        s.capture = nullptr;
    }
    const bool child = (it->second->style & WS_CHILD) != 0;
    const HWND parent = it->second->parent;
    // A child leaving changes what its parent shows. A top-level window drops its input context
    // and any paint waiting for it.
    if (child) {
        ContentChanged(parent);
    } else {
        internal::ForgetInputContext(hwnd);
        internal::ForgetPaint(hwnd);
    }
    if (it->second->sdl != nullptr) {
        // SDL2 leaves a window's renderer, with its textures and frame surface, behind when the
        // window goes; whoever made it can no longer release it safely afterwards.
        if (SDL_Renderer* renderer = SDL_GetRenderer(it->second->sdl)) {
            SDL_DestroyRenderer(renderer);
        }
        SDL_DestroyWindow(it->second->sdl);
    }
    auto cls = s.classes.find(it->second->className);
    if (cls != s.classes.end()) {
        cls->second.windows -= 1;
    }
    // The record is freed only now, after every message that could still reach its procedure.
    s.windows.erase(it);
    // As with the system, closing an owned window gives the activation back to its owner.
    if (!child && wasForeground) {
        if (WindowRecord* owner = Find(parent)) {
            // Only a visible owner takes the activation back.
            if (owner->visible) {
                Activate(*owner);
            }
        }
    }
    return false;
}

bool IsWindow(HWND hwnd)
{
    return Find(hwnd) != nullptr;
}

bool ShowWindow(HWND hwnd, int command)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return false;
    }
    // Returns whether the window was visible before, whatever the command.
    const bool wasVisible = record->visible;
    SDL_Window* sdl = record->sdl;
    bool activate = true;
    // Every command marks the window for painting, hiding included.
    InvalidateRect(hwnd);
    switch (command) {
    case SW_HIDE:
        record->visible = false;
        if (sdl != nullptr) {
            SDL_HideWindow(sdl);
        }
        if (S().foreground == hwnd) {
            S().foreground = nullptr;
        }
        // No message tells the window that it lost the foreground.
        return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    // Minimising shows the window but does not activate it.
    case SW_SHOWMINNOACTIVE:
        record->visible = true;
        if (sdl != nullptr) {
            SDL_ShowWindow(sdl);
            SDL_MinimizeWindow(sdl);
        }
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        record->visible = true;
        if (sdl != nullptr) {
            SDL_ShowWindow(sdl);
            SDL_MaximizeWindow(sdl);
        }
        break;
    case SW_RESTORE:
        record->visible = true;
        if (sdl != nullptr) {
            SDL_ShowWindow(sdl);
            SDL_RestoreWindow(sdl);
        }
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // These commands show without activating; any other command shows and activates, though
        // for a child Activate does nothing.
        activate = false;
        [[fallthrough]];
    default:
        record->visible = true;
        if (sdl != nullptr) {
            SDL_ShowWindow(sdl);
        }
        break;
    }
    if (activate) {
        Activate(*record);
    }
    return wasVisible;
}

// x, y, width and height are outer values, converted through the frame insets as in CreateWindow;
// for a child they are in the parent's client coordinates. SWP_NOMOVE and SWP_NOSIZE keep the
// stored values. Returns true only for an unknown window.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, uint32_t flags)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    const Insets insets = FrameInsets(record->style);
    const int newX = (flags & SWP_NOMOVE) != 0 ? record->clientX : x + insets.left;
    const int newY = (flags & SWP_NOMOVE) != 0 ? record->clientY : y + insets.top;
    const int newWidth = (flags & SWP_NOSIZE) != 0 ? record->clientWidth : std::max(0, width - insets.left - insets.right);
    const int newHeight = (flags & SWP_NOSIZE) != 0 ? record->clientHeight : std::max(0, height - insets.top - insets.bottom);
    const bool moved = newX != record->clientX || newY != record->clientY;
    const bool sized = newWidth != record->clientWidth || newHeight != record->clientHeight;
    record->clientX = newX;
    record->clientY = newY;
    record->clientWidth = newWidth;
    record->clientHeight = newHeight;
    // A new frame alone can change what is drawn, so it invalidates even without a size change.
    if (sized || (flags & SWP_FRAMECHANGED) != 0) {
        record->invalid = true;
    }

    if (SDL_Window* sdl = record->sdl) {
        if ((flags & SWP_FRAMECHANGED) != 0) {
            ApplySdlStyle(*record);
        }
        if (sized) {
            SDL_SetWindowSize(sdl, std::max(1, newWidth), std::max(1, newHeight));
        }
        if (moved) {
            SDL_SetWindowPosition(sdl, newX, newY);
        }
        // Of the z-order requests, only topmost and not-topmost reach SDL; other insertAfter
        // values are ignored.
        if ((flags & SWP_NOZORDER) == 0) {
            if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                SDL_SetWindowAlwaysOnTop(sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
            }
        }
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(hwnd, SW_HIDE);
    }
    // A child moving also uncovers or covers part of its parent, so the parent is painted again
    // too.
    if (sized || moved) {
        InvalidateRect(hwnd);
        if ((record->style & WS_CHILD) != 0) {
            InvalidateRect(record->parent);
        }
    }
    if (sized) {
        // WM_SIZE is sent before WM_MOVE. Its handler may destroy the window, so WM_MOVE checks
        // again.
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(newWidth, newHeight));
    }
    if (moved && IsWindow(hwnd)) {
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(newX, newY));
    }
    return false;
}

bool SetWindowStyle(HWND hwnd, uint32_t style)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    // The client area (the SDL window) stays; the frame shows once SetWindowPos says
    // SWP_FRAMECHANGED, as with the system.
    record->style = style & ~(WS_VISIBLE | WS_MAXIMIZE);
    // A maximised window switched to another style (a game going full screen) is maximised no
    // longer: a size change reported after it must not read as a second maximise.
    if (record->sizeKind == SIZE_MAXIMIZED && (style & WS_MAXIMIZE) == 0) {
        record->sizeKind = SIZE_RESTORED;
        if (record->sdl != nullptr) {
            SDL_RestoreWindow(record->sdl);
        }
    }
    return false;
}

uint32_t GetWindowStyle(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return 0;
    }
    // Visible and maximised are not stored in the style but reported from state, so the bits
    // SetWindowStyle strips come back here.
    return record->style | (record->visible ? WS_VISIBLE : 0) | (record->sizeKind == SIZE_MAXIMIZED ? WS_MAXIMIZE : 0);
}

bool SetWindowText(HWND hwnd, const char* text)
{
    if (Find(hwnd) == nullptr) {
        return true;
    }
    // The text goes through the procedure; only DefWindowProc's handling stores it and sets the
    // SDL window title. Returns true only for an unknown window.
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
    return false;
}

int GetWindowText(HWND hwnd, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // Emptied first, so a procedure that ignores WM_GETTEXT leaves an empty string rather than old
    // contents.
    buffer[0] = '\0';
    if (Find(hwnd) == nullptr) {
        return 0;
    }
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd)
{
    return Find(hwnd) != nullptr ? static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

HWND GetParent(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr ? record->parent : nullptr;
}

std::vector<HWND> GetChildWindows(HWND parent)
{
    std::vector<uintptr_t> ids;
    for (auto& entry : S().windows) {
        // Only WS_CHILD windows count; owned top-level windows are not children, and a null parent
        // has none.
        if (entry.second->parent == parent && parent != nullptr && (entry.second->style & WS_CHILD) != 0) {
            ids.push_back(entry.first);
        }
    }
    // Handles grow with every window made, so their order is the order of creation.
    std::sort(ids.begin(), ids.end());
    std::vector<HWND> children;
    for (const uintptr_t id : ids) {
        children.push_back(ToHandle(id));
    }
    return children;
}

bool IsWindowVisible(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr && record->visible;
}

std::string GetClassName(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr ? record->className : std::string();
}

int GetDlgCtrlID(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr ? record->controlId : 0;
}

WNDPROC GetWindowProc(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr ? record->proc : nullptr;
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc)
{
    WindowRecord* record = Find(hwnd);
    // A null procedure is refused: the call returns null and leaves the old procedure in place.
    if (record == nullptr || proc == nullptr) {
        return nullptr;
    }
    const WNDPROC previous = record->proc;
    record->proc = proc;
    return previous;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // A null procedure makes the call return 0.
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

HWND SetFocus(HWND hwnd)
{
    State& s = S();
    // An unknown window is refused; null clears the focus.
    if (hwnd != nullptr && Find(hwnd) == nullptr) {
        return nullptr;
    }
    const HWND previous = s.focus;
    if (previous == hwnd) {
        return previous;
    }
    s.focus = hwnd;
    // The focus changes before either message goes out, and the old window hears WM_KILLFOCUS only
    // if it still exists.
    if (Find(previous) != nullptr) {
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // The old window's handler may have moved the focus on; only the window that has it hears.
    if (hwnd != nullptr && s.focus == hwnd) {
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND GetFocus()
{
    return S().focus;
}

HWND SetCapture(HWND hwnd)
{
    const HWND previous = S().capture;
    // An unknown handle clears the capture. The previous holder gets no message, here or in
    // ReleaseCapture.
    S().capture = Find(hwnd) != nullptr ? hwnd : nullptr;
    return previous;
}

bool ReleaseCapture()
{
    S().capture = nullptr;
    return false;
}

HWND GetCapture()
{
    return S().capture;
}

namespace {

// Something inside the window changed: its paint count and those of its parents go up, and
// the top-level window holding it is painted again.
void ContentChanged(HWND hwnd)
{
    HWND topLevel = hwnd;
    // The walk starts at hwnd itself and stops at the first top-level window: a button in a dialog
    // raises both counts and schedules the dialog.
    for (WindowRecord* record = Find(hwnd); record != nullptr; record = Find(record->parent)) {
        record->paintCount += 1;
        topLevel = ToHandle(record->id);
        if ((record->style & WS_CHILD) == 0) {
            break;
        }
    }
    // An unknown hwnd is scheduled as given; PaintPendingWindows skips anything that is not
    // visible.
    internal::SchedulePaint(topLevel);
}

} // namespace

void InvalidateRect(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return;
    }
    record->invalid = true;
    if ((record->style & WS_CHILD) != 0) {
        // A child's change has to be redrawn as part of its top-level window's buffer.
        ContentChanged(hwnd);
    } else {
        // A top-level window that lost its contents is shown again; nothing in it changed.
        internal::SchedulePaint(hwnd);
    }
}

// Returns 0 for an unknown window; live windows start at 1.
uint32_t GetWindowPaintCount(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr ? record->paintCount : 0;
}

bool GetWindowRect(HWND hwnd, RECT& rect)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    // The outer rectangle in screen coordinates, for children as well.
    rect = OuterRect(*record, true);
    return false;
}

bool GetClientRect(HWND hwnd, RECT& rect)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    // Client coordinates always start at (0, 0).
    rect = RECT{0, 0, record->clientWidth, record->clientHeight};
    return false;
}

bool ClientToScreen(HWND hwnd, POINT& point)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    // Returns true for an unknown window and leaves the point as it was; the sums wrap instead of
    // overflowing.
    const POINT origin = ClientOrigin(*record);
    point.x = WrapAdd(point.x, origin.x);
    point.y = WrapAdd(point.y, origin.y);
    return false;
}

bool ScreenToClient(HWND hwnd, POINT& point)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    const POINT origin = ClientOrigin(*record);
    point.x = WrapAdd(point.x, -static_cast<int64_t>(origin.x));
    point.y = WrapAdd(point.y, -static_cast<int64_t>(origin.y));
    return false;
}

// Grows a client rectangle to the outer one that CreateWindow and SetWindowPos expect: {0, 0, 640,
// 480} with a thick frame and full caption becomes {-8, -31, 648, 488}.
void AdjustWindowRect(RECT& rect, uint32_t style)
{
    const Insets insets = FrameInsets(style);
    rect.left -= insets.left;
    rect.top -= insets.top;
    rect.right += insets.right;
    rect.bottom += insets.bottom;
}

bool SetProp(HWND hwnd, const char* name, void* value)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr || name == nullptr) {
        return true;
    }
    // The name is copied into the key, while the value is stored as given and not freed here.
    // Setting a name again replaces its value.
    record->props[name] = value;
    return false;
}

void* GetProp(HWND hwnd, const char* name)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr || name == nullptr) {
        return nullptr;
    }
    auto it = record->props.find(name);
    return it == record->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, const char* name)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr || name == nullptr) {
        return nullptr;
    }
    auto it = record->props.find(name);
    if (it == record->props.end()) {
        return nullptr;
    }
    void* value = it->second;
    record->props.erase(it);
    return value;
}

// A device context is the window handle itself, so it needs no release and stops resolving once
// the window is destroyed; WindowFromDC undoes the cast.
HDC GetDC(HWND hwnd)
{
    return IsWindow(hwnd) ? reinterpret_cast<HDC>(hwnd) : nullptr;
}

void ReleaseDC(HWND, HDC)
{
}

HWND WindowFromDC(HDC hdc)
{
    const HWND hwnd = reinterpret_cast<HWND>(hdc);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

SDL_Window* GetSdlWindow(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    return record != nullptr ? record->sdl : nullptr;
}

bool GetUpdateRect(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    // Only a flag: InvalidateRect, size and frame changes, and exposure set it, and ValidateRect
    // clears it. There is no rectangle behind it.
    return record != nullptr && record->invalid;
}

void ValidateRect(HWND hwnd)
{
    if (WindowRecord* record = Find(hwnd)) {
        record->invalid = false;
    }
}

void SetGlWindows(bool enabled)
{
    // Only windows created afterwards are affected.
    S().glWindows = enabled;
}

bool GetGlWindows()
{
    return S().glWindows;
}

HWND GetForegroundWindow()
{
    return S().foreground;
}

bool SetForegroundWindow(HWND hwnd)
{
    WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return true;
    }
    // For a child, Activate does nothing, but the call still reports success.
    Activate(*record);
    return false;
}

bool HasDesktop()
{
    // A simulated desktop counts without starting video.
    if (S().simulatedWidth > 0) {
        return true;
    }
    if (StartVideo()) {
        return true;
    }
    const char* named = SDL_GetCurrentVideoDriver();
    std::string driver = named != nullptr ? named : "";
    std::transform(driver.begin(), driver.end(), driver.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "evdev" is the dummy driver reading input devices.
    return driver != "offscreen" && driver != "dummy" && driver != "evdev";
}

void SimulateDesktop(int width, int height)
{
    // A size of zero or below in either dimension switches simulation off.
    const bool simulated = width > 0 && height > 0;
    S().simulatedWidth = simulated ? width : 0;
    S().simulatedHeight = simulated ? height : 0;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        // The order is: a simulated desktop, then 0 if video cannot start, then the fixed headless
        // size, then the desktop mode of the first display.
        if (S().simulatedWidth > 0) {
            return index == SM_CXSCREEN ? S().simulatedWidth : S().simulatedHeight;
        }
        if (StartVideo()) {
            return 0;
        }
        if (!HasDesktop()) {
            // Named here rather than taken from the driver, so that a game as large as the
            // screen (WIDTH=0) has the same size in every headless run.
            return index == SM_CXSCREEN ? kHeadlessScreenWidth : kHeadlessScreenHeight;
        }
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            return 0;
        }
        return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    case SM_SWAPBUTTON:
        return AreMouseButtonsSwapped() ? 1 : 0;
    default:
        return 0;
    }
}

// --- messages ----------------------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // Calls the procedure at once, outside the queue, and may re-enter this layer; an unknown
    // window, or one without a procedure, answers 0.
    WindowRecord* record = Find(hwnd);
    if (record == nullptr || record->proc == nullptr) {
        return 0;
    }
    return record->proc(hwnd, message, wParam, lParam);
}

bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // A null handle is allowed and queued as it is; DispatchMessage then answers it with 0.
    if (hwnd != nullptr && Find(hwnd) == nullptr) {
        return true;
    }
    Post(hwnd, message, wParam, lParam);
    return false;
}

void PostQuitMessage(int exitCode)
{
    // A later call before WM_QUIT is taken replaces the exit code.
    S().quitPending = true;
    S().quitCode = exitCode;
}

bool PeekMessage(MSG& message, uint32_t removeFlags)
{
    State& s = S();
    // Queued messages first, so that a burst of input cannot hold back what is already posted.
    if (s.queue.empty()) {
        // SDL is pumped only when the queue is empty.
        PumpEvents();
    }
    if (!s.queue.empty()) {
        message = s.queue.front();
        if ((removeFlags & PM_REMOVE) != 0) {
            s.queue.pop_front();
            // Only a removed message is passed on to the input method bookkeeping.
            internal::TakeImeMessage(message);
        }
        return true;
    }
    // Nothing waits: what changed is painted now, as the system paints when a queue runs dry.
    internal::PaintPendingWindows();
    if (!s.queue.empty()) {
        // Painting may post messages; they are returned before any quit.
        return PeekMessage(message, removeFlags);
    }
    if (s.quitPending) {
        // The exit code is sign-extended into wParam, so -1 reads back as -1 when cast to a signed
        // value. Without PM_REMOVE the quit stays pending.
        message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(s.quitCode)), 0};
        if ((removeFlags & PM_REMOVE) != 0) {
            s.quitPending = false;
        }
        return true;
    }
    return false;
}

bool IsCloseRequested(HWND hwnd)
{
    const WindowRecord* record = Find(hwnd);
    if (record == nullptr) {
        return false;
    }
    for (const MSG& message : S().queue) {
        // Messages of children count for their top-level window.
        if (TopLevel(message.hwnd) != hwnd) {
            continue;
        }
        if (message.message == WM_CLOSE || message.message == WM_DESTROY ||
            (message.message == WM_SYSKEYDOWN && message.wParam == static_cast<WPARAM>(VK_F4))) {
            return true;
        }
    }
    if (!S().videoStarted || record->sdl == nullptr) {
        return false;
    }
    // Events the system delivered since the queue was last read wait outside SDL's queue until
    // they are pumped into it; pumping only moves them there.
    SDL_PumpEvents();
    // Only the first 128 events of each kind are looked at, and nothing is removed from SDL's
    // queue.
    SDL_Event events[128];
    const int windowEvents = SDL_PeepEvents(events, 128, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < windowEvents; ++i) {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == record->sdlId) {
            return true;
        }
    }
    // Alt+F4 among the keys waiting, Alt and Control followed as taking the keys would follow them.
    bool alt = GetAsyncKeyState(VK_MENU) < 0;
    bool control = GetAsyncKeyState(VK_CONTROL) < 0;
    const int keys = SDL_PeepEvents(events, 128, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP);
    for (int i = 0; i < keys; ++i) {
        const SDL_KeyboardEvent& key = events[i].key;
        const bool down = key.type == SDL_KEYDOWN;
        const int code = GenericVirtualKey(VirtualKeyFromSdl(key.keysym.scancode, key.keysym.sym));
        if (code == VK_MENU) {
            alt = down;
        } else if (code == VK_CONTROL) {
            control = down;
        } else if (down && code == VK_F4 && alt && !control && TargetWindow(key.windowID) == hwnd) {
            return true;
        }
    }
    return false;
}

bool GetMessage(MSG& message)
{
    // Each empty round waits at most 100 ms, so pending paints and a quit are noticed within that
    // time even when no event arrives. Returns false only for WM_QUIT.
    while (!PeekMessage(message, PM_REMOVE)) {
        // Nothing can arrive without SDL; answering as the end keeps a caller from spinning.
        if (StartVideo()) {
            message = MSG{nullptr, WM_QUIT, 0, 0};
            return false;
        }
        SDL_WaitEventTimeout(nullptr, 100);
    }
    return message.message != WM_QUIT;
}

void TranslateMessage(const MSG& message)
{
    if (message.message != WM_KEYDOWN) {
        return;
    }
    switch (message.wParam) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
        // Pushed to the front so the character is the very next message, ahead of anything already
        // queued; printable characters come from text input instead.
        S().queue.push_front(MSG{message.hwnd, WM_CHAR, message.wParam, message.lParam});
        break;
    default:
        break;
    }
}

LRESULT DispatchMessage(const MSG& message)
{
    return SendMessage(message.hwnd, message.message, message.wParam, message.lParam);
}

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT: {
        WindowRecord* record = Find(hwnd);
        if (record == nullptr) {
            return 0;
        }
        // The procedure's string is copied, so the caller may free it afterwards. Returns 1
        // whether or not there is an SDL window to title.
        record->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        if (record->sdl != nullptr) {
            SDL_SetWindowTitle(record->sdl, record->text.c_str());
        }
        return 1;
    }
    case WM_GETTEXT: {
        WindowRecord* record = Find(hwnd);
        char* buffer = reinterpret_cast<char*>(lParam);
        if (record == nullptr || buffer == nullptr || wParam == 0) {
            return 0;
        }
        // The length is in bytes and leaves room for the terminator. For "a\xC3\xA9" and a buffer
        // of 3, length starts at 2, lands on the continuation byte 0xA9 and steps back to 1, so
        // only "a" is copied. The return value excludes the terminator.
        size_t length = std::min<size_t>(record->text.size(), wParam - 1);
        // Never half a character: a cut lands on the start of one.
        while (length > 0 && length < record->text.size() &&
               (static_cast<unsigned char>(record->text[length]) & 0xC0u) == 0x80u) {
            --length;
        }
        record->text.copy(buffer, length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    case WM_GETTEXTLENGTH: {
        WindowRecord* record = Find(hwnd);
        // Counted in bytes, not characters.
        return record != nullptr ? static_cast<LRESULT>(record->text.size()) : 0;
    }
    case WM_IME_COMPOSITION:
        // A window that does not take the composition itself gets its result as typed characters.
        if ((lParam & GCS_RESULTSTR) != 0) {
            const HIMC context = ImmGetContext(hwnd);
            const int32_t length = ImmGetCompositionString(context, GCS_RESULTSTR, nullptr, 0);
            if (length > 0) {
                // The string keeps its own terminator after length bytes, which the decoding loop
                // below relies on.
                std::string text(static_cast<size_t>(length), '\0');
                ImmGetCompositionString(context, GCS_RESULTSTR, text.data(), static_cast<uint32_t>(length));
                for (const char* p = text.c_str(); *p != '\0';) {
                    const uint32_t code = NextCodePoint(p);
                    // Each character is sent at once rather than queued. A handler may destroy the
                    // window, after which the remaining characters are dropped.
                    if (code >= 0x20 && code != 0x7F && IsWindow(hwnd)) {
                        SendMessage(hwnd, WM_CHAR, code, 1);
                    }
                }
            }
            ImmReleaseContext(hwnd, context);
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == static_cast<WPARAM>(VK_F4)) {
            // A window that passes Alt+F4 here closes its top-level window; the default handling
            // of WM_CLOSE destroys it.
            SendMessage(TopLevel(hwnd), WM_CLOSE, 0, 0);
        }
        return 0;
    default:
        return 0;
    }
}

// --- cursor ------------------------------------------------------------------------------------

bool GetCursorPos(POINT& point)
{
    // The position last tracked from events or set here; the system is not asked.
    point = S().cursor;
    return false;
}

bool SetCursorPos(int x, int y)
{
    S().cursor = POINT{x, y};
    if (S().videoStarted) {
        // Not every video driver can move the pointer; the position is kept either way.
        SDL_WarpMouseGlobal(x, y);
    }
    return false;
}

// --- message boxes -----------------------------------------------------------------------------

namespace {

// The box itself; where none can be shown the text goes to stderr unless the caller has written
// it there already.
int ShowBox(HWND owner, const std::string& body, const std::string& title, uint32_t type, bool written)
{
    // A hook replaces both the box and the stderr fallback.
    if (S().messageBoxHook) {
        return S().messageBoxHook(owner, body, title, type);
    }
    std::vector<SDL_MessageBoxButtonData> buttons;
    const uint32_t enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    const uint32_t escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    // The low four bits pick the buttons and the next four the icon; anything else gives a single
    // OK and an information box.
    switch (type & 0x0Fu) {
    case MB_OKCANCEL:
        buttons = {{enter, IDOK, "OK"}, {escape, IDCANCEL, "Cancel"}};
        break;
    case MB_YESNO:
        buttons = {{enter, IDYES, "Yes"}, {escape, IDNO, "No"}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{enter, IDYES, "Yes"}, {0, IDNO, "No"}, {escape, IDCANCEL, "Cancel"}};
        break;
    default:
        // The lone OK button answers both Enter and Escape.
        buttons = {{enter | escape, IDOK, "OK"}};
        break;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & 0xF0u) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
    }
    if (!DesktopShowsBoxes()) {
        if (!written) {
            WriteBoxText(body, title);
        }
        return 0;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = GetSdlWindow(TopLevel(owner));
    data.title = title.c_str();
    data.message = body.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = 0;
    // An SDL failure is handled like having no desktop: the text goes to stderr and 0, which is no
    // button id, comes back.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        if (!written) {
            WriteBoxText(body, title);
        }
        return 0;
    }
    // Closing the box without a button counts as its escape button.
    if (pressed < 0) {
        pressed = buttons.back().buttonid;
    }
    return pressed;
}

} // namespace

int MessageBox(HWND owner, const char* text, const char* caption, uint32_t type)
{
    // A null text or caption counts as empty.
    return ShowBox(owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type, false);
}

int MessageBoxLogged(HWND owner, const char* text, const char* caption, uint32_t type)
{
    const std::string body = text != nullptr ? text : "";
    const std::string title = caption != nullptr ? caption : "";
    // A box may wait for ever (nobody at the desktop, a box behind the window): the log gets the
    // text before it opens.
    WriteBoxText(body, title);
    return ShowBox(owner, body, title, type, true);
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    S().messageBoxHook = std::move(hook);
}

void ShutdownWindowing()
{
    State& s = S();
    // Top-level windows go first, so their children and owned windows are destroyed with them, in
    // order.
    std::vector<HWND> topLevel;
    for (auto& entry : s.windows) {
        if ((entry.second->style & WS_CHILD) == 0) {
            topLevel.push_back(ToHandle(entry.first));
        }
    }
    for (HWND hwnd : topLevel) {
        DestroyWindow(hwnd);
    }
    // Children of parents that are gone.
    while (!s.windows.empty()) {
        DestroyWindow(ToHandle(s.windows.begin()->first));
    }
    // The handle counter, the message box hook and a simulated desktop are left as they are.
    s.classes.clear();
    s.queue.clear();
    s.quitPending = false;
    s.quitCode = 0;
    s.foreground = nullptr;
    s.focus = nullptr;
    s.capture = nullptr;
    s.cursor = POINT{0, 0};
    s.glWindows = true;
    internal::ResetInputContexts();
    internal::ResetPaint();
    ResetKeyStates();
    SwapMouseButton(false);
    if (s.videoStarted) {
        // Video is stopped last, after every SDL window has been destroyed.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        s.videoStarted = false;
    }
}

namespace internal {

// Exposes TopLevel to the rest of the layer.
HWND TopLevelOf(HWND hwnd)
{
    return TopLevel(hwnd);
}

} // namespace internal

} // namespace vordane::platform
