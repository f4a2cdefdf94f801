// What drawing a layer costs the software renderer, by how the layer is shown: n layers of the
// game's 1280 x 720 picture in a 1280 x 720 game, each plain, at half alpha, scaled by 150 %,
// turned by 30 degrees, or turning or growing without end (a looping [lytween] of rotate or of
// xscale). Every frame is composed anew, as when anything on the screen moves. The picture is
// opaque (a JPEG) or has an alpha channel (a PNG). Reports the time of a frame; its ratio to the
// plain rows is what a layer so shown is counted as in the area a slot's layers may draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/SlotGame.h"
#include "bench/engine/SoftwareStage.h"
#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "tests/image/ImageWriters.h"

namespace vordane::bench {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

enum SHOWN : int64_t {
    SHOWN_PLAIN = 0,
    SHOWN_HALF_ALPHA = 1,
    SHOWN_SCALED = 2,
    SHOWN_TURNED = 3,
    SHOWN_TURNING = 4,
    SHOWN_GROWING = 5,
};

const char* const kShownLabels[] = {"plain", "alpha 128", "scaled 150 %", "turned 30 degrees", "turning",
                                    "growing"};

// What makes a layer so shown, after its [lyc].
std::string Shown(SHOWN shown, const std::string& id)
{
    switch (shown) {
    case SHOWN_HALF_ALPHA:
        return "[lyprop id=" + id + " alpha=128]\n";
    case SHOWN_SCALED:
        return "[lyprop id=" + id + " xscale=150 yscale=150]\n";
    case SHOWN_TURNED:
        return "[lyprop id=" + id + " rotate=30]\n";
    case SHOWN_TURNING:
        return "[lytween id=" + id + " param=rotate from=0 to=360 time=4000 loop=-1]\n";
    case SHOWN_GROWING:
        return "[lytween id=" + id + " param=xscale from=100 to=150 time=4000 loop=-1]\n";
    case SHOWN_PLAIN:
        break;
    }
    return std::string();
}

// A picture of noise, opaque or with an alpha channel that is opaque but for its border.
std::string Picture(bool alpha)
{
    uint32_t seed = 1;
    const auto noise = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xFF;
    };
    if (!alpha) {
        std::vector<uint8_t> samples(size_t(kWidth) * kHeight * 3);
        for (uint8_t& sample : samples) {
            sample = uint8_t(noise());
        }
        const std::vector<uint8_t> bytes = test::WriteJpeg(kWidth, kHeight, 3, samples, 90);
        return std::string(bytes.begin(), bytes.end());
    }
    test::SPngPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.samples.resize(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < picture.samples.size(); ++i) {
        const size_t pixel = i / 4;
        const int32_t x = int32_t(pixel % kWidth);
        const int32_t y = int32_t(pixel / kWidth);
        const bool border = x < 16 || y < 16 || x >= kWidth - 16 || y >= kHeight - 16;
        picture.samples[i] = i % 4 == 3 ? (border ? 96 : 255) : noise();
    }
    const std::vector<uint8_t> bytes = test::WritePng(picture);
    return std::string(bytes.begin(), bytes.end());
}

class LayerDraw : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        const auto shown = static_cast<SHOWN>(state.range(0));
        const int64_t layers = state.range(1);
        const bool alpha = state.range(2) != 0;
        m_game = std::make_unique<CBenchGame>("layer-draw");
        const std::string file = alpha ? "bg.png" : "bg.jpg";
        m_game->Write(file, Picture(alpha));
        std::string script;
        for (int64_t i = 0; i < layers; ++i) {
            const std::string id = "l" + std::to_string(i);
            script += "[lyc id=" + id + " file=" + file + "]\n" + Shown(shown, id);
        }
        m_game->Write("main.iet", script + "[flip]\n[stop]\n");
        m_game->Boot();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetInt("ini.Width", kWidth);
        settings->SetInt("ini.Height", kHeight);
        m_game->m_engine = MakeSoftwareEngine(kWidth, kHeight, true);
        m_game->m_engine->Boot();
        for (int i = 0; i < 3 && m_game->m_engine->GetStatus() == CVordane::STATUS_RUN; ++i) {
            Frame();
        }
    }

    void TearDown(const benchmark::State&) override
    {
        m_game.reset();
        ClearTweenRegistry();
    }

    void Frame()
    {
        CFrameChanges::Mark();
        UpdateTweens(m_now);
        m_game->m_engine->Update(m_now);
        m_game->m_engine->Draw();
        m_now += 16;
    }

    std::unique_ptr<CBenchGame> m_game;
    uint32_t m_now = 0;
};

BENCHMARK_DEFINE_F(LayerDraw, Frame)(benchmark::State& state)
{
    const auto shown = static_cast<SHOWN>(state.range(0));
    state.SetLabel(std::to_string(state.range(1)) + " layers " + kShownLabels[shown] +
                   (state.range(2) != 0 ? ", with alpha" : ", opaque"));
    for (auto _ : state) {
        Frame();
    }
    state.counters["frames a second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_REGISTER_F(LayerDraw, Frame)
    ->ArgNames({"shown", "layers", "alpha"})
    ->ArgsProduct({benchmark::CreateDenseRange(SHOWN_PLAIN, SHOWN_GROWING, 1), {1, 8, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

} // namespace
} // namespace vordane::bench
