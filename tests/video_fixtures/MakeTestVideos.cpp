// Writes the videos of Fixtures.h into a folder:
//
//     make_test_videos <folder>
#include <cstdio>
#include <string>

#include "tests/video_fixtures/Fixtures.h"

// Exactly one argument, the folder; anything else prints the usage and exits with 2, kept apart
// from the 1 of a failed write.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_videos <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        vordane::test::SVideoSpec spec;
    } videos[] = {
        {"colours.avi", vordane::test::ColoursVideo()},
        {"silent.mkv", vordane::test::SilentVideo()},
        {"tone.mkv", vordane::test::ToneOnly()},
    };
    for (const auto& video : videos) {
        std::string message;
        // WriteVideo is true on failure, so the first failing video ends the run with its reason
        // and code 1, leaving the files written before it in place.
        if (vordane::test::WriteVideo(folder + "/" + video.name, video.spec, &message)) {
            std::fprintf(stderr, "make_test_videos: %s: %s\n", video.name, message.c_str());
            return 1;
        }
    }
    return 0;
}
