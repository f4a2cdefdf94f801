/*
 * Keeps vertex bytes in a CPU-side vector that callers write between Lock and Unlock, and uploads
 * the whole vector to a GL array buffer when the device binds it after a change. The GL name is
 * made on the first Bind, and m_changed starts true so that Bind also uploads.
 */
#include "platform/gpu/GpuVertexBuffer.h"

#include "platform/gpu/GpuContext.h"

namespace vordane::platform {

GpuVertexBuffer::GpuVertexBuffer(std::shared_ptr<GpuContext> context, int32_t length,
                                 uint32_t fvf)
    : m_context(std::move(context)), m_fvf(fvf), m_bytes(size_t(length), 0)
{
}

GpuVertexBuffer::~GpuVertexBuffer()
{
    if (m_name && !m_context->Activate())
        m_context->gl.glDeleteBuffers(1, &m_name);
}

GpuResult GpuVertexBuffer::Lock(int32_t offset, int32_t size, uint8_t*& data)
{
    const int64_t length = int64_t(m_bytes.size());
    // Sizes are widened to 64 bits so offset plus size cannot wrap: with 100 bytes, offset 90 and
    // size 20 give 110 and are refused.
    if (m_locked || offset < 0 || size < 0 || offset > length ||
        int64_t(offset) + size > length)
        return GPUERR_INVALIDCALL;
    m_locked = true;
    data = m_bytes.data() + offset;
    return GPU_OK;
}

GpuResult GpuVertexBuffer::Unlock()
{
    if (!m_locked)
        return GPUERR_INVALIDCALL;
    m_locked = false;
    m_changed = true;
    return GPU_OK;
}

void GpuVertexBuffer::Bind()
{
    const GlFunctions& gl = m_context->gl;
    if (!m_name)
        gl.glGenBuffers(1, &m_name);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_name);
    if (m_changed) {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_bytes.size()), m_bytes.data(),
                        GL_STATIC_DRAW);
        m_changed = false;
    }
}

} // namespace vordane::platform
