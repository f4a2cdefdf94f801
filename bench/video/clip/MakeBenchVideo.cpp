// Writes the benchmark's clip: 5 s of 1280 x 720 pictures at 30 a second (MPEG-4 part 2) of a
// moving pattern, with a 48 kHz stereo tone.
//
//     make_bench_video <file>
#include <cstdio>
#include <string>

#include "tests/video_fixtures/VideoWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_video <file>\n");
        return 2;
    }
    vordane::test::SVideoSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.framesPerSecond = 30;
    spec.movingFrames = 150;
    spec.soundSeconds = 5.0;
    spec.sampleRate = 48000;
    spec.channels = 2;
    std::string message;
    if (vordane::test::WriteVideo(argv[1], spec, &message)) {
        std::fprintf(stderr, "make_bench_video: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
