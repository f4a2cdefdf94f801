// Text placed before the message layer's text area became narrower, and runs of line-start
// prohibited characters under an open indent: what no longer fits is dropped with the message of
// a unit wider than the area, and the game goes on to its end.
#include "tests/engine_text/TextTagFixture.h"

#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/TweenRegistry.h"
#include "tests/support/BoxFont.h"

namespace vordane::texttest {

namespace {

#define SJIS_MARU "\x81\x42"  // 。

const char* const kTooWide = "このシナリオブロックは単体で一行に収まらないため無視されます。";

class NarrowedAreaTest : public TextTagTest {
protected:
    void SetUp() override
    {
        TextTagTest::SetUp();
        Write("box_48.rft", test::BoxFont(48));
    }

    // The text of every line of the page, its blocks' texts joined.
    std::vector<std::string> PageLines()
    {
        std::vector<std::string> lines;
        for (const auto& line : MessageLayer().GetLines()) {
            std::string text;
            for (const auto& block : line->GetBlocks()) {
                text += block->GetText();
            }
            lines.push_back(text);
        }
        return lines;
    }

    std::size_t CharactersOnPage()
    {
        std::size_t count = 0;
        for (const auto& line : MessageLayer().GetLines()) {
            for (const auto& block : line->GetBlocks()) {
                count += block->GetBodyChars().size();
            }
        }
        return count;
    }

    // What the log names as dropped for being wider than the area, in order.
    std::vector<std::string> DroppedTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : LogLinesWith(kTooWide)) {
            const std::size_t open = line.find(kTooWide) + std::string(kTooWide).size();
            texts.push_back(line.substr(open + 1, line.size() - open - 2));
        }
        return texts;
    }
};

TEST_F(NarrowedAreaTest, TextThatNoLongerFitsIsDroppedAndTheGameGoesOn)
{
    // The header's box font: at size 48 a letter or "(" is 24 wide (a blank has no glyph), at
    // size 12 a letter is 6 wide, and 10 pixels hold no block printed at 48.
    struct Case {
        const char* label;
        const char* script;
        std::vector<std::string> lines;  // checked when not empty
        std::size_t characters;
        std::vector<std::string> dropped;
    };
    const Case cases[] = {
        {"a bracket carried under a narrower [font]",
         "[font size=48 width=200]\n[print data=\"ab (\"]\n[font size=12 width=10]\n[print data=\"x\"]\n",
         {"ab ", "x"}, 4, {"("}},
        {"a bracket carried under the default font again by [/font]",
         "[fontdefault size=12 width=10]\n[fontinit]\n[font size=48 width=200]\n[print data=\"ab (\"]\n[/font]\n"
         "[print data=\"x\"]\n",
         {"ab ", "x"}, 4, {"("}},
        {"a bracket carried under the default font again by [fontinit]",
         "[fontdefault size=12 width=10]\n[fontinit]\n[font size=48 width=200]\n[print data=\"ab (\"]\n[fontinit]\n"
         "[print data=\"x\"]\n",
         {"ab ", "x"}, 4, {"("}},
        {"a bracket under ruby carried",
         "[font size=48 width=300]\n[print data=\"ab \"]\n[ruby text=r]\n[print data=\"(\"]\n[/ruby]\n"
         "[font size=12 width=10]\n[print data=\"x\"]\n",
         {"ab ", "x"}, 4, {"("}},
        {"a block pulled down by a closing bracket",
         "[font size=48 width=200]\n[print data=\"a b c\"]\n[font size=12 width=10]\n[print data=\")\"]\n",
         {"a b ", ")"}, 5, {"c"}},
        {"full stops under an indent on a page that never fills",
         "[fontdefault width=100 height=2147483647 size=24]\n[fontinit]\n[indent pair=\"" SJIS_OPEN SJIS_CLOSE "\"]\n"
         "[print data=\"" SJIS_OPEN SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU
         SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU SJIS_MARU
         SJIS_MARU "\"]\n",
         {}, 21, {}},
        {"opening brackets that may not begin a line, on lines of negative height",
         "[fontdefault width=220 height=39 size=48 spacetop=-100]\n[fontinit]\n"
         "[prohibit head=\"" SJIS_OPEN "\" foot=\"x\"]\n[indent pair=\"" SJIS_OPEN SJIS_CLOSE "\" nest=0]\n"
         "[print data=\"" SJIS_OPEN SJIS_OPEN SJIS_OPEN SJIS_OPEN SJIS_OPEN SJIS_OPEN SJIS_OPEN SJIS_OPEN SJIS_OPEN
         SJIS_OPEN SJIS_OPEN SJIS_OPEN "\"]\n",
         {}, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_log.clear();
        Start(c.script);
        EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
        if (!c.lines.empty()) {
            EXPECT_EQ(c.lines, PageLines());
        }
        EXPECT_EQ(c.characters, CharactersOnPage());
        EXPECT_EQ(c.dropped, DroppedTexts()) << LogText();
        m_engine.reset();
    }
}

TEST_F(NarrowedAreaTest, TextKeptForTheNextPageIsDroppedWhenTheAreaNarrowsMeanwhile)
{
    // "xyz" does not fit after "ab (", and the bracket that goes down with it would pass the
    // bottom: it waits for the next page. At the click wait of the overflow a Lua hook makes the
    // area narrower than the bracket.
    Start("[lua]\n"
          "function narrow(lua) lua:tag({\"font\", size = \"12\", width = \"10\"}) end\n"
          "function setup(lua) lua:setEventHandler({onClickWaitIn = \"narrow\"}) end\n"
          "[/lua]\n"
          "[calllua function=setup]\n"
          "[font size=48 width=100 height=60]\n"
          "[print data=\"ab (\"]\n"
          "[print data=\"xyz\"]\n"
          "[print data=\"x\"]\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ(1u, LogLinesWith("メッセージレイヤーがあふれました。(xyz)").size()) << LogText();
    EXPECT_EQ(10, MessageLayer().GetProperty().width);

    Click();
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    // The bracket goes at the page end; "xyz" is itself too wide for the new area.
    EXPECT_EQ((std::vector<std::string>{"(", "xyz"}), DroppedTexts()) << LogText();
    EXPECT_EQ((std::vector<std::string>{"x"}), PageLines());
}

TEST_F(NarrowedAreaTest, ADroppedBlockTakesItsCharacterTweensAlong)
{
    // Text fades in slowly from a timed wait; then a narrower area drops a block of it while its
    // tweens run. Whatever comes next (frames, a page end in the same frame, a fading page
    // deleted, a reset, a load), no tween may write into the dropped characters. The slot saved
    // first and the global flag let the game end after the reset or the load.
    struct Case {
        const char* label;
        const char* before; // printed at size 48 before the wait
        const char* next;   // printed after the area became 10 wide
        const char* atOnce; // right after it, before the tweens move again
        const char* after;  // after the next wait
        const char* dropped;
    };
    const char* const carried = "[font size=48 width=200]\n[print data=\"ab (\"]\n";
    const Case cases[] = {
        {"a bracket carried, then frames", carried, "x", "", "", "("},
        {"a bracket under ruby carried",
         "[font size=48 rubysize=12 width=300]\n[print data=\"ab \"]\n[ruby text=r]\n[print data=\"(\"]\n[/ruby]\n",
         "x", "", "", "("},
        {"a block pulled down", "[font size=48 width=200]\n[print data=\"a b c\"]\n", ")", "", "", "c"},
        {"a page end at once", carried, "x", "[rp]\n", "", "("},
        {"the page fading out, then deleted by the next page end", carried, "x", "",
         "[scetween mode=add type=out param=alpha diff=-255 time=100000]\n[rp]\n[print data=y]\n[rp]\n", "("},
        {"a reset", carried, "x", "", "[var name=g.again data=1]\n[reset]\n", "("},
        {"a load", carried, "x", "", "[var name=g.again data=1]\n[load file=slot1.dat]\n", "("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_log.clear();
        Start(std::string("[save file=slot1.dat]\n[if estimate=$g.again]\n[var name=g.again data=0]\n[exit]\n[/if]\n"
                          "[scetween mode=add type=in param=alpha diff=-255 time=100000]\n") +
              c.before + "[wait time=1]\n[font size=12 width=10]\n[print data=\"" + c.next + "\"]\n" + c.atOnce +
              "[wait time=1]\n" + c.after);
        ASSERT_EQ(CVordane::STATUS_WAIT, m_engine->GetStatus());
        Frame();
        ASSERT_EQ(CVordane::STATUS_WAIT, m_engine->GetStatus());
        ASSERT_EQ(std::vector<std::string>{c.dropped}, DroppedTexts()) << LogText();
        // The next pass of the tween registry: the dropped block's tweens are gone, and the text
        // that stays fades in on.
        UpdateTweens(m_now);
        EXPECT_EQ(0u, StrayTweens());
        if (*c.atOnce == '\0') {
            EXPECT_FALSE(MessageLayer().IsTweenFinished());
        }

        RunFrames(300);
        EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus()) << LogText();
        EXPECT_EQ(0u, StrayTweens());
        m_engine.reset();
    }
}

TEST_F(NarrowedAreaTest, TheRestOfAnOverflowNamesTheLineOfItsTextWhenItOverflowsAgain)
{
    // The area became lower than a line: the rest overflows the fresh page too, and is dropped.
    Start("[font height=200]\n[print data=ab]\n[font height=10]\n[print data=xyz]\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Click();
    EXPECT_EQ(2u, LogLinesWith("main.iet(6): メッセージレイヤーがあふれました。(xyz)").size()) << LogText();
    EXPECT_TRUE(LogLinesWith("(0): ").empty()) << LogText();
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
}

} // namespace

} // namespace vordane::texttest
