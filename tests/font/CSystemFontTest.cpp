/*
 * Checks glyph rendering through installed system fonts, first with platform::SystemFace directly,
 * then through CSystemFont. CSystemFont maps character codes to Unicode and spreads the face's
 * grey levels into byte coverage. The face names come both as Shift_JIS and as UTF-8 bytes, to go
 * with charset 0 and charset 2. The tests need a Japanese font to be installed for the requested
 * name to resolve to. They check advances, padding, coverage levels, spaces, styles and line
 * metrics rather than exact pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/common/font/CSystemFont.h"
#include "platform/fonts/SystemFace.h"
#include "tests/font/FontFixtures.h"

namespace vordane {
namespace {

using fonttest::FetchGlyph;
using fonttest::GlyphResult;

// "ＭＳ ゴシック", the default face of the engine, as Shift_JIS and as UTF-8.
const char kDefaultFaceShiftJis[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kDefaultFaceUtf8[] = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

TEST(SystemFace, MissingWindowsFaceResolvesToAnInstalledJapaneseFont)
{
    // Size 24, neither bold nor italic; a falsy result means no face could be created.
    const auto face = platform::SystemFace::Create(kDefaultFaceUtf8, 24, false, false);
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->GetFamily().empty());
    // Twice the cell area, filled with 0xEE so bytes the call leaves alone stand out from the zero
    // padding it must write.
    std::vector<uint8_t> buffer(24 * 24 * 2, 0xEE);
    platform::SystemGlyphMetrics metrics{};
    const uint32_t written = face->GetGlyphGray8(0x3042, metrics, buffer.data(), uint32_t(buffer.size()));
    ASSERT_NE(written, platform::SystemFace::GLYPH_ERROR);
    ASSERT_GT(written, 0u);
    // Rows are padded to a multiple of 4 bytes: a blackBoxX of 21 gives a pitch of 24.
    const uint32_t pitch = (metrics.blackBoxX + 3) & ~3u;
    EXPECT_EQ(written, pitch * metrics.blackBoxY);
    // 65 grey levels, full coverage somewhere in the strokes, zero padding at the row ends.
    int most = 0;
    for (uint32_t r = 0; r < metrics.blackBoxY; ++r) {
        for (uint32_t c = 0; c < pitch; ++c) {
            const int level = buffer[r * pitch + c];
            EXPECT_LE(level, 64);
            if (c >= metrics.blackBoxX) {
                EXPECT_EQ(level, 0);
            }
            most = std::max(most, level);
        }
    }
    EXPECT_EQ(most, 64);
    EXPECT_GT(metrics.cellIncX, 16);

    // A buffer one byte smaller than the glyph needs is reported as GLYPH_ERROR, not filled
    // partly.
    EXPECT_EQ(face->GetGlyphGray8(0x3042, metrics, buffer.data(), written - 1), platform::SystemFace::GLYPH_ERROR);
    // A space writes no bytes but still advances.
    EXPECT_EQ(face->GetGlyphGray8(0x20, metrics, buffer.data(), uint32_t(buffer.size())), 0u);
    EXPECT_GT(metrics.cellIncX, 0);
    // Size 0 cannot create a face.
    EXPECT_FALSE(platform::SystemFace::Create(kDefaultFaceUtf8, 0, false, false));
}

class SystemFont : public ::testing::Test {
protected:
    void Open(int32_t charset, const std::string& face, uint8_t size, bool bold = false, bool italic = false)
    {
        m_font.SetCharset(charset);
        ASSERT_FALSE(m_font.Open(face, 128, size, bold, italic));
    }

    CSystemFont m_font;
};

TEST_F(SystemFont, DefaultFaceDrawsJapaneseInSpreadCoverage)
{
    Open(0, kDefaultFaceShiftJis, 24);
    const GlyphResult g = FetchGlyph(m_font, 0x82A0);
    ASSERT_FALSE(g.failed);
    EXPECT_EQ(g.bytesPerPixel, 1);
    // Rows are padded to 4 bytes as in SystemFace, and the ink box lies within the advance and the
    // cell.
    EXPECT_EQ(g.pitch, (g.width + 3) & ~3);
    EXPECT_LE(g.left + g.width, g.advance);
    EXPECT_LE(g.top + g.rows, g.cellHeight);
    EXPECT_EQ(g.cellHeight, 24);
    EXPECT_GT(g.advance, 16);
    // Levels 0-64 times 4, with 64 giving 255.
    for (uint8_t value : g.Bytes()) {
        EXPECT_TRUE(value % 4 == 0 || value == 255) << int(value);
    }
    // Some stroke pixel must reach full coverage.
    EXPECT_EQ(g.MaxCoverage(), 255);
}

TEST_F(SystemFont, CharsetsMeetInUnicode)
{
    // Charset 0 with the Shift_JIS face name and charset 2 with the UTF-8 one reach the same face,
    // so 0x82A0 and 0x3042 must give identical bytes.
    Open(0, kDefaultFaceShiftJis, 20);
    const std::vector<uint8_t> kanaShiftJis = FetchGlyph(m_font, 0x82A0).Bytes();
    const std::vector<uint8_t> halfWidthShiftJis = FetchGlyph(m_font, 0xB1).Bytes();
    Open(2, kDefaultFaceUtf8, 20);
    EXPECT_EQ(FetchGlyph(m_font, 0x3042).Bytes(), kanaShiftJis);
    // Through the system font a Shift_JIS single byte is a Shift_JIS character.
    EXPECT_EQ(FetchGlyph(m_font, 0xFF71).Bytes(), halfWidthShiftJis);
    // A lone surrogate code has no character and fails.
    EXPECT_TRUE(FetchGlyph(m_font, 0xD800).failed);

    // Charset 1 yields no glyph at all, not even a space.
    Open(1, "IPAGothic", 20);
    EXPECT_TRUE(FetchGlyph(m_font, 0xA4A2).failed);
    EXPECT_TRUE(FetchGlyph(m_font, 0x20).failed);
}

TEST_F(SystemFont, SpacesAreTheAverageWidthAndTwiceIt)
{
    Open(0, kDefaultFaceShiftJis, 24);
    const GlyphResult space = FetchGlyph(m_font, 0x20);
    ASSERT_FALSE(space.failed);
    EXPECT_EQ(space.pixels, nullptr);
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.cellHeight, 24);
    EXPECT_GT(space.advance, 0);
    const GlyphResult wide = FetchGlyph(m_font, 0x8140);
    ASSERT_FALSE(wide.failed);
    // The full-width spaces 0x8140 and 0x3000 advance twice the half-width space.
    EXPECT_EQ(wide.advance, 2 * space.advance);
    EXPECT_EQ(FetchGlyph(m_font, 0x3000).advance, 2 * space.advance);
    // Charset 2 at the same face and size gives the same doubled width, and 0x8140 is then read as
    // a Unicode code that still draws.
    Open(2, kDefaultFaceUtf8, 24);
    EXPECT_EQ(FetchGlyph(m_font, 0x3000).advance, 2 * space.advance);
    EXPECT_TRUE(FetchGlyph(m_font, 0x8140).failed == false);
}

TEST_F(SystemFont, OpenNeverFails)
{
    // An unknown or empty face name still falls back to a face that draws ink; only a zero size
    // makes glyphs fail, and even then Open succeeds.
    Open(0, "No Such Face At All", 16);
    EXPECT_GT(FetchGlyph(m_font, 0x82A0).Ink(), 0);
    Open(0, "", 16);
    EXPECT_GT(FetchGlyph(m_font, 0x41).Ink(), 0);
    Open(0, kDefaultFaceShiftJis, 0);
    EXPECT_TRUE(FetchGlyph(m_font, 0x82A0).failed);
}

TEST_F(SystemFont, BoldAndItalicChangeTheStrokes)
{
    Open(0, kDefaultFaceShiftJis, 24);
    const GlyphResult regular = FetchGlyph(m_font, 0x8CEA);
    const int64_t regularInk = regular.Ink();
    const std::vector<uint8_t> regularBytes = regular.Bytes();
    Open(0, kDefaultFaceShiftJis, 24, true, false);
    // Bold must add more than a tenth of the regular ink.
    EXPECT_GT(FetchGlyph(m_font, 0x8CEA).Ink(), regularInk + regularInk / 10);
    Open(0, kDefaultFaceShiftJis, 24, false, true);
    // Italic is only required to change the bytes.
    EXPECT_NE(FetchGlyph(m_font, 0x8CEA).Bytes(), regularBytes);
}

TEST_F(SystemFont, LineMetricsLieInTheCell)
{
    Open(0, kDefaultFaceShiftJis, 32);
    // At size 32 both line thicknesses are at least one pixel.
    EXPECT_GE(m_font.GetUnderscoreSize(), 1);
    EXPECT_GE(m_font.GetStrikeoutSize(), 1);
    // The underline sits below the baseline, the strikeout above it, both inside the cell.
    EXPECT_GT(m_font.GetUnderscorePosition(), m_font.GetStrikeoutPosition());
    EXPECT_GT(m_font.GetStrikeoutPosition(), 0);
    EXPECT_LE(m_font.GetUnderscorePosition() + m_font.GetUnderscoreSize(), 32);
}

} // namespace
} // namespace vordane
