/*
 * Tests how CTextLayer builds and ends a page: the one empty line of a fresh layer, Clear ending a
 * page at once or handing it to out-tweens as a fading page, characters without glyphs, when the
 * font is reopened, where the click-wait glyph goes, what Clone copies and the dirty region of
 * glyph cells. StructureTest adds three helpers: a pixel check that tolerates rounding, a red 10 x
 * 10 display object used as the click-wait glyph, and a one-entry fade-out list. Each test builds
 * its own layer with MakeLayer and prints text. It then either reads lines, blocks and characters,
 * or draws a Frame and reads target pixels.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/text_layer/TextLayerFixtures.h"

namespace vordane::test {
namespace {

// Result type of LineWidths, one inner vector per line; Lines{{}} is a page of one line with no
// blocks.
typedef std::vector<std::vector<int32_t>> Lines;

class StructureTest : public TextLayerTest {
protected:
    // Whether the target shows this colour at (x, y), within the blend's rounding.
    testing::AssertionResult Ink(int32_t x, int32_t y, uint32_t rgb)
    {
        const uint32_t pixel = target->GetPixel(CPoint(x, y));
        // Only the three low bytes are compared (shift 0, 8, 16), so the top byte of the pixel
        // never affects the result.
        for (int32_t shift = 0; shift < 24; shift += 8) {
            const int32_t got = int32_t((pixel >> shift) & 0xFF);
            const int32_t want = int32_t((rgb >> shift) & 0xFF);
            // Each channel may be off by one: a wanted 0x66 accepts 0x65 to 0x67.
            if (got < want - 1 || got > want + 1)
                return testing::AssertionFailure() << std::hex << "pixel " << pixel << " at " << std::dec << x
                                                   << "," << y;
        }
        return testing::AssertionSuccess();
    }

    // A 10 x 10 display object standing for the click-wait glyph.
    std::shared_ptr<CLayer> MakeGlyph()
    {
        auto image = std::make_shared<CSurface>();
        image->Init(10, 10, ISurface::PIXEL_BITS_32, 0);
        image->Fill(0xFFFF0000);
        auto glyph = std::make_shared<CLayer>(renderer);
        glyph->SetImage(image);
        return glyph;
    }

    typedef std::vector<CTextLayer::CTweenInfo> CTweenInfoList;

    // One alpha tween of -255 over 100 ms, marked out, so Clear(FadeOut()) fades the old page from
    // 255 to 0 in 100 ms.
    static CTweenInfoList FadeOut()
    {
        CTextLayer::CTweenInfo info;
        info.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
        info.diff = -255;
        info.time = 100;
        info.out = true;
        return {info};
    }
};

TEST_F(StructureTest, FreshLayerHoldsOneEmptyLineAndClearLeavesItAlone)
{
    auto layer = MakeLayer();
    EXPECT_EQ(layer->GetLines().size(), 1u);
    EXPECT_EQ(layer->GetTextWidth(), 0);
    EXPECT_EQ(layer->GetTextHeight(), 0);
    const CTextLayer::COneLine* first = layer->GetLines()[0].get();
    layer->Clear();
    // Clearing an empty page keeps the very same line object instead of making a new one.
    EXPECT_EQ(layer->GetLines()[0].get(), first);
}

TEST_F(StructureTest, ClearEndsThePageAndResetsTheCounters)
{
    auto layer = MakeLayer();
    layer->Print((Repeat(kA, 5) + "\n").c_str());
    // Four 24-pixel cells fill the 96-pixel width, so the fifth wraps; two lines of 24 give a
    // height of 48.
    EXPECT_EQ(layer->GetTextWidth(), 96);
    EXPECT_EQ(layer->GetTextHeight(), 48);
    layer->Clear();
    EXPECT_EQ(LineWidths(*layer), (Lines{{}}));
    EXPECT_EQ(layer->GetPrintedCount(), 0);
    EXPECT_EQ(layer->GetCurrentLine(), 0);
    EXPECT_EQ(layer->GetCurrentY(), 0);
    EXPECT_TRUE(layer->GetFadingLines().empty());
}

TEST_F(StructureTest, ClearWithOutTweensKeepsTheOldPageUntilTheNextClear)
{
    auto layer = MakeLayer();
    layer->Print(Repeat(kA, 2).c_str());
    layer->Clear(FadeOut());
    // The printed page now sits in one fading line while the live page is empty.
    ASSERT_EQ(layer->GetFadingLines().size(), 1u);
    EXPECT_FALSE(layer->IsOutTweenFinished());
    EXPECT_TRUE(BodyChars(*layer).empty());
    const CTextLayer::COneChar* leaving = layer->GetFadingLines()[0]->GetBlocks()[0]->GetBodyChars()[0].get();
    // The first frame fixes the tweens' start; the frame 50 ms later is halfway through the 100 ms
    // fade.
    Frame(*layer);
    clock.Advance(50);
    Frame(*layer);
    // 255 faded halfway by -255 leaves about 127, within one of rounding.
    EXPECT_NEAR(leaving->GetAlpha(), 127, 1);

    layer->Print(kI);
    layer->Clear(FadeOut());
    // The first old page was finished and dropped; the second one leaves now.
    ASSERT_EQ(layer->GetFadingLines().size(), 1u);
    // The page now fading holds only the block printed with kI.
    EXPECT_EQ(layer->GetFadingLines()[0]->GetBlocks().size(), 1u);
    // An empty page is not ended again; one with text drops the old page at once.
    layer->Clear();
    EXPECT_EQ(layer->GetFadingLines().size(), 1u);
    layer->Print(kA);
    // A page with text, ended without tweens, drops the fading page and its out-tweens at once.
    layer->Clear();
    EXPECT_TRUE(layer->GetFadingLines().empty());
    EXPECT_TRUE(layer->GetOutTweens().empty());
}

TEST_F(StructureTest, CharacterWithoutGlyphStillTakesASequenceNumber)
{
    auto layer = MakeLayer();
    // Print counts the glyph-less '~' too, so three characters are reported.
    EXPECT_EQ(layer->Print("a~b"), 3);
    const auto chars = BodyChars(*layer);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_FALSE(chars[1]->GetGlyphLayer());
    EXPECT_EQ(chars[1]->GetAdvance(), 0);
    EXPECT_EQ(chars[1]->GetSequence(), 1);
    EXPECT_EQ(chars[2]->GetSequence(), 2);
    // Two 12-pixel letters plus the zero advance of '~' give 24.
    EXPECT_EQ(layer->GetTextWidth(), 24);
}

TEST_F(StructureTest, FontThatCannotOpenGivesCharactersWithoutGlyphs)
{
    auto layer = MakeLayer();
    layer->GetProperty().face = "missing";
    EXPECT_EQ(layer->Print(kA), 1);
    EXPECT_FALSE(BodyChars(*layer)[0]->GetGlyphLayer());
}

TEST_F(StructureTest, FontIsReopenedOnlyWhenFaceSizeOrStyleChanges)
{
    auto layer = MakeLayer();
    layer->Print(Repeat(kA, 3).c_str());
    EXPECT_EQ(font->opens, 1);
    layer->GetProperty().style |= CTextLayer::CProperty::STYLE_SHADOW;
    layer->Print(kA);
    EXPECT_EQ(font->opens, 1);
    layer->GetProperty().style |= CTextLayer::CProperty::STYLE_ITALIC;
    layer->Print(kA);
    // Italic, unlike shadow, changes the opened style, so the font opens a second time.
    EXPECT_EQ(font->opens, 2);
    // Shadow makes the cell one pixel wider and taller.
    EXPECT_EQ(BodyChars(*layer)[3]->GetAdvance(), 25);
}

TEST_F(StructureTest, CharactersDrawTheirGlyphCellsInColour)
{
    auto layer = MakeLayer();
    layer->GetProperty().color = 0x3366CC;
    layer->GetProperty().left = 5;
    layer->GetProperty().top = 7;
    layer->Print("a~a");
    Frame(*layer);
    // With left 5 and top 7, the first 'a' fills x 5 to 16 and y 7 to 30; the second 'a' starts
    // right after it at x 17 and ends at 28.
    EXPECT_TRUE(Ink(5, 7, 0x3366CC));
    EXPECT_TRUE(Ink(16, 30, 0x3366CC));
    EXPECT_TRUE(Ink(17, 7, 0x3366CC));  // the glyph-less character takes no room
    EXPECT_TRUE(Ink(29, 7, 0));
    EXPECT_TRUE(Ink(4, 7, 0));
    EXPECT_TRUE(Ink(5, 31, 0));
}

TEST_F(StructureTest, ClickWaitGlyphFollowsTheTextOrStartsTheNextLine)
{
    struct Case {
        const char* label;
        bool hung;
        int32_t chars;
        int32_t line, block;  // where the glyph goes; block -1: the line itself
        int32_t x, y;
    };
    // Positions are relative to the holder: with room left the glyph sits at x 24, right after the
    // last 24-pixel block. On a full line it hangs after block 3 only when hung is set; otherwise
    // it goes to x 0 one line, 24 pixels, down.
    const Case cases[] = {
        {"empty line", true, 0, 0, -1, 0, 0},
        {"room left", false, 3, 0, 2, 24, 0},
        {"full line, not hung", false, 4, 0, 0, 0, 24},
        {"full line, hung", true, 4, 0, 3, 24, 0},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer();
        layer->GetProperty().hung = c.hung;
        layer->Print(Repeat(kA, c.chars).c_str());
        auto glyph = MakeGlyph();
        layer->SetGlyph(glyph);
        const auto& line = layer->GetLines()[size_t(c.line)];
        const IDisplayObject* holder =
            c.block < 0 ? line->GetGlyph().get() : line->GetBlocks()[size_t(c.block)]->GetGlyph().get();
        EXPECT_EQ(holder, glyph.get()) << c.label;
        EXPECT_EQ(glyph->GetX(), c.x) << c.label;
        EXPECT_EQ(glyph->GetY(), c.y) << c.label;

        // A null glyph must leave no line or block still holding the old one.
        layer->SetGlyph(nullptr);
        for (const auto& l : layer->GetLines()) {
            EXPECT_FALSE(l->GetGlyph()) << c.label;
            for (const auto& b : l->GetBlocks())
                EXPECT_FALSE(b->GetGlyph()) << c.label;
        }
    }
}

TEST_F(StructureTest, CloneShowsTheSamePageWithoutTweens)
{
    auto layer = MakeLayer();
    layer->GetProperty().color = 0x00FF00;
    layer->Print((Repeat(kA, 5) + "x").c_str());
    CTextLayer::CTweenInfo info;
    info.param = CTextLayer::CTweenInfo::PARAM_ALPHA;
    info.diff = -255;
    info.time = 1000;
    // An in-tween of 1000 ms keeps the source mid-fade while it is cloned.
    layer->StartTweens({info}, true);
    ASSERT_FALSE(layer->IsTweenFinished());

    std::unique_ptr<IDisplayObject> made(layer->Clone(true));
    auto* copy = dynamic_cast<CTextLayer*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsTweenFinished());
    EXPECT_TRUE(copy->GetInTweens().empty());
    EXPECT_EQ(LineSequences(*copy), LineSequences(*layer));
    EXPECT_EQ(copy->GetProperty().color, 0x00FF00u);
    // The printed count comes across, so numbering in the copy goes on from 6.
    EXPECT_EQ(copy->GetPrintedCount(), 6);
    // Its characters have glyph layers of their own showing the same cells.
    const auto source = BodyChars(*layer);
    const auto cloned = BodyChars(*copy);
    EXPECT_NE(cloned[0]->GetGlyphLayer(), source[0]->GetGlyphLayer());
    EXPECT_EQ(cloned[0]->GetGlyphLayer()->GetImage(), source[0]->GetGlyphLayer()->GetImage());
    // The copy goes on printing where the source stopped.
    copy->Print(kI);
    // Six characters at four per line leave sequences 4 and 5 on the second line; the new
    // character takes 6.
    EXPECT_EQ(LineSequences(*copy).back(), (std::vector<int32_t>{4, 5, 6}));

    // The copy took the characters mid-fade; a reset puts them back to their own values.
    layer.reset();
    copy->ResetTweens();
    Frame(*copy);
    // After the reset, alpha is back at full and the pixel shows the plain green.
    EXPECT_TRUE(Ink(1, 1, 0x00FF00));
}

TEST_F(StructureTest, DirtyRegionCoversTheGlyphCells)
{
    auto layer = MakeLayer();
    layer->GetProperty().left = 100;
    layer->Print("a~");
    std::vector<FloatPolygon> out;
    layer->CollectDirtyRegion(out, CMatrix2D(), false);
    // The block's own rectangle and the one glyph cell.
    ASSERT_EQ(out.size(), 2u);
    const FloatPolygon& cell = out[1];
    float minX = 1e9f, maxX = -1e9f;
    for (const auto& point : cell.outer()) {
        minX = std::min(minX, point.x());
        maxX = std::max(maxX, point.x());
    }
    // The 12-pixel cell starts at the left edge of 100 and ends at 112, give or take rounding.
    EXPECT_FLOAT_EQ(minX, 100.0f);
    EXPECT_GE(maxX, 111.0f);
    EXPECT_LE(maxX, 112.0f);
}

} // namespace
} // namespace vordane::test
