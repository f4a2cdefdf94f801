#include <gtest/gtest.h>

#include "classes/common/graphics/CGraphicsRenderer.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/native/gpu/CGpuSurface.h"
#include "classes/native/gpu/GpuRendererRegistration.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/window/Window.h"
#include "tests/native_gpu/GpuFixture.h"

namespace vordane {
namespace {

using platform::GpuSimulation;
using platform::SetGpuSimulation;
using test::GpuTest;
using test::Kit;
using test::MakeLayer;
using test::MakeSolid;
using test::PixelAt;

// Stands in for the software renderer registered after the GPU one.
class CCountingRenderer : public CNullRenderer {
public:
    bool Init(platform::HWND) override
    {
        ++inits;
        return false;
    }
    int inits = 0;
};

// A render-target surface that counts how often it is (re)initialised.
class CCountingSurface : public CGpuSurface {
public:
    using CGpuSurface::CGpuSurface;
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
    {
        ++Inits();
        return CGpuSurface::Init(width, height, bits, flags);
    }
    static int& Inits()
    {
        static int count = 0;
        return count;
    }
};

void DrawSolid(Kit& kit, uint32_t colour, int32_t x = 0, int32_t y = 0)
{
    auto layer = MakeLayer(kit, MakeSolid(kit.surfaces, 8, 8, ISurface::PIXEL_BITS_24, colour));
    layer->SetX(x);
    layer->SetY(y);
    layer->Draw(CMatrix2D(), 255.0f);
}

TEST_F(GpuTest, StartsOnTheWindowAtItsClientSize)
{
    EXPECT_EQ(64, renderer->GetWidth());
    EXPECT_EQ(48, renderer->GetHeight());
    EXPECT_EQ(nullptr, renderer->GetRenderTarget());
    const auto screen = Screen();
    EXPECT_EQ(64, screen->GetWidth());
    EXPECT_EQ(ISurface::PIXEL_BITS_24, screen->GetPixelBits());

    CGpuRenderer other;
    EXPECT_TRUE(other.Init(nullptr));
    EXPECT_NE(std::string::npos, other.GetErrorText().find("vordane::CGpuRenderer::Init()"));
}

// The facade takes the GPU triple when GL starts and never starts the software renderer; when
// GL cannot start it falls back to the next triple.
TEST_F(GpuTest, FacadeFallsBackWhenGlCannotStart)
{
    for (bool unavailable : {false, true}) {
        SCOPED_TRACE(unavailable ? "GL unavailable" : "GL available");
        GpuSimulation simulation;
        simulation.deviceUnavailable = unavailable;
        SetGpuSimulation(simulation);
        CGraphicsRenderer facade;
        const std::shared_ptr<CGpuRenderer> gpu = RegisterGpuRenderer(facade);
        ASSERT_TRUE(gpu);
        auto software = std::make_shared<CCountingRenderer>();
        auto softwareLayers = std::make_shared<CLayerFactory>(software);
        facade.Register(software, softwareLayers, std::make_shared<CSurfaceFactory>());
        EXPECT_FALSE(facade.Init(window));
        EXPECT_EQ(unavailable ? 1 : 0, facade.GetActiveIndex());
        EXPECT_EQ(unavailable ? 1 : 0, software->inits);
        if (unavailable) {
            EXPECT_EQ(softwareLayers, facade.GetLayerFactory());
            EXPECT_NE(std::string::npos, gpu->GetErrorText().find("GPUERR_NOTAVAILABLE"));
        } else {
            EXPECT_EQ(gpu, facade.GetRenderer());
            EXPECT_EQ(64, facade.GetWidth());
            const auto surface = facade.GetSurfaceFactory()->Create();
            EXPECT_TRUE(std::dynamic_pointer_cast<CGpuSurface>(surface));
        }
    }
}

TEST_F(GpuTest, RenderTargetsAndClear)
{
    Kit kit{*layers, *surfaces, *renderer, 64, 48};
    std::shared_ptr<ISurface> page = surfaces->Create();
    ASSERT_FALSE(page->Init(16, 16, ISurface::PIXEL_BITS_24, ISurface::FLAG_RENDER_TARGET));
    renderer->RenderStart();
    renderer->SetRenderTarget(page.get());
    EXPECT_EQ(page.get(), renderer->GetRenderTarget());
    renderer->Clear();  // back to the screen, which is cleared; the page keeps what it had
    EXPECT_EQ(nullptr, renderer->GetRenderTarget());
    page->Fill(0xFF00FF00);
    EXPECT_EQ(page.get(), renderer->GetRenderTarget()) << "filling a render target draws into it";
    DrawSolid(kit, 0xFF0000);
    renderer->Clear();
    // A memory surface cannot be drawn into: the pointer is kept, the drawing goes on where it was.
    CSurface memory;
    renderer->SetRenderTarget(&memory);
    EXPECT_EQ(&memory, renderer->GetRenderTarget());
    MakeLayer(kit, page)->Draw(CMatrix2D(), 255.0f);
    renderer->SetRenderTarget(nullptr);
    renderer->RenderEnd();
    const auto screen = Screen();
    EXPECT_EQ(0xFF0000u, PixelAt(*screen, 3, 3) & 0xFFFFFF) << "red drawn into the page";
    EXPECT_EQ(0x00FF00u, PixelAt(*screen, 15, 15) & 0xFFFFFF) << "over the green filled in";
    EXPECT_EQ(0u, PixelAt(*screen, 20, 20) & 0xFFFFFF);
}

// The back buffer keeps the composed frame after it is presented, so a capture taken between
// frames (as the screenshot tag does) sees the last frame; a failed read leaves nothing captured.
TEST_F(GpuTest, CaptureReadsTheLastFrameOrReportsNothing)
{
    DrawGpu([](Kit& kit) { DrawSolid(kit, 0x123456, 10, 20); });
    auto captured = std::make_shared<CSurface>();
    captured->Init(3, 3, ISurface::PIXEL_BITS_8, 0);
    renderer->Capture(captured);
    ASSERT_EQ(64, captured->GetWidth());
    EXPECT_EQ(48, captured->GetHeight());
    EXPECT_EQ(ISurface::PIXEL_BITS_24, captured->GetPixelBits());
    EXPECT_EQ(0x123456u, PixelAt(*captured, 10, 20) & 0xFFFFFF);
    EXPECT_EQ(0u, PixelAt(*captured, 9, 20) & 0xFFFFFF);

    renderer->Capture(nullptr);
    GpuSimulation simulation;
    simulation.failReadback = true;
    SetGpuSimulation(simulation);
    renderer->Capture(captured);
    EXPECT_EQ(0, captured->GetWidth());
    EXPECT_EQ(nullptr, captured->GetLine(0));
    EXPECT_NE(std::string::npos, renderer->GetErrorText().find("Capture"));
}

TEST_F(GpuTest, ChangeModeFollowsTheWindowAndRecreatesRenderTargets)
{
    std::shared_ptr<ISurface> page = surfaces->Create();
    ASSERT_FALSE(page->Init(16, 8, ISurface::PIXEL_BITS_24, ISurface::FLAG_RENDER_TARGET));
    auto* gpuPage = static_cast<CGpuSurface*>(page.get());
    const auto before = gpuPage->GetTexture();

    platform::SetWindowPos(window, nullptr, 0, 0, 80, 60, platform::SWP_NOMOVE);
    EXPECT_FALSE(renderer->ChangeMode(window, ISurface::PIXEL_BITS_24, true));
    EXPECT_EQ(80, renderer->GetWidth());
    EXPECT_EQ(60, Screen()->GetHeight());
    ASSERT_TRUE(gpuPage->GetTexture());
    EXPECT_NE(before, gpuPage->GetTexture());
    EXPECT_EQ(16, gpuPage->GetTexture()->GetWidth());
    EXPECT_TRUE(gpuPage->GetTexture()->IsRenderTarget());
    // Registered again by its re-creation: a second reset re-creates it once more.
    const auto second = gpuPage->GetTexture();
    EXPECT_FALSE(renderer->DeviceReset());
    EXPECT_NE(second, gpuPage->GetTexture());

    platform::SetWindowPos(window, nullptr, 0, 0, 40, 30, platform::SWP_NOMOVE);
    EXPECT_TRUE(renderer->ChangeMode(window, ISurface::PIXEL_BITS(7), false));
    EXPECT_EQ("Unsupported Pixed Format.", renderer->GetErrorText());
    EXPECT_EQ(80, renderer->GetWidth()) << "no reset";
}

// A full-screen device draws only while its window is in front.
TEST_F(GpuTest, FullScreenDrawsNothingWhileAnotherWindowIsInFront)
{
    ASSERT_FALSE(renderer->ChangeMode(window, ISurface::PIXEL_BITS_24, false));
    const platform::HWND other = MakeWindow(8, 8);
    platform::SetForegroundWindow(other);
    DrawGpu([](Kit& kit) { DrawSolid(kit, 0xFFFFFF); });
    EXPECT_EQ(0u, PixelAt(*Screen(), 1, 1) & 0xFFFFFF);
    platform::SetForegroundWindow(window);
    DrawGpu([](Kit& kit) { DrawSolid(kit, 0xFFFFFF); });
    EXPECT_EQ(0xFFFFFFu, PixelAt(*Screen(), 1, 1) & 0xFFFFFF);
}

// A render-target surface destroyed, or made again as a plain texture, before a reset is not
// called back by it.
TEST_F(GpuTest, ResetForgetsSurfacesThatAreNoLongerRenderTargets)
{
    CCountingSurface::Inits() = 0;
    {
        CCountingSurface page(renderer);
        ASSERT_FALSE(page.Init(8, 8, ISurface::PIXEL_BITS_24, ISurface::FLAG_RENDER_TARGET));
        renderer->SetRenderTarget(&page);
        EXPECT_FALSE(renderer->DeviceReset());
        EXPECT_EQ(2, CCountingSurface::Inits());
        renderer->SetRenderTarget(&page);
    }
    EXPECT_EQ(nullptr, renderer->GetRenderTarget()) << "no dangling render target";
    EXPECT_FALSE(renderer->DeviceReset());
    EXPECT_EQ(2, CCountingSurface::Inits());

    CGpuSurface reused(renderer);
    ASSERT_FALSE(reused.Init(8, 8, ISurface::PIXEL_BITS_24, ISurface::FLAG_RENDER_TARGET));
    ASSERT_FALSE(reused.Init(4, 4, ISurface::PIXEL_BITS_32, 0));
    const auto texture = reused.GetTexture();
    EXPECT_FALSE(renderer->DeviceReset());
    EXPECT_FALSE(reused.IsRenderTarget());
    EXPECT_EQ(texture, reused.GetTexture());
}

// Loss: frames are skipped while the device is lost, and drawing resumes once it can be reset
// - also when a mode change has reset it in between, so that the device no longer asks for it.
TEST_F(GpuTest, LostDeviceComesBack)
{
    for (bool modeChangeBetween : {false, true}) {
        SCOPED_TRACE(modeChangeBetween ? "reset by a mode change" : "reset by the frame");
        GpuSimulation simulation;
        simulation.loseDevice = true;
        SetGpuSimulation(simulation);
        DrawGpu([](Kit& kit) { DrawSolid(kit, 0x0000FF); });
        EXPECT_TRUE(renderer->IsLost());
        renderer->RenderStart();
        EXPECT_NE(std::string::npos,
                  renderer->GetErrorText().find("vordane::CGpuRenderer::RenderStart()"));
        EXPECT_TRUE(renderer->ChangeMode(window, ISurface::PIXEL_BITS_24, true))
            << "cannot reset while the cause lasts";
        EXPECT_NE(std::string::npos,
                  renderer->GetErrorText().find("vordane::CGpuRenderer::DeviceReset()"));

        SetGpuSimulation(GpuSimulation());
        if (modeChangeBetween) {
            EXPECT_FALSE(renderer->ChangeMode(window, ISurface::PIXEL_BITS_24, true));
        }
        DrawGpu([](Kit& kit) { DrawSolid(kit, 0x00FF00); });
        EXPECT_FALSE(renderer->IsLost());
        EXPECT_EQ(0x00FF00u, PixelAt(*Screen(), 2, 2) & 0xFFFFFF);
    }
}

} // namespace
} // namespace vordane
