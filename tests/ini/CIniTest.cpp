#include "classes/common/ini/CIni.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

using vordane::CIni;

namespace {

// Every section, key and value in map order: "[name]" then "key=value" per line, each part
// between braces so that blanks and line feeds stay visible.
std::string Dump(const CIni& ini)
{
    std::string out;
    std::vector<std::string> sections;
    ini.GetSections(sections);
    for (const std::string& section : sections) {
        out += "[{" + section + "}]";
        std::vector<std::string> keys;
        ini.GetKeys(section, keys);
        for (const std::string& key : keys) {
            out += "{" + key + "}={" + ini.GetString(section, key, "<absent>") + "}";
        }
    }
    return out;
}

struct ParseCase {
    const char* label;
    std::string text;
    std::string expected;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.label;
}

class CIniParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CIniParseTest, ReadsSectionsKeysAndValues)
{
    CIni ini;
    ini.Parse(GetParam().text.c_str());
    EXPECT_EQ(Dump(ini), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, CIniParseTest,
    ::testing::Values(
        ParseCase{"TwoSections", "[A]\r\nx = 1 \r\n[B]\r\ny=\r\n", "[{}][{A}]{x}={1}[{B}]{y}={}"},
        ParseCase{"LastLineWithoutLineEnd", "k=v", "[{}]{k}={v}"},
        ParseCase{"CommentLeavesNoTrace", "; note\r\n[A]\r\nx=1\r\n", "[{}][{A}]{x}={1}"},
        ParseCase{"LineWithoutEqualsJoinsTheNextKey", "[A]\r\nflag\r\nx=1\r\n", "[{}][{A}]{flag\nx}={1}"},
        ParseCase{"TrailingKeyWithoutEquals", "[A]\r\nflag", "[{}][{A}]{flag}={}"},
        ParseCase{"RepeatedSectionReplacesEarlierKeys", "[A]\r\nx=1\r\n[A]\r\ny=2\r\n", "[{}][{A}]{y}={2}"},
        ParseCase{"RepeatedKeyKeepsLastValue", "[A]\nx=1\nx=2\n", "[{}][{A}]{x}={2}"},
        ParseCase{"EscapedBracketInSectionName", "[A\\]B]\r\nk=1\r\n", "[{}][{A]B}]{k}={1}"},
        ParseCase{"EscapedEqualsInKey", "[A]\r\nk\\=x=1\r\n", "[{}][{A}]{k=x}={1}"},
        ParseCase{"BackslashStaysInValue", "[A]\r\nk=c:\\dir\\\r\n", "[{}][{A}]{k}={c:\\dir\\}"},
        ParseCase{"SpacesInsideBracketsStay", "[ A ]\r\nk=1\r\n", "[{}][{ A }]{k}={1}"},
        ParseCase{"SemicolonAndEqualsInValue", "[A]\r\nk=a;b=c\r\n", "[{}][{A}]{k}={a;b=c}"},
        ParseCase{"TextAfterBracketStartsALine", "[A]x=1\r\n", "[{}][{A}]{x}={1}"},
        ParseCase{"KeysBeforeAnySection", "w=1\r\n[A]\r\n", "[{}]{w}={1}[{A}]"},
        ParseCase{"TabsAndBlanksTrimmed", "[A]\r\n\t k \t=\t v w \t\r\n", "[{}][{A}]{k}={v w}"},
        // The first byte of a UTF-8 byte-order mark pairs with the second as Shift_JIS, so the
        // mark swallows the first line into the first key.
        ParseCase{"ByteOrderMarkSwallowsFirstLine", "\xEF\xBB\xBF[WINDOWS]\r\nWIDTH=640\r\n",
                  "[{}]{\xEF\xBB\xBF[WINDOWS]\nWIDTH}={640}"},
        // Trail bytes 0x5C ("\") and 0x3D ("=") belong to their Shift_JIS characters.
        ParseCase{"ShiftJisTrailByte5CIsNoEscape", "[\x95\x5C]\r\n\x95\x5C=\x95\x5C\r\n",
                  "[{}][{\x95\x5C}]{\x95\x5C}={\x95\x5C}"},
        // No Shift_JIS trail byte is below 0x40: after a lead byte, "=" is still the separator.
        ParseCase{"ByteBelow0x40IsNoTrailByte", "\x83=1\r\n", "[{}]{\x83}={1}"},
        ParseCase{"ShiftJisTrailByteIsNotAClosingBracket", "[\x81\x5D]\r\nk=1\r\n", "[{}][{\x81\x5D}]{k}={1}"},
        // "日本語" in UTF-8 ends on 0x9E, a Shift_JIS lead byte: it must not take the line end.
        ParseCase{"Utf8ValueDoesNotEatTheNextLine", "[A]\r\nname=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\nnext=2\r\n",
                  "[{}][{A}]{name}={\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E}{next}={2}"},
        ParseCase{"Utf8ValueAtLineFeedOnly", "[A]\nname=\xE8\xAA\x9E\nnext=2\n", "[{}][{A}]{name}={\xE8\xAA\x9E}{next}={2}"},
        ParseCase{"LeadByteBeforeTerminator", "[A]\r\nk=v\x81", "[{}][{A}]{k}={v\x81}"},
        ParseCase{"LeadByteInCommentBeforeLineEnd", ";\x81\nk=1\n", "[{}]{k}={1}"},
        ParseCase{"BackslashBeforeTerminatorInKey", "[A]\r\nk\\", "[{}][{A}]{k}={}"},
        ParseCase{"BackslashBeforeTerminatorInSection", "[A\\", "[{}][{A}]"},
        ParseCase{"EmptyText", "", "[{}]"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// A UTF-8 game's ini text is walked as UTF-8: "像" (E5 83 8F) ends in a Shift_JIS lead byte that
// would take a "]" or "\\" after it as its trail byte. Shift_JIS reading stays exactly as it was.
TEST(CIniTest, TextIsWalkedByTheCharsetGiven)
{
    struct Case {
        const char* label;
        std::string text;
        std::string shiftJis;
        std::string utf8;
    };
    const std::string image = "\xE7\x94\xBB\xE5\x83\x8F";  // 画像
    const Case cases[] = {
        {"SectionName", "[" + image + "]\nk=1\n", "[{}][{" + image + "]\nk=1\n}]", "[{}][{" + image + "}]{k}={1}"},
        // "=" is below every Shift_JIS trail byte: the same in both readings.
        {"Key", image + "=1\nk=2\n", "[{}]{k}={2}{" + image + "}={1}", "[{}]{k}={2}{" + image + "}={1}"},
        {"EscapeAfterCharacter", "[" + image + "\\]]\n", "[{}][{" + image + "\\}]{]}={}",
         "[{}][{" + image + "]}]"},
        {"BrokenCharacterBeforeBracket", "[\xE5\x83]\nk=1\n", "[{}][{\xE5\x83}]{k}={1}", "[{}][{\xE5\x83}]{k}={1}"},
        // The byte-order mark of UTF-8 text is no part of it; read as Shift_JIS it stays bytes.
        {"ByteOrderMark", "\xEF\xBB\xBF[A]\nk=1\n", "[{}]{\xEF\xBB\xBF[A]\nk}={1}", "[{}][{A}]{k}={1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CIni ini;
        EXPECT_EQ(ini.GetCharset(), 0);
        ini.Parse(c.text.c_str());
        EXPECT_EQ(Dump(ini), c.shiftJis);
        ini.SetCharset(2);
        ini.Parse(c.text.c_str());
        EXPECT_EQ(Dump(ini), c.utf8);
    }
}

TEST(CIniTest, ParseDiscardsEarlierContent)
{
    CIni ini;
    ini.Parse("[A]\nx=1\n");
    ini.Parse("[B]\ny=2\n");
    EXPECT_EQ(Dump(ini), "[{}][{B}]{y}={2}");
}

TEST(CIniTest, NamesAreCaseSensitive)
{
    CIni ini;
    ini.Parse("[Windows]\r\nWidth=640\r\n");
    EXPECT_EQ(ini.GetString("WINDOWS", "Width", "d"), "d");
    EXPECT_EQ(ini.GetString("Windows", "WIDTH", "d"), "d");
    EXPECT_EQ(ini.GetString("Windows", "Width", "d"), "640");
}

struct TypedCase {
    const char* value;   // nullptr: the key is absent
    int32_t intWithDefault;
    int32_t intPlain;
    bool boolDefaultTrue;
    bool boolPlain;
};

TEST(CIniTest, TypedGettersUseDefaultOnlyForAbsentOrEmpty)
{
    const TypedCase cases[] = {
        {nullptr, 77, 0, true, false},
        {"", 77, 0, true, false},
        {"0", 0, 0, false, false},
        {"abc", 0, 0, false, false},
        {"1024px", 1024, 1024, true, true},
        {" \t-5", -5, -5, true, true},
        {"+12", 12, 12, true, true},
        {"2", 2, 2, true, true},
        {"true", 0, 0, false, false},
        // Beyond 32 bits the value saturates, as atoi does where long is 32-bit.
        {"4294967296", INT32_MAX, INT32_MAX, true, true},
        {"-99999999999", INT32_MIN, INT32_MIN, true, true},
        {"2147483647", INT32_MAX, INT32_MAX, true, true},
        {"-2147483648", INT32_MIN, INT32_MIN, true, true},
    };
    for (const TypedCase& c : cases) {
        CIni ini;
        ini.SetString("S", "other", "1");
        if (c.value != nullptr) {
            ini.SetString("S", "x", c.value);
        }
        SCOPED_TRACE(c.value == nullptr ? "<absent>" : c.value);
        EXPECT_EQ(ini.GetInt("S", "x", 77), c.intWithDefault);
        EXPECT_EQ(ini.GetInt("S", "x"), c.intPlain);
        EXPECT_EQ(ini.GetBool("S", "x", true), c.boolDefaultTrue);
        EXPECT_EQ(ini.GetBool("S", "x"), c.boolPlain);
        EXPECT_EQ(ini.GetString("S", "x"), c.value == nullptr ? "" : c.value);
    }
}

TEST(CIniTest, AbsentSectionGivesDefaults)
{
    CIni ini;
    ini.Parse("[A]\nx=1\n");
    EXPECT_EQ(ini.GetString("B", "x", "d"), "d");
    EXPECT_EQ(ini.GetInt("B", "x", 9), 9);
    std::vector<std::string> keys = {"stale"};
    ini.GetKeys("B", keys);
    EXPECT_TRUE(keys.empty());
}

TEST(CIniTest, TrimKeepsDoubleByteCharactersWhole)
{
    CIni ini;
    EXPECT_EQ(ini.Trim(" \t\r\n"), "");
    EXPECT_EQ(ini.Trim("\r\n a b \t"), "a b");
    // 0x81 0x40 is the Shift_JIS ideographic space: content, not a blank.
    EXPECT_EQ(ini.Trim(" \x81\x40 "), "\x81\x40");
    // A lead byte followed by a blank stands alone; the blank is still cut.
    EXPECT_EQ(ini.Trim("a\x81 "), "a\x81");
}

TEST(CIniTest, SettersAndToStringWriteAlignedSections)
{
    CIni ini;
    ini.Parse("top=1\n[B]\nlong_key=x\n");
    ini.SetInt("B", "k", -3);
    ini.SetBool("A", "flag", true);
    ini.SetString("A", "name", "v");
    std::string text = "stale";
    EXPECT_FALSE(ini.ToString(text));
    EXPECT_EQ(text,
              "top = 1\r\n\r\n"
              "[A]\r\nflag = 1\r\nname = v\r\n\r\n"
              "[B]\r\nk        = -3\r\nlong_key = x\r\n\r\n");
}

TEST(CIniTest, ToStringOutputParsesBack)
{
    CIni ini;
    ini.Parse("[S]\r\na=1\r\nbb=two words\r\n[T]\r\nc=\r\n");
    std::string text;
    ini.ToString(text);
    CIni again;
    again.Parse(text.c_str());
    EXPECT_EQ(Dump(again), Dump(ini));
}

TEST(CIniTest, NoLeadByteSwallowsALineEnd)
{
    // Random texts of syntax bytes, blanks, line ends and lead bytes of every kind of text.
    const char alphabet[] = "[]=;\\ \t\r\nab\x81\x9F\xE0\xE6\xFC\x40\x5C\x7F\xA5";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t length = random() % 48;
        for (size_t i = 0; i < length; ++i) {
            text += alphabet[random() % (sizeof(alphabet) - 1)];
        }
        CIni ini;
        ini.Parse(text.c_str());
        std::vector<std::string> sections;
        ini.GetSections(sections);
        // Names may hold escaped line ends; values have no escapes and end at every line feed.
        for (const std::string& section : sections) {
            std::vector<std::string> keys;
            ini.GetKeys(section, keys);
            for (const std::string& key : keys) {
                const std::string value = ini.GetString(section, key);
                EXPECT_EQ(value.find('\r'), std::string::npos) << text;
                EXPECT_EQ(value.find('\n'), std::string::npos) << text;
            }
        }
    }
}

} // namespace
