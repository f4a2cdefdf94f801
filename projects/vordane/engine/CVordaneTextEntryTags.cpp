// Text entry of CVordane: [ime] lets the player type into a variable, either drawn into the
// current message layer or in a text field laid over the game.
#include <cmath>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/gui/CIme.h"
#include "classes/native/gui/CTextField.h"
#include "classes/native/stage/CStage.h"
#include "platform/charset/Charset.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"

namespace vordane {

void CVordane::TagIme(CScriptBlock& block, bool)
{
    const std::string variable = Param(block, "varname");
    const std::string text = Param(block, "default");
    std::function<void()> onEnter = [this] { OnImeFinished(); };
    if (Param(block, "type") == "field") {
        m_textEntryRect = CRect(IntParam(block, "left"), IntParam(block, "top"), IntParam(block, "width"),
                                IntParam(block, "height"));
        m_textField.reset();
        m_textField = std::make_unique<CTextField>();
        if (PlaceTextField(platform::GameTextToUtf8(text, m_charset), false)) {
            // No field, no Enter: a wait for one would never end.
            m_textField.reset();
            return;
        }
        // The field speaks the system's UTF-8; the variable holds the game's charset.
        m_textField->SetOnChange([this, variable](const std::string& utf8) {
            SetVariable(variable, platform::Utf8ToGameText(utf8, m_charset));
        });
        m_textField->SetOnEnter(std::move(onEnter));
    } else {
        m_ime = std::make_unique<CIme>();
        std::shared_ptr<CTextLayer> layer;
        if (m_stage) {
            layer = m_stage->m_currentMessageLayer;
        }
        m_ime->Begin(layer, text);
        m_ime->SetOnChange([this, variable](const std::string& typed) { SetVariable(variable, typed); });
        m_ime->SetOnEnter(std::move(onEnter));
    }
    SetStatus(STATUS_WAIT);
}

void CVordane::OnImeFinished()
{
    // The entry calls this from inside its own message handling: it goes at the next frame.
    Defer([this] { m_ime.reset(); });
    Defer([this] { m_textField.reset(); });
    LeaveWait();
}

void CVordane::SetVariable(const std::string& name, const std::string& text)
{
    m_variables->SetText(name, text);
}

bool CVordane::PlaceTextField(const std::string& utf8Text, bool rounded)
{
    if (!m_textField) {
        return true;
    }
    const float scale = m_stage ? m_stage->m_screenScale : 1.0f;
    const float offsetX = m_stage ? m_stage->m_screenOffsetX : 0.0f;
    const float offsetY = m_stage ? m_stage->m_screenOffsetY : 0.0f;
    // [ime] truncates; a resize rounds.
    const auto pixels = [rounded](float value) {
        return static_cast<int>(rounded ? std::lround(value) : static_cast<long>(value));
    };
    return m_textField->Create(pixels(m_textEntryRect.GetX() * scale + offsetX),
                        pixels(m_textEntryRect.GetY() * scale + offsetY), pixels(m_textEntryRect.GetWidth() * scale),
                        pixels(m_textEntryRect.GetHeight() * scale), utf8Text);
}

} // namespace vordane
