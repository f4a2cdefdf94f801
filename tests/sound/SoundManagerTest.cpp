/*
 * Checks CSoundManager over fake players. A sound's player volume is the master volume scaled by
 * the sound's gain and each volume factor, all on a 0 to 1000 scale. Ids are handed out from 1 and
 * never reused. Fades and factor changes run as tweens that only move when Advance feeds the tween
 * clock. A sound that is not playing is dropped on the next load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/sound/CSoundLoaders.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/common/sound/CWaveLoader.h"
#include "classes/common/tween/TweenRegistry.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane {
namespace {

using soundtest::FakePlayer;
using soundtest::FakePlayerFactory;
using soundtest::GameDir;

// A manager over fake players; "se.wav" loads, "missing" does not. Tweens run on a clock of our own.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.Write("se.wav", test::MakeWave(8000, 8, 1, {0x80, 0x81}));
        auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CFileFactory>());
        loaders->AddLoader(std::make_shared<CWaveLoader>());
        m_factory = std::make_shared<FakePlayerFactory>();
        m_manager = std::make_unique<CSoundManager>(m_factory, loaders);
    }
    // The manager goes first, so the tweens it owns are gone before the registry is cleared.
    void TearDown() override
    {
        m_manager.reset();
        ClearTweenRegistry();
    }
    // Advances the tween clock by ms and runs one tween update.
    void Advance(uint32_t ms)
    {
        m_now += ms;
        UpdateTweens(m_now);
    }
    // Id n maps to the nth player the fake factory made; the fake factory gives null once that
    // player is released.
    std::shared_ptr<FakePlayer> Player(int32_t id) const { return m_factory->Player(size_t(id - 1)); }

    GameDir m_dir;
    std::shared_ptr<FakePlayerFactory> m_factory;
    std::unique_ptr<CSoundManager> m_manager;
    uint32_t m_now = 5000;
};

TEST_F(SoundManagerTest, TheVolumeIsTheMasterTimesEveryFactor)
{
    const int32_t id = m_manager->Load("se.wav", true);
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(Player(id)->whole);
    EXPECT_EQ(m_manager->GetGain(id), 1000);
    // Asking about an unknown id gives -1.
    EXPECT_EQ(m_manager->GetGain(99), -1);
    EXPECT_EQ(m_manager->GetVolumeFactor(99, CSoundManager::KEY_CHANNEL_GAIN), -1);

    ASSERT_FALSE(m_manager->Play(id, 0, true));
    m_manager->SetVolume(500);
    m_manager->SetGain(id, 500);
    m_manager->SetVolumeFactor(id, CSoundManager::KEY_CHANNEL_GAIN, 800, 0);
    m_manager->SetVolumeFactor(id, CSoundManager::KEY_FADE, 1000, 0);
    // 1000 × 500/1000 × 500/1000 × 800/1000 × 1000/1000 = 200.
    EXPECT_EQ(Player(id)->volume, 200);
    EXPECT_EQ(m_manager->GetGain(id), 500);
    EXPECT_EQ(m_manager->GetVolume(), 500);

    // A master change reaches every sound at once.
    const int32_t other = m_manager->Load("se.wav", false);
    ASSERT_FALSE(m_manager->Play(other, 0, false));
    EXPECT_EQ(Player(other)->volume, 500);
    m_manager->SetVolume(250);
    // 250 × 0.5 × 0.8 = 100 for the first sound; the second, with no other factor, follows the
    // master at 250.
    EXPECT_EQ(Player(id)->volume, 100);
    EXPECT_EQ(Player(other)->volume, 250);
    m_manager->SetGain(other, 333);
    // 250 × 333/1000 = 83.25, which the player gets as 83.
    EXPECT_EQ(Player(other)->volume, 83);
}

TEST_F(SoundManagerTest, IdsStartAtOneAndAreNeverReused)
{
    const int32_t first = m_manager->Load("se.wav", false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(m_manager->Load("missing", false), 0);
    m_factory->failOpen = true;
    // A failed open also gives 0 and uses no id, so the next successful load still gets 2.
    EXPECT_EQ(m_manager->Load("se.wav", false), 0);
    m_factory->failOpen = false;
    // The first sound was never played: the next load drops it.
    const int32_t second = m_manager->Load("se.wav", false);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(Player(first), nullptr);
    ASSERT_FALSE(m_manager->Play(second, 0, true));
    // A stop without a fade releases the player at once, and the sound no longer counts as
    // playing.
    m_manager->Stop(second, 0);
    EXPECT_EQ(Player(second), nullptr);
    EXPECT_EQ(m_manager->IsPlaying(second), 0);
    EXPECT_EQ(m_manager->Load("se.wav", false), 3);
    // Play on the removed sound fails with true.
    EXPECT_TRUE(m_manager->Play(second, 0, false));
}

TEST_F(SoundManagerTest, FadesRunOnTweensAndContinueFromTheValueReached)
{
    const int32_t id = m_manager->Load("se.wav", false);
    ASSERT_FALSE(m_manager->Play(id, 1000, true));
    std::shared_ptr<FakePlayer> player = Player(id);
    EXPECT_EQ(player->volume, 0);
    EXPECT_EQ(player->state, ISoundPlayer::STATE_LOOP);
    // The first update with no time passed starts the tween; after 300 of its 1000 ms the fade-in
    // is at 300.
    Advance(0);
    Advance(300);
    EXPECT_EQ(player->volume, 300);

    // A fade-out in the middle of the fade-in goes down from 300.
    m_manager->Stop(id, 500);
    Advance(0);
    EXPECT_EQ(player->volume, 300);
    Advance(250);
    // From 300 down to 0 over 500 ms, 250 ms in gives 150.
    EXPECT_EQ(player->volume, 150);
    // The master volume applies in the middle of the fade.
    m_manager->SetVolume(500);
    // The master volume of 500 halves the 150 at once, to 75.
    EXPECT_EQ(player->volume, 75);
    Advance(250);
    EXPECT_EQ(player->volume, 0);
    EXPECT_EQ(m_manager->IsPlaying(id), ISoundPlayer::STATE_STOPPED);
    // Faded out, the sound still answers until the next load.
    EXPECT_EQ(m_manager->GetVolumeFactor(id, CSoundManager::KEY_FADE), 0);
    player.reset();
    // The load drops the faded-out sound, after which its id answers -1.
    EXPECT_EQ(m_manager->Load("se.wav", false), id + 1);
    EXPECT_EQ(m_manager->GetVolumeFactor(id, CSoundManager::KEY_FADE), -1);
    EXPECT_EQ(Player(id), nullptr);
}

TEST_F(SoundManagerTest, AFactorChangedAgainStopsItsTweenWhereItStands)
{
    const int32_t id = m_manager->Load("se.wav", false);
    ASSERT_FALSE(m_manager->Play(id, 0, false));
    // The gain tween runs from 1000 to 0 over 1000 ms, so 400 ms in it stands at 600.
    m_manager->SetVolumeFactor(id, CSoundManager::KEY_GAIN, 0, 1000);
    Advance(0);
    Advance(400);
    EXPECT_EQ(m_manager->GetGain(id), 600);
    // The new tween starts from 600 and reaches 200 in 200 ms; halfway, after 100 ms, the gain is
    // 400.
    m_manager->SetVolumeFactor(id, CSoundManager::KEY_GAIN, 200, 200);
    Advance(0);
    Advance(100);
    EXPECT_EQ(m_manager->GetGain(id), 400);
    // Setting the gain directly stops the running tween, so later updates leave it at 900.
    m_manager->SetGain(id, 900);
    Advance(100);
    Advance(1000);
    EXPECT_EQ(m_manager->GetGain(id), 900);
    EXPECT_EQ(Player(id)->volume, 900);

    m_manager->SetPan(id, 1000, 2000);
    Advance(0);
    Advance(1000);
    // The pan moves from 0 toward 1000 over 2000 ms, so after 1000 ms it is 500. A zero duration
    // then sets -300 at once.
    EXPECT_EQ(m_manager->GetPan(id), 500);
    m_manager->SetPan(id, -300, 0);
    Advance(1000);
    EXPECT_EQ(m_manager->GetPan(id), -300);
    m_manager->SetPan(id, 300, 600);
    Advance(0);
    Advance(300);
    // From -300 toward 300 over 600 ms, 300 ms in gives 0. An unknown id's pan reads 0, unlike its
    // gain, which reads -1.
    EXPECT_EQ(m_manager->GetPan(id), 0);
    EXPECT_EQ(m_manager->GetPan(77), 0);

    // Removing a sound stops its tweens: nothing reaches the released player.
    std::weak_ptr<FakePlayer> watch = Player(id);
    m_manager->Stop(id, 0);
    EXPECT_TRUE(watch.expired());
    // Once the sound is removed, its tweens are gone, and the update must find nothing to change.
    Advance(1000);
}

// Each player is ended before Update polls it. The first finish handler to run stops all six
// sounds, its own included, and starts a new one, so no other handler runs. The new sound gets id
// 7 and is not updated during the poll that made it, so a second Update counts exactly one update.
TEST_F(SoundManagerTest, FinishHandlersMayChangeTheSoundsWhileTheyArePolled)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(m_manager->Load("se.wav", true));
        ASSERT_FALSE(m_manager->Play(ids.back(), 0, false));
    }
    // The first sound to end removes every other sound, itself included, and starts new ones.
    int finishes = 0;
    std::vector<std::shared_ptr<FakePlayer>> players;
    for (const int32_t id : ids)
        players.push_back(Player(id));
    for (const int32_t id : ids) {
        Player(id)->End();
        m_manager->SetFinishHandler(id, [&]() {
            ++finishes;
            for (const int32_t other : ids)
                m_manager->Stop(other, 0);
            const int32_t fresh = m_manager->Load("se.wav", true);
            m_manager->Play(fresh, 0, true);
        });
        EXPECT_TRUE(Player(id)->GetFinishHandler() != nullptr);
    }
    // The test drops its own references, so the handler's stops release the players.
    players.clear();
    m_manager->Update();
    EXPECT_EQ(finishes, 1);
    for (const int32_t id : ids)
        EXPECT_EQ(m_manager->IsPlaying(id), 0);
    const int32_t fresh = ids.back() + 1;
    EXPECT_EQ(m_manager->IsPlaying(fresh), ISoundPlayer::STATE_LOOP);
    m_manager->Update();
    EXPECT_EQ(Player(fresh)->updates, 1);

    // Clearing reaches the player, which then holds no finish handler.
    m_manager->ClearFinishHandler(fresh);
    EXPECT_TRUE(Player(fresh)->GetFinishHandler() == nullptr);
}

} // namespace
} // namespace vordane
