#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classes/native/gui/ITextField.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

class CWindow;

// The player types into an edit control of the system, held by a child window of the main
// window at a place in client pixels, with a fixed-pitch font as tall as the field. The game
// window's renderer draws it over the game. Every typed character first reports the text as it
// was before it; Enter, from a second after the field was made, calls the enter callback and is
// never typed. Texts are the system's (UTF-8).
class CTextField : public ITextField {
public:
    CTextField();
    // Deletes the font, the edit control and the host window.
    ~CTextField() override;
    CTextField(const CTextField&) = delete;
    CTextField& operator=(const CTextField&) = delete;

    // The first call makes the host window and the edit control, focused; later calls move and
    // resize them and give the control a font of the new height. A non-empty text replaces the
    // control's. TRUE ON FAILURE (the host window could not be made).
    bool Create(int x, int y, int width, int height, const std::string& text) override;
    int GetX() const override;
    int GetY() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    // At most 1023 bytes; empty without an edit control.
    std::string GetText() const override;
    void SetOnChange(std::function<void(const std::string&)> onChange) override;
    void SetOnEnter(std::function<void()> onEnter) override;

    // The host window's handler: makes the edit control at WM_CREATE. False when handled.
    virtual bool OnHostMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam, platform::LRESULT* result);
    // The procedure that replaces the edit control's own.
    static platform::LRESULT EditProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);

private:
    platform::HFONT MakeFont(int height) const;

    int m_x;
    int m_y;
    int m_width;
    int m_height;
    std::function<void(const std::string&)> m_onChange;
    std::function<void()> m_onEnter;
    uint32_t m_creationTime;
    std::unique_ptr<CWindow> m_host;
    platform::HWND m_edit;
    platform::WNDPROC m_previousEditProc;
    platform::HFONT m_font;
};

} // namespace vordane
