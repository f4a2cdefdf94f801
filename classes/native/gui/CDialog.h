#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "classes/native/window/CWindow.h"

namespace vordane {

// The message and input box of the scenario: a captioned window of its own, centred over its
// parent's client area, holding the message (read-only) or an empty input line, "OK" and, when
// asked, "Cancel". It does not block: the message loop goes on while it is open, and the result
// comes through the callback (1 for OK or Enter, 0 for Cancel or Escape) with the box's text.
// For the first 500 ms the buttons and keys answer nothing. Texts are the system's (UTF-8).
class CDialog : public CWindow {
public:
    typedef std::function<void(int result, const std::string& text)> Callback;

    static constexpr int kEditId = 100;
    static constexpr int kOkId = 101;
    static constexpr int kCancelId = 102;

    CDialog();
    ~CDialog() override;

    // A dialog is made only by Open: this makes nothing and fails.
    bool Create(int x, int y, int width, int height, platform::HICON icon, const std::string& className,
                const std::string& title, uint32_t style, int showCommand, platform::HWND parent) override;
    // Closes the box; harmless when none is open.
    void Destroy() override;
    bool OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                   platform::LRESULT* result) override;

    // Builds and shows the box. TRUE ON FAILURE: a box is open already (nothing changes), or its
    // window cannot be made (the callback is kept, no control exists).
    virtual bool Open(platform::HWND parent, const std::string& caption, const std::string& message, bool withCancel,
                      bool inputMode, Callback callback);
    virtual bool IsOpen() const;

private:
    // The answer r; nothing within 500 ms of opening.
    void Decide(int result);
    // Hands a message of one of the controls to its own procedure; false when it was one.
    bool DispatchToControl(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                           platform::LRESULT* result);
    void DestroyControl(platform::HWND& control, platform::WNDPROC& previous);

    bool m_inputMode;
    Callback m_callback;
    platform::HWND m_edit;
    platform::HWND m_ok;
    platform::HWND m_cancel;
    platform::WNDPROC m_editProc;
    platform::WNDPROC m_okProc;
    platform::WNDPROC m_cancelProc;
    platform::HFONT m_font;
    uint32_t m_openTime;
};

} // namespace vordane
