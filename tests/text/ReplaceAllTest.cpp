#include "classes/common/text/ReplaceAll.h"

#include <gtest/gtest.h>

#include <string>

using namespace vordane;

TEST(CharPositionKind, WhereEachByteStands)
{
    // Shift_JIS "あ" 82 A0, "A", a lone lead byte before ",", "ソ" 83 5C.
    const std::string sjis = "\x82\xA0" "A\x81,\x83\x5C";
    const int sjisKinds[] = {1, 2, 0, 0, 0, 1, 2};
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        EXPECT_EQ(CharPositionKind(sjis, i, 0), sjisKinds[i]) << "byte " << i;
    }
    EXPECT_EQ(CharPositionKind(sjis, sjis.size(), 0), -1);
    EXPECT_EQ(CharPositionKind(sjis, 1000, 0), -1);
    EXPECT_EQ(CharPositionKind("", 0, 0), -1);

    // UTF-8 "あ" E3 81 82 then "a": every byte after the first of a character is 2.
    const std::string utf8 = "\xE3\x81\x82" "a";
    const int utf8Kinds[] = {1, 2, 2, 0};
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        EXPECT_EQ(CharPositionKind(utf8, i, 2), utf8Kinds[i]) << "byte " << i;
    }
    // Walked as Shift_JIS, E3 81 pair and 82 takes the "a".
    EXPECT_EQ(CharPositionKind(utf8, 3, 0), 2);
}

TEST(ReplaceAll, ReplacesEveryWholeCharacterMatch)
{
    const struct {
        const char* what;
        std::string source;
        std::string from;
        std::string to;
        int kind;
        std::string result;
    } cases[] = {
        {"every occurrence", "a,b,c", ",", "\\,", 0, "a\\,b\\,c"},
        {"replacements are not searched again", "aaa", "a", "aa", 0, "aaaaaa"},
        {"to may be empty", "a--b--", "--", "", 0, "ab"},
        {"no match", "abc", "x", "y", 0, "abc"},
        {"match at the start", "\\x", "\\", "\\\\", 0, "\\\\x"},
        {"overlapping matches go left to right", "aaaa", "aa", "b", 0, "bb"},
        // "ソ" is 83 5C: its trail byte is no backslash; the real one after it is.
        {"a trail byte is never matched", "\x83\x5C\\", "\\", "\\\\", 0, "\x83\x5C\\\\"},
        {"a lead byte with a bad trail stands alone", "\x81:", ":", "/", 0, "\x81/"},
        // UTF-8 "あ" E3 81 82 then "a": a Shift_JIS walk pairs 82 with "a" and skips it.
        {"UTF-8 walked as UTF-8", "\xE3\x81\x82" "a", "a", "b", 2, "\xE3\x81\x82" "b"},
        {"UTF-8 walked as Shift_JIS", "\xE3\x81\x82" "a", "a", "b", 0, "\xE3\x81\x82" "a"},
        {"a match inside a UTF-8 character", "\xE3\x81\x82", "\x81", "x", 2, "\xE3\x81\x82"},
        {"an empty from changes nothing", "abc", "", "x", 0, "abc"},
        {"empty source", "", "a", "b", 0, ""},
        {"line feeds", "a\nb\n", "\n", "\\n", 0, "a\\nb\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReplaceAll(c.source, c.from, c.to, c.kind), c.result);
    }
}
