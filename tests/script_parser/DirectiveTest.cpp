/*
 * Checks the &linetag, &scpsupport and &autoinsert directives by parsing short scripts through the
 * fixture's Parse and comparing each block, written by Describe as its tag name plus sorted
 * parameters, with the expected lines. Every case must also parse without a single warning. The
 * fixture writes a tag.ini that defines the chara line tag before each test, so cases can use it.
 * Directives act only on the text after them, and several may be combined in one script to show
 * the order in which their insertions appear.
 */
#include "ScenarioTestSupport.h"

#include <gtest/gtest.h>

namespace vordane {
namespace {

using scenario_test::Describe;
using scenario_test::Lines;
typedef std::vector<std::string> Strings;

// Gives every test the same tag.ini, so line tags such as "#chara a,b" have a definition to map
// their arguments onto.
class Directives : public scenario_test::ScenarioFixture {
protected:
    void SetUp() override
    {
        ScenarioFixture::SetUp();
        // Argument 0 of chara becomes name and argument 1 becomes face, so "chara a,b" describes
        // as "chara face=b name=a", its parameters in map order.
        WriteTagIni("[chara]\n0=name\n1=face\n");
    }
};

// One script and its expected Describe lines; title is only printed with a failing check to tell
// the cases apart.
struct DirectiveCase {
    const char* title;
    std::string text;
    Strings expected;
};

// Takes the parser by value, so it is freed when the check ends; both checks name the case, and a
// case that passes its blocks but warns still fails.
void ExpectBlocks(const DirectiveCase& c, std::unique_ptr<CVordaneParser> parser)
{
    EXPECT_EQ(Describe(parser->GetBlocks()), c.expected) << c.title;
    EXPECT_TRUE(parser->GetWarnings().empty()) << c.title;
}

TEST_F(Directives, LineTagSwitchesLineHeadsAndBareLineTags)
{
    // With allow=0 a line of letters is printed text rather than a bare line tag. With allow=1 and
    // no prefix, "abc" is a bare tag block of its own. Atoi reading means " +7x" gives 7, which
    // turns bare tags on, while "x1" gives 0, which turns them off.
    const DirectiveCase cases[] = {
        {"allow 0: letters begin text, * still labels", "[&linetag allow=0]\nabc\n*l\n&x\n",
         {"print data=abc", "print data=&x"}},
        {"a prefix adds a line head and turns bare tags off", "[&linetag allow=1 prefix=#]\n#chara a,b\nabc\n",
         {"chara face=b name=a", "print data=abc"}},
        {"only the prefix's first byte counts", "[&linetag allow=1 prefix=#!]\n#chara a\n!x\n",
         {"chara name=a", "print data=!x"}},
        {"prefixes add up", "[&linetag allow=1 prefix=#][&linetag allow=1 prefix=%]\n#a\n%b\n", {"a", "b"}},
        {"allow without prefix turns bare tags back on", "[&linetag allow=0][&linetag allow=1]\nabc\n", {"abc"}},
        {"an empty prefix resets the heads", "[&linetag allow=1 prefix=#][&linetag allow=1 prefix=\"\"]\n#a\nb\n",
         {"print data=#a", "b"}},
        {"allow is read like atoi", "[&linetag allow=\" +7x\"]\nabc\n[&linetag allow=x1]\nabc\n",
         {"abc", "print data=abc"}},
        {"absent allow is 0", "[&linetag prefix=#]\n#a\nb\n", {"print data=#a", "print data=b"}},
    };
    for (const DirectiveCase& c : cases) {
        ExpectBlocks(c, Parse(c.text));
    }
    // The label made by "*l" is 1, the position of "print data=&x", the block that follows it in
    // the first case's result.
    EXPECT_EQ(Parse(cases[0].text)->GetLabels().at("l"), 1);
}

TEST_F(Directives, ScpSupportInsertsCommandsAfterLineEndCharacters)
{
    // A mode=add or mode=addsp entry puts its command after every line that ends in its character,
    // and an entry without a character serves every other line end. Init, or no parameters at all,
    // empties the table. A table entry comes before the &autoinsert lineend command, and a line
    // already ending in a tag or a click wait gets neither.
    const DirectiveCase cases[] = {
        {"a tag after the character", "[&scpsupport mode=add char=」 command=r]\n「あ」\nい\n",
         {"print data=「あ」", "r", "print data=い"}},
        {"a click wait", "[&scpsupport mode=add char=」 command=@]\n「あ」\n", {"print data=「あ」", "@"}},
        {"anything after @ still gives @", "[&scpsupport mode=addsp char=」 command=@wait]\n「あ」\n",
         {"print data=「あ」", "@"}},
        {"additions for one character run in order",
         "[&scpsupport mode=add char=」 command=r][&scpsupport mode=addsp char=」 command=p]\n「あ」\n",
         {"print data=「あ」", "r", "p"}},
        {"the default entry serves the other characters",
         "[&scpsupport mode=add command=d][&scpsupport mode=add char=」 command=r]\nあ\n「い」\n",
         {"print data=あ", "d", "print data=「い」", "r"}},
        {"an empty char is the default entry", "[&scpsupport mode=add char=\"\" command=d]\nあ\n",
         {"print data=あ", "d"}},
        {"init empties the table", "[&scpsupport mode=add command=d][&scpsupport mode=init]\nあ\n",
         {"print data=あ"}},
        {"no parameters empty the table", "[&scpsupport mode=add command=d][&scpsupport]\nあ\n", {"print data=あ"}},
        {"table entry, then the line-end command, then the next line",
         "[&scpsupport mode=add char=あ command=a][&autoinsert target=lineend command=\"[e]\"]\nあ\nい\n",
         {"print data=あ", "a", "e", "print data=い", "e"}},
        {"a line ending in a tag or click wait inserts nothing",
         "[&scpsupport mode=add command=d]\nあ[r]\nい@\n", {"print data=あ", "r", "print data=い", "@"}},
    };
    for (const DirectiveCase& c : cases) {
        ExpectBlocks(c, Parse(c.text));
    }
}

TEST_F(Directives, ScpSupportMatchesWholeShiftJisCharacters)
{
    // "」" is 0x81 0x76; "v" alone (0x76) must not match it, nor the other way round.
    const std::string text = "[&scpsupport mode=add char=\x81\x76 command=r]\n\x81\x75\x82\xA0\x81\x76\n1v\n";
    // Blocks parses the text both lent to the parser and kept by it and checks that the two agree.
    // Only the first line ends in the whole two-byte character and gets "r"; "1v" ends in its
    // second byte alone.
    EXPECT_EQ(Blocks(text, 0), (Strings{"print data=\x81\x75\x82\xA0\x81\x76", "r", "print data=1v"}));
}

// Blank lines, line heads and line ends each take one command, written in script syntax. Only a
// run that starts a line counts as a line head: "い" after "@" and "え" after "[r]" get none, while
// leading spaces do not stop "う". Unquoted, the command stops at its first "]", so the "]" left
// over is printed.
TEST_F(Directives, AutoInsertAddsCommandsAtBlankLinesLineHeadsAndLineEnds)
{
    const DirectiveCase cases[] = {
        {"blank lines", "[&autoinsert target=blankline command=\"[p]\"]\nあ\n\nい\n\n",
         {"print data=あ", "p", "print data=い", "p"}},
        {"line heads: only runs that start a line",
         "[&autoinsert target=linehead command=\"[indent]\"]\nあ@い\n  う\n[r]え\n",
         {"indent", "print data=あ", "@", "print data=い", "indent", "print data=う", "r", "print data=え"}},
        {"unquoted, the command ends at its first ]", "[&autoinsert target=linehead command=[indent]]\nあ\n",
         {"print data=]", "print data=あ"}},
        {"an absent command switches it off",
         "[&autoinsert target=linehead command=\"[h]\"]\nあ\n[&autoinsert target=linehead]\nい\n",
         {"h", "print data=あ", "print data=い"}},
        {"other or no target changes nothing",
         "[&autoinsert target=linehead command=\"[h]\"][&autoinsert target=x command=\"[y]\"]"
         "[&autoinsert command=\"[z]\"]\nあ\n",
         {"h", "print data=あ"}},
        {"inserted commands never insert again", "[&autoinsert target=linehead command=\"1\n\n2\"]\nあ\n",
         {"print data=1", "print data=2", "print data=あ"}},
        {"a directive acts from where it stands", "あ\n\n[&autoinsert target=blankline command=\"[p]\"]\n\n",
         {"print data=あ", "p"}},
        {"any syntax, control words included",
         "[&autoinsert target=lineend command=\"[if a]@[/if]\"]\nあ\n",
         {"print data=あ", "if \vindex=3 0=a", "@"}},
    };
    for (const DirectiveCase& c : cases) {
        ExpectBlocks(c, Parse(c.text));
    }
}

TEST_F(Directives, InsertedBlocksCarryTheLineTheyWereInsertedAt)
{
    auto parser = Parse("[&autoinsert target=linehead command=\"[a][b]\"][&autoinsert target=lineend "
                        "command=\"[e]\"]\nあ\nい\n[r]\n");
    EXPECT_EQ(Describe(parser->GetBlocks()),
              (Strings{"a", "b", "print data=あ", "e", "a", "b", "print data=い", "e", "r"}));
    EXPECT_EQ(Lines(parser->GetBlocks()), (std::vector<int32_t>{2, 2, 2, 2, 3, 3, 3, 3, 4}));

    // A command's own newlines must not shift the line numbers of the file.
    parser = Parse("[&autoinsert target=linehead command=\"[a]\n\n[b]\"]\nあ\n[r]\n");
    const auto& blocks = parser->GetBlocks();
    ASSERT_EQ(Describe(blocks), (Strings{"a", "b", "print data=あ", "r"}));
    EXPECT_EQ(blocks[0]->GetLine(), 4);
    EXPECT_EQ(blocks[2]->GetLine(), 4);
    EXPECT_EQ(blocks[3]->GetLine(), 5);
}

TEST_F(Directives, InlineParsingRestoresTheTextRunStart)
{
    // The line-head command is a text run of its own; the run it interrupted must still see
    // its own first bytes when it looks for an escaped leading space.
    const DirectiveCase c = {"", "[&autoinsert target=linehead command=1]\n  \\ abc\n\\ x\n",
                             {"print data=1", "print data= abc", "print data=1", "print data= x"}};
    ExpectBlocks(c, Parse(c.text));
}

TEST_F(Directives, ACommandMayReplaceItselfWhileItIsParsed)
{
    // The first line-head insertion swaps the line-head command for another one and goes on
    // with "[a]" from the command it was given.
    const DirectiveCase lineHead = {
        "line head",
        "[&autoinsert target=linehead command=\"[&autoinsert target=linehead command=\\\"[b]\\\"][a]\"]\nあ\nい\n",
        {"a", "print data=あ", "b", "print data=い"}};
    ExpectBlocks(lineHead, Parse(lineHead.text));

    // The entry's command is put between brackets, as command=r gives the tag r, so here it reads
    // "[&scpsupport mode=init][a]". It empties the table and still yields "a"; "い" then gets
    // nothing.
    const DirectiveCase lineEnd = {
        "line-end table emptied by its own entry",
        "[&scpsupport mode=add command=\"&scpsupport mode=init][a\"]\nあ\nい\n",
        {"print data=あ", "a", "print data=い"}};
    ExpectBlocks(lineEnd, Parse(lineEnd.text));
}

TEST_F(Directives, LuaEndAtALineStartLeavesTheNextNewlineBlank)
{
    // The newline after "[/lua]" starts a line of its own that counts as blank, so "p" comes
    // before "あ"; the script keeps the text between the tags.
    const DirectiveCase c = {"", "[&autoinsert target=blankline command=\"[p]\"]\n[lua]\nx\n[/lua]\nあ\n",
                             {"lua script=\nx\n", "p", "print data=あ"}};
    ExpectBlocks(c, Parse(c.text));
}

} // namespace
} // namespace vordane
