/*
 * Tests the script scanner by subclassing it with a tracer that registers the scenario syntax
 * markers and turns every hook into one text entry carrying the line number the scanner reports at
 * that moment. Each case's text goes through Init and Parse, and the collected trace is compared
 * with an expected list. Parameterised tables group the cases by topic: text and click waits,
 * blank lines, bracket tags, line tags, multibyte input, and lead bytes just before the
 * terminator. Kind 0 is passed with Shift_JIS bytes and kind 2 with UTF-8 text. Separate tests
 * cover extra comment markers, running Init twice on one parser, and calling Parse without usable
 * text.
 */
#include "classes/common/script/CScriptParser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vordane {
namespace {

// The scanner with the scenario syntax, writing one line per hook: what fired, its arguments
// and the line number the hook saw.
class CTraceParser : public CScriptParser {
public:
    // The base constructor runs first, so a subclass such as CMarkerParser adds its markers on top
    // of these.
    CTraceParser()
    {
        // '@' inside text splits the run and fires OnLineCommand, so "あ@い" traces as text, cmd,
        // text.
        AddLineCommandChar('@');
        // A line starting with '*' becomes a line tag whose head is '*'; a '*' with no name after
        // it fires nothing.
        AddLineHeadChar('*');
        AddTagBracket('[', ']');
        // Both "//" and ";" are registered, and either one ends a text run; a backslash before ';'
        // keeps it as text.
        AddLineComment("//");
        AddLineComment(";");
        AddBlockComment("/*", "*/");
    }

    void OnLineCommand(char command) override { Log("cmd " + std::string(1, command)); }
    // A head of 0 marks a bare line tag that had no head char, and it is printed as "0". The count
    // is printed before the joined arguments so that one empty argument ("1:[]") can be told apart
    // from none ("0:[]").
    void OnLineTag(char head, const std::string& name, const std::vector<std::string>& args) override
    {
        std::string joined;
        for (std::size_t i = 0; i < args.size(); ++i) {
            joined += (i == 0 ? "" : "|") + args[i];
        }
        Log("linetag " + (head == 0 ? std::string("0") : std::string(1, head)) + " " + name + " "
            + std::to_string(args.size()) + ":[" + joined + "]");
    }
    // The params come in a std::map, so the loop prints keys in byte order. Positional words are
    // keyed "0", "1", ... and therefore "10" sorts before "2".
    void OnTag(char open, char close, const std::string& name,
               const std::map<std::string, std::string>& params) override
    {
        std::string text = "tag " + std::string(1, open) + name + std::string(1, close) + " {";
        bool first = true;
        for (const auto& param : params) {
            text += (first ? "" : ",") + param.first + "=" + param.second;
            first = false;
        }
        Log(text + "}");
    }
    void OnLineHead() override { Log("head"); }
    void OnText(const std::string& text) override { Log("text <" + text + ">"); }
    // lastChar is a string because the final character can be multibyte, as in "end <あ>".
    void OnLineEnd(const std::string& lastChar) override { Log("end <" + lastChar + ">"); }
    void OnBlankLine() override { Log("blank"); }

    // Public so the tests can read it and clear it between parses; it grows across calls until
    // cleared.
    std::vector<std::string> trace;

private:
    // Reads the line number when the hook fires, not when its text began. That is why a line tag
    // ended by "\n" shows the following line, such as "@2" for "*start\n".
    void Log(const std::string& entry) { trace.push_back(entry + " @" + std::to_string(GetLineNumber())); }
};

// Builds a fresh parser for each call, so no markers or state carry over between cases; kind
// defaults to the UTF-8 value 2.
std::vector<std::string> Trace(const std::string& text, int kind = 2)
{
    CTraceParser parser;
    // c_str() keeps any bytes after an embedded zero in the buffer: the scanner must never
    // reach them.
    parser.Init(text.c_str(), kind);
    // Fires every hook during this call and fills parser.trace, which is then returned by value.
    parser.Parse();
    return parser.trace;
}

// The kind field is passed straight to Init, and expected lists the trace entries in firing order.
struct TraceCase {
    const char* title;
    std::string text;
    int kind;
    std::vector<std::string> expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << c.title;
}

class ScannerTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(ScannerTrace, FiresHooksInOrderWithTheirLines)
{
    // The title is appended so a failing entry in a table can be found without decoding its bytes.
    EXPECT_EQ(Trace(GetParam().text, GetParam().kind), GetParam().expected) << GetParam().title;
}

// An escaped newline stays inside the run and moves the reported line, so "あ\\\nい" reports @2.
const TraceCase kTextAndCommands[] = {
    {"text, click wait, text, line end", "あ@い\n", 2,
     {"head @1", "text <あ> @1", "cmd @ @1", "text <い> @1", "end <い> @1"}},
    {"a bare line tag name does not end at @", "abc@def\n", 2, {"linetag 0 abc@def 0:[] @2"}},
    {"a line of two spaces is text", "  \n", 2, {"head @1", "text <  > @1", "end < > @1"}},
    {"spaces before a tag", "  [r]", 2, {"head @1", "text <  > @1", "tag [r] {} @1"}},
    {"a line ending in a tag has no line end and no blank line", "あ[r]\nい\n", 2,
     {"head @1", "text <あ> @1", "tag [r] {} @1", "head @2", "text <い> @2", "end <い> @2"}},
    {"escaped bracket", "\\[x]", 2, {"head @1", "text <[x]> @1"}},
    {"escaped semicolon", "あ\\;い", 2, {"head @1", "text <あ;い> @1"}},
    {"comment ends the text", "あ;い", 2, {"head @1", "text <あ> @1"}},
    {"slash comment inside text", "あ//い\nう\n", 2,
     {"head @1", "text <あ> @1", "end <あ> @1", "head @2", "text <う> @2", "end <う> @2"}},
    {"escaped newline continues the run", "あ\\\nい\n", 2,
     {"head @1", "text <あ\nい> @2", "end <い> @2"}},
    {"comment after a tag at the end gives an empty run", "[r];c", 2, {"tag [r] {} @1", "text <> @1"}},
    {"trailing tab at the end gives an empty run at the line start", "\n\t", 2,
     {"blank @1", "head @2", "text <> @2"}},
    {"lone backslash at the end", "\\", 2, {"head @1", "text <> @1"}},
    {"tabs and carriage returns vanish from text", "1\tb\rc\r\n", 2, {"head @1", "text <1bc> @1", "end <c> @1"}},
    {"a block comment counts its newlines", "/*\n\n*/x\n", 2, {"text <x> @3", "end <x> @3"}},
    {"unterminated block comment runs to the end", "1/*b\n@", 2, {"head @1", "text <1> @2"}},
    {"a backslash at a line start begins text", "\\*start\n", 2, {"head @1", "text <*start> @1", "end <t> @1"}},
};
INSTANTIATE_TEST_SUITE_P(TextAndCommands, ScannerTrace, testing::ValuesIn(kTextAndCommands));

// A line holding only a comment fires no hook at all, while a line of spaces counts as text.
const TraceCase kBlankLines[] = {
    {"newline first", "\n", 2, {"blank @1"}},
    {"one blank line after text", "あ\n\n", 2, {"head @1", "text <あ> @1", "end <あ> @1", "blank @2"}},
    {"tabs and carriage returns only", "\t\r\n", 2, {"blank @1"}},
    {"a comment line is not blank", ";c\n", 2, {}},
    {"a space line is not blank", " \n", 2, {"head @1", "text < > @1", "end < > @1"}},
};
INSTANTIATE_TEST_SUITE_P(BlankLines, ScannerTrace, testing::ValuesIn(kBlankLines));

// Tag values can span newlines around '=' or inside quotes, and the hook reports the line of the
// closing bracket, for example @4.
const TraceCase kTags[] = {
    {"key=value and a positional word", "[tag a=1 c]", 2, {"tag [tag] {0=c,a=1} @1"}},
    {"quoted value keeps spaces", "[tag b = \"x y\"]", 2, {"tag [tag] {b=x y} @1"}},
    {"blanks and newlines around =", "[tag a = 1\nb\n=\n2 ]", 2, {"tag [tag] {a=1,b=2} @4"}},
    {"= inside a value", "[tag a=b=c]", 2, {"tag [tag] {a=b=c} @1"}},
    {"; in an unquoted value starts a comment", "[tag x=a;b]\ny]", 2, {"tag [tag] {0=y,x=a} @2"}},
    {"; in a quoted value", "[tag x=\"a;b\"]", 2, {"tag [tag] {x=a;b} @1"}},
    {"quoted value spans lines and keeps ]", "[t v=\"a]\nb\"]", 2, {"tag [t] {v=a]\nb} @2"}},
    {"escapes in a quoted value", "[t v=\"a\\\"b\\\\\"]", 2, {"tag [t] {v=a\"b\\} @1"}},
    {"escaped tab belongs to the token", "[t a=x\\\ty]", 2, {"tag [t] {a=x\ty} @1"}},
    {"later value replaces earlier", "[t a=1 a=2 b c]", 2, {"tag [t] {0=b,1=c,a=2} @1"}},
    {"quote where a key is expected is part of it", "[t \"a b\"]", 2, {"tag [t] {0=\"a,1=b\"} @1"}},
    {"unterminated tag calls nothing", "[tag", 2, {}},
    {"unterminated quoted value calls nothing", "[t a=\"xyz]", 2, {}},
    {"empty brackets call nothing", "[][ ]", 2, {}},
    {"bracket newline bracket: empty name", "[\n]", 2, {"tag [] {} @2"}},
    {"empty name with a positional word", "[\nx]", 2, {"tag [] {0=x} @2"}},
    {"tab ends the name", "[r\tx=1]", 2, {"tag [r] {x=1} @1"}},
    {"ten positional words sort byte-wise", "[t a b c d e f g h i j k]", 2,
     {"tag [t] {0=a,1=b,10=k,2=c,3=d,4=e,5=f,6=g,7=h,8=i,9=j} @1"}},
};
INSTANTIATE_TEST_SUITE_P(Tags, ScannerTrace, testing::ValuesIn(kTags));

// Line-tag arguments are split at commas and kept untrimmed. A CR before the LF makes the tag
// report its own line (@1), while a bare LF reports the next one.
const TraceCase kLineTags[] = {
    {"label", "*start\n", 2, {"linetag * start 0:[] @2"}},
    {"a lone * calls nothing", "*\n", 2, {}},
    {"trailing space gives one empty argument", "*start \n", 2, {"linetag * start 1:[] @2"}},
    {"arguments are not trimmed", "chara a, b\n", 2, {"linetag 0 chara 2:[a| b] @2"}},
    {"arguments at a carriage return keep the line", "chara a,b\r\nx\n", 2,
     {"linetag 0 chara 2:[a|b] @1", "linetag 0 x 0:[] @3"}},
    {"no arguments before CR LF", "x\r\n", 2, {"linetag 0 x 0:[] @2"}},
    {"a comment ends the name", "x;c\n", 2, {"linetag 0 x 0:[] @2"}},
    {"a comment after a space gives one empty argument", "x ;c\n", 2, {"linetag 0 x 1:[] @2"}},
    {"escaped newline continues an argument", "x a\\\nb\n", 2, {"linetag 0 x 1:[a\nb] @3"}},
    {"ends with the text", "chara a,b", 2, {"linetag 0 chara 2:[a|b] @1"}},
    {"& begins a bare line tag", "&linetag allow=1\n", 2, {"linetag 0 &linetag 1:[allow=1] @2"}},
    {"a digit begins text", "1a\n", 2, {"head @1", "text <1a> @1", "end <a> @1"}},
};
INSTANTIATE_TEST_SUITE_P(LineTags, ScannerTrace, testing::ValuesIn(kLineTags));

// Kind 0 makes the scanner pair a Shift_JIS lead byte with the following byte, so 0x5C or '[' in
// the trail position is neither an escape nor a tag.
const TraceCase kMultibyte[] = {
    // 0x83 0x5C is one Shift_JIS character; its trail byte is no escape.
    {"Shift_JIS trail byte 0x5C", "\x83\x5C[x]", 0, {"head @1", "text <\x83\x5C> @1", "tag [x] {} @1"}},
    {"Shift_JIS trail byte that looks like a bracket", "\x83[x\n", 0,
     {"head @1", "text <\x83[x> @1", "end <x> @1"}},
    {"a multibyte line-tag name", "xあ\n", 2, {"linetag 0 xあ 0:[] @2"}},
    {"UTF-8 last character of a text run", "1あ\n", 2, {"head @1", "text <1あ> @1", "end <あ> @1"}},
    {"a lead byte before a newline stands alone", "1\x82\n2\n", 0,
     {"head @1", "text <1\x82> @1", "end <\x82> @1", "head @2", "text <2> @2", "end <2> @2"}},
};
INSTANTIATE_TEST_SUITE_P(Multibyte, ScannerTrace, testing::ValuesIn(kMultibyte));

// A lead byte right before the terminator must not carry the scanner past it: the bytes after
// the zero ("[t]" and "@") would otherwise turn up as hooks.
const TraceCase kLeadByteAtTheEnd[] = {
    {"text, Shift_JIS", std::string("1\x82\0[t]@", 7), 0, {"head @1", "text <1\x82> @1"}},
    {"text, UTF-8", std::string("1\xE3\0[t]@", 7), 2, {"head @1", "text <1\xE3> @1"}},
    {"escaped lead byte", std::string("1\\\xE3\0[t]@", 8), 2, {"head @1", "text <1\xE3> @1"}},
    {"tag name", std::string("[\x82\0]@", 5), 0, {}},
    {"unquoted value", std::string("[t a=\x82\0]@", 9), 0, {}},
    {"quoted value", std::string("[t a=\"\x82\0\"]@", 11), 0, {}},
    {"line comment", std::string(";\x82\0\n@", 5), 0, {"text <> @1"}},
    {"block comment", std::string("/*\x82\0*/@", 7), 0, {"text <> @1"}},
    {"line tag argument", std::string("x \xF0\0\n@", 6), 2, {"linetag 0 x 1:[\xF0] @1"}},
};
INSTANTIATE_TEST_SUITE_P(LeadByteAtTheEnd, ScannerTrace, testing::ValuesIn(kLeadByteAtTheEnd));

// Other syntaxes built on the scanner may choose markers the scenario syntax never uses. A line
// comment beginning with a line feed consumes what it matched; markers beginning with a zero
// byte match nothing (the terminator is no text). Either used to stop the scanner for ever.
class CMarkerParser : public CTraceParser {
public:
    // The block comment always closes with "!"; only the openers differ from case to case.
    CMarkerParser(const std::string& lineComment, const std::string& blockOpen)
    {
        AddLineComment(lineComment);
        AddBlockComment(blockOpen, "!");
    }
};

TEST(ScannerComments, MarkersStartingWithALineFeedOrAZeroByteEnd)
{
    struct Case {
        const char* title;
        std::string lineComment;
        std::string blockOpen;
        std::string text;
        std::vector<std::string> expected;
    };
    // The zero-byte cases also show that the other markers still work: '[' is left unclosed and
    // ';' still starts a comment.
    const Case cases[] = {
        {"line feed marker", "\n#", "{", "1\n#x\n2\n",
         {"head @1", "text <1> @2", "end <1> @2", "head @3", "text <2> @3", "end <2> @3"}},
        {"line feed marker at the end", "\n#", "{", "1\n#", {"head @1", "text <1> @2"}},
        {"zero-byte markers", std::string("\0#", 2), std::string("\0", 1), "1\n[",
         {"head @1", "text <1> @1", "end <1> @1"}},
        {"zero-byte markers leave the others working", std::string("\0", 1), std::string("\0{", 2), "1;x\n[",
         {"head @1", "text <1> @1", "end <1> @1"}},
    };
    // Each case gets a new parser because the markers are set in the constructor.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CMarkerParser parser(c.lineComment, c.blockOpen);
        // c_str() leaves the bytes after an embedded zero in the buffer, so a scanner that ran
        // past the terminator would report them.
        parser.Init(c.text.c_str(), 2);
        parser.Parse();
        EXPECT_EQ(parser.trace, c.expected);
    }
}

// The second Init must reset the position and line count (the entry reads @1) while keeping the
// markers registered by the constructor, since "[x]" is still read as a tag.
TEST(ScannerState, InitStartsAfreshAndKeepsTheTables)
{
    CTraceParser parser;
    parser.Init("a\nb\n", 2);
    parser.Parse();
    // Without this clear, the entries from the first parse would remain in front of the second
    // one's.
    parser.trace.clear();
    parser.Init("[x]", 2);
    parser.Parse();
    EXPECT_EQ(parser.trace, std::vector<std::string>({"tag [x] {} @1"}));
}

// Parse before any Init, and Parse after Init with a null pointer, must both return without firing
// any hook.
TEST(ScannerState, NullTextAndParseWithoutInitDoNothing)
{
    CTraceParser parser;
    parser.Parse();
    parser.Init(nullptr, 0);
    parser.Parse();
    EXPECT_TRUE(parser.trace.empty());
}

} // namespace
} // namespace vordane
