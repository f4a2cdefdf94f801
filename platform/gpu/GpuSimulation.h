#pragma once

namespace vordane::platform {

// Conditions of a real device that tests (and the stage's fall-back test) cannot otherwise
// produce on Mesa: each switch makes the GPU layer behave as a device in that state would.
struct GpuSimulation {
    // CreateDevice fails with GPUERR_NOTAVAILABLE, as when the system has no usable GL.
    bool deviceUnavailable = false;
    // Devices created from now on report GPUPTEXTURECAPS_POW2 and refuse other texture sizes.
    bool requirePow2 = false;
    // Present reports GPUERR_DEVICELOST; a lost device stays lost (TestCooperativeLevel answers
    // GPUERR_DEVICELOST) while the switch is on, then GPUERR_DEVICENOTRESET until Reset.
    bool loseDevice = false;
    // Reading a render target back (GetRenderTargetData) fails.
    bool failReadback = false;
};

// The switches of the whole process; all off at start.
void SetGpuSimulation(const GpuSimulation& simulation);
const GpuSimulation& GetGpuSimulation();

// What GL on this machine is taken to be, both by GpuSystem::IsSoftwareGlOnly (told before GL is
// loaded) and by the devices' GPUDEVCAPS_HWRASTERIZATION (told by GL itself). Tests pin it, so
// that the renderer they get does not depend on the machine; it stays pinned until set again.
enum GpuRasteriser {
    GPURASTERISER_DETECT,    // found out (at start)
    GPURASTERISER_HARDWARE,  // GL draws with graphics hardware
    GPURASTERISER_SOFTWARE,  // GL draws on the processor, and nothing here suggests otherwise
    // GL draws on the processor although a graphics device is there (a virtual machine's
    // device without 3D): only GL itself tells
    GPURASTERISER_SOFTWARE_BEHIND_DEVICE,
};
void SetGpuRasteriser(GpuRasteriser rasteriser);
GpuRasteriser GetGpuRasteriser();

} // namespace vordane::platform
