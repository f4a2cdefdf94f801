#include "classes/common/text/MultiByte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vordane;

namespace {

// A zero-terminated copy in a buffer of exactly its size, so a walk past the terminator is a
// read outside the allocation (caught by the address sanitizer).
class ExactText
{
public:
    explicit ExactText(const std::string& text) : m_size(text.size()), m_bytes(new char[text.size() + 1])
    {
        std::memcpy(m_bytes.get(), text.c_str(), text.size() + 1);
    }
    const char* get() const { return m_bytes.get(); }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_bytes;
};

std::vector<std::string> SplitOf(const std::string& text, const char* separator, const char* escapes = "")
{
    ExactText exact(text);
    std::vector<std::string> pieces;
    SplitEscaped(exact.get(), pieces, separator, escapes);
    return pieces;
}

using Pieces = std::vector<std::string>;

} // namespace

TEST(IsLeadByte, KindsTable)
{
    const struct {
        unsigned char byte;
        int kind;
        bool lead;
        int trail;
    } cases[] = {
        // Shift_JIS
        {0x00, 0, false, 0}, {0x41, 0, false, 0}, {0x80, 0, false, 0}, {0x81, 0, true, 1},
        {0x9F, 0, true, 1}, {0xA0, 0, false, 0}, {0xDF, 0, false, 0}, {0xE0, 0, true, 1},
        {0xFC, 0, true, 1}, {0xFD, 0, false, 0}, {0xFF, 0, false, 0},
        // EUC-JP
        {0x8D, 1, false, 0}, {0x8E, 1, true, 1}, {0x8F, 1, false, 0}, {0xA0, 1, false, 0},
        {0xA1, 1, true, 1}, {0xF4, 1, true, 1}, {0xF5, 1, false, 0}, {0x41, 1, false, 0},
        // UTF-8: continuation bytes are lead bytes claiming nothing.
        {0x7F, 2, false, 0}, {0x80, 2, true, 0}, {0xBF, 2, true, 0}, {0xC0, 2, true, 1},
        {0xDF, 2, true, 1}, {0xE0, 2, true, 2}, {0xEF, 2, true, 2}, {0xF0, 2, true, 3},
        {0xF7, 2, true, 3}, {0xF8, 2, true, 4}, {0xFB, 2, true, 4}, {0xFC, 2, true, 5},
        {0xFD, 2, true, 5}, {0xFE, 2, true, 6}, {0xFF, 2, true, 7},
        // Unknown kinds
        {0x81, 3, false, 0}, {0xFF, -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.byte) + " kind " + std::to_string(c.kind));
        int trail = -99;
        EXPECT_EQ(c.lead, IsLeadByte(c.byte, &trail, c.kind));
        // The count is written only for a lead byte.
        EXPECT_EQ(c.lead ? c.trail : -99, trail);
        EXPECT_EQ(c.lead, IsLeadByte(c.byte, nullptr, c.kind));
    }
}

TEST(CharLength, LeadBytePairsOnlyWithValidTrail)
{
    const struct {
        std::string bytes;
        int kind;
        std::size_t length;
    } cases[] = {
        {"A", 0, 1},
        {"\x83\x40", 0, 2}, {"\x83\x7E", 0, 2}, {"\x83\x80", 0, 2}, {"\x83\xFC", 0, 2},
        {"\x83\x5C", 0, 2},
        {"\x83\x3F", 0, 1}, {"\x83\x7F", 0, 1}, {"\x83\xFD", 0, 1}, {"\x81\x2E", 0, 1},
        {"\x81", 0, 1},
        {"\xA4\xA2", 1, 2}, {"\xA4.", 1, 1}, {"\x8E\xB1", 1, 2}, {"\xA4", 1, 1},
        {"\xE3\x81\x82", 2, 3}, {"\xE3\x81", 2, 2}, {"\xE3\x81.", 2, 2}, {"\xE3.", 2, 1},
        {"\xF0\x9F\x98\x80", 2, 4}, {"\xC3\xA9\xA9", 2, 2}, {"\x80\x80", 2, 1}, {"\xFF", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " bytes of length " + std::to_string(c.bytes.size()));
        ExactText exact(c.bytes);
        EXPECT_EQ(c.length, CharLength(exact.get(), c.kind));
        EXPECT_EQ(c.length, CharLength(exact.get(), exact.size(), c.kind));
    }
}

TEST(CharLength, StopsAtTheEnd)
{
    ExactText empty("");
    EXPECT_EQ(0u, CharLength(empty.get(), 0));
    // A sized text ends where its size says, even before a valid trail byte.
    ExactText pair("\x83\x40");
    EXPECT_EQ(0u, CharLength(pair.get(), 0, 0));
    EXPECT_EQ(1u, CharLength(pair.get(), 1, 0));
    ExactText utf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(2u, CharLength(utf8.get(), 2, 2));
}

TEST(ToLowerMultibyte, KeepsShiftJisCharactersWhole)
{
    const struct {
        std::string text;
        std::string lowered;
    } cases[] = {
        {"", ""},
        {"UTF-8", "utf-8"},
        {"Content-Type", "content-type"},
        {"@[Z]`", "@[z]`"},
        // 0x83 0x41 is one character whose trail byte happens to be "A".
        {"AB\x83" "AZ", "ab\x83" "Az"},
        // 0x2E cannot follow a lead byte, so the lead byte stands alone and "A" is lowered.
        {"\x81.A", "\x81.a"},
        {"AB\x81", "ab\x81"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lowered, ToLowerMultibyte(c.text));
    }
}

TEST(Split, PiecesBetweenSeparators)
{
    const struct {
        std::string text;
        const char* separator;
        Pieces pieces;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"abc", ",", {"abc"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"a:b", "::", {"a:b"}},
        // The text ending part-way through the separator counts as one.
        {"a:", "::", {"a", ""}},
        {"line1\nline2", "\n", {"line1", "line2"}},
        // 0x83 0x5C is one character: its trail byte is not a separator.
        {"dir\x83\x5C\\file", "\\", {"dir\x83\x5C", "file"}},
        // 0x2C cannot be a trail byte, so it still separates after a lone lead byte.
        {"\x81,b", ",", {"\x81", "b"}},
        {"a,\x81", ",", {"a", "\x81"}},
        {"\x82\xA0,\x82\xA2", ",", {"\x82\xA0", "\x82\xA2"}},
        // An empty separator never matches.
        {"a,b", "", {"a,b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" separator \"" + c.separator + "\"");
        ExactText exact(c.text);
        std::vector<std::string> pieces;
        Split(exact.get(), pieces, c.separator);
        EXPECT_EQ(c.pieces, pieces);
    }
}

TEST(Split, AppendsToExistingPieces)
{
    std::vector<std::string> pieces = {"x"};
    Split("a,b", pieces, ",");
    EXPECT_EQ((Pieces{"x", "a", "b"}), pieces);
}

TEST(SplitEscaped, EscapeMakesNextByteLiteral)
{
    const struct {
        std::string text;
        const char* separator;
        const char* escapes;
        Pieces pieces;
    } cases[] = {
        {"a,b\\,c", ",", "\\", {"a", "b,c"}},
        {"print,data,a\\,b", ",", "\\", {"print", "data", "a,b"}},
        {"font,size,32", ",", "\\", {"font", "size", "32"}},
        {"a\\\\,b", ",", "\\", {"a\\", "b"}},
        {"a\\b", ",", "\\", {"ab"}},
        {"a^,b\\,c,d", ",", "^\\", {"a,b,c", "d"}},
        {"a::b\\::c", "::", "\\", {"a", "b::c"}},
        // Before a line feed only the escape is dropped; the line feed is read as usual.
        {"a\\\nb", "\n", "\\", {"a", "b"}},
        {"a\\\nb", ",", "\\", {"a\nb"}},
        // An escape at the very end is dropped and the walk stops there.
        {"a,b\\", ",", "\\", {"a", "b"}},
        {"\\", ",", "\\", {""}},
        // A trail byte equal to the escape is not an escape.
        {"\x83\x5C,b", ",", "\\", {"\x83\x5C", "b"}},
        // An escaped double-byte character is taken whole.
        {"\\\x83\x5C,b", ",", "\\", {"\x83\x5C", "b"}},
        {"\\\x81,b", ",", "\\", {"\x81", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(c.pieces, SplitOf(c.text, c.separator, c.escapes));
    }
}

TEST(SplitEscaped, WalksByTheGivenKind)
{
    // UTF-8 "月" is E6 9C 88; walked as Shift_JIS its last byte is a lead byte that takes a
    // following "|" or "\\" (valid trail bytes) with it.
    const std::string moon = "\xE6\x9C\x88";
    const struct {
        std::string text;
        const char* separator;
        const char* escapes;
        int kind;
        Pieces pieces;
    } cases[] = {
        {moon + "|b", "|", "", 2, {moon, "b"}},
        {moon + "|b", "|", "", 0, {moon + "|b"}},
        {moon + "\\,b", ",", "\\", 2, {moon + ",b"}},
        {moon + "\\,b", ",", "\\", 0, {moon + "\\", "b"}},
        {moon + "," + moon, ",", "\\", 2, {moon, moon}},
        // A cut UTF-8 character at the end stops at the terminator.
        {"a,\xE6\x9C", ",", "\\", 2, {"a", "\xE6\x9C"}},
        {"a\\\xE6", ",", "\\", 2, {"a\xE6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" kind " + std::to_string(c.kind));
        ExactText exact(c.text);
        std::vector<std::string> pieces;
        SplitEscaped(exact.get(), pieces, c.separator, c.escapes, c.kind);
        EXPECT_EQ(c.pieces, pieces);
    }
}

// The form over a whole string: a zero byte belongs to its piece instead of ending the text,
// and nothing past the string's end is read.
TEST(SplitEscaped, TheStringFormTakesZeroBytesAsBytes)
{
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* separator;
        int kind;
        Pieces pieces;
    } cases[] = {
        {"a\0b,c"s, ",", 0, {"a\0b"s, "c"}},
        {"a,\0"s, ",", 0, {"a", "\0"s}},
        {"\\\0,b"s, ",", 0, {"\0"s, "b"}},
        {"a\\"s, ",", 0, {"a"}},
        {"a,\x81"s, ",", 0, {"a", "\x81"}},
        {"a\0\xE6"s, ",", 2, {"a\0\xE6"s}},
        // The end reached part-way through the separator counts as one.
        {"a:"s, "::", 0, {"a", ""}},
        {"\x83\x5C,b"s, ",", 0, {"\x83\x5C", "b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        SplitEscaped(c.text, pieces, c.separator, "\\", c.kind);
        EXPECT_EQ(c.pieces, pieces) << "text of " << c.text.size() << " bytes";
    }
}

TEST(FindChar, SkipsMultibyteCharactersOnly)
{
    const struct {
        std::string text;
        char c;
        int kind;
        std::size_t offset;
    } cases[] = {
        {"base.child.leaf", '.', 0, 4},
        {"base", '.', 0, 4},
        {"", '.', 0, 0},
        {".x", '.', 0, 0},
        {"abc", '\0', 0, 3},
        // 0x83 0x5C is a pair: its "\" is not found, the next one is.
        {"\x83\x5C\\x", '\\', 0, 2},
        {"\x83\x5C", '\\', 0, 2},
        // 0x81 0x2E is not a pair: the "." after the lone lead byte is found.
        {"\x81.b", '.', 0, 1},
        {"\x83\x2E" "a.b", '.', 0, 1},
        // A lead byte right before the end does not skip the terminator.
        {"ab\x81", '.', 0, 3},
        {"\xFC", '.', 0, 1},
        // EUC-JP and UTF-8 characters are skipped whole; broken ones release the ASCII byte.
        {"\xA4\xA2.b", '.', 1, 2},
        {"\xA4.b", '.', 1, 1},
        {"\xE3\x81\x82.b", '.', 2, 3},
        {"\xE3\x81.b", '.', 2, 2},
        {"a\xF0", '.', 2, 2},
        {"a\xF0\x9F", '.', 2, 3},
        // Under Shift_JIS rules the UTF-8 bytes 0xE3 0x81 form a pair; 0x82 0x2E does not.
        {"\xE3\x81\x82.b", '.', 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" kind " + std::to_string(c.kind));
        ExactText exact(c.text);
        std::string before = "stale";
        const char* found = FindChar(exact.get(), c.c, c.kind, &before);
        EXPECT_EQ(c.offset, static_cast<std::size_t>(found - exact.get()));
        EXPECT_EQ(c.text.substr(0, c.offset), before);
        EXPECT_EQ(found, FindChar(exact.get(), c.c, c.kind, nullptr));
    }
}
