#pragma once

// Translation of SDL keys into virtual-key codes (0 when the key has none).
namespace vordane::platform {

// scancode and keycode are SDL_Scancode and SDL_Keycode values. Letters follow the keyboard
// layout (the keycode), every other key its position (the scancode), as Windows reports them.
// Left and right modifiers give their sided codes (160..165); the message pump adds 16/17/18.
int VirtualKeyFromSdl(int scancode, int keycode);

// The generic code of a sided modifier (VK_LSHIFT -> VK_SHIFT ...), else the code itself.
int GenericVirtualKey(int virtualKey);

} // namespace vordane::platform
