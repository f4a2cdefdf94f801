/*
 * Shared setup for the GPU tests: each test gets a registered window class, a window, a started
 * CGpuRenderer with GPU surface and layer factories, and default GPU simulation. A scene is a
 * function over a Kit of factories, renderer and size. DrawGpu runs it in one GPU frame and
 * returns the captured screen, DrawSoftware runs it on an in-memory 32-bit renderer, and Compare
 * checks the two per channel within a tolerance. TearDown releases layers, surfaces and renderer
 * before destroying windows, then sets simulation and rasteriser back to their defaults.
 */
#include "tests/native_gpu/GpuFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/window/Window.h"

namespace vordane::test {

using namespace platform;

namespace {

// One class name serves registration in SetUp, every CreateWindow, and unregistration in TearDown.
const char* const kClass = "GpuTest";

LRESULT Procedure(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The software screen as the stage sees it: the renderer is its own 32-bit frame, and a null
// render target returns to it.
class CMemoryScreen : public CNullRenderer {
public:
    // The renderer is its own surface, cleared to zero and set as its own render target, so scenes
    // draw into memory that DrawSoftware then copies.
    CMemoryScreen(int32_t width, int32_t height)
    {
        CSurface::Init(width, height, PIXEL_BITS_32, 0);
        CSurface::Clear();
        CNullRenderer::SetRenderTarget(this);
    }
    void SetRenderTarget(ISurface* surface) override
    {
        // A null target maps back to this screen, so drawing after a render target ends still
        // reaches the frame.
        CNullRenderer::SetRenderTarget(surface ? surface : this);
    }
};

} // namespace

// Init returning false means success. Each pixel's value is written low byte first over
// GetBytesPerPixel bytes, so at 24 bits 0xFF0000 is stored as 00, 00, FF. The loop stops at the
// first row that cannot be reached, as on an empty or render-target surface, leaving the image as
// Init made it.
std::shared_ptr<ISurface> MakeImage(ISurfaceFactory& factory, int32_t width, int32_t height,
                                    ISurface::PIXEL_BITS bits, const PixelFunction& pixel)
{
    std::shared_ptr<ISurface> image = factory.Create();
    EXPECT_FALSE(image->Init(width, height, bits, 0));
    image->Lock();
    const int32_t bpp = image->GetBytesPerPixel();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetLine(y);
        if (!row)
            break;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t value = pixel(x, y);
            for (int32_t k = 0; k < bpp; ++k)
                row[x * bpp + k] = uint8_t(value >> (8 * k));
        }
    }
    image->Unlock();
    return image;
}

std::shared_ptr<ISurface> MakeSolid(ISurfaceFactory& factory, int32_t width, int32_t height,
                                    ISurface::PIXEL_BITS bits, uint32_t value)
{
    return MakeImage(factory, width, height, bits, [value](int32_t, int32_t) { return value; });
}

std::shared_ptr<ILayer> MakeLayer(Kit& kit, std::shared_ptr<ISurface> image)
{
    std::shared_ptr<ILayer> layer = kit.layers.Create();
    layer->SetImage(std::move(image));
    return layer;
}

// The scene's factories and Kit end inside the inner block, before the frame is read. Each 32-bit
// row (width × 4 bytes) is then copied into a separate surface that outlives the renderer.
std::shared_ptr<CSurface> DrawSoftware(const Scene& scene, int32_t width, int32_t height)
{
    auto renderer = std::make_shared<CMemoryScreen>(width, height);
    {
        CLayerFactory layers(renderer);
        CSurfaceFactory surfaces;
        Kit kit{layers, surfaces, *renderer, width, height};
        scene(kit);
    }
    auto screen = std::make_shared<CSurface>();
    screen->Init(width, height, ISurface::PIXEL_BITS_32, 0);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(screen->GetLine(y), renderer->GetLine(y), size_t(width) * 4);
    return screen;
}

uint32_t PixelAt(ISurface& surface, int32_t x, int32_t y)
{
    // The lock is needed because an unlocked GetPixel cannot reach the pixel and returns all ones.
    surface.Lock();
    const uint32_t value = surface.GetPixel(CPoint(x, y));
    surface.Unlock();
    return value;
}

// Stops at the first failing pixel and reports its position with both RGB values; sizes are
// checked first and alpha is never compared. For each of the three low channels, the allowed range
// is the expected value, widened with neighbourhood to the lowest and highest of that channel over
// the expected 3×3 block clipped at the edges, plus or minus tolerance. With expected 0x10,
// neighbours down to 0x00 and up to 0x40, and tolerance 2, any value from 0 to 0x42 passes.
std::string Compare(ISurface& expected, ISurface& actual, int tolerance, bool neighbourhood)
{
    if (expected.GetWidth() != actual.GetWidth() || expected.GetHeight() != actual.GetHeight())
        return "sizes differ";
    const int32_t width = expected.GetWidth();
    const int32_t height = expected.GetHeight();
    expected.Lock();
    actual.Lock();
    std::string failure;
    for (int32_t y = 0; y < height && failure.empty(); ++y) {
        for (int32_t x = 0; x < width && failure.empty(); ++x) {
            const uint32_t e = expected.GetPixel(CPoint(x, y));
            const uint32_t a = actual.GetPixel(CPoint(x, y));
            bool pass = true;
            for (int k = 0; k < 3 && pass; ++k) {
                const int ev = int(e >> (8 * k) & 0xFF);
                const int av = int(a >> (8 * k) & 0xFF);
                int low = ev;
                int high = ev;
                if (neighbourhood) {
                    for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                        for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1);
                             ++nx) {
                            const int n = int(expected.GetPixel(CPoint(nx, ny)) >> (8 * k) & 0xFF);
                            low = std::min(low, n);
                            high = std::max(high, n);
                        }
                }
                pass = av >= low - tolerance && av <= high + tolerance;
            }
            if (!pass) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): expected %06X, got %06X", x, y,
                              e & 0xFFFFFFu, a & 0xFFFFFFu);
                failure = text;
            }
        }
    }
    actual.Unlock();
    expected.Unlock();
    return failure;
}

void GpuTest::SetUp()
{
    // Clearing any simulation from an earlier test keeps its loss or failures from reaching this
    // one.
    SetGpuSimulation(GpuSimulation());
    // The GPU renderer is tested wherever GL comes from, Mesa's llvmpipe included.
    SetGpuRasteriser(GPURASTERISER_HARDWARE);
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = kClass;
    // RegisterClass returns false on success here; the class must exist before StartRenderer makes
    // its window.
    ASSERT_FALSE(RegisterClass(windowClass));
    StartRenderer(64, 48);
}

void GpuTest::TearDown()
{
    // Everything made on the device goes before its window.
    layers.reset();
    surfaces.reset();
    renderer.reset();
    for (HWND hwnd : windows)
        DestroyWindow(hwnd);
    windows.clear();
    UnregisterClass(kClass);
    // Sets process-wide state back so that the tests that follow start from the defaults.
    SetGpuSimulation(GpuSimulation());
    SetGpuRasteriser(GPURASTERISER_DETECT);
}

HWND GpuTest::MakeWindow(int32_t width, int32_t height)
{
    // A popup window at the origin with the given client size, kept in windows so that TearDown
    // destroys it.
    const HWND hwnd = CreateWindow(kClass, "gpu", WS_POPUP, 0, 0, width, height, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    windows.push_back(hwnd);
    return hwnd;
}

void GpuTest::StartRenderer(int32_t width, int32_t height)
{
    // The old factories and renderer go before the new ones are made; the old window stays until
    // TearDown. Init returning false means success, and both factories are bound to this renderer.
    layers.reset();
    surfaces.reset();
    renderer.reset();
    window = MakeWindow(width, height);
    renderer = std::make_shared<CGpuRenderer>();
    ASSERT_FALSE(renderer->Init(window)) << renderer->GetErrorText();
    surfaces = std::make_shared<CGpuSurfaceFactory>(renderer);
    layers = std::make_shared<CGpuLayerFactory>(renderer);
}

std::shared_ptr<CSurface> GpuTest::Screen()
{
    auto screen = std::make_shared<CSurface>();
    // Capture resizes the given surface to the back buffer's size and 24-bit format, so it starts
    // empty.
    renderer->Capture(screen);
    return screen;
}

std::shared_ptr<CSurface> GpuTest::DrawGpu(const Scene& scene)
{
    Kit kit{*layers, *surfaces, *renderer, renderer->GetWidth(), renderer->GetHeight()};
    // The capture follows RenderEnd, so it reads the presented frame that the back buffer keeps.
    renderer->RenderStart();
    renderer->Clear();
    scene(kit);
    renderer->RenderEnd();
    return Screen();
}

void GpuTest::ExpectSameAsSoftware(const Scene& scene, int tolerance, bool neighbourhood)
{
    // The software reference is drawn at the renderer's current size, so the two sizes match; an
    // empty string from Compare means every pixel passed.
    const std::shared_ptr<CSurface> expected =
        DrawSoftware(scene, renderer->GetWidth(), renderer->GetHeight());
    const std::shared_ptr<CSurface> actual = DrawGpu(scene);
    EXPECT_EQ("", Compare(*expected, *actual, tolerance, neighbourhood));
}

} // namespace vordane::test
