/*
 * Checks CFontRenderer, which takes an ordered list of fonts and a surface factory and opens the
 * first font that accepts a face in SetFont. It turns character codes into coloured glyph cells
 * packed into shared 512 x 512 atlas pages. A scripted FakeFont counts Open and GetGlyph calls, so
 * the tests can tell a cache hit from a new request to the font. The cache is static and shared by
 * renderers of the same face, so each fixture clears it before and after every test.
 * GlyphComposition renders real one-glyph .rft fonts and checks pixels against blending worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CFont.h"
#include "classes/common/font/CFontRenderer.h"
#include "classes/common/font/CRenderedFont.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "tests/font/FontFixtures.h"

namespace vordane {
namespace {

using fonttest::Image;
using fonttest::RftBuilder;
using test::TempDir;

// B, G, R, A of one pixel.
struct Bgra {
    // Channels in page memory order, so a colour given as 0xRRGGBB shows its low byte in b:
    // 0x112233 gives b 0x33, g 0x22, r 0x11.
    int b, g, r, a;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Bgra& p)
{
    // Lets gtest print a mismatched pixel as its four channels.
    return out << "(B" << p.b << " G" << p.g << " R" << p.r << " A" << p.a << ")";
}

Bgra PixelOf(const CFontRenderer::CClippedSurface& cell, int32_t x, int32_t y)
{
    // The cell's rect places it on a shared page, so pixel (x, y) is on row rect.y + y at byte
    // offset (rect.x + x) * 4 of that row.
    const uint8_t* p = cell.surface->GetLine(cell.rect.GetY() + y) + (cell.rect.GetX() + x) * 4;
    return Bgra{p[0], p[1], p[2], p[3]};
}

bool IsTransparent(const CFontRenderer::CClippedSurface& cell)
{
    // True only when every pixel of the cell is zero in all four channels.
    for (int32_t y = 0; y < cell.rect.GetHeight(); ++y) {
        for (int32_t x = 0; x < cell.rect.GetWidth(); ++x) {
            if (!(PixelOf(cell, x, y) == Bgra{0, 0, 0, 0})) {
                return false;
            }
        }
    }
    return true;
}

// A font whose glyphs the test sets; it counts what the renderer asks of it.
class FakeFont : public CFont {
public:
    bool Open(const std::string& face, int32_t, uint8_t size, bool, bool) override
    {
        // Counts calls and records the face. Returning openFails follows the convention that true
        // means the open failed.
        ++opens;
        lastFace = face;
        m_size = size;
        return openFails;
    }

    bool GetGlyph(uint16_t, const uint8_t*& pixels, int32_t& outAdvance, int32_t& outCellHeight, int32_t& outLeft,
                  int32_t& outTop, int32_t& outWidth, int32_t& outRows, int32_t& bytesPerPixel,
                  int32_t& pitch) override
    {
        // Every call is counted, failed ones included, which is how the tests tell a cache hit
        // from a fresh request.
        ++glyphCalls;
        // While failures is positive, the call reports failure and leaves every output untouched.
        // After that, the scripted glyph comes back.
        if (failures > 0) {
            --failures;
            return true;
        }
        pixels = bitmap.data();
        outAdvance = advance;
        outCellHeight = cellHeight;
        outLeft = left;
        outTop = top;
        outWidth = width;
        outRows = rows;
        // One byte of coverage per pixel with rows packed tightly, so pitch equals width.
        bytesPerPixel = 1;
        pitch = width;
        return false;
    }

    // Exposes the charset the base class stores, so a test can see what the renderer passed down.
    int32_t Charset() const { return m_charset; }

    bool openFails = false;
    int opens = 0;
    int glyphCalls = 0;
    int failures = 0;
    std::string lastFace;
    // By default the 2 x 2 ink at (1, 1) ends exactly at the right and bottom edges of the 3 x 3
    // cell: 1 + 2 = 3.
    int32_t advance = 3;
    int32_t cellHeight = 3;
    int32_t left = 1;
    int32_t top = 1;
    int32_t width = 2;
    int32_t rows = 2;
    // Four bytes of full coverage, one per pixel of the 2 x 2 bitmap.
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(4, 255);
};

class FontRenderer : public ::testing::Test {
protected:
    // Cells are cached across renderer objects, so clearing before and after keeps one test's
    // glyphs from answering another test's requests.
    void SetUp() override { CFontRenderer::ClearCaches(); }
    void TearDown() override { CFontRenderer::ClearCaches(); }

    std::shared_ptr<FakeFont> m_fake = std::make_shared<FakeFont>();
    std::shared_ptr<ISurfaceFactory> m_surfaces = std::make_shared<CSurfaceFactory>();
    // m_fake and m_surfaces are declared first, so both exist when the renderer is built from
    // them.
    CFontRenderer m_renderer{{m_fake}, m_surfaces};
};

TEST_F(FontRenderer, NoGlyphWithoutFontOrCode)
{
    // Before SetFont there is no current font, so no cell comes back.
    EXPECT_FALSE(m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0).surface);
    ASSERT_FALSE(m_renderer.SetFont("f", 128, 12, false, false, false, false));
    // Code 0 yields no cell without asking the font, as glyphCalls still being 0 confirms.
    EXPECT_FALSE(m_renderer.GetGlyph(0, 0xFFFFFF, 0, 0).surface);
    EXPECT_EQ(m_fake->glyphCalls, 0);
    EXPECT_TRUE(m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0).surface);
}

TEST_F(FontRenderer, SetFontTakesTheFirstFontThatOpens)
{
    auto refusing = std::make_shared<FakeFont>();
    refusing->openFails = true;
    auto second = std::make_shared<FakeFont>();
    auto third = std::make_shared<FakeFont>();
    CFontRenderer renderer({refusing, second, third}, m_surfaces);
    renderer.SetShadow(true);

    // refusing returns true from Open, so the renderer moves on. second accepts, and third is
    // never tried.
    ASSERT_FALSE(renderer.SetFont("face", 128, 20, true, false, true, false));
    EXPECT_EQ(refusing->opens, 1);
    EXPECT_EQ(second->opens, 1);
    EXPECT_EQ(third->opens, 0);
    EXPECT_EQ(renderer.GetFace(), "face");
    EXPECT_EQ(renderer.GetSize(), 20);
    EXPECT_TRUE(renderer.IsBold());
    EXPECT_FALSE(renderer.IsItalic());
    EXPECT_TRUE(renderer.IsUnderline());
    EXPECT_FALSE(renderer.IsStrikeout());
    // Glyphs now come from second, the font that opened.
    renderer.GetGlyph(0x41, 0, 0, 0);
    EXPECT_EQ(second->glyphCalls, 1);

    // When nothing opens, face, size and style change but the current font stays.
    second->openFails = true;
    third->openFails = true;
    EXPECT_TRUE(renderer.SetFont("other", 128, 30, false, true, false, true));
    EXPECT_EQ(renderer.GetFace(), "other");
    EXPECT_EQ(renderer.GetSize(), 30);
    EXPECT_FALSE(renderer.IsBold());
    EXPECT_TRUE(renderer.IsItalic());
    EXPECT_TRUE(renderer.IsStrikeout());
    renderer.GetGlyph(0x42, 0, 0, 0);
    // second answers again: the failed SetFont kept it as the current font, even though it now
    // refuses to open.
    EXPECT_EQ(second->glyphCalls, 2);
}

TEST_F(FontRenderer, SetCharsetReachesEveryFont)
{
    auto other = std::make_shared<FakeFont>();
    CFontRenderer renderer({m_fake, other}, m_surfaces);
    // The charset reaches every font in the list, whether or not a face has been opened.
    renderer.SetCharset(2);
    EXPECT_EQ(renderer.GetCharset(), 2);
    EXPECT_EQ(m_fake->Charset(), 2);
    EXPECT_EQ(other->Charset(), 2);
}

TEST_F(FontRenderer, CharCodes)
{
    const struct {
        int32_t charset;
        const char* text;
        uint16_t code;
    } cases[] = {
        {0, "A", 0x41},
        {0, "\x82\xA0", 0x82A0},
        {0, "\xB1", 0xB1},          // half-width katakana is one byte
        {0, "\x82", 0x82},          // a lead byte before the terminator stands alone
        {0, "\x82\x0A", 0x82},      // ... and before a byte that cannot follow it
        {0, "", 0},
        {1, "\xA4\xA2", 0xA4A2},
        {1, "\x8E\xB1", 0x8EB1},
        {1, "\xA4" "A", 0xA4},
        {2, "\xE3\x81\x82", 0x3042},
        {2, "\xF0\x9F\x98\x80", 0xD83D}, // above U+FFFF: the high surrogate
        {2, "a\xE3\x81\x82", 0x61},
        {2, "", 0},
        {7, "A", 0},
    };
    // The charset decides how the text's leading bytes become one code. Only the first character
    // counts, and an unknown charset such as 7 gives 0.
    for (const auto& c : cases) {
        m_renderer.SetCharset(c.charset);
        EXPECT_EQ(m_renderer.GetCharCode(c.text), c.code) << "kind " << c.charset << " text " << c.text;
    }
}

TEST_F(FontRenderer, EveryColourAndStyleIsItsOwnCell)
{
    ASSERT_FALSE(m_renderer.SetFont("keys", 128, 12, false, false, false, false));
    const auto first = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0);
    const auto again = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0);
    // The second identical request is served from the cache without asking the font again.
    EXPECT_EQ(m_fake->glyphCalls, 1);
    EXPECT_EQ(again.surface, first.surface);
    EXPECT_EQ(again.rect.GetX(), first.rect.GetX());

    // Shadow and outline are off, yet their colours still tell glyphs apart.
    const CFontRenderer::CClippedSurface others[] = {
        m_renderer.GetGlyph(0x41, 0xFF0000, 0, 0),
        m_renderer.GetGlyph(0x41, 0xFFFFFF, 0x000001, 0),
        m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0x000001),
        m_renderer.GetGlyph(0x41, 0x01FFFFFF, 0, 0), // the top byte is not drawn but keys
    };
    // Each of the four differing requests asks the font once more, so every colour, drawn or not,
    // is part of the cell's key.
    EXPECT_EQ(m_fake->glyphCalls, 5);
    for (const auto& other : others) {
        // Each one is a distinct cell packed elsewhere on the page, so its x differs from the
        // first cell's.
        EXPECT_NE(other.rect.GetX(), first.rect.GetX());
    }
    m_renderer.SetShadow(true);
    m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0);
    // Turning the shadow on changes the key, although the colours match the cached cell's.
    EXPECT_EQ(m_fake->glyphCalls, 6);
    ASSERT_FALSE(m_renderer.SetFont("other keys", 128, 12, false, false, false, false));
    m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0);
    // A new face is a new key too, even when the same font object draws it.
    EXPECT_EQ(m_fake->glyphCalls, 7);
}

TEST_F(FontRenderer, RenderersOfTheSameFaceShareCells)
{
    auto otherFont = std::make_shared<FakeFont>();
    CFontRenderer other({otherFont}, m_surfaces);
    ASSERT_FALSE(m_renderer.SetFont("shared", 128, 12, false, false, false, false));
    ASSERT_FALSE(other.SetFont("shared", 128, 12, false, false, false, false));
    const auto mine = m_renderer.GetGlyph(0x3042, 0x123456, 0, 0);
    const auto theirs = other.GetGlyph(0x3042, 0x123456, 0, 0);
    // The second renderer finds the cell the first one cached under the same face, size and
    // colour, so its own font is never asked.
    EXPECT_EQ(otherFont->glyphCalls, 0);
    EXPECT_EQ(theirs.surface, mine.surface);
    EXPECT_EQ(theirs.rect.GetX(), mine.rect.GetX());
    EXPECT_EQ(theirs.rect.GetY(), mine.rect.GetY());
}

TEST_F(FontRenderer, FailedGlyphIsAskedForAgain)
{
    ASSERT_FALSE(m_renderer.SetFont("retry", 128, 12, false, false, false, false));
    m_fake->failures = 1;
    // The failed result is not cached: the next identical request asks the font again and
    // succeeds.
    EXPECT_FALSE(m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0).surface);
    EXPECT_TRUE(m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0).surface);
    EXPECT_EQ(m_fake->glyphCalls, 2);
}

TEST_F(FontRenderer, CellLargerThanAPageIsRefused)
{
    ASSERT_FALSE(m_renderer.SetFont("huge", 128, 200, false, false, false, false));
    m_renderer.SetShadow(true);
    m_renderer.SetOutline(true);
    m_fake->cellHeight = 20;
    m_fake->advance = 510; // 513 with shadow and outline
    EXPECT_FALSE(m_renderer.GetGlyph(0x41, 0, 0, 0).surface);
    m_fake->advance = 509;
    const auto widest = m_renderer.GetGlyph(0x42, 0, 0, 0);
    ASSERT_TRUE(widest.surface);
    // 509 + 3 = 512 fills a page row exactly.
    EXPECT_EQ(widest.rect.GetWidth(), 512);
    m_fake->advance = 10;
    m_fake->cellHeight = 600;
    // A cell 600 high exceeds the page height of 512.
    EXPECT_FALSE(m_renderer.GetGlyph(0x43, 0, 0, 0).surface);
    // Each refused cell still cost one font request, because the cell's size is only known from
    // the font's answer.
    EXPECT_EQ(m_fake->glyphCalls, 3);
    EXPECT_FALSE(m_renderer.GetGlyph(0x41, 0, 0, 0).surface);
    // A refusal is not cached either. Repeating 0x41 asks the font a fourth time and, with the
    // height now 600, is refused again.
    EXPECT_EQ(m_fake->glyphCalls, 4);
}

TEST_F(FontRenderer, GlyphOutsideItsOwnCellIsRefused)
{
    ASSERT_FALSE(m_renderer.SetFont("unsound", 128, 12, false, false, false, false));
    const struct {
        const char* name;
        int32_t advance, cellHeight, left, top, width, rows;
    } cases[] = {
        {"wider than the advance", 3, 3, 2, 0, 2, 2},
        {"below the cell", 3, 3, 0, 2, 2, 2},
        {"negative left", 3, 3, -1, 0, 2, 2},
        {"negative advance", -1, 3, 0, 0, 0, 0},
    };
    uint16_t code = 0x41;
    // Each case uses a new code so an earlier cell cannot answer from the cache. For example, the
    // first case has left 2 + width 2 = 4 > advance 3, and the second has top 2 + rows 2 = 4 >
    // cell height 3.
    for (const auto& c : cases) {
        m_fake->advance = c.advance;
        m_fake->cellHeight = c.cellHeight;
        m_fake->left = c.left;
        m_fake->top = c.top;
        m_fake->width = c.width;
        m_fake->rows = c.rows;
        EXPECT_FALSE(m_renderer.GetGlyph(code++, 0, 0, 0).surface) << c.name;
    }
}

TEST_F(FontRenderer, SizeClassesOfEightShareAtlasPages)
{
    ASSERT_FALSE(m_renderer.SetFont("sizes", 128, 8, false, false, false, false));
    const auto size8 = m_renderer.GetGlyph(0x41, 0, 0, 0);
    ASSERT_FALSE(m_renderer.SetFont("sizes", 128, 15, false, false, false, false));
    const auto size15 = m_renderer.GetGlyph(0x41, 0, 0, 0);
    ASSERT_FALSE(m_renderer.SetFont("sizes", 128, 16, false, false, false, false));
    const auto size16 = m_renderer.GetGlyph(0x41, 0, 0, 0);
    // Sizes 8 and 15 both fall in 8 / 8 = 15 / 8 = 1, so they share a page. Size 15's cell is
    // packed one pixel after size 8's.
    EXPECT_EQ(size15.surface, size8.surface);
    EXPECT_EQ(size15.rect.GetX(), size8.rect.GetX() + size8.rect.GetWidth() + 1);
    // 16 / 8 = 2 is another class, so it gets its own page, whose first cell starts at x 0.
    EXPECT_NE(size16.surface, size8.surface);
    EXPECT_EQ(size16.rect.GetX(), 0);
    EXPECT_EQ(size8.surface->GetWidth(), 512);
    EXPECT_EQ(size8.surface->GetHeight(), 512);
    EXPECT_EQ(size8.surface->GetPixelBits(), ISurface::PIXEL_BITS_32);
}

TEST_F(FontRenderer, SpacesAreEmptyCells)
{
    ASSERT_FALSE(m_renderer.SetFont("spaces", 128, 12, false, false, false, false));
    m_fake->advance = 5;
    // Under the renderer's starting charset, each of these codes gives a transparent cell as wide
    // as the font's advance.
    for (uint16_t code : {0x20, 0x8140, 0x3000}) {
        const auto space = m_renderer.GetGlyph(code, 0xFFFFFF, 0, 0);
        ASSERT_TRUE(space.surface) << std::hex << code;
        EXPECT_EQ(space.rect.GetWidth(), 5);
        EXPECT_TRUE(IsTransparent(space)) << std::hex << code;
    }
    // The font is still asked once per space, for its advance.
    EXPECT_EQ(m_fake->glyphCalls, 3);
    // 0x8140 is the full-width space of Shift_JIS text only (another colour: the charset is no key).
    m_renderer.SetCharset(2);
    // With the fake's opaque bitmap, the same code under charset 2 is drawn as an ordinary glyph.
    EXPECT_FALSE(IsTransparent(m_renderer.GetGlyph(0x8140, 0xFFFFFE, 0, 0)));
}

// Shelf packing on a page of its own.
TEST(FontAtlas, CellsFillRowsThenPages)
{
    // Pages 512 wide and high, made through the factory as they are needed.
    CFontRenderer::CAtlas atlas(std::make_shared<CSurfaceFactory>(), 512, 512);
    CFontRenderer::CClippedSurface a, b, c, d, e;
    ASSERT_FALSE(atlas.Allocate(500, 10, a));
    ASSERT_FALSE(atlas.Allocate(11, 20, b)); // ends exactly at the right edge
    // One pixel of gap: 500 + 1 = 501, and 501 + 11 = 512.
    EXPECT_EQ(b.rect.GetX(), 501);
    EXPECT_EQ(b.rect.GetY(), 0);
    ASSERT_FALSE(atlas.Allocate(1, 1, c)); // one more pixel starts a new row below the tallest
    EXPECT_EQ(c.rect.GetX(), 0);
    // The new row starts below the row's tallest cell: 20 + 1 = 21.
    EXPECT_EQ(c.rect.GetY(), 21);
    ASSERT_FALSE(atlas.Allocate(512, 490, d)); // next row: 21 + 1 + 1 = 23, 23 + 490 > 512
    EXPECT_NE(d.surface, a.surface);
    EXPECT_EQ(d.rect.GetX(), 0);
    EXPECT_EQ(d.rect.GetY(), 0);
    ASSERT_FALSE(atlas.Allocate(4, 4, e)); // continues on the new page
    EXPECT_EQ(e.surface, d.surface);
    // Below d on the new page: 490 + 1 = 491.
    EXPECT_EQ(e.rect.GetY(), 491);
    // Pages start fully transparent, and allocation draws nothing.
    EXPECT_EQ(a.surface->GetPixel(CPoint(0, 0)), 0u);

    CFontRenderer::CClippedSurface refused;
    // Larger than a page in either dimension, so the request is refused and refused stays empty.
    EXPECT_TRUE(atlas.Allocate(513, 1, refused));
    EXPECT_TRUE(atlas.Allocate(1, 513, refused));
    EXPECT_FALSE(refused.surface);
}

TEST(FontAtlas, PageThatCannotBeMadeFailsTheCell)
{
    class NoSurfaces : public ISurfaceFactory {
    public:
        // Every page request fails.
        std::shared_ptr<ISurface> Create() override { return nullptr; }
    };
    CFontRenderer::CAtlas atlas(std::make_shared<NoSurfaces>(), 512, 512);
    CFontRenderer::CClippedSurface cell;
    // No page can be made, so even the first cell fails.
    EXPECT_TRUE(atlas.Allocate(4, 4, cell));
}

// Composition of real ".rft" glyphs: exact pixels, worked out by hand below.
class GlyphComposition : public ::testing::Test {
protected:
    void SetUp() override { CFontRenderer::ClearCaches(); }
    void TearDown() override { CFontRenderer::ClearCaches(); }

    // Writes a font of one glyph 'A' and makes it the renderer's current font.
    void UseGlyph(const Image& image, const std::string& description = std::string())
    {
        // A description needs the third builder variant. Without one, the variant follows whether
        // the image has colour.
        RftBuilder builder(description.empty() ? (image.color ? "rft2" : "rft1") : "rft3", false);
        if (!description.empty()) {
            builder.SetEntry(0, description);
        }
        builder.SetImage(0x41, image);
        // A new file name per call gives a new face, so cells cached for an earlier glyph in the
        // same test cannot answer.
        const std::string name = "font" + std::to_string(m_fonts++);
        // The _10 suffix matches the size 10 passed to SetFont below.
        m_dir.Write(name + "_10.rft", builder.Build());
        const std::string face = m_dir.PathOf(name);
        // A fatal assertion in this void helper only returns from the helper. The test's own
        // ASSERT_TRUE on cell.surface then stops it.
        ASSERT_FALSE(m_renderer.SetFont(face, 128, 10, false, false, m_underline, m_strikeout));
    }

    TempDir m_dir;
    int m_fonts = 0;
    bool m_underline = false;
    bool m_strikeout = false;
    std::shared_ptr<CRenderedFont> m_font =
        std::make_shared<CRenderedFont>(fonttest::MakePngLoaders(), std::make_shared<CFileFactory>());
    // m_font is declared before the renderer, so it exists when the renderer is built.
    CFontRenderer m_renderer{{m_font}, std::make_shared<CSurfaceFactory>()};
};

TEST_F(GlyphComposition, BodyAloneTakesTextColourAndCoverage)
{
    // Coverage in row order: (0, 0) 0, (1, 0) 128, (0, 1) 255, (1, 1) 7.
    UseGlyph(Image::Grey(2, 2, {0, 128, 255, 7}));
    const auto cell = m_renderer.GetGlyph(0x41, 0x112233, 0, 0);
    ASSERT_TRUE(cell.surface);
    EXPECT_EQ(cell.rect.GetWidth(), 2);
    EXPECT_EQ(cell.rect.GetHeight(), 2);
    // Without effects, every pixel takes the text colour, and its alpha is the coverage as it
    // stands.
    EXPECT_EQ(PixelOf(cell, 0, 0), (Bgra{0x33, 0x22, 0x11, 0}));
    EXPECT_EQ(PixelOf(cell, 1, 0), (Bgra{0x33, 0x22, 0x11, 128}));
    EXPECT_EQ(PixelOf(cell, 0, 1), (Bgra{0x33, 0x22, 0x11, 255}));
    EXPECT_EQ(PixelOf(cell, 1, 1), (Bgra{0x33, 0x22, 0x11, 7}));
}

TEST_F(GlyphComposition, ColourGlyphWithoutEffectsKeepsItsOwnColours)
{
    UseGlyph(Image::Color(2, 1, {10, 20, 30, 40, 50, 60, 70, 255}));
    const auto cell = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0);
    ASSERT_TRUE(cell.surface);
    // The pixels equal the image's own bytes, in B G R A order.
    EXPECT_EQ(PixelOf(cell, 0, 0), (Bgra{10, 20, 30, 40}));
    EXPECT_EQ(PixelOf(cell, 1, 0), (Bgra{50, 60, 70, 255}));
}

TEST_F(GlyphComposition, ShadowSitsOnePixelRightAndDownUnderTheBody)
{
    UseGlyph(Image::Grey(2, 2, {255, 0, 0, 128}));
    m_renderer.SetShadow(true);
    const auto cell = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0x000000, 0);
    ASSERT_TRUE(cell.surface);
    // The shadow adds one column and one row: 2 + 1 = 3.
    EXPECT_EQ(cell.rect.GetWidth(), 3);
    EXPECT_EQ(cell.rect.GetHeight(), 3);
    // Full body coverage hides the shadow beneath it completely.
    EXPECT_EQ(PixelOf(cell, 0, 0), (Bgra{255, 255, 255, 255}));
    // Coverage 128 over an opaque black shadow: A = 128 + (127 * 255 >> 8) = 254,
    // colour = (255 * 128 >> 8) / (254 / 255) = 127.
    EXPECT_EQ(PixelOf(cell, 1, 1), (Bgra{127, 127, 127, 254}));
    // Only the shadow of the coverage-128 pixel reaches (2, 2), black with alpha 128.
    EXPECT_EQ(PixelOf(cell, 2, 2), (Bgra{0, 0, 0, 128}));
    // Neither the body nor the shadow covers these pixels.
    EXPECT_EQ(PixelOf(cell, 1, 0), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf(cell, 2, 0), (Bgra{0, 0, 0, 0}));

    // The shadow's colour is multiplied by its coverage: 0xC0 * 128 >> 8 = 96 and so on.
    const auto tinted = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0x4080C0, 0);
    EXPECT_EQ(PixelOf(tinted, 2, 2), (Bgra{96, 64, 32, 128}));
}

TEST_F(GlyphComposition, OutlineFramesTheBody)
{
    UseGlyph(Image::Grey(1, 1, {200}));
    m_renderer.SetOutline(true);
    const auto cell = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0, 0xFFFFFF);
    ASSERT_TRUE(cell.surface);
    // The outline adds a pixel on each side: 1 + 2 = 3.
    EXPECT_EQ(cell.rect.GetWidth(), 3);
    EXPECT_EQ(cell.rect.GetHeight(), 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            if (x == 1 && y == 1) {
                // Mask 0 under the body: (255 * 200 >> 8) / (200 / 255) = 253.
                EXPECT_EQ(PixelOf(cell, x, y), (Bgra{253, 253, 253, 200}));
            } else {
                // Every neighbour of the single body pixel is outline at its coverage 200, with
                // white scaled to 199.
                EXPECT_EQ(PixelOf(cell, x, y), (Bgra{199, 199, 199, 200})) << x << "," << y;
            }
        }
    }
}

TEST_F(GlyphComposition, ShadowOutlineAndBodyStackInOrder)
{
    // Coverage 200 at (0, 0) and 100 at (1, 1): a 5 x 5 cell, shadow at +3, body at +1.
    UseGlyph(Image::Grey(2, 2, {200, 0, 0, 100}));
    m_renderer.SetShadow(true);
    m_renderer.SetOutline(true);
    const auto cell = m_renderer.GetGlyph(0x41, 0xFFFFFF, 0x000080, 0xFFFFFF);
    ASSERT_TRUE(cell.surface);
    // The outline adds 2 and the shadow 1: 2 + 3 = 5.
    EXPECT_EQ(cell.rect.GetWidth(), 5);
    EXPECT_EQ(cell.rect.GetHeight(), 5);
    // Shadow (B 128 * 200 >> 8 = 100, A 200) under outline mask 100:
    // B = 99 + (100 * 155 >> 8) = 159, G = R = 99, A = 100 + (155 * 200 >> 8) = 221.
    EXPECT_EQ(PixelOf(cell, 3, 3), (Bgra{159, 99, 99, 221}));
    // Shadow (B 50, A 100) outside the mask: B = 50 * 255 >> 8 = 49, A = 255 * 100 >> 8 = 99.
    EXPECT_EQ(PixelOf(cell, 4, 4), (Bgra{49, 0, 0, 99}));
    // Outline alone: 255 * 200 >> 8 = 199.
    EXPECT_EQ(PixelOf(cell, 0, 0), (Bgra{199, 199, 199, 200}));
    // Body 200 over outline (99, A 100): A = 200 + (55 * 100 >> 8) = 221,
    // colour = (199 + (99 * 55 >> 8)) / (221 / 255) = 253.
    EXPECT_EQ(PixelOf(cell, 1, 1), (Bgra{253, 253, 253, 221}));
    // Body 100 over outline (199, A 200): A = 100 + (155 * 200 >> 8) = 221,
    // colour = (99 + (199 * 155 >> 8)) / (221 / 255) = 252.
    EXPECT_EQ(PixelOf(cell, 2, 2), (Bgra{252, 252, 252, 221}));
    // Body coverage 0 over outline (199, A 200): A = 255 * 200 >> 8 = 199,
    // colour = (199 * 255 >> 8) / (199 / 255) = 253.
    EXPECT_EQ(PixelOf(cell, 2, 1), (Bgra{253, 253, 253, 199}));
    // Nothing reaches the top-right corner.
    EXPECT_EQ(PixelOf(cell, 4, 0), (Bgra{0, 0, 0, 0}));
}

TEST_F(GlyphComposition, UnderlineAndStrikeoutBandsFollowEachLayer)
{
    m_underline = true;
    m_strikeout = true;
    // A blank 2 x 4 glyph. Its description puts the underline at row 2 and the strikeout at row 0,
    // one row each, so only the bands show.
    UseGlyph(Image::Grey(2, 4, std::vector<uint8_t>(8, 0)),
             "[FONT]\nUNDERSCORE_POSITION=2\nUNDERSCORE_SIZE=1\nSTRIKEOUT_POSITION=0\nSTRIKEOUT_SIZE=1\n");
    m_renderer.SetShadow(true);
    const auto cell = m_renderer.GetGlyph(0x41, 0xFF0000, 0x0000FF, 0);
    ASSERT_TRUE(cell.surface);
    // One extra column and row for the shadow: 2 + 1 and 4 + 1.
    ASSERT_EQ(cell.rect.GetWidth(), 3);
    ASSERT_EQ(cell.rect.GetHeight(), 5);
    const Bgra text{0, 0, 255, 255};
    // The shadow colour 0x0000FF lands in b.
    const Bgra shade{255, 0, 0, 255};
    for (int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(PixelOf(cell, x, 0), text) << x; // strikeout of the body
        EXPECT_EQ(PixelOf(cell, x, 2), text) << x; // underline of the body
    }
    // The shadow's bands lie one row lower; where the body's bitmap does not reach they stay.
    EXPECT_EQ(PixelOf(cell, 2, 1), shade);
    EXPECT_EQ(PixelOf(cell, 2, 3), shade);
    // The shadow's underline sits at row 2 + 1 = 3, so row 4 stays empty.
    EXPECT_EQ(PixelOf(cell, 2, 4), (Bgra{0, 0, 0, 0}));
}

TEST_F(GlyphComposition, OutlineFramesALineAboveAndBelow)
{
    m_underline = true;
    UseGlyph(Image::Grey(1, 3, {0, 0, 0}), "[FONT]\nUNDERSCORE_POSITION=0\nUNDERSCORE_SIZE=1\n");
    m_renderer.SetOutline(true);
    // The outline moves the body down one row, so the line is on row 1 and the 3-row glyph gives a
    // cell of 3 + 2 = 5 rows.
    const auto cell = m_renderer.GetGlyph(0x41, 0x00FF00, 0, 0xFFFFFF);
    ASSERT_TRUE(cell.surface);
    ASSERT_EQ(cell.rect.GetHeight(), 5);
    for (int32_t x : {0, 2}) {
        // The outline band above and below the green line is white at full coverage: 255 * 255 >>
        // 8 = 254.
        EXPECT_EQ(PixelOf(cell, x, 0), (Bgra{254, 254, 254, 255})) << x;
        EXPECT_EQ(PixelOf(cell, x, 1), (Bgra{0, 255, 0, 255})) << x;
        EXPECT_EQ(PixelOf(cell, x, 2), (Bgra{254, 254, 254, 255})) << x;
        // Row 3 lies two rows below the line, beyond the outline's one-pixel reach, and the glyph
        // has no ink there.
        EXPECT_EQ(PixelOf(cell, x, 3), (Bgra{0, 0, 0, 0})) << x;
    }
}

TEST_F(GlyphComposition, UnderlinedSpaceDrawsOnlyItsLine)
{
    m_underline = true;
    UseGlyph(Image::Grey(1, 1, {255}), "[FONT]\nUNDERSCORE_POSITION=8\nUNDERSCORE_SIZE=1\n");
    const auto space = m_renderer.GetGlyph(0x20, 0x0000FF, 0, 0);
    ASSERT_TRUE(space.surface);
    EXPECT_EQ(space.rect.GetWidth(), 5); // (10 + 1) / 2
    // The height comes from the font size 10, not from the 1 x 1 bitmap.
    EXPECT_EQ(space.rect.GetHeight(), 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            // Only row 8, the underline position, is drawn, in the text colour at full alpha. The
            // bitmap's own ink does not appear.
            EXPECT_EQ(PixelOf(space, x, y), y == 8 ? (Bgra{255, 0, 0, 255}) : (Bgra{0, 0, 0, 0})) << x << "," << y;
        }
    }
}

} // namespace
} // namespace vordane
