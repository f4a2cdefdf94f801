#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "classes/native/window/CWindow.h"
#include "platform/clock/Clock.h"
#include "platform/window/Window.h"

namespace vordane::guitest {

// A 640x480 main window on the offscreen driver and the virtual clock at 10000 ms. Input arrives
// as SDL events pushed for a top-level window and goes through the message loop as the player's would.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every queued message, translated and dispatched.
    static void Pump();
    static void PushText(platform::HWND hwnd, const std::string& utf8);
    // A composition of the input method ("" ends it).
    static void PushEditing(platform::HWND hwnd, const std::string& utf8);
    static void PushKey(platform::HWND hwnd, SDL_Scancode scancode, bool down);
    // Down and up.
    static void Press(platform::HWND hwnd, SDL_Scancode scancode);
    static void Click(platform::HWND hwnd, int x, int y);

    std::unique_ptr<platform::VirtualClock> m_clock;
    std::unique_ptr<CWindow> m_main;
    platform::HWND m_hwnd = nullptr;
};

} // namespace vordane::guitest
