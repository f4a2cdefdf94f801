/*
 * Tests the software mixer without a device. Each test wraps PCM byte vectors in MixVoice records,
 * lets MixVoices add them into 16-bit stereo output at a chosen rate and compares the result
 * sample by sample. ComputeGains is checked on its own and also sets a voice's gains. After
 * mixing, the tests read each voice's playing flag and its position, whose upper 32 bits are the
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/AudioMixer.h"

namespace vordane::platform {
namespace {

// 16-bit little-endian PCM of the given samples.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (const int16_t sample : samples) {
        bytes.push_back(uint8_t(uint16_t(sample)));
        bytes.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return bytes;
}

// A sine of period frames, amplitude 12000: every sample distinct enough to catch a shift.
std::vector<int16_t> SineSamples(uint32_t frames, int channels, uint32_t period)
{
    // Channel c is shifted by three frames, so swapped or misaligned channels show.
    std::vector<int16_t> samples;
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(int16_t(std::lround(12000 * std::sin(2 * M_PI * (i + c * 3) / period))));
    return samples;
}

MixVoice Voice(const std::vector<uint8_t>& bytes, uint32_t rate, uint16_t bits, uint16_t channels)
{
    MixVoice voice;
    voice.data = bytes.data();
    voice.format.samplesPerSec = rate;
    voice.format.bitsPerSample = bits;
    voice.format.channels = channels;
    // The frame count is the byte length over the frame size. Gains keep their defaults, which
    // play at unity.
    voice.frames = uint32_t(bytes.size() / voice.format.BlockAlign());
    voice.playing = true;
    return voice;
}

std::vector<int16_t> Mix(std::vector<MixVoice*> voices, uint32_t frames, uint32_t rate)
{
    // The output is prefilled with 7 so any sample the mixer fails to write shows up.
    std::vector<int16_t> out(2 * size_t(frames), 7);
    MixVoices(voices.data(), voices.size(), out.data(), frames, rate);
    return out;
}

TEST(AudioMixerTest, GainsFollowTheDecibelScaleAndPanAttenuatesOnlyTheOtherSide)
{
    struct Case {
        int32_t volume, pan;
        int32_t left, right;
    };
    // 65536 is unity; -2000 hundredths of a decibel is a tenth, -602 about a half.
    const Case cases[] = {
        {0, 0, 65536, 65536},
        {-2000, 0, 6554, 6554},
        {-602, 0, 32770, 32770},
        {-10000, 0, 0, 0},
        {0, 2000, 6554, 65536},
        {0, -2000, 65536, 6554},
        {0, 10000, 0, 65536},
        {0, -10000, 65536, 0},
        {-2000, 2000, 655, 6554},
        {5, 20000, 0, 65536},  // clamped to 0 dB and full right
    };
    // With both a -2000 volume and a 2000 pan, the left side takes a tenth twice: 65536 / 100
    // rounds to 655.
    for (const Case& c : cases) {
        int32_t left = -1, right = -1;
        ComputeGains(c.volume, c.pan, left, right);
        EXPECT_EQ(left, c.left) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_EQ(right, c.right) << "volume " << c.volume << " pan " << c.pan;
    }
}

TEST(AudioMixerTest, AVoiceAtTheOutputRateIsCopiedSampleForSample)
{
    const std::vector<int16_t> stereo = SineSamples(300, 2, 37);
    const std::vector<uint8_t> stereoBytes = Pcm16(stereo);
    MixVoice voice = Voice(stereoBytes, 22050, 16, 2);
    EXPECT_EQ(Mix({&voice}, 300, 22050), stereo);

    // Mono feeds both sides; 8-bit samples are unsigned around 0x80.
    const std::vector<uint8_t> eightBit = {0x80, 0xFF, 0x00, 0x90};
    MixVoice mono = Voice(eightBit, 8000, 8, 1);
    // 8-bit samples are shifted left by 8 around 0x80: 0xFF gives 127 * 256 = 32512, 0x00 gives
    // -32768 and 0x90 gives 16 * 256 = 4096.
    const std::vector<int16_t> expected = {0, 0, 32512, 32512, -32768, -32768, 4096, 4096};
    EXPECT_EQ(Mix({&mono}, 4, 8000), expected);
}

TEST(AudioMixerTest, SlowerVoicesAreInterpolatedLinearly)
{
    const std::vector<uint8_t> bytes = Pcm16({0, 1000, -3000, 4000});
    MixVoice voice = Voice(bytes, 24000, 16, 1);
    const std::vector<int16_t> out = Mix({&voice}, 6, 48000);
    // At half the output rate, each source frame spans two output frames, the second halfway to
    // the next. For example, 500 lies between 0 and 1000, and -1000 between 1000 and -3000.
    const std::vector<int16_t> expected = {0, 0, 500, 500, 1000, 1000, -1000, -1000, -3000, -3000, 500, 500};
    EXPECT_EQ(out, expected);
    // Six output frames at half a frame each advance the position to frame 3, the last, so the
    // voice still plays.
    EXPECT_EQ(voice.position >> 32, 3u);
    EXPECT_TRUE(voice.playing);
}

TEST(AudioMixerTest, AOneShotVoiceStopsAtItsEndAndALoopingOneWraps)
{
    const std::vector<int16_t> samples = SineSamples(50, 1, 13);
    const std::vector<uint8_t> bytes = Pcm16(samples);

    MixVoice once = Voice(bytes, 44100, 16, 1);
    const std::vector<int16_t> onceOut = Mix({&once}, 80, 44100);
    for (uint32_t i = 0; i < 80; ++i) {
        EXPECT_EQ(onceOut[2 * i], i < 50 ? samples[i] : 0) << i;
    }
    EXPECT_FALSE(once.playing);
    // After 50 frames the rest is silence, and the voice stops with its position back at 0.
    EXPECT_EQ(once.position, 0u);

    MixVoice loop = Voice(bytes, 44100, 16, 1);
    loop.looping = true;
    const std::vector<int16_t> loopOut = Mix({&loop}, 130, 44100);
    for (uint32_t i = 0; i < 130; ++i) {
        EXPECT_EQ(loopOut[2 * i + 1], samples[i % 50]) << i;
    }
    EXPECT_TRUE(loop.playing);
    // The right channel is checked since mono feeds both sides; 130 frames wrap to frame 130 mod
    // 50 = 30.
    EXPECT_EQ(loop.position >> 32, 30u);
}

TEST(AudioMixerTest, VoicesAreSummedWithGainsAndTheSumIsClipped)
{
    const std::vector<uint8_t> loud = Pcm16({30000, -30000, 1000});
    MixVoice a = Voice(loud, 1000, 16, 1);
    MixVoice b = Voice(loud, 1000, 16, 1);
    MixVoice stopped = Voice(loud, 1000, 16, 1);
    stopped.playing = false;
    ComputeGains(0, 10000, b.gainLeft, b.gainRight);  // b only on the right
    const std::vector<int16_t> out = Mix({&a, &b, &stopped, nullptr}, 3, 1000);
    // Left carries only a, while right adds b, so 60000 clips to 32767 and -60000 to -32768. The
    // stopped voice and the null entry add nothing.
    const std::vector<int16_t> expected = {30000, 32767, -30000, -32768, 1000, 2000};
    EXPECT_EQ(out, expected);
}

TEST(AudioMixerTest, LongRequestsAreMixedInPiecesWithoutASeam)
{
    const std::vector<int16_t> samples = SineSamples(5000, 2, 101);
    const std::vector<uint8_t> bytes = Pcm16(samples);
    MixVoice voice = Voice(bytes, 32000, 16, 2);
    // The 5000-frame stereo sine must come back unchanged, so any break between pieces of the
    // request would show.
    EXPECT_EQ(Mix({&voice}, 5000, 32000), samples);
}

} // namespace
} // namespace vordane::platform
