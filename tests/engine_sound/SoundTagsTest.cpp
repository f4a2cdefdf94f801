/*
 * Drives the engine's sound tags against a hand-driven mixer at 8000 Hz, then reads the music and
 * effect managers, the map of effect channels and the save records of looping sounds. Step pulls
 * the left channel for a number of milliseconds, then runs one frame at the clock advanced by as
 * much. Run chains steps of at most 16 ms and joins their samples. SoundDeviceTest sets an audio
 * simulation with manual mixing before the base SetUp and resets it after TearDown, then follows
 * the shared audio device through weak pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/sound/CSoundManager.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/EngineTest.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane {
namespace {

constexpr uint32_t kRate = 8000;
// The log text every report of a sound that does not load ends with; tests find the reports by it.
const char* const kMissing = "指定されたファイルは見つからないか、非対応形式です。";

// Scenarios with sounds of their own making, played on the hand-driven mixer: each step mixes
// the audio of its milliseconds, then runs a frame.
class SoundTagsTest : public test::EngineTest {
protected:
    // The mixer runs at kRate, so Step's sample count ms * kRate / 1000 matches the clock: 16 ms
    // is 128 samples.
    SoundTagsTest() : m_mixer(kRate) {}

    void SetUp() override
    {
        test::EngineTest::SetUp();
        // A steady level makes volumes readable from the mix: 16000 at full volume.
        WriteSound("se\\click.wav", test::MakeWave(kRate, 16, 1, soundtest::Pcm16(std::vector<int16_t>(kRate / 2, 16000))));
        WriteSound("se\\rain.wav", test::MakeWave(kRate, 16, 1, soundtest::Pcm16(std::vector<int16_t>(kRate, 4000))));
        // The voice lasts two seconds at full level, long enough to outlast every check of the
        // volume test.
        WriteSound("voice\\v01.wav", test::MakeWave(kRate, 16, 1, soundtest::Pcm16(std::vector<int16_t>(kRate * 2, 16000))));
        // An Ogg-encoded stereo sine of three seconds; its level is not steady, so no test reads
        // volumes from it.
        WriteSound("bgm\\theme.ogg", test::EncodeOgg(kRate, 2, test::Sine(kRate, 2, kRate * 3, 200)));
        WriteSound("bgm\\dawn.wav", test::MakeWave(kRate, 16, 2, soundtest::Pcm16(std::vector<int16_t>(kRate * 4, 1000))));
    }
    void WriteSound(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = name;
        // The names are written with backslashes; the file goes in at the slash-separated path.
        std::replace(path.begin(), path.end(), '\\', '/');
        Write(path, std::string(bytes.begin(), bytes.end()));
    }
    // Boots the scenario and runs its first frame.
    void Start(const std::string& scenario)
    {
        Write("main.iet", scenario);
        // Boot returning false counts as success; an ASSERT here only leaves Start, so the test
        // goes on after a failed boot.
        ASSERT_FALSE(Boot());
        Step(0);
    }
    // ms of audio, then one frame.
    std::vector<int16_t> Step(uint32_t ms)
    {
        // Audio is pulled before the frame, so a change the frame makes is heard only in the next
        // step's samples. Step(0) pulls nothing.
        const std::vector<int16_t> left = m_mixer.PullLeft(ms * kRate / 1000);
        Frame(m_now + ms);
        return left;
    }
    std::vector<int16_t> Run(uint32_t ms)
    {
        std::vector<int16_t> out;
        // Run(40) steps 16, 16 and 8 ms: three frames, 320 samples.
        for (uint32_t done = 0; done < ms; done += 16) {
            const std::vector<int16_t> left = Step(std::min<uint32_t>(16, ms - done));
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }
    CSoundManager& Music() { return *m_engine->GetMusicManager(); }
    CSoundManager& Effects() { return *m_engine->GetEffectManager(); }
    int32_t Channel(const std::string& name)
    {
        const auto found = m_engine->GetEffectChannels().find(name);
        // -1 for a name not in the map: never played, or dropped after its sound ended.
        return found == m_engine->GetEffectChannels().end() ? -1 : found->second;
    }
    CSaveData& Records() { return *m_engine->GetSaveData(); }

    soundtest::ManualMixer m_mixer;
};

TEST_F(SoundTagsTest, MusicAndEffectsPlayAndTheirLoopsAreRecorded)
{
    Start("[splay file=bgm/theme gain=500 pan=-300]\n"
          "[seplay id=rain file=se/rain loop=1 gain=800]\n"
          "[seplay id=click file=se/click]\n"
          "[stop]\n");
    // A music sound id of 0 means no music plays.
    const int32_t music = m_engine->GetMusicSoundId();
    ASSERT_NE(music, 0);
    EXPECT_EQ(Music().IsPlaying(music), ISoundPlayer::STATE_LOOP);
    EXPECT_EQ(Music().GetGain(music), 500);
    EXPECT_EQ(Music().GetPan(music), -300);
    EXPECT_EQ(Effects().IsPlaying(Channel("rain")), ISoundPlayer::STATE_LOOP);
    EXPECT_EQ(Effects().GetGain(Channel("rain")), 800);
    EXPECT_EQ(Effects().IsPlaying(Channel("click")), ISoundPlayer::STATE_ONCE);
    EXPECT_TRUE(LogLinesWith(kMissing).empty());

    // What a save keeps: the looping music's tag and the looping effect's; a one-shot leaves an
    // empty record.
    EXPECT_TRUE(Records().IsMusicLoop());
    EXPECT_EQ(Records().GetMusicLoopTag().GetTagName(), "splay");
    EXPECT_EQ(Records().GetMusicLoopTag().GetParams().at("file"), "bgm/theme");
    ASSERT_EQ(Records().GetSoundLoops().count("rain"), 1u);
    EXPECT_EQ(Records().GetSoundLoops()["rain"].GetParams().at("file"), "se/rain");
    EXPECT_EQ(Records().GetSoundLoops()["click"].GetTagName(), "");

    // The records go into a slot and come back out of it.
    ASSERT_FALSE(Records().Save("slot1.dat", false));
    // Records are cleared first, so what is read next can only come from the slot.
    Records().ClearRecords();
    ASSERT_FALSE(Records().Load("slot1.dat"));
    EXPECT_TRUE(Records().IsMusicLoop());
    EXPECT_EQ(Records().GetMusicLoopTag().GetParams().at("gain"), "500");
    EXPECT_EQ(Records().GetSoundLoops()["rain"].GetParams().at("loop"), "1");
}

TEST_F(SoundTagsTest, AFileThatDoesNotLoadIsReportedAndLeavesNoLoopBehind)
{
    Start("[splay file=bgm/theme]\n"
          "[seplay id=rain file=se/rain loop=1]\n"
          "[splay file=bgm/none]\n"
          "[seplay id=rain file=se/none.wav]\n"
          "[stop]\n");
    const std::vector<std::string> lines = LogLinesWith(kMissing);
    ASSERT_EQ(lines.size(), 2u) << LogText();
    // Each report names the script line and the tag with its file as written, with or without an
    // extension.
    EXPECT_EQ(lines[0], std::string("main.iet(3): [splay file=\"bgm/none\"] ") + kMissing);
    EXPECT_EQ(lines[1], std::string("main.iet(4): [seplay file=\"se/none.wav\"] ") + kMissing);
    // The old sounds stopped; a loaded game must not start them again.
    EXPECT_EQ(m_engine->GetMusicSoundId(), 0);
    EXPECT_FALSE(Records().IsMusicLoop());
    EXPECT_EQ(Records().GetSoundLoops().count("rain"), 0u);
    EXPECT_EQ(Effects().IsPlaying(Channel("rain")), 0);
}

TEST_F(SoundTagsTest, ACrossFadeOverlapsTheTwoMusics)
{
    Start("[splay file=bgm/theme]\n"
          "[wait time=100]\n"
          "[sxfade file=bgm/dawn time=1000 gain=600]\n"
          "[stop]\n");
    const int32_t theme = m_engine->GetMusicSoundId();
    // Seven frames of 16 ms; by the last the 100 ms wait is over and [sxfade] has run.
    Run(112);
    const int32_t dawn = m_engine->GetMusicSoundId();
    ASSERT_NE(dawn, theme);
    // During the cross-fade the theme moves to the second music id while dawn takes the first.
    EXPECT_EQ(m_engine->GetSecondMusicSoundId(), theme);
    EXPECT_EQ(Records().GetMusicLoopTag().GetTagName(), "sxfade");
    // About 500 ms into the 1000 ms fade: dawn's fade factor is near 500 of 1000, and the two
    // factors stay complementary, summing to 1000 within 2.
    Run(496);
    const int32_t up = Music().GetVolumeFactor(dawn, CSoundManager::KEY_FADE);
    const int32_t down = Music().GetVolumeFactor(theme, CSoundManager::KEY_FADE);
    EXPECT_NEAR(up, 500, 40);
    EXPECT_NEAR(up + down, 1000, 2);
    // Some 1200 ms after the fade began it is over: the theme is stopped, dawn has its full factor
    // and the gain 600 from the tag.
    Run(600);
    EXPECT_EQ(Music().IsPlaying(theme), 0);
    EXPECT_EQ(Music().IsPlaying(dawn), ISoundPlayer::STATE_LOOP);
    EXPECT_EQ(Music().GetVolumeFactor(dawn, CSoundManager::KEY_FADE), 1000);
    EXPECT_EQ(Music().GetGain(dawn), 600);
}

TEST_F(SoundTagsTest, FadesPansAndStopsEditTheRecordedLoops)
{
    Start("[splay file=bgm/theme]\n"
          "[seplay id=rain file=se/rain loop=1]\n"
          "[sfade gain=300 time=1000]\n"
          "[span pan=200]\n"
          "[sefade id=rain gain=400]\n"
          "[sepan id=rain pan=-100 time=500]\n"
          "[sefade id=never gain=1]\n"
          "[sestop id=never]\n"
          "[stop]\n");
    // The record holds the target gain at once, though the audible gain reaches 300 only after the
    // 1000 ms of the fade.
    EXPECT_EQ(Records().GetMusicLoopTag().GetParams().at("gain"), "300");
    EXPECT_EQ(Records().GetMusicLoopTag().GetParams().at("pan"), "200");
    EXPECT_EQ(Records().GetSoundLoops()["rain"].GetParams().at("gain"), "400");
    EXPECT_EQ(Records().GetSoundLoops()["rain"].GetParams().at("pan"), "-100");
    // Fading or stopping a channel that never played records nothing.
    EXPECT_EQ(Records().GetSoundLoops().count("never"), 0u);
    EXPECT_EQ(Music().GetPan(m_engine->GetMusicSoundId()), 200);
    EXPECT_EQ(Effects().GetGain(Channel("rain")), 400);
    // 1040 ms covers both the 1000 ms music fade and the 500 ms effect pan.
    Run(1040);
    EXPECT_EQ(Music().GetGain(m_engine->GetMusicSoundId()), 300);
    EXPECT_EQ(Effects().GetPan(Channel("rain")), -100);

    // The second argument false makes the tag edit the records; true, as at the replay test, plays
    // without recording.
    m_engine->ExecuteTag(CScriptBlock("sestop", "id", "rain"), false);
    EXPECT_EQ(Records().GetSoundLoops().count("rain"), 0u);
    // A fade-out forgets the music loop at once; 304 ms later, past the 200 ms fade, the music has
    // stopped.
    m_engine->ExecuteTag(CScriptBlock("sfadeout", "time", "200"), false);
    EXPECT_FALSE(Records().IsMusicLoop());
    Run(304);
    EXPECT_EQ(Music().IsPlaying(m_engine->GetMusicSoundId()), 0);
}

TEST_F(SoundTagsTest, StoppingAChannelWhoseLoopFailedStillForgetsTheLoop)
{
    // A data chunk of no bytes opens but gives the player nothing to play: the loop is recorded,
    // its sound stops at once, and the ended channel is dropped after a frame.
    WriteSound("se/empty.wav", test::MakeWave(kRate, 16, 1, {}));
    Start("[seplay id=rain file=se/empty loop=1]\n"
          "[seplay id=wind file=se/empty loop=1]\n"
          "[wait time=50]\n"
          "[sestop id=rain]\n"
          "[sefadeout id=wind time=300]\n"
          "[stop]\n");
    // The loop is recorded even though its sound has nothing to play.
    EXPECT_EQ(Records().GetSoundLoops().count("rain"), 1u);
    // 100 ms passes the 50 ms wait, so both the stop and the fade-out run before the script stops.
    Run(100);
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_EQ(Channel("rain"), -1);
    EXPECT_EQ(Channel("wind"), -1);
    // A loaded game must not start the loops the script stopped.
    EXPECT_EQ(Records().GetSoundLoops().count("rain"), 0u);
    EXPECT_EQ(Records().GetSoundLoops().count("wind"), 0u);
}

TEST_F(SoundTagsTest, WaitForASoundEffectEndsWithItsSound)
{
    Start("[seplay id=click file=se/click]\n"
          "[wait se=click]\n"
          "[wait se=never]\n"
          "[splay file=bgm/theme]\n"
          "[stop]\n");
    Run(400);
    // The 500 ms click still plays at 400 ms, so the wait holds and [splay] is not reached: no
    // music id yet.
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
    EXPECT_EQ(m_engine->GetMusicSoundId(), 0);
    // The half-second sound ends; the wait for a channel never played ends at once.
    Run(200);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_NE(m_engine->GetMusicSoundId(), 0);
    // An ended channel is dropped after a frame.
    Step(16);
    EXPECT_EQ(Channel("click"), -1);
    EXPECT_EQ(Channel("never"), -1);
}

TEST_F(SoundTagsTest, VolumesFollowTheSystemVariablesEveryFrame)
{
    Start("[voice id=voice file=voice/v01]\n"
          "[/voice]\n"
          "[splay file=bgm/dawn]\n"
          "[stop]\n");
    std::vector<int16_t> mixed = Step(16);
    // The last left sample adds the voice at full level to dawn: 16000 + 1000.
    EXPECT_EQ(mixed.back(), 16000 + 1000);

    // The gain is in thousandths: 500 halves the voice to 8000. The next step shows it, since the
    // frame that applies it runs after that step's audio was pulled.
    m_engine->GetVariables()->SetInt("s.segain.voice", 500);
    Step(16);
    EXPECT_EQ(Effects().GetVolumeFactor(Channel("voice"), CSoundManager::KEY_CHANNEL_GAIN), 500);
    mixed = Step(16);
    EXPECT_EQ(mixed.back(), 8000 + 1000);

    // Music at volume 0 drops dawn; effects at 500 halve the already halved voice: 16000 * 0.5 *
    // 0.5 = 4000.
    m_engine->GetVariables()->SetInt("s.bgmvol", 0);
    m_engine->GetVariables()->SetInt("s.sevol", 500);
    Step(16);
    EXPECT_EQ(Music().GetVolume(), 0);
    EXPECT_EQ(Effects().GetVolume(), 500);
    mixed = Step(16);
    EXPECT_EQ(mixed.back(), 4000);

    // The voice and its end are page tags of the current message layer.
    const std::vector<CScriptBlock>& page = Records().GetPageTags()[""];
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].GetTagName(), "voice");
    EXPECT_EQ(page[1].GetTagName(), "/voice");
}

TEST_F(SoundTagsTest, ReplayedTagsPlayButRecordNothingAndSkippableEffectsAreSkipped)
{
    Start("[stop]\n");
    CScriptBlock music("splay", "file", "bgm\\theme");
    // Replayed with true: the music plays, but no loop record is made.
    m_engine->ExecuteTag(music, true);
    EXPECT_EQ(Music().IsPlaying(m_engine->GetMusicSoundId()), ISoundPlayer::STATE_LOOP);
    EXPECT_FALSE(Records().IsMusicLoop());
    CScriptBlock rain("seplay", "id", "rain");
    rain.GetParams()["file"] = "se\\rain";
    rain.GetParams()["loop"] = "1";
    m_engine->ExecuteTag(rain, true);
    EXPECT_EQ(Effects().IsPlaying(Channel("rain")), ISoundPlayer::STATE_LOOP);
    EXPECT_TRUE(Records().GetSoundLoops().empty());
    CScriptBlock voice("voice", "id", "voice");
    voice.GetParams()["file"] = "voice\\v01";
    m_engine->ExecuteTag(voice, true);
    // A replayed voice opens no channel.
    EXPECT_EQ(Channel("voice"), -1);

    m_engine->ExecuteTag(rain, false);
    ASSERT_EQ(Records().GetSoundLoops().count("rain"), 1u);
    const int32_t before = Channel("rain");
    // With skipping on, a skippable effect stops the channel's loop and forgets its record, yet
    // plays nothing and keeps the channel number.
    m_engine->SetCommandSkip(true, true);
    CScriptBlock skippable("seplay", "id", "rain");
    skippable.GetParams()["file"] = "se\\click";
    skippable.GetParams()["skippable"] = "1";
    m_engine->ExecuteTag(skippable, false);
    EXPECT_EQ(Effects().IsPlaying(before), 0);
    EXPECT_EQ(Channel("rain"), before);
    EXPECT_EQ(Records().GetSoundLoops().count("rain"), 0u);
}

TEST_F(SoundTagsTest, BootSilencesEverySound)
{
    Start("[splay file=bgm/theme]\n[seplay id=rain file=se/rain loop=1]\n[stop]\n");
    // A weak pointer to the old manager; the boot replaces the managers, so it expires.
    const std::weak_ptr<CSoundManager> music = m_engine->GetMusicManager();
    ASSERT_FALSE(m_engine->Boot());
    EXPECT_TRUE(music.expired());
    EXPECT_EQ(m_engine->GetMusicSoundId(), 0);
    EXPECT_TRUE(m_engine->GetEffectChannels().empty());
    EXPECT_FALSE(Records().IsMusicLoop());
    // After the boot 100 pulled samples are all silent.
    EXPECT_EQ(m_mixer.PullLeft(100), std::vector<int16_t>(100, 0));
}

// The hand-driven mixer without a device of the test's own: what keeps the device open is the
// engine alone.
class SoundDeviceTest : public test::EngineTest {
protected:
    void SetUp() override
    {
        // The simulation is set before the base SetUp, so the engine built there mixes by hand at
        // kRate.
        platform::AudioSimulation simulation;
        simulation.manualMix = true;
        simulation.manualRate = kRate;
        platform::SetAudioSimulation(simulation);
        test::EngineTest::SetUp();
        const std::vector<uint8_t> click =
            test::MakeWave(kRate, 16, 1, soundtest::Pcm16(std::vector<int16_t>(80, 100)));
        Write("se/click.wav", std::string(click.begin(), click.end()));
    }
    void TearDown() override
    {
        test::EngineTest::TearDown();
        // The default simulation is put back, so later tests do not inherit manual mixing.
        platform::SetAudioSimulation(platform::AudioSimulation());
    }
    // The process's device, without holding it: expired once its last holder has let it go.
    static std::weak_ptr<platform::AudioDevice> Device()
    {
        // The shared pointer is dropped on return, so the weak pointer stays alive only while
        // someone else holds the device.
        std::shared_ptr<platform::AudioDevice> device;
        EXPECT_EQ(platform::OpenAudioDevice(device), platform::AUDIO_OK);
        return device;
    }
};

TEST_F(SoundDeviceTest, TheDeviceStaysOpenFromTheFirstSoundToTheEnginesEnd)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    Frame();
    // No sound has played yet, so nothing holds the device.
    EXPECT_TRUE(Device().expired());

    Tag("seplay", {{"id", "click"}, {"file", "se/click"}});
    const std::weak_ptr<platform::AudioDevice> device = Device();
    ASSERT_FALSE(device.expired());
    // The next effect on the channel removes the only sound, and its player, before it loads.
    Tag("seplay", {{"id", "click"}, {"file", "se/click"}});
    EXPECT_FALSE(device.expired());
    // The device opened again is the same one the engine holds.
    EXPECT_EQ(Device().lock(), device.lock());
    // A boot replaces the managers and every player with them; the device stays.
    ASSERT_FALSE(m_engine->Boot());
    EXPECT_FALSE(device.expired());

    m_engine.reset();
    // With the engine gone its last holder let go, and the device closes.
    EXPECT_TRUE(device.expired());
}

} // namespace
} // namespace vordane
