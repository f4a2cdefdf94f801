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

    // Whether the only GL here draws on the processor (Mesa's llvmpipe and the like), told
    // without loading GL, so that a program can choose its renderer before it makes a window:
    // Mesa's own switches for software drawing (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER), or no
    // graphics device that GL could use (/dev/dri/renderD*, /dev/nvidiactl). False whenever
    // IsSoftwareGlAllowed. SetGpuRasteriser pins the answer.
    static bool IsSoftwareGlOnly();
    // VORDANE_ALLOW_SOFTWARE_GL=1 in the environment: GL is to be used even where it draws on
    // the processor (to compare the renderers on such a machine).
    static bool IsSoftwareGlAllowed();

    // The desktop's size and refresh rate; the format is always GPUFMT_X8R8G8B8 (devices draw
    // in 32 bits whatever the desktop uses).
    GpuResult GetAdapterDisplayMode(int32_t adapter, GpuDisplayMode& mode) const;
    // A device on the parameters' window (or the focus window when they name none), with a back
    // buffer of their size. GPUCREATE_HARDWARE_VERTEXPROCESSING asks for an accelerated GL
    // context; GPUCREATE_SOFTWARE_VERTEXPROCESSING takes any (Mesa's llvmpipe, for instance).
    // The device's caps tell which it got (GPUDEVCAPS_HWRASTERIZATION).
    GpuResult CreateDevice(int32_t adapter, HWND focusWindow, uint32_t behaviour,
                           GpuPresentParameters& parameters,
                           std::shared_ptr<GpuDevice>& device) const;

private:
    GpuSystem() = default;
};

} // namespace vordane::platform
