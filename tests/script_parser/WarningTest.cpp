/*
 * Checks the warnings the parser gives, each led by "(line): ", and the blocks it still makes from
 * the same script. The main table runs in a Shift_JIS game (kind 0) and in a UTF-8 game (kind 2):
 * each case's UTF-8 text is turned into the game's charset, and the warnings and blocks are turned
 * back into UTF-8 before comparing. Separate tests check the raw warning bytes per charset and
 * feed broken input, where the parser must end with only the warnings listed.
 */
#include "ScenarioTestSupport.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

using scenario_test::Describe;
typedef std::vector<std::string> Strings;

class Warnings : public scenario_test::ScenarioFixture {};

// withTagIni writes a tag.ini that defines chara with argument 0 alone; warnings and blocks are
// given in UTF-8.
struct WarningCase {
    const char* title;
    bool withTagIni;
    std::string text;
    Strings warnings;  // UTF-8
    Strings blocks;
};

// The warning for a line tag with arguments found while no tag.ini exists.
const char kNoTagIni[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
// The warning for a line tag that tag.ini does not define, or defines with fewer arguments than it
// was given, as for "chara a,b" against a single argument.
const char kNoDefinition[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているため、無視されます。";

const WarningCase kCases[] = {
    {"line tag with arguments, no tag.ini", false, "chara a\nあ\n", {std::string("(1): ") + kNoTagIni},
     {"print data=あ"}},
    {"a line tag without arguments needs no tag.ini", false, "chara\n", {}, {"chara"}},
    {"an argument without a name", true, "chara a,b\n", {std::string("(1): ") + kNoDefinition}, {}},
    {"an undefined line tag", true, "face a\r\n", {std::string("(1): ") + kNoDefinition}, {}},
    {"elseif without if", false, "あ\n[elseif]", {"(2): elseif に対応する if が見つかりません。"}, {"print data=あ"}},
    {"elseif after else", false, "[if]\n[else]\n[elseif\n]\n[/if]",
     {"(4): else の次に elseif がきています。"}, {"if \vindex=2", "\vgoto \vindex=2"}},
    {"else without if", false, "[else]", {"(1): else に対応する if が見つかりません。"}, {}},
    {"else after else, /if still closes", false, "[if]\n[else]\n[else]\n[/if]",
     {"(3): else の次に else がきています。"}, {"if \vindex=2", "\vgoto \vindex=2"}},
    {"/if without if", false, "[/if]", {"(1): /if に対応する if が見つかりません。"}, {}},
    {"/loop without loop", false, "[/loop]", {"(1): /loop に対応する loop が見つかりません。"}, {}},
    {"scpsupport without mode", false, "[&scpsupport char=a]", {"(1): &scpsupport modeパラメータが不正です。"}, {}},
    {"scpsupport with an unknown mode", false, "\n[&scpsupport mode=x]",
     {"(2): &scpsupport modeパラメータが不正です。"}, {}},
    {"unknown directive", false, "[&foo]", {"(1): 未知のプリプロセッサ &foo が見つかりました。無視されます。"}, {}},
    {"a directive name in the game's charset", false, "[&あ]",
     {"(1): 未知のプリプロセッサ &あ が見つかりました。無視されます。"}, {}},
    // Left open, these would jump to block 0; they now jump to the end and say where they began.
    {"if left open", false, "あ\n[if]\nい\n", {"(2): if に対応する /if が見つかりません。"},
     {"print data=あ", "if \vindex=3", "print data=い"}},
    {"if left open after else", false, "[if]\nあ\n[else]\nい", {"(1): if に対応する /if が見つかりません。"},
     {"if \vindex=3", "print data=あ", "\vgoto \vindex=4", "print data=い"}},
    {"if left open after elseif", false, "[if]\n[elseif]\nあ",
     {"(1): if に対応する /if が見つかりません。"}, {"if \vindex=2", "\vgoto \vindex=4", "elseif \vindex=4", "print data=あ"}},
    {"loop left open", false, "[loop]\nあ\n", {"(1): loop に対応する /loop が見つかりません。"},
     {"loop \vindex=2", "print data=あ"}},
    {"nested and left open", false, "[loop]\n[if]\n[if]\n[/if]\n",
     {"(2): if に対応する /if が見つかりません。", "(1): loop に対応する /loop が見つかりません。"},
     {"loop \vindex=3", "if \vindex=3", "if \vindex=3"}},
};

// Each case runs in both charsets, and the trace names the case and the charset of a failing run.
TEST_F(Warnings, AreReportedWithTheirLineInTheGamesCharset)
{
    for (const WarningCase& c : kCases) {
        for (int kind : {0, 2}) {
            SCOPED_TRACE(std::string(c.title) + (kind == 0 ? " (Shift_JIS)" : " (UTF-8)"));
            if (c.withTagIni) {
                WriteTagIni("[chara]\n0=name\n");
            }
            // The Japanese of the case is UTF-8; a Shift_JIS game writes it in Shift_JIS.
            auto parser = Parse(platform::Utf8ToGameText(c.text, kind), kind);
            EXPECT_EQ(WarningsAsUtf8(*parser, kind), c.warnings);
            Strings blocks = Describe(parser->GetBlocks());
            for (std::string& block : blocks) {
                // Blocks hold text in the game's charset, so each line is turned back into UTF-8
                // to match the table.
                block = platform::GameTextToUtf8(block, kind);
            }
            EXPECT_EQ(blocks, c.blocks);
        }
    }
}

TEST_F(Warnings, AreShiftJisBytesInAShiftJisGame)
{
    auto parser = Parse("[else]", 0);
    // "else に対応する if が見つかりません。" in Shift_JIS.
    const std::string expected =
        "(1): else \x82\xC9\x91\xCE\x89\x9E\x82\xB7\x82\xE9 if \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9"
        "\x82\xF1\x81\x42";
    EXPECT_EQ(parser->GetWarnings(), (Strings{expected}));
    // In a UTF-8 game the same text is UTF-8.
    EXPECT_EQ(Parse("[else]", 2)->GetWarnings(), (Strings{"(1): else に対応する if が見つかりません。"}));
}

// Broken input must still parse, yielding only the listed warnings. An unterminated tag, quote or
// comment ends its text without a warning. A lone UTF-8 lead byte is printed as it is, and a tag
// after it is still read. The open if in the last case points at 1, because the unterminated "[r"
// makes no block.
TEST_F(Warnings, HostileTextParsesWithTheWarningsItEarns)
{
    const WarningCase cases[] = {
        {"unterminated tag", false, "あ\n[if estimate=1", {}, {"print data=あ"}},
        {"unterminated quote", false, "[r a=\"x\n[/if]\nい\n", {}, {}},
        {"unterminated block comment", false, "あ/*[/if]\n", {}, {"print data=あ"}},
        {"unterminated lua", false, "[lua]\n[/if]", {}, {"lua"}},
        {"a lone lead byte", false, "\xE3", {}, {"print data=\xE3"}},
        {"a lone lead byte before a closing word", false, "\xE3[/if]", {"(1): /if に対応する if が見つかりません。"},
         {"print data=\xE3"}},
        {"an open if in an unterminated tag's file", false, "[if]\n[r", {"(1): if に対応する /if が見つかりません。"},
         {"if \vindex=1"}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.title);
        auto parser = Parse(c.text, 2);
        EXPECT_EQ(WarningsAsUtf8(*parser, 2), c.warnings);
        EXPECT_EQ(Describe(parser->GetBlocks()), c.blocks);
    }
}

} // namespace
} // namespace vordane
