#include "platform/charset/Charset.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vordane::platform {
namespace {

using namespace std::string_literals;

const Charset kAllCharsets[] = {Charset::ShiftJis, Charset::EucJp,   Charset::Jis,
                                Charset::Utf8,     Charset::Utf16LE, Charset::Utf16BE};

const char* Name(Charset charset)
{
    switch (charset) {
    case Charset::ShiftJis: return "ShiftJis";
    case Charset::EucJp: return "EucJp";
    case Charset::Jis: return "Jis";
    case Charset::Utf8: return "Utf8";
    case Charset::Utf16LE: return "Utf16LE";
    case Charset::Utf16BE: return "Utf16BE";
    }
    return "?";
}

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
        hex += ' ';
    }
    return hex;
}

// Every text survives UTF-8 -> X -> UTF-8 for every charset X that can hold it. The samples cover
// ASCII (with the backslash and tilde that JIS Roman would turn into yen and overline), kana,
// kanji, half-width katakana, the NEC row 13, IBM extensions, a user-defined character, a NUL, and
// the characters where CP932 and JIS tables differ.
TEST(CharsetTest, RoundTripsThroughEveryCharset)
{
    const std::string samples[] = {
        "",
        "plain ASCII \\ ~ | \r\n",
        "あいうえお、漢字。",
        "ｱｲｳｴｵﾞﾟ",
        "①Ⅰ㍉№",
        "ⅰ纊",
        "\xEE\x80\x80",  // U+E000, CP932 0xF040
        "A\0B"s,
        "mixed ｶﾅ and かな\nline two",
    };
    for (const std::string& text : samples) {
        for (Charset charset : kAllCharsets) {
            const std::string encoded = ConvertText(text, Charset::Utf8, charset);
            EXPECT_EQ(ConvertText(encoded, charset, Charset::Utf8), text)
                << Name(charset) << " of " << Hex(text) << " was " << Hex(encoded);
        }
    }
    // The symbols CP932 and the JIS tables give different code points: each form survives the
    // charsets whose table holds it.
    struct Forms {
        std::string text;
        std::vector<Charset> charsets;
    };
    const Forms forms[] = {
        {"～∥－￠￡￢＼", {Charset::ShiftJis, Charset::Utf8, Charset::Utf16LE, Charset::Utf16BE}},
        {"〜‖−¢£¬＼", {Charset::EucJp, Charset::Jis, Charset::Utf8, Charset::Utf16LE, Charset::Utf16BE}},
    };
    for (const Forms& f : forms) {
        for (Charset charset : f.charsets) {
            const std::string encoded = ConvertText(f.text, Charset::Utf8, charset);
            EXPECT_EQ(ConvertText(encoded, charset, Charset::Utf8), f.text)
                << Name(charset) << " of " << Hex(f.text) << " was " << Hex(encoded);
        }
    }
}

// EUC-JP and JIS meet Unicode through EUC-JP's own table, not CP932's: the symbols where the two
// disagree decode to the JIS characters, and their CP932 forms are written with the same codes
// (or, for FULLWIDTH TILDE, with EUC-JP's own JIS X 0212 code) instead of "?".
TEST(CharsetTest, EucJpAndJisMapAsEucJp)
{
    struct Case {
        std::string euc;
        char16_t jisForm;
        char16_t windowsForm;
        std::string windowsEuc;
    };
    const Case cases[] = {
        {"\xA1\xC1", 0x301C, 0xFF5E, "\x8F\xA2\xB7"}, // WAVE DASH; FULLWIDTH TILDE is JIS X 0212's
        {"\xA1\xDD", 0x2212, 0xFF0D, "\xA1\xDD"},     // MINUS SIGN; FULLWIDTH HYPHEN-MINUS
        {"\xA1\xC2", 0x2016, 0x2225, "\xA1\xC2"},     // DOUBLE VERTICAL LINE; PARALLEL TO
        {"\xA1\xF1", 0x00A2, 0xFFE0, "\xA1\xF1"},     // CENT SIGN; FULLWIDTH CENT SIGN
        {"\xA1\xF2", 0x00A3, 0xFFE1, "\xA1\xF2"},     // POUND SIGN; FULLWIDTH POUND SIGN
        {"\xA2\xCC", 0x00AC, 0xFFE2, "\xA2\xCC"},     // NOT SIGN; FULLWIDTH NOT SIGN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.euc));
        std::string jis = "\x1B$B";
        for (const char byte : c.euc)
            jis += static_cast<char>(byte & 0x7F);
        jis += "\x1B(B";
        EXPECT_EQ(ToUtf16(c.euc, Charset::EucJp), std::u16string(1, c.jisForm));
        EXPECT_EQ(ToUtf16(jis, Charset::Jis), std::u16string(1, c.jisForm));
        EXPECT_EQ(Hex(FromUtf16(std::u16string(1, c.jisForm), Charset::EucJp)), Hex(c.euc));
        EXPECT_EQ(Hex(FromUtf16(std::u16string(1, c.jisForm), Charset::Jis)), Hex(jis));
        EXPECT_EQ(Hex(FromUtf16(std::u16string(1, c.windowsForm), Charset::EucJp)), Hex(c.windowsEuc));
    }
    // What EUC-JP leaves undefined still reads and writes as eucJP-ms has it.
    EXPECT_EQ(ToUtf16("\xAD\xA1\xF5\xA1\x8F\xF3\xF3", Charset::EucJp), std::u16string(u"\x2460\xE000\x2170"));
    EXPECT_EQ(Hex(FromUtf16(u"\x2460\xE000\x2170", Charset::EucJp)), Hex("\xAD\xA1\xF5\xA1\x8F\xF3\xF3"));
    // Codes neither table defines stay replaced, one replacement each.
    const std::string undefined = std::string("\xA9\xA1") + "a" + "\xA2\xAF";
    EXPECT_EQ(ToUtf16(undefined, Charset::EucJp), std::u16string(u"\xFFFD") + u"a" + u"\xFFFD");
}

TEST(CharsetTest, EncodesKnownBytes)
{
    struct Case { std::string utf8; Charset to; std::string bytes; };
    const Case cases[] = {
        {"あ", Charset::ShiftJis, "\x82\xA0"},
        {"あ", Charset::EucJp, "\xA4\xA2"},
        {"あ", Charset::Jis, "\x1B$B$\"\x1B(B"},
        {"あ", Charset::Utf16LE, "\x42\x30"},
        {"あ", Charset::Utf16BE, "\x30\x42"},
        {"ｱ", Charset::ShiftJis, "\xB1"},
        {"ｱ", Charset::EucJp, "\x8E\xB1"},
        {"ｱ", Charset::Jis, "\x1B(I1\x1B(B"},
        {"😀", Charset::Utf16LE, "\x3D\xD8\x00\xDE"s},
        // JIS returns to ASCII before ASCII bytes (line ends included) and at the end.
        {"aあい\nｱ", Charset::Jis, "a\x1B$B$\"$$\x1B(B\n\x1B(I1\x1B(B"},
        // Characters only JIS X 0212 holds travel in its own escape.
        {"纊", Charset::EucJp, "\x8F\xD4\xE3"},
        {"纊", Charset::Jis, "\x1B$(DTc\x1B(B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(ConvertText(c.utf8, Charset::Utf8, c.to)), Hex(c.bytes)) << c.utf8 << " to " << Name(c.to);
}

// Shift_JIS is Windows code page 932: where it and the JIS-based tables differ, decoding gives
// what Windows gives, and Shift_JIS <-> EUC-JP changes the code of every character, never the
// character, those included.
TEST(CharsetTest, ShiftJisDecodesAsCodePage932)
{
    struct Case { std::string sjis; char16_t unit; std::string euc; };
    const Case cases[] = {
        {"\x81\x60", 0xFF5E, "\xA1\xC1"},  // FULLWIDTH TILDE, not WAVE DASH
        {"\x81\x61", 0x2225, "\xA1\xC2"},  // PARALLEL TO, not DOUBLE VERTICAL LINE
        {"\x81\x7C", 0xFF0D, "\xA1\xDD"},  // FULLWIDTH HYPHEN-MINUS, not MINUS SIGN
        {"\x81\x91", 0xFFE0, "\xA1\xF1"},
        {"\x81\x92", 0xFFE1, "\xA1\xF2"},
        {"\x81\xCA", 0xFFE2, "\xA2\xCC"},
        {"\x81\x5F", 0xFF3C, "\xA1\xC0"},
        {"\x5C", 0x005C, "\x5C"},  // backslash, not yen
        {"\x7E", 0x007E, "\x7E"},  // tilde, not overline
        {"\x87\x40", 0x2460, "\xAD\xA1"},  // NEC row 13
        {"\xFA\x40", 0x2170, "\x8F\xF3\xF3"},  // IBM extension
        {"\xF0\x40", 0xE000, "\xF5\xA1"},  // user-defined area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.sjis, Charset::ShiftJis), std::u16string(1, c.unit)) << Hex(c.sjis);
        EXPECT_EQ(Hex(ConvertText(c.sjis, Charset::ShiftJis, Charset::EucJp)), Hex(c.euc));
        EXPECT_EQ(Hex(ConvertText(c.euc, Charset::EucJp, Charset::ShiftJis)), Hex(c.sjis));
    }
}

TEST(CharsetTest, ShiftJisEncodesAsCodePage932)
{
    struct Case { char16_t unit; std::string sjis; };
    const Case cases[] = {
        {0xFF5E, "\x81\x60"},
        {0x301C, "\x81\x60"},  // WAVE DASH from non-Windows text lands on the same character
        {0x2016, "\x81\x61"},
        {0x2212, "\x81\x7C"},
        {0x00A2, "\x81\x91"},
        {0x00AC, "\x81\xCA"},
        {0x2252, "\x81\xE0"},  // in both row 2 and NEC row 13: Windows picks row 2
        {0x7E8A, "\xFA\x5C"},  // in both NEC-selected and IBM extensions: Windows picks IBM
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(FromUtf16(std::u16string(1, c.unit), Charset::ShiftJis)), Hex(c.sjis)) << std::hex << c.unit;
}

// Broken input never stops a conversion: each bad piece becomes one U+FFFD (or "?" in a
// Japanese target) and the bytes around it, delimiters above all, survive.
TEST(CharsetTest, InvalidAndTruncatedInputIsReplacedAndConversionContinues)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
    struct Case { const char* what; std::string input; Charset from; Charset to; std::string output; };
    const Case cases[] = {
        {"Shift_JIS lead byte at the end", "A\x82", Charset::ShiftJis, Charset::Utf8, "A" + r},
        {"Shift_JIS lead before a line end", "\x82\n\x82\xA0", Charset::ShiftJis, Charset::Utf8, r + "\nあ"},
        {"Shift_JIS lead before a NUL", "\x82\0!"s, Charset::ShiftJis, Charset::Utf8, r + "\0!"s},
        {"Shift_JIS unassigned pair is one character", "\x85\x40" "a", Charset::ShiftJis, Charset::Utf8, r + "a"},
        {"Shift_JIS undefined single bytes", "\x80\xA0\xFD" "a", Charset::ShiftJis, Charset::Utf8, r + r + r + "a"},
        {"lone UTF-8 continuation", "a\x80" "b", Charset::Utf8, Charset::Utf8, "a" + r + "b"},
        {"UTF-8 cut short mid-text", "\xE3\x81" "A", Charset::Utf8, Charset::Utf8, r + "A"},
        {"UTF-8 cut short at the end", "A\xE3\x81", Charset::Utf8, Charset::Utf8, "A" + r},
        {"UTF-8 surrogate", "\xED\xA0\x80" "A", Charset::Utf8, Charset::Utf8, r + "A"},
        {"UTF-8 invalid byte", "\xFF" "A", Charset::Utf8, Charset::Utf8, r + "A"},
        {"UTF-16 odd length", "A\0B"s, Charset::Utf16LE, Charset::Utf8, "A" + r},
        {"UTF-16 lone high surrogate", "\x00\xD8" "A\0"s, Charset::Utf16LE, Charset::Utf8, r + "A"},
        {"UTF-16 lone low surrogate", "\xDC\x00\x00" "A"s, Charset::Utf16BE, Charset::Utf8, r + "A"},
        {"UTF-16 surrogate pair cut at the end", "A\0\x3D\xD8"s, Charset::Utf16LE, Charset::Utf8, "A" + r},
        {"EUC-JP lead at the end", "a\xA4", Charset::EucJp, Charset::Utf8, "a" + r},
        {"EUC-JP 0212 cut short", "\x8F\xB0", Charset::EucJp, Charset::Utf8, r},
        {"EUC-JP lead before ASCII", "\xA4" "a", Charset::EucJp, Charset::Utf8, r + "a"},
        {"JIS kanji cut at the end", "\x1B$B$\"$", Charset::Jis, Charset::Utf8, "あ" + r},
        {"JIS unknown escape", "a\x1B(Zb", Charset::Jis, Charset::Utf8, "a" + r + "(Zb"},
        {"JIS escape cut at the end", "a\x1B$", Charset::Jis, Charset::Utf8, "a" + r + "$"},
        {"JIS 8-bit byte", "a\xB1" "b", Charset::Jis, Charset::Utf8, "a" + r + "b"},
        {"JIS line end and space inside kanji mode", "\x1B$B$\"\n $\"", Charset::Jis, Charset::Utf8, "あ\n あ"},
        {"JIS kana out of range", "\x1B(I\x7E" "1", Charset::Jis, Charset::Utf8, r + "ｱ"},
        {"bad input into Shift_JIS", "a\x80" "b", Charset::Utf8, Charset::ShiftJis, "a?b"},
        {"bad input into JIS", "\xE3\x81", Charset::Utf8, Charset::Jis, "?"},
        {"bad input into UTF-16", "\x82", Charset::ShiftJis, Charset::Utf16LE, "\xFD\xFF"},
        {"unrepresentable characters", "é😀あ", Charset::Utf8, Charset::ShiftJis, "??\x82\xA0"},
        {"unrepresentable into JIS", "あ😀", Charset::Utf8, Charset::Jis, "\x1B$B$\"\x1B(B?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(ConvertText(c.input, c.from, c.to)), Hex(c.output)) << c.what;
}

TEST(CharsetTest, ByteOrderMarkAtTheStartIsHonouredAndDropped)
{
    struct Case { const char* what; std::string input; Charset from; std::string utf8; };
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" "A", Charset::Utf8, "A"},
        {"UTF-8 mark only", "\xEF\xBB\xBF", Charset::Utf8, ""},
        {"UTF-8 mark later is a character", "A\xEF\xBB\xBF", Charset::Utf8, "A\xEF\xBB\xBF"},
        {"matching UTF-16LE mark", "\xFF\xFE" "A\0"s, Charset::Utf16LE, "A"},
        {"big-endian mark overrides LE", "\xFE\xFF\0A"s, Charset::Utf16LE, "A"},
        {"little-endian mark overrides BE", "\xFF\xFE" "B\x30"s, Charset::Utf16BE, "あ"},
        {"UTF-16 second mark is a character", "\xFF\xFE\xFF\xFE"s, Charset::Utf16LE, "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(ConvertText(c.input, c.from, Charset::Utf8)), Hex(c.utf8)) << c.what;
    // No mark is ever written.
    EXPECT_EQ(Hex(ConvertText("\xEF\xBB\xBF" "A", Charset::Utf8, Charset::Utf16LE)), Hex("A\0"s));
}

TEST(CharsetTest, Utf16UnitsAndGameTextConveniences)
{
    EXPECT_EQ(ToUtf16("a\xF0\x9F\x98\x80", Charset::Utf8), std::u16string(u"a\xD83D\xDE00"));
    EXPECT_EQ(ToUtf16("\x82\xA0", Charset::ShiftJis), std::u16string(u"\x3042"));
    EXPECT_EQ(FromUtf16(u"\xD83D\xDE00", Charset::Utf8), "\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf16(u"\xD83D" "A", Charset::Utf8), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(FromUtf16(u"\xDE00", Charset::Utf8), "\xEF\xBF\xBD");
    EXPECT_EQ(FromUtf16(u"\xFEFF", Charset::Utf8), "\xEF\xBB\xBF");

    EXPECT_EQ(CharsetFromKind(0), Charset::ShiftJis);
    EXPECT_EQ(CharsetFromKind(1), Charset::EucJp);
    EXPECT_EQ(CharsetFromKind(2), Charset::Utf8);
    EXPECT_EQ(CharsetFromKind(-1), Charset::ShiftJis);
    EXPECT_EQ(CharsetFromKind(3), Charset::ShiftJis);

    EXPECT_EQ(GameTextToUtf8("\x95\x5C", 0), "表");  // trail byte 0x5C is not a separator
    EXPECT_EQ(GameTextToUtf8("\xC9\xBD", 1), "表");
    EXPECT_EQ(GameTextToUtf8("\xEF\xBB\xBF表\xFF", 2), "表\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToGameText("表\\", 0), "\x95\x5C\\");
    EXPECT_EQ(Utf8ToGameText("表", 1), "\xC9\xBD");
    EXPECT_EQ(Utf8ToGameText("表", 2), "表");
}

// Random and truncated bytes through every pair of charsets: no crash, output proportional to
// the input, and UTF-8 output that is itself valid (converting it again changes nothing).
TEST(CharsetTest, CorruptedInputNeverBreaksAConversion)
{
    std::vector<std::string> inputs;
    const std::string mixed = "A\\ｱあ～①纊😀\r\n";
    for (Charset charset : kAllCharsets) {
        const std::string encoded = ConvertText(mixed, Charset::Utf8, charset);
        for (std::size_t cut = 0; cut <= encoded.size(); ++cut) inputs.push_back(encoded.substr(0, cut));
    }
    std::mt19937 random(1234);
    for (int n = 0; n < 200; ++n) {
        std::string bytes(random() % 64, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        inputs.push_back(bytes);
    }
    for (const std::string& input : inputs) {
        for (Charset from : kAllCharsets) {
            for (Charset to : kAllCharsets) {
                const std::string output = ConvertText(input, from, to);
                EXPECT_LE(output.size(), 8 * input.size() + 8) << Name(from) << "->" << Name(to) << " " << Hex(input);
                if (to != Charset::Utf8) continue;
                std::string expected = output;
                if (expected.rfind("\xEF\xBB\xBF", 0) == 0) expected.erase(0, 3);
                EXPECT_EQ(ConvertText(output, Charset::Utf8, Charset::Utf8), expected)
                    << Name(from) << " " << Hex(input);
            }
        }
    }
}

}  // namespace
}  // namespace vordane::platform
