/*
 * Tests CSoundPlayer against a hand-driven audio device: a fixture pulls mixed samples in frames
 * of 1/60 s and calls Update after each one. This lets the output and the moment the finish
 * handler fires be compared sample for sample with what the sources hold. Sources are FakeSound
 * objects over PCM in memory, or real CWave and CVorbis sources reading files written into a
 * temporary GameDir. Open and Play return false on success throughout. Every output check uses the
 * left side of the mix, except the volume and pan test, which pulls both sides.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/sound/CVorbis.h"
#include "classes/common/sound/CWave.h"
#include "classes/native/sound/CSoundPlayer.h"
#include "classes/native/sound/CSoundPlayerFactory.h"
#include "platform/audio/AudioSimulation.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane {
namespace {

using soundtest::FakeSound;
using soundtest::GameDir;
using soundtest::ManualMixer;
using soundtest::Pcm16;
using soundtest::Signal;

// One frame of output is 8000 / 60, about 133 samples, so frame boundaries fall at samples 133,
// 266, 400 and so on.
constexpr uint32_t kRate = 8000;

// Inputs are in thousandths and results in hundredths of a decibel. For example, 500 is half
// amplitude: 20·log10(0.5) ≈ -6.02 dB, giving volume -602 and pan 602. Pan keeps the input's sign,
// so 999 gives 6000 (a factor of 0.001). Inputs from 1000 up clamp to volume 0 and pan 10000.
// Inputs from -1000 down clamp to -10000 for both.
TEST(SoundPlayerConversionTest, VolumeAndPanBecomeHundredthsOfADecibel)
{
    struct Case {
        int32_t value, volume, pan;
    };
    const Case cases[] = {
        {1500, 0, 10000},   {1000, 0, 10000},   {999, -1, 6000},     {500, -602, 602}, {100, -2000, 92},
        {1, -6000, 1},      {0, -10000, 0},     {-1, -10000, -1},    {-5, -10000, -4}, {-500, -10000, -602},
        {-999, -10000, -6000}, {-1000, -10000, -10000}, {-4000, -10000, -10000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSoundPlayer::ToBufferVolume(c.value), c.volume) << "volume " << c.value;
        EXPECT_EQ(CSoundPlayer::ToBufferPan(c.value), c.pan) << "pan " << c.value;
    }
}

// A player on the hand-driven mixer, run in frames of 1/60 s.
class SoundPlayerTest : public ::testing::Test {
protected:
    // m_mixer is declared before m_player, so the manual device simulation is in place before the
    // player is constructed. The handler counts finishes and records how many samples had been
    // pulled; when it runs from Update inside Run, that is the end of the frame just mixed.
    explicit SoundPlayerTest(uint32_t rate = kRate) : m_mixer(rate), m_rate(rate), m_player(nullptr)
    {
        m_player.SetFinishHandler([this]() {
            ++m_finishes;
            m_finishedAt = m_pulled;
        });
    }

    // Runs the frames of seconds seconds: mix a frame's worth, then the player's update.
    // Returns the left side of what was mixed.
    std::vector<int16_t> Run(double seconds)
    {
        std::vector<int16_t> out;
        // The end is rounded to the nearest sample: Run(0.5) at 8000 Hz ends 4000 samples on.
        const uint32_t end = m_pulled + uint32_t(seconds * m_rate + 0.5);
        while (m_pulled < end) {
            ++m_frames;
            // Boundaries come from the frame count kept across calls, not from this call's start,
            // so they stay on multiples of rate/60 and rounding never accumulates. The last frame
            // is cut short at end.
            const uint32_t next = std::min<uint32_t>(end, uint32_t(uint64_t(m_frames) * m_rate / 60));
            const std::vector<int16_t> left = m_mixer.PullLeft(next - m_pulled);
            out.insert(out.end(), left.begin(), left.end());
            m_pulled = next;
            // Update runs only after the frame's samples have been consumed, so it sees the device
            // position a real frame would leave.
            m_player.Update();
        }
        return out;
    }
    // Converts the recorded sample count to seconds: 8000 samples is 1.0.
    double FinishedAt() const { return double(m_finishedAt) / m_rate; }

    ManualMixer m_mixer;
    uint32_t m_rate;
    CSoundPlayer m_player;
    uint32_t m_pulled = 0;
    uint32_t m_frames = 0;
    int m_finishes = 0;
    uint32_t m_finishedAt = 0;
};

// Tiles the pattern to count samples, cutting the last copy short.
std::vector<int16_t> Repeat(const std::vector<int16_t>& pattern, size_t count)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = pattern[i % pattern.size()];
    return out;
}

// Returns the samples between from and to seconds, each bound truncated to a whole sample: 0.3 to
// 2.0 is samples 2400 to 16000.
std::vector<int16_t> Slice(const std::vector<int16_t>& samples, double from, double to)
{
    return std::vector<int16_t>(samples.begin() + size_t(from * kRate), samples.begin() + size_t(to * kRate));
}

// The signal is 2400 samples (0.3 s). The rest of the two seconds must be silence, and the finish
// is expected near 1.0 s, not at 0.3 s.
TEST_F(SoundPlayerTest, AStreamedShortSoundPlayedOnceFinishesAboutOneSecondAfterItStarts)
{
    const std::vector<int16_t> signal = Signal(kRate * 3 / 10, 0);
    ASSERT_FALSE(m_player.Open(std::make_shared<FakeSound>(Pcm16(signal), kRate), false));
    ASSERT_FALSE(m_player.Play(false));
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_ONCE);

    const std::vector<int16_t> out = Run(2.0);
    EXPECT_EQ(m_finishes, 1);
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_STOPPED);
    // The stop comes with the first refill after the cursor enters the second half.
    EXPECT_GE(FinishedAt(), 1.0);
    // The slack is one frame, for a finish noticed at the next Update, plus one sample.
    EXPECT_LE(FinishedAt(), 1.0 + 1.0 / 60 + 1.0 / kRate);
    EXPECT_EQ(Slice(out, 0, 0.3), signal);
    EXPECT_EQ(Slice(out, 0.3, 2.0), std::vector<int16_t>(size_t(1.7 * kRate), 0));
}

// A 0.3 s sound looped for 3.5 s crosses its end eleven times; the output must equal the signal
// tiled with no sample dropped or repeated.
TEST_F(SoundPlayerTest, AStreamedShortSoundLoopsWithoutAGap)
{
    const std::vector<int16_t> signal = Signal(kRate * 3 / 10, 100);
    ASSERT_FALSE(m_player.Open(std::make_shared<FakeSound>(Pcm16(signal), kRate), false));
    ASSERT_FALSE(m_player.Play(true));
    EXPECT_EQ(Run(3.5), Repeat(signal, size_t(3.5 * kRate)));
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_LOOP);
    EXPECT_EQ(m_finishes, 0);
}

// Opened whole, with 4007 samples, seven past half a second. The finish is expected at the first
// frame boundary at or after 0.5 s.
TEST_F(SoundPlayerTest, AWholeSoundPlayedOnceFinishesWhenTheOutputHasPlayedIt)
{
    const std::vector<int16_t> signal = Signal(kRate / 2 + 7, -100);
    ASSERT_FALSE(m_player.Open(std::make_shared<FakeSound>(Pcm16(signal), kRate), true));
    ASSERT_FALSE(m_player.Play(false));
    const std::vector<int16_t> out = Run(1.0);
    EXPECT_EQ(m_finishes, 1);
    EXPECT_GE(FinishedAt(), 0.5);
    EXPECT_LE(FinishedAt(), 0.5 + 1.0 / 60 + 1.0 / kRate);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + signal.size()), signal);
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_STOPPED);

    // A whole sound looped never ends.
    ASSERT_FALSE(m_player.Play(true));
    // Play after the finish starts from the first sample again, and the count stays at the 1 from
    // the first play.
    EXPECT_EQ(Run(1.7), Repeat(signal, size_t(1.7 * kRate)));
    EXPECT_EQ(m_finishes, 1);
}

TEST_F(SoundPlayerTest, PlayStopAndCloseFollowTheStates)
{
    // True means failure.
    EXPECT_TRUE(m_player.Play(false));  // nothing open
    const std::vector<int16_t> signal = Signal(kRate * 2, 0);
    ASSERT_FALSE(m_player.Open(std::make_shared<FakeSound>(Pcm16(signal), kRate), false));
    // Stop on a player that is open but not playing leaves it stopped.
    m_player.Stop();
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_STOPPED);
    ASSERT_FALSE(m_player.Play(false));
    const std::vector<int16_t> first = Run(0.5);
    // Playing again while playing changes nothing: the sound goes on where it was.
    EXPECT_FALSE(m_player.Play(true));
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_ONCE);
    // The second half second continues from sample 4000, so Play(true) neither restarted the sound
    // nor switched it to looping.
    EXPECT_EQ(Run(0.5), Slice(signal, 0.5, 1.0));
    m_player.Stop();
    // After Stop the mix is silent at once, and Stop does not fire the finish handler.
    EXPECT_EQ(Run(0.2), std::vector<int16_t>(size_t(0.2 * kRate), 0));
    EXPECT_EQ(m_finishes, 0);
    // Play starts from the beginning again.
    ASSERT_FALSE(m_player.Play(false));
    EXPECT_EQ(Run(0.5), first);

    m_player.SetVolume(300);
    m_player.SetPan(-200);
    // Close keeps volume, pan and the finish handler, while Play fails again because nothing is
    // open.
    m_player.Close();
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_STOPPED);
    EXPECT_EQ(m_player.GetVolume(), 300);
    EXPECT_EQ(m_player.GetPan(), -200);
    EXPECT_TRUE(m_player.GetFinishHandler() != nullptr);
    EXPECT_TRUE(m_player.Play(false));
    m_player.ClearFinishHandler();
    EXPECT_TRUE(m_player.GetFinishHandler() == nullptr);
}

TEST_F(SoundPlayerTest, VolumeAndPanReachTheOutput)
{
    // A constant 20000 makes the gain readable straight from the samples. Volume 500 halves it to
    // 10000; pan 1000 then silences the left side and leaves the right at 10000; volume 0 silences
    // both.
    std::vector<int16_t> signal(kRate, 20000);
    ASSERT_FALSE(m_player.Open(std::make_shared<FakeSound>(Pcm16(signal), kRate), true));
    m_player.SetVolume(500);
    ASSERT_FALSE(m_player.Play(true));
    // Pull returns interleaved frames, so index 0 is left and index 1 is right.
    std::vector<int16_t> both = m_mixer.Pull(10);
    EXPECT_EQ(both[0], 10000);
    EXPECT_EQ(both[1], 10000);
    m_player.SetPan(1000);
    both = m_mixer.Pull(10);
    EXPECT_EQ(both[0], 0);
    EXPECT_EQ(both[1], 10000);
    m_player.SetVolume(0);
    EXPECT_EQ(m_mixer.Pull(10), std::vector<int16_t>(20, 0));
}

TEST_F(SoundPlayerTest, ASourceThatStopsReadingEndsTheSoundAsFinished)
{
    // A looping sound whose source fails on its third read: the two halves it filled play out, the
    // failed half is silence rather than the old samples, and the sound then finishes.
    const std::vector<int16_t> signal = Signal(kRate * 5, 0);
    auto sound = std::make_shared<FakeSound>(Pcm16(signal), kRate);
    // Two reads succeed; the third returns -1.
    sound->failAfterReads = 2;
    ASSERT_FALSE(m_player.Open(sound, false));
    ASSERT_FALSE(m_player.Play(true));
    const std::vector<int16_t> out = Run(4.0);
    EXPECT_EQ(m_finishes, 1);
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_STOPPED);
    // The output up to 2.0 s shows that each read here covered one second. The finish is expected
    // once the silent second in place of the failed read has played out, at 3.0 s.
    EXPECT_GE(FinishedAt(), 3.0);
    EXPECT_LE(FinishedAt(), 3.0 + 1.0 / 60 + 1.0 / kRate);
    EXPECT_EQ(Slice(out, 0, 2.0), Slice(signal, 0, 2.0));
    EXPECT_EQ(Slice(out, 2.0, 4.0), std::vector<int16_t>(2 * kRate, 0));

    // A source that cannot read at all fails to play.
    CSoundPlayer other(nullptr);
    auto broken = std::make_shared<FakeSound>(Pcm16(signal), kRate);
    // With 0, the very first Read fails, so Play reports failure and the state stays stopped even
    // though Open succeeded.
    broken->failAfterReads = 0;
    ASSERT_FALSE(other.Open(broken, false));
    EXPECT_TRUE(other.Play(false));
    EXPECT_EQ(other.GetState(), ISoundPlayer::STATE_STOPPED);
}

// Rewind leaves the position at the end, so every read after 1.5 s returns 0 bytes. A read of 0 is
// not a failure, so the player keeps looping over silence and stays in the loop state.
TEST_F(SoundPlayerTest, ALoopedRefillThatFindsNothingMoreIsFilledWithSilence)
{
    const std::vector<int16_t> signal = Signal(kRate * 3 / 2, 50);
    auto sound = std::make_shared<FakeSound>(Pcm16(signal), kRate);
    sound->rewindBroken = true;
    ASSERT_FALSE(m_player.Open(sound, false));
    ASSERT_FALSE(m_player.Play(true));
    const std::vector<int16_t> out = Run(3.0);
    EXPECT_EQ(Slice(out, 0, 1.5), signal);
    EXPECT_EQ(Slice(out, 1.5, 3.0), std::vector<int16_t>(size_t(1.5 * kRate), 0));
    EXPECT_EQ(m_player.GetState(), ISoundPlayer::STATE_LOOP);
}

// deviceFails makes the simulated device fail to open. The factory still returns a player, but
// Open and Play both report failure. The default simulation is restored at the end so later tests
// get a working device.
TEST(SoundPlayerDeviceTest, APlayerWithoutADeviceFailsToOpen)
{
    platform::AudioSimulation simulation;
    simulation.deviceFails = true;
    platform::SetAudioSimulation(simulation);
    CSoundPlayerFactory factory(nullptr);
    std::shared_ptr<ISoundPlayer> player = factory.Create();
    EXPECT_TRUE(player->Open(std::make_shared<FakeSound>(Pcm16(Signal(100, 0)), kRate), false));
    EXPECT_TRUE(player->Play(false));
    platform::SetAudioSimulation(platform::AudioSimulation());
}

// Intro-and-loop pairs played by the real sources: the loop file follows the intro sample for
// sample, streamed across refills and whole in one buffer.
class SoundPlayerPairTest : public SoundPlayerTest {
protected:
    SoundPlayerPairTest() : SoundPlayerTest(kRate) {}

    // CFile resolves the relative name against the GameDir base directory. Failures are recorded,
    // but the sound is returned regardless.
    template <typename Source>
    std::shared_ptr<ISound> Open(const char* name)
    {
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(name)) << name;
        auto sound = std::make_shared<Source>();
        EXPECT_FALSE(sound->Open(file)) << name;
        return sound;
    }
    // The mono 16-bit samples of the file a source has open.
    static std::vector<int16_t> Decode(ISound& sound)
    {
        // Reads the whole data size in one call. A negative result yields no samples, and an odd
        // trailing byte is dropped.
        std::vector<uint8_t> bytes(sound.GetDataSize());
        const int32_t read = sound.Read(bytes.data(), uint32_t(bytes.size()));
        std::vector<int16_t> samples(size_t(std::max(read, 0)) / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        return samples;
    }

    GameDir m_dir;
};

TEST_F(SoundPlayerPairTest, AnIntroCrossesIntoItsLoopWithoutAGap)
{
    // Intro and loop differ in length and in start value or frequency, so a late switch or the
    // wrong file shows up as a mismatch.
    m_dir.Write("se\\rain_a.wav", test::MakeWave(kRate, 16, 1, Pcm16(Signal(kRate / 4, -3000))));
    m_dir.Write("se\\rain_b.wav", test::MakeWave(kRate, 16, 1, Pcm16(Signal(kRate * 4 / 10, 3000))));
    m_dir.Write("bgm\\wind_a.ogg", test::EncodeOgg(kRate, 1, test::Sine(kRate, 1, kRate * 7 / 10, 300)));
    m_dir.Write("bgm\\wind_b.ogg", test::EncodeOgg(kRate, 1, test::Sine(kRate, 1, kRate * 13 / 10, 500)));

    struct Case {
        const char* intro;
        const char* loop;
        bool vorbis;
    };
    for (const Case& c : {Case{"se\\rain_a.wav", "se\\rain_b.wav", false},
                          Case{"bgm\\wind_a.ogg", "bgm\\wind_b.ogg", true}}) {
        SCOPED_TRACE(c.intro);
        auto open = [&](const char* name) { return c.vorbis ? Open<CVorbis>(name) : Open<CWave>(name); };
        // Expected samples are decoded with the same source classes, so Vorbis's lossy coding does
        // not enter the comparison.
        const std::vector<int16_t> intro = Decode(*open(c.intro));
        const std::vector<int16_t> loop = Decode(*open(c.loop));
        ASSERT_FALSE(intro.empty());
        ASSERT_FALSE(loop.empty());

        // Streamed and looping: the intro once, then the loop file over and over.
        ASSERT_FALSE(m_player.Open(open(c.intro), false));
        ASSERT_FALSE(m_player.Play(true));
        const std::vector<int16_t> out = Run(4.0);
        std::vector<int16_t> expected = intro;
        // The loop is tiled after the intro, then trimmed to the 32000 samples of four seconds.
        while (expected.size() < out.size())
            expected.insert(expected.end(), loop.begin(), loop.end());
        expected.resize(out.size());
        EXPECT_EQ(out, expected);
        m_player.Stop();

        // Whole and once: the buffer holds both files back to back.
        m_finishes = 0;
        ASSERT_FALSE(m_player.Open(open(c.intro), true));
        ASSERT_FALSE(m_player.Play(false));
        // 2.5 s covers both pairs: 0.65 s for the WAVE files and 2.0 s for the Vorbis ones.
        const std::vector<int16_t> whole = Run(2.5);
        expected = intro;
        expected.insert(expected.end(), loop.begin(), loop.end());
        // Only the intro-plus-loop samples are compared; what follows them is not checked.
        EXPECT_EQ(std::vector<int16_t>(whole.begin(), whole.begin() + expected.size()), expected);
        EXPECT_EQ(m_finishes, 1);
        m_player.Close();
    }
}

} // namespace
} // namespace vordane
