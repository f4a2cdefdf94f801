#include "platform/gpu/GpuSimulation.h"

namespace vordane::platform {

namespace {

GpuSimulation& Current()
{
    static GpuSimulation simulation;
    return simulation;
}

} // namespace

void SetGpuSimulation(const GpuSimulation& simulation) { Current() = simulation; }

const GpuSimulation& GetGpuSimulation() { return Current(); }

} // namespace vordane::platform
