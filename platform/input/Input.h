#pragma once

#include <cstdint>

#include "platform/input/VirtualKeys.h"

// Keyboard and mouse-button state by virtual-key code, as the window message pump last saw it.
// SDL's own keyboard array is not moved by injected events, so the pump keeps this table from the
// very events it translates; real devices and tests therefore go through the same road.
namespace vordane::platform {

// Physical state of a key now: the high bit (0x8000, so the value is negative) while the key or
// mouse button is down, 0 otherwise. Codes outside 0..255 are never down.
int16_t GetAsyncKeyState(int virtualKey);

// Fed by the message pump. A left or right Shift, Control or Alt also moves the generic code
// (16, 17, 18), which stays down while either side is down. Codes outside 0..255 are ignored.
void SetKeyDown(int virtualKey, bool down);

// Every key up (program end, tests).
void ResetKeyStates();

// Mouse-button swap as the system setting: returns the previous setting. The key state stays
// physical; messages carry the logical button.
bool SwapMouseButton(bool swap);
bool AreMouseButtonsSwapped();

} // namespace vordane::platform
