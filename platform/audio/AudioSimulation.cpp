/*
 * Keeps the process's one set of switches in a function-local static; the setter overwrites it
 * whole and the getter returns it by reference.
 */
#include "platform/audio/AudioSimulation.h"

namespace vordane::platform {

namespace {

AudioSimulation& Current()
{
    static AudioSimulation simulation;
    return simulation;
}

} // namespace

void SetAudioSimulation(const AudioSimulation& simulation) { Current() = simulation; }

const AudioSimulation& GetAudioSimulation() { return Current(); }

} // namespace vordane::platform
