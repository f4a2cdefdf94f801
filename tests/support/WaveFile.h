/*
 * Builds a canonical 44-byte WAVE file in memory: a RIFF header, a 16-byte PCM fmt chunk and a
 * data chunk holding the samples' bytes.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vordane::test {

// A mono 16-bit WAVE file of the samples at 8000 Hz.
inline std::string WaveFile(const std::vector<int16_t>& samples)
{
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::string file;
    auto put32 = [&file](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    auto put16 = [&file](uint16_t value) {
        file += static_cast<char>(value & 0xFF);
        file += static_cast<char>(value >> 8);
    };
    file += "RIFF";
    // 36 counts the header bytes after this field: "WAVE" and "fmt " (8), the fmt size (4), the
    // fmt body (16), and "data" with its size (8).
    put32(36 + dataSize);
    file += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    // Byte rate: 8000 samples a second times 2 bytes a sample.
    put32(16000);
    put16(2);
    put16(16);
    file += "data";
    put32(dataSize);
    std::string pcm(dataSize, '\0');
    // An empty sample list skips the copy, so pcm's first byte is never taken.
    if (dataSize != 0) {
        std::memcpy(&pcm[0], samples.data(), dataSize);
    }
    return file + pcm;
}

} // namespace vordane::test
