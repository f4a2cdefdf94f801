#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/native/video/CVideo.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"
#include "platform/media/MediaGraph.h"

namespace {

using namespace vordane;

constexpr uint32_t kDeviceRate = 48000;
constexpr double kFrameSeconds = 1.0 / 60.0;

// The software renderer's frame without a window: 32-bit pixels in memory.
class MemoryScreen : public CSurface, public IGraphicsRenderer {
public:
    using CSurface::Init;
    bool Init(platform::HWND) override { return CSurface::Init(1280, 720, PIXEL_BITS_32, 0); }
    void RenderStart() override {}
    void RenderEnd() override {}
    void Clear() override { CSurface::Clear(); }
    int32_t GetWidth() const override { return CSurface::GetWidth(); }
    int32_t GetHeight() const override { return CSurface::GetHeight(); }
    ISurface* GetRenderTarget() override { return this; }
    void SetRenderTarget(ISurface*) override {}
    void Capture(std::shared_ptr<ISurface>) override {}
};

// The sound device mixed by hand, a frame (1/60 s) at a time, as its thread would.
class ManualDevice {
public:
    ManualDevice() : m_mix(2 * kDeviceRate / 60)
    {
        platform::AudioSimulation simulation;
        simulation.manualMix = true;
        simulation.manualRate = kDeviceRate;
        platform::SetAudioSimulation(simulation);
        platform::OpenAudioDevice(m_device);
    }
    ~ManualDevice()
    {
        m_device.reset();
        platform::SetAudioSimulation(platform::AudioSimulation());
    }
    void PlayOneFrame()
    {
        if (m_device)
            m_device->MixAudio(m_mix.data(), kDeviceRate / 60);
    }

private:
    std::shared_ptr<platform::AudioDevice> m_device;
    std::vector<int16_t> m_mix;
};

// The share of one frame's time (1/60 s) the timed work took, in percent.
void ReportShare(benchmark::State& state, double seconds)
{
    state.counters["frame_percent"] = 100.0 * seconds / (double(state.iterations()) * kFrameSeconds);
}

// One engine frame of a playing 1280 x 720 clip of 30 pictures a second with 48 kHz stereo sound:
// the video player's update (sound refill, the pictures due decoded) and its draw (a new picture
// converted straight into the layer's surface, then drawn into the cleared frame), as the stage
// runs them. The counter frame_percent is the goal's measure: the share of the frame's 1/60 s.
void BM_DecodeAndPresent720p30(benchmark::State& state)
{
    ManualDevice sound;
    auto screen = std::make_shared<MemoryScreen>();
    screen->Init(nullptr);
    CVideo video(nullptr, screen, std::make_shared<CLayerFactory>(screen), std::make_shared<CSurfaceFactory>());
    double seconds = 0.0;
    for (auto _ : state) {
        if (!video.IsPlaying() && video.Open(VORDANE_BENCH_CLIP)) {
            state.SkipWithError("the clip does not open");
            return;
        }
        sound.PlayOneFrame();
        const auto start = std::chrono::steady_clock::now();
        video.Update();
        screen->Clear();
        video.Draw();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        seconds += spent.count();
    }
    ReportShare(state, seconds);
}
BENCHMARK(BM_DecodeAndPresent720p30)->UseManualTime()->Unit(benchmark::kMillisecond);

// The decoding alone: the media graph's update, without converting or drawing the pictures.
void BM_Decode720p30(benchmark::State& state)
{
    ManualDevice sound;
    std::unique_ptr<platform::MediaGraph> graph;
    double seconds = 0.0;
    for (auto _ : state) {
        int32_t event = 0;
        if (!graph || !platform::MediaFailed(graph->GetEvent(&event))) {
            graph = std::make_unique<platform::MediaGraph>();
            if (platform::MediaFailed(graph->RenderFile(VORDANE_BENCH_CLIP)) || platform::MediaFailed(graph->Run())) {
                state.SkipWithError("the clip does not open");
                return;
            }
        }
        sound.PlayOneFrame();
        const auto start = std::chrono::steady_clock::now();
        graph->Update();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        seconds += spent.count();
    }
    ReportShare(state, seconds);
}
BENCHMARK(BM_Decode720p30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
