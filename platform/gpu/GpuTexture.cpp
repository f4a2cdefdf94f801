/*
 * Keeps a lockable texture's texels in memory and sends them to GL after an unlock that may have
 * written them; m_changed carries that from UnlockRect to UploadIfChanged and starts true, so the
 * first draw uploads. Render targets are neither locked nor uploaded.
 */
#include "platform/gpu/GpuTexture.h"

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuSurface.h"

namespace vordane::platform {

GpuTexture::GpuTexture(std::shared_ptr<GpuContext> context, int32_t width, int32_t height,
                       GpuFormat format, bool renderTarget)
    : m_context(std::move(context)),
      m_width(width),
      m_height(height),
      m_format(format),
      m_renderTarget(renderTarget)
{
}

GpuTexture::~GpuTexture()
{
    // GL names belong to the context, so it is made current before deleting them; a true result
    // from Activate skips the deletes.
    if (m_context->Activate())
        return;
    if (m_framebuffer)
        m_context->gl.glDeleteFramebuffers(1, &m_framebuffer);
    if (m_name)
        m_context->gl.glDeleteTextures(1, &m_name);
}

GpuResult GpuTexture::LockRect(int32_t level, GpuLockedRect& locked, uint32_t flags)
{
    // Any flag besides GPULOCK_READONLY is refused, so flags 0x11 fail.
    if (m_renderTarget || level != 0 || m_locked || (flags & ~GPULOCK_READONLY) != 0)
        return GPUERR_INVALIDCALL;
    m_locked = true;
    m_lockedReadOnly = (flags & GPULOCK_READONLY) != 0;
    // Width 64 gives pitch 256 for the 32-bit formats and 64 for GPUFMT_A8.
    locked.pitch = m_width * GpuBytesPerPixel(m_format);
    locked.bits = m_texels.data();
    return GPU_OK;
}

GpuResult GpuTexture::UnlockRect(int32_t level)
{
    if (m_renderTarget || level != 0 || !m_locked)
        return GPUERR_INVALIDCALL;
    m_locked = false;
    // A read-only unlock leaves the flag as it was, so an earlier change still waiting is not
    // dropped.
    if (!m_lockedReadOnly)
        m_changed = true;
    m_lockedReadOnly = false;
    return GPU_OK;
}

GpuResult GpuTexture::GetSurfaceLevel(int32_t level, std::shared_ptr<GpuSurface>& surface)
{
    if (level != 0)
        return GPUERR_INVALIDCALL;
    // The texture must be owned by a shared_ptr; each call makes a new surface sharing that
    // ownership.
    surface.reset(new GpuSurface(shared_from_this()));
    return GPU_OK;
}

void GpuTexture::UploadIfChanged()
{
    if (m_renderTarget || !m_changed)
        return;
    const GlFunctions& gl = m_context->gl;
    // Rows are packed tightly: an A8 texture 3 wide has 3-byte rows, which the default alignment
    // of 4 would misread.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_format == GPUFMT_A8)
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_ALPHA, GL_UNSIGNED_BYTE,
                           m_texels.data());
    else
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE,
                           m_texels.data());
    m_changed = false;
}

} // namespace vordane::platform
