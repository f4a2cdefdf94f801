/*
 * Checks CRenderedFont, which opens "<face>_<size>.rft" from a face path and a pixel size and
 * decodes the PNG stored for a character code into a glyph. Files are built with RftBuilder.
 * Glyphs are fetched through FetchGlyph, which gathers every GetGlyph output into one GlyphResult.
 * Open and GetGlyph return true on failure. The tests pin which file is chosen, how grey and
 * colour images map to 1 and 4 bytes per pixel, where line metrics come from, which spaces need no
 * image and which bad images are refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CRenderedFont.h"
#include "tests/font/FontFixtures.h"

namespace vordane {
namespace {

using fonttest::Image;
using fonttest::RftBuilder;
using test::TempDir;

using Glyph = fonttest::GlyphResult;

// Each test writes its .rft files into a fresh temporary directory; the font decodes entries
// through loaders with a PNG decoder registered.
class RenderedFont : public ::testing::Test {
protected:
    // Returns the face path without size or suffix, which Open extends to the file name.
    std::string Face(const std::string& name) const { return m_dir.PathOf(name); }

    void Write(const std::string& fileName, const RftBuilder& builder) { m_dir.Write(fileName, builder.Build()); }

    Glyph Get(uint16_t code) { return fonttest::FetchGlyph(m_font, code); }

    TempDir m_dir;
    CRenderedFont m_font{fonttest::MakePngLoaders(), std::make_shared<CFileFactory>()};
};

TEST_F(RenderedFont, OpensTheFileNamedAfterFaceAndSize)
{
    RftBuilder plain("rft1", false);
    plain.SetImage(0x41, Image::Grey(1, 1, {9}));
    Write("abc_24.rft", plain);
    Write("xyz_24.rft.rft", plain);

    // Face "abc" at size 24 resolves to abc_24.rft; at 23 there is no file, so Open fails.
    EXPECT_FALSE(m_font.Open(Face("abc"), 128, 24, false, false));
    EXPECT_EQ(m_font.GetSize(), 24);
    EXPECT_TRUE(m_font.Open(Face("abc"), 128, 23, false, false));
    // xyz has only the doubled suffix, which Open also finds.
    EXPECT_FALSE(m_font.Open(Face("xyz"), 128, 24, false, false));
    EXPECT_TRUE(m_font.Open(Face("nothing"), 128, 24, false, false));
}

TEST_F(RenderedFont, AnyFileWithAKnownMagicIsAFont)
{
    // 'A' has a record even without an image, so the file opens; its glyph does not.
    RftBuilder noA("rft1", false);
    noA.SetImage(0x42, Image::Grey(1, 1, {9}));
    Write("b_10.rft", noA);
    EXPECT_FALSE(m_font.Open(Face("b"), 128, 10, false, false));
    // The record for 0x41 exists but has size 0, so only the glyph fails.
    EXPECT_TRUE(Get(0x41).failed);
    EXPECT_FALSE(Get(0x42).failed);

    RftBuilder unknown("rftX", false);
    unknown.SetImage(0x41, Image::Grey(1, 1, {9}));
    Write("x_10.rft", unknown);
    // An unknown magic fails Open even though the layout is otherwise the same.
    EXPECT_TRUE(m_font.Open(Face("x"), 128, 10, false, false));
}

TEST_F(RenderedFont, GreyGlyphIsTheWholeCell)
{
    RftBuilder plain("rft1", false);
    const std::vector<uint8_t> coverage = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 255};
    plain.SetImage(0x41, Image::Grey(3, 4, coverage));
    plain.SetImage(0x82A0, Image::Grey(2, 2, {1, 2, 3, 4}));
    Write("g_12.rft", plain);
    ASSERT_FALSE(m_font.Open(Face("g"), 128, 12, false, false));

    // For a 3 x 4 grey image the advance, cell height and bitmap all equal the image size, with no
    // offset and a pitch of exactly the width, without row padding.
    const Glyph a = Get(0x41);
    ASSERT_FALSE(a.failed);
    EXPECT_EQ(a.advance, 3);
    EXPECT_EQ(a.cellHeight, 4);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.rows, 4);
    EXPECT_EQ(a.bytesPerPixel, 1);
    EXPECT_EQ(a.pitch, 3);
    EXPECT_EQ(a.Bytes(), coverage);
    EXPECT_EQ(Get(0x82A0).Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    // rft1 has no description, so line metrics stay 0.
    EXPECT_EQ(m_font.GetUnderscoreSize(), 0);
}

TEST_F(RenderedFont, Rft2GivesColourGlyphsWithoutLineMetrics)
{
    RftBuilder color("rft2", false);
    const std::vector<uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
    // 2 x 1 BGRA pixels: EncodePng stores them as RGBA, so getting equal bytes back shows the
    // glyph is BGRA again. The pitch is 2 * 4 = 8.
    color.SetImage(0x41, Image::Color(2, 1, bgra));
    Write("c_8.rft", color);
    ASSERT_FALSE(m_font.Open(Face("c"), 128, 8, false, false));

    const Glyph a = Get(0x41);
    ASSERT_FALSE(a.failed);
    EXPECT_EQ(a.bytesPerPixel, 4);
    EXPECT_EQ(a.pitch, 8);
    EXPECT_EQ(a.Bytes(), bgra);
    // rft2 also has no description, so its line metrics are 0.
    EXPECT_EQ(m_font.GetStrikeoutSize(), 0);
    EXPECT_EQ(m_font.GetUnderscorePosition(), 0);
}

TEST_F(RenderedFont, Rft3DescriptionGivesLineMetricsAndColourFlag)
{
    RftBuilder described("rft3", true);
    // Record 0 of an rft3 file holds a [FONT] text block: CHARSET picks the code ranges, the SIZE
    // and POSITION keys give line metrics, and COLOR_32=1 makes glyphs 4 bytes per pixel.
    described.SetEntry(0, "[FONT]\nCHARSET=UTF-8\nSTRIKEOUT_SIZE=2\nSTRIKEOUT_POSITION=5\nUNDERSCORE_SIZE=1\n"
                          "UNDERSCORE_POSITION=9\nCOLOR_32=1\n");
    described.SetImage(0x3042, Image::Color(1, 1, {10, 20, 30, 40}));
    Write("d_16.rft", described);
    ASSERT_FALSE(m_font.Open(Face("d"), 128, 16, false, false));
    EXPECT_EQ(m_font.GetStrikeoutSize(), 2);
    EXPECT_EQ(m_font.GetStrikeoutPosition(), 5);
    EXPECT_EQ(m_font.GetUnderscoreSize(), 1);
    EXPECT_EQ(m_font.GetUnderscorePosition(), 9);
    const Glyph a = Get(0x3042);
    ASSERT_FALSE(a.failed);
    EXPECT_EQ(a.bytesPerPixel, 4);
    EXPECT_EQ(a.Bytes(), (std::vector<uint8_t>{10, 20, 30, 40}));

    RftBuilder grey("rft3", false);
    // With no CHARSET line the Shift_JIS ranges apply, and keys not given read as 0, replacing the
    // metrics of the font opened before.
    grey.SetEntry(0, "[FONT]\nUNDERSCORE_SIZE=3\n");
    grey.SetImage(0x82A0, Image::Grey(1, 1, {77}));
    Write("e_16.rft", grey);
    ASSERT_FALSE(m_font.Open(Face("e"), 128, 16, false, false));
    EXPECT_EQ(m_font.GetUnderscoreSize(), 3);
    EXPECT_EQ(m_font.GetStrikeoutSize(), 0);
    EXPECT_EQ(Get(0x82A0).bytesPerPixel, 1);
}

TEST_F(RenderedFont, SpacesNeedNoImage)
{
    RftBuilder plain("rft0", false);
    plain.SetImage(0x41, Image::Grey(1, 1, {9}));
    Write("s_23.rft", plain);
    Write("s_24.rft", plain);
    // rft0 has no record for 0x8140, yet it still gives a space, so spaces need neither image nor
    // record. A half-width space is half the size rounded up (23 gives 12), a full-width one the
    // whole size. 0x3000 is full width under both charsets, while 0x8140 fails under charset 2, as
    // does 0x42, which has no image.
    const struct {
        uint8_t size;
        int32_t charset;
        uint16_t code;
        int32_t advance; // -1: the glyph fails
    } cases[] = {
        {23, 0, 0x20, 12},   {24, 0, 0x20, 12},   {24, 0, 0x8140, 24}, {23, 0, 0x3000, 23},
        {24, 2, 0x3000, 24}, {24, 2, 0x8140, -1}, {24, 0, 0x42, -1},
    };
    for (const auto& c : cases) {
        m_font.SetCharset(c.charset);
        ASSERT_FALSE(m_font.Open(Face("s"), 128, c.size, false, false));
        const Glyph g = Get(c.code);
        if (c.advance < 0) {
            EXPECT_TRUE(g.failed) << std::hex << c.code;
            continue;
        }
        ASSERT_FALSE(g.failed) << std::hex << c.code;
        EXPECT_EQ(g.advance, c.advance) << std::hex << c.code;
        EXPECT_EQ(g.cellHeight, c.size);
        // Spaces carry no bitmap: null pixels and an empty box, with the cell height equal to the
        // size.
        EXPECT_EQ(g.pixels, nullptr);
        EXPECT_EQ(g.width, 0);
        EXPECT_EQ(g.rows, 0);
    }
}

// A glyph image must decode, and to the pixel format the font announces.
TEST_F(RenderedFont, BadGlyphImagesFail)
{
    const std::string png = fonttest::EncodePng(Image::Grey(4, 4, std::vector<uint8_t>(16, 200)));
    RftBuilder plain("rft1", false);
    plain.SetImage(0x41, Image::Grey(1, 1, {9}));
    // A colour image in a grey rft1 font is refused because the format does not match.
    plain.SetImage(0x42, Image::Color(1, 1, {1, 2, 3, 4}));
    plain.SetEntry(0x43, "not an image at all");
    // Half of a valid PNG: the header is there but the data ends early.
    plain.SetEntry(0x44, png.substr(0, png.size() / 2));
    // An empty entry gives a record of size 0.
    plain.SetEntry(0x45, "");
    Write("bad_10.rft", plain);
    ASSERT_FALSE(m_font.Open(Face("bad"), 128, 10, false, false));
    EXPECT_FALSE(Get(0x41).failed);
    for (uint16_t code : {0x42, 0x43, 0x44, 0x45}) {
        EXPECT_TRUE(Get(code).failed) << std::hex << code;
    }

    RftBuilder color("rft2", false);
    color.SetImage(0x41, Image::Color(1, 1, {1, 2, 3, 4}));
    // The same holds the other way: a grey image in a colour rft2 font is refused.
    color.SetImage(0x42, Image::Grey(1, 1, {9}));
    Write("badc_10.rft", color);
    ASSERT_FALSE(m_font.Open(Face("badc"), 128, 10, false, false));
    EXPECT_FALSE(Get(0x41).failed);
    EXPECT_TRUE(Get(0x42).failed);
}

} // namespace
} // namespace vordane
