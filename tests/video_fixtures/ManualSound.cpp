/*
 * Puts the platform's audio into a simulation mixed by hand at the given rate, opens the device
 * under it, and hands out the mix's left channel per Pull. Destruction drops the device first,
 * then restores the default simulation.
 */
#include "tests/video_fixtures/ManualSound.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"

namespace vordane::test {

ManualSound::ManualSound(uint32_t rate, bool fails) : m_rate(rate)
{
    platform::AudioSimulation simulation;
    simulation.manualMix = true;
    simulation.manualRate = rate;
    simulation.deviceFails = fails;
    platform::SetAudioSimulation(simulation);
    if (!fails && platform::AudioFailed(platform::OpenAudioDevice(m_device)))
        m_device.reset();
}

ManualSound::~ManualSound()
{
    m_device.reset();
    platform::SetAudioSimulation(platform::AudioSimulation());
}

std::vector<int16_t> ManualSound::Pull(uint32_t ms)
{
    // The 64-bit product keeps large ms from overflowing: 250 ms at 8000 Hz gives 2000 frames of
    // two interleaved samples, zero-filled so that no device means silence.
    const uint32_t frames = uint32_t(uint64_t(ms) * m_rate / 1000);
    std::vector<int16_t> both(2 * size_t(frames));
    if (m_device)
        m_device->MixAudio(both.data(), frames);
    std::vector<int16_t> left(frames);
    for (uint32_t i = 0; i < frames; ++i)
        left[i] = both[2 * size_t(i)];
    return left;
}

} // namespace vordane::test
