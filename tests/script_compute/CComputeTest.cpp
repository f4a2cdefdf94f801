#include "classes/common/script/CVordaneVariables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using vordane::CVordaneVariables;

namespace {

// The engine's store: the apostrophe is its only quote character.
struct ComputeFixture : ::testing::Test {
    CVordaneVariables store;

    ComputeFixture() { store.AddQuoteChar('\''); }

    std::string Compute(const std::string& expression) { return store.Compute(expression.c_str()); }
};

struct ExpressionCase {
    const char* expression;
    const char* expected;  // "" is a failure
};

// Variables every case sees: x is the text "05", n = 2, i = 1, j = 2, m12 = 7, list3 = "c".
void Prepare(CVordaneVariables& store)
{
    store.SetText("x", "05");
    store.SetInt("n", 2);
    store.SetInt("i", 1);
    store.SetInt("j", 2);
    store.SetInt("m12", 7);
    store.SetText("list3", "c");
}

TEST(ComputeExpressions, Table)
{
    const ExpressionCase cases[] = {
        // Precedence and left-to-right order inside one level.
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"8 / 2 * 2", "8"},
        {"1 - 2 + 3", "2"},
        {"1<2==1", "1"},
        {"1 || 0 && 0", "1"},
        // Truncating division, remainder with the dividend's sign.
        {"7 % 3", "1"},
        {"-7 / 2", "-3"},
        {"-7 % 2", "-1"},
        {"7 / -2", "-3"},
        // 32-bit results: wrap-around, strtol saturation, hexadecimal.
        {"2147483647 + 1", "-2147483648"},
        {"0 - 2147483647 - 2", "2147483647"},
        {"65536 * 65536", "0"},
        {"65537 * 65535", "-1"},
        {"4000000000", "2147483647"},
        {"99999999999999999999", "2147483647"},
        {"-4000000000", "-2147483647"},
        {"-2147483648", "-2147483647"},
        {"0xFF", "255"},
        {"0X1f", "31"},
        {"0xFFFFFFFF", "2147483647"},
        {"0x", "0"},
        {"007", "7"},
        // Division and remainder that the CPU must never see.
        {"1 / 0", ""},
        {"1 % 0", ""},
        {"5 / 'a'", ""},
        {"(0 - 2147483647 - 1) / -1", "-2147483648"},
        {"(0 - 2147483647 - 1) % -1", "0"},
        {"7 / -1", "-7"},
        // "+" adds numbers and joins texts; numeric texts count as numbers.
        {"'abc' + 'def'", "abcdef"},
        {"'a' + 1 + 2", "a12"},
        {"1 + 2 + 'a'", "3a"},
        {"'1' + '2'", "3"},
        {"1 + ''", "1"},
        {"'0x10' + 1", "17"},
        {"'5' - 'a'", "5"},
        // Comparisons read integers; "==" and "!=" compare texts when either side is text.
        {"'x' == 'x'", "1"},
        {"'x' != 'y'", "1"},
        {"'b' < 'a'", "0"},
        {"1 < 2 && 2 < 3", "1"},
        {"1 == '01'", "0"},
        {"1 == 01", "1"},
        {"3 >= 3", "1"},
        {"3 <= 2", "0"},
        {"3 > 2", "1"},
        {"2 && 0", "0"},
        {"0 || -5", "1"},
        {"x == 5", "0"},
        {"x == '05'", "1"},
        {"x < 6", "1"},
        {"x + 1", "6"},
        // Signs belong only directly to numbers.
        {"2*-3", "-6"},
        {"1 - -2", "3"},
        {"+5", "5"},
        {"-x", ""},
        {"-(1)", ""},
        {"+'a'", ""},
        {"- -2", ""},
        {"1 * / 2", ""},
        // Names, indexes and the bytes a name may hold.
        {"n", "2"},
        {"n*n", "4"},
        {"list(n + 1)", "c"},
        {"m(i)(j)", "7"},
        {"a(n)", "0"},
        {"a (n)", ""},
        {"a=b", "0"},
        {"n(", ""},
        // Operator recognition: a byte pair decides, so "+=" and "<>" are no "+=" or "<>".
        {"1 +=2", ""},
        {"1 <> 2", ""},
        {"1 ! 2", ""},
        // Strings: escapes, any quote closes, unterminated literals are dropped.
        {"'it\\'s'", "it's"},
        {"'a\\\\b'", "a\\b"},
        {"'abc", ""},
        {"1 + 'abc", ""},
        {"'a''b'", ""},
        {"n'a'", ""},
        // Structural failures.
        {"", ""},
        {"   \t\r\n", ""},
        {")", ""},
        {"()", ""},
        {"1 2", ""},
        {"1 +", ""},
        {"* 2", ""},
        {"'a' 1", ""},
        {"(1)(2)", ""},
        {"a(())", ""},
        // A ")" ends the outermost level; the rest is ignored.
        {"1) + 'x'", "1"},
        {"(1 + 2", "3"},
    };
    for (const ExpressionCase& c : cases) {
        CVordaneVariables store;
        store.AddQuoteChar('\'');
        Prepare(store);
        EXPECT_EQ(c.expected, store.Compute(c.expression)) << "expression: " << c.expression;
    }
}

TEST_F(ComputeFixture, ReadingMissingNamesCreatesThemAsZero)
{
    EXPECT_EQ("0", Compute("y"));
    ASSERT_NE(nullptr, store.CVariables::Find("y"));
    EXPECT_FALSE(store.CVariables::Find("y")->IsText());

    store.SetInt("n", 2);
    EXPECT_EQ("0", Compute("a(n)b"));
    EXPECT_NE(nullptr, store.CVariables::Find("a2b"));

    // Names read before a failure stay created.
    EXPECT_EQ("", Compute("before 1 after"));
    EXPECT_NE(nullptr, store.CVariables::Find("before"));
    EXPECT_EQ(nullptr, store.CVariables::Find("after"));
}

TEST_F(ComputeFixture, ReadingAMissingGlobalNameMarksGlobalDataChanged)
{
    Compute("s.x + t.y");
    EXPECT_FALSE(store.IsSystemDirty());
    Compute("g.new");
    EXPECT_TRUE(store.IsSystemDirty());
}

TEST_F(ComputeFixture, OperandsAreNeverChanged)
{
    store.SetText("v", "12");
    EXPECT_EQ("24", Compute("v + v"));
    EXPECT_EQ("12", Compute("v"));
    EXPECT_TRUE(store.Find("v")->IsText());
}

TEST_F(ComputeFixture, OnlyConfiguredQuoteCharactersOpenStrings)
{
    // A double quote is an ordinary name byte for this store.
    EXPECT_EQ("0", Compute("\"a\""));
    EXPECT_NE(nullptr, store.CVariables::Find("\"a\""));

    CVordaneVariables plain;  // no quote characters at all
    EXPECT_EQ("0", plain.Compute("'a'"));
    EXPECT_NE(nullptr, plain.CVariables::Find("'a'"));

    // Any quote character closes a literal opened by another.
    store.AddQuoteChar('"');
    EXPECT_EQ("ab", Compute("'ab\""));
}

TEST_F(ComputeFixture, ShiftJisCharactersStayWhole)
{
    // 0x83 0x5C: the trail byte is a backslash, never an escape.
    EXPECT_EQ("\x83\x5C", Compute("'\x83\x5C'"));
    EXPECT_EQ("\x83\x5C" "a", Compute("'\x83\x5C' + 'a'"));
    // An escaped character is taken whole.
    EXPECT_EQ("\x83\x5C", Compute("'\\\x83\x5C'"));
    // A lead byte before something that cannot follow it stands alone: the quote still closes.
    EXPECT_EQ("\x83", Compute("'\x83'"));
    // 0x83 0x7C: the trail byte is "|", yet no "||" starts inside the name.
    EXPECT_EQ("1", Compute("\x83\x7C||1"));
    EXPECT_NE(nullptr, store.CVariables::Find("\x83\x7C"));
}

TEST_F(ComputeFixture, Utf8CharactersFollowTheCharsetKind)
{
    store.SetCharsetKind(2);
    EXPECT_EQ("\xE3\x81\x82", Compute("'\xE3\x81\x82'"));
    store.SetInt("\xE5\x80\xA4", 4);
    EXPECT_EQ("5", Compute("\xE5\x80\xA4+1"));
}

// The bytes after the terminator would change the result if a scanner ran past it.
TEST_F(ComputeFixture, ScannersStopAtTheTerminator)
{
    const std::string cases[] = {
        std::string("'\x83\0' + 'x'", 10),  // lead byte right before the end of a literal
        std::string("'a\\\0' + 'x'", 10),   // backslash right before the end
        std::string("v\x83\0'x'", 6),        // lead byte at the end of a name
        std::string("v\x83\0 + 1", 7),
    };
    for (const std::string& text : cases) {
        std::string expected = text[0] == 'v' ? "0" : "";
        EXPECT_EQ(expected, store.Compute(text.c_str())) << "case of " << text.size() << " bytes";
    }
    store.SetCharsetKind(2);
    EXPECT_EQ("", store.Compute(std::string("'\xE3\0' + 'x'", 10).c_str()));
}

// Each prefix sits in a buffer of its exact size, so a read past the terminator is caught by
// the address sanitizer builds.
TEST_F(ComputeFixture, EveryTruncationEvaluatesWithoutReadingPastTheEnd)
{
    const std::string full = "a(i + 1)b == '\x83\x5C\\\'x' || (0x1F * -3 >= n(2)) && 'z\x83'";
    for (std::size_t length = 0; length <= full.size(); ++length) {
        std::vector<char> buffer(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        buffer.push_back('\0');
        for (int kind : {0, 2}) {
            store.SetCharsetKind(kind);
            store.Compute(buffer.data());
        }
    }
    store.SetCharsetKind(0);
    EXPECT_EQ("0", Compute(full));
}

TEST_F(ComputeFixture, HostileNestingFailsWithoutExhaustingTheStack)
{
    const std::string shallow = std::string(100, '(') + "1" + std::string(100, ')');
    EXPECT_EQ("1", Compute(shallow));

    const std::string deep = std::string(200000, '(') + "1" + std::string(200000, ')');
    EXPECT_EQ("", Compute(deep));
    const std::string deepIndex = [] {
        std::string text;
        for (int k = 0; k < 100000; ++k)
            text += "a(";
        return text;
    }();
    EXPECT_EQ("", Compute(deepIndex));
    // The store is still usable afterwards.
    EXPECT_EQ("3", Compute("1 + 2"));
}

// An evaluation builds at most kTextLimit bytes of text, counting every concatenation and every
// indexed name; beyond that it fails and says why.
TEST_F(ComputeFixture, TextBuiltBeyondTheLimitFailsAndSaysSo)
{
    const std::size_t limit = CVordaneVariables::kTextLimit;
    store.SetText("half", std::string(limit / 2, 'a'));
    struct Case {
        const char* expression;
        std::size_t size; // 0: the evaluation fails at the limit
    };
    const Case cases[] = {
        {"half + half", limit},
        {"half + half + 'b'", 0},
        {"half + 'b' + half", 0},
        {"size(half)(half)('b')", 0},
    };
    for (const Case& c : cases) {
        const std::string result = Compute(c.expression);
        EXPECT_EQ(c.size, result.size()) << c.expression;
        EXPECT_EQ(c.size == 0, store.HitTextLimit()) << c.expression;
    }
    EXPECT_EQ(nullptr, store.Find("size" + std::string(limit, 'a')));

    // An expression whose value doubles its own terms, evaluated again and again as a value
    // of many "$" is: it fails once it would pass the limit, and stays failed.
    store.SetText("v", "v+j+v");
    store.SetText("j", "+j+");
    std::string value = "v";
    bool hit = false;
    for (int round = 0; round < 64; ++round) {
        value = Compute(value);
        hit = hit || store.HitTextLimit();
        ASSERT_LE(value.size(), limit);
    }
    EXPECT_EQ("", value);
    EXPECT_TRUE(hit);
    // Another failure is no limit, and the store goes on working.
    EXPECT_EQ("", Compute("1 +"));
    EXPECT_FALSE(store.HitTextLimit());
    EXPECT_EQ("3", Compute("1 + 2"));
}

// The rounds of one value of many "$" share the one bound: each round reads the text the one
// before built, which counts as built again. A long text that names itself (a name of 1,000,000
// bytes) is read sixteen times within the bound; the seventeenth round, or the two-thousandth,
// fails at once instead of reading it on and on.
TEST_F(ComputeFixture, RoundsOfOneValueShareTheBound)
{
    const std::string name(1000000, 'n');
    store.SetText(name, name);
    store.SetText("who", "alice");
    store.SetText("alice", "Alice");
    struct Case {
        std::string text;
        std::size_t rounds;
        std::string expected;
        bool hit;
    };
    const Case cases[] = {
        {"who", 2, "Alice", false},
        {"who", 1, "alice", false},
        {name, 16, name, false},
        {name, 17, "", true},
        {name, 2000, "", true},
        // The empty text is itself in every round: no round reads anything.
        {"", 5000000, "", false},
    };
    for (const Case& c : cases) {
        const std::string result = store.ComputeRounds(c.text, c.rounds);
        EXPECT_TRUE(c.expected == result) << c.rounds << " rounds over " << c.text.substr(0, 8);
        EXPECT_EQ(c.hit, store.HitTextLimit()) << c.rounds << " rounds over " << c.text.substr(0, 8);
    }
}

TEST_F(ComputeFixture, NullExpressionIsAFailure)
{
    EXPECT_EQ("", store.Compute(nullptr));
}

} // namespace
