/*
 * Tests the modal box that CDialog opens over the fixture's 640 x 480 game window: its size, the
 * placement of its controls, focus and Tab order, its answers and its painting. Open runs
 * CDialog::Open, then pumps events, and records each callback call in answers. The fixture's clock
 * guards against early keys: keys are only answered once 500 ms have passed. Tests that open
 * several boxes call Destroy between them, because Open on an open dialog is refused.
 */
#include <functional>
#include <string>
#include <vector>

#include "classes/native/gui/CDialog.h"
#include "tests/native_gui/GuiFixture.h"

namespace vordane::guitest {
namespace {

// One callback call: the result (1 for OK, 0 otherwise in these cases) and the text handed back.
struct Answer {
    int result;
    std::string text;
};

class CDialogTest : public GuiTest {
protected:
    // Returns true when the dialog refuses to open. Events are pumped once before returning.
    bool Open(const std::string& message, bool withCancel, bool inputMode)
    {
        const bool failed = m_dialog.Open(m_hwnd, "caption", message, withCancel, inputMode,
                                          [this](int result, const std::string& text) {
                                              answers.push_back(Answer{result, text});
                                          });
        Pump();
        return failed;
    }

    platform::HWND Box() const { return m_dialog.GetHwnd(); }
    // Looks through the box's child windows for the control id. It returns null when there is
    // none, which is how the tests check that Cancel is absent.
    platform::HWND Control(int id) const
    {
        for (const platform::HWND child : platform::GetChildWindows(Box())) {
            if (platform::GetDlgCtrlID(child) == id) {
                return child;
            }
        }
        return nullptr;
    }
    // The rectangle of a window as left, top in the box's client area and its client size.
    platform::RECT PlaceOf(platform::HWND hwnd) const
    {
        platform::POINT origin{0, 0};
        platform::POINT box{0, 0};
        platform::ClientToScreen(hwnd, origin);
        platform::ClientToScreen(Box(), box);
        platform::RECT client{0, 0, 0, 0};
        platform::GetClientRect(hwnd, client);
        return platform::RECT{origin.x - box.x, origin.y - box.y, client.right, client.bottom};
    }
    platform::RECT BoxSize() const
    {
        platform::RECT client{0, 0, 0, 0};
        platform::GetClientRect(Box(), client);
        return client;
    }

    CDialog m_dialog;
    std::vector<Answer> answers;
};

TEST_F(CDialogTest, TheBoxIsSizedByTheLongestLineAndTheLineCount)
{
    struct Case {
        std::string message;
        bool inputMode;
        int width;
        int height;
    };
    // The sizes work out to 10 pixels per column plus 20, and 20 pixels per line plus 60. So 22
    // columns give 240 and 40 give 420; three lines give 120; the last message counts as 26
    // columns, giving 280.
    const Case cases[] = {
        {"0123456789", false, 240, 80},  // never narrower than 22 columns
        {std::string(40, 'm'), false, 420, 80},
        {"one\ntwo\nthree", false, 240, 120},
        {std::string(40, 'm'), true, 240, 80},  // an input box shows no message
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86" + std::string(20, 'm'), false, 280, 80},  // wide characters count two
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Open(c.message, false, c.inputMode)) << c.message;
        const platform::RECT size = BoxSize();
        EXPECT_EQ(size.right, c.width) << c.message;
        EXPECT_EQ(size.bottom, c.height) << c.message;
        const platform::RECT edit = PlaceOf(Control(CDialog::kEditId));
        EXPECT_EQ(edit.left, 10);
        EXPECT_EQ(edit.top, 10);
        EXPECT_EQ(edit.right, c.width - 20);
        EXPECT_EQ(edit.bottom, c.height - 60);
        // The box is destroyed so the next case's Open is not refused.
        m_dialog.Destroy();
    }
}

// In a 240-wide box, each button is 100 x 30 at y = 40. With Cancel, the buttons sit at 10 and 130
// (130 + 100 leaves a 10 pixel margin). Alone, OK is centred at (240 - 100) / 2 = 70.
TEST_F(CDialogTest, ButtonsSitAtTheBottomSideBySideOrCentred)
{
    ASSERT_FALSE(Open("0123456789", true, false));
    ASSERT_EQ(BoxSize().right, 240);
    const platform::RECT ok = PlaceOf(Control(CDialog::kOkId));
    const platform::RECT cancel = PlaceOf(Control(CDialog::kCancelId));
    EXPECT_EQ(ok.left, 10);
    EXPECT_EQ(cancel.left, 130);
    EXPECT_EQ(ok.top, 40);
    EXPECT_EQ(cancel.top, 40);
    EXPECT_EQ(ok.right, 100);
    EXPECT_EQ(ok.bottom, 30);
    m_dialog.Destroy();

    ASSERT_FALSE(Open("0123456789", false, false));
    EXPECT_EQ(PlaceOf(Control(CDialog::kOkId)).left, 70);
    EXPECT_EQ(Control(CDialog::kCancelId), nullptr);
}

TEST_F(CDialogTest, TheBoxIsItsOwnWindowCentredOverTheGame)
{
    ASSERT_FALSE(Open("hello", false, false));
    EXPECT_NE(Box(), m_hwnd);
    EXPECT_NE(platform::GetSdlWindow(Box()), nullptr) << "a second window of its own";
    platform::POINT box{0, 0};
    platform::POINT game{0, 0};
    platform::ClientToScreen(Box(), box);
    platform::ClientToScreen(m_hwnd, game);
    // A 240 x 80 box centred over the 640 x 480 game sits 200 pixels in on both axes.
    EXPECT_EQ(box.x - game.x, (640 - 240) / 2);
    EXPECT_EQ(box.y - game.y, (480 - 80) / 2);
    EXPECT_EQ(platform::GetFocus(), Control(CDialog::kOkId)) << "a message box focuses OK";
}

TEST_F(CDialogTest, AMessageLargerThanTheGameScrolls)
{
    std::string tall;
    for (int i = 0; i < 30; ++i) {
        tall += "line\n";
    }
    // An 80-column line and 31 lines would be larger than the game, so the box is capped at the
    // game's 640 x 480 and the edit scrolls both ways.
    ASSERT_FALSE(Open(std::string(80, 'w') + "\n" + tall, false, false));
    EXPECT_EQ(BoxSize().right, 640);
    EXPECT_EQ(BoxSize().bottom, 480);
    const uint32_t style = platform::GetWindowStyle(Control(CDialog::kEditId));
    EXPECT_NE(style & platform::WS_HSCROLL, 0u);
    EXPECT_NE(style & platform::WS_VSCROLL, 0u);
    EXPECT_NE(style & platform::ES_READONLY, 0u);
}

TEST_F(CDialogTest, TypedTextIsAnsweredWithEnterOnlyAfterHalfASecond)
{
    ASSERT_FALSE(Open("name?", true, true));
    EXPECT_EQ(platform::GetFocus(), Control(CDialog::kEditId));
    PushText(Box(), "Ab");
    PushText(Box(), "\xE3\x81\x82");
    // Enter at 499 ms is ignored and the box stays open. The same key at 500 ms answers OK with
    // all the typed text joined.
    m_clock->Advance(499);
    Press(Box(), SDL_SCANCODE_RETURN);
    Pump();
    EXPECT_TRUE(answers.empty()) << "the key meant for the game answers nothing";
    EXPECT_TRUE(m_dialog.IsOpen());

    m_clock->Advance(1);
    Press(Box(), SDL_SCANCODE_RETURN);
    Pump();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, 1);
    EXPECT_EQ(answers[0].text, "Ab\xE3\x81\x82");
    EXPECT_FALSE(m_dialog.IsOpen());
    // Once answered, the dialog no longer has a window.
    EXPECT_EQ(Box(), nullptr);
}

TEST_F(CDialogTest, KeysAndButtonsGiveTheirAnswers)
{
    struct Case {
        const char* name;
        bool withCancel;
        std::function<void(platform::HWND)> act;
        int result;
    };
    // Escape answers 0 whether or not Cancel exists. (60, 55) falls inside OK (columns 10 to 109,
    // rows 40 to 69) and (180, 55) inside Cancel (130 to 229). Enter answers 1 even after Tab has
    // moved focus to Cancel.
    const Case cases[] = {
        {"Escape without Cancel", false, [](platform::HWND box) { Press(box, SDL_SCANCODE_ESCAPE); }, 0},
        {"Escape", true, [](platform::HWND box) { Press(box, SDL_SCANCODE_ESCAPE); }, 0},
        {"click on OK", true, [](platform::HWND box) { Click(box, 60, 55); }, 1},
        {"click on Cancel", true, [](platform::HWND box) { Click(box, 180, 55); }, 0},
        {"Space on OK", true, [](platform::HWND box) { Press(box, SDL_SCANCODE_SPACE); }, 1},
        {"Enter on Cancel", true,
         [](platform::HWND box) {
             Press(box, SDL_SCANCODE_TAB);
             Press(box, SDL_SCANCODE_RETURN);
         },
         1},
    };
    for (const Case& c : cases) {
        answers.clear();
        ASSERT_FALSE(Open("0123456789", c.withCancel, false)) << c.name;
        // 500 ms pass first, so every action gets past the early-key guard.
        m_clock->Advance(500);
        c.act(Box());
        Pump();
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].result, c.result) << c.name;
        // In every case, including Cancel, the text is the message with "\r\n" added.
        EXPECT_EQ(answers[0].text, "0123456789\r\n") << c.name << ": the message as shown";
        EXPECT_FALSE(m_dialog.IsOpen()) << c.name;
    }
}

TEST_F(CDialogTest, TabWalksTheControlsInTurn)
{
    ASSERT_FALSE(Open("q", true, true));
    const platform::HWND edit = Control(CDialog::kEditId);
    const platform::HWND ok = Control(CDialog::kOkId);
    const platform::HWND cancel = Control(CDialog::kCancelId);
    // With Cancel, Tab goes from the edit to OK, then Cancel, then back to the edit.
    for (const platform::HWND next : {ok, cancel, edit}) {
        Press(Box(), SDL_SCANCODE_TAB);
        Pump();
        EXPECT_EQ(platform::GetFocus(), next);
    }
    m_dialog.Destroy();
    ASSERT_FALSE(Open("q", false, true));
    Press(Box(), SDL_SCANCODE_TAB);
    Pump();
    EXPECT_EQ(platform::GetFocus(), Control(CDialog::kOkId));
    Press(Box(), SDL_SCANCODE_TAB);
    Pump();
    EXPECT_EQ(platform::GetFocus(), Control(CDialog::kEditId)) << "without Cancel, OK leads back to the input";
}

TEST_F(CDialogTest, TheCloseBoxDoesNotCloseAndASecondOpenChangesNothing)
{
    ASSERT_FALSE(Open("first", false, false));
    const platform::HWND box = Box();
    // WM_CLOSE leaves the box open; only its buttons and keys close it.
    platform::SendMessage(box, platform::WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(m_dialog.IsOpen());

    bool secondCalled = false;
    // The second Open is refused. It keeps the first box without adding the Cancel it asked for,
    // and Enter then answers the first callback only.
    EXPECT_TRUE(m_dialog.Open(m_hwnd, "c", "second", true, true, [&](int, const std::string&) { secondCalled = true; }));
    EXPECT_EQ(Box(), box);
    EXPECT_EQ(Control(CDialog::kCancelId), nullptr);
    m_clock->Advance(500);
    Press(box, SDL_SCANCODE_RETURN);
    Pump();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "first\r\n");
    EXPECT_FALSE(secondCalled);
    // Calling Create directly is refused as well.
    EXPECT_TRUE(m_dialog.Create(0, 0, 10, 10, nullptr, "x", "x", 0, 0, nullptr)) << "made only by Open";
}

TEST_F(CDialogTest, TheBoxPaintsItselfInItsOwnWindow)
{
    ASSERT_FALSE(Open("0123456789", true, false));
    // The button face fills the box; the buttons and the message are drawn over it.
    std::vector<uint8_t> pixels(size_t(240) * 80 * 4, 0);
    // Paints the 240 x 80 box into a buffer of four bytes per pixel. at reads bytes 2, 1 and 0 as
    // red, green and blue, and byte 3 of the first pixel must be 255.
    ASSERT_FALSE(platform::PaintWindow(Box(), pixels.data(), 240 * 4, 240, 80));
    const platform::COLORREF face = platform::GetSysColor(platform::COLOR_BTNFACE);
    const auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * 240 + size_t(x)) * 4];
        return platform::RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(at(2, 2), face);
    EXPECT_EQ(at(235, 75), face);
    EXPECT_EQ(pixels[3], 255);
    // (60, 45) lies inside the OK button, which is drawn over the face colour.
    EXPECT_NE(at(60, 45), face) << "the OK button";
}

} // namespace
} // namespace vordane::guitest
