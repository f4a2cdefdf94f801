/*
 * Tests for CVariant, a value held either as text or as an integer, with each form readable as the
 * other. Text and Int build values in each form; the tests then check how text is read as a 32-bit
 * number and whether it counts as numeric, how integers print, and that switching forms never
 * brings back a stale cached result. Copies keep their own value and form, and EqualsInt goes
 * through the virtual GetInt and IsNumeric, so subclasses can supply both.
 */
#include "classes/common/script/CVariant.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using vordane::CVariant;

namespace {

CVariant Text(const std::string& text)
{
    CVariant v;
    v.SetText(text);
    return v;
}

CVariant Int(int value)
{
    CVariant v;
    v.SetInt(value);
    return v;
}

} // namespace

TEST(CVariant, NewValueIsIntegerZero)
{
    CVariant v;
    EXPECT_FALSE(v.IsText());
    EXPECT_TRUE(v.IsNumeric());
    EXPECT_EQ(0, v.GetInt());
    EXPECT_EQ("0", v.GetText());
}

// number is the expected GetInt result and numeric the expected IsNumeric result for the same
// text.
struct TextCase {
    const char* text;
    int number;
    bool numeric;
};

// Reading takes the longest leading number, while numeric needs the whole text to be an optional
// minus and decimal digits, or a "0x"/"0X" prefix and hex digits. So "+5" reads 5 but is not
// numeric, while "-" and "0x" are numeric and read 0. Within the unsigned 32-bit range values wrap
// ("4294967295" gives -1, "-4294967295" gives 1); beyond it they read -1.
TEST(CVariant, TextReadAsNumber)
{
    const TextCase cases[] = {
        {"0", 0, true},
        {"00012", 12, true},
        {"-5", -5, true},
        {"+5", 5, false},
        {" 12", 12, false},
        {"\t\r\n\v\f-7", -7, false},
        {"12 ", 12, false},
        {"12abc", 12, false},
        {"1e5", 1, false},
        {"abc", 0, false},
        {"", 0, false},
        {"-", 0, true},
        {"--5", 0, false},
        {"5-", 5, false},
        // Hexadecimal only when the first two bytes are the prefix.
        {"0x1F", 31, true},
        {"0X1f", 31, true},
        {"0x", 0, true},
        {"0X", 0, true},
        {"0xg", 0, false},
        {"0x1g", 1, false},
        {"-0x10", 0, false},
        {" 0x10", 0, false},
        {"1F", 1, false},
        // 32-bit wrap-around and saturation.
        {"2147483647", INT_MAX, true},
        {"2147483648", INT_MIN, true},
        {"-2147483648", INT_MIN, true},
        {"4294967295", -1, true},
        {"-1", -1, true},
        {"-4294967295", 1, true},
        {"4294967296", -1, true},
        {"-4294967296", -1, true},
        {"99999999999999999999999999", -1, true},
        {"18446744073709551617", -1, true},
        {"0x7fffffff", INT_MAX, true},
        {"0xFFFFFFFF", -1, true},
        {"0x100000000", -1, true},
        {"0x000000000000000000001", 1, true},
    };
    // IsText is checked again after GetInt and GetText, so reading the number must not switch the
    // value to the integer form.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        CVariant v = Text(c.text);
        EXPECT_TRUE(v.IsText());
        EXPECT_EQ(c.numeric, v.IsNumeric());
        EXPECT_EQ(c.number, v.GetInt());
        // Reading the number keeps the text as it was.
        EXPECT_EQ(c.text, v.GetText());
        EXPECT_TRUE(v.IsText());
    }
}

// The std::string holds five bytes, yet the number stops at the zero byte.
TEST(CVariant, ReadingStopsAtEmbeddedZeroByte)
{
    CVariant v = Text(std::string("12\0" "34", 5));
    EXPECT_EQ(12, v.GetInt());
}

TEST(CVariant, IntegerAsDecimalText)
{
    const struct {
        int value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {100, "100"}, {-1, "-1"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        CVariant v = Int(c.value);
        EXPECT_EQ(c.text, v.GetText());
        EXPECT_FALSE(v.IsText());
        EXPECT_EQ(c.value, v.GetInt());
    }
}

// The setters alternate between forms so that a cached number or text left from the earlier form
// would show up in the next read.
TEST(CVariant, CacheDoesNotOutliveChange)
{
    CVariant v = Text("10");
    EXPECT_EQ(10, v.GetInt());
    v.SetText("20");
    EXPECT_EQ(20, v.GetInt());

    v.SetInt(5);
    EXPECT_FALSE(v.IsText());
    EXPECT_EQ("5", v.GetText());
    v.SetInt(6);
    EXPECT_EQ("6", v.GetText());

    // The stale text of the integer form must not come back as the text value, nor the reverse.
    v.SetText("abc");
    EXPECT_TRUE(v.IsText());
    EXPECT_EQ("abc", v.GetText());
    EXPECT_EQ(0, v.GetInt());
    v.SetInt(-3);
    EXPECT_EQ("-3", v.GetText());
    EXPECT_EQ(-3, v.GetInt());
}

// Reading a's number before the copy means any cached number is copied too; changing a afterwards
// must leave b unchanged.
TEST(CVariant, CopyKeepsValueAndForm)
{
    CVariant a = Text("0x10");
    EXPECT_EQ(16, a.GetInt());
    CVariant b = a;
    EXPECT_TRUE(b.IsText());
    EXPECT_EQ("0x10", b.GetText());
    EXPECT_EQ(16, b.GetInt());
    a.SetInt(1);
    EXPECT_EQ("0x10", b.GetText());
}

// Equality needs IsNumeric as well as a matching number: "5 " reads 5 but is not equal to 5.
TEST(CVariant, EqualsIntNeedsNumericText)
{
    const struct {
        CVariant value;
        int other;
        bool equal;
    } cases[] = {
        {Int(5), 5, true},
        {Int(5), 6, false},
        {Text("5"), 5, true},
        {Text("05"), 5, true},
        {Text("0x5"), 5, true},
        {Text("5 "), 5, false},
        {Text("05x"), 5, false},
        {Text("abc"), 0, false},
        {Text(""), 0, false},
        {Text("-"), 0, true},
        {Text("4294967295"), -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value \"" + c.value.GetText() + "\"");
        EXPECT_EQ(c.equal, c.value.EqualsInt(c.other));
    }
}

namespace {

// A value whose number and numeric test come from elsewhere, as a variable store might provide.
class CFixedVariant : public CVariant
{
public:
    // GetInt always answers 42, whatever value is stored, so only EqualsInt calling through the
    // overrides can make the test pass.
    int GetInt() const override { return 42; }
    bool IsNumeric() const override { return numeric; }
    bool numeric = true;
};

} // namespace

TEST(CVariant, EqualsIntGoesThroughOverrides)
{
    CFixedVariant v;
    EXPECT_TRUE(v.EqualsInt(42));
    EXPECT_FALSE(v.EqualsInt(0));
    v.numeric = false;
    EXPECT_FALSE(v.EqualsInt(42));
}
