#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/WindowTypes.h"

struct SDL_Window;

// The windowing layer: window classes and windows over SDL2, the posted-message queue with
// peek/dispatch, default handling, message boxes and the cursor. One thread calls all of it.
//
// Text given to these functions (titles, message boxes) is UTF-8; callers convert game text first.
// The video subsystem starts on first use. Headless runs set SDL_VIDEODRIVER=offscreen before that.
//
// Conventions of this layer: a bool result of an operation that can fail is true on failure;
// PeekMessage and GetMessage answer as the system's do (see below).
namespace vordane::platform {

// --- window classes ----------------------------------------------------------------------------
// Fails when the name is empty, no procedure is given or the name is already registered.
bool RegisterClass(const WNDCLASS& windowClass);
// Fails when the class is not registered or a window of the class still exists.
bool UnregisterClass(const char* className);

// --- windows -----------------------------------------------------------------------------------
// x, y, width and height are the outer rectangle (frame included, see AdjustWindowRect): in
// screen coordinates for a top-level window, in the parent's client coordinates for a child
// (WS_CHILD), which is a window of this layer only, without an SDL window. The class's procedure
// gets WM_CREATE with a CREATESTRUCT whose lpCreateParams is param; a result of -1 from it
// cancels the creation. WS_VISIBLE shows the window. Returns null on failure.
HWND CreateWindow(const char* className, const char* title, uint32_t style, int x, int y,
                  int width, int height, HWND parent, void* param);
// The same for a control: a child window with its identifier, which tells the controls of one
// parent apart in WM_COMMAND. The classes "EDIT" and "BUTTON" are this layer's own controls
// (see Controls.cpp); they need no registration.
HWND CreateWindow(const char* className, const char* title, uint32_t style, int x, int y,
                  int width, int height, HWND parent, int id, void* param);
// Sends WM_DESTROY, destroys the children, sends WM_NCDESTROY and frees the handle. Messages
// still queued for it are dropped when dispatched.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Shows, hides, maximises, minimises or restores; showing a top-level window activates it unless
// the command says otherwise. Returns whether the window was visible before.
bool ShowWindow(HWND hwnd, int command);
// Moves and sizes to the outer rectangle (x, y, width, height) under the window's current style.
// A change of size sends WM_SIZE (SIZE_RESTORED), a change of position WM_MOVE.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, uint32_t flags);
// The style of a maximised window holds WS_MAXIMIZE; a style set without it ends the maximised
// state, as with the system, so that later size changes are plain (SIZE_RESTORED) ones.
bool SetWindowStyle(HWND hwnd, uint32_t style);
uint32_t GetWindowStyle(HWND hwnd);
// WM_SETTEXT: by default the window keeps the text as its title (a top-level window shows it in
// its caption). Controls keep their contents so.
bool SetWindowText(HWND hwnd, const char* text);
// WM_GETTEXT into buffer (size bytes with the terminator); the bytes copied without it. A text
// is never cut inside a UTF-8 character.
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);

// The parent given at creation (the owner of a top-level window); null for none.
HWND GetParent(HWND hwnd);
// The direct children, in the order they were made: later ones lie on top.
std::vector<HWND> GetChildWindows(HWND parent);
bool IsWindowVisible(HWND hwnd);
// The class name the window was made with; "" for an invalid handle.
std::string GetClassName(HWND hwnd);
// The identifier a control was made with; 0 for other windows.
int GetDlgCtrlID(HWND hwnd);

// Subclassing: the procedure that messages of the window reach. SetWindowProc returns the
// previous one (null for an invalid window or procedure), which the new one passes messages on
// to with CallWindowProc.
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// The keyboard focus. Key, character and input-method messages of a top-level window go to its
// focus window when that lies inside it (a control), else to the top-level window itself.
// SetFocus sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new window and returns the old
// one; a null handle leaves no window with the focus. A destroyed window loses it.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Mouse messages go to the capture window, wherever the pointer is, until it is released.
// Otherwise they go to the deepest visible child under the pointer, in its own client
// coordinates.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

// Outer rectangle in screen coordinates; client rectangle as (0, 0, width, height).
bool GetWindowRect(HWND hwnd, RECT& rect);
bool GetClientRect(HWND hwnd, RECT& rect);
bool ClientToScreen(HWND hwnd, POINT& point);
bool ScreenToClient(HWND hwnd, POINT& point);
// Grows a client rectangle to the outer rectangle of a window of that style (no menu).
void AdjustWindowRect(RECT& rect, uint32_t style);

// Named properties of a window (pointer values).
bool SetProp(HWND hwnd, const char* name, void* value);
void* GetProp(HWND hwnd, const char* name);
void* RemoveProp(HWND hwnd, const char* name);

// The window's device context: a handle standing for the window's drawing surface.
HDC GetDC(HWND hwnd);
void ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);

// The SDL window behind one of our top-level windows, for presenting frames (software frame
// buffer, GL context). Null for child windows and invalid handles. The SDL window lives until
// DestroyWindow.
SDL_Window* GetSdlWindow(HWND hwnd);

// Whether the window's client area has lost what was last shown in it and must be painted again:
// true from its creation until something is presented in it (ValidateRect), and again once the
// system uncovers, shows or resizes it (or InvalidateRect). Always the whole client area.
bool GetUpdateRect(HWND hwnd);
void InvalidateRect(HWND hwnd);
// What was presented now covers the whole client area.
void ValidateRect(HWND hwnd);

// Whether top-level windows made from now on can take a GL context (true at start). Making such
// a window loads the system's GL libraries, tens of megabytes with a software rasteriser, so a
// program that will draw in software turns this off before it makes its window.
void SetGlWindows(bool enabled);
bool GetGlWindows();

// The window that has the keyboard focus: the last top-level window shown or activated, or the
// one SDL reports focused. Null when another program has it.
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND hwnd);

// SM_CXSCREEN / SM_CYSCREEN: the primary display's size in pixels (1024 x 768 without a
// desktop, see HasDesktop); SM_SWAPBUTTON: the mouse buttons are swapped. 0 for anything else, or
// when the video subsystem cannot start.
int GetSystemMetrics(int index);
// Whether windows are shown on a screen of the system's: a desktop. The drivers that only draw
// into memory (offscreen, dummy) have none, so no window is too large for them; their screen size
// above is nominal. True when the video subsystem cannot start: nothing is known of the screen.
bool HasDesktop();
// For tests: whatever the video driver, the screen is taken for a desktop of width x height
// (GetSystemMetrics and HasDesktop say so); 0 x 0 ends the pretence. ShutdownWindowing keeps it.
void SimulateDesktop(int width, int height);

// --- painting --------------------------------------------------------------------------------
// Painting is drawn by this layer into memory: the window gets WM_ERASEBKGND with its device
// context, the controls among it and its children draw themselves (asking their parent for
// colours with WM_CTLCOLOR...), children on top of their parent. A top-level window that holds
// controls directly is painted and shown by this layer itself whenever the message queue runs
// dry after something in it changed. Any other window is shown by its owner (the game window
// by its renderer), who paints its child windows with PaintWindow.

// InvalidateRect (above) of a child window marks it as changed: its paint count and those of
// its parents go up, and the top-level window holding it is painted again. A top-level window's
// own count goes up only when something inside it changes (a child made, changed, shown,
// hidden or destroyed).
// Goes up whenever the window or anything inside it changes; 0 for an invalid handle.
uint32_t GetWindowPaintCount(HWND hwnd);
// Paints the window and its visible children into 32-bit B, G, R, A pixels (rows pitch bytes
// apart), the window's client area at (0, 0) and clipped to width x height. Pixels the window
// does not paint keep their values; painted ones get alpha 255. True on failure.
bool PaintWindow(HWND hwnd, uint8_t* pixels, int pitch, int width, int height);

// --- drawing (during painting) ---------------------------------------------------------------
// The system colours (COLOR_...) and brushes of them, which are never deleted.
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
// Fills a rectangle of the window's client area; only while the window is being painted (on the
// context its WM_ERASEBKGND or WM_CTLCOLOR... message carries). 0 on failure.
int FillRect(HDC hdc, const RECT& rect, HBRUSH brush);
// Text drawing state of the context while it is being painted; each returns the previous value.
int SetBkMode(HDC hdc, int mode);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);

// A font of an installed family (UTF-8 name; a missing family falls back as the font layer
// resolves it) whose cells are height pixels high (a negative height counts the same). Weight
// 700 and above is bold. Null when no font can be made.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, uint32_t italic,
                 uint32_t underline, uint32_t strikeOut, uint32_t charSet, uint32_t outputPrecision,
                 uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily, const char* face);
// Fonts only; the system brushes are not deleted. True when something was deleted.
bool DeleteObject(HFONT font);

// --- messages ----------------------------------------------------------------------------------
// Calls the window's procedure at once.
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// Queues a message; a null window makes a message for the loop itself. Fails for a stale handle.
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// The loop ends at WM_QUIT, which is delivered once every message posted before it is taken.
void PostQuitMessage(int exitCode);
// Translates pending SDL events into messages, then looks at the queue: true when a message is
// there (copied into message; taken out with PM_REMOVE). WM_QUIT comes after posted messages.
bool PeekMessage(MSG& message, uint32_t removeFlags);
// Takes the next message, waiting for one; false when it is WM_QUIT (or nothing can arrive).
bool GetMessage(MSG& message);
// Whether the top-level window was asked to close and the request waits to be taken: WM_CLOSE or
// WM_DESTROY posted to it, Alt+F4 on it, or the system's close of its SDL window (the close box,
// the window manager's Alt+F4) in SDL's queue. Only looks: nothing is taken, translated or
// dispatched, so that long work on the one thread may ask it and still leave the request to the
// message loop.
bool IsCloseRequested(HWND hwnd);
// A key press of Backspace, Tab, Enter or Escape also queues its WM_CHAR, to be taken next.
// (Printable characters arrive from SDL's text input; ASCII ones become WM_CHAR directly.)
void TranslateMessage(const MSG& message);
// Calls the procedure of the message's window; 0 for loop messages and stale handles.
LRESULT DispatchMessage(const MSG& message);
// Default handling: WM_CLOSE destroys the window; Alt+F4 (WM_SYSKEYDOWN, VK_F4) sends WM_CLOSE to
// the top-level window; everything else gives 0.
LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// --- cursor ------------------------------------------------------------------------------------
// The mouse cursor in screen coordinates, as the last mouse event or SetCursorPos left it.
bool GetCursorPos(POINT& point);
bool SetCursorPos(int x, int y);

// --- message boxes -----------------------------------------------------------------------------
// Shows a modal box (MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL with an MB_ICON* value) and
// returns the button (IDOK ...), or 0 when no box could be shown; then the text goes to stderr.
// A box is only tried on a desktop: an X11 or Wayland video driver with its display. Other
// drivers (offscreen, dummy) and a missing display never start a dialog helper.
int MessageBox(HWND owner, const char* text, const char* caption, uint32_t type);
// As MessageBox, for failures a log must hold: the text reaches stderr once, before any box
// opens, whether or not one is shown.
int MessageBoxLogged(HWND owner, const char* text, const char* caption, uint32_t type);
// Replaces the box by a function (tests, headless runs); an empty function restores the box.
using MessageBoxHook = std::function<int(HWND owner, const std::string& text, const std::string& caption, uint32_t type)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Destroys every window, forgets every class and queued message and stops the video subsystem
// (program end; tests start afresh with it).
void ShutdownWindowing();

} // namespace vordane::platform
