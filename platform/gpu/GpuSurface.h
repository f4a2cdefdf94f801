#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

class GpuTexture;

// Level 0 of a texture, or the device's back buffer: what the device draws into
// (SetRenderTarget) and reads back (GetRenderTargetData). Holding it keeps the texture alive.
class GpuSurface {
public:
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    GpuFormat GetFormat() const;
    bool IsRenderTarget() const;

private:
    friend class GpuDevice;
    friend class GpuTexture;
    explicit GpuSurface(std::shared_ptr<GpuTexture> texture);

    std::shared_ptr<GpuTexture> m_texture;
};

} // namespace vordane::platform
