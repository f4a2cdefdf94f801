#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <vector>

#include "platform/input/Input.h"
#include "platform/window/Window.h"

namespace vordane::platform::test {

struct Recorded {
    HWND hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Windows of the class "Recorder" log every message they get; a test may add its own reaction.
class PlatformWindowTest : public ::testing::Test {
protected:
    static std::vector<Recorded>& Log();
    static std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)>& Reaction();
    static LRESULT RecordingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

    void SetUp() override;
    void TearDown() override;

    // An overlapped window whose client area is 800x600 at (108, 81) on the screen.
    HWND MakeWindow(uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    static uint32_t SdlId(HWND hwnd);

    static void PushKey(HWND hwnd, SDL_Scancode scancode, bool down, SDL_Keycode keycode = SDLK_UNKNOWN);
    static void PushWindowEvent(HWND hwnd, SDL_WindowEventID event, int data1 = 0, int data2 = 0);
    static void PushMotion(HWND hwnd, int x, int y);
    static void PushButton(HWND hwnd, uint8_t button, bool down, int x, int y);
    static void PushWheel(HWND hwnd, int y, bool flipped = false);

    // Takes every queued message without dispatching it.
    static std::vector<MSG> Drain();
    // Dispatches every queued message (translated).
    static void Pump();
    // The recorded messages of one kind.
    static std::vector<Recorded> Messages(uint32_t message);
};

} // namespace vordane::platform::test
