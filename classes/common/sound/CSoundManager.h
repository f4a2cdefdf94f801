#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "classes/common/sound/CSoundLoaders.h"
#include "classes/common/sound/ISoundPlayer.h"
#include "classes/common/sound/ISoundPlayerFactory.h"

namespace vordane {

// A group of playing sounds under integer ids (from 1, never reused) with their volume model:
// a sound's output volume is the manager's master volume times the sound's volume factors
// (0-1000 each, kept under integer keys and multiplied in ascending key order), so fades, the
// scenario's gain and the effect channel's gain combine without disturbing each other. Fades and
// pan sweeps are tweens in the global tween registry. A stopped sound stays until the next Load;
// one that has ended (played once to its end, or faded out) closes its player at once.
class CSoundManager {
public:
    // Keys of the volume factors and of the running tweens.
    enum KEY : int32_t {
        KEY_PAN = -2,           // the pan sweep (a tween only; the pan lives in the player)
        KEY_FADE = -1,          // fade-in and fade-out
        KEY_GAIN = 0,           // the scenario's "gain"
        KEY_CHANNEL_GAIN = 1,   // the effect channel's gain ("s.segain.<channel>")
    };

    // One loaded sound: its player and its factors. Tweens hold its address, which stays put
    // while it is in the manager's map.
    class CSoundObject {
    public:
        CSoundObject(CSoundManager* manager, std::shared_ptr<ISoundPlayer> player);
        // Stops every tween it holds (their values stay, no finish handler runs), then releases
        // the player, which closes it when this was the last reference.
        virtual ~CSoundObject();
        CSoundObject(const CSoundObject&) = delete;
        CSoundObject& operator=(const CSoundObject&) = delete;

        // Stores the factor and applies the volume.
        void SetVolumeFactor(int32_t key, int32_t value);
        // master x each factor / 1000, in single precision, rounded to the player's volume.
        void ApplyVolume();
        // Stops the tween recorded under the key, if any, and forgets it.
        void StopTweenAt(int32_t key);

        CSoundManager* m_manager;
        std::shared_ptr<ISoundPlayer> m_player;
        std::map<int32_t, int32_t> m_volumeFactors;
        std::map<int32_t, int32_t> m_tweenIds;
    };

    CSoundManager(std::shared_ptr<ISoundPlayerFactory> playerFactory, std::shared_ptr<CSoundLoaders> loaders);
    virtual ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Drops every stopped sound, then loads the name into a new player (whole, or streamed).
    // The new id, or 0 when nothing decodes or the player cannot open.
    int32_t Load(const std::string& name, bool whole);
    // Starts the sound, fading in over fadeMs when not 0. TRUE ON FAILURE (an absent id, or the
    // player's failure; the sound then stays, stopped, until the next Load).
    bool Play(int32_t id, int32_t fadeMs, bool loop);
    // With 0 ms the sound is removed at once; otherwise it fades out from where its fade stands
    // and stops, staying until the next Load.
    void Stop(int32_t id, int32_t fadeMs);
    // The player's state (ISoundPlayer::STATE); 0 for an absent id.
    int32_t IsPlaying(int32_t id);
    int32_t GetVolume() const { return m_masterVolume; }
    // Sets the master volume and applies it to every sound at once.
    void SetVolume(int32_t volume);
    // -1 for an absent id; 1000 for a key without a factor.
    int32_t GetVolumeFactor(int32_t id, int32_t key);
    // Now (0 ms) or as a tween from the factor's current value; a running tween of the key stops
    // where it stands.
    void SetVolumeFactor(int32_t id, int32_t key, int32_t value, int32_t ms);
    void SetGain(int32_t id, int32_t gain);
    int32_t GetGain(int32_t id);
    // Now (0 ms) or swept from the current pan; a running sweep stops where it stands.
    void SetPan(int32_t id, int32_t pan, int32_t ms);
    // 0 for an absent id.
    int32_t GetPan(int32_t id);
    // Called (on the main thread, inside Update) when the sound played once has ended.
    void SetFinishHandler(int32_t id, ISoundPlayer::FinishHandler handler);
    void ClearFinishHandler(int32_t id);
    // Polls every sound's player. Finish handlers may load, play and stop sounds of this
    // manager, the one that ended included; every sound present when the walk began is polled
    // unless a handler removed it.
    void Update();

private:
    CSoundObject* Find(int32_t id);

    std::shared_ptr<ISoundPlayerFactory> m_playerFactory;
    std::shared_ptr<CSoundLoaders> m_loaders;
    int32_t m_nextId;
    int32_t m_masterVolume;
    std::unordered_map<int32_t, CSoundObject> m_sounds;
};

} // namespace vordane
