/*
 * Answers a surface's size, format and render-target flag by asking the texture it holds, so they
 * always match that texture.
 */
#include "platform/gpu/GpuSurface.h"

#include "platform/gpu/GpuTexture.h"

namespace vordane::platform {

GpuSurface::GpuSurface(std::shared_ptr<GpuTexture> texture) : m_texture(std::move(texture)) {}

int32_t GpuSurface::GetWidth() const { return m_texture->GetWidth(); }

int32_t GpuSurface::GetHeight() const { return m_texture->GetHeight(); }

GpuFormat GpuSurface::GetFormat() const { return m_texture->GetFormat(); }

bool GpuSurface::IsRenderTarget() const { return m_texture->IsRenderTarget(); }

} // namespace vordane::platform
