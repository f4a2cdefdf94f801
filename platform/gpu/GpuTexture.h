#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

class GpuContext;
class GpuSurface;

// A texture of one level made by GpuDevice::CreateTexture. A lockable texture keeps a copy of its
// texels in memory: LockRect hands out its rows, and the copy is sent to GL the next time the
// texture is drawn after UnlockRect, unless the lock was GPULOCK_READONLY. A render-target
// texture lives only in GL (a framebuffer object) and cannot be locked; it is drawn into and
// read back through the device.
class GpuTexture : public std::enable_shared_from_this<GpuTexture> {
public:
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    GpuFormat GetFormat() const { return m_format; }
    bool IsRenderTarget() const { return m_renderTarget; }

    // Level 0, whole; flags 0 or GPULOCK_READONLY. GPUERR_INVALIDCALL for a render target, a
    // level other than 0, or a texture already locked. The rows stay at the same address for
    // the texture's life.
    GpuResult LockRect(int32_t level, GpuLockedRect& locked, uint32_t flags = 0);
    GpuResult UnlockRect(int32_t level);
    // The surface of level 0 (what SetRenderTarget takes); it keeps the texture alive.
    GpuResult GetSurfaceLevel(int32_t level, std::shared_ptr<GpuSurface>& surface);

private:
    friend class GpuDevice;
    GpuTexture(std::shared_ptr<GpuContext> context, int32_t width, int32_t height,
               GpuFormat format, bool renderTarget);
    // Sends the memory copy to GL when it changed; the texture must be bound.
    void UploadIfChanged();

    std::shared_ptr<GpuContext> m_context;
    int32_t m_width;
    int32_t m_height;
    GpuFormat m_format;
    bool m_renderTarget;
    std::vector<uint8_t> m_texels;
    bool m_locked = false;
    bool m_lockedReadOnly = false;
    bool m_changed = true;
    uint32_t m_name = 0;
    uint32_t m_framebuffer = 0;
    // Sampler values last given to GL for this texture (0: not yet).
    uint32_t m_applied[4] = {0, 0, 0, 0};
};

} // namespace vordane::platform
