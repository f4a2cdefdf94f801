/*
 * Keeps a surface's pixels in a GPU texture. Init makes the texture, padded to powers of two when
 * the device requires it, and charges its bytes to the memory budget. Lock, LockReadOnly and
 * Unlock nest over a single texture lock, while render targets are never locked and are filled by
 * clearing on the device. A render-target surface registers callbacks with the renderer, so that a
 * device reset releases the texture and makes it again through Init; the destructor removes them.
 * Width and height report the requested size, and the texture size reports the padded one.
 */
#include "classes/native/gpu/CGpuSurface.h"

#include <cstdio>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuTexture.h"

namespace vordane {

using namespace platform;

namespace {

// The smallest power of two that is at least value, starting from 2.
int32_t PowerOfTwo(int32_t value)
{
    // Example: 100 gives 128, 1 or 2 give 2, and anything above 2^30 stops at 2^30 so the shift
    // cannot overflow.
    int32_t size = 2;
    while (size < value && size < (int32_t(1) << 30))
        size <<= 1;
    return size;
}

GpuFormat FormatOf(ISurface::PIXEL_BITS bits)
{
    switch (bits) {
    case ISurface::PIXEL_BITS_8: return GPUFMT_A8;
    case ISurface::PIXEL_BITS_24: return GPUFMT_X8R8G8B8;
    case ISurface::PIXEL_BITS_32: return GPUFMT_A8R8G8B8;
    default: return GPUFMT_UNKNOWN;
    }
}

} // namespace

CGpuSurface::CGpuSurface(std::shared_ptr<CGpuRenderer> renderer)
    : m_renderer(std::move(renderer)),
      m_caps(),
      m_textureWidth(0),
      m_textureHeight(0),
      m_locked{0, nullptr},
      m_lockCount(0),
      m_lockWrites(false),
      m_width(0),
      m_height(0),
      m_bits(PIXEL_BITS_32),
      m_flags(0)
{
    if (m_renderer)
        m_device = m_renderer->GetDevice();
    // The caps are read once; without a device they stay zero, so no padding is asked for.
    if (m_device)
        m_device->GetDeviceCaps(m_caps);
}

CGpuSurface::~CGpuSurface()
{
    if (m_renderer) {
        // The renderer must neither call back into a dead surface after a reset nor go on
        // reporting it as its render target.
        m_renderer->RemoveDeviceCallbacks(this);
        if (m_renderer->GetRenderTarget() == this)
            m_renderer->SetRenderTarget(nullptr);
    }
    Release();
}

int32_t CGpuSurface::GetWidth() const { return m_width; }

int32_t CGpuSurface::GetHeight() const { return m_height; }

bool CGpuSurface::Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags)
{
    // Every Init first releases the old texture, and the size stays 0 until it succeeds.
    CFrameChanges::Mark();
    Release();
    m_width = 0;
    m_height = 0;
    m_bits = bits;
    m_flags = flags;
    const GpuFormat format = FormatOf(bits);
    const bool renderTarget = (flags & FLAG_RENDER_TARGET) != 0;
    if (m_renderer) {
        // Registered whether the texture can be made now or not: a reset may succeed later. A
        // surface made again as a plain texture must not be turned back by the next reset.
        if (renderTarget)
            m_renderer->AddDeviceCallbacks(
                this, [this]() { Release(); },
                [this, width, height, bits, flags]() {
                    // A save's texture made again after the device was lost is still the save's.
                    const CMemoryBudget::CRemaking remaking(GetCharge());
                    Init(width, height, bits, flags);
                });
        else
            m_renderer->RemoveDeviceCallbacks(this);
    }
    // The requested size is checked against MAX_BYTES, while the budget is charged the padded size
    // below.
    const int64_t bytes = int64_t(width) * int64_t(height) * (bits == PIXEL_BITS_8 ? 1 : 4);
    // A valid format with a zero width or height succeeds with no texture.
    if (format != GPUFMT_UNKNOWN && width >= 0 && height >= 0 && (width == 0 || height == 0)) {
        // Empty, as a memory surface would be: no texture, so nothing is drawn or locked.
        ChargePixels(0);
        m_width = width;
        m_height = height;
        return false;
    }
    // Negative sizes, an unknown format or no device fail with nothing charged.
    if (format == GPUFMT_UNKNOWN || width < 1 || height < 1 || bytes > MAX_BYTES || !m_device) {
        m_errorText = "vordane::CGpuSurface::Init: no device, or a format or size it cannot take";
        ChargePixels(0);
        return true;
    }
    int32_t textureWidth = width;
    int32_t textureHeight = height;
    if (m_caps.textureCaps & GPUPTEXTURECAPS_POW2) {
        textureWidth = PowerOfTwo(width);
        textureHeight = PowerOfTwo(height);
    }
    // A true result from ChargePixels ends Init before any texture is made.
    if (ChargePixels(int64_t(textureWidth) * int64_t(textureHeight) * (bits == PIXEL_BITS_8 ? 1 : 4))) {
        m_errorText = "vordane::CGpuSurface::Init: over the memory or work budget in force";
        return true;
    }
    const GpuResult result =
        m_device->CreateTexture(textureWidth, textureHeight, 1,
                                renderTarget ? GPUUSAGE_RENDERTARGET : 0, format, m_texture);
    if (GpuFailed(result)) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, "%s(%d): %s() %s - %s", __FILE__, __LINE__,
                      "vordane::CGpuSurface::Init", GetGpuErrorName(result),
                      GetGpuErrorDescription(result));
        m_errorText = buffer;
        m_texture.reset();
        ChargePixels(0);
        return true;
    }
    // Level 0 is kept so that the renderer can bind it as a render target.
    m_texture->GetSurfaceLevel(0, m_level);
    m_textureWidth = textureWidth;
    m_textureHeight = textureHeight;
    m_width = width;
    m_height = height;
    return false;
}

ISurface::PIXEL_BITS CGpuSurface::GetPixelBits() const { return m_bits; }

int32_t CGpuSurface::GetBytesPerPixel() const { return m_bits == PIXEL_BITS_8 ? 1 : 4; }

int32_t CGpuSurface::GetPitch() const { return m_locked.pitch; }

// Computed from the requested size, not the padded texture size.
int32_t CGpuSurface::GetSize() const { return m_width * m_height * GetBytesPerPixel(); }

void CGpuSurface::LockTexture(bool readOnly)
{
    // A failed lock resets the count, so the matching Unlock then does nothing and GetLine returns
    // null.
    if (GpuFailed(m_texture->LockRect(0, m_locked, readOnly ? GPULOCK_READONLY : 0))) {
        m_lockCount = 0;
        m_lockWrites = false;
        m_locked = GpuLockedRect{0, nullptr};
    }
}

void CGpuSurface::Lock()
{
    if (!m_texture || IsRenderTarget())
        return;
    CFrameChanges::Mark();
    // Example: LockReadOnly then Lock raises the count from 1 to 2 and relocks for writing; the
    // Unlock that brings the count back to 0 sends the pixels.
    if (m_lockCount++ > 0) {
        // A write inside a read-only access: the texture is locked again for writing (its rows
        // stay where they are), so that the end of the access sends it to the device.
        if (!m_lockWrites) {
            m_lockWrites = true;
            m_texture->UnlockRect(0);
            LockTexture(false);
        }
        return;
    }
    m_lockWrites = true;
    LockTexture(false);
}

void CGpuSurface::LockReadOnly()
{
    if (!m_texture || IsRenderTarget())
        return;
    // A read-only lock inside any open lock only counts.
    if (m_lockCount++ > 0)
        return;
    m_lockWrites = false;
    LockTexture(true);
}

void CGpuSurface::Unlock()
{
    if (!m_texture || IsRenderTarget() || m_lockCount == 0)
        return;
    // Only the outermost Unlock releases the texture lock.
    if (--m_lockCount > 0)
        return;
    m_texture->UnlockRect(0);
    m_lockWrites = false;
    m_locked = GpuLockedRect{0, nullptr};
}

uint8_t* CGpuSurface::GetLine(int32_t y)
{
    // Null outside a lock or outside 0..height-1; rows step by the lock's pitch, not width x bytes
    // per pixel.
    if (!m_locked.bits || y < 0 || y >= m_height)
        return nullptr;
    return m_locked.bits + size_t(y) * size_t(m_locked.pitch);
}

void CGpuSurface::Fill(uint32_t value)
{
    if (!m_texture)
        return;
    // A render target is cleared on the device and stays bound as the renderer's target
    // afterwards.
    if (IsRenderTarget()) {
        if (!m_renderer || !m_device)
            return;
        CFrameChanges::Mark();
        m_renderer->SetRenderTarget(this);
        m_device->Clear(GPUCLEAR_TARGET, value, 1.0f, 0);
        return;
    }
    CSurface::Fill(value);
}

void CGpuSurface::Clear() { Fill(0); }

int32_t CGpuSurface::GetTextureWidth() const { return m_textureWidth; }

int32_t CGpuSurface::GetTextureHeight() const { return m_textureHeight; }

void CGpuSurface::Release()
{
    // A pending lock is undone whatever its depth, before the texture is dropped.
    if (m_texture && m_lockCount > 0)
        m_texture->UnlockRect(0);
    m_lockCount = 0;
    m_lockWrites = false;
    m_locked = GpuLockedRect{0, nullptr};
    m_level.reset();
    m_texture.reset();
}

bool CGpuSurface::IsRenderTarget() const { return (m_flags & FLAG_RENDER_TARGET) != 0; }

std::shared_ptr<GpuTexture> CGpuSurface::GetTexture() const { return m_texture; }

std::shared_ptr<GpuSurface> CGpuSurface::GetLevelSurface() const { return m_level; }

const std::string& CGpuSurface::GetErrorText() const { return m_errorText; }

} // namespace vordane
