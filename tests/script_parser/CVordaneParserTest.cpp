#include "ScenarioTestSupport.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

using scenario_test::Describe;
using scenario_test::Lines;
typedef std::vector<std::string> Strings;

class ScenarioParser : public scenario_test::ScenarioFixture {};

struct BlockCase {
    const char* title;
    std::string text;
    Strings expected;
};

TEST_F(ScenarioParser, CompilesConditionalsAndLoopsIntoJumps)
{
    const BlockCase cases[] = {
        {"if, elseif, else",
         "[if estimate=c1]\nあ\n[elseif estimate=c2]\nい\n[else]\nう\n[/if]\nえ\n",
         {"if \vindex=3 estimate=c1", "print data=あ", "\vgoto \vindex=7", "elseif \vindex=6 estimate=c2",
          "print data=い", "\vgoto \vindex=7", "print data=う", "print data=え"}},
        {"loop", "[loop estimate=c]\nあ\n[/loop]\nい\n",
         {"loop \vindex=3 estimate=c", "print data=あ", "\vgoto \vindex=0", "print data=い"}},
        {"if alone jumps past its body", "[if estimate=0]\nあ\n[/if]\nい\n",
         {"if \vindex=2 estimate=0", "print data=あ", "print data=い"}},
        {"without else the last elseif jumps past /if", "[if]\nあ\n[elseif]\nい\n[/if]\n",
         {"if \vindex=3", "print data=あ", "\vgoto \vindex=5", "elseif \vindex=5", "print data=い"}},
        {"else right after if", "[if][else]\nい\n[/if]",
         {"if \vindex=2", "\vgoto \vindex=3", "print data=い"}},
        {"nested ifs", "[if a]\n[if b]\nあ\n[else]\nい\n[/if]\n[else]\nう\n[/if]",
         {"if \vindex=6 0=a", "if \vindex=4 0=b", "print data=あ", "\vgoto \vindex=5", "print data=い",
          "\vgoto \vindex=7", "print data=う"}},
        {"a loop inside an if and an if inside a loop", "[if]\n[loop]\n[if]\n[/loop]\n[/if]\n[/if]",
         // The loops and conditionals keep separate stacks, so crossing them still links
         // each closing word to its own opening.
         {"if \vindex=4", "loop \vindex=4", "if \vindex=4", "\vgoto \vindex=1"}},
        {"nested loops", "[loop]\n[loop]\n[/loop]\n[/loop]",
         {"loop \vindex=4", "loop \vindex=3", "\vgoto \vindex=1", "\vgoto \vindex=0"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.title);
        auto parser = Parse(c.text);
        EXPECT_EQ(Describe(parser->GetBlocks()), c.expected);
        EXPECT_TRUE(parser->GetWarnings().empty());
    }
}

// UTF-8 editors begin a file with a byte-order mark: in a UTF-8 game it is neither text nor the
// start of a text line, in the scenario as in "tag.ini"; a Shift_JIS game reads its bytes as
// before.
TEST_F(ScenarioParser, AByteOrderMarkStartsNoText)
{
    const std::string mark = "\xEF\xBB\xBF";
    WriteTagIni(mark + "[chara]\n0=name\n1=face\n");
    struct Case {
        const char* title;
        std::string text;
        int kind;
        Strings expected;
    };
    const Case cases[] = {
        {"text", mark + "あ\n", 2, {"print data=あ"}},
        {"tag", mark + "[r]\n", 2, {"r"}},
        {"line tag", mark + "chara a,b\n", 2, {"chara face=b name=a"}},
        {"only the first mark", "あ" + mark + "\n", 2, {"print data=あ" + mark}},
        {"Shift_JIS", mark + "[r]\n", 0, {"print data=" + mark, "r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Blocks(c.text, c.kind), c.expected);
    }
}

TEST_F(ScenarioParser, BlocksCarryTheirLineAndJumpsCarryNone)
{
    auto parser = Parse("[if estimate=c1]\nあ\n[elseif estimate=c2]\nい\n[else]\nう\n[/if]\n[r\n]@\n");
    EXPECT_EQ(Lines(parser->GetBlocks()), (std::vector<int32_t>{1, 2, 0, 3, 4, 0, 6, 9, 9}));
}

// The scanner reports a line tag after stepping over its line end; what the tag makes, block or
// warning, still carries the line it stands on, whichever line end the file uses.
TEST_F(ScenarioParser, LineTagsCarryTheLineTheyStandOn)
{
    const std::string noTagIni =
        "(2): スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
    const std::string noDefinition = "(2): スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの"
                                     "設定が見つからないか、不足しているため、無視されます。";
    const std::string notClosed = "(2): if に対応する /if が見つかりません。";
    struct Case {
        const char* title;
        bool withTagIni;
        // Line 2, between the text lines "あ" and "い", and its blocks besides theirs.
        const char* line;
        Strings blocks;
        std::vector<int32_t> lines;
        Strings warnings;
    };
    const Case cases[] = {
        {"no arguments", false, "Yes", {"Yes"}, {1, 2, 3}, {}},
        {"a trailing blank gives an empty argument", false, "Yes ", {}, {1, 3}, {noTagIni}},
        {"arguments without tag.ini", false, "Hello, world.", {}, {1, 3}, {noTagIni}},
        {"arguments named by tag.ini", true, "chara Alice,smile", {"chara face=smile name=Alice"}, {1, 2, 3}, {}},
        {"an argument tag.ini does not name", true, "face a", {}, {1, 3}, {noDefinition}},
        {"a conditional left open", false, "if", {"if \vindex=3"}, {1, 2, 3}, {notClosed}},
        {"a label", false, "*here", {}, {1, 3}, {}},
    };
    for (const bool withTagIni : {false, true}) {
        if (withTagIni) {
            WriteTagIni("[chara]\n0=name\n1=face\n");
        }
        for (const char* end : {"\n", "\r\n"}) {
            for (const Case& c : cases) {
                if (c.withTagIni != withTagIni) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.title) + (end[0] == '\r' ? ", CR LF" : ", LF"));
                auto parser = Parse(std::string("あ") + end + c.line + end + "い" + end);
                Strings blocks = {"print data=あ"};
                blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
                blocks.push_back("print data=い");
                EXPECT_EQ(Describe(parser->GetBlocks()), blocks);
                EXPECT_EQ(Lines(parser->GetBlocks()), c.lines);
                EXPECT_EQ(parser->GetWarnings(), c.warnings);
            }
        }
    }
    // A [lua] block stands at its "[/lua]" also when a line tag opened it.
    auto parser = Parse("lua\r\nx=1\r\n[/lua]\r\n[r]\r\n");
    EXPECT_EQ(Lines(parser->GetBlocks()), (std::vector<int32_t>{3, 4}));
}

// Every block of a file, text runs and compiled jumps included, knows the file it is in.
TEST_F(ScenarioParser, BlocksKnowTheirFile)
{
    const std::string text = "[if estimate=c1]\nあ\n[/if]\n[r]\n";
    CVordaneParser parser("sub\\ch1.iet");
    parser.Init(text.c_str(), 2);
    parser.Parse();
    ASSERT_EQ(3u, parser.GetBlocks().size());
    for (const CScriptBlock* block : parser.GetBlocks()) {
        EXPECT_EQ("sub\\ch1.iet", block->GetSourceFile()) << block->GetTagName();
    }
}

TEST_F(ScenarioParser, LabelsPointAtTheNextBlock)
{
    auto parser = Parse("*start\nあ\n*again\n[r]\n*start2\n*again\n");
    EXPECT_EQ(Describe(parser->GetBlocks()), (Strings{"print data=あ", "r"}));
    const auto& labels = parser->GetLabels();
    EXPECT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.at("start"), 0);
    // A repeated label replaces the earlier one without a warning.
    EXPECT_EQ(labels.at("again"), 2);
    EXPECT_EQ(labels.at("start2"), 2);
    EXPECT_TRUE(parser->GetWarnings().empty());
}

TEST_F(ScenarioParser, TextLinesDropLeadingSpacesUnlessEscaped)
{
    const BlockCase cases[] = {
        {"spaces only", "   \n", {}},
        {"leading spaces", "  abc\n", {"print data=abc"}},
        {"escaped space", "\\ abc\n", {"print data= abc"}},
        {"spaces then escaped space", "  \\ abc\n", {"print data= abc"}},
        {"inner spaces stay", "あ い \n", {"print data=あ い "}},
        {"spaces before a tag", "  [r]\n", {"r"}},
        {"text, click wait, text", "あ@い\n", {"print data=あ", "@", "print data=い"}},
        {"empty run at the end after a comment", "[r];c", {"r", "print data="}},
        {"escaped label mark", "\\*x\n", {"print data=*x"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Blocks(c.text), c.expected);
    }
}

TEST_F(ScenarioParser, CapturesLuaSourceUpToItsEndTag)
{
    auto parser = Parse("[lua]\nprint(1)\n[/lua]\n[r]\n");
    EXPECT_EQ(Describe(parser->GetBlocks()), (Strings{"lua script=\nprint(1)\n", "r"}));
    // The block stands on the line of the end tag; counting goes on from there.
    EXPECT_EQ(Lines(parser->GetBlocks()), (std::vector<int32_t>{3, 4}));

    const BlockCase cases[] = {
        {"tags and comments inside stay raw", "[lua a=1]x=\"[r]\" -- ;c\n[/lua]",
         {"lua a=1 script=x=\"[r]\" -- ;c\n"}},
        {"no end tag: the rest is taken and no script is set", "[lua]\nx\n[r]\n", {"lua"}},
        {"no end tag keeps a script the tag gave", "[lua script=s]\nx", {"lua script=s"}},
        {"as a bare line tag", "lua\ny=2\n[/lua]あ\n", {"lua script=y=2\n", "print data=あ"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Blocks(c.text), c.expected);
    }
}

TEST_F(ScenarioParser, LuaCaptureNeverRunsPastTheTerminator)
{
    // Bytes after the zero hold an end tag and a click wait that must stay unseen.
    const std::string text("[lua]x\x82\0[/lua]@", 15);
    auto parser = std::make_unique<CVordaneParser>();
    parser->Init(text.c_str(), 0);
    parser->Parse();
    EXPECT_EQ(Describe(parser->GetBlocks()), (Strings{"lua"}));

    // In Shift_JIS a lead byte takes "[" as its trail byte, so the end tag is not seen there.
    EXPECT_EQ(Blocks("[lua]\x82[/lua][r]", 0), (Strings{"lua"}));
    EXPECT_EQ(Blocks("[lua]\x82\xA0[/lua][r]", 0), (Strings{"lua script=\x82\xA0", "r"}));
}

TEST_F(ScenarioParser, LineTagsTakeParameterNamesFromTagIni)
{
    WriteTagIni("[chara]\r\n0=name\r\n1=face\r\n[same]\r\n0=v\r\n1=v\r\n[&autoinsert]\r\n0=target\r\n1=command\r\n");
    const BlockCase cases[] = {
        {"two arguments", "chara Alice,smile\n", {"chara face=smile name=Alice"}},
        {"arguments are not trimmed", "chara Alice, smile\n", {"chara face= smile name=Alice"}},
        {"no arguments need no definition", "name\n", {"name"}},
        {"two arguments for one name: the later wins", "same a,b\n", {"same v=b"}},
        {"a line tag can be a directive", "&autoinsert linehead,[h]\nあ\n", {"h", "print data=あ"}},
        {"a line tag can open a conditional", "if\nあ\n[/if]\n", {"if \vindex=2", "print data=あ"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.title);
        auto parser = Parse(c.text);
        EXPECT_EQ(Describe(parser->GetBlocks()), c.expected);
        EXPECT_TRUE(parser->GetWarnings().empty());
    }
}

TEST_F(ScenarioParser, TagIniIsReadAsShiftJisWithoutALeadByteEatingALineEnd)
{
    // "name" ends in a lone lead byte; the line end after it still ends the key's line.
    WriteTagIni("[chara]\r\n0=name\x82\r\n1=face\r\n");
    EXPECT_EQ(Blocks("chara a,b\n", 0), (Strings{"chara face=b name\x82=a"}));
}

TEST_F(ScenarioParser, TagIniOfAUtf8GameIsReadAsUtf8)
{
    // "bg画像" ends in 0x8F, which Shift_JIS would pair with the "]" after it.
    WriteTagIni("[bg\xE7\x94\xBB\xE5\x83\x8F]\r\n0=file\r\n1=pos\r\n");
    auto parser = Parse("bg\xE7\x94\xBB\xE5\x83\x8F bg.png,left\n", 2);
    EXPECT_EQ(Describe(parser->GetBlocks()), (Strings{"bg\xE7\x94\xBB\xE5\x83\x8F file=bg.png pos=left"}));
    EXPECT_TRUE(parser->GetWarnings().empty());
}

TEST_F(ScenarioParser, EachParserStartsWithTheDefaultSyntax)
{
    EXPECT_EQ(Blocks("[&linetag allow=0]\nabc\n"), (Strings{"print data=abc"}));
    EXPECT_EQ(Blocks("abc\n"), (Strings{"abc"}));
}

TEST_F(ScenarioParser, HandsItsBlocksOverBySwapping)
{
    auto parser = Parse("あ\n[r]\n");
    std::vector<CScriptBlock*> taken;
    taken.swap(parser->GetBlocks());
    parser.reset();
    EXPECT_EQ(Describe(taken), (Strings{"print data=あ", "r"}));
    for (CScriptBlock* block : taken) {
        delete block;
    }
}

// However the text is cut or damaged, every compiled jump ends up with a target inside the
// file or just past its end, so the engine can never be sent to a block that does not exist.
TEST_F(ScenarioParser, TruncatedAndDamagedScenariosKeepEveryJumpInRange)
{
    const std::string scenario =
        "*start\n[if estimate=\"$f.a == 1\"]\nあ\\ い@\n[elseif estimate=$x]\n[loop estimate=1]\n"
        "chara a,b\n[/loop]\n[else]\n/* c */う;x\n[/if]\n[lua]\nx = '[r]'\n[/lua]\n[&autoinsert target=lineend "
        "command=\"[r]\"]\nえ\n";
    auto check = [&](const std::string& text, int kind) {
        auto parser = std::make_unique<CVordaneParser>();
        parser->Init(text.c_str(), kind);
        parser->Parse();
        const auto& blocks = parser->GetBlocks();
        for (const CScriptBlock* block : blocks) {
            const std::string& name = block->GetTagName();
            if (name != "if" && name != "elseif" && name != "loop" && name != "\vgoto") {
                continue;
            }
            ASSERT_EQ(block->GetParams().count("\vindex"), 1u) << text;
            const int target = std::stoi(block->GetParams().at("\vindex"));
            EXPECT_GE(target, 0);
            EXPECT_LE(target, static_cast<int>(blocks.size()));
        }
        for (const auto& label : parser->GetLabels()) {
            EXPECT_LE(label.second, static_cast<int32_t>(blocks.size()));
        }
    };
    for (int kind : {0, 2}) {
        for (std::size_t length = 0; length <= scenario.size(); ++length) {
            check(scenario.substr(0, length), kind);
        }
        for (std::size_t at = 0; at < scenario.size(); ++at) {
            for (char damage : {'\x82', '\xE3', '[', ']', '"', '\\', '\n', ';', '*'}) {
                std::string damaged = scenario;
                damaged[at] = damage;
                check(damaged, kind);
            }
        }
    }
}

} // namespace
} // namespace vordane
