#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/WindowTypes.h"

// The input method, over SDL's text input and text editing events. Each top-level window has one
// input context. What the player composes arrives at the window with the keyboard focus as
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_COMPSTR while composing, GCS_RESULTSTR for
// the committed text) and WM_IME_ENDCOMPOSITION; text typed without a composition arrives as
// WM_CHAR, one message per character with its Unicode value. All strings are UTF-8.
//
// The input method's own on/off switch is not visible to programs here: the open status is the
// one the program sets. SDL reports no candidate lists either; SetCandidateList stands for an
// input method that would.
namespace vordane::platform {

// The input context of the window's top-level window; null for an invalid window. Text input is
// on while a context is held.
HIMC ImmGetContext(HWND hwnd);
bool ImmReleaseContext(HWND hwnd, HIMC context);

// A change of the open status posts WM_IME_NOTIFY (IMN_SETOPENSTATUS) to the context's window.
bool ImmSetOpenStatus(HIMC context, bool open);
bool ImmGetOpenStatus(HIMC context);

// GCS_COMPSTR or GCS_RESULTSTR of the composition message taken last from the queue: the byte
// length without a buffer (or with size 0), else the bytes copied (at most size, no terminator).
// 0 for an unknown index or context.
int32_t ImmGetCompositionString(HIMC context, LPARAM index, char* buffer, uint32_t size);

// The candidate list shown now and its selection; true when none is shown.
bool ImmGetCandidateList(HIMC context, std::vector<std::string>& candidates, uint32_t& selection);
// What an input method with a candidate list reports: the list and the selected entry. Posts
// IMN_OPENCANDIDATE, IMN_CHANGECANDIDATE while one is shown, or IMN_CLOSECANDIDATE for an empty
// list, to the window with the keyboard focus of the window's top-level window.
void SetCandidateList(HWND hwnd, const std::vector<std::string>& candidates, uint32_t selection);

} // namespace vordane::platform
