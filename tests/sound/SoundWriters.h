#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sound files made in memory for tests, benchmarks and the sample game: RIFF/WAVE PCM written
// byte by byte, and Ogg Vorbis encoded with libvorbisenc.
namespace vordane::test {

// Interleaved samples in -1..1 of a sine of frequency Hz, frames long; with two channels the right
// one is a quarter period ahead, so the sides differ.
std::vector<float> Sine(uint32_t rate, int channels, uint32_t frames, double frequency, double amplitude = 0.5);

// Float samples as PCM bytes: 8-bit unsigned or 16-bit signed little-endian.
std::vector<uint8_t> ToPcm(const std::vector<float>& samples, int bits);

// What MakeWave writes around the PCM; the defaults give a plain, valid file.
struct WaveLayout {
    uint16_t formatTag = 1;
    // Extra bytes in the "fmt " chunk (its size is 16 plus these, with a pad byte when odd).
    uint16_t extraFormatBytes = 0;
    // Added to the computed average bytes per second and block align fields.
    int32_t averageBytesError = 0;
    int32_t blockAlignError = 0;
    // Chunks of this many bytes (odd sizes get their pad byte) before "fmt " and between "fmt "
    // and "data"; -1 leaves them out.
    int32_t chunkBeforeFormat = -1;
    int32_t chunkBeforeData = -1;
    // Overrides the "data" size field when not -1.
    int64_t dataSizeField = -1;
};
std::vector<uint8_t> MakeWave(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& pcm,
                              const WaveLayout& layout = WaveLayout());

// Ogg Vorbis of interleaved samples, at the encoder's variable-bit-rate quality (-0.1..1).
std::vector<uint8_t> EncodeOgg(uint32_t rate, int channels, const std::vector<float>& samples, float quality = 0.3f);

// Writes the bytes, creating missing directories. True on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace vordane::test
