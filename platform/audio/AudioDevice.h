#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace vordane::platform {

class AudioBuffer;
struct MixVoice;

// The process's one sound output: 16-bit stereo at the rate the system gives, fed by a mixer
// that sums every playing buffer in SDL's audio callback, behind one lock. It is opened by its
// first user (OpenAudioDevice) and closed when its last holder lets it go: the engine's player
// factory keeps it from the first sound to the engine's end, players and buffers while they live.
// Everything but the mix itself is called from the main thread.
class AudioDevice {
public:
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Frames a second of the mix.
    uint32_t GetRate() const { return m_rate; }
    // SDL's driver ("alsa", "pulseaudio", "dummy" ...) or "manual" for the hand-driven mixer.
    const std::string& GetDriverName() const { return m_driverName; }

    // A stopped buffer of bytes bytes of silence in the given format, at full volume and centred.
    AudioResult CreateBuffer(const AudioFormat& format, uint32_t bytes, std::shared_ptr<AudioBuffer>& buffer);

    // Mixes frames stereo frames of every playing buffer into out (2 x frames values) and
    // advances their cursors: what the device's thread does, and what tests call by hand.
    void MixAudio(int16_t* out, uint32_t frames);

private:
    friend class AudioBuffer;
    friend class AudioLock;
    friend AudioResult OpenAudioDevice(std::shared_ptr<AudioDevice>& device);

    AudioDevice();
    // Opens the SDL device, trying the system's driver and then the silent one. TRUE ON FAILURE.
    bool OpenSdl();
    bool OpenSdlDriver(const char* forcedDriver);
    void Attach(AudioBuffer* buffer);
    void Detach(AudioBuffer* buffer);

    std::mutex m_mutex;
    std::vector<AudioBuffer*> m_buffers;
    std::vector<MixVoice*> m_voices;  // scratch of the mix
    uint32_t m_rate;
    uint32_t m_sdlDevice;  // 0 without an SDL device
    std::string m_driverName;
};

// Opens the process's device, or shares the one already open. AUDIOERR_NODEVICE when even the
// silent driver cannot be opened.
AudioResult OpenAudioDevice(std::shared_ptr<AudioDevice>& device);

// Holds the device's lock for the main thread: the mix waits meanwhile. The layer takes it around
// every access to what the mix reads.
class AudioLock {
public:
    explicit AudioLock(AudioDevice& device) : m_lock(device.m_mutex) {}

private:
    std::lock_guard<std::mutex> m_lock;
};

} // namespace vordane::platform
