#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioTypes.h"

namespace vordane::platform {

class AudioDevice;

// One PCM buffer in its source's own format, made by AudioDevice::CreateBuffer. It plays from
// its cursor to its end once, or around and around when looping; the cursor is the byte offset
// of the next frame the mix will take, so it advances with the audio actually mixed. Stop pauses
// at the cursor. A buffer is written between Lock and Unlock: the region is handed out as a copy
// and goes into the buffer at Unlock, so the mix never reads half-written samples.
class AudioBuffer {
public:
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // A region of bytes bytes from offset, inside the buffer; one lock at a time.
    AudioResult Lock(uint32_t offset, uint32_t bytes, void** region);
    AudioResult Unlock(void* region);
    // Starts at the cursor; flags AUDIOPLAY_LOOPING or 0. Playing again only changes the flags.
    AudioResult Play(uint32_t flags);
    AudioResult Stop();
    // A byte offset inside the buffer, rounded down to a whole frame.
    AudioResult SetCurrentPosition(uint32_t position);
    AudioResult GetCurrentPosition(uint32_t* position) const;
    // AUDIOSTATUS_PLAYING, with AUDIOSTATUS_LOOPING when looping; 0 when stopped. A buffer played
    // once reports 0 as soon as the mix has taken its last frame, with its cursor back at 0.
    AudioResult GetStatus(uint32_t* status) const;
    // AUDIO_VOLUME_MIN..AUDIO_VOLUME_MAX, AUDIO_PAN_LEFT..AUDIO_PAN_RIGHT; others are refused.
    AudioResult SetVolume(int32_t volume);
    AudioResult GetVolume(int32_t* volume) const;
    AudioResult SetPan(int32_t pan);
    AudioResult GetPan(int32_t* pan) const;

    const AudioFormat& GetFormat() const { return m_format; }
    uint32_t GetSize() const { return uint32_t(m_data.size()); }

private:
    friend class AudioDevice;

    AudioBuffer(std::shared_ptr<AudioDevice> device, const AudioFormat& format);

    std::shared_ptr<AudioDevice> m_device;
    AudioFormat m_format;
    // What the mix reads, under the device's lock.
    std::vector<uint8_t> m_data;
    MixVoice m_voice;
    int32_t m_volume;
    int32_t m_pan;
    // The region handed out by Lock.
    std::vector<uint8_t> m_locked;
    uint32_t m_lockedOffset;
    bool m_isLocked;
};

} // namespace vordane::platform
