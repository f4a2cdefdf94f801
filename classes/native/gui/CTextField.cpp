/*
 * Lays a system edit control over the game window and reports typing and Enter through callbacks.
 * Create makes a host child window of the main window and registers OnHostMessage on it; the
 * host's WM_CREATE then makes the edit control, stores the field under the "core" property and
 * swaps in EditProc. EditProc finds the field through that property, so the property and the saved
 * procedure must be in place before the control gets messages. Later Create calls only move,
 * resize and refont what exists.
 */
#include "classes/native/gui/CTextField.h"

#include <cinttypes>
#include <cstdio>

#include "classes/native/app/CTimer.h"
#include "classes/native/window/CWindow.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"

namespace vordane {

namespace {

constexpr const char* kCoreProperty = "core";
// Face name handed to CreateFont in MakeFont, with a fixed pitch requested.
constexpr const char* kFontFace = "ＭＳ ゴシック";
// Enter in the first second belongs to whatever was pressed to reach the field.
constexpr uint32_t kEnterGuard = 1000;
// GetText's buffer size, terminator included, so a read returns at most 1023 bytes.
constexpr int kTextBuffer = 1024;

// The key under which the host window keeps this field's handler, made from the field's address.
int HandlerKey(const void* owner)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(owner));
}

} // namespace

CTextField::CTextField()
    : m_x(0),
      m_y(0),
      m_width(0),
      m_height(0),
      m_creationTime(0),
      m_edit(nullptr),
      m_previousEditProc(nullptr),
      m_font(nullptr)
{
}

CTextField::~CTextField()
{
    if (m_font != nullptr) {
        platform::DeleteObject(m_font);
        m_font = nullptr;
    }
    // The procedure is put back before the property is removed, so EditProc never runs for a
    // control whose property is gone.
    if (m_edit != nullptr) {
        // The control's own procedure sees its end.
        platform::SetWindowProc(m_edit, m_previousEditProc);
        platform::RemoveProp(m_edit, kCoreProperty);
        platform::DestroyWindow(m_edit);
        m_edit = nullptr;
    }
    m_host.reset();
}

platform::HFONT CTextField::MakeFont(int height) const
{
    // Only the height varies; width 0 lets the system pick the width that matches it.
    return platform::CreateFont(height, 0, 0, 0, platform::FW_NORMAL, 0, 0, 0, platform::DEFAULT_CHARSET,
                                platform::OUT_DEFAULT_PRECIS, platform::CLIP_DEFAULT_PRECIS, platform::PROOF_QUALITY,
                                platform::FIXED_PITCH, kFontFace);
}

bool CTextField::Create(int x, int y, int width, int height, const std::string& text)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (!m_host) {
        // The creation time starts the one-second Enter guard that EditProc checks.
        m_host = std::make_unique<CWindow>();
        m_creationTime = CTimer::Now();
        // The handler is registered before the host is created because WM_CREATE, and with it the
        // edit control, arrives during m_host->Create.
        m_host->AddHandler(HandlerKey(this), [this](platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                                    platform::LPARAM lParam, platform::LRESULT* result) {
            return OnHostMessage(hwnd, message, wParam, lParam, result);
        });
        // A class of its own for every field, so that two fields never share one.
        char className[64];
        // The field's address in hex makes the class name, which stays within the 64 bytes: 19
        // characters of prefix and at most 16 hex digits.
        std::snprintf(className, sizeof className, "VordaneTextField#0x%" PRIXPTR, reinterpret_cast<uintptr_t>(this));
        CWindow* main = GetMainWindow();
        if (m_host->Create(x, y, width, height, nullptr, className, "", platform::WS_CHILD, platform::SW_SHOW,
                           main != nullptr ? main->GetHwnd() : nullptr)) {
            // CWindow::Create reports true on failure; the field then has no edit control and
            // GetText returns empty.
            return true;
        }
        if (m_edit != nullptr) {
            platform::SetFocus(m_edit);
        }
    } else {
        const uint32_t flags = platform::SWP_NOZORDER;
        // SWP_NOZORDER keeps the stacking order, so HWND_TOP is ignored; only the place and size
        // change.
        platform::SetWindowPos(m_host->GetHwnd(), platform::HWND_TOP, x, y, width, height, flags);
        platform::InvalidateRect(m_host->GetHwnd());
        platform::SetWindowPos(m_edit, platform::HWND_TOP, 0, 0, width, height, flags);
        platform::InvalidateRect(m_edit);
        if (m_font != nullptr) {
            // The old font goes only after the new one is made, and the control is given the new
            // one before anything else draws.
            platform::DeleteObject(m_font);
        }
        m_font = MakeFont(height);
        platform::SendMessage(m_edit, platform::WM_SETFONT, reinterpret_cast<platform::WPARAM>(m_font), 0);
    }
    if (!text.empty() && m_edit != nullptr) {
        platform::SetWindowText(m_edit, text.c_str());
    }
    return false;
}

int CTextField::GetX() const { return m_x; }
int CTextField::GetY() const { return m_y; }
int CTextField::GetWidth() const { return m_width; }
int CTextField::GetHeight() const { return m_height; }

std::string CTextField::GetText() const
{
    if (m_edit == nullptr) {
        return std::string();
    }
    char buffer[kTextBuffer];
    const int length = platform::GetWindowText(m_edit, buffer, kTextBuffer);
    // A zero or negative count, an empty control or a failed read, gives an empty string.
    return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

void CTextField::SetOnChange(std::function<void(const std::string&)> onChange)
{
    m_onChange = std::move(onChange);
}

void CTextField::SetOnEnter(std::function<void()> onEnter)
{
    m_onEnter = std::move(onEnter);
}

bool CTextField::OnHostMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM, platform::LPARAM,
                               platform::LRESULT* result)
{
    if (!m_host || message != platform::WM_CREATE) {
        return true;
    }
    m_edit = platform::CreateWindow("EDIT", "", platform::WS_CHILD | platform::WS_VISIBLE | platform::ES_AUTOHSCROLL,
                                    0, 0, m_host->GetWidth(), m_host->GetHeight(), hwnd, 0, this);
    if (m_edit != nullptr) {
        platform::SetProp(m_edit, kCoreProperty, this);
        // The previous procedure is kept for CallWindowProc; EditProc returns 0 while it is null.
        m_previousEditProc = platform::SetWindowProc(m_edit, &CTextField::EditProc);
        m_font = MakeFont(m_host->GetHeight());
        platform::SendMessage(m_edit, platform::WM_SETFONT, reinterpret_cast<platform::WPARAM>(m_font), 1);
    }
    if (result != nullptr) {
        *result = 0;
    }
    return false;
}

platform::LRESULT CTextField::EditProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                       platform::LPARAM lParam)
{
    if (hwnd == nullptr) {
        return 0;
    }
    auto* field = static_cast<CTextField*>(platform::GetProp(hwnd, kCoreProperty));
    if (field == nullptr || field->m_previousEditProc == nullptr) {
        return 0;
    }
    switch (message) {
    case platform::WM_CHAR:
        // The text as it was before this character.
        if (field->m_onChange) {
            field->m_onChange(field->GetText());
        }
        // Characters carry their Unicode value here: only 13 itself is Enter.
        if (wParam == 13) {
            // Unsigned elapsed time survives the clock's wrap. A field made at 5000 that sees
            // Enter at 5800 has 800, not over 1000: no enter callback, yet Enter is still
            // swallowed.
            if (CTimer::Now() - field->m_creationTime > kEnterGuard && field->m_onEnter) {
                field->m_onEnter();
            }
            return 0;
        }
        return platform::CallWindowProc(field->m_previousEditProc, hwnd, message, wParam, lParam);
    case platform::WM_SYSKEYDOWN:
        // No system key reaches the control; Alt+F4 still ends the program.
        if (wParam == static_cast<platform::WPARAM>(platform::VK_F4)) {
            if (CWindow* main = GetMainWindow()) {
                // WM_DESTROY is posted to the main window, the same message that ends the program
                // there.
                platform::PostMessage(main->GetHwnd(), platform::WM_DESTROY, 0, 0);
            }
        }
        return 0;
    default:
        return platform::CallWindowProc(field->m_previousEditProc, hwnd, message, wParam, lParam);
    }
}

} // namespace vordane
