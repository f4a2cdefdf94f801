#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Video files made by our own code with FFmpeg's encoders, for tests and benchmarks: pictures of
// solid colours or a moving pattern, and a sine tone as 16-bit PCM.
namespace vordane::test {

struct SVideoSpec {
    // FFmpeg's names: "avi", "matroska".
    std::string container = "avi";
    // "mpeg4" (studio-range YUV) or "mjpeg" (full-range YUV).
    std::string videoCodec = "mpeg4";
    int width = 160;
    int height = 90;
    // Shape of a stored pixel, width : height.
    int pixelAspectX = 1;
    int pixelAspectY = 1;
    int framesPerSecond = 10;
    // One picture per entry, each a solid 0xRRGGBB. Empty: no picture stream, unless
    // movingFrames asks for pictures of a moving pattern instead.
    std::vector<uint32_t> colours;
    int movingFrames = 0;
    // A sine tone as 16-bit PCM; no sound stream when soundSeconds is 0.
    double soundSeconds = 0.0;
    int sampleRate = 8000;
    int channels = 1;
    double toneHz = 500.0;
    int amplitude = 12000;
};

// The tone's samples as the described video's sound track holds them (interleaved, the channels equal).
std::vector<int16_t> ToneSamples(const SVideoSpec& spec);

// Writes the file. TRUE ON FAILURE; the message then says why.
bool WriteVideo(const std::string& path, const SVideoSpec& spec, std::string* message = nullptr);

} // namespace vordane::test
