#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/video_fixtures/VideoWriter.h"

// The videos the tests play, made at build time into the folder VORDANE_TEST_VIDEOS by
// make_test_videos. The specs are here so that a test knows what each file holds.
namespace vordane::test {

// colours.avi: six 160 x 90 pictures at 10 a second (MPEG-4 part 2) in the order of the list,
// and a 500 Hz tone of 0.6 s as 8 kHz mono PCM.
inline SVideoSpec ColoursVideo()
{
    SVideoSpec spec;
    spec.colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    spec.soundSeconds = 0.6;
    return spec;
}

// silent.mkv: four Motion JPEG pictures at 10 a second, 120 x 90 stored with pixels 4 : 3 wide
// (so shown 16 : 9), no sound, in Matroska.
inline SVideoSpec SilentVideo()
{
    SVideoSpec spec;
    spec.container = "matroska";
    spec.videoCodec = "mjpeg";
    spec.width = 120;
    spec.height = 90;
    spec.pixelAspectX = 4;
    spec.pixelAspectY = 3;
    spec.colours = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    return spec;
}

// tone.mkv: sound only, a 1 kHz stereo tone of 0.3 s at 16 kHz.
inline SVideoSpec ToneOnly()
{
    SVideoSpec spec;
    spec.container = "matroska";
    spec.soundSeconds = 0.3;
    spec.sampleRate = 16000;
    spec.channels = 2;
    spec.toneHz = 1000.0;
    return spec;
}

// The path of a made video.
inline std::string VideoPath(const std::string& name) { return std::string(VORDANE_TEST_VIDEOS) + "/" + name; }

// An AVI file (such as colours.avi) with the codec of every stream renamed to one that nothing
// decodes: the picture's compression "ZZZZ", the sound's format tag 0x7777.
inline std::string WithoutDecoders(std::string avi)
{
    std::string type;
    for (size_t at = 12; at + 8 <= avi.size();) {
        const std::string id = avi.substr(at, 4);
        const uint32_t size = uint32_t(uint8_t(avi[at + 4])) | uint32_t(uint8_t(avi[at + 5])) << 8 |
                              uint32_t(uint8_t(avi[at + 6])) << 16 | uint32_t(uint8_t(avi[at + 7])) << 24;
        if (id == "LIST") {
            at += 12;  // into the list
            continue;
        }
        if (id == "strh" && at + 12 <= avi.size())
            type = avi.substr(at + 8, 4);
        if (id == "strf" && type == "vids" && at + 28 <= avi.size())
            avi.replace(at + 24, 4, "ZZZZ");
        if (id == "strf" && type == "auds" && at + 10 <= avi.size())
            avi.replace(at + 8, 2, "\x77\x77");
        at += 8 + size + (size & 1);
    }
    return avi;
}

// The index of the colour (0xRRGGBB) that rgb shows, or -1 when it is none of them: a flat colour
// comes back from a lossy picture a few steps off, another colour is far away.
inline int NearestColour(uint32_t rgb, const std::vector<uint32_t>& colours)
{
    for (size_t i = 0; i < colours.size(); ++i) {
        int distance = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            distance = std::max(distance, std::abs(int((rgb >> shift) & 0xFF) - int((colours[i] >> shift) & 0xFF)));
        if (distance <= 24)
            return int(i);
    }
    return -1;
}

} // namespace vordane::test
