#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include "classes/native/input/CInput.h"
#include "platform/window/Window.h"

namespace vordane::test {

// A shown game window with the input service. Input arrives as SDL events and reaches the service
// the way the game's own loop delivers it: key and button state by polling, the wheel through the
// window's WM_MOUSEWHEEL.
class InputTest : public ::testing::Test {
protected:
    static constexpr int kClientX = 108;  // client origin of the window on the screen
    static constexpr int kClientY = 81;

    void SetUp() override;
    void TearDown() override;

    // Pumps pending events, then polls the service at the frame time.
    void Frame(uint32_t now);
    void Pump();

    void Key(SDL_Scancode scancode, bool down);
    void Button(uint8_t button, bool down);
    void MoveMouse(int clientX, int clientY);
    void Wheel(int notches);
    void Focus(bool gained);

    platform::HWND m_hwnd = nullptr;
    // The process-wide service, made for the window (the key configuration finds it there).
    CInput* m_input = nullptr;

private:
    static platform::LRESULT WindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);
    void Push(SDL_Event& event);

    int m_mouseX = 0;
    int m_mouseY = 0;
};

} // namespace vordane::test
