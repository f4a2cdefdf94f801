/*
 * Implements the sound test helpers: a temporary game directory that relative file names resolve
 * against, a hand-mixed device set up through the platform audio simulation, PCM and signal
 * builders, and fake sources and players. GameDir and ManualMixer each change a process-wide
 * platform setting in their constructor and put the default back in their destructor, so their
 * lifetimes bound those settings. FakeSound serves bytes from memory with scripted failures.
 * FakePlayer changes state only when told, and FakePlayerFactory remembers each player it hands
 * out.
 */
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/audio/AudioSimulation.h"
#include "platform/os/Path.h"
#include "tests/sound/SoundWriters.h"

namespace vordane::soundtest {

GameDir::GameDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vordane-sound-XXXXXX").string();
    // mkdtemp replaces the Xs in place and returns null on failure, leaving m_path empty so the
    // expectation fails. The base directory is set either way.
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
    EXPECT_FALSE(m_path.empty());
    platform::SetBaseDirectory(m_path);
}

GameDir::~GameDir()
{
    // The base directory is cleared before the files are removed. The error_code overload keeps a
    // failed removal from throwing.
    platform::SetBaseDirectory(std::string());
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

void GameDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::string native = name;
    // Backslashes become slashes, so se\rain_a.wav is written under the directory as
    // se/rain_a.wav. WriteBytes creates se.
    std::replace(native.begin(), native.end(), '\\', '/');
    EXPECT_FALSE(test::WriteBytes(m_path + "/" + native, bytes)) << name;
}

ManualMixer::ManualMixer(uint32_t rate)
{
    platform::AudioSimulation simulation;
    simulation.manualMix = true;
    simulation.manualRate = rate;
    // The simulation is set before OpenAudioDevice, so the device opened here mixes only when
    // pulled, at rate.
    platform::SetAudioSimulation(simulation);
    EXPECT_EQ(platform::OpenAudioDevice(m_device), platform::AUDIO_OK);
    EXPECT_EQ(m_device->GetRate(), rate) << "a device of an earlier test is still open";
}

ManualMixer::~ManualMixer()
{
    // The device is released before the default simulation is restored.
    m_device.reset();
    platform::SetAudioSimulation(platform::AudioSimulation());
}

std::vector<int16_t> ManualMixer::Pull(uint32_t frames)
{
    // out holds frames × 2 samples, left and right interleaved, all zero before MixAudio writes
    // into it.
    std::vector<int16_t> out(2 * size_t(frames));
    m_device->MixAudio(out.data(), frames);
    return out;
}

std::vector<int16_t> ManualMixer::PullLeft(uint32_t frames)
{
    const std::vector<int16_t> both = Pull(frames);
    std::vector<int16_t> left(frames);
    for (uint32_t i = 0; i < frames; ++i)
        left[i] = both[2 * i];
    return left;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Written little-endian: -2 is 0xFFFE, stored as FE then FF.
        bytes[2 * i] = uint8_t(uint16_t(samples[i]));
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

std::vector<uint8_t> ReadAll(ISound& sound, uint32_t piece)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        const int32_t read = sound.Read(buffer.data(), piece);
        EXPECT_GE(read, 0);
        EXPECT_LE(read, int32_t(piece));
        // Stops at the first read of 0 or less; a negative read also fails the expectation.
        if (read <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + read);
    }
    return out;
}

std::vector<int16_t> Signal(uint32_t frames, int16_t start)
{
    std::vector<int16_t> samples(frames);
    // Values rise in steps of 7 within each run of 1000 samples, then drop by 6993. For example,
    // Signal(3, 0) is -3500, -3493, -3486.
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = int16_t(start + int32_t(i % 1000) * 7 - 3500);
    return samples;
}

FakeSound::FakeSound(std::vector<uint8_t> data, uint32_t rate) : m_data(std::move(data)), m_rate(rate) {}

int32_t FakeSound::Read(void* buffer, uint32_t bytes)
{
    // Once reads reaches failAfterReads, every Read returns -1 without counting. A value of -1
    // never fails.
    if (failAfterReads >= 0 && reads >= failAfterReads)
        return -1;
    ++reads;
    // At the end count is 0, so Read returns 0 bytes; this is how a broken Rewind shows.
    const size_t count = std::min<size_t>(bytes, m_data.size() - m_position);
    std::memcpy(buffer, m_data.data() + m_position, count);
    m_position += count;
    return int32_t(count);
}

void FakeSound::Rewind()
{
    if (!rewindBroken)
        m_position = 0;
}

void FakePlayer::Update()
{
    ++updates;
    // ending stays set while the state is not once, so a later once-play ends at its first Update.
    if (ending && state == STATE_ONCE) {
        ending = false;
        state = STATE_STOPPED;
        // The handler is copied before the call, so it can replace or clear itself while running.
        const FinishHandler copy = handler;
        if (copy)
            copy();
    }
}

bool FakePlayer::Play(bool loop)
{
    if (failPlay)
        return true;
    // Play on a playing sound keeps its state and still succeeds. failPlay reports failure without
    // touching the state.
    if (state == STATE_STOPPED)
        state = loop ? STATE_LOOP : STATE_ONCE;
    return false;
}

std::shared_ptr<ISoundPlayer> FakePlayerFactory::Create()
{
    auto player = std::make_shared<FakePlayer>();
    // Each player takes the factory's failOpen at creation; later changes to the factory do not
    // reach it.
    player->failOpen = failOpen;
    made.push_back(player);
    return player;
}

std::shared_ptr<FakePlayer> FakePlayerFactory::Player(size_t n) const
{
    // lock gives null once every owner has released the player; an index past the end also gives
    // null.
    return n < made.size() ? made[n].lock() : nullptr;
}

} // namespace vordane::soundtest
