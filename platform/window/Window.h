#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
bool SetWindowStyle(HWND hwnd, uint32_t style);
uint32_t GetWindowStyle(HWND hwnd);
bool SetWindowText(HWND hwnd, const char* text);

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

// SM_CXSCREEN / SM_CYSCREEN: the primary display's size in pixels; SM_SWAPBUTTON: the mouse
// buttons are swapped. 0 for anything else, or when the video subsystem cannot start.
int GetSystemMetrics(int index);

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
// As MessageBox, for failures a log must hold: the text reaches stderr once whether or not a
// box was shown.
int MessageBoxLogged(HWND owner, const char* text, const char* caption, uint32_t type);
// Replaces the box by a function (tests, headless runs); an empty function restores the box.
using MessageBoxHook = std::function<int(HWND owner, const std::string& text, const std::string& caption, uint32_t type)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Destroys every window, forgets every class and queued message and stops the video subsystem
// (program end; tests start afresh with it).
void ShutdownWindowing();

} // namespace vordane::platform
