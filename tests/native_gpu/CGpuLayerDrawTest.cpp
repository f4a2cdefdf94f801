#include <gtest/gtest.h>

#include <functional>

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/IDisplayObject.h"
#include "tests/native_gpu/GpuFixture.h"

namespace vordane {
namespace {

using test::Compare;
using test::DrawSoftware;
using test::GpuTest;
using test::Kit;
using test::MakeImage;
using test::MakeLayer;
using test::MakeSolid;
using test::PixelAt;
using test::Scene;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBackground = 0xFF3C80F0;

// 8 x 4, red in columns 0-3 and blue in columns 4-7.
std::shared_ptr<ISurface> Halves(Kit& kit)
{
    return MakeImage(kit.surfaces, 8, 4, ISurface::PIXEL_BITS_32,
                     [](int32_t x, int32_t) { return x < 4 ? kRed : kBlue; });
}

// An opaque 24-bit background over the whole target, so both paths start from the same pixels.
void Background(Kit& kit)
{
    auto layer = MakeLayer(
        kit, MakeSolid(kit.surfaces, kit.width, kit.height, ISurface::PIXEL_BITS_24, kBackground));
    layer->Draw(CMatrix2D(), 255.0f);
}

struct ModeCase {
    const char* name;
    int32_t mode;
    ISurface::PIXEL_BITS bits;
    int32_t alpha;
    int32_t colorKey;
    int mask;  // -1 none, else the mask byte
    uint32_t source;
};

// Every blend the software layer picks by mode, format and opacity, on a textured quad: the
// two paths agree up to their rounding (the software path divides by 256, GL by 255).
TEST_F(GpuTest, LayerModesMatchTheSoftwareBlends)
{
    const uint32_t S = 0x90FF2060;
    const ModeCase cases[] = {
        {"normal argb", 0, ISurface::PIXEL_BITS_32, 255, 0, -1, S},
        {"normal argb, alpha 100", 0, ISurface::PIXEL_BITS_32, 100, 0, -1, S},
        {"normal opaque white", 0, ISurface::PIXEL_BITS_32, 255, 0, -1, 0xFFFFFFFF},
        {"add argb", 1, ISurface::PIXEL_BITS_32, 255, 0, -1, S},
        {"add argb, alpha 100", 1, ISurface::PIXEL_BITS_32, 100, 0, -1, S},
        {"multiply argb", 2, ISurface::PIXEL_BITS_32, 255, 0, -1, S},
        {"multiply argb, alpha 100", 2, ISurface::PIXEL_BITS_32, 100, 0, -1, S},
        {"screen argb", 4, ISurface::PIXEL_BITS_32, 255, 0, -1, S},
        {"screen argb, alpha 100", 4, ISurface::PIXEL_BITS_32, 100, 0, -1, S},
        {"normal rgb", 0, ISurface::PIXEL_BITS_24, 255, 0, -1, S},
        {"normal rgb, alpha 100", 0, ISurface::PIXEL_BITS_24, 100, 0, -1, S},
        {"add rgb, alpha 100", 1, ISurface::PIXEL_BITS_24, 100, 0, -1, S},
        {"multiply rgb", 2, ISurface::PIXEL_BITS_24, 255, 0, -1, S},
        {"multiply rgb, alpha 128", 2, ISurface::PIXEL_BITS_24, 128, 0, -1, S},
        {"screen rgb", 4, ISurface::PIXEL_BITS_24, 255, 0, -1, S},
        {"screen rgb, alpha 100", 4, ISurface::PIXEL_BITS_24, 100, 0, -1, S},
        // The software path takes a masked 24-bit image's alpha from its fourth byte, which the
        // image loaders set to 0xFF; the GPU path reads a 24-bit image as opaque.
        {"masked rgb", 0, ISurface::PIXEL_BITS_24, 255, 0, 0x80, 0xFFFF2060},
        {"masked argb, alpha 100", 0, ISurface::PIXEL_BITS_32, 100, 0, 0xC0, S},
        {"mask 0 hides", 1, ISurface::PIXEL_BITS_24, 255, 0, 0x00, 0xFFFF2060},
        {"colour key missed", 3, ISurface::PIXEL_BITS_32, 255, 0x123456, -1, S},
        {"colour key hit", 3, ISurface::PIXEL_BITS_32, 255, 0xFF2060, -1, S},
        {"colour key, alpha 100", 3, ISurface::PIXEL_BITS_32, 100, 0x123456, -1, S},
        {"alpha above 255 is opaque", 0, ISurface::PIXEL_BITS_32, 300, 0, -1, S},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsSoftware(
            [&c](Kit& kit) {
                Background(kit);
                auto layer = MakeLayer(kit, MakeSolid(kit.surfaces, 6, 5, c.bits, c.source));
                if (c.mask >= 0)
                    layer->SetMask(MakeSolid(kit.surfaces, 6, 5, ISurface::PIXEL_BITS_8,
                                             uint32_t(c.mask)));
                layer->SetX(3);
                layer->SetY(2);
                layer->SetLayerMode(c.mode);
                layer->SetAlpha(c.alpha);
                layer->SetColorKey(c.colorKey);
                layer->Draw(CMatrix2D(), 255.0f);
            },
            3, false);
    }
}

// A colour layer as [lyc width= height= color=RRGGBB] makes it: a 24-bit surface filled with a
// colour whose top byte is 0. Masked, both paths show it.
TEST_F(GpuTest, MaskedColourFillMatchesTheSoftwareLayer)
{
    for (const int mask : {0xFF, 0x80}) {
        SCOPED_TRACE(mask);
        ExpectSameAsSoftware(
            [mask](Kit& kit) {
                Background(kit);
                std::shared_ptr<ISurface> image = kit.surfaces.Create();
                ASSERT_FALSE(image->Init(6, 5, ISurface::PIXEL_BITS_24, 0));
                image->Lock();
                image->Fill(0x00FF2060);
                image->Unlock();
                auto layer = MakeLayer(kit, image);
                layer->SetMask(MakeSolid(kit.surfaces, 6, 5, ISurface::PIXEL_BITS_8, uint32_t(mask)));
                layer->SetX(3);
                layer->SetY(2);
                layer->Draw(CMatrix2D(), 255.0f);
            },
            3, false);
    }
}

// Where the GPU path draws differently, as documented: an 8-bit image is black with the image
// as alpha (software: nothing, or grey in colour-key mode), the colour key needs an alpha byte
// (a 24-bit image ignores it), and multiply and screen read no mask.
TEST_F(GpuTest, DocumentedDifferencesFromTheSoftwarePath)
{
    struct Case {
        const char* name;
        int32_t mode;
        ISurface::PIXEL_BITS bits;
        uint32_t source;
        int32_t colorKey;
        int mask;
        uint32_t expected;  // colour bytes on the GPU over kBackground
    };
    const Case cases[] = {
        {"8-bit normal: black at its alpha", 0, ISurface::PIXEL_BITS_8, 0x80, 0, -1, 0x1E4078},
        {"8-bit add: adds black", 1, ISurface::PIXEL_BITS_8, 0x80, 0, -1, 0x3C80F0},
        {"24-bit colour key: key ignored", 3, ISurface::PIXEL_BITS_24, 0xFF2060, 0xFF2060, -1,
         0xFF2060},
        {"multiply ignores the mask", 2, ISurface::PIXEL_BITS_24, 0x808080, 0, 0, 0x1E4078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = DrawGpu([&c](Kit& kit) {
            Background(kit);
            auto layer = MakeLayer(kit, MakeSolid(kit.surfaces, 4, 4, c.bits, c.source));
            if (c.mask >= 0)
                layer->SetMask(
                    MakeSolid(kit.surfaces, 4, 4, ISurface::PIXEL_BITS_8, uint32_t(c.mask)));
            layer->SetLayerMode(c.mode);
            layer->SetColorKey(c.colorKey);
            layer->Draw(CMatrix2D(), 255.0f);
        });
        const uint32_t got = PixelAt(*screen, 1, 1) & 0xFFFFFF;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(int(c.expected >> (8 * k) & 0xFF), int(got >> (8 * k) & 0xFF), 2)
                << std::hex << got;
    }
}

TEST_F(GpuTest, TransformsMatchTheSoftwareLayer)
{
    struct Case {
        const char* name;
        std::function<void(ILayer&)> setUp;
        bool resampled;  // edges may sit half a pixel apart
    };
    const Case cases[] = {
        {"translated", [](ILayer& l) { l.SetX(10), l.SetY(5); }, false},
        {"over the left edge", [](ILayer& l) { l.SetX(-3); }, false},
        {"rotated 90", [](ILayer& l) { l.SetX(20), l.SetY(10), l.SetRotate(90); }, true},
        {"rotated 180", [](ILayer& l) { l.SetX(30), l.SetY(20), l.SetRotate(180); }, true},
        {"rotated -30 about its centre",
         [](ILayer& l) {
             l.SetX(20), l.SetY(20), l.SetAnchorX(4), l.SetAnchorY(2), l.SetRotate(-30);
         },
         true},
        {"mirrored",
         [](ILayer& l) { l.SetX(10), l.SetY(5), l.SetAnchorX(4), l.SetReverseX(true); }, true},
        {"mirrored vertically", [](ILayer& l) { l.SetX(10), l.SetY(9), l.SetReverseY(true); },
         true},
        {"mirrored and rotated 90",
         [](ILayer& l) { l.SetX(20), l.SetY(10), l.SetReverseX(true), l.SetRotate(90); }, true},
        {"mirrored and rotated 270",
         [](ILayer& l) { l.SetX(20), l.SetY(20), l.SetReverseY(true), l.SetRotate(270); }, true},
        {"scaled by 2", [](ILayer& l) { l.SetXScale(0x20000), l.SetYScale(0x20000); }, true},
        {"scaled by 1.5 and 3",
         [](ILayer& l) { l.SetX(5), l.SetY(3), l.SetXScale(0x18000), l.SetYScale(0x30000); },
         true},
        {"clipped", [](ILayer& l) { l.SetX(30), l.SetY(20), l.SetClipRect(CRect(2, 1, 4, 2)); },
         false},
        {"clip past the image",
         [](ILayer& l) { l.SetX(30), l.SetY(20), l.SetClipRect(CRect(3, 1, 9, 9)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsSoftware(
            [&c](Kit& kit) {
                Background(kit);
                auto layer = MakeLayer(kit, Halves(kit));
                c.setUp(*layer);
                layer->Draw(CMatrix2D(), 255.0f);
            },
            c.resampled ? 4 : 2, c.resampled);
    }
}

// A layer whose image is empty (a width or height of 0) draws nothing on either path, whatever
// its transform, clip, mode or opacity.
TEST_F(GpuTest, AnEmptyLayerDrawsNothing)
{
    struct Case {
        const char* name;
        int32_t width, height;
        ISurface::PIXEL_BITS bits;
        std::function<void(ILayer&)> setUp;
    };
    const Case cases[] = {
        {"0 x 0 rgb", 0, 0, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetX(10), l.SetY(5); }},
        {"0 x 0 argb, scaled and turned", 0, 0, ISurface::PIXEL_BITS_32,
         [](ILayer& l) { l.SetX(20), l.SetY(20), l.SetXScale(0x40000), l.SetYScale(0x40000), l.SetRotate(30); }},
        {"8 x 0 rgb, turned", 8, 0, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetX(20), l.SetRotate(45); }},
        {"0 x 8 rgb, clipped", 0, 8, ISurface::PIXEL_BITS_24,
         [](ILayer& l) { l.SetX(20), l.SetClipRect(CRect(0, 0, 6, 6)); }},
        {"0 x 0 argb, added at half opacity", 0, 0, ISurface::PIXEL_BITS_32,
         [](ILayer& l) { l.SetLayerMode(IDisplayObject::LAYERMODE_ADD), l.SetAlpha(128), l.SetRotate(10); }},
    };
    const Scene background = [](Kit& kit) { Background(kit); };
    const std::shared_ptr<CSurface> softwareBackground = DrawSoftware(background, 64, 48);
    const std::shared_ptr<CSurface> gpuBackground = DrawGpu(background);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene scene = [&c](Kit& kit) {
            Background(kit);
            auto image = kit.surfaces.Create();
            ASSERT_FALSE(image->Init(c.width, c.height, c.bits, 0));
            image->Lock();
            image->Fill(0xFFFFFFFF);
            image->Unlock();
            auto layer = MakeLayer(kit, image);
            c.setUp(*layer);
            layer->Draw(CMatrix2D(), 255.0f);
        };
        EXPECT_EQ("", Compare(*softwareBackground, *DrawSoftware(scene, 64, 48), 0, false));
        EXPECT_EQ("", Compare(*gpuBackground, *DrawGpu(scene), 0, false));
    }
}

// A mirrored layer turned by a right angle has a = d = 0: culling by their signs would drop it.
TEST_F(GpuTest, MirroredLayerTurnedByARightAngleIsDrawn)
{
    for (int32_t rotation : {90, 270, -90}) {
        SCOPED_TRACE(rotation);
        const auto screen = DrawGpu([rotation](Kit& kit) {
            auto layer = MakeLayer(kit, MakeSolid(kit.surfaces, 8, 8, ISurface::PIXEL_BITS_24,
                                                  0x00FFFFFF));
            layer->SetX(30);
            layer->SetY(20);
            layer->SetAnchorX(4);
            layer->SetAnchorY(4);
            layer->SetReverseX(true);
            layer->SetRotate(rotation);
            layer->Draw(CMatrix2D(), 255.0f);
        });
        EXPECT_EQ(0xFFFFFFu, PixelAt(*screen, 33, 23) & 0xFFFFFF);
    }
}

TEST_F(GpuTest, OpacityAndMasksMatchTheSoftwareLayer)
{
    // Alpha 0x80 in the 32-bit image; 0xFF in the fourth byte of the 24-bit one, as loaders write.
    const auto gradientImage = [](Kit& kit, ISurface::PIXEL_BITS bits) {
        const uint32_t alpha = bits == ISurface::PIXEL_BITS_32 ? 0x80000000u : 0xFF000000u;
        return MakeImage(kit.surfaces, 16, 8, bits, [alpha](int32_t x, int32_t y) {
            return alpha | uint32_t(x * 16) << 16 | uint32_t(y * 32) << 8 | 0x40;
        });
    };
    const auto gradientMask = [](Kit& kit) {
        return MakeImage(kit.surfaces, 16, 8, ISurface::PIXEL_BITS_8,
                         [](int32_t x, int32_t y) { return uint32_t(x * 16 + y); });
    };
    // Opacity handed down: alpha 200 under a parent drawn at 128.
    ExpectSameAsSoftware(
        [&](Kit& kit) {
            Background(kit);
            auto layer = MakeLayer(kit, gradientImage(kit, ISurface::PIXEL_BITS_32));
            layer->SetX(4);
            layer->SetY(4);
            layer->SetAlpha(200);
            layer->Draw(CMatrix2D(), 128.0f);
        },
        3, false);
    // A mask over a 24-bit and a 32-bit image, one of them at half opacity.
    for (ISurface::PIXEL_BITS bits : {ISurface::PIXEL_BITS_24, ISurface::PIXEL_BITS_32}) {
        SCOPED_TRACE(bits);
        ExpectSameAsSoftware(
            [&](Kit& kit) {
                Background(kit);
                auto layer = MakeLayer(kit, gradientImage(kit, bits));
                layer->SetMask(gradientMask(kit));
                layer->SetX(10);
                layer->SetY(6);
                layer->SetAlpha(bits == ISurface::PIXEL_BITS_24 ? 255 : 128);
                layer->Draw(CMatrix2D(), 255.0f);
            },
            3, false);
    }
    // Masked and rotated: the mask turns with the image.
    ExpectSameAsSoftware(
        [&](Kit& kit) {
            Background(kit);
            auto layer = MakeLayer(kit, MakeSolid(kit.surfaces, 16, 8, ISurface::PIXEL_BITS_24,
                                                  0xFFFFFFFF));
            layer->SetMask(MakeImage(kit.surfaces, 16, 8, ISurface::PIXEL_BITS_8,
                                     [](int32_t x, int32_t) { return x < 8 ? 0xFFu : 0u; }));
            layer->SetX(30);
            layer->SetY(4);
            layer->SetRotate(90);
            layer->Draw(CMatrix2D(), 255.0f);
        },
        4, true);
}

// The whole tree through a screen matrix that doubles the logical screen into the window.
TEST_F(GpuTest, ScaledScreenMatchesTheSoftwareLayer)
{
    ExpectSameAsSoftware(
        [](Kit& kit) {
            Background(kit);
            CMatrix2D screen;
            screen.Translate(4.0f, 2.0f);
            screen.Scale(2.0f, 2.0f);
            auto first = MakeLayer(kit, Halves(kit));
            first->SetX(2);
            first->SetY(3);
            first->Draw(screen, 255.0f);
            auto second = MakeLayer(kit, Halves(kit));
            second->SetX(14);
            second->SetY(10);
            second->SetAlpha(128);
            second->SetLayerMode(IDisplayObject::LAYERMODE_ADD);
            second->Draw(screen, 255.0f);
        },
        4, true);
}

// The stage's two transitions: the prepared page drawn into a render target, then shown over the
// front page faded, or through a mask computed from a rule image.
TEST_F(GpuTest, TransitionsMatchTheSoftwarePath)
{
    const auto transition = [](Kit& kit, bool rule) {
        const int32_t width = kit.width;
        const int32_t height = kit.height;
        Background(kit);
        auto front = MakeLayer(kit, MakeSolid(kit.surfaces, 20, 20, ISurface::PIXEL_BITS_24,
                                              0x00FF00));
        front->SetX(5);
        front->SetY(5);
        front->Draw(CMatrix2D(), 255.0f);

        std::shared_ptr<ISurface> page = kit.surfaces.Create();
        ASSERT_FALSE(page->Init(width, height, ISurface::PIXEL_BITS_24, 1));
        page->Lock();
        page->Fill(0xFF000000);
        page->Unlock();
        kit.renderer.SetRenderTarget(page.get());
        auto back = MakeLayer(kit, MakeImage(kit.surfaces, 8, 4, ISurface::PIXEL_BITS_32,
                                             [](int32_t x, int32_t) {
                                                 return x < 4 ? kRed : kBlue;
                                             }));
        back->SetX(20);
        back->SetY(12);
        back->SetRotate(90);
        back->Draw(CMatrix2D(), 255.0f);
        kit.renderer.SetRenderTarget(nullptr);

        auto layer = MakeLayer(kit, page);
        if (rule) {
            // Rule values rise to the right; threshold 100, vague 32 as the stage computes.
            std::shared_ptr<ISurface> mask = kit.surfaces.Create();
            ASSERT_FALSE(mask->Init(width, height, ISurface::PIXEL_BITS_8, 0));
            mask->Lock();
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const int r = x * 4;
                    mask->GetLine(y)[x] = uint8_t(r <= 68 ? 255 : r >= 132 ? 0 : (132 - r) * 4);
                }
            mask->Unlock();
            layer->SetMask(mask);
        } else {
            layer->SetAlpha(128);
        }
        layer->Draw(CMatrix2D(), 255.0f);
    };
    {
        SCOPED_TRACE("fade");
        ExpectSameAsSoftware([&](Kit& kit) { transition(kit, false); }, 3, true);
    }
    {
        SCOPED_TRACE("rule");
        ExpectSameAsSoftware([&](Kit& kit) { transition(kit, true); }, 3, true);
    }
}

} // namespace
} // namespace vordane
