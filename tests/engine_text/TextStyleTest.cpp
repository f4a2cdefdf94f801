// The font stack, ruby, line-breaking sets and indentation as they show on the screen.
#include "tests/engine_text/TextTagFixture.h"

#include "classes/common/script/CVordaneVariables.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::texttest {

namespace {

constexpr uint32_t kGreenInk = 0x00FE00;

} // namespace

TEST_F(TextTagTest, FontStackPushesReplacesAndPopsDownToItsBottom)
{
    Start("[font color=FF0000]\n" SJIS_A "[rt]\n"
          "[font color=00FF00 stack=0]\n" SJIS_A "[rt]\n"
          "[/font]\n" SJIS_A "[rt]\n"
          "[/font]\n" SJIS_A "\n@\n");
    EXPECT_EQ(kRedInk, Pixel(0, 0));
    EXPECT_EQ(kGreenInk, Pixel(0, 24));
    EXPECT_EQ(kInk, Pixel(0, 48)) << "[stack=0] replaced the red font, so one pop reaches the bottom";
    EXPECT_EQ(kInk, Pixel(0, 72));
    EXPECT_EQ(1u, m_engine->GetFontStacks()[""].size());
    EXPECT_EQ(1u, LogLinesWith("[/font] 対になるfontタグが見つかりません。").size());
    // The refused [/font] is not on the page.
    const std::vector<std::string> tags = {"fontinit", "font",  "print", "rt", "font", "print",
                                           "rt",       "/font", "print", "rt", "print"};
    EXPECT_EQ(tags, PageTagNames());
}

TEST_F(TextTagTest, DefaultFontReachesTheLayerOnlyThroughFontInit)
{
    Start("[font color=FF0000]\n[fontdefault color=00FF00]\n" SJIS_A "[rt]\n[fontinit]\n" SJIS_A "\n@\n");
    EXPECT_EQ(kRedInk, Pixel(0, 0));
    EXPECT_EQ(kGreenInk, Pixel(0, 24));
    EXPECT_EQ(1u, m_engine->GetFontStacks()[""].size());
    EXPECT_EQ(0x00FF00u, m_engine->GetFontStacks()[""].back().color);
}

TEST_F(TextTagTest, RubyStandsOverItsBaseTextAsOneUnit)
{
    // The ruby row (12 high) over the body row (24 high); four ruby squares of 12 over one body
    // square of 24 spread it with gaps of (48 - 24) / 2.
    Start("[font rubysize=12]\n[ruby text=" SJIS_RU SJIS_BI SJIS_RU SJIS_BI "]" SJIS_KAN "[/ruby]\n@\n");
    EXPECT_EQ(kInk, Pixel(0, 0));
    EXPECT_EQ(kInk, Pixel(47, 11));
    EXPECT_EQ(kBlack, Pixel(48, 0));
    EXPECT_EQ(kBlack, Pixel(11, 12));
    EXPECT_EQ(kInk, Pixel(12, 12));
    EXPECT_EQ(kInk, Pixel(35, 35));
    EXPECT_EQ(kBlack, Pixel(36, 12));
    EXPECT_EQ(kBlack, Pixel(12, 36));
    EXPECT_EQ((std::vector<std::string>{"fontinit", "font", "ruby", "print", "/ruby"}), PageTagNames());
}

TEST_F(TextTagTest, RubyPairsThatDoNotMatchAreRefused)
{
    struct Case {
        const char* script;
        const char* message;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        // The second [ruby] is refused but recorded; its text does not replace the first.
        {"[ruby text=" SJIS_RU "][ruby text=" SJIS_BI SJIS_BI "]" SJIS_KAN "[/ruby]\n",
         "[ruby] rubyタグは二重にできません。",
         {"fontinit", "ruby", "ruby", "print", "/ruby"}},
        {SJIS_KAN "[/ruby]\n", "[/ruby] 対になるrubyタグが見つかりません。", {"fontinit", "print"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        m_log.clear();
        Start(std::string(c.script) + "@\n");
        EXPECT_EQ(1u, LogLinesWith(c.message).size());
        EXPECT_EQ(c.tags, PageTagNames());
        EXPECT_EQ(kInk, Pixel(0, 0));
        EXPECT_EQ(kBlack, Pixel(24, 0)) << "one base square, whatever the ruby";
        m_engine.reset();
    }
}

TEST_F(TextTagTest, RubyThatOverflowsIsPrintedWholeOnTheNextPage)
{
    Start("[font width=48 height=36 rubysize=12]\n" SJIS_A SJIS_I "[ruby text=" SJIS_RU SJIS_BI "]" SJIS_KAN
          "[/ruby]\n@\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.overflowed"));
    EXPECT_EQ(1u, LogLinesWith("メッセージレイヤーがあふれました。(漢)").size());
    EXPECT_EQ(kBlack, Pixel(0, 36));

    Click();
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ(kInk, Pixel(0, 0));
    EXPECT_EQ(kInk, Pixel(23, 35));
    EXPECT_EQ(kBlack, Pixel(24, 0));
    // The new page holds the whole unit, so a loaded game prints it again.
    EXPECT_EQ((std::vector<std::string>{"ruby", "print", "/ruby"}), PageTagNames());
    EXPECT_EQ(SJIS_RU SJIS_BI, PageTagData("", 0, "text"));
    EXPECT_EQ(SJIS_KAN, PageTagData("", 1, "data"));
}

TEST_F(TextTagTest, LineBreakingFollowsProhibitAndIndent)
{
    struct Case {
        const char* script;
        // Points of the screen with ink and without: 「あいう fill the first line of the
        // four-square-wide layer; え begins the second unless a rule moves it.
        std::vector<std::pair<int32_t, int32_t>> ink;
        std::vector<std::pair<int32_t, int32_t>> blank;
    };
    const Case cases[] = {
        {"", {{0, 24}}, {}},
        // Wrapped lines begin under the character after the opener.
        {"[indent pair=" SJIS_OPEN SJIS_CLOSE "]\n", {{24, 24}, {72, 24}}, {{0, 24}}},
        // A lone character makes no pair.
        {"[indent pair=" SJIS_OPEN "]\n", {{0, 24}}, {}},
        // え may not begin a line: it hangs past the right edge of the first line.
        {"[prohibit head=" SJIS_E "]\n", {{96, 0}, {0, 24}, {24, 24}}, {{48, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Start(std::string("[font width=96]\n") + c.script + SJIS_OPEN SJIS_A SJIS_I SJIS_U SJIS_E SJIS_O SJIS_CLOSE
              "\n@\n");
        for (const auto& point : c.ink) {
            EXPECT_EQ(kInk, Pixel(point.first, point.second)) << point.first << "," << point.second;
        }
        for (const auto& point : c.blank) {
            EXPECT_EQ(kBlack, Pixel(point.first, point.second)) << point.first << "," << point.second;
        }
        m_engine.reset();
    }
}

} // namespace vordane::texttest
