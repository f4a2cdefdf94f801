/*
 * Keeps the process-wide test switches and the pinned rasteriser; each setter overwrites the whole
 * value and the getter reads it back.
 */
#include "platform/gpu/GpuSimulation.h"

namespace vordane::platform {

namespace {

GpuSimulation& Current()
{
    // Made on first use, with every switch off.
    static GpuSimulation simulation;
    return simulation;
}

GpuRasteriser g_rasteriser = GPURASTERISER_DETECT;

} // namespace

void SetGpuSimulation(const GpuSimulation& simulation) { Current() = simulation; }

const GpuSimulation& GetGpuSimulation() { return Current(); }

void SetGpuRasteriser(GpuRasteriser rasteriser) { g_rasteriser = rasteriser; }

GpuRasteriser GetGpuRasteriser() { return g_rasteriser; }

} // namespace vordane::platform
