/*
 * Drives CIme through the GuiTest fixture: each test starts an entry on a ShownLayer, pushes SDL
 * text, editing or key events at the main window, runs Pump, and then checks the text CIme holds,
 * the callbacks it fired and what the layer recorded. Pushed events take effect only when Pump
 * runs, so every check comes after a Pump. The layer flattens every draw into one string, so a
 * redraw shows up as a Clear followed by new prints, normally ending in the "_" cursor mark.
 */
#include <string>
#include <vector>

#include "classes/common/text_layer/CTextLayer.h"
#include "classes/native/gui/CIme.h"
#include "platform/window/Ime.h"
#include "tests/native_gui/GuiFixture.h"

namespace vordane::guitest {
namespace {

// The two layer charsets the tests compare; the same UTF-8 input is expected back in whichever of
// them the layer reports.
constexpr int kShiftJis = 0;
constexpr int kUtf8 = 2;

// What the entry draws, as one text: each Clear starts it again, underlined text is in <u></u>
// and NewLine is "|".
class ShownLayer : public CTextLayer {
public:
    // Both base-class arguments are null; the overrides below only append to shown and count
    // clears.
    explicit ShownLayer(int kind) : CTextLayer(nullptr, nullptr), m_kind(kind) {}

    int32_t GetCharset() const override { return m_kind; }
    int32_t Print(const char* text) override
    {
        // Empty prints are skipped so that an empty composition leaves no empty <u></u> pair in
        // the transcript.
        if (*text == '\0') {
            return 0;
        }
        // The style is read at print time, so the 0x20 bit CIme sets in the property before each
        // Print decides whether that piece is wrapped in <u></u>.
        shown += (GetProperty().style & 0x20) != 0 ? "<u>" + std::string(text) + "</u>" : std::string(text);
        return 0;
    }
    void NewLine() override { shown += "|"; }
    void Clear() override
    {
        shown.clear();
        // Clears are counted separately because shown alone cannot tell a redraw of the same text
        // from no redraw at all; the backspace test relies on this.
        ++clears;
    }

    std::string shown;
    int clears = 0;

private:
    int m_kind;
};

class CImeTest : public GuiTest {
protected:
    // Begin is expected to return false here. The callbacks are set after Begin, so nothing Begin
    // reports is recorded, and one Pump delivers the initial draw before the test pushes any
    // input.
    std::shared_ptr<ShownLayer> Start(const std::string& text, int kind = kUtf8)
    {
        auto layer = std::make_shared<ShownLayer>(kind);
        EXPECT_FALSE(m_ime.Begin(layer, text));
        m_ime.SetOnChange([this](const std::string& typed) { changes.push_back(typed); });
        m_ime.SetOnEnter([this] { changes.push_back("<enter>"); });
        Pump();
        return layer;
    }

    CIme m_ime;
    std::vector<std::string> changes;
};

TEST_F(CImeTest, TypedTextGrowsBehindTheCursorMarkAndIsReported)
{
    const auto layer = Start("abc");
    // Begin already drew the starting text followed by the cursor mark.
    EXPECT_EQ(layer->shown, "abc_");
    PushText(m_hwnd, "d");
    Pump();
    EXPECT_EQ(layer->shown, "abcd_");
    // Each report carries the whole text, not just the new character.
    EXPECT_EQ(changes, std::vector<std::string>{"abcd"});
    EXPECT_EQ(m_ime.GetText(), "abcd");
}

TEST_F(CImeTest, TypedCharactersArriveInTheLayersCharset)
{
    // あ typed directly (no composition) into a Shift_JIS and into a UTF-8 layer.
    struct Case {
        int kind;
        std::string expected;
    };
    // The same three-byte UTF-8 input must arrive after "x" as two bytes in the Shift_JIS layer
    // and unchanged in the UTF-8 layer.
    for (const Case& c : {Case{kShiftJis, "x\x82\xa0"}, Case{kUtf8, "x\xE3\x81\x82"}}) {
        // Each case gets its own CIme and layer; m_ime is not involved.
        CIme ime;
        auto layer = std::make_shared<ShownLayer>(c.kind);
        ime.Begin(layer, "x");
        PushText(m_hwnd, "\xE3\x81\x82");
        Pump();
        EXPECT_EQ(ime.GetText(), c.expected) << c.kind;
    }
}

TEST_F(CImeTest, BackspaceRemovesTheLastWholeCharacter)
{
    struct Case {
        int kind;
        std::string text;
        std::string left;
    };
    // The second case ends in a single-byte character after a double-byte one, so only "b" goes;
    // the last case backspaces over empty text.
    const Case cases[] = {
        {kShiftJis, "a\x82\xa0", "a"},     // a double-byte character goes whole
        {kShiftJis, "\x82\xa0" "b", "\x82\xa0"},
        {kUtf8, "a\xE3\x81\x82", "a"},
        {kShiftJis, "", ""},                // nothing to remove, and still drawn again
    };
    for (const Case& c : cases) {
        CIme ime;
        auto layer = std::make_shared<ShownLayer>(c.kind);
        ime.Begin(layer, c.text);
        // The count is taken after Begin, so only the redraw caused by the backspace is counted,
        // and it must be exactly one even when nothing was removed.
        const int clears = layer->clears;
        Press(m_hwnd, SDL_SCANCODE_BACKSPACE);
        Pump();
        EXPECT_EQ(ime.GetText(), c.left);
        EXPECT_EQ(layer->clears, clears + 1);
        EXPECT_EQ(layer->shown, c.left + "_");
    }
}

TEST_F(CImeTest, AJapaneseCompositionIsDrawnUnderlinedAndCommittedInTheGameCharset)
{
    const auto layer = Start("", kShiftJis);
    // A composition is drawn underlined, before the cursor mark.
    PushEditing(m_hwnd, "k");
    Pump();
    EXPECT_EQ(layer->shown, "<u>k</u>_");
    PushEditing(m_hwnd, "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98");  // かんじ
    Pump();
    // The UTF-8 composition is converted to the layer's Shift_JIS before it is drawn, and it is
    // still underlined.
    EXPECT_EQ(layer->shown, "<u>\x82\xa9\x82\xf1\x82\xb6</u>_");
    // Each composition update reports the committed text, which is still empty.
    EXPECT_TRUE(changes.size() >= 2 && changes.back().empty()) << "nothing is committed while composing";
    // The input method commits 漢字.
    PushText(m_hwnd, "\xE6\xBC\xA2\xE5\xAD\x97");
    Pump();
    // The commit replaces the composition and becomes real text, converted to Shift_JIS and no
    // longer underlined.
    EXPECT_EQ(m_ime.GetText(), "\x8a\xbf\x8e\x9a");
    EXPECT_EQ(layer->shown, "\x8a\xbf\x8e\x9a_");
    EXPECT_EQ(changes.back(), "\x8a\xbf\x8e\x9a");

    // A composition given up leaves the text as it was.
    PushEditing(m_hwnd, "x");
    // An empty editing event ends the composition; both events go through in one Pump, and "x" is
    // dropped, not committed.
    PushEditing(m_hwnd, "");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "\x8a\xbf\x8e\x9a");
    EXPECT_EQ(layer->shown, "\x8a\xbf\x8e\x9a_");
}

TEST_F(CImeTest, TheCandidateListShowsTheSelectionInBrackets)
{
    const auto layer = Start("t");
    PushEditing(m_hwnd, "y");
    Pump();
    // The list and selection index are set for the window; CIme redraws with the selected
    // candidate as the composition and the list on a new line.
    platform::SetCandidateList(m_hwnd, {"X", "Y", "Z"}, 1);
    Pump();
    // With index 1 over X, Y, Z the composition is Y and the list line reads "X [Y] Z ", with each
    // entry followed by a space; no cursor mark is drawn while the list is shown.
    EXPECT_EQ(layer->shown, "t<u>Y</u>|X [Y] Z ");
    platform::SetCandidateList(m_hwnd, {"X", "Y", "Z"}, 2);
    Pump();
    EXPECT_EQ(layer->shown, "t<u>Z</u>|X Y [Z] ");
    // Closing the list draws nothing new: the screen keeps it until the next change.
    platform::SetCandidateList(m_hwnd, {}, 0);
    Pump();
    EXPECT_EQ(layer->shown, "t<u>Z</u>|X Y [Z] ");
    // The next composition update redraws without the list, and the cursor mark comes back.
    PushEditing(m_hwnd, "z");
    Pump();
    EXPECT_EQ(layer->shown, "t<u>z</u>_");
}

TEST_F(CImeTest, EnterReportsTheTextOnceMoreThenEndsTheEntry)
{
    const auto layer = Start("a");
    PushText(m_hwnd, "b");
    // "b" is queued before Enter, so it is taken first; Enter then reports the text once more and
    // fires OnEnter, giving the three entries below.
    Press(m_hwnd, SDL_SCANCODE_RETURN);
    Pump();
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab", "<enter>"}));
    // Finished: later keys pass by and nothing is drawn.
    PushText(m_hwnd, "c");
    Press(m_hwnd, SDL_SCANCODE_BACKSPACE);
    Pump();
    EXPECT_EQ(m_ime.GetText(), "ab");
    // Finishing did not redraw: the transcript still ends with the cursor mark.
    EXPECT_EQ(layer->shown, "ab_");
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(CImeTest, ControlKeysAddNothing)
{
    const auto layer = Start("a");
    // Escape and Tab arrive only as key events; together with DEL sent as text, they must neither
    // change the text nor trigger a report.
    for (const SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_TAB}) {
        Press(m_hwnd, key);
    }
    // 0x7F comes in as text input but is a control character, so it is dropped like the keys.
    PushText(m_hwnd, "\x7F");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "a");
    EXPECT_TRUE(changes.empty());
}

TEST_F(CImeTest, TheOpenFlagFollowsTheInputMethodsStatus)
{
    Start("");
    const platform::HIMC context = platform::ImmGetContext(m_hwnd);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(platform::ImmGetOpenStatus(context)) << "typing starts unconverted";

    // While the input method is open, typed characters are left to it.
    platform::ImmSetOpenStatus(context, true);
    // The status change reaches CIme before the character is pushed.
    Pump();
    PushText(m_hwnd, "a");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "");
    // A notice that repeats the status leaves it as it is.
    platform::PostMessage(m_hwnd, platform::WM_IME_NOTIFY, platform::IMN_SETOPENSTATUS, 0);
    Pump();
    PushText(m_hwnd, "b");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "");

    // After closing, the notice is posted so that CIme reads the status again; typed characters
    // then go into the text.
    platform::ImmSetOpenStatus(context, false);
    platform::PostMessage(m_hwnd, platform::WM_IME_NOTIFY, platform::IMN_SETOPENSTATUS, 0);
    Pump();
    PushText(m_hwnd, "c");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "c");
    // Releases the context taken with ImmGetContext above.
    platform::ImmReleaseContext(m_hwnd, context);
}

TEST_F(CImeTest, ASecondBeginReplacesTheFirstAndEndDetaches)
{
    Start("x");
    const auto layer = std::make_shared<ShownLayer>(kUtf8);
    // A second Begin on m_ime, with a new layer, while the entry from Start is still active.
    m_ime.Begin(layer, "y");
    PushText(m_hwnd, "z");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "yz") << "one handler: the character is taken once";
    EXPECT_EQ(layer->shown, "yz_");

    // After End, CIme takes no characters and its text reads as empty.
    m_ime.End();
    PushText(m_hwnd, "w");
    Pump();
    EXPECT_EQ(m_ime.GetText(), "");
    EXPECT_EQ(layer->shown, "yz_") << "the layer keeps what was drawn last";
}

} // namespace
} // namespace vordane::guitest
