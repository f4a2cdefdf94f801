#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"
#include "platform/clock/Clock.h"
#include "platform/media/MediaGraph.h"
#include "tests/support/FuzzFiles.h"

// The first byte picks the file's extension (the containers are told apart by their bytes, but a
// name can tip a close call); the rest is the file. It is played for at most four seconds, the
// sound mixed by hand and each picture converted when it becomes due.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    static const bool simulated = [] {
        platform::AudioSimulation simulation;
        simulation.manualMix = true;
        simulation.manualRate = 8000;
        platform::SetAudioSimulation(simulation);
        return true;
    }();
    (void)simulated;
    if (size < 1)
        return 0;
    static const char* const kExtensions[] = {"avi", "mkv", "mp4", "mpg", "ogg", "flv", "ts", "webm"};
    const std::string path =
        test::WriteFuzzFile(std::string("video.") + kExtensions[data[0] % 8], data + 1, size - 1);

    platform::VirtualClock clock(1000);
    std::shared_ptr<platform::AudioDevice> device;
    if (platform::AudioFailed(platform::OpenAudioDevice(device)))
        return 0;
    platform::MediaGraph graph;
    if (platform::MediaFailed(graph.RenderFile(path)) || platform::MediaFailed(graph.Run()))
        return 0;
    std::vector<int16_t> mix(2 * 128);
    std::vector<uint8_t> picture(32 * 18 * 4);
    int32_t event = 0;
    for (int step = 0; step < 250 && platform::MediaFailed(graph.GetEvent(&event)); ++step) {
        device->MixAudio(mix.data(), 128);
        clock.Advance(16);
        graph.Update();
        if (graph.HasPicture())
            graph.CopyPicture(picture.data(), 32 * 4, 32, 18);
    }
    return 0;
}
