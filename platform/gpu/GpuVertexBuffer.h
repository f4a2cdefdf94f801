#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

class GpuContext;

// Vertices kept for repeated drawing (GpuDevice::SetStreamSource, DrawPrimitive). Written
// between Lock and Unlock; sent to GL the next time it is drawn after a change.
class GpuVertexBuffer {
public:
    ~GpuVertexBuffer();
    GpuVertexBuffer(const GpuVertexBuffer&) = delete;
    GpuVertexBuffer& operator=(const GpuVertexBuffer&) = delete;

    int32_t GetLength() const { return int32_t(m_bytes.size()); }
    uint32_t GetFVF() const { return m_fvf; }

    // size bytes from offset (size 0: to the end); GPUERR_INVALIDCALL outside the buffer or
    // when it is locked already.
    GpuResult Lock(int32_t offset, int32_t size, uint8_t*& data);
    GpuResult Unlock();

private:
    friend class GpuDevice;
    GpuVertexBuffer(std::shared_ptr<GpuContext> context, int32_t length, uint32_t fvf);
    // Binds the GL buffer and sends the bytes to it when they changed.
    void Bind();

    std::shared_ptr<GpuContext> m_context;
    uint32_t m_fvf;
    std::vector<uint8_t> m_bytes;
    bool m_locked = false;
    bool m_changed = true;
    uint32_t m_name = 0;
};

} // namespace vordane::platform
