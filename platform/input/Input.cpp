/*
 * Holds one process-wide table of which virtual keys are down, plus the mouse-swap setting, made
 * on first use by Keys(). SetKeyDown writes it and keeps the generic Shift, Control and Alt codes
 * in step with their sided codes; GetAsyncKeyState only reads it.
 */
#include "platform/input/Input.h"

#include <array>
#include <limits>

namespace vordane::platform {

namespace {

struct KeyTable {
    std::array<bool, VK_COUNT> down{};
    bool swapped = false;
};

KeyTable& Keys()
{
    static KeyTable table;
    return table;
}

bool InRange(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < VK_COUNT;
}

// The generic modifier follows its two sides.
void UpdateGeneric(int generic, int left, int right)
{
    KeyTable& keys = Keys();
    // Recomputed from both sides rather than copied from the changed key, so releasing left Shift
    // while right Shift is held leaves VK_SHIFT down.
    keys.down[generic] = keys.down[left] || keys.down[right];
}

} // namespace

int16_t GetAsyncKeyState(int virtualKey)
{
    if (!InRange(virtualKey) || !Keys().down[virtualKey]) {
        return 0;
    }
    return std::numeric_limits<int16_t>::min();  // only the high bit: down now
}

void SetKeyDown(int virtualKey, bool down)
{
    if (!InRange(virtualKey)) {
        return;
    }
    Keys().down[virtualKey] = down;
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        UpdateGeneric(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        UpdateGeneric(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        break;
    case VK_LMENU:
    case VK_RMENU:
        UpdateGeneric(VK_MENU, VK_LMENU, VK_RMENU);
        break;
    default:
        break;
    }
}

void ResetKeyStates()
{
    Keys().down.fill(false);
}

bool SwapMouseButton(bool swap)
{
    const bool previous = Keys().swapped;
    Keys().swapped = swap;
    return previous;
}

bool AreMouseButtonsSwapped()
{
    return Keys().swapped;
}

} // namespace vordane::platform
