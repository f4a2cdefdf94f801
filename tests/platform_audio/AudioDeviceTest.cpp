/*
 * Tests the audio device layer against a simulated driver. The fixture opens the shared device in
 * manual-mix mode at 8000 Hz. Tests fill buffers through Lock and Unlock, start or stop them, then
 * call MixAudio themselves to pull 16-bit stereo output and check cursors, status flags and gains
 * frame by frame. The default AudioSimulation is restored after each test, and the last test opens
 * devices without the fixture to cover the no-sound-card and failing-device paths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"

namespace vordane::platform {
namespace {

// A hand-driven device at 8 kHz for each test; the switches go back to normal afterwards.
class AudioDeviceTest : public ::testing::Test {
protected:
    // The simulation is set before the open so that the device runs the manual driver at 8000 Hz,
    // as the first test checks.
    void SetUp() override
    {
        AudioSimulation simulation;
        simulation.manualMix = true;
        simulation.manualRate = 8000;
        SetAudioSimulation(simulation);
        ASSERT_EQ(OpenAudioDevice(m_device), AUDIO_OK);
    }
    void TearDown() override
    {
        m_device.reset();
        SetAudioSimulation(AudioSimulation());
    }

    // A 16-bit mono buffer takes two bytes per frame, so MonoBuffer(8) holds 16 bytes and byte 4
    // starts frame 2.
    std::shared_ptr<AudioBuffer> MonoBuffer(uint32_t frames)
    {
        AudioFormat format;
        format.samplesPerSec = 8000;
        format.bitsPerSample = 16;
        format.channels = 1;
        std::shared_ptr<AudioBuffer> buffer;
        EXPECT_EQ(m_device->CreateBuffer(format, frames * 2, buffer), AUDIO_OK);
        return buffer;
    }
    // Writes a ramp 1, 2, 3 ... into the whole buffer.
    static void FillRamp(AudioBuffer& buffer)
    {
        void* region = nullptr;
        ASSERT_EQ(buffer.Lock(0, buffer.GetSize(), &region), AUDIO_OK);
        auto* samples = static_cast<int16_t*>(region);
        for (uint32_t i = 0; i < buffer.GetSize() / 2; ++i)
            samples[i] = int16_t(i + 1);
        ASSERT_EQ(buffer.Unlock(region), AUDIO_OK);
    }
    std::vector<int16_t> Pull(uint32_t frames)
    {
        // Output is interleaved left then right, so frame i sits at indices 2i and 2i + 1.
        std::vector<int16_t> out(2 * size_t(frames));
        m_device->MixAudio(out.data(), frames);
        return out;
    }
    static uint32_t Cursor(AudioBuffer& buffer)
    {
        // The value 12345 exposes a call that reports success without writing the position.
        uint32_t position = 12345;
        EXPECT_EQ(buffer.GetCurrentPosition(&position), AUDIO_OK);
        return position;
    }
    static uint32_t Status(AudioBuffer& buffer)
    {
        uint32_t status = 12345;
        EXPECT_EQ(buffer.GetStatus(&status), AUDIO_OK);
        return status;
    }

    std::shared_ptr<AudioDevice> m_device;
};

TEST_F(AudioDeviceTest, OneDeviceIsSharedAndClosesWithItsLastHolder)
{
    EXPECT_EQ(m_device->GetRate(), 8000u);
    EXPECT_EQ(m_device->GetDriverName(), "manual");
    std::shared_ptr<AudioDevice> second;
    ASSERT_EQ(OpenAudioDevice(second), AUDIO_OK);
    EXPECT_EQ(second, m_device);

    // A buffer keeps the device open after every player has let it go.
    std::shared_ptr<AudioBuffer> buffer = MonoBuffer(10);
    std::weak_ptr<AudioDevice> watch = m_device;
    m_device.reset();
    second.reset();
    EXPECT_FALSE(watch.expired());
    buffer.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(AudioDeviceTest, BuffersOfFormatsTheMixerCannotPlayAreRefused)
{
    struct Case {
        uint32_t rate;
        uint16_t bits, channels;
        uint32_t bytes;
        AudioResult result;
    };
    // Bad-format rows use 600 bytes, a whole number of 4- or 6-byte frames, so only the format can
    // fail. INVALIDPARAM rows use a good format with 3 bytes (not a whole 4-byte frame), 0 bytes
    // or one over the maximum. 768000 Hz is accepted and 768001 is refused.
    const Case cases[] = {
        {22050, 8, 1, 1, AUDIO_OK},
        {44100, 16, 2, 4, AUDIO_OK},
        {768000, 16, 2, 4, AUDIO_OK},
        {44100, 24, 2, 600, AUDIOERR_BADFORMAT},
        {44100, 0, 2, 600, AUDIOERR_BADFORMAT},
        {44100, 16, 3, 600, AUDIOERR_BADFORMAT},
        {44100, 16, 0, 600, AUDIOERR_BADFORMAT},
        {0, 16, 2, 600, AUDIOERR_BADFORMAT},
        {768001, 16, 2, 600, AUDIOERR_BADFORMAT},
        {44100, 16, 2, 3, AUDIOERR_INVALIDPARAM},
        {44100, 16, 2, 0, AUDIOERR_INVALIDPARAM},
        {44100, 16, 2, AUDIO_MAX_BUFFER_BYTES + 1, AUDIOERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        AudioFormat format;
        format.samplesPerSec = c.rate;
        format.bitsPerSample = c.bits;
        format.channels = c.channels;
        std::shared_ptr<AudioBuffer> buffer;
        EXPECT_EQ(m_device->CreateBuffer(format, c.bytes, buffer), c.result)
            << c.rate << " Hz, " << c.bits << " bits, " << c.channels << " channels, " << c.bytes << " bytes";
        EXPECT_EQ(buffer != nullptr, c.result == AUDIO_OK);
    }
}

TEST_F(AudioDeviceTest, NewBuffersHoldSilenceOfTheirFormat)
{
    AudioFormat format;
    format.samplesPerSec = 8000;
    format.bitsPerSample = 8;
    format.channels = 2;
    std::shared_ptr<AudioBuffer> buffer;
    ASSERT_EQ(m_device->CreateBuffer(format, 8, buffer), AUDIO_OK);
    void* region = nullptr;
    ASSERT_EQ(buffer->Lock(0, 8, &region), AUDIO_OK);
    // 8-bit PCM is unsigned, so silence is 0x80 in every byte; four stereo frames fill the 8
    // bytes, and they mix to 16-bit zeros.
    EXPECT_EQ(std::memcmp(region, "\x80\x80\x80\x80\x80\x80\x80\x80", 8), 0);
    ASSERT_EQ(buffer->Unlock(region), AUDIO_OK);
    ASSERT_EQ(buffer->Play(0), AUDIO_OK);
    EXPECT_EQ(Pull(4), std::vector<int16_t>(8, 0));
}

TEST_F(AudioDeviceTest, LockedRegionsReachTheMixAtUnlock)
{
    std::shared_ptr<AudioBuffer> buffer = MonoBuffer(8);
    void* region = nullptr;
    // Of the 16 bytes, offset 4 plus 13 ends past the end and offset 17 starts past it. An empty
    // lock and a null out pointer are refused too.
    EXPECT_EQ(buffer->Lock(4, 13, &region), AUDIOERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(17, 1, &region), AUDIOERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &region), AUDIOERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 4, nullptr), AUDIOERR_INVALIDPARAM);
    // Unlocking with nothing locked is an invalid call, as are a second Lock while one is held and
    // an Unlock with a pointer Lock did not return.
    EXPECT_EQ(buffer->Unlock(region), AUDIOERR_INVALIDCALL);

    ASSERT_EQ(buffer->Lock(4, 4, &region), AUDIO_OK);
    void* again = nullptr;
    EXPECT_EQ(buffer->Lock(0, 2, &again), AUDIOERR_INVALIDCALL);
    const int16_t written[2] = {300, -300};
    std::memcpy(region, written, 4);
    ASSERT_EQ(buffer->Play(0), AUDIO_OK);
    // Not unlocked yet: the mix still plays the silence that was there.
    EXPECT_EQ(Pull(4), std::vector<int16_t>(8, 0));
    int16_t elsewhere[2];
    EXPECT_EQ(buffer->Unlock(elsewhere), AUDIOERR_INVALIDCALL);
    ASSERT_EQ(buffer->Unlock(region), AUDIO_OK);
    // The earlier pull left the one-shot cursor at frame 4, so it is rewound.
    ASSERT_EQ(buffer->SetCurrentPosition(0), AUDIO_OK);
    // Frames 0 and 1 stay silent, while frames 2 and 3, written at bytes 4 to 7, carry 300 and
    // -300 on both sides.
    const std::vector<int16_t> expected = {0, 0, 0, 0, 300, 300, -300, -300};
    EXPECT_EQ(Pull(4), expected);
}

TEST_F(AudioDeviceTest, TheCursorMovesWithTheAudioMixedAndStopPausesIt)
{
    std::shared_ptr<AudioBuffer> buffer = MonoBuffer(100);
    FillRamp(*buffer);
    EXPECT_EQ(Status(*buffer), 0u);
    Pull(10);
    // Mixing does not move the cursor of a buffer that is not playing.
    EXPECT_EQ(Cursor(*buffer), 0u);

    ASSERT_EQ(buffer->Play(0), AUDIO_OK);
    EXPECT_EQ(Status(*buffer), AUDIOSTATUS_PLAYING);
    // Frame i holds i + 1, so frame 29 is 30. The cursor counts bytes, so 30 frames make 60.
    EXPECT_EQ(Pull(30)[2 * 29], 30);
    EXPECT_EQ(Cursor(*buffer), 60u);
    ASSERT_EQ(buffer->Stop(), AUDIO_OK);
    EXPECT_EQ(Status(*buffer), 0u);
    // A stopped buffer is silent and keeps its cursor.
    EXPECT_EQ(Pull(30), std::vector<int16_t>(60, 0));
    EXPECT_EQ(Cursor(*buffer), 60u);

    // Played on from the cursor: the last frame ends it and the cursor returns to the start.
    ASSERT_EQ(buffer->Play(0), AUDIO_OK);
    const std::vector<int16_t> rest = Pull(80);
    // Play resumes at frame 30 (value 31). The last frame, 99, is output frame 69, and output
    // frame 70 is silent.
    EXPECT_EQ(rest[0], 31);
    EXPECT_EQ(rest[2 * 69], 100);
    EXPECT_EQ(rest[2 * 70], 0);
    EXPECT_EQ(Status(*buffer), 0u);
    EXPECT_EQ(Cursor(*buffer), 0u);

    ASSERT_EQ(buffer->Play(AUDIOPLAY_LOOPING), AUDIO_OK);
    EXPECT_EQ(Status(*buffer), AUDIOSTATUS_PLAYING | AUDIOSTATUS_LOOPING);
    ASSERT_EQ(buffer->SetCurrentPosition(191), AUDIO_OK);  // rounded down to frame 95
    // From frame 95 the loop plays 96 to 100, wraps and plays 1 to 5, ending at frame 5, which is
    // byte 10.
    EXPECT_EQ(Pull(10)[2 * 9], 5);
    EXPECT_EQ(Cursor(*buffer), 10u);
    EXPECT_EQ(buffer->SetCurrentPosition(200), AUDIOERR_INVALIDPARAM);
}

TEST_F(AudioDeviceTest, VolumeAndPanAreCheckedAndApplied)
{
    std::shared_ptr<AudioBuffer> buffer = MonoBuffer(4);
    FillRamp(*buffer);
    // Volumes 1 and -10001 and pans of 10001 either way are out of range, so the defaults of 0 are
    // left in place.
    EXPECT_EQ(buffer->SetVolume(1), AUDIOERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), AUDIOERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(10001), AUDIOERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(-10001), AUDIOERR_INVALIDPARAM);
    int32_t volume = 1, pan = 1;
    ASSERT_EQ(buffer->GetVolume(&volume), AUDIO_OK);
    ASSERT_EQ(buffer->GetPan(&pan), AUDIO_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(pan, 0);

    ASSERT_EQ(buffer->SetPan(AUDIO_PAN_LEFT), AUDIO_OK);
    ASSERT_EQ(buffer->Play(AUDIOPLAY_LOOPING), AUDIO_OK);
    const std::vector<int16_t> left = {1, 0, 2, 0};
    // Full left pan mutes the right side, so ramp values 1 and 2 appear on the left only.
    EXPECT_EQ(Pull(2), left);
    ASSERT_EQ(buffer->SetVolume(AUDIO_VOLUME_MIN), AUDIO_OK);
    // Minimum volume silences the buffer and leaves the pan setting unchanged.
    EXPECT_EQ(Pull(2), std::vector<int16_t>(4, 0));
    ASSERT_EQ(buffer->GetPan(&pan), AUDIO_OK);
    EXPECT_EQ(pan, AUDIO_PAN_LEFT);
}

TEST(AudioDeviceOpenTest, AMachineWithoutASoundCardPlaysSilentlyAndAFailingDeviceIsReported)
{
    // Whatever the machine offers, the layer never reaches for a real card here.
    AudioSimulation simulation;
    simulation.noSoundCard = true;
    SetAudioSimulation(simulation);
    {
        std::shared_ptr<AudioDevice> device;
        ASSERT_EQ(OpenAudioDevice(device), AUDIO_OK);
        EXPECT_EQ(device->GetDriverName(), "dummy");
        EXPECT_GT(device->GetRate(), 0u);
    }

    simulation.deviceFails = true;
    SetAudioSimulation(simulation);
    std::shared_ptr<AudioDevice> device;
    EXPECT_EQ(OpenAudioDevice(device), AUDIOERR_NODEVICE);
    EXPECT_EQ(device, nullptr);
    // Without the fixture, the test restores the default simulation itself.
    SetAudioSimulation(AudioSimulation());
}

} // namespace
} // namespace vordane::platform
