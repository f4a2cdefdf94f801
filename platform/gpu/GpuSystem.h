#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

class GpuDevice;

// The entry to the GPU layer: the display's mode and the creation of devices on our windows.
class GpuSystem {
public:
    // Null when the video subsystem is not running (no window was ever made).
    static std::shared_ptr<GpuSystem> Create();

    // The desktop's size and refresh rate; the format is always GPUFMT_X8R8G8B8 (devices draw
    // in 32 bits whatever the desktop uses).
    GpuResult GetAdapterDisplayMode(int32_t adapter, GpuDisplayMode& mode) const;
    // A device on the parameters' window (or the focus window when they name none), with a back
    // buffer of their size. GPUCREATE_HARDWARE_VERTEXPROCESSING asks for an accelerated GL
    // context; GPUCREATE_SOFTWARE_VERTEXPROCESSING takes any (Mesa's llvmpipe, for instance).
    GpuResult CreateDevice(int32_t adapter, HWND focusWindow, uint32_t behaviour,
                           GpuPresentParameters& parameters,
                           std::shared_ptr<GpuDevice>& device) const;

private:
    GpuSystem() = default;
};

} // namespace vordane::platform
