/*
 * Draws single layers through the fixture's renderer onto a black target and checks the pixels
 * they leave. The tests cover one blend routine per case, then translation, rotation, mirroring,
 * scaling, clipping and opacity, and finally layers without an image, a target or a fitting mask.
 * Frame runs one update and draw pass, so each test sets a layer's properties first and reads the
 * target afterwards. A layer that is only moved keeps its pixel values. Wherever a layer is
 * turned, mirrored or scaled, the checks use the resampled constants, since sampling four
 * neighbours at half-pixel weights lowers a uniform 255 slightly.
 */
#include <string>

#include <gtest/gtest.h>

#include "classes/common/graphics/CLayerSet.h"
#include "tests/graphics/LayerFixtures.h"

namespace vordane {
namespace {

using test::LayerTest;
using test::MakeSurface;
using test::PixelAt;
using test::SetPixel;

// Opaque source colours and the black the target starts with.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000;
// NormalArgb of an opaque pure colour over black: 255 becomes 254.
constexpr uint32_t kDrawnRed = 0xFFFE0000, kDrawnBlue = 0xFF0000FE;
// Resampled at half-pixel weights (64, 65, 64, 65) a uniform 255 reads 254, colour and alpha
// alike, and blends to 254 x 254 >> 8 = 252.
constexpr uint32_t kResampledRed = 0xFFFC0000, kResampledBlue = 0xFF0000FC;

// 8 x 4, red in columns 0-3 and blue in columns 4-7.
std::shared_ptr<CSurface> HalvesImage()
{
    // The two colour halves make the image's orientation visible after it is moved, turned or
    // mirrored.
    auto image = MakeSurface(8, 4, ISurface::PIXEL_BITS_32, kRed);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 4; x < 8; ++x)
            SetPixel(*image, x, y, kBlue);
    return image;
}

struct ModeCase {
    const char* name;
    // Mode numbers follow the case names below: 0 normal, 1 add, 2 multiply, 3 colour key, 4
    // screen, and 5 matches none of them.
    int32_t mode;
    ISurface::PIXEL_BITS bits;
    // Layer opacity; the last case shows a value above 255 draws like 255.
    int32_t alpha;
    int32_t colorKey;
    int mask;  // -1 none, else the mask byte
    uint32_t source;
    uint32_t expected;
};

// The routine a layer picks by mode, format and opacity, seen in the pixel it leaves
// (destination 0x7F3C80F0, source 0x90FF2060 unless noted).
TEST_F(LayerTest, LayerModesPickTheirBlend)
{
    // The destination and source shared by every case that does not list its own; the 8-bit cases
    // use the source 0x40 instead.
    const uint32_t D = 0x7F3C80F0, S = 0x90FF2060;
    const ModeCase cases[] = {
        {"normal argb", 0, ISurface::PIXEL_BITS_32, 255, 0, -1, S, 0x7FA94A9F},
        {"normal argb, alpha 100", 0, ISurface::PIXEL_BITS_32, 100, 0, -1, S, 0x7F666ACF},
        {"add argb", 1, ISurface::PIXEL_BITS_32, 255, 0, -1, S, 0x7FCB92FF},
        {"multiply argb", 2, ISurface::PIXEL_BITS_32, 255, 0, -1, S, 0x7F3B419B},
        {"screen argb, alpha 100", 4, ISurface::PIXEL_BITS_32, 100, 0, -1, S, 0x7F6783F2},
        {"normal rgb copies rows", 0, ISurface::PIXEL_BITS_24, 255, 0, -1, S, 0x90FF2060},
        {"add rgb, alpha 100", 1, ISurface::PIXEL_BITS_24, 100, 0, -1, S, 0x7F9F8CFF},
        {"multiply rgb", 2, ISurface::PIXEL_BITS_24, 255, 0, -1, S, 0x7F3B105A},
        {"screen rgb", 4, ISurface::PIXEL_BITS_24, 255, 0, -1, S, 0x7FFF90F6},
        {"masked rgb blends as argb", 0, ISurface::PIXEL_BITS_24, 255, 0, 0xFF, S, 0x7FA94A9F},
        {"mask 0 hides", 0, ISurface::PIXEL_BITS_24, 255, 0, 0x00, S, D},
        {"colour key", 3, ISurface::PIXEL_BITS_32, 255, 0x123456, -1, S, 0x7FFF2060},
        {"colour key hit", 3, ISurface::PIXEL_BITS_32, 255, 0xFF2060, -1, S, D},
        {"colour key, alpha 100", 3, ISurface::PIXEL_BITS_24, 100, 0x123456, -1, S, 0x7F885AB7},
        {"8-bit normal draws nothing", 0, ISurface::PIXEL_BITS_8, 255, 0, -1, 0x40, D},
        {"8-bit colour key as grey", 3, ISurface::PIXEL_BITS_8, 255, 0, -1, 0x40, 0x7F404040},
        {"unknown mode", 5, ISurface::PIXEL_BITS_32, 255, 0, -1, S, D},
        {"alpha above 255 is opaque", 0, ISurface::PIXEL_BITS_24, 300, 0, -1, S, 0x90FF2060},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh one-pixel target per case keeps one case's result from feeding the next.
        auto pixel = MakeSurface(1, 1, ISurface::PIXEL_BITS_32, D);
        renderer->SetRenderTarget(pixel.get());
        auto layer = MakeLayer(MakeSurface(1, 1, c.bits, c.source));
        // The mask is a one-pixel 8-bit surface, so it fits the one-pixel image; with mask byte 0
        // the destination stays unchanged.
        if (c.mask >= 0)
            layer->SetMask(MakeSurface(1, 1, ISurface::PIXEL_BITS_8, uint32_t(c.mask)));
        layer->SetLayerMode(c.mode);
        layer->SetAlpha(c.alpha);
        layer->SetColorKey(c.colorKey);
        Frame(*layer);
        // Printing the pixel in hex shows a failing value in the same form as the table.
        EXPECT_EQ(c.expected, PixelAt(*pixel, 0, 0)) << std::hex << PixelAt(*pixel, 0, 0);
    }
}

TEST_F(LayerTest, TranslatedLayerIsCopiedToThePixel)
{
    auto image = HalvesImage();
    auto layer = MakeLayer(image);
    layer->SetX(10);
    layer->SetY(5);
    Frame(*layer);
    // A layer that is neither turned nor scaled needs no transformed copy, so its cache is the
    // image itself.
    EXPECT_EQ(image, layer->GetRenderCache());  // only moved: the image is its own cache
    EXPECT_EQ(kDrawnRed, PixelAt(*target, 10, 5));
    // (13, 8) is the image's last red pixel (3, 3) moved by (10, 5); blue starts at column 14,
    // which is image column 4.
    EXPECT_EQ(kDrawnRed, PixelAt(*target, 13, 8));
    EXPECT_EQ(kDrawnBlue, PixelAt(*target, 14, 5));
    EXPECT_EQ(kDrawnBlue, PixelAt(*target, 17, 8));
    // These three black pixels lie one past the layer's left, right and bottom edges.
    EXPECT_EQ(kBlack, PixelAt(*target, 9, 5));
    EXPECT_EQ(kBlack, PixelAt(*target, 18, 5));
    EXPECT_EQ(kBlack, PixelAt(*target, 10, 9));
}

TEST_F(LayerTest, LayerOverTheLeftEdgeKeepsItsPlace)
{
    auto layer = MakeLayer(HalvesImage());
    layer->SetX(-3);
    Frame(*layer);
    // Columns -3..0 red, 1..4 blue: no one-pixel jump while the layer hangs off the edge.
    EXPECT_EQ(kDrawnRed, PixelAt(*target, 0, 0));
    EXPECT_EQ(kDrawnBlue, PixelAt(*target, 1, 0));
    EXPECT_EQ(kDrawnBlue, PixelAt(*target, 4, 3));
    // Column 5 is one past the image's last column, at -3 + 7 = 4.
    EXPECT_EQ(kBlack, PixelAt(*target, 5, 0));
}

TEST_F(LayerTest, RotatedLayerTurnsClockwiseAboutItsAnchor)
{
    auto layer = MakeLayer(HalvesImage());
    layer->SetX(20);
    layer->SetY(10);
    layer->SetRotate(90);
    Frame(*layer);
    // Image (i, j) lands on column 19 - j, row 10 + i: red rows 10-13, blue rows 14-17,
    // columns 16-19. Inner pixels mix four equal neighbours and keep their colour.
    EXPECT_EQ(kResampledRed, PixelAt(*target, 17, 11));
    // For example, image pixel (2, 1) lands on column 19 - 1 = 18 and row 10 + 2 = 12.
    EXPECT_EQ(kResampledRed, PixelAt(*target, 18, 12));
    EXPECT_EQ(kResampledBlue, PixelAt(*target, 17, 15));
    EXPECT_EQ(kResampledBlue, PixelAt(*target, 18, 16));
    // The four points lie one step outside the left, right, top and bottom of columns 16-19 and
    // rows 10-17.
    for (const auto& outside : {CPoint(15, 11), CPoint(20, 11), CPoint(17, 9), CPoint(17, 18)})
        EXPECT_EQ(kBlack, PixelAt(*target, outside.GetX(), outside.GetY()))
            << outside.GetX() << "," << outside.GetY();
}

// The container turns after its child was drawn once: the child's transformed image must be made
// anew, although the update pass is the first to see the new parent matrix.
TEST_F(LayerTest, LayerFollowsItsContainersRotation)
{
    CLayerSet root;
    auto layer = MakeLayer(HalvesImage());
    root.SetChild("a", std::make_shared<CLayerSet>(std::shared_ptr<ILayer>(layer)));
    root.Flip();
    root.SetX(20);
    root.SetY(10);
    Frame(root);
    // Unturned, the container places the child at (20, 10), so column 27 holds the image's last,
    // blue, column.
    EXPECT_EQ(kDrawnBlue, PixelAt(*target, 27, 10));
    root.SetRotate(90);
    // Clearing the target makes the checks below see only the second frame.
    target->Fill(kBlack);
    Frame(root);
    // After the turn the child lands where the turned layer alone did in the earlier test, and its
    // old pixels are gone.
    EXPECT_EQ(kResampledRed, PixelAt(*target, 17, 11));
    EXPECT_EQ(kResampledBlue, PixelAt(*target, 17, 15));
    EXPECT_EQ(kBlack, PixelAt(*target, 27, 10));
}

TEST_F(LayerTest, MirroredLayerSwapsItsHalves)
{
    auto layer = MakeLayer(HalvesImage());
    layer->SetX(10);
    layer->SetY(5);
    layer->SetAnchorX(4);
    // Mirroring about anchor x 4 swaps the red and blue halves; the resampled values show the
    // image went through the transform path.
    layer->SetReverseX(true);
    Frame(*layer);
    EXPECT_EQ(kResampledBlue, PixelAt(*target, 11, 6));
    EXPECT_EQ(kResampledRed, PixelAt(*target, 16, 6));
    EXPECT_EQ(kBlack, PixelAt(*target, 9, 6));
    EXPECT_EQ(kBlack, PixelAt(*target, 18, 6));
}

TEST_F(LayerTest, DoubledLayerCoversPixelCentresOneToNineteen)
{
    auto layer = MakeLayer(MakeSurface(10, 10, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
    layer->SetXScale(0x20000);
    layer->SetYScale(0x20000);
    Frame(*layer);
    // The doubled image covers pixel centres 1 to 19, so the cache is 19 wide rather than 20, and
    // rows and columns 0 and 20 stay black.
    EXPECT_EQ(19, layer->GetRenderCache()->GetWidth());
    EXPECT_EQ(19, layer->GetRenderCache()->GetHeight());
    EXPECT_EQ(kBlack, PixelAt(*target, 0, 0));
    EXPECT_EQ(kBlack, PixelAt(*target, 0, 10));
    EXPECT_NE(kBlack, PixelAt(*target, 1, 1));
    EXPECT_NE(kBlack, PixelAt(*target, 19, 19));
    EXPECT_NE(kBlack, PixelAt(*target, 19, 1));
    EXPECT_EQ(kBlack, PixelAt(*target, 20, 20));
}

TEST_F(LayerTest, ClipShowsItsPartOfTheImage)
{
    auto image = MakeSurface(4, 4, ISurface::PIXEL_BITS_24, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            SetPixel(*image, x, y, 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x11);
    auto layer = MakeLayer(image);
    layer->SetX(30);
    layer->SetY(20);
    // The rect reads as x 2, y 1, width 2, height 2, as GetWidth 2 and GetRight 30 + 2 - 1 = 31
    // show; GetRight is the last column inside.
    layer->SetClipRect(CRect(2, 1, 2, 2));
    EXPECT_EQ(2, layer->GetWidth());
    EXPECT_EQ(31, layer->GetRight());
    Frame(*layer);
    // The clip's top-left source pixel (2, 1) is drawn at the layer's position.
    EXPECT_EQ(0xFF020111u, PixelAt(*target, 30, 20));
    EXPECT_EQ(0xFF030211u, PixelAt(*target, 31, 21));
    EXPECT_EQ(kBlack, PixelAt(*target, 32, 20));
    EXPECT_EQ(kBlack, PixelAt(*target, 30, 22));

    // A clip reaching past the image shows only the image's part of it.
    layer->SetClipRect(CRect(3, 3, 4, 4));
    target->Fill(kBlack);
    Frame(*layer);
    // Of the rect starting at (3, 3), only source pixel (3, 3) lies inside the 4 x 4 image.
    EXPECT_EQ(0xFF030311u, PixelAt(*target, 30, 20));
}

TEST_F(LayerTest, RotatedLayerOffTheEdgeCachesOnlyWhatShows)
{
    auto layer = MakeLayer(HalvesImage());
    layer->SetRotate(90);  // 4 wide and 8 tall on screen, left of its x
    layer->SetX(2);
    Frame(*layer);
    ASSERT_TRUE(layer->GetRenderCache());
    // At x 2 only columns 0 and 1 of the layer's columns -2 to 1 are on the target, and the cache
    // keeps just those two.
    EXPECT_EQ(2, layer->GetRenderCache()->GetWidth());
    layer->SetX(10);
    Frame(*layer);
    // Moved fully on screen, at columns 6-9, the cache is rebuilt at its full width of 4.
    EXPECT_EQ(4, layer->GetRenderCache()->GetWidth());
    // Image pixel (1, 2) lands on column 9 - 2 = 7 and row 1, which lies in the red half.
    EXPECT_EQ(kResampledRed, PixelAt(*target, 7, 1));
}

TEST_F(LayerTest, OpacityComesDownTheTree)
{
    CLayerSet root;
    root.SetAlpha(128);
    auto layer = MakeLayer(MakeSurface(2, 2, ISurface::PIXEL_BITS_24, 0x00FFFFFF));
    root.SetChild("a", std::make_shared<CLayerSet>(std::shared_ptr<ILayer>(layer)));
    root.Flip();
    // The container's opacity multiplies into its child's draw.
    Frame(root);
    EXPECT_EQ(0xFF7F7F7Fu, PixelAt(*target, 0, 0));  // 255 x 128 >> 8

    target->Fill(kBlack);
    layer->SetAlpha(128);  // 128 x 128 / 255 = 64.25, drawn at 64
    Frame(root);
    EXPECT_EQ(0xFF3F3F3Fu, PixelAt(*target, 0, 0));
}

TEST_F(LayerTest, LayerWithoutImageOrTargetDrawsNothing)
{
    auto layer = std::make_shared<CLayer>(renderer);
    Frame(*layer);
    // Without an image, the layer's width and right edge both read 0.
    EXPECT_EQ(0, layer->GetWidth());
    EXPECT_EQ(0, layer->GetRight());

    auto drawn = MakeLayer(MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
    renderer->SetRenderTarget(nullptr);
    // A frame with no render target must draw nothing and not fail; the target is set back before
    // it is read.
    Frame(*drawn);
    renderer->SetRenderTarget(target.get());
    EXPECT_EQ(kBlack, PixelAt(*target, 0, 0));
}

TEST_F(LayerTest, MaskIsTakenOnlyWhenItFits)
{
    auto layer = MakeLayer(MakeSurface(4, 4, ISurface::PIXEL_BITS_32, 0));
    auto fits = MakeSurface(4, 4, ISurface::PIXEL_BITS_8, 0);
    layer->SetMask(fits);
    EXPECT_EQ(fits, layer->GetMask());
    layer->SetMask(MakeSurface(4, 3, ISurface::PIXEL_BITS_8, 0));  // other size
    layer->SetMask(MakeSurface(4, 4, ISurface::PIXEL_BITS_24, 0));  // not 8-bit
    // Both rejected masks left the fitting one in place.
    EXPECT_EQ(fits, layer->GetMask());
    layer->SetImage(MakeSurface(4, 4, ISurface::PIXEL_BITS_8, 0));
    EXPECT_EQ(nullptr, layer->GetMask());  // a new image drops it
    layer->SetMask(fits);
    EXPECT_EQ(nullptr, layer->GetMask());  // an 8-bit image takes no mask
}

} // namespace
} // namespace vordane
