#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "classes/common/sound/CVorbis.h"
#include "classes/native/sound/CSoundPlayer.h"
#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"
#include "tests/image/MemoryFile.h"
#include "tests/sound/SoundWriters.h"

namespace {

using namespace vordane;

constexpr int kSounds = 16;
constexpr uint32_t kDeviceRate = 48000;
constexpr int kAudioSeconds = 10;

// The device mixed by hand, as its thread would, a frame (1/60 s) at a time.
std::shared_ptr<platform::AudioDevice> OpenManualDevice()
{
    platform::AudioSimulation simulation;
    simulation.manualMix = true;
    simulation.manualRate = kDeviceRate;
    platform::SetAudioSimulation(simulation);
    std::shared_ptr<platform::AudioDevice> device;
    platform::OpenAudioDevice(device);
    return device;
}

// The processor time spent per second of audio, in percent of one core.
void ReportShare(benchmark::State& state, std::clock_t cpuStart)
{
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.counters["cpu_percent"] = 100.0 * cpuSeconds / (double(state.iterations()) * kAudioSeconds);
}

// Sixteen 44.1 kHz stereo Vorbis files of 4 s, each its own tone.
const std::vector<std::vector<uint8_t>>& MusicFiles()
{
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> made;
        for (int i = 0; i < kSounds; ++i)
            made.push_back(test::EncodeOgg(44100, 2, test::Sine(44100, 2, 44100 * 4, 220.0 + 37 * i, 0.05), 0.4f));
        return made;
    }();
    return files;
}

// Plays 10 s of audio: 16 streamed, looping Vorbis sounds refilled on every frame's update and
// mixed into the device. The counter cpu_percent is the goal's measure:
// processor time per second of audio, in percent of one core.
void BM_Mix16StreamedVorbis(benchmark::State& state)
{
    const std::shared_ptr<platform::AudioDevice> device = OpenManualDevice();
    std::vector<std::unique_ptr<CSoundPlayer>> players;
    for (const auto& bytes : MusicFiles()) {
        auto sound = std::make_shared<CVorbis>();
        sound->Open(std::make_shared<test::CMemoryFile>(bytes, "music.ogg"));
        auto player = std::make_unique<CSoundPlayer>(nullptr);
        player->Open(sound, false);
        player->SetVolume(300);
        players.push_back(std::move(player));
    }
    std::vector<int16_t> out(2 * kDeviceRate / 60);
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        for (auto& player : players)
            player->Play(true);
        for (int frame = 0; frame < 60 * kAudioSeconds; ++frame) {
            device->MixAudio(out.data(), kDeviceRate / 60);
            for (auto& player : players)
                player->Update();
        }
        benchmark::DoNotOptimize(out.data());
        for (auto& player : players)
            player->Stop();
    }
    ReportShare(state, cpuStart);
    players.clear();
    platform::SetAudioSimulation(platform::AudioSimulation());
}
BENCHMARK(BM_Mix16StreamedVorbis)->Unit(benchmark::kMillisecond);

// The mix alone: 16 looping 44.1 kHz stereo buffers resampled to 48 kHz for 10 s.
void BM_MixOnly16Buffers(benchmark::State& state)
{
    const std::shared_ptr<platform::AudioDevice> device = OpenManualDevice();
    platform::AudioFormat format;
    format.samplesPerSec = 44100;
    format.bitsPerSample = 16;
    format.channels = 2;
    std::vector<std::shared_ptr<platform::AudioBuffer>> buffers(kSounds);
    for (auto& buffer : buffers) {
        device->CreateBuffer(format, 44100 * 4 * 2, buffer);
        buffer->SetVolume(-1000);
        buffer->Play(platform::AUDIOPLAY_LOOPING);
    }
    std::vector<int16_t> out(2 * kDeviceRate / 60);
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        for (int frame = 0; frame < 60 * kAudioSeconds; ++frame)
            device->MixAudio(out.data(), kDeviceRate / 60);
        benchmark::DoNotOptimize(out.data());
    }
    ReportShare(state, cpuStart);
    buffers.clear();
    platform::SetAudioSimulation(platform::AudioSimulation());
}
BENCHMARK(BM_MixOnly16Buffers)->Unit(benchmark::kMillisecond);

} // namespace
