/*
 * Plays loaded sounds by integer id, each a CSoundObject that pairs a player with keyed volume
 * factors and running tweens. A player's volume is the master volume scaled by every factor in
 * thousandths, so fade, gain and other factors combine by multiplying, while pan goes to the
 * player directly. Timed changes register a TTween whose setter holds the object's address. Each
 * key keeps at most one tween, stopped before a new one starts or when the object is destroyed.
 * Load sweeps out stopped sounds, and Update advances the players and closes finished one-shot
 * ones.
 */
#include "classes/common/sound/CSoundManager.h"

#include <cmath>
#include <vector>

#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"

namespace vordane {

namespace {

// The neutral factor: 1000 thousandths leaves the volume unchanged, and an unset key reads as
// this.
constexpr int32_t kFullFactor = 1000;

} // namespace

CSoundManager::CSoundObject::CSoundObject(CSoundManager* manager, std::shared_ptr<ISoundPlayer> player)
    : m_manager(manager), m_player(std::move(player))
{
}

CSoundManager::CSoundObject::~CSoundObject()
{
    // Stops every tween still running for this object, since their setters write through a pointer
    // to it.
    for (const auto& entry : m_tweenIds)
        StopTween(entry.second);
}

void CSoundManager::CSoundObject::SetVolumeFactor(int32_t key, int32_t value)
{
    m_volumeFactors[key] = value;
    ApplyVolume();
}

void CSoundManager::CSoundObject::ApplyVolume()
{
    // Example: master 1000 with fade 500 and gain 800 gives 1000*500/1000 = 500, then 500*800/1000
    // = 400, rounded to nearest as 400.
    float volume = float(m_manager->m_masterVolume);
    for (const auto& factor : m_volumeFactors)
        volume = float(factor.second) * volume / 1000.0f;
    m_player->SetVolume(int32_t(std::floor(volume + 0.5f)));
}

void CSoundManager::CSoundObject::StopTweenAt(int32_t key)
{
    // No tween runs under this key, so there is nothing to stop.
    const auto tween = m_tweenIds.find(key);
    if (tween == m_tweenIds.end())
        return;
    StopTween(tween->second);
    m_tweenIds.erase(tween);
}

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> playerFactory,
                             std::shared_ptr<CSoundLoaders> loaders)
    : m_playerFactory(std::move(playerFactory)),
      m_loaders(std::move(loaders)),
      m_nextId(1),
      m_masterVolume(1000),
      m_sounds(11)
{
}

CSoundManager::~CSoundManager() = default;

CSoundManager::CSoundObject* CSoundManager::Find(int32_t id)
{
    const auto found = m_sounds.find(id);
    return found == m_sounds.end() ? nullptr : &found->second;
}

int32_t CSoundManager::Load(const std::string& name, bool whole)
{
    for (auto it = m_sounds.begin(); it != m_sounds.end();) {
        // Stopped sounds are dropped here, before a new id is handed out, so finished sounds stay
        // in the map only until the next Load.
        if (it->second.m_player->GetState() == ISoundPlayer::STATE_STOPPED)
            it = m_sounds.erase(it);
        else
            ++it;
    }
    std::shared_ptr<ISound> sound;
    // The loaders and the player report failure as TRUE, and any failure gives id 0.
    if (!m_loaders || !m_playerFactory || m_loaders->LoadFile(sound, name))
        return 0;
    std::shared_ptr<ISoundPlayer> player = m_playerFactory->Create();
    if (!player || player->Open(sound, whole))
        return 0;
    const int32_t id = m_nextId;
    // Incremented through uint32_t so that passing INT32_MAX wraps to INT32_MIN instead of
    // overflowing a signed int.
    m_nextId = int32_t(uint32_t(m_nextId) + 1u);
    m_sounds.try_emplace(id, this, std::move(player));
    return id;
}

bool CSoundManager::Play(int32_t id, int32_t fadeMs, bool loop)
{
    CSoundObject* object = Find(id);
    if (!object)
        return true;
    // A fade still running would otherwise overwrite the new fade factor.
    object->StopTweenAt(KEY_FADE);
    if (fadeMs != 0) {
        // Silenced before playing, so the sound starts at factor 0 and rises to 1000 over fadeMs.
        object->SetVolumeFactor(KEY_FADE, 0);
        auto* tween = new TTween<int>([object](int value) { object->SetVolumeFactor(KEY_FADE, value); },
                                      0, kFullFactor, fadeMs, 0);
        object->m_tweenIds[KEY_FADE] = RegisterTween(tween);
    } else {
        // A new player gets its volume before it sounds.
        object->ApplyVolume();
    }
    // The player's own result is passed on; an unknown id gives TRUE.
    return object->m_player->Play(loop);
}

void CSoundManager::Stop(int32_t id, int32_t fadeMs)
{
    CSoundObject* object = Find(id);
    if (!object)
        return;
    object->StopTweenAt(KEY_FADE);
    // Erasing destroys the object, whose destructor stops its remaining tweens.
    if (fadeMs == 0) {
        m_sounds.erase(id);
        return;
    }
    // The fade-out starts where a fade-in reached.
    const int32_t from = GetVolumeFactor(id, KEY_FADE);
    auto* tween = new TTween<int>([object](int value) { object->SetVolumeFactor(KEY_FADE, value); },
                                  from, 0, fadeMs, 0);
    // Faded out, the sound has ended: its buffer and what it is charged go now, not at the next Load.
    tween->SetOnFinish([object]() { object->m_player->Close(); });
    object->m_tweenIds[KEY_FADE] = RegisterTween(tween);
}

int32_t CSoundManager::IsPlaying(int32_t id)
{
    CSoundObject* object = Find(id);
    // An unknown id, including one swept out by Load, reads as stopped.
    return object ? object->m_player->GetState() : ISoundPlayer::STATE_STOPPED;
}

void CSoundManager::SetVolume(int32_t volume)
{
    m_masterVolume = volume;
    // Each sound re-derives its volume from the new master value, and its factors stay as they
    // were.
    for (auto& entry : m_sounds)
        entry.second.ApplyVolume();
}

int32_t CSoundManager::GetVolumeFactor(int32_t id, int32_t key)
{
    CSoundObject* object = Find(id);
    // -1 marks an unknown id, apart from any factor; a known id with no factor under the key gives
    // 1000.
    if (!object)
        return -1;
    const auto factor = object->m_volumeFactors.find(key);
    return factor == object->m_volumeFactors.end() ? kFullFactor : factor->second;
}

void CSoundManager::SetVolumeFactor(int32_t id, int32_t key, int32_t value, int32_t ms)
{
    CSoundObject* object = Find(id);
    if (!object)
        return;
    // Replaces any tween on this key, so two tweens never drive the same factor.
    object->StopTweenAt(key);
    if (ms == 0) {
        object->SetVolumeFactor(key, value);
        return;
    }
    const int32_t from = GetVolumeFactor(id, key);
    // Runs from the current factor (1000 when unset) to value over ms.
    auto* tween = new TTween<int>([object, key](int v) { object->SetVolumeFactor(key, v); }, from, value, ms, 0);
    object->m_tweenIds[key] = RegisterTween(tween);
}

// Immediate: the gain factor is never tweened.
void CSoundManager::SetGain(int32_t id, int32_t gain) { SetVolumeFactor(id, KEY_GAIN, gain, 0); }

int32_t CSoundManager::GetGain(int32_t id) { return GetVolumeFactor(id, KEY_GAIN); }

void CSoundManager::SetPan(int32_t id, int32_t pan, int32_t ms)
{
    CSoundObject* object = Find(id);
    if (!object)
        return;
    object->StopTweenAt(KEY_PAN);
    if (ms == 0) {
        // Pan is not a volume factor: it bypasses ApplyVolume and goes straight to the player.
        object->m_player->SetPan(pan);
        return;
    }
    // Starts from the player's current pan and is kept under KEY_PAN, so a later SetPan or the
    // destructor stops it.
    auto* tween = new TTween<int>([object](int value) { object->m_player->SetPan(value); },
                                  object->m_player->GetPan(), pan, ms, 0);
    object->m_tweenIds[KEY_PAN] = RegisterTween(tween);
}

int32_t CSoundManager::GetPan(int32_t id)
{
    CSoundObject* object = Find(id);
    // An unknown id reads as pan 0.
    return object ? object->m_player->GetPan() : 0;
}

void CSoundManager::SetFinishHandler(int32_t id, ISoundPlayer::FinishHandler handler)
{
    if (CSoundObject* object = Find(id))
        object->m_player->SetFinishHandler(std::move(handler));
}

void CSoundManager::ClearFinishHandler(int32_t id)
{
    if (CSoundObject* object = Find(id))
        object->m_player->ClearFinishHandler();
}

void CSoundManager::Update()
{
    // A finish handler may add or remove sounds: walk a copy of the ids, and keep each player
    // alive through its own update even if its sound is removed meanwhile.
    std::vector<int32_t> ids;
    ids.reserve(m_sounds.size());
    for (const auto& entry : m_sounds)
        ids.push_back(entry.first);
    for (const int32_t id : ids) {
        CSoundObject* object = Find(id);
        if (!object)
            continue;
        const std::shared_ptr<ISoundPlayer> player = object->m_player;
        // Read before Update, which may end the sound; a looping sound that stops is not closed
        // here.
        const bool once = player->GetState() == ISoundPlayer::STATE_ONCE;
        player->Update();
        // A sound played once that has ended gives its buffer back at once; it stays, stopped,
        // until the next Load. Its finish handler may have started it again meanwhile.
        if (once && player->GetState() == ISoundPlayer::STATE_STOPPED)
            player->Close();
    }
}

} // namespace vordane
