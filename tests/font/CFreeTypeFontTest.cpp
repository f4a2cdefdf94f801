/*
 * Checks CFreeTypeFont, which loads TrueType files through a file factory and returns one glyph at
 * a time as 8-bit coverage inside a cell of advance by cell height. Open returns true on failure,
 * and a failed Open keeps the face that was already open. The charset decides how codes reach
 * FreeType. Fonts holding the same file share one read of it, which a counting factory shows. The
 * last test damages one glyph's outline in a copy of the font, to check that a glyph FreeType
 * cannot load fails, even through CFontRenderer, and that the failure is not cached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CFontRenderer.h"
#include "classes/common/font/CFreeTypeFont.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "tests/font/FontFixtures.h"

namespace vordane {
namespace {

using fonttest::FetchGlyph;
using fonttest::GlyphResult;
using fonttest::kJapaneseFontFile;
using test::TempDir;

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // Most significant byte first, as TrueType stores integers.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t TableOffset(const std::string& font, const char* tag)
{
    // The table count is the big-endian 16-bit value at bytes 4 and 5. The 16-byte table records
    // follow from byte 12.
    const uint32_t tables = uint32_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (uint32_t i = 0; i < tables; ++i) {
        if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) {
            // Each record holds tag, checksum, offset and length, so the offset sits 8 bytes in. 0
            // is returned when no table has the tag.
            return BigEndian32(font, 12 + 16 * i + 8);
        }
    }
    return 0;
}

// A copy of a TrueType font whose outline of one character claims an end point far beyond its
// points, which FreeType refuses to load.
std::string WithBrokenOutline(std::string font, uint32_t character)
{
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), FT_Long(font.size()), 0, &face);
    // Only the glyph index is needed from FreeType. Freeing the library also frees the face.
    const FT_UInt glyph = FT_Get_Char_Index(face, character);
    FT_Done_FreeType(library);
    const uint32_t head = TableOffset(font, "head");
    // The low byte of the head table's index format field at offset 50. Nonzero selects 32-bit
    // loca entries.
    const bool longOffsets = font[head + 51] != 0;
    const uint32_t loca = TableOffset(font, "loca");
    const uint32_t offset = longOffsets ? BigEndian32(font, loca + 4 * glyph)
                                        : 2 * (uint32_t(uint8_t(font[loca + 2 * glyph])) << 8 | uint8_t(font[loca + 2 * glyph + 1]));
    const uint32_t at = TableOffset(font, "glyf") + offset + 10; // the first contour's last point
    font[at] = char(0xFF);
    font[at + 1] = char(0xFF);
    return font;
}

class FreeTypeFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the font file, every test below would fail for an unrelated reason, so each one
        // stops here with a message.
        ASSERT_FALSE(test::ReadFile(kJapaneseFontFile).empty()) << "the Japanese test font is missing";
    }

    std::shared_ptr<CFileFactory> m_files = std::make_shared<CFileFactory>();
};

TEST_F(FreeTypeFont, OpensFontFilesOnly)
{
    TempDir dir;
    CFreeTypeFont font(m_files);
    // A font that was never opened has no face to draw from.
    EXPECT_TRUE(FetchGlyph(font, 0x41).failed);
    EXPECT_TRUE(font.Open(dir.PathOf("missing.ttf"), 128, 24, false, false));
    EXPECT_TRUE(font.Open(dir.Write("text.ttf", "this is not a font"), 128, 24, false, false));
    EXPECT_TRUE(font.Open(dir.Write("empty.ttf", ""), 128, 24, false, false));
    // Three failed opens leave the font with no face at all.
    EXPECT_TRUE(FetchGlyph(font, 0x41).failed);
    EXPECT_FALSE(font.Open(kJapaneseFontFile, 128, 24, false, false));
    EXPECT_EQ(font.GetSize(), 24);
    // This font reports no underline or strikeout sizes.
    EXPECT_EQ(font.GetUnderscoreSize(), 0);
    EXPECT_EQ(font.GetStrikeoutSize(), 0);
}

TEST_F(FreeTypeFont, GlyphsHaveInkInsideTheirCell)
{
    CFreeTypeFont font(m_files);
    ASSERT_FALSE(font.Open(kJapaneseFontFile, 128, 24, false, false));
    for (uint16_t code : {0x82A0, 0x889F, 0x41, 0x67}) {
        const GlyphResult g = FetchGlyph(font, code);
        ASSERT_FALSE(g.failed) << std::hex << code;
        // Real ink: some pixel is covered by more than 200 of 255.
        EXPECT_GT(g.MaxCoverage(), 200) << std::hex << code;
        EXPECT_EQ(g.bytesPerPixel, 1);
        EXPECT_GE(g.pitch, g.width);
        EXPECT_GE(g.left, 0);
        EXPECT_GE(g.top, 0);
        // The ink must fit inside the cell, the same bounds the renderer refuses to let a glyph
        // cross.
        EXPECT_LE(g.left + g.width, g.advance);
        EXPECT_LE(g.top + g.rows, g.cellHeight);
        EXPECT_GE(g.cellHeight, 24);
    }
    // A full-width kana fills the size; a Latin letter takes half of it.
    EXPECT_EQ(FetchGlyph(font, 0x82A0).advance, 24);
    EXPECT_EQ(FetchGlyph(font, 0x41).advance, 12);
    // 'g' reaches below the baseline, 'A' does not.
    const GlyphResult a = FetchGlyph(font, 0x41);
    const GlyphResult g = FetchGlyph(font, 0x67);
    EXPECT_GT(g.top + g.rows, a.top + a.rows);
}

TEST_F(FreeTypeFont, CodesReachFreeTypeAsTheCharsetSays)
{
    CFreeTypeFont font(m_files);
    ASSERT_FALSE(font.Open(kJapaneseFontFile, 128, 20, false, false));
    // Sets the charset on the font itself before each fetch and returns the coverage bytes for
    // comparison.
    auto bytesOf = [&](int32_t charset, uint16_t code) {
        font.SetCharset(charset);
        const GlyphResult g = FetchGlyph(font, code);
        EXPECT_FALSE(g.failed) << charset << " " << std::hex << code;
        return g.Bytes();
    };
    // A Shift_JIS double-byte code is drawn as its Unicode character.
    EXPECT_EQ(bytesOf(0, 0x82A0), bytesOf(2, 0x3042));
    EXPECT_EQ(bytesOf(0, 0x889F), bytesOf(2, 0x4E9C));
    // Single bytes are taken as they are: 0xB1 is U+00B1, not half-width katakana.
    EXPECT_EQ(bytesOf(0, 0xB1), bytesOf(2, 0x00B1));
    EXPECT_NE(bytesOf(0, 0xB1), bytesOf(2, 0xFF71));
    // EUC-JP codes are not converted.
    EXPECT_EQ(bytesOf(1, 0xA4A2), bytesOf(2, 0xA4A2));
    EXPECT_NE(bytesOf(1, 0xA4A2), bytesOf(2, 0x3042));
}

TEST_F(FreeTypeFont, FailedOpenKeepsTheFaceAndSwitchingFacesWorks)
{
    TempDir dir;
    const std::string copy = dir.Write("copy.ttf", test::ReadFile(kJapaneseFontFile));
    CFreeTypeFont font(m_files);
    ASSERT_FALSE(font.Open(kJapaneseFontFile, 128, 16, false, false));
    const std::vector<uint8_t> before = FetchGlyph(font, 0x82A0).Bytes();
    // The open fails, and the size and the glyph stay those of the face opened at 16.
    EXPECT_TRUE(font.Open(dir.Write("broken.ttf", "OTTO and then nothing"), 128, 30, false, false));
    EXPECT_EQ(font.GetSize(), 16);
    EXPECT_EQ(FetchGlyph(font, 0x82A0).Bytes(), before);

    // Each switch drops the old face and the bytes it read; the new face must not read freed bytes.
    for (int i = 0; i < 3; ++i) {
        // Alternates between the copy and the original path, so each Open loads another file and
        // frees the last one.
        ASSERT_FALSE(font.Open(i % 2 == 0 ? copy : std::string(kJapaneseFontFile), 128, 16, false, false));
        EXPECT_EQ(FetchGlyph(font, 0x82A0).Bytes(), before);
    }
}

TEST_F(FreeTypeFont, FontFileIsReadOnceWhileAFontHoldsIt)
{
    auto counting = std::make_shared<fonttest::CountingFileFactory>();
    auto first = std::make_unique<CFreeTypeFont>(counting);
    auto second = std::make_unique<CFreeTypeFont>(counting);
    ASSERT_FALSE(first->Open(kJapaneseFontFile, 128, 24, false, false));
    ASSERT_FALSE(second->Open(kJapaneseFontFile, 128, 12, false, false));
    // Two fonts with the same path cause a single read.
    EXPECT_EQ(counting->GetOpenCount(), 1);
    first.reset();
    auto third = std::make_unique<CFreeTypeFont>(counting);
    ASSERT_FALSE(third->Open(kJapaneseFontFile, 128, 24, false, false));
    // second still holds the file, so third shares it.
    EXPECT_EQ(counting->GetOpenCount(), 1);
    EXPECT_FALSE(FetchGlyph(*third, 0x82A0).failed);
    second.reset();
    third.reset();
    CFreeTypeFont fourth(counting);
    ASSERT_FALSE(fourth.Open(kJapaneseFontFile, 128, 24, false, false));
    // With every holder gone, the next Open reads the file again.
    EXPECT_EQ(counting->GetOpenCount(), 2);
}

TEST_F(FreeTypeFont, GlyphFreeTypeCannotLoadFailsAndIsNotCached)
{
    TempDir dir;
    const std::string damaged =
        dir.Write("damaged.ttf", WithBrokenOutline(test::ReadFile(kJapaneseFontFile), 0x3042));
    CFontRenderer::ClearCaches();
    {
        auto font = std::make_shared<CFreeTypeFont>(m_files);
        ASSERT_FALSE(font->Open(damaged, 128, 24, false, false));
        EXPECT_TRUE(FetchGlyph(*font, 0x82A0).failed);
        CFontRenderer renderer({font}, std::make_shared<CSurfaceFactory>());
        ASSERT_FALSE(renderer.SetFont(damaged, 128, 24, false, false, false, false));
        // FreeType's slot still holds the 'A' drawn before; it must not pass for the kana.
        EXPECT_EQ(renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0).rect.GetWidth(), 12);
        // The kana's load fails, so no cell is made, rather than one built from the 'A' drawn just
        // before.
        EXPECT_FALSE(renderer.GetGlyph(0x82A0, 0xFFFFFF, 0, 0).surface);
    }
    // Once the file is whole again, the same face, size and colours give the kana.
    dir.Write("damaged.ttf", test::ReadFile(kJapaneseFontFile));
    // A new font object with the same face, size and colours would hit the cached cell if the
    // failure had been cached.
    CFontRenderer repaired({std::make_shared<CFreeTypeFont>(m_files)}, std::make_shared<CSurfaceFactory>());
    ASSERT_FALSE(repaired.SetFont(damaged, 128, 24, false, false, false, false));
    EXPECT_EQ(repaired.GetGlyph(0x82A0, 0xFFFFFF, 0, 0).rect.GetWidth(), 24);
    // Clears the static cache so cells of this face do not outlive the test.
    CFontRenderer::ClearCaches();
}

} // namespace
} // namespace vordane
