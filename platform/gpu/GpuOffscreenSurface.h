#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

// A surface in system memory that a render target is read back into (GetRenderTargetData);
// rows top first, four bytes per pixel B, G, R, A (x).
class GpuOffscreenSurface {
public:
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    GpuFormat GetFormat() const { return m_format; }

    // Whole surface; GPUERR_INVALIDCALL when it is locked already.
    GpuResult LockRect(GpuLockedRect& locked);
    GpuResult UnlockRect();

private:
    friend class GpuDevice;
    GpuOffscreenSurface(int32_t width, int32_t height, GpuFormat format);

    int32_t m_width;
    int32_t m_height;
    GpuFormat m_format;
    std::vector<uint8_t> m_pixels;
    bool m_locked = false;
};

} // namespace vordane::platform
