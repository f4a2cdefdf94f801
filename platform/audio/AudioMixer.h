#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioTypes.h"

namespace vordane::platform {

// The mix as a pure function of the buffers: what the device's thread runs behind its lock, and
// what tests call on buffers of their own making.

// One buffer as the mixer sees it.
struct MixVoice {
    const uint8_t* data = nullptr;
    uint32_t frames = 0;       // whole frames in data
    AudioFormat format;
    int32_t gainLeft = 65536;  // 16.16 fixed point, 65536 = unchanged
    int32_t gainRight = 65536;
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;     // in source frames, 32.32 fixed point
};

// The 16.16 gains of a volume and a pan (hundredths of a decibel, AudioTypes.h); values outside
// their ranges are clamped.
void ComputeGains(int32_t volume, int32_t pan, int32_t& gainLeft, int32_t& gainRight);

// Adds frames stereo frames at outRate of the voice into the accumulator (2 x frames values),
// resampling linearly and advancing its position. A mono voice feeds both sides. A voice played
// once stops at its end (playing false, position 0); a looping one wraps to its start.
void MixVoiceInto(MixVoice& voice, int32_t* accumulator, uint32_t frames, uint32_t outRate);

// Mixes every playing voice into frames stereo 16-bit frames, clipping the sum.
void MixVoices(MixVoice* const* voices, size_t count, int16_t* out, uint32_t frames, uint32_t outRate);

} // namespace vordane::platform
