// The pixel edits of [lyedit] over a 4096 x 4096 picture of 32-bit pixels (64 MiB): each mode as
// the engine does it now, row by row (EditPixels), beside the loop it replaced, which asked the
// surface for its width at every pixel, and beside a plain copy of the same bytes, the unit the
// work budget counts in. Bytes processed per second are reported.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/PixelOperations.h"

namespace vordane {
namespace {

constexpr int32_t kSide = 4096;

std::shared_ptr<CSurface> Noise(ISurface::PIXEL_BITS bits)
{
    auto image = std::make_shared<CSurface>();
    image->Init(kSide, kSide, bits, 0);
    std::mt19937 random(7);
    for (int32_t y = 0; y < kSide; ++y) {
        uint8_t* row = image->GetLine(y);
        for (int32_t i = 0; i < kSide * image->GetBytesPerPixel(); ++i)
            row[i] = uint8_t(random());
    }
    return image;
}

// The edit as it was: a loop over the pixels of each row that reads the surface's width for
// every pixel, and over the channels of each pixel.
void EditPixelsPerPixel(ISurface& image, PIXEL_EDIT mode, uint32_t color)
{
    const uint32_t colorBytes[4] = {color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu, color >> 24};
    const int32_t bytesPerPixel = image.GetBytesPerPixel();
    const int32_t channels = bytesPerPixel == 1 ? 1 : (mode == PIXEL_EDIT_ADD ? 4 : 3);
    image.Lock();
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        uint8_t* row = image.GetLine(y);
        if (!row)
            continue;
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            uint8_t* pixel = row + size_t(x) * size_t(bytesPerPixel);
            for (int32_t c = 0; c < channels; ++c) {
                const uint32_t value = pixel[c];
                switch (mode) {
                case PIXEL_EDIT_NEGATIVE:
                    pixel[c] = uint8_t(255u - value);
                    break;
                case PIXEL_EDIT_ADD:
                    pixel[c] = uint8_t(std::min(255u, value + colorBytes[c]));
                    break;
                case PIXEL_EDIT_MULTIPLY:
                    pixel[c] = uint8_t((value * colorBytes[c]) >> 8);
                    break;
                }
            }
        }
    }
    image.Unlock();
}

const char* const kModes[] = {"negative", "add", "multiply"};

// state.range(0): the edit; range(1): 0 the loop it replaced, 1 EditPixels.
void BM_EditPixels(benchmark::State& state)
{
    const auto mode = static_cast<PIXEL_EDIT>(state.range(0));
    const bool rows = state.range(1) != 0;
    const std::shared_ptr<CSurface> image = Noise(ISurface::PIXEL_BITS_32);
    for (auto _ : state) {
        if (rows)
            EditPixels(*image, mode, 0x80604020u);
        else
            EditPixelsPerPixel(*image, mode, 0x80604020u);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kModes[state.range(0)]) + (rows ? ", rows" : ", per pixel (before)"));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_EditPixels)
    ->ArgNames({"mode", "rows"})
    ->ArgsProduct({{PIXEL_EDIT_NEGATIVE, PIXEL_EDIT_ADD, PIXEL_EDIT_MULTIPLY}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same bytes copied: what a unit of work costs.
void BM_CopyPixels(benchmark::State& state)
{
    const std::shared_ptr<CSurface> from = Noise(ISurface::PIXEL_BITS_32);
    CSurface to;
    to.Init(kSide, kSide, ISurface::PIXEL_BITS_32, 0);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y)
            std::memcpy(to.GetLine(y), from->GetLine(y), size_t(kSide) * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_CopyPixels)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 picture turned by 30 degrees about its centre, blended into another of that size
// as [lyedit mode=blend] does. range(0): 1 when the layer, and with it its drawn copy, is made
// anew for every blend; 0 when it is kept and only blended.
void BM_BlendTurned(benchmark::State& state)
{
    const bool anew = state.range(0) != 0;
    const std::shared_ptr<CSurface> source = Noise(ISurface::PIXEL_BITS_32);
    CSurface target;
    target.Init(kSide, kSide, ISurface::PIXEL_BITS_32, 0);
    auto renderer = std::make_shared<CNullRenderer>();
    renderer->SetRenderTarget(&target);
    const auto turned = [&] {
        auto layer = std::make_shared<CLayer>(renderer);
        layer->SetImage(source);
        layer->SetAnchorX(kSide / 2);
        layer->SetAnchorY(kSide / 2);
        layer->SetX(kSide / 2);
        layer->SetY(kSide / 2);
        layer->SetRotate(30);
        return layer;
    };
    std::shared_ptr<CLayer> layer = turned();
    for (auto _ : state) {
        if (anew)
            layer = turned();
        layer->Draw(CMatrix2D(), 255.0f);
        benchmark::ClobberMemory();
    }
    state.SetLabel(anew ? "drawn copy made anew" : "drawn copy kept");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_BlendTurned)->ArgName("anew")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane
