/*
 * Owns the process's one output. OpenAudioDevice hands out the device registered in a weak
 * pointer, or makes a new one. A new device is driven either by SDL's callback or, in manual mode,
 * by tests calling MixAudio. CreateBuffer makes buffers that hold the device and attach themselves
 * to its list. MixAudio walks that list under the mutex, gathers the playing voices into reserved
 * scratch and hands them to MixVoices.
 */
#include "platform/audio/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <new>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSimulation.h"

namespace vordane::platform {

namespace {

constexpr int kPreferredRate = 48000;
// About 21 ms at 48 kHz: short enough for a 60 fps poll to see cursors move smoothly.
constexpr Uint16 kCallbackFrames = 1024;

// Holds no ownership: once every shared pointer is gone the entry expires, and the next
// OpenAudioDevice opens a fresh device, reading the simulation switches anew.
std::weak_ptr<AudioDevice>& SharedDevice()
{
    static std::weak_ptr<AudioDevice> device;
    return device;
}

void MixCallback(void* user, Uint8* stream, int length)
{
    // The stream is interleaved 16-bit stereo, four bytes a frame: 4096 bytes are 1024 frames.
    static_cast<AudioDevice*>(user)->MixAudio(reinterpret_cast<int16_t*>(stream),
                                              uint32_t(length) / (2 * sizeof(int16_t)));
}

} // namespace

AudioDevice::AudioDevice() : m_rate(0), m_sdlDevice(0) {}

AudioDevice::~AudioDevice()
{
    if (m_sdlDevice != 0) {
        // Waits for a running callback, so nothing mixes once the members go.
        SDL_CloseAudioDevice(m_sdlDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool AudioDevice::OpenSdlDriver(const char* forcedDriver)
{
    // The hint is forced only for this init and reset right after, so a later open tries the
    // system's choice again.
    if (forcedDriver)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, forcedDriver, SDL_HINT_OVERRIDE);
    const int initFailed = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (forcedDriver)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    // Returns true on failure, as every failing exit below does after undoing what it opened.
    if (initFailed != 0)
        return true;

    SDL_AudioSpec wanted{};
    SDL_AudioSpec obtained{};
    wanted.freq = kPreferredRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kCallbackFrames;
    wanted.callback = MixCallback;
    wanted.userdata = this;
    // Only the rate may differ: SDL converts anything else to what the hardware takes.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // A device without a usable rate is closed and the subsystem released, leaving the object
    // unopened.
    if (device == 0 || obtained.freq <= 0) {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return true;
    }
    m_sdlDevice = device;
    m_rate = uint32_t(obtained.freq);
    const char* driver = SDL_GetCurrentAudioDriver();
    m_driverName = driver ? driver : "";
    // Unpausing starts the callbacks; from here on MixAudio runs on SDL's thread.
    SDL_PauseAudioDevice(device, 0);
    return false;
}

bool AudioDevice::OpenSdl()
{
    const AudioSimulation& simulation = GetAudioSimulation();
    if (!simulation.noSoundCard && !OpenSdlDriver(nullptr))
        return false;
    // No usable sound card or server: the game still runs, silently, with cursors that advance
    // in real time.
    return OpenSdlDriver("dummy");
}

AudioResult OpenAudioDevice(std::shared_ptr<AudioDevice>& device)
{
    device = SharedDevice().lock();
    if (device)
        return AUDIO_OK;
    const AudioSimulation& simulation = GetAudioSimulation();
    if (simulation.deviceFails)
        return AUDIOERR_NODEVICE;
    std::shared_ptr<AudioDevice> opened(new AudioDevice());
    // In manual mode no SDL device is opened, m_sdlDevice stays 0, and the destructor skips SDL.
    if (simulation.manualMix) {
        if (simulation.manualRate == 0 || simulation.manualRate > AUDIO_MAX_RATE)
            return AUDIOERR_NODEVICE;
        opened->m_rate = simulation.manualRate;
        opened->m_driverName = "manual";
    } else if (opened->OpenSdl()) {
        return AUDIOERR_NODEVICE;
    }
    // The device is registered only on success, so after a failed open the next caller tries
    // again.
    SharedDevice() = opened;
    device = std::move(opened);
    return AUDIO_OK;
}

AudioResult AudioDevice::CreateBuffer(const AudioFormat& format, uint32_t bytes,
                                      std::shared_ptr<AudioBuffer>& buffer)
{
    buffer.reset();
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        (format.channels != 1 && format.channels != 2) || format.samplesPerSec == 0 ||
        format.samplesPerSec > AUDIO_MAX_RATE)
        return AUDIOERR_BADFORMAT;
    if (bytes < format.BlockAlign() || bytes > AUDIO_MAX_BUFFER_BYTES)
        return AUDIOERR_INVALIDPARAM;

    std::shared_ptr<AudioDevice> self = SharedDevice().lock();
    // Buffers keep a shared pointer to the device, so only the registered device can make them;
    // any other object is refused.
    if (self.get() != this)
        return AUDIOERR_INVALIDCALL;
    std::shared_ptr<AudioBuffer> made(new (std::nothrow) AudioBuffer(self, format));
    if (!made)
        return AUDIOERR_OUTOFMEMORY;
    try {
        // Fills the buffer with the format's silence: 0x80 is the midpoint of unsigned 8-bit
        // samples.
        const uint8_t silence = format.bitsPerSample == 8 ? 0x80 : 0x00;
        made->m_data.assign(bytes, silence);
    } catch (const std::bad_alloc&) {
        return AUDIOERR_OUTOFMEMORY;
    }
    made->m_voice.data = made->m_data.data();
    // Trailing bytes short of a frame are never mixed: 10 bytes of 16-bit stereo give 2 frames.
    made->m_voice.frames = bytes / format.BlockAlign();
    Attach(made.get());
    buffer = std::move(made);
    return AUDIO_OK;
}

void AudioDevice::Attach(AudioBuffer* buffer)
{
    AudioLock lock(*this);
    m_buffers.push_back(buffer);
    // Keeps the scratch's capacity at least the number of buffers, so the gathering in MixAudio
    // never has to grow it on the audio thread.
    m_voices.reserve(m_buffers.size());
}

void AudioDevice::Detach(AudioBuffer* buffer)
{
    AudioLock lock(*this);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

void AudioDevice::MixAudio(int16_t* out, uint32_t frames)
{
    // Takes the mutex directly; it is the same one AudioLock holds, so main-thread changes never
    // land in the middle of a mix.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.clear();
    for (AudioBuffer* buffer : m_buffers)
        if (buffer->m_voice.playing)
            m_voices.push_back(&buffer->m_voice);
    MixVoices(m_voices.data(), m_voices.size(), out, frames, m_rate);
}

} // namespace vordane::platform
