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

} // namespace vordane::platform
