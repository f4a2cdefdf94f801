/*
 * Turns playing voices into clipped 16-bit stereo, all in fixed point. Each voice's 32.32 cursor
 * steps by its own rate over the output rate. Samples are widened to a 16-bit scale, interpolated
 * linearly between neighbouring frames, and scaled by 16.16 gains into a 32-bit accumulator.
 * MixVoices works in pieces of at most 1024 frames, so one call of any length advances every voice
 * continuously.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vordane::platform {

namespace {

// Attenuation in hundredths of a decibel as a 16.16 gain; the full 100 dB is silence.
int32_t AttenuationGain(int32_t hundredths)
{
    if (hundredths >= 10000)
        return 0;
    if (hundredths <= 0)
        return 65536;
    // Example: 600 hundredths, 6 dB, give 65536 × 10^-0.3, about 32846, close to half.
    return int32_t(std::lround(65536.0 * std::pow(10.0, -hundredths / 2000.0)));
}

// Unsigned 8-bit moves to a signed 16-bit scale: 0x80 gives 0, 0x00 gives -32768, and 0xFF gives
// 32512.
inline int32_t Sample8(const uint8_t* p) { return (int32_t(*p) - 128) * 256; }
inline int32_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

template <int Bits, int Channels>
inline void Fetch(const uint8_t* data, uint32_t frame, int32_t& left, int32_t& right)
{
    constexpr uint32_t bytes = Bits / 8;
    const uint8_t* p = data + size_t(frame) * bytes * Channels;
    left = Bits == 8 ? Sample8(p) : Sample16(p);
    right = Channels == 1 ? left : (Bits == 8 ? Sample8(p + bytes) : Sample16(p + bytes));
}

inline int32_t Interpolate(int32_t a, int32_t b, int64_t weight)
{
    return a + int32_t(((int64_t(b) - a) * weight) >> 16);
}

template <int Bits, int Channels>
void MixTyped(MixVoice& voice, int32_t* accumulator, uint32_t frames, uint64_t step)
{
    const uint64_t end = uint64_t(voice.frames) << 32;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t frame = uint32_t(voice.position >> 32);
        // At the last frame a looping voice interpolates toward frame 0, while one played once
        // repeats its last frame, so nothing past the end is read.
        const uint32_t next = frame + 1 < voice.frames ? frame + 1 : (voice.looping ? 0 : frame);
        // Keeps the top 16 bits of the fraction as a weight from 0 to 65535; a cursor on a whole
        // frame skips the second fetch.
        const int64_t weight = int64_t((voice.position & 0xFFFFFFFFu) >> 16);
        int32_t left, right;
        Fetch<Bits, Channels>(voice.data, frame, left, right);
        if (weight != 0) {
            int32_t nextLeft, nextRight;
            Fetch<Bits, Channels>(voice.data, next, nextLeft, nextRight);
            left = Interpolate(left, nextLeft, weight);
            right = Interpolate(right, nextRight, weight);
        }
        accumulator[2 * i] += int32_t((int64_t(left) * voice.gainLeft) >> 16);
        accumulator[2 * i + 1] += int32_t((int64_t(right) * voice.gainRight) >> 16);

        voice.position += step;
        if (voice.position >= end) {
            // A voice played once stops here, and the accumulator slots left in this piece get
            // nothing from it.
            if (!voice.looping) {
                voice.playing = false;
                voice.position = 0;
                return;
            }
            // A looping voice keeps its overshoot, so the loop point does not shift the phase.
            voice.position %= end;
        }
    }
}

} // namespace

void ComputeGains(int32_t volume, int32_t pan, int32_t& gainLeft, int32_t& gainRight)
{
    volume = std::clamp(volume, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX);
    pan = std::clamp(pan, AUDIO_PAN_LEFT, AUDIO_PAN_RIGHT);
    const int32_t gain = AttenuationGain(-volume);
    gainLeft = gain;
    gainRight = gain;
    // A positive pan attenuates only the left side: pan 300 scales the left by about 46396/65536,
    // which is 3 dB down.
    if (pan > 0)
        gainLeft = int32_t((int64_t(gain) * AttenuationGain(pan)) >> 16);
    else if (pan < 0)
        gainRight = int32_t((int64_t(gain) * AttenuationGain(-pan)) >> 16);
}

void MixVoiceInto(MixVoice& voice, int32_t* accumulator, uint32_t frames, uint32_t outRate)
{
    if (!voice.playing || !voice.data || voice.frames == 0 || outRate == 0 ||
        voice.format.samplesPerSec == 0 || voice.format.samplesPerSec > AUDIO_MAX_RATE)
        return;
    // A cursor at or past the end restarts at frame 0 before stepping.
    if (voice.position >= (uint64_t(voice.frames) << 32))
        voice.position = 0;
    // Source frames per output frame, in 32.32: 22050 into 48000 gives about 0.459, so each source
    // frame lasts about two output frames.
    const uint64_t step = (uint64_t(voice.format.samplesPerSec) << 32) / outRate;
    // Any other depth or channel count matches no case and leaves the voice silent.
    const int kind = voice.format.bitsPerSample * 10 + voice.format.channels;
    switch (kind) {
    case 81: MixTyped<8, 1>(voice, accumulator, frames, step); break;
    case 82: MixTyped<8, 2>(voice, accumulator, frames, step); break;
    case 161: MixTyped<16, 1>(voice, accumulator, frames, step); break;
    case 162: MixTyped<16, 2>(voice, accumulator, frames, step); break;
    default: break;
    }
}

void MixVoices(MixVoice* const* voices, size_t count, int16_t* out, uint32_t frames, uint32_t outRate)
{
    // Bounded pieces keep the accumulator small whatever the caller asks for.
    constexpr uint32_t kPiece = 1024;
    int32_t accumulator[2 * kPiece];
    while (frames > 0) {
        const uint32_t piece = std::min(frames, kPiece);
        std::fill(accumulator, accumulator + 2 * piece, 0);
        for (size_t v = 0; v < count; ++v)
            if (voices[v])
                MixVoiceInto(*voices[v], accumulator, piece, outRate);
        for (uint32_t i = 0; i < 2 * piece; ++i)
            out[i] = int16_t(std::clamp(accumulator[i], -32768, 32767));
        out += 2 * piece;
        frames -= piece;
    }
}

} // namespace vordane::platform
