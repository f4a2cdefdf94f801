#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurface.h"

namespace vordane {
namespace {

// An image whose pixels are noise; alpha is opaque in the middle and fades to 0 at the edges,
// as in a character sprite or a glyph.
std::shared_ptr<CSurface> Image(int32_t width, int32_t height, ISurface::PIXEL_BITS bits,
                                uint32_t seed)
{
    auto image = std::make_shared<CSurface>();
    image->Init(width, height, bits, 0);
    std::mt19937 random(seed);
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
    return image;
}

struct Scene {
    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    std::shared_ptr<CSurface> screen = std::make_shared<CSurface>();
    CLayerSet root;
    std::shared_ptr<CLayer> turning;

    Scene()
    {
        screen->Init(1280, 720, ISurface::PIXEL_BITS_32, 0);
        renderer->SetRenderTarget(screen.get());
        Add("0", Image(1280, 720, ISurface::PIXEL_BITS_24, 1), 0, 0);
        Add("10", Image(480, 700, ISurface::PIXEL_BITS_32, 2), 120, 20);
        Add("11", Image(480, 700, ISurface::PIXEL_BITS_32, 3), 680, 20);
        turning = Add("12", Image(256, 256, ISurface::PIXEL_BITS_32, 4), 600, 200);
        turning->SetAnchorX(128);
        turning->SetAnchorY(128);
        turning->SetRotate(30);
        turning->SetXScale(0x18000);  // 1.5
        turning->SetYScale(0x18000);
        auto window = Add("20", Image(1200, 200, ISurface::PIXEL_BITS_32, 5), 40, 500);
        window->SetAlpha(128);
        // 400 glyphs in the message window, 20 lines of 20.
        for (int i = 0; i < 400; ++i)
            Add("30." + std::to_string(i), Image(24, 24, ISurface::PIXEL_BITS_32, 100 + i),
                60 + (i % 20) * 28, 180 + (i / 20) * 28);
        root.Flip();
    }

    std::shared_ptr<CLayer> Add(const std::string& path, std::shared_ptr<CSurface> image,
                                int32_t x, int32_t y)
    {
        auto layer = std::make_shared<CLayer>(renderer);
        layer->SetImage(std::move(image));
        layer->SetX(x);
        layer->SetY(y);
        root.SetChild(path, std::make_shared<CLayerSet>(std::shared_ptr<ILayer>(layer)));
        return layer;
    }

    void Frame()
    {
        root.Update(CMatrix2D(), 255.0f);
        root.Draw(CMatrix2D(), 255.0f);
    }
};

// One 1280x720 frame: opaque background, two large sprites with alpha, a half-transparent message
// window, 400 glyph-sized layers and one rotated, scaled layer whose transformed image is kept.
void BM_ComposeFrame(benchmark::State& state)
{
    Scene scene;
    scene.Frame();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.screen->GetLine(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMillisecond);

// The same while the rotated layer turns every frame, so its image is resampled each time.
void BM_ComposeFrameTurning(benchmark::State& state)
{
    Scene scene;
    int32_t degrees = 30;
    for (auto _ : state) {
        scene.turning->SetRotate(++degrees);
        scene.Frame();
        benchmark::DoNotOptimize(scene.screen->GetLine(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeFrameTurning)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
