/*
 * Checks CGpuLayer behaviour that belongs to the GPU path: sampling by transform, opacity
 * rounding, which masks are accepted, clones and vertex buffers, colour-key alpha, hit testing and
 * power-of-two textures. Most tests draw a scene through the GpuTest fixture's DrawGpu and read
 * pixels back with PixelAt. Others build a Kit directly from the fixture's layers, surfaces and
 * renderer, either to inspect a layer's state or to bracket draws with RenderStart and RenderEnd
 * themselves. Scales are 16.16 fixed point, so 0x10000 is 1 and 0x20000 is 2.
 */
#include <gtest/gtest.h>

#include <functional>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/ILayerInput.h"
#include "classes/native/gpu/CGpuLayer.h"
#include "classes/native/gpu/CGpuSurface.h"
#include "platform/gpu/GpuSimulation.h"
#include "tests/native_gpu/GpuFixture.h"

namespace vordane {
namespace {

using test::GpuTest;
using test::Kit;
using test::MakeImage;
using test::MakeLayer;
using test::MakeSolid;
using test::PixelAt;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// The seam between columns 3 and 4 is where the filtering shows.
std::shared_ptr<ISurface> Halves(Kit& kit)
{
    return MakeImage(kit.surfaces, 8, 4, ISurface::PIXEL_BITS_32,
                     [](int32_t x, int32_t) { return x < 4 ? kRed : kBlue; });
}

// Unscaled layers are sampled texel for texel even off the pixel grid; scaled ones smoothly.
TEST_F(GpuTest, FilteringFollowsTheTransform)
{
    // shift moves the parent by a fraction of a pixel, and only the x scale varies.
    const auto draw = [this](float shift, int32_t scale) {
        return DrawGpu([=](Kit& kit) {
            CMatrix2D parent;
            parent.Translate(shift, 0.0f);
            auto layer = MakeLayer(kit, Halves(kit));
            layer->SetXScale(scale);
            layer->Draw(parent, 255.0f);
        });
    };
    // Unscaled and shifted a quarter pixel, pixels 3 and 4 stay pure red and pure blue, with no
    // blend across the seam.
    const auto crisp = draw(0.25f, 0x10000);
    EXPECT_EQ(kRed & 0xFFFFFF, PixelAt(*crisp, 3, 1) & 0xFFFFFF);
    EXPECT_EQ(kBlue & 0xFFFFFF, PixelAt(*crisp, 4, 1) & 0xFFFFFF);
    // At scale 2, texel 3 covers pixels 6 and 7 and texel 4 covers pixels 8 and 9. At pixel 7,
    // both red and blue above 0x20 show a smooth blend.
    const auto smooth = draw(0.0f, 0x20000);
    const uint32_t edge = PixelAt(*smooth, 7, 1);  // between texels 3 and 4
    EXPECT_GT(edge >> 16 & 0xFF, 0x20u);
    EXPECT_GT(edge & 0xFF, 0x20u);
}

// floor(opacity + 0.5): 254.6 is opaque (blending off for a 24-bit image), 254.4 is not.
TEST_F(GpuTest, OpacityRoundsToTheNearestStep)
{
    // 254.6 + 0.5 floors to 255, so the image is drawn opaque and blue reads 0xFF. 254.4 + 0.5
    // floors to 254, so it is blended and blue reads 0xFE.
    for (float opacity : {254.6f, 254.4f}) {
        const auto screen = DrawGpu([opacity](Kit& kit) {
            MakeLayer(kit, MakeSolid(kit.surfaces, 4, 4, ISurface::PIXEL_BITS_24, 0xFFFFFFFF))
                ->Draw(CMatrix2D(), opacity);
        });
        EXPECT_EQ(opacity > 254.5f ? 0xFFu : 0xFEu, PixelAt(*screen, 1, 1) & 0xFF) << opacity;
    }
}

TEST_F(GpuTest, MaskMayAlsoBeThirtyTwoBits)
{
    // Built directly, because SetMask and GetMask need no draw.
    Kit kit{*layers, *surfaces, *renderer, 64, 48};
    struct Case {
        const char* name;
        ISurface::PIXEL_BITS imageBits;
        ISurface::PIXEL_BITS maskBits;
        int32_t maskWidth;
        bool taken;
    };
    // A mask is taken only when it is 8-bit or 32-bit, matches the image's 4 x 4 size, and the
    // image is not 8-bit. A 24-bit mask, a 5-wide mask or an 8-bit image leaves GetMask null.
    const Case cases[] = {
        {"8-bit mask", ISurface::PIXEL_BITS_24, ISurface::PIXEL_BITS_8, 4, true},
        {"32-bit mask", ISurface::PIXEL_BITS_32, ISurface::PIXEL_BITS_32, 4, true},
        {"24-bit mask", ISurface::PIXEL_BITS_24, ISurface::PIXEL_BITS_24, 4, false},
        {"other size", ISurface::PIXEL_BITS_24, ISurface::PIXEL_BITS_8, 5, false},
        {"8-bit image", ISurface::PIXEL_BITS_8, ISurface::PIXEL_BITS_8, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = MakeLayer(kit, MakeSolid(*surfaces, 4, 4, c.imageBits, 0xFFFFFFFF));
        auto mask = MakeSolid(*surfaces, c.maskWidth, 4, c.maskBits, 0x80000000);
        layer->SetMask(mask);
        EXPECT_EQ(c.taken ? mask : nullptr, layer->GetMask());
    }
    // A 32-bit mask's alpha masks as an 8-bit mask's byte does (its colour bytes here are 0).
    for (ISurface::PIXEL_BITS maskBits : {ISurface::PIXEL_BITS_8, ISurface::PIXEL_BITS_32}) {
        const auto screen = DrawGpu([maskBits](Kit& kit) {
            auto layer =
                MakeLayer(kit, MakeSolid(kit.surfaces, 4, 4, ISurface::PIXEL_BITS_24, 0xFFFFFFFF));
            layer->SetMask(MakeSolid(kit.surfaces, 4, 4, maskBits,
                                     maskBits == ISurface::PIXEL_BITS_8 ? 0x80 : 0x80000000));
            layer->Draw(CMatrix2D(), 255.0f);
        });
        // White under mask 0x80 leaves 0x80 in the blue byte, both for an 8-bit byte and for a
        // 32-bit alpha.
        EXPECT_EQ(0x80u, PixelAt(*screen, 2, 2) & 0xFF) << maskBits;
    }
}

// Copies, vertex buffers and depth change nothing on screen.
TEST_F(GpuTest, ClonesAndVertexBuffersDrawAlike)
{
    const auto setUp = [](Kit& kit) {
        auto layer = std::dynamic_pointer_cast<CGpuLayer>(MakeLayer(kit, Halves(kit)));
        layer->SetMask(MakeImage(kit.surfaces, 8, 4, ISurface::PIXEL_BITS_8,
                                 [](int32_t x, int32_t) { return uint32_t(x * 32); }));
        layer->SetX(20);
        layer->SetY(10);
        layer->SetRotate(30);
        layer->SetAlpha(200);
        return layer;
    };
    // Each variant takes a freshly set-up layer and returns what gets drawn: the layer as it is, a
    // clone, the layer after switching its vertex buffer, both of these, or the layer with zero
    // depth off.
    const std::function<std::shared_ptr<IDisplayObject>(std::shared_ptr<CGpuLayer>)> variants[] = {
        [](std::shared_ptr<CGpuLayer> l) { return l; },
        [](std::shared_ptr<CGpuLayer> l) {
            return std::shared_ptr<IDisplayObject>(l->Clone(true));
        },
        [](std::shared_ptr<CGpuLayer> l) {
            l->SwitchVertexBuffer();
            return l;
        },
        [](std::shared_ptr<CGpuLayer> l) {
            l->SwitchVertexBuffer();
            return std::shared_ptr<IDisplayObject>(l->Clone(true));
        },
        [](std::shared_ptr<CGpuLayer> l) {
            l->SetZeroDepth(false);
            return l;
        },
    };
    std::shared_ptr<CSurface> first;
    for (size_t i = 0; i < std::size(variants); ++i) {
        SCOPED_TRACE(i);
        const auto screen = DrawGpu([&](Kit& kit) {
            for (int frame = 0; frame < 2; ++frame)  // a buffer is filled anew on every draw
                variants[i](setUp(kit))->Draw(CMatrix2D(), 255.0f);
        });
        if (!first)
            first = screen;
        // Compared at tolerance 0 with the first variant's screen, so every variant must give
        // identical pixels.
        EXPECT_EQ("", test::Compare(*first, *screen, 0, false));
    }
    // Keeps every variant from matching on an empty picture: the layer placed at (20, 10) must
    // colour (22, 12).
    EXPECT_NE(0u, PixelAt(*first, 22, 12) & 0xFFFFFF);
    Kit kit{*layers, *surfaces, *renderer, 64, 48};
    auto layer = setUp(kit);
    layer->Draw(CMatrix2D(), 255.0f);
    // A draw outside DrawGpu, only to see that GetRenderCache stays empty afterwards.
    EXPECT_FALSE(layer->GetRenderCache()) << "nothing is resampled on the CPU";
}

// The colour key turns into alpha in the image itself (shared by every layer showing it), once
// per change; an 8-bit image has no alpha byte and is left alone.
TEST_F(GpuTest, ColourKeyIsWrittenIntoTheImageOnce)
{
    Kit kit{*layers, *surfaces, *renderer, 64, 48};
    // Alpha is 0x10 everywhere, and the odd columns hold the key colour 0xFF00FF.
    auto image = MakeImage(*surfaces, 4, 1, ISurface::PIXEL_BITS_32,
                           [](int32_t x, int32_t) { return x % 2 ? 0x10FF00FFu : 0x10123456u; });
    auto layer = MakeLayer(kit, image);
    layer->SetLayerMode(IDisplayObject::LAYERMODE_COLORKEY);
    layer->SetColorKey(0xFF00FF);
    // Drawn outside DrawGpu, so the test opens and closes the frame itself.
    renderer->RenderStart();
    layer->Draw(CMatrix2D(), 255.0f);
    // After the keyed draw, the other pixels have alpha 0xFF and the key pixels alpha 0, whatever
    // alpha they held before; the dirty flag tested with 4 is clear afterwards.
    EXPECT_EQ(0xFF123456u, PixelAt(*image, 0, 0));
    EXPECT_EQ(0x00FF00FFu, PixelAt(*image, 1, 0));
    EXPECT_EQ(0, layer->GetDirtyFlags() & 4);
    // Written once: the image's own alpha counts again until the key changes.
    image->Lock();
    // Byte 3 of pixel 0 is its alpha, as the next check reads back 0x10.
    image->GetLine(0)[3] = 0x10;
    image->Unlock();
    // The key has not changed, so this draw writes no alpha and pixel 0 keeps 0x10.
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(0x10123456u, PixelAt(*image, 0, 0));

    auto grey = MakeSolid(*surfaces, 3, 1, ISurface::PIXEL_BITS_8, 0x40);
    auto greyLayer = MakeLayer(kit, grey);
    greyLayer->SetLayerMode(IDisplayObject::LAYERMODE_COLORKEY);
    greyLayer->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(0x40u, PixelAt(*grey, 2, 0));
    renderer->RenderEnd();
}

// The mouse reads the image through the surface's lock, as on the software path.
TEST_F(GpuTest, HitTestReadsTheTexture)
{
    // Both mouse points return point, so changing it moves the cursor that HitTest sees.
    struct Mouse : ILayerInput {
        bool IsDecide(int) override { return false; }
        bool IsDownEdge(int) override { return false; }
        bool IsDown(int) override { return false; }
        CPoint GetMousePoint() override { return point; }
        CPoint GetClientMousePoint() override { return point; }
        CPoint point{0, 0};
    } mouse;
    // The instance is set only while the layer is made, yet the hit tests after
    // SetInstance(nullptr) still follow mouse.point.
    ILayerInput::SetInstance(&mouse);
    Kit kit{*layers, *surfaces, *renderer, 64, 48};
    auto layer = std::dynamic_pointer_cast<CGpuLayer>(MakeLayer(
        kit, MakeImage(*surfaces, 4, 4, ISurface::PIXEL_BITS_32,
                       [](int32_t x, int32_t) { return x < 2 ? 0xFF000000u : 0x10000000u; })));
    ILayerInput::SetInstance(nullptr);
    layer->SetX(10);
    // Columns 0-1 have alpha 0xFF and columns 2-3 alpha 0x10. With threshold 0x80 and the layer at
    // x 10, (11, 1) lands on column 1 and hits, while (12, 1) lands on column 2 and misses.
    layer->SetClickableThreshold(0x80);
    // Positions the layer under an identity parent without drawing, before the hit tests.
    layer->Update(CMatrix2D(), 255.0f);
    mouse.point = CPoint(11, 1);
    EXPECT_TRUE(layer->HitTest());
    mouse.point = CPoint(12, 1);
    EXPECT_FALSE(layer->HitTest());

    // A hit test only reads: the texture on the device is not sent again. Texels changed behind
    // the device's back (under a read-only lock) stay unseen after hit tests.
    const auto drawn = [&] {
        return PixelAt(*DrawGpu([&](Kit&) { layer->Draw(CMatrix2D(), 255.0f); }), 10, 1);
    };
    // Pixel (10, 1) is column 0, which is opaque black.
    EXPECT_EQ(0x000000u, drawn() & 0xFFFFFFu);
    const std::shared_ptr<ISurface> image = layer->GetImage();
    // Every byte becomes 0xFF, so all texels are opaque white in the CPU copy.
    image->LockReadOnly();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                image->GetLine(y)[x * 4 + k] = 0xFF;
    image->Unlock();
    for (int i = 0; i < 3; ++i) {
        mouse.point = CPoint(10 + i, 1);
        // The hit tests read the changed CPU copy, so column 2 hits now.
        EXPECT_TRUE(layer->HitTest());
    }
    // Still black, because the hit tests did not send the texture to the device again.
    EXPECT_EQ(0x000000u, drawn() & 0xFFFFFFu);
}

// On a device that needs power-of-two textures only the image's texels are shown.
TEST_F(GpuTest, PowerOfTwoTexturesShowOnlyTheImage)
{
    platform::GpuSimulation simulation;
    simulation.requirePow2 = true;
    // Set before StartRenderer, which restarts the renderer at 64 x 48 under the simulation.
    platform::SetGpuSimulation(simulation);
    StartRenderer(64, 48);
    const auto image = [](Kit& kit) {
        // 5 x 3 is a power of two in neither side.
        return MakeImage(kit.surfaces, 5, 3, ISurface::PIXEL_BITS_24,
                         [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 40 + y); });
    };
    ExpectSameAsSoftware(
        [&](Kit& kit) {
            auto whole = MakeLayer(kit, image(kit));
            whole->SetX(2);
            whole->Draw(CMatrix2D(), 255.0f);
            auto clipped = MakeLayer(kit, image(kit));
            clipped->SetX(20);
            // The clip reaches past the image's 5 x 3, where texels beyond the image could show.
            clipped->SetClipRect(CRect(1, 1, 9, 9));
            clipped->Draw(CMatrix2D(), 255.0f);
        },
        0, false);
}

} // namespace
} // namespace vordane
