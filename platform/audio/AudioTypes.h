#pragma once

#include <cstdint>

// Numbers and records of the sound output layer: PCM buffers with play cursors, mixed in software
// into the process's one output device. The values are our own; nothing outside the program sees
// them.
namespace vordane::platform {

// Results: AUDIO_OK, or one of the failures below.
using AudioResult = int32_t;
constexpr AudioResult AUDIO_OK = 0;
constexpr AudioResult AUDIOERR_NODEVICE = -1;     // no output device could be opened
constexpr AudioResult AUDIOERR_BADFORMAT = -2;    // a PCM format the mixer does not play
constexpr AudioResult AUDIOERR_INVALIDPARAM = -3; // a value out of range
constexpr AudioResult AUDIOERR_INVALIDCALL = -4;  // a call in the wrong state
constexpr AudioResult AUDIOERR_OUTOFMEMORY = -5;  // the buffer could not be allocated

inline bool AudioFailed(AudioResult result) { return result != AUDIO_OK; }

// Integer PCM: 8-bit unsigned (silence 0x80) or 16-bit signed little-endian, 1 or 2 interleaved
// channels, any rate from 1 Hz to AUDIO_MAX_RATE.
struct AudioFormat {
    uint32_t samplesPerSec = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;

    uint32_t BlockAlign() const { return uint32_t(channels) * (bitsPerSample / 8u); }
};
constexpr uint32_t AUDIO_MAX_RATE = 768000;
// The largest buffer, in bytes.
constexpr uint32_t AUDIO_MAX_BUFFER_BYTES = 0x0FFFFFFFu;

// Volume and pan in hundredths of a decibel. A volume attenuates both channels by -v/100 dB
// (gain 10^(v/2000)); a pan attenuates only the opposite side by |p|/100 dB. The extremes are
// silence: volume AUDIO_VOLUME_MIN, and the left side at AUDIO_PAN_RIGHT, the right at AUDIO_PAN_LEFT.
constexpr int32_t AUDIO_VOLUME_MAX = 0;
constexpr int32_t AUDIO_VOLUME_MIN = -10000;
constexpr int32_t AUDIO_PAN_LEFT = -10000;
constexpr int32_t AUDIO_PAN_CENTER = 0;
constexpr int32_t AUDIO_PAN_RIGHT = 10000;

// AudioBuffer::Play: loop over the whole buffer until stopped (else play to its end once).
constexpr uint32_t AUDIOPLAY_LOOPING = 0x00000001u;
// AudioBuffer::GetStatus bits.
constexpr uint32_t AUDIOSTATUS_PLAYING = 0x00000001u;
constexpr uint32_t AUDIOSTATUS_LOOPING = 0x00000004u;

} // namespace vordane::platform
