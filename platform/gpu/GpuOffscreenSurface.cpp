/*
 * LockRect marks the memory surface locked and hands out its rows; UnlockRect clears the mark, and
 * a second lock before it fails.
 */
#include "platform/gpu/GpuOffscreenSurface.h"

namespace vordane::platform {

GpuOffscreenSurface::GpuOffscreenSurface(int32_t width, int32_t height, GpuFormat format)
    : m_width(width), m_height(height), m_format(format)
{
}

GpuResult GpuOffscreenSurface::LockRect(GpuLockedRect& locked)
{
    if (m_locked)
        return GPUERR_INVALIDCALL;
    m_locked = true;
    // Four bytes per pixel whatever the format: width 100 gives pitch 400.
    locked.pitch = m_width * 4;
    locked.bits = m_pixels.data();
    return GPU_OK;
}

GpuResult GpuOffscreenSurface::UnlockRect()
{
    if (!m_locked)
        return GPUERR_INVALIDCALL;
    m_locked = false;
    return GPU_OK;
}

} // namespace vordane::platform
