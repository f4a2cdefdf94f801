/*
 * Tests the GPU-backed surface against a live renderer from the GpuTest fixture. The tests cover
 * how texture size follows the device's power-of-two requirement, and how pixel rows appear only
 * inside nested locks. They also check when locked texels are sent to the device again, which Init
 * requests fail and leave the surface empty, and how render-target surfaces change only by
 * drawing. Each test builds surfaces on the fixture's renderer, or on one never started, and reads
 * results back through a lock or a captured screen.
 */
#include <gtest/gtest.h>

#include "classes/common/geometry/CPoint.h"
#include "classes/native/gpu/CGpuSurface.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/gpu/GpuTexture.h"
#include "tests/native_gpu/GpuFixture.h"

namespace vordane {
namespace {

using platform::GpuSimulation;
using test::GpuTest;
using test::PixelAt;

TEST_F(GpuTest, TexturesArePowersOfTwoOnlyWhereTheDeviceAsks)
{
    struct Case {
        int32_t width, height;
        int32_t pow2Width, pow2Height;
    };
    // With the power-of-two device, each side goes to the expected value here: 100 to 128, 60 to
    // 64, 1 to 2, 3 to 4, 640 to 1024 and 480 to 512, while 64 and 2 stay as they are.
    const Case cases[] = {{100, 60, 128, 64}, {1, 3, 2, 4}, {640, 480, 1024, 512}, {64, 2, 64, 2}};
    for (bool pow2 : {false, true}) {
        GpuSimulation simulation;
        simulation.requirePow2 = pow2;
        platform::SetGpuSimulation(simulation);
        // The simulation is set first so that the device StartRenderer creates carries this
        // power-of-two requirement; the fixture's renderer and factories are replaced.
        StartRenderer(16, 16);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (pow2 ? " pow2" : ""));
            CGpuSurface surface(renderer);
            ASSERT_FALSE(surface.Init(c.width, c.height, ISurface::PIXEL_BITS_32, 0));
            EXPECT_EQ(c.width, surface.GetWidth());
            EXPECT_EQ(c.height, surface.GetHeight());
            // GetSize counts only the surface's own width times height at 4 bytes, never the
            // padded texture.
            EXPECT_EQ(c.width * c.height * 4, surface.GetSize());
            EXPECT_EQ(pow2 ? c.pow2Width : c.width, surface.GetTextureWidth());
            EXPECT_EQ(pow2 ? c.pow2Height : c.height, surface.GetTextureHeight());
            surface.Lock();
            // The locked pitch follows the texture, so a 100-wide surface on the power-of-two
            // device has a pitch of 512 bytes (128 × 4), not 400.
            EXPECT_EQ(surface.GetTextureWidth() * 4, surface.GetPitch());
            // Rows past the surface height are refused even where the texture is taller, as with
            // 60 rows in a 64-row texture.
            EXPECT_EQ(nullptr, surface.GetLine(c.height)) << "rows below the surface";
            surface.Unlock();
        }
    }
}

TEST_F(GpuTest, RowsAreReachableOnlyWhileLocked)
{
    CGpuSurface surface(renderer);
    ASSERT_FALSE(surface.Init(5, 3, ISurface::PIXEL_BITS_8, 0));
    // Unlocked, no row or pitch is given, and GetPixel returns all ones for a pixel it cannot
    // reach.
    EXPECT_EQ(nullptr, surface.GetLine(0));
    EXPECT_EQ(0, surface.GetPitch());
    EXPECT_EQ(0xFFFFFFFFu, surface.GetPixel(CPoint(0, 0)));
    surface.Fill(0x7F);  // not locked: nothing happens
    surface.Lock();
    // Locks nest, so two Unlock calls are needed before the rows go away.
    surface.Lock();
    // A new texture reads 0 even at the far corner (4, 2) of this 5×3 surface.
    EXPECT_EQ(0u, surface.GetPixel(CPoint(4, 2)));
    // At 8 bits per pixel only the low byte of the value is kept, so 0x1234 stores 0x34.
    surface.Fill(0x1234);
    surface.Unlock();
    ASSERT_NE(nullptr, surface.GetLine(2)) << "the outer lock still holds";
    EXPECT_EQ(0x34u, surface.GetPixel(CPoint(4, 2)));
    surface.Unlock();
    EXPECT_EQ(nullptr, surface.GetLine(0));
}

// What a lock lets be written reaches the device when the access ends; an access that only
// read leaves the texture on the device as it is. (Texels written under a read-only lock, which
// callers must not do, show whether the texture was sent again.)
TEST_F(GpuTest, OnlyAnAccessThatMayWriteSendsTheTextureAgain)
{
    // A 4×4 red image; shown() draws it in one GPU frame and returns the captured pixel at (1, 1),
    // so it shows whichever texels the device holds now.
    const std::shared_ptr<ISurface> image = test::MakeSolid(*surfaces, 4, 4, ISurface::PIXEL_BITS_32, 0xFFFF0000u);
    const auto shown = [&] {
        return PixelAt(*DrawGpu([&](test::Kit& kit) { test::MakeLayer(kit, image)->Draw(CMatrix2D(), 255.0f); }), 1, 1);
    };
    // Writes byte k of colour into byte k of each texel, low byte first, straight through GetLine,
    // so the caller must hold a lock.
    const auto paint = [&](uint32_t colour) {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                for (int k = 0; k < 4; ++k)
                    image->GetLine(y)[x * 4 + k] = uint8_t(colour >> (8 * k));
    };
    EXPECT_EQ(0xFF0000u, shown() & 0xFFFFFFu);

    // Green is painted under a read-only lock, so when this access ends the device keeps the red
    // texture.
    image->LockReadOnly();
    paint(0xFF00FF00u);
    image->Unlock();
    EXPECT_EQ(0xFF0000u, shown() & 0xFFFFFFu) << "a read-only access sends nothing";

    image->LockReadOnly();
    image->Lock();  // a write inside it
    // Because of the write lock nested inside it, the outer access counts as writing, and the
    // green painted earlier reaches the device only when the outermost Unlock ends it.
    image->Unlock();
    image->Unlock();
    EXPECT_EQ(0x00FF00u, shown() & 0xFFFFFFu);

    image->Lock();
    // A read-only lock nested in a write lock does not downgrade it, so the blue painted here is
    // sent when the outer Unlock ends the access.
    image->LockReadOnly();
    paint(0xFF0000FFu);
    image->Unlock();
    image->Unlock();
    EXPECT_EQ(0x0000FFu, shown() & 0xFFFFFFu);
}

TEST_F(GpuTest, InitRefusesWhatItCannotMake)
{
    struct Case {
        const char* name;
        int32_t width, height;
        int bits;
    };
    // Each case asks for something Init must refuse: a format code that is unknown, a negative
    // side, a size past the limit for memory surfaces, or a width past the device's maximum. The
    // 0×0 case shows that an unknown format is refused even where the size alone would be
    // accepted.
    const Case cases[] = {
        {"unknown format", 4, 4, 3},
        {"empty, unknown format", 0, 0, 3},
        {"negative height", 4, -1, 1},
        {"beyond memory surfaces", 40000, 40000, 2},
        {"wider than the device", 1 << 20, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGpuSurface surface(renderer);
        // A successful 2×2 Init comes first, so the checks show that a failing Init also drops the
        // earlier texture and size.
        ASSERT_FALSE(surface.Init(2, 2, ISurface::PIXEL_BITS_32, 0));
        EXPECT_TRUE(surface.Init(c.width, c.height, ISurface::PIXEL_BITS(c.bits), 0));
        EXPECT_EQ(0, surface.GetWidth());
        EXPECT_EQ(0, surface.GetSize());
        EXPECT_FALSE(surface.GetTexture());
        EXPECT_FALSE(surface.GetErrorText().empty());
        surface.Lock();
        EXPECT_EQ(nullptr, surface.GetLine(0));
        surface.Unlock();
    }
    CGpuRenderer stopped;  // never started: no device to make textures with
    // The no-op deleter keeps the shared pointer from deleting the stack object. Init must fail
    // here because there is no device to make a texture on.
    CGpuSurface orphan(std::shared_ptr<CGpuRenderer>(&stopped, [](CGpuRenderer*) {}));
    EXPECT_TRUE(orphan.Init(4, 4, ISurface::PIXEL_BITS_32, 0));
}

// As a memory surface, a width or height of 0 makes an empty surface: its size, no texture,
// nothing to lock or fill, also as a render target and on a renderer without a device.
TEST_F(GpuTest, AnEmptySurfaceHasItsSizeAndNoTexture)
{
    CGpuRenderer stopped;
    const std::shared_ptr<CGpuRenderer> noDevice(&stopped, [](CGpuRenderer*) {});
    struct Case {
        int32_t width, height, flags;
        bool device;
    };
    // Zero sides, a zero-sized render target, and a renderer with no device must all succeed and
    // give no texture.
    const Case cases[] = {{0, 0, 0, true},
                          {5, 0, 0, true},
                          {0, 3, 0, true},
                          {0, 0, ISurface::FLAG_RENDER_TARGET, true},
                          {4, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " flags " << c.flags);
        CGpuSurface surface(c.device ? renderer : noDevice);
        if (c.device) {
            // A real texture is made first so the empty Init is shown to release it. This is
            // skipped without a device, where such an Init would fail.
            ASSERT_FALSE(surface.Init(2, 2, ISurface::PIXEL_BITS_32, 0));
        }
        EXPECT_FALSE(surface.Init(c.width, c.height, ISurface::PIXEL_BITS_24, c.flags));
        EXPECT_EQ(c.width, surface.GetWidth());
        EXPECT_EQ(c.height, surface.GetHeight());
        EXPECT_EQ(0, surface.GetSize());
        EXPECT_FALSE(surface.GetTexture());
        surface.Lock();
        EXPECT_EQ(nullptr, surface.GetLine(0));
        surface.Fill(0xFFFFFFFF);
        surface.Clear();
        surface.Unlock();
        EXPECT_EQ(0xFFFFFFFFu, surface.GetPixel(CPoint(0, 0)));
    }
}

// A render target is never locked; its pixels change by drawing and by Fill, which makes it
// the renderer's render target.
TEST_F(GpuTest, RenderTargetSurfacesFillByDrawing)
{
    auto page = std::make_shared<CGpuSurface>(renderer);
    ASSERT_FALSE(page->Init(8, 8, ISurface::PIXEL_BITS_24, ISurface::FLAG_RENDER_TARGET));
    page->Lock();
    EXPECT_EQ(nullptr, page->GetLine(0));
    page->Unlock();
    // The colour includes alpha 0xFF. The check at (7, 7), the far corner, shows that the whole
    // 8×8 page was filled.
    page->Fill(0xFF336699);
    EXPECT_EQ(page.get(), renderer->GetRenderTarget());
    const auto screen = DrawGpu([&page](test::Kit& kit) {
        test::MakeLayer(kit, page)->Draw(CMatrix2D(), 255.0f);
    });
    EXPECT_EQ(0x336699u, PixelAt(*screen, 7, 7) & 0xFFFFFF);
}

} // namespace
} // namespace vordane
