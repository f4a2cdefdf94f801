/*
 * Runs one line of text entry into a text layer. Begin hooks a handler into the main window and
 * takes its input-method context. HandleMessage turns typed characters, compositions and candidate
 * lists into text in the layer's charset, and Redraw reprints the layer after each change. Enter
 * marks the entry finished and calls the change and enter callbacks; End releases the context and
 * handler and clears all state.
 */
#include "classes/native/gui/CIme.h"

#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/native/window/CWindow.h"
#include "platform/charset/Charset.h"
#include "platform/window/Ime.h"
#include "platform/window/Window.h"

namespace vordane {

namespace {

// Style bit ORed in while the composition is printed, then taken out again.
constexpr uint32_t kUnderline = 0x20;

// The object's address is the key, so Begin and End add and remove only this instance's handler.
int HandlerKey(const void* owner)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(owner));
}

std::string CompositionString(platform::HIMC context, platform::LPARAM index)
{
    // A null buffer asks for the size in bytes; zero or a negative answer gives an empty string.
    const int32_t length = platform::ImmGetCompositionString(context, index, nullptr, 0);
    if (length <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(length), '\0');
    text.resize(static_cast<size_t>(
        platform::ImmGetCompositionString(context, index, text.data(), static_cast<uint32_t>(length))));
    return text;
}

} // namespace

CIme::CIme() : m_context(nullptr), m_finished(false), m_imeOpen(false) {}

CIme::~CIme()
{
    End();
}

bool CIme::Begin(std::shared_ptr<CTextLayer> layer, const std::string& text)
{
    // Ends any earlier entry first, which releases its handler and context and clears its text.
    End();
    // Without a main window no handler or context is taken, and the layer still shows the initial
    // text.
    if (CWindow* window = GetMainWindow()) {
        window->AddHandler(HandlerKey(this), [this](platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                                    platform::LPARAM lParam, platform::LRESULT* result) {
            return HandleMessage(hwnd, message, wParam, lParam, result);
        });
        m_context = platform::ImmGetContext(window->GetHwnd());
    }
    m_textLayer = std::move(layer);
    m_text = text;
    Redraw();
    if (m_context != nullptr) {
        // The input method starts closed, so typing first arrives as plain characters.
        platform::ImmSetOpenStatus(m_context, false);
    }
    return false;
}

std::string CIme::GetText() const
{
    return m_text;
}

void CIme::SetOnChange(std::function<void(const std::string&)> onChange)
{
    m_onChange = std::move(onChange);
}

void CIme::SetOnEnter(std::function<void()> onEnter)
{
    m_onEnter = std::move(onEnter);
}

std::string CIme::FromSystem(const std::string& utf8) const
{
    return platform::Utf8ToGameText(utf8, m_textLayer ? m_textLayer->GetCharset() : 0);
}

bool CIme::HandleMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                         platform::LRESULT* result)
{
    // True reports the message as not handled here: there is no layer, or Enter has already been
    // pressed.
    if (!m_textLayer || m_finished) {
        return true;
    }
    platform::LRESULT answer = 0;
    switch (message) {
    case platform::WM_IME_SETCONTEXT:
        // The composition is drawn here: the input method shows none of its own windows.
        answer = platform::DefWindowProc(hwnd, message, wParam, lParam & 0x3FFFFFF0);
        break;
    case platform::WM_IME_STARTCOMPOSITION:
        m_composition.clear();
        m_candidates.clear();
        break;
    case platform::WM_IME_COMPOSITION:
        // One message can carry both parts. The committed result is appended first, and then a new
        // composition replaces the old one; an empty composition leaves the old one shown.
        if ((lParam & platform::GCS_RESULTSTR) != 0) {
            const std::string committed = CompositionString(m_context, platform::GCS_RESULTSTR);
            if (!committed.empty()) {
                m_text += FromSystem(committed);
                m_composition.clear();
                m_candidates.clear();
                Redraw();
            }
        }
        if ((lParam & platform::GCS_COMPSTR) != 0) {
            const std::string composition = CompositionString(m_context, platform::GCS_COMPSTR);
            if (!composition.empty()) {
                m_composition = FromSystem(composition);
                Redraw();
            }
        }
        break;
    case platform::WM_IME_ENDCOMPOSITION:
        m_composition.clear();
        m_candidates.clear();
        Redraw();
        break;
    case platform::WM_IME_NOTIFY:
        switch (wParam) {
        case platform::IMN_CHANGECANDIDATE:
        case platform::IMN_OPENCANDIDATE:
            ReadCandidates();
            break;
        case platform::IMN_CLOSECANDIDATE:
            m_candidates.clear();
            break;
        case platform::IMN_SETOPENSTATUS:
            // Read rather than flipped: a notice of a status that did not change (or of the close
            // made by Begin) must not turn plain typing off.
            m_imeOpen = m_context != nullptr && platform::ImmGetOpenStatus(m_context);
            break;
        default:
            break;
        }
        break;
    case platform::WM_CHAR: {
        const uint32_t code = static_cast<uint32_t>(wParam);
        // 8 is Backspace and 13 is Enter.
        if (code == 8) {
            RemoveLastCharacter();
            Redraw();
        } else if (code == 13) {
            // The callbacks may delete this object: the flag is set first, nothing follows them.
            m_finished = true;
            const auto onChange = m_onChange;
            const auto onEnter = m_onEnter;
            // onChange gets the final text before onEnter runs.
            const std::string text = m_text;
            if (onChange) {
                onChange(text);
            }
            if (onEnter) {
                onEnter();
            }
        } else if (code < 0x20 || code == 0x7F) {
            // Control characters (Escape, Tab and the rest) are never part of the text.
        } else if (m_imeOpen) {
            return true;
        } else {
            m_text += FromSystem(platform::Utf8Of(code));
            Redraw();
        }
        break;
    }
    default:
        return true;
    }
    if (result != nullptr) {
        *result = answer;
    }
    return false;
}

void CIme::ReadCandidates()
{
    std::vector<std::string> candidates;
    uint32_t selection = 0;
    // ImmGetCandidateList answers true on failure; the old candidates are then kept and only
    // redrawn.
    if (m_context == nullptr || platform::ImmGetCandidateList(m_context, candidates, selection)) {
        Redraw();
        return;
    }
    m_composition.clear();
    m_candidates.clear();
    for (const std::string& candidate : candidates) {
        m_candidates.push_back(FromSystem(candidate));
    }
    // The selected candidate becomes the composition; a selection out of range leaves it empty.
    if (selection < m_candidates.size()) {
        m_composition = m_candidates[selection];
    }
    Redraw();
}

void CIme::RemoveLastCharacter()
{
    const int kind = m_textLayer ? m_textLayer->GetCharset() : 0;
    size_t last = 0;
    size_t at = 0;
    // Character lengths are found by walking forward from the start, and last ends at the final
    // character's first byte. E.g. "a" plus one two-byte character gives last = 1 and leaves "a";
    // empty text stays empty.
    while (at < m_text.size()) {
        last = at;
        int trail = 0;
        size_t length = 1;
        if (IsLeadByte(static_cast<unsigned char>(m_text[at]), &trail, kind) && trail > 0) {
            length += static_cast<size_t>(trail);
        }
        at += length;
    }
    m_text.erase(last);
}

void CIme::Redraw()
{
    if (!m_textLayer || m_finished) {
        return;
    }
    // Every redraw also reports the current text to the change callback.
    if (m_onChange) {
        m_onChange(m_text);
    }
    // The change callback may have ended the entry.
    if (!m_textLayer || m_finished) {
        return;
    }
    CTextLayer& layer = *m_textLayer;
    layer.Clear();
    layer.Print(m_text.c_str());
    const uint32_t style = layer.GetProperty().style;
    // The style is restored after the composition, so later prints lack the bit.
    layer.GetProperty().style = style | kUnderline;
    layer.Print(m_composition.c_str());
    layer.GetProperty().style = style;
    // A cursor mark ends the line when no list is shown; otherwise the list starts on a new line.
    // E.g. candidates A and B with B chosen print "A [B] ".
    if (m_candidates.empty()) {
        layer.Print("_");
    } else {
        layer.NewLine();
    }
    for (const std::string& candidate : m_candidates) {
        const std::string shown = candidate == m_composition ? "[" + candidate + "] " : candidate + " ";
        layer.Print(shown.c_str());
    }
}

void CIme::End()
{
    // Clearing m_finished lets the next Begin accept input again.
    m_finished = false;
    m_imeOpen = false;
    m_text.clear();
    m_composition.clear();
    m_candidates.clear();
    CWindow* window = GetMainWindow();
    if (m_context != nullptr) {
        // The input method is closed before the context goes back to the window.
        platform::ImmSetOpenStatus(m_context, false);
        if (window != nullptr) {
            platform::ImmReleaseContext(window->GetHwnd(), m_context);
        }
        m_context = nullptr;
    }
    if (window != nullptr) {
        window->RemoveHandler(HandlerKey(this));
    }
}

} // namespace vordane
