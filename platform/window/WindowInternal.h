#pragma once

#include <cstdint>
#include <string>

#include "platform/window/WindowTypes.h"

// What the files of the windowing layer share among themselves; nothing outside platform/window
// includes this.
namespace vordane::platform::internal {

// --- Window.cpp --------------------------------------------------------------------------------
// The top-level window holding the window (the window itself when it is top-level).
HWND TopLevelOf(HWND hwnd);

// --- Ime.cpp -----------------------------------------------------------------------------------
// SDL's composition text (UTF-8) for the window that takes keyboard input: starts, changes or,
// when empty, ends the composition by posted messages.
void TranslateTextEditing(HWND target, const char* text);
// Committed text: true when it ends a composition and was posted as its result; otherwise the
// caller posts it as typed characters.
bool TranslateCompositionResult(HWND target, const char* text);
// A composition message taken out of the queue: its strings become the context's current ones.
void TakeImeMessage(const MSG& message);
void ForgetInputContext(HWND hwnd);
void ResetInputContexts();
// Where the input method may place its own windows: the screen rectangle of the text being
// edited.
void SetTextInputArea(const RECT& screenRect);

// --- Controls.cpp ------------------------------------------------------------------------------
// "EDIT" and "BUTTON".
bool IsControlClass(const std::string& className);
// Registers the control class of that name unless it is registered; true on failure.
bool RegisterControlClass(const std::string& className);
// Draws the control into the window's paint (see Paint.cpp); its colours come from its parent.
void PaintControl(HWND hwnd);

// --- Paint.cpp ---------------------------------------------------------------------------------
// While a window is painted, its device context draws into the paint's pixels, clipped to the
// window and its parents.
int FontHeight(HFONT font);
int FontAscent(HFONT font);
// The advance of the UTF-8 text in pixels.
int TextWidth(HFONT font, const std::string& utf8);
// Draws the text with its top-left corner at (x, y) of the window's client area in the context's
// text colour, underlined when asked. Returns the x after the text.
int DrawText(HDC hdc, HFONT font, int x, int y, const std::string& utf8, bool underline);
void FillColor(HDC hdc, const RECT& rect, COLORREF color);
// A one-pixel frame; dotted draws every other pixel (the focus mark).
void FrameColor(HDC hdc, const RECT& rect, COLORREF color, bool dotted);
COLORREF GetTextColor(HDC hdc);
// Sets the context's text state to the defaults before a control asks its parent for colours.
void ResetTextState(HDC hdc);
// The top-level window changed: it is painted at the next PaintPendingWindows.
void SchedulePaint(HWND topLevel);
// The painting of top-level windows that hold controls and have changed, for the message loop
// when its queue runs dry.
void PaintPendingWindows();
// Whether the layer itself shows the top-level window (it holds controls directly).
bool PaintsItself(HWND hwnd);
void ForgetPaint(HWND hwnd);
void ResetPaint();

} // namespace vordane::platform::internal
