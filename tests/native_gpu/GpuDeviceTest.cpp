/*
 * Tests the platform GPU device below the renderer: texture formats as sampled, locking and
 * re-sending texels, culling by winding, refusal of requests the device cannot meet, the
 * power-of-two cap, software GL detection and pinning, and device loss and reset. The
 * GpuDeviceTest fixture takes the device from the GpuTest renderer. It adds helpers that make
 * filled lockable textures and render-target surfaces, draw a screen-space textured quad, and read
 * one pixel back through an offscreen copy. Drawing needs BeginScene first, and the device pointer
 * is dropped before the fixture releases the renderer and its windows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuOffscreenSurface.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuSystem.h"
#include "platform/gpu/GpuTexture.h"
#include "tests/native_gpu/GpuFixture.h"

namespace vordane::platform {
namespace {

using test::GpuTest;

// Shares the started renderer's device with every test, and adds helpers that each report a failed
// device call through EXPECT rather than returning an error.
class GpuDeviceTest : public GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        // ASSERT inside SetUp stops the test before any helper uses a null device.
        device = renderer->GetDevice();
        ASSERT_TRUE(device);
    }
    void TearDown() override
    {
        // Released before the base TearDown resets the renderer and destroys the windows, keeping
        // everything made on the device ahead of its window.
        device.reset();
        GpuTest::TearDown();
    }

    // Makes a one-level lockable texture and sets every texel to the first GpuBytesPerPixel bytes
    // of texel's memory. Rows are stepped by the locked pitch, since a row may be wider than width
    // times bpp.
    std::shared_ptr<GpuTexture> Texture(int32_t width, int32_t height, GpuFormat format,
                                        uint32_t texel)
    {
        std::shared_ptr<GpuTexture> texture;
        EXPECT_EQ(GPU_OK, device->CreateTexture(width, height, 1, 0, format, texture));
        // A failed creation returns the null texture so the caller's own checks fail instead of
        // dereferencing it.
        if (!texture)
            return texture;
        GpuLockedRect locked{};
        EXPECT_EQ(GPU_OK, texture->LockRect(0, locked));
        const int32_t bpp = GpuBytesPerPixel(format);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                std::memcpy(locked.bits + y * locked.pitch + x * bpp, &texel, size_t(bpp));
        EXPECT_EQ(GPU_OK, texture->UnlockRect(0));
        return texture;
    }

    // Returns level 0 of a new A8R8G8B8 render-target texture, or null if the texture could not be
    // made.
    std::shared_ptr<GpuSurface> Target(int32_t width, int32_t height)
    {
        std::shared_ptr<GpuTexture> texture;
        EXPECT_EQ(GPU_OK, device->CreateTexture(width, height, 1, GPUUSAGE_RENDERTARGET,
                                                GPUFMT_A8R8G8B8, texture));
        std::shared_ptr<GpuSurface> surface;
        if (texture)
            texture->GetSurfaceLevel(0, surface);
        return surface;
    }

    // A quad over (x0, y0)-(x1, y1) showing the whole texture, corners in the given order.
    GpuResult Quad(float x0, float y0, float x1, float y1, bool clockwise = true)
    {
        // Pre-transformed vertices (rhw 1) with white diffuse map the texture's (0,0)-(1,1) over
        // the rectangle. Listed top-left, top-right, bottom-right, bottom-left, they turn
        // clockwise on the y-down target; swapping the second and fourth reverses the winding.
        GpuVertexTex1 v[4] = {{x0, y0, 0, 1, 0xFFFFFFFF, 0, 0}, {x1, y0, 0, 1, 0xFFFFFFFF, 1, 0},
                              {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1}, {x0, y1, 0, 1, 0xFFFFFFFF, 0, 1}};
        if (!clockwise)
            std::swap(v[1], v[3]);
        device->SetFVF(GPUFVF_XYZRHW | GPUFVF_DIFFUSE | GPUFVF_TEX1);
        // Two triangles fan out from the first vertex over all four. The result is returned so
        // that a test can check a refusal.
        return device->DrawPrimitiveUP(GPUPT_TRIANGLEFAN, 2, v, sizeof(GpuVertexTex1));
    }

    // The pixel at (x, y) of a render target, B, G, R, A from the low byte up.
    uint32_t ReadBack(GpuSurface& target, int32_t x, int32_t y)
    {
        // A render target cannot be locked, so the whole target is copied into an offscreen
        // surface of the same size and the 4 bytes at (x, y) are read by pitch.
        std::shared_ptr<GpuOffscreenSurface> copy;
        EXPECT_EQ(GPU_OK, device->CreateOffscreenPlainSurface(
                              target.GetWidth(), target.GetHeight(), GPUFMT_A8R8G8B8, copy));
        EXPECT_EQ(GPU_OK, device->GetRenderTargetData(target, *copy));
        GpuLockedRect locked{};
        EXPECT_EQ(GPU_OK, copy->LockRect(locked));
        uint32_t value = 0;
        std::memcpy(&value, locked.bits + y * locked.pitch + x * 4, 4);
        copy->UnlockRect();
        return value;
    }

    std::shared_ptr<GpuDevice> device;
};

// Stage 0 passing the texel through unchanged, blending off, shows what sampling gives.
TEST_F(GpuDeviceTest, TextureFormatsSampleAsDocumented)
{
    struct Case {
        GpuFormat format;
        uint32_t texel;
        uint32_t sampled;
    };
    // Because ReadBack returns B, G, R, A from the low byte up, each expected value reads as
    // 0xAARRGGBB.
    const Case cases[] = {
        {GPUFMT_A8, 0x80, 0x80000000},                // (0, 0, 0, a)
        {GPUFMT_X8R8G8B8, 0x00112233, 0xFF112233},    // alpha reads 1
        {GPUFMT_A8R8G8B8, 0x40112233, 0x40112233},
    };
    std::shared_ptr<GpuSurface> target = Target(4, 4);
    ASSERT_TRUE(target);
    ASSERT_EQ(GPU_OK, device->SetRenderTarget(0, target));
    ASSERT_EQ(GPU_OK, device->BeginScene());
    // Set once for all cases; only the bound texture changes between them.
    device->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The grey clear means a quad that failed to draw would read 0xFF777777 instead of the
        // expected value.
        device->Clear(GPUCLEAR_TARGET, 0xFF777777, 1.0f, 0);
        device->SetTexture(0, Texture(2, 2, c.format, c.texel));
        ASSERT_EQ(GPU_OK, Quad(0, 0, 4, 4));
        EXPECT_EQ(c.sampled, ReadBack(*target, 1, 2));
    }
    device->EndScene();
}

TEST_F(GpuDeviceTest, LockedTexelsReachTheNextDraw)
{
    std::shared_ptr<GpuSurface> target = Target(4, 4);
    auto texture = Texture(1, 1, GPUFMT_A8R8G8B8, 0xFF0000FF);
    device->SetRenderTarget(0, target);
    device->SetTexture(0, texture);
    device->BeginScene();
    Quad(0, 0, 4, 4);
    EXPECT_EQ(0xFF0000FFu, ReadBack(*target, 0, 0));
    GpuLockedRect locked{};
    ASSERT_EQ(GPU_OK, texture->LockRect(0, locked));
    // The second lock is refused while the first lasts, and the first lock's pointer is still used
    // below.
    EXPECT_EQ(GPUERR_INVALIDCALL, texture->LockRect(0, locked)) << "locked twice";
    const uint32_t green = 0xFF00FF00;
    // The green write is made through the first lock; unlocking sends it, so the next quad shows
    // it without binding the texture again.
    std::memcpy(locked.bits, &green, 4);
    texture->UnlockRect(0);
    Quad(0, 0, 4, 4);
    EXPECT_EQ(green, ReadBack(*target, 3, 3));
    device->EndScene();
}

// CCW culls what turns counter-clockwise on the y-down target, on the back buffer and on a
// render-target texture alike.
TEST_F(GpuDeviceTest, CullingFollowsTheWindingOnTheTarget)
{
    // Render target 0 is still the back buffer here, before any other target is set.
    std::shared_ptr<GpuSurface> backBuffer;
    device->GetRenderTarget(0, backBuffer);
    auto white = Texture(1, 1, GPUFMT_X8R8G8B8, 0xFFFFFF);
    device->SetTexture(0, white);
    device->BeginScene();
    for (const std::shared_ptr<GpuSurface>& target : {backBuffer, Target(8, 8)}) {
        device->SetRenderTarget(0, target);
        for (uint32_t cull : {GPUCULL_CCW, GPUCULL_NONE}) {
            for (bool clockwise : {true, false}) {
                device->SetRenderState(GPURS_CULLMODE, cull);
                // Clearing to black before each quad keeps a white result from an earlier pass
                // from counting as drawn.
                device->Clear(GPUCLEAR_TARGET, 0, 1.0f, 0);
                Quad(0, 0, 8, 8, clockwise);
                const bool drawn = (ReadBack(*target, 4, 4) & 0xFFFFFF) == 0xFFFFFF;
                // Only a counter-clockwise quad under CCW culling is expected to vanish; every
                // other pairing draws.
                EXPECT_EQ(clockwise || cull == GPUCULL_NONE, drawn)
                    << "cull " << cull << (clockwise ? " clockwise" : " counter-clockwise");
            }
        }
    }
    device->EndScene();
}

TEST_F(GpuDeviceTest, RefusesWhatTheDeviceCannotDo)
{
    std::shared_ptr<GpuTexture> texture;
    // In turn: a zero width, A8 as a render target, two mip levels, an unknown format, and one
    // texel past the width cap.
    EXPECT_EQ(GPUERR_INVALIDCALL, device->CreateTexture(0, 4, 1, 0, GPUFMT_A8, texture));
    EXPECT_EQ(GPUERR_INVALIDCALL,
              device->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8, texture));
    EXPECT_EQ(GPUERR_INVALIDCALL, device->CreateTexture(4, 4, 2, 0, GPUFMT_A8, texture));
    EXPECT_EQ(GPUERR_INVALIDCALL, device->CreateTexture(4, 4, 1, 0, GPUFMT_UNKNOWN, texture));
    GpuCaps caps{};
    device->GetDeviceCaps(caps);
    EXPECT_EQ(GPUERR_INVALIDCALL,
              device->CreateTexture(caps.maxTextureWidth + 1, 1, 1, 0, GPUFMT_A8, texture));
    // Every refused creation leaves the out pointer null.
    EXPECT_FALSE(texture);

    ASSERT_EQ(GPU_OK,
              device->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_X8R8G8B8, texture));
    GpuLockedRect locked{};
    EXPECT_EQ(GPUERR_INVALIDCALL, texture->LockRect(0, locked)) << "render targets do not lock";
    // No BeginScene has been called in this test.
    EXPECT_EQ(GPUERR_INVALIDCALL, Quad(0, 0, 1, 1)) << "drawing outside a scene";
}

TEST_F(GpuDeviceTest, PowerOfTwoDeviceRefusesOtherSizes)
{
    GpuSimulation simulation;
    simulation.requirePow2 = true;
    SetGpuSimulation(simulation);
    StartRenderer(50, 30);  // the back buffer keeps the window's size all the same
    // The device is read again because StartRenderer replaced the renderer that SetUp's device
    // came from.
    device = renderer->GetDevice();
    GpuCaps caps{};
    device->GetDeviceCaps(caps);
    EXPECT_NE(0u, caps.textureCaps & GPUPTEXTURECAPS_POW2);
    std::shared_ptr<GpuTexture> texture;
    // 100 is not a power of two and is refused; 128 by 64 is accepted.
    EXPECT_EQ(GPUERR_INVALIDCALL, device->CreateTexture(100, 64, 1, 0, GPUFMT_A8, texture));
    EXPECT_EQ(GPU_OK, device->CreateTexture(128, 64, 1, 0, GPUFMT_A8, texture));
    EXPECT_EQ(50, renderer->GetWidth());
}

// Where GL draws is told before GL is loaded by Mesa's own switches (the device nodes are the
// machine's and are not looked at here), and after by GL itself; both answers can be pinned.
TEST_F(GpuDeviceTest, SoftwareGlIsToldFromTheEnvironmentOrPinned)
{
    struct Case {
        const char* allow;
        const char* libglSoftware;
        const char* gallium;
        bool softwareOnly;
    };
    // The switch named VORDANE_ALLOW_SOFTWARE_GL allows software GL only when it is exactly "1",
    // and then the result is not software-only even with both Mesa switches set. With "0",
    // LIBGL_ALWAYS_SOFTWARE still makes it software-only. LIBGL_ALWAYS_SOFTWARE as "1" or "true",
    // or GALLIUM_DRIVER naming llvmpipe or softpipe, each alone mean software-only.
    const Case cases[] = {
        {nullptr, "1", nullptr, true},       {nullptr, "true", nullptr, true},
        {nullptr, nullptr, "llvmpipe", true}, {nullptr, nullptr, "softpipe", true},
        {"1", "1", "llvmpipe", false},        {"0", "1", nullptr, true},
    };
    const auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    // Detection is turned back on here because the fixture's SetUp pinned the hardware rasteriser.
    SetGpuRasteriser(GPURASTERISER_DETECT);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allow << " " << c.libglSoftware << " " << c.gallium);
        put("VORDANE_ALLOW_SOFTWARE_GL", c.allow);
        put("LIBGL_ALWAYS_SOFTWARE", c.libglSoftware);
        put("GALLIUM_DRIVER", c.gallium);
        EXPECT_EQ(c.softwareOnly, GpuSystem::IsSoftwareGlOnly());
        EXPECT_EQ(c.allow && std::strcmp(c.allow, "1") == 0, GpuSystem::IsSoftwareGlAllowed());
    }
    // Pinned, the machine and the environment no longer count.
    const struct {
        GpuRasteriser rasteriser;
        bool softwareOnly;
        bool hardwareDevice;
    } pins[] = {{GPURASTERISER_HARDWARE, false, true},
                {GPURASTERISER_SOFTWARE, true, false},
                {GPURASTERISER_SOFTWARE_BEHIND_DEVICE, false, false}};
    for (const auto& pin : pins) {
        SCOPED_TRACE(pin.rasteriser);
        SetGpuRasteriser(pin.rasteriser);
        EXPECT_EQ(pin.softwareOnly, GpuSystem::IsSoftwareGlOnly());
        // A fresh system and device per pin, separate from the fixture's device, so that each
        // reads the pin when it is created.
        std::shared_ptr<GpuSystem> system = GpuSystem::Create();
        ASSERT_TRUE(system);
        GpuPresentParameters parameters{};
        parameters.backBufferWidth = 64;
        parameters.backBufferHeight = 48;
        parameters.backBufferFormat = GPUFMT_X8R8G8B8;
        parameters.deviceWindow = window;
        parameters.windowed = true;
        std::shared_ptr<GpuDevice> made;
        ASSERT_EQ(GPU_OK, system->CreateDevice(GPUADAPTER_DEFAULT, window, GPUCREATE_SOFTWARE_VERTEXPROCESSING,
                                               parameters, made));
        GpuCaps caps{};
        made->GetDeviceCaps(caps);
        EXPECT_EQ(pin.hardwareDevice, (caps.devCaps & GPUDEVCAPS_HWRASTERIZATION) != 0);
    }
    // The three variables are cleared for the tests that follow; TearDown sets the rasteriser back
    // to detection.
    for (const char* name : {"VORDANE_ALLOW_SOFTWARE_GL", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER"})
        unsetenv(name);
}

// Loss as a device plays it: Present reports it, the device stays lost while the cause lasts,
// then asks for a reset; a reset brings it back, and lockable textures survive it.
TEST_F(GpuDeviceTest, SimulatedLossAndReset)
{
    // Made before the loss so that the end of the test can show a lockable texture survives the
    // reset.
    auto texture = Texture(1, 1, GPUFMT_A8R8G8B8, 0xFF123456);
    GpuSimulation simulation;
    simulation.loseDevice = true;
    SetGpuSimulation(simulation);
    // The loss is not reported until Present, and afterwards TestCooperativeLevel reports it too.
    EXPECT_EQ(GPU_OK, device->TestCooperativeLevel());
    EXPECT_EQ(GPUERR_DEVICELOST, device->Present());
    EXPECT_EQ(GPUERR_DEVICELOST, device->TestCooperativeLevel());
    // A windowed back buffer of 20×10, a new size so the reset can be seen to apply it.
    GpuPresentParameters parameters{20, 10, GPUFMT_X8R8G8B8, 1, window, true,
                                    GPUPRESENT_INTERVAL_IMMEDIATE};
    EXPECT_EQ(GPUERR_DEVICELOST, device->Reset(parameters));
    SetGpuSimulation(GpuSimulation());
    // Once the cause is cleared, the device does not recover by itself but asks for a reset.
    EXPECT_EQ(GPUERR_DEVICENOTRESET, device->TestCooperativeLevel());
    ASSERT_EQ(GPU_OK, device->Reset(parameters));
    EXPECT_EQ(GPU_OK, device->TestCooperativeLevel());

    std::shared_ptr<GpuSurface> backBuffer;
    device->GetRenderTarget(0, backBuffer);
    EXPECT_EQ(20, backBuffer->GetWidth());
    EXPECT_EQ(10, backBuffer->GetHeight());
    // Preset to 1 so that reading 0 shows the state really went back to its default.
    uint32_t blend = 1;
    device->GetRenderState(GPURS_ALPHABLENDENABLE, blend);
    EXPECT_EQ(0u, blend) << "states back to their defaults";
    device->SetTexture(0, texture);
    device->BeginScene();
    Quad(0, 0, 20, 10);
    // The bottom-right pixel of the new 20×10 back buffer shows both the new size and the
    // texture's surviving texel.
    EXPECT_EQ(0x123456u, ReadBack(*backBuffer, 19, 9) & 0xFFFFFF);
    device->EndScene();
    EXPECT_EQ(GPU_OK, device->Present());
}

} // namespace
} // namespace vordane::platform
