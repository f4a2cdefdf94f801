#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/graphics/CSurface.h"
#include "platform/gpu/GpuTypes.h"

namespace vordane {

class CGpuRenderer;

namespace platform {
class GpuDevice;
class GpuSurface;
class GpuTexture;
} // namespace platform

// A surface that is a texture of the GPU renderer. Its rows are addressable only between Lock
// and Unlock (GetLine is null otherwise), and what is written reaches the screen the next time
// the texture is drawn. Flag bit 0 of Init makes a render target instead: it cannot be locked,
// and its pixels change only by drawing into it and by Fill. On a device that needs power-of-two
// textures the texture is larger than the surface; sizes reported are the surface's.
class CGpuSurface : public CSurface {
public:
    explicit CGpuSurface(std::shared_ptr<CGpuRenderer> renderer);
    ~CGpuSurface() override;

    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // (Re)creates the texture; true on failure (unknown format, a negative size or one above
    // what memory surfaces take, or the device refusing it), and the surface is then 0 x 0
    // without a texture. A width or height of 0 makes an empty surface of that size without a
    // texture. A render target registers itself with the renderer to be re-created after a
    // device reset.
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override;
    PIXEL_BITS GetPixelBits() const override;
    int32_t GetBytesPerPixel() const override;
    // The locked pitch, 0 while not locked.
    int32_t GetPitch() const override;
    int32_t GetSize() const override;
    // Locks nest; the texture is updated when the outermost Unlock ends an access in which any
    // lock was for writing. Read-only locks leave the texture as it is on the device.
    void Lock() override;
    void LockReadOnly() override;
    void Unlock() override;
    uint8_t* GetLine(int32_t y) override;
    // A render target: drawn into from now on and cleared to the value. Any other texture: every
    // pixel set while locked; nothing happens while not locked.
    void Fill(uint32_t value) override;
    void Clear() override;

    // The texture's real size (texture coordinates of layers are taken against it).
    virtual int32_t GetTextureWidth() const;
    virtual int32_t GetTextureHeight() const;

    void Release();
    bool IsRenderTarget() const;
    std::shared_ptr<platform::GpuTexture> GetTexture() const;
    std::shared_ptr<platform::GpuSurface> GetLevelSurface() const;
    const std::string& GetErrorText() const;

private:
    // The outermost lock of an access, or a lock for writing within a read-only one.
    void LockTexture(bool readOnly);

    std::string m_errorText;
    std::shared_ptr<CGpuRenderer> m_renderer;
    std::shared_ptr<platform::GpuDevice> m_device;
    std::shared_ptr<platform::GpuTexture> m_texture;
    std::shared_ptr<platform::GpuSurface> m_level;
    platform::GpuCaps m_caps;
    int32_t m_textureWidth;
    int32_t m_textureHeight;
    platform::GpuLockedRect m_locked;
    int32_t m_lockCount;
    // The current access includes a lock for writing.
    bool m_lockWrites;
    int32_t m_width;
    int32_t m_height;
    PIXEL_BITS m_bits;
    int32_t m_flags;
};

} // namespace vordane
