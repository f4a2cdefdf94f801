#pragma once

#include <cstdint>

namespace vordane::platform {

// Conditions of a sound device that tests cannot otherwise produce, and the hand-driven mixer.
// The switches are read when the process's device is opened (its first user after every user has
// let it go), so tests set them while no sound is alive.
struct AudioSimulation {
    // No SDL device: the mix runs only when AudioDevice::MixAudio is called, at manualRate
    // frames a second. Tests pull frames by hand instead of waiting for real time.
    bool manualMix = false;
    uint32_t manualRate = 48000;
    // The machine has no sound card: the system's driver is not tried, and the device opens on
    // SDL's silent "dummy" driver as it does when the system's driver fails.
    bool noSoundCard = false;
    // Every attempt to open a device fails, the silent one included.
    bool deviceFails = false;
};

// The switches of the whole process; all off at start.
void SetAudioSimulation(const AudioSimulation& simulation);
const AudioSimulation& GetAudioSimulation();

} // namespace vordane::platform
