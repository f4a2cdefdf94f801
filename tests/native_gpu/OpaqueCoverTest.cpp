// A layer's claim that it covers an area opaquely, checked against what each renderer then draws:
// the stage leaves such an area uncleared, so a wrong claim shows an earlier frame through.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/native_gpu/GpuFixture.h"

namespace vordane {
namespace {

using test::GpuTest;
using test::MakeSolid;
using test::PixelAt;

// What an earlier frame left on the screen; the layers are red.
constexpr uint32_t kEarlier = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;

struct CoverCase {
    const char* name;
    int32_t width;
    int32_t height;
    ISurface::PIXEL_BITS bits;
    std::function<void(ILayer&)> setUp;
    bool software; // the claim of each path
    bool gpu;
};

// The first pixel of area that still shows the earlier frame, as text; empty when none.
std::string EarlierPixel(ISurface& screen, const CRect& area)
{
    for (int32_t y = area.GetY(); y <= area.GetBottom(); ++y)
        for (int32_t x = area.GetX(); x <= area.GetRight(); ++x)
            if ((PixelAt(screen, x, y) & 0xFFFFFFu) == (kEarlier & 0xFFFFFFu))
                return std::to_string(x) + "," + std::to_string(y);
    return std::string();
}

// The 64 x 48 screen, each layer drawn once (a software layer knows its pixels from its last
// draw), then over the earlier frame again after its claim.
TEST_F(GpuTest, AnOpaqueCoverClaimHoldsOnBothPaths)
{
    const CRect area(0, 0, 64, 48);
    const auto none = [](ILayer&) {};
    const CoverCase cases[] = {
        {"the screen's size", 64, 48, ISurface::PIXEL_BITS_24, none, true, true},
        {"larger, around the screen", 80, 60, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetX(-8), l.SetY(-6); }, true,
         true},
        {"a column off", 64, 48, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetX(1); }, false, false},
        {"a row short", 64, 47, ISurface::PIXEL_BITS_24, none, false, false},
        {"scaled by 1.28", 50, 38, ISurface::PIXEL_BITS_24,
         [](ILayer& l) { l.SetXScale(0x147AE), l.SetYScale(0x147AE); }, true, true},
        // The software layer's cache starts at the first texel's centre: column 0 is left out.
        {"scaled by 2", 32, 24, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetXScale(0x20000), l.SetYScale(0x20000); },
         false, true},
        // The software layer fills its whole bounding box, black beyond the turned image.
        {"turned", 120, 120, ISurface::PIXEL_BITS_24,
         [](ILayer& l) { l.SetX(-28), l.SetY(-36), l.SetAnchorX(60), l.SetAnchorY(60), l.SetRotate(30); }, true, false},
        {"mirrored", 64, 48, ISurface::PIXEL_BITS_24,
         [](ILayer& l) { l.SetAnchorX(32), l.SetAnchorY(24), l.SetReverseX(true), l.SetReverseY(true); }, true, true},
        {"clipped narrower", 64, 48, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetClipRect(CRect(0, 0, 60, 48)); },
         false, false},
        {"alpha 254", 64, 48, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetAlpha(254); }, false, false},
        {"screen mode", 64, 48, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetLayerMode(4); }, false, false},
        {"32-bit", 64, 48, ISurface::PIXEL_BITS_32, none, false, false},
        {"hidden", 64, 48, ISurface::PIXEL_BITS_24, [](ILayer& l) { l.SetVisible(false); }, false, false},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto renderer = std::make_shared<CNullRenderer>();
            auto screen = std::make_shared<CSurface>();
            ASSERT_FALSE(screen->Init(64, 48, ISurface::PIXEL_BITS_32, 0));
            renderer->SetRenderTarget(screen.get());
            CSurfaceFactory memory;
            std::shared_ptr<ILayer> layer = CLayerFactory(renderer).Create();
            layer->SetImage(MakeSolid(memory, c.width, c.height, c.bits, kRed));
            c.setUp(*layer);
            layer->Draw(CMatrix2D(), 255.0f);
            screen->Fill(kEarlier);
            const bool claim = layer->CoversOpaquely(CMatrix2D(), 255.0f, area);
            EXPECT_EQ(c.software, claim) << "software";
            layer->Draw(CMatrix2D(), 255.0f);
            if (claim) {
                EXPECT_EQ("", EarlierPixel(*screen, area)) << "software";
            }
        }

        std::shared_ptr<ILayer> layer = layers->Create();
        layer->SetImage(MakeSolid(*surfaces, c.width, c.height, c.bits, kRed));
        c.setUp(*layer);
        const bool claim = layer->CoversOpaquely(CMatrix2D(), 255.0f, area);
        EXPECT_EQ(c.gpu, claim) << "gpu";
        renderer->RenderStart();
        renderer->GetDevice()->Clear(platform::GPUCLEAR_TARGET, kEarlier, 1.0f, 0);
        layer->Draw(CMatrix2D(), 255.0f);
        renderer->RenderEnd();
        if (claim) {
            EXPECT_EQ("", EarlierPixel(*Screen(), area)) << "gpu";
        }
    }
}

// A software layer copied as it is fills its image's rectangle; scaled, turned or clipped it
// answers from its last draw, and claims nothing until it is drawn where it now stands.
TEST(SoftwareLayerCover, ATransformedLayerCoversWhatItsLastDrawFilled)
{
    auto renderer = std::make_shared<CNullRenderer>();
    auto screen = std::make_shared<CSurface>();
    ASSERT_FALSE(screen->Init(64, 48, ISurface::PIXEL_BITS_32, 0));
    renderer->SetRenderTarget(screen.get());
    CSurfaceFactory memory;
    const CRect area(0, 0, 64, 48);
    std::shared_ptr<ILayer> plain = CLayerFactory(renderer).Create();
    plain->SetImage(MakeSolid(memory, 80, 60, ISurface::PIXEL_BITS_24, kRed));
    plain->SetX(-8);
    EXPECT_TRUE(plain->CoversOpaquely(CMatrix2D(), 255.0f, area)) << "copied as it is, drawn or not";

    std::shared_ptr<ILayer> layer = CLayerFactory(renderer).Create();
    layer->SetImage(MakeSolid(memory, 40, 30, ISurface::PIXEL_BITS_24, kRed));
    layer->SetX(-2);
    layer->SetY(-2);
    layer->SetXScale(0x20000);
    layer->SetYScale(0x20000);
    EXPECT_FALSE(layer->CoversOpaquely(CMatrix2D(), 255.0f, area)) << "never drawn";
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_TRUE(layer->CoversOpaquely(CMatrix2D(), 255.0f, area));

    layer->SetX(-3);
    EXPECT_FALSE(layer->CoversOpaquely(CMatrix2D(), 255.0f, area)) << "moved since";
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_TRUE(layer->CoversOpaquely(CMatrix2D(), 255.0f, area));

    CMatrix2D shifted;
    shifted.Translate(20.0f, 0.0f);
    EXPECT_FALSE(layer->CoversOpaquely(shifted, 255.0f, area)) << "another parent";
    layer->SetImage(MakeSolid(memory, 40, 30, ISurface::PIXEL_BITS_24, kRed));
    EXPECT_FALSE(layer->CoversOpaquely(CMatrix2D(), 255.0f, area)) << "a new image";

    // Drawn last into another target (a transition's prepared page): not the screen's pixels.
    layer->Draw(CMatrix2D(), 255.0f);
    auto other = std::make_shared<CSurface>();
    ASSERT_FALSE(other->Init(64, 48, ISurface::PIXEL_BITS_24, 0));
    renderer->SetRenderTarget(other.get());
    layer->Draw(CMatrix2D(), 255.0f);
    renderer->SetRenderTarget(screen.get());
    EXPECT_FALSE(layer->CoversOpaquely(CMatrix2D(), 255.0f, area));
}

} // namespace
} // namespace vordane
