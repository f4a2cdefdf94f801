#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/ILayerInput.h"
#include "classes/native/gpu/CGpuLayerFactory.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "classes/native/gpu/CGpuSurfaceFactory.h"
#include "classes/native/graphics/CGdiRenderer.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/window/Window.h"

namespace vordane {
namespace {

using namespace platform;

// Headless unless the caller chose a video driver.
const int g_driver = setenv("SDL_VIDEODRIVER", "offscreen", 0);
// The GPU renderer is measured wherever GL comes from, Mesa's llvmpipe included.
const bool g_rasteriser = (SetGpuRasteriser(GPURASTERISER_HARDWARE), true);

LRESULT Procedure(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A 1280x720 window of our own for one benchmark.
class CBenchWindow {
public:
    CBenchWindow()
    {
        WNDCLASS windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = "FrameBench";
        RegisterClass(windowClass);
        hwnd = CreateWindow("FrameBench", "bench", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr);
    }
    ~CBenchWindow()
    {
        DestroyWindow(hwnd);
        UnregisterClass("FrameBench");
    }
    HWND hwnd;
};

// Noise with alpha opaque in the middle, fading to 0 at the edges, as in a sprite or a glyph;
// made by the renderer's own surface factory.
std::shared_ptr<ISurface> Image(ISurfaceFactory& factory, int32_t width, int32_t height,
                                ISurface::PIXEL_BITS bits, uint32_t seed)
{
    std::shared_ptr<ISurface> image = factory.Create();
    image->Init(width, height, bits, 0);
    std::mt19937 random(seed);
    image->Lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetLine(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t noise = random();
            const int32_t edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            const uint32_t alpha = edge >= 8 ? 255u : uint32_t(edge * 32);
            const uint32_t pixel = (noise & 0x00FFFFFF) | alpha << 24;
            for (int k = 0; k < 4; ++k)
                row[x * 4 + k] = uint8_t(pixel >> (8 * k));
        }
    }
    image->Unlock();
    return image;
}

// The software graphics frame: an opaque background, two large 32-bit sprites with alpha, a
// half-transparent message window, 400 glyph-sized layers and one rotated, scaled layer.
struct Scene {
    std::shared_ptr<IGraphicsRenderer> renderer;
    std::shared_ptr<ILayerFactory> layers;
    std::shared_ptr<ISurfaceFactory> surfaces;
    CLayerSet root;
    std::shared_ptr<ILayer> turning;

    Scene(std::shared_ptr<IGraphicsRenderer> r, std::shared_ptr<ILayerFactory> l,
          std::shared_ptr<ISurfaceFactory> s)
        : renderer(std::move(r)), layers(std::move(l)), surfaces(std::move(s))
    {
        ISurfaceFactory& f = *surfaces;
        Add("0", Image(f, 1280, 720, ISurface::PIXEL_BITS_24, 1), 0, 0);
        Add("10", Image(f, 480, 700, ISurface::PIXEL_BITS_32, 2), 120, 20);
        Add("11", Image(f, 480, 700, ISurface::PIXEL_BITS_32, 3), 680, 20);
        turning = Add("12", Image(f, 256, 256, ISurface::PIXEL_BITS_32, 4), 600, 200);
        turning->SetAnchorX(128);
        turning->SetAnchorY(128);
        turning->SetRotate(30);
        turning->SetXScale(0x18000);
        turning->SetYScale(0x18000);
        Add("20", Image(f, 1200, 200, ISurface::PIXEL_BITS_32, 5), 40, 500)->SetAlpha(128);
        for (int i = 0; i < 400; ++i)
            Add("30." + std::to_string(i), Image(f, 24, 24, ISurface::PIXEL_BITS_32, 100 + i),
                60 + (i % 20) * 28, 180 + (i / 20) * 28);
        root.Flip();
    }

    std::shared_ptr<ILayer> Add(const std::string& path, std::shared_ptr<ISurface> image,
                                int32_t x, int32_t y)
    {
        std::shared_ptr<ILayer> layer = layers->Create();
        layer->SetImage(std::move(image));
        layer->SetX(x);
        layer->SetY(y);
        root.SetChild(path, std::make_shared<CLayerSet>(layer));
        return layer;
    }

    // A whole frame as the stage draws it, presented in the window (the GPU renderer returns
    // once the frame is drawn).
    void Frame()
    {
        renderer->RenderStart();
        root.Update(CMatrix2D(), 255.0f);
        root.Draw(CMatrix2D(), 255.0f);
        renderer->RenderEnd();
    }
};

// The first frames send every texture, and software GL compiles each new combination of
// states once, which takes long: they are not timed. When turning, the rotated layer turns by
// a degree every frame (the software path then resamples its image every frame).
void Run(benchmark::State& state, Scene& scene, bool turn)
{
    int32_t degrees = 30;
    for (int i = 0; i < 3; ++i) {
        scene.turning->SetRotate(++degrees);
        scene.Frame();
    }
    for (auto _ : state) {
        if (turn)
            scene.turning->SetRotate(++degrees);
        scene.Frame();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SoftwareFrame(benchmark::State& state)
{
    CBenchWindow window;
    auto renderer = std::make_shared<CGdiRenderer>();
    renderer->Init(window.hwnd);
    {
        Scene scene(renderer, std::make_shared<CLayerFactory>(renderer),
                    std::make_shared<CSurfaceFactory>());
        Run(state, scene, state.range(0) != 0);
    }
}
BENCHMARK(BM_SoftwareFrame)
    ->ArgName("turning")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_GpuFrame(benchmark::State& state)
{
    CBenchWindow window;
    auto renderer = std::make_shared<CGpuRenderer>();
    if (renderer->Init(window.hwnd)) {
        state.SkipWithError(renderer->GetErrorText().c_str());
        return;
    }
    {
        Scene scene(renderer, std::make_shared<CGpuLayerFactory>(renderer),
                    std::make_shared<CGpuSurfaceFactory>(renderer));
        Run(state, scene, state.range(0) != 0);
    }
}
BENCHMARK(BM_GpuFrame)
    ->ArgName("turning")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The mouse over a layer of 2048 x 2048 that listens for it: every frame hit-tests its image,
// which reads the texture's pixels. Compared with the same layer not listening.
void BM_GpuFrameUnderTheMouse(benchmark::State& state)
{
    struct Mouse : ILayerInput {
        bool IsDecide(int) override { return false; }
        bool IsDownEdge(int) override { return false; }
        bool IsDown(int) override { return false; }
        CPoint GetMousePoint() override { return CPoint(640, 360); }
        CPoint GetClientMousePoint() override { return CPoint(640, 360); }
    } mouse;
    ILayerInput::SetInstance(&mouse);
    CBenchWindow window;
    auto renderer = std::make_shared<CGpuRenderer>();
    if (renderer->Init(window.hwnd)) {
        ILayerInput::SetInstance(nullptr);
        state.SkipWithError(renderer->GetErrorText().c_str());
        return;
    }
    {
        Scene scene(renderer, std::make_shared<CGpuLayerFactory>(renderer),
                    std::make_shared<CGpuSurfaceFactory>(renderer));
        std::shared_ptr<ILayer> big =
            scene.Add("40", Image(*scene.surfaces, 2048, 2048, ISurface::PIXEL_BITS_32, 6), -384, -664);
        big->SetAlpha(64);
        if (state.range(0) != 0)
            big->SetEventHandler(ILayer::EVENT_ROLLOVER, [] {});
        scene.root.Flip();
        Run(state, scene, false);
    }
    ILayerInput::SetInstance(nullptr);
}
BENCHMARK(BM_GpuFrameUnderTheMouse)
    ->ArgName("listening")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
