/*
 * Tests CTextField, which puts a native EDIT control inside a host window that is a child of the
 * main window. MakeField creates the field and wires callbacks that record every reported text and
 * each Enter. Host and PlaceOf find that host among the main window's children and measure where a
 * window sits relative to the main client area. The tests cover per-character reports and the
 * one-second Enter delay, compositions, moving by a second Create, the 1023-byte read limit, Alt
 * keys, and a window class registered for each field.
 */
#include <string>
#include <vector>

#include "classes/native/gui/CTextField.h"
#include "tests/native_gui/GuiFixture.h"

namespace vordane::guitest {
namespace {

class CTextFieldTest : public GuiTest {
protected:
    // Create is expected to return false; the defaults give a 200x24 field at (40, 300). Pump
    // delivers what Create queued before any typing starts.
    void MakeField(int x = 40, int y = 300, int width = 200, int height = 24, const std::string& text = "")
    {
        ASSERT_FALSE(m_field.Create(x, y, width, height, text));
        m_field.SetOnChange([this](const std::string& text) { changes.push_back(text); });
        m_field.SetOnEnter([this] { changes.push_back("<enter>"); });
        Pump();
    }

    // The window holding the edit control, and where it lies in the main window's client area.
    platform::HWND Host() const
    {
        // The last child is taken as the host; with one field there is one child, and no child
        // gives null.
        const std::vector<platform::HWND> children = platform::GetChildWindows(m_hwnd);
        return children.empty() ? nullptr : children.back();
    }
    platform::RECT PlaceOf(platform::HWND hwnd) const
    {
        platform::POINT origin{0, 0};
        platform::POINT parent{0, 0};
        platform::ClientToScreen(hwnd, origin);
        platform::ClientToScreen(m_hwnd, parent);
        platform::RECT client{0, 0, 0, 0};
        platform::GetClientRect(hwnd, client);
        // Left and top are the offset of the window's client origin from the main client origin,
        // both in screen terms; right and bottom are the client width and height, not edges. For
        // the default field this gives {40, 300, 200, 24}.
        return platform::RECT{origin.x - parent.x, origin.y - parent.y, client.right, client.bottom};
    }

    CTextField m_field;
    std::vector<std::string> changes;
};

TEST_F(CTextFieldTest, EveryCharacterReportsTheTextBeforeItAndEnterWaitsASecond)
{
    MakeField();
    // Creating the field gave keyboard focus to the edit control, which is how the test finds it.
    const platform::HWND edit = platform::GetFocus();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(platform::GetClassName(edit), "EDIT");
    EXPECT_EQ(platform::GetParent(edit), Host());

    // Both characters and the Enter below are queued and then handled in one Pump.
    PushText(m_hwnd, "a");
    PushText(m_hwnd, "b");
    // Exactly 1000 ms after creation still counts as the first second, so this Enter is ignored.
    m_clock->Advance(1000);
    Press(m_hwnd, SDL_SCANCODE_RETURN);
    Pump();
    // Enter within the first second is neither taken nor typed.
    EXPECT_EQ(changes, (std::vector<std::string>{"", "a", "ab"}));
    EXPECT_EQ(m_field.GetText(), "ab");

    // At 1001 ms Enter is taken: the text is reported once more and OnEnter fires, and no line
    // break is typed.
    m_clock->Advance(1);
    Press(m_hwnd, SDL_SCANCODE_RETURN);
    Pump();
    EXPECT_EQ(changes, (std::vector<std::string>{"", "a", "ab", "ab", "<enter>"}));
    EXPECT_EQ(m_field.GetText(), "ab");
}

TEST_F(CTextFieldTest, TypedJapaneseAndCompositionsReachTheControl)
{
    MakeField();
    // A composition followed by its commit: only the committed text reaches the control, and it
    // stays UTF-8.
    PushEditing(m_hwnd, "\xE3\x81\x8B");
    PushText(m_hwnd, "\xE6\xBC\xA2\xE5\xAD\x97");
    Pump();
    EXPECT_EQ(m_field.GetText(), "\xE6\xBC\xA2\xE5\xAD\x97");
    // Backspace removes the whole last character, which is three bytes in UTF-8.
    Press(m_hwnd, SDL_SCANCODE_BACKSPACE);
    Pump();
    EXPECT_EQ(m_field.GetText(), "\xE6\xBC\xA2");
}

TEST_F(CTextFieldTest, ALaterCreateMovesAndResizesAndKeepsTheText)
{
    MakeField(40, 300, 200, 24, "name");
    const platform::HWND host = Host();
    const platform::HWND edit = platform::GetFocus();
    // A nonzero WM_GETFONT answer means a font was set on the control.
    EXPECT_NE(platform::SendMessage(edit, platform::WM_GETFONT, 0, 0), 0);
    const platform::RECT first = PlaceOf(host);
    EXPECT_EQ(first.left, 40);
    EXPECT_EQ(first.top, 300);
    EXPECT_EQ(first.right, 200);
    EXPECT_EQ(first.bottom, 24);

    // A second Create reuses the existing windows and only moves and resizes them; empty text
    // keeps what the field holds.
    ASSERT_FALSE(m_field.Create(80, 100, 300, 40, ""));
    EXPECT_EQ(Host(), host) << "moved, not made again";
    const platform::RECT moved = PlaceOf(host);
    EXPECT_EQ(moved.left, 80);
    EXPECT_EQ(moved.top, 100);
    EXPECT_EQ(moved.right, 300);
    EXPECT_EQ(moved.bottom, 40);
    // The edit control follows the host's new left, width and height.
    const platform::RECT control = PlaceOf(edit);
    EXPECT_EQ(control.left, 80);
    EXPECT_EQ(control.right, 300);
    EXPECT_EQ(control.bottom, 40);
    EXPECT_NE(platform::SendMessage(edit, platform::WM_GETFONT, 0, 0), 0);
    EXPECT_EQ(m_field.GetText(), "name");
    EXPECT_EQ(m_field.GetX(), 80);
    EXPECT_EQ(m_field.GetHeight(), 40);

    // Non-empty text in a later Create replaces the current text.
    ASSERT_FALSE(m_field.Create(80, 100, 300, 40, "other"));
    EXPECT_EQ(m_field.GetText(), "other");
}

TEST_F(CTextFieldTest, TheTextIsReadBackAsItsFirst1023Bytes)
{
    // 2000 bytes are set, but only the first 1023 are read back.
    MakeField(0, 0, 100, 20, std::string(2000, 'x'));
    EXPECT_EQ(m_field.GetText(), std::string(1023, 'x'));
    // A field that was never created answers with empty text.
    CTextField none;
    EXPECT_EQ(none.GetText(), "");
}

TEST_F(CTextFieldTest, AltF4InTheFieldEndsTheProgramAndOtherSystemKeysDoNothing)
{
    std::vector<uint32_t> destroys;
    // Handler 1 records each WM_DESTROY reaching the main window and returns false for it with
    // result 0; all other messages return true.
    m_main->AddHandler(1, [&](platform::HWND, uint32_t message, platform::WPARAM, platform::LPARAM,
                              platform::LRESULT* result) {
        if (message == platform::WM_DESTROY) {
            destroys.push_back(message);
            *result = 0;
            return false;
        }
        return true;
    });
    MakeField();
    // Alt+A with focus in the field neither destroys the window nor types anything.
    PushKey(m_hwnd, SDL_SCANCODE_LALT, true);
    Press(m_hwnd, SDL_SCANCODE_A);
    PushKey(m_hwnd, SDL_SCANCODE_LALT, false);
    Pump();
    EXPECT_TRUE(destroys.empty());
    EXPECT_EQ(m_field.GetText(), "");

    PushKey(m_hwnd, SDL_SCANCODE_LALT, true);
    // Alt+F4 sends exactly one destroy to the main window.
    Press(m_hwnd, SDL_SCANCODE_F4);
    PushKey(m_hwnd, SDL_SCANCODE_LALT, false);
    Pump();
    EXPECT_EQ(destroys.size(), 1u);
    // Removed before the test ends, because the lambda holds a reference to destroys, a local of
    // this test.
    m_main->RemoveHandler(1);
}

TEST_F(CTextFieldTest, TwoFieldsRegisterClassesOfTheirOwnAndGoAway)
{
    {
        // Two fields alive at once, each with its own host.
        CTextField first;
        CTextField second;
        ASSERT_FALSE(first.Create(0, 0, 50, 20, ""));
        ASSERT_FALSE(second.Create(0, 40, 50, 20, ""));
        const std::vector<platform::HWND> hosts = platform::GetChildWindows(m_hwnd);
        ASSERT_EQ(hosts.size(), 2u);
        const std::string firstClass = platform::GetClassName(hosts[0]);
        EXPECT_EQ(firstClass.rfind("VordaneTextField#0x", 0), 0u) << firstClass;
        EXPECT_NE(firstClass, platform::GetClassName(hosts[1]));
    }
    // Leaving the scope destroyed both fields, and their host windows went with them.
    EXPECT_TRUE(platform::GetChildWindows(m_hwnd).empty());
}

} // namespace
} // namespace vordane::guitest
