#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/native/gui/IIme.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

// The player's text entry drawn into a text layer (usually the current message layer) instead of
// the input method's own windows: the committed text, then the composition underlined, then "_"
// as the cursor, or a new line and the candidate list. It listens to the main window's messages:
// typed characters, Backspace, Enter and the input method's compositions. Texts are in the
// layer's charset; what the system delivers (UTF-8) is converted on the way in.
class CIme : public IIme {
public:
    CIme();
    // End.
    ~CIme() override;
    CIme(const CIme&) = delete;
    CIme& operator=(const CIme&) = delete;

    // Ends a running entry first, attaches to the main window, draws the initial text and closes
    // the input method, so typing starts unconverted. Never fails (false).
    bool Begin(std::shared_ptr<CTextLayer> layer, const std::string& text) override;
    std::string GetText() const override;
    // The change callback gets the committed text at every redraw; the enter callback follows a
    // last change call when Enter is typed. From then on the entry takes nothing and draws nothing.
    void SetOnChange(std::function<void(const std::string&)> onChange) override;
    void SetOnEnter(std::function<void()> onEnter) override;

    // The main window's handler: false when the message was taken.
    virtual bool HandleMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam, platform::LRESULT* result);
    virtual void Redraw();
    // Detaches from the input method and the main window; the layer keeps what was drawn last.
    virtual void End();

private:
    void RemoveLastCharacter();
    // The system's text in the layer's charset.
    std::string FromSystem(const std::string& utf8) const;
    void ReadCandidates();

    std::shared_ptr<CTextLayer> m_textLayer;
    std::string m_text;
    std::function<void(const std::string&)> m_onChange;
    std::function<void()> m_onEnter;
    platform::HIMC m_context;
    bool m_finished;
    bool m_imeOpen;
    std::string m_composition;
    std::vector<std::string> m_candidates;
};

} // namespace vordane
