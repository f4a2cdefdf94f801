// [print], [rt], [@] and [rp] on the software screen: where the text lands, what the page
// records keep, and how a page that overflows goes on.
#include "tests/engine_text/TextTagFixture.h"

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::texttest {

namespace {

// Builds a one-second tween that takes alpha down by 255; out marks it as a leaving tween rather
// than an appearing one, and the tests install it for the default layer "".
CTextLayer::CTweenInfo AlphaTween(bool out)
{
    CTextLayer::CTweenInfo info;
    info.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
    info.diff = -255;
    info.time = 1000;
    info.out = out;
    return info;
}

} // namespace

TEST_F(TextTagTest, PrintedTextStandsAtTheLayerOriginLineByLine)
{
    // The origin moves to (10, 20); two squares, a line break, "ab", then a click wait.
    Start("[font left=10 top=20]\n" SJIS_A SJIS_I "[rt]\n" "[print data=ab]\n" "@\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());

    // Two squares of 24 from (10, 20), then "ab" as one word of two half cells on the next line.
    EXPECT_EQ(kInk, Pixel(10, 20));
    // The second square ends at 10 + 48 - 1 = 57 across and 20 + 24 - 1 = 43 down; the next three
    // checks fall just outside the text on the right, left and top.
    EXPECT_EQ(kInk, Pixel(57, 43));
    EXPECT_EQ(kBlack, Pixel(58, 20));
    EXPECT_EQ(kBlack, Pixel(9, 20));
    EXPECT_EQ(kBlack, Pixel(10, 19));
    // The line after [rt] begins one line height lower, at 20 + 24 = 44.
    EXPECT_EQ(kInk, Pixel(10, 44));
    // "ab" takes two half cells of 12, so it ends at 10 + 24 - 1 = 33 across and 44 + 24 - 1 = 67
    // down.
    EXPECT_EQ(kInk, Pixel(33, 67));
    EXPECT_EQ(kBlack, Pixel(34, 44));
    EXPECT_EQ(kBlack, Pixel(10, 68));

    // The page records start with fontinit, then hold every tag in script order, [rt] included.
    const std::vector<std::string> tags = {"fontinit", "font", "print", "rt", "print"};
    EXPECT_EQ(tags, PageTagNames());
}

TEST_F(TextTagTest, OverflowWaitsEndsThePageAndPrintsTheRestOnTheNext)
{
    // Two squares fit a page; five make three pages.
    Start("[font width=48 height=24]\n" SJIS_A SJIS_I SJIS_U SJIS_E SJIS_O "\n@\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    // A width of 48 holds two 24-wide squares and a height of 24 holds one line, so five squares
    // need 2 + 2 + 1 = three pages.
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.overflowed"));
    const std::vector<std::string> firstLog = LogLinesWith("メッセージレイヤーがあふれました。");
    ASSERT_EQ(1u, firstLog.size());
    EXPECT_NE(std::string::npos, firstLog[0].find("main.iet(4): メッセージレイヤーがあふれました。(うえお)"));
    // The part on the page is recorded as a block of its own; the page end comes next.
    EXPECT_EQ((std::vector<std::string>{"fontinit", "font", "print"}), PageTagNames());
    EXPECT_EQ(SJIS_A SJIS_I, PageTagData("", 2, "data"));
    // The caret queue holds two entries, with the page end first; the rest of the text waits
    // behind it.
    ASSERT_EQ(2u, m_engine->GetCaret().m_queue.size());
    EXPECT_EQ("rp", m_engine->GetCaret().m_queue.front().GetTagName());
    // Column 47 is the last one of the second square, so both squares that fit are drawn.
    EXPECT_EQ(kInk, Pixel(47, 0));

    Click();
    // The rest is still the text of line 4, and says so when it overflows again.
    const std::vector<std::string> secondLog = LogLinesWith("メッセージレイヤーがあふれました。");
    ASSERT_EQ(2u, secondLog.size());
    // Only the last square is left over after the second page takes two more.
    EXPECT_NE(std::string::npos, secondLog[1].find("main.iet(4): メッセージレイヤーがあふれました。(お)"));
    EXPECT_EQ((std::vector<std::string>{"print"}), PageTagNames());
    EXPECT_EQ(SJIS_U SJIS_E, PageTagData("", 0, "data"));

    Click();
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    // Nothing is queued after the third page, because the single square left fits.
    EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
    EXPECT_EQ(kInk, Pixel(23, 23));
    EXPECT_EQ(kBlack, Pixel(24, 0));
    EXPECT_EQ((std::vector<std::string>{"print"}), PageTagNames());
    EXPECT_EQ(SJIS_O, PageTagData("", 0, "data"));
    // The block on the last page keeps the script line of the original text.
    EXPECT_EQ(4, m_engine->GetSaveData()->GetPageTags()[""][0].GetLine());
    EXPECT_EQ(2u, LogLinesWith("メッセージレイヤーがあふれました。").size());
}

TEST_F(TextTagTest, UnitTallerThanAFreshPageIsDroppedInsteadOfPagingForEver)
{
    // Skipping runs page after page: an endless overflow would never let the game end.
    Start("[font height=10]\n" SJIS_A SJIS_I "\n" "[ruby text=" SJIS_RU "]" SJIS_KAN "[/ruby]\n", false);
    SkipFromHere();
    // The frame count is capped so that a page loop fails the check instead of hanging the test.
    for (int i = 0; i < 10 && m_engine->GetStatus() != CVordane::STATUS_EXIT; ++i) {
        Frame();
    }
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    EXPECT_EQ(2u, LogLinesWith("メッセージレイヤーがあふれました。").size());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.overflowed"));
}

TEST_F(TextTagTest, UnitWiderThanALineKeepsWhatWasPlacedAndDropsTheRest)
{
    // "a" is 12 wide and fits in 20, but a 24-wide square cannot fit even on an empty line, so the
    // squares are dropped.
    Start("[font width=20]\n[print data=a" SJIS_A SJIS_I "]\n@\n");
    const std::vector<std::string> log = LogLinesWith("このシナリオブロックは単体で一行に収まらないため無視されます。");
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find("(あい)"));
    // A dropped unit is reported as too wide and is not counted as an overflow.
    EXPECT_EQ(0, m_engine->GetVariables()->GetInt("s.overflowed"));
    EXPECT_EQ(kInk, Pixel(11, 23));
    EXPECT_EQ(kBlack, Pixel(12, 0));
    EXPECT_EQ(kBlack, Pixel(0, 24));
    // What stays on the page is recorded, so a loaded game shows the same page.
    EXPECT_EQ((std::vector<std::string>{"fontinit", "font", "print"}), PageTagNames());
    EXPECT_EQ("a", PageTagData("", 2, "data"));
}

TEST_F(TextTagTest, ReplayedBlocksRebuildThePageWithoutRecordingAgain)
{
    Start("@\n");
    const std::vector<std::string> before = PageTagNames();
    // With true the blocks are replayed: they draw, but they leave the page records unchanged.
    m_engine->ExecuteTag(CScriptBlock("print", "data", SJIS_A), true);
    m_engine->ExecuteTag(CScriptBlock("rt"), true);
    m_engine->ExecuteTag(CScriptBlock("print", "data", SJIS_I), true);
    EXPECT_EQ(before, PageTagNames());
    EXPECT_EQ(kInk, Pixel(0, 0));
    EXPECT_EQ(kInk, Pixel(0, 24));

    m_engine->ExecuteTag(CScriptBlock("rp"), true);
    EXPECT_EQ(before, PageTagNames()) << "a replayed page end leaves the records alone";
    // A replayed page end still clears the screen.
    EXPECT_EQ(kBlack, Pixel(0, 0));

    // With false the tag is recorded, so the record list grows by exactly one.
    m_engine->ExecuteTag(CScriptBlock("print", "data", SJIS_U), false);
    EXPECT_EQ(before.size() + 1, PageTagNames().size());
}

TEST_F(TextTagTest, PageEndMovesThePageStateOnAndEmptiesTheRecords)
{
    // Prohibit, indent and a red font are set on the first page; the [rp] after the click then
    // ends that page.
    Start("[prohibit head=" SJIS_A "]\n[indent pair=" SJIS_OPEN SJIS_CLOSE "]\n[font color=FF0000]\n" SJIS_A "\n@\n"
          "[rp]\n@\n");
    CSaveData& save = *m_engine->GetSaveData();
    EXPECT_EQ((std::vector<std::string>{"fontinit", "prohibit", "indent", "font", "print"}), PageTagNames());
    EXPECT_EQ("prohibit", save.GetPageProhibit()[""].GetTagName());
    // Before any page end there is no page-start prohibit for the default layer.
    EXPECT_EQ(0u, save.GetPageStartProhibit().count(""));
    EXPECT_EQ(kRedInk, Pixel(0, 0));

    Click();
    EXPECT_TRUE(PageTagNames().empty());
    EXPECT_EQ(kBlack, Pixel(0, 0));
    const std::deque<CFontProperty>& start = save.GetPageStartFonts()[""];
    // The page-start fonts run from the default box face at the front to the red font in force
    // when the page ended.
    ASSERT_EQ(2u, start.size());
    EXPECT_EQ(0xFF0000u, start.back().color);
    EXPECT_EQ("box", start.front().face);
    // At the page end the prohibit and indent move from the page state into the page-start state,
    // and the page state for "" is erased.
    EXPECT_EQ("prohibit", save.GetPageStartProhibit()[""].GetTagName());
    EXPECT_EQ("indent", save.GetPageStartIndent()[""].GetTagName());
    EXPECT_EQ(0u, save.GetPageProhibit().count(""));
    EXPECT_EQ(0u, save.GetPageIndent().count(""));
}

TEST_F(TextTagTest, PageLeavesThroughItsOutTweensUnlessSkipping)
{
    // Each pass starts a fresh engine and resets it at the end, so no tweens carry over between
    // passes.
    for (const bool skipping : {false, true}) {
        SCOPED_TRACE(skipping ? "skipping" : "reading");
        Start(SJIS_A "\n[rp]\n[stop]\n", false);
        m_engine->GetOutTweens()[""] = {AlphaTween(true)};
        if (skipping) {
            SkipFromHere();
        }
        Frame();
        // While reading, the ended line stays on as a fading line; while skipping it is removed at
        // once and the square disappears.
        EXPECT_EQ(skipping ? 0u : 1u, MessageLayer().GetFadingLines().size());
        EXPECT_EQ(skipping ? kBlack : kInk, Pixel(0, 0));
        m_engine.reset();
    }
}

TEST_F(TextTagTest, ClickWaitStartsTheAppearanceOfTheNewTextAtOnceWhileSkipping)
{
    for (const bool skipping : {false, true}) {
        SCOPED_TRACE(skipping ? "skipping" : "reading");
        Start(SJIS_A "\n@\n[stop]\n", false);
        m_engine->GetInTweens()[""] = {AlphaTween(false)};
        if (skipping) {
            SkipFromHere();
        }
        Frame();
        if (skipping) {
            // The characters are there at once, and the click wait is over at its first check.
            EXPECT_TRUE(MessageLayer().IsTweenFinished());
            EXPECT_EQ(kInk, Pixel(0, 0));
            Frame();
            EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        } else {
            EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
            EXPECT_FALSE(MessageLayer().IsTweenFinished());
            // After 32 frames the 1000 ms tween is still partway through; the wait cases show 500
            // ms ending after 32 frames, so 72 frames in all pass its end.
            for (int i = 0; i < 32; ++i) {
                Frame();
            }
            const uint32_t halfway = Pixel(0, 0);
            EXPECT_NE(kInk, halfway);
            EXPECT_NE(kBlack, halfway);
            for (int i = 0; i < 40; ++i) {
                Frame();
            }
            EXPECT_TRUE(MessageLayer().IsTweenFinished());
            EXPECT_EQ(kInk, Pixel(0, 0));
        }
        m_engine.reset();
    }
}

TEST_F(TextTagTest, WaitEndsByItsOwnCondition)
{
    struct Case {
        const char* tag;
        bool skipping;
        CVordane::STATUS waiting;  // the status the wait holds, or STATUS_EXIT when there is no wait
        int frames;                // frames after the first until it ends; -1: it does not end
    };
    // When skipping, input=2 never reaches a wait status at all. scenario=3 never ends by itself,
    // and the other cases end one frame after the first.
    const Case cases[] = {
        {"[wait time=500]", false, CVordane::STATUS_WAIT, 32},
        {"[wait time=500 input=1]", false, CVordane::STATUS_CLICK_WAIT, 32},
        {"[wait time=500 input=2]", false, CVordane::STATUS_WAIT, 32},
        {"[wait time=500 input=2]", true, CVordane::STATUS_EXIT, 0},
        {"[wait scenario=3]", false, CVordane::STATUS_WAIT, -1},
        {"[wait se=voice time=500]", false, CVordane::STATUS_WAIT, 1},
        {"[wait video=movie]", false, CVordane::STATUS_WAIT, 1},
        {"[wait scenario=1]", false, CVordane::STATUS_WAIT, 1},
        {"[wait scenario=2]", false, CVordane::STATUS_WAIT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Start(std::string(c.tag) + "\n", false);
        if (c.skipping) {
            SkipFromHere();
        }
        Frame();
        ASSERT_EQ(c.waiting, m_engine->GetStatus());
        if (c.waiting != CVordane::STATUS_EXIT) {
            // A case that never ends runs 100 frames and must still be waiting. Otherwise frames-1
            // more frames run, and the next frame must end the wait; for example, time=500 gives
            // 31 frames still waiting, then the 32nd ends it.
            const int frames = c.frames < 0 ? 100 : c.frames - 1;
            for (int i = 0; i < frames; ++i) {
                Frame();
            }
            EXPECT_EQ(c.waiting, m_engine->GetStatus()) << "one frame early";
            Frame();
            EXPECT_EQ(c.frames < 0 ? c.waiting : CVordane::STATUS_EXIT, m_engine->GetStatus());
        }
        m_engine.reset();
    }
}

} // namespace vordane::texttest
