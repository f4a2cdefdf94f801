/*
 * Checks that the facade tries its registered renderers in order, keeps the first whose start-up
 * succeeds, and forwards drawing calls and factory lookups to it. With no renderer active, it
 * answers with zeros and nulls. A fake renderer counts its Init and RenderStart calls, so each
 * test can see which back end was touched. The null renderer's lent render target and the two
 * factories are covered as well. Throughout, false from Register and Init means success.
 */
#include <memory>

#include <gtest/gtest.h>

#include "classes/common/graphics/CGraphicsRenderer.h"
#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "tests/graphics/SurfaceFixtures.h"

namespace vordane {
namespace {

// A renderer whose start-up succeeds or fails as told, counting what reaches it.
class CFakeRenderer : public CNullRenderer {
public:
    // Sizing its own surface to 320 x 200 gives the facade a width to forward once this renderer
    // is the active one.
    explicit CFakeRenderer(bool fails) : m_fails(fails) { CSurface::Init(320, 200, PIXEL_BITS_32, 0); }
    bool Init(platform::HWND) override
    {
        ++inits;
        // Returns the flag as is: true reports a failed start-up, so MakeTriple(true) builds a
        // back end the facade skips.
        return m_fails;
    }
    void RenderStart() override { ++starts; }

    int inits = 0;
    int starts = 0;

private:
    bool m_fails;
};

// Holds the three objects Register takes together; the layer factory is built around the same
// renderer, so its layers draw into that renderer's target.
struct Triple {
    std::shared_ptr<CFakeRenderer> renderer;
    std::shared_ptr<ILayerFactory> layers;
    std::shared_ptr<ISurfaceFactory> surfaces;
};

Triple MakeTriple(bool fails)
{
    auto renderer = std::make_shared<CFakeRenderer>(fails);
    return {renderer, std::make_shared<CLayerFactory>(renderer), std::make_shared<CSurfaceFactory>()};
}

TEST(CGraphicsRenderer, FirstRendererThatStartsWins)
{
    CGraphicsRenderer facade;
    const Triple gpu = MakeTriple(true), gdi = MakeTriple(false);
    ASSERT_FALSE(facade.Register(gpu.renderer, gpu.layers, gpu.surfaces));
    ASSERT_FALSE(facade.Register(gdi.renderer, gdi.layers, gdi.surfaces));
    EXPECT_FALSE(facade.Init(nullptr));
    // The first registered renderer failed, so index 1 is the one that started.
    EXPECT_EQ(1, facade.GetActiveIndex());
    EXPECT_EQ(gdi.renderer, facade.GetRenderer());
    EXPECT_EQ(gdi.layers, facade.GetLayerFactory());
    EXPECT_EQ(gdi.surfaces, facade.GetSurfaceFactory());
    EXPECT_EQ(320, facade.GetWidth());
    facade.RenderStart();
    EXPECT_EQ(1, gdi.renderer->starts);
    // RenderStart reaches only the active renderer, never the one that failed.
    EXPECT_EQ(0, gpu.renderer->starts);
}

TEST(CGraphicsRenderer, LaterRenderersAreNeverStarted)
{
    CGraphicsRenderer facade;
    const Triple gpu = MakeTriple(false), gdi = MakeTriple(false);
    facade.Register(gpu.renderer, gpu.layers, gpu.surfaces);
    facade.Register(gdi.renderer, gdi.layers, gdi.surfaces);
    EXPECT_FALSE(facade.Init(nullptr));
    EXPECT_EQ(0, facade.GetActiveIndex());
    // Once the first renderer starts, Init stops and never calls the second one.
    EXPECT_EQ(0, gdi.renderer->inits);
}

TEST(CGraphicsRenderer, RegistrationRules)
{
    CGraphicsRenderer facade;
    const Triple a = MakeTriple(false), b = MakeTriple(false);
    // Register refuses any null part by answering true.
    EXPECT_TRUE(facade.Register(nullptr, a.layers, a.surfaces));
    EXPECT_TRUE(facade.Register(a.renderer, nullptr, a.surfaces));
    EXPECT_TRUE(facade.Register(a.renderer, a.layers, nullptr));
    EXPECT_FALSE(facade.Register(a.renderer, a.layers, a.surfaces));
    EXPECT_FALSE(facade.Register(a.renderer, b.layers, b.surfaces));  // same renderer again
    EXPECT_FALSE(facade.Init(nullptr));
    EXPECT_EQ(a.layers, facade.GetLayerFactory());  // its first factories stay
    EXPECT_EQ(a.surfaces, facade.GetSurfaceFactory());
}

TEST(CGraphicsRenderer, InactiveFacadeDoesNothing)
{
    CGraphicsRenderer facade;
    EXPECT_EQ(-1, facade.GetActiveIndex());
    // Init fails both with nothing registered and when every registered renderer fails to start.
    EXPECT_TRUE(facade.Init(nullptr));  // nothing registered
    const Triple failing = MakeTriple(true);
    facade.Register(failing.renderer, failing.layers, failing.surfaces);
    EXPECT_TRUE(facade.Init(nullptr));
    EXPECT_EQ(-1, facade.GetActiveIndex());
    EXPECT_EQ(0, facade.GetWidth());
    EXPECT_EQ(0, facade.GetHeight());
    EXPECT_EQ(nullptr, facade.GetRenderTarget());
    EXPECT_EQ(nullptr, facade.GetRenderer());
    EXPECT_EQ(nullptr, facade.GetLayerFactory());
    // These calls must be harmless no-ops while no renderer is active.
    facade.RenderStart();
    facade.Clear();
    facade.Capture(std::make_shared<CSurface>());
    EXPECT_EQ(0, failing.renderer->starts);
}

TEST(CNullRenderer, LendsItsRenderTarget)
{
    CNullRenderer renderer;
    // Init succeeds even with a null window handle.
    EXPECT_FALSE(renderer.Init(platform::HWND(nullptr)));
    EXPECT_EQ(0, renderer.GetWidth());
    EXPECT_EQ(nullptr, renderer.GetRenderTarget());
    renderer.Clear();  // no target: nothing to clear

    auto surface = test::MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0xFFFFFFFF);
    renderer.SetRenderTarget(surface.get());
    EXPECT_EQ(surface.get(), renderer.GetRenderTarget());
    renderer.Clear();
    // Clear zeroes every pixel of the lent surface.
    EXPECT_EQ(0u, test::PixelAt(*surface, 1, 1));

    renderer.SetRenderTarget(&renderer);  // its own (empty) surface: no endless recursion
    renderer.Clear();
    renderer.SetRenderTarget(nullptr);
    EXPECT_EQ(nullptr, renderer.GetRenderTarget());
}

TEST(CSurfaceFactory, MakesEmptyMemorySurfaces)
{
    CSurfaceFactory factory;
    auto s = factory.Create();
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<CSurface>(s));
    EXPECT_EQ(0, s->GetWidth());
    EXPECT_EQ(ISurface::PIXEL_BITS_32, s->GetPixelBits());
    // Each Create call returns a new surface.
    EXPECT_NE(s, factory.Create());
}

TEST(CLayerFactory, MakesSoftwareLayersBoundToItsRenderer)
{
    auto renderer = std::make_shared<CNullRenderer>();
    auto target = test::MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0);
    renderer->SetRenderTarget(target.get());
    CLayerFactory factory(renderer);
    auto layer = factory.Create();
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<CLayer>(layer));
    // A 24-bit layer at full opacity is copied unchanged, so the target pixel holds the source
    // value.
    layer->SetImage(test::MakeSurface(1, 1, ISurface::PIXEL_BITS_24, 0x00ABCDEF));
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(0x00ABCDEFu, test::PixelAt(*target, 0, 0));  // drawn into the renderer's target
}

} // namespace
} // namespace vordane
