#include "classes/common/graphics/CSurface.h"

#include <cstdlib>
#include <cstring>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/memory/CWorkBudget.h"

namespace vordane {

CSurface::CSurface() : m_width(0), m_height(0), m_bits(PIXEL_BITS_32), m_flags(0), m_untouched(false), m_pixelBytes(0)
{
}

void CSurface::FreePixels::operator()(uint8_t* pixels) const
{
    std::free(pixels);
}

CSurface::~CSurface() = default;

int32_t CSurface::GetWidth() const { return m_width; }

int32_t CSurface::GetHeight() const { return m_height; }

bool CSurface::Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags)
{
    CFrameChanges::Mark();
    m_pixels.reset();
    m_untouched = false;
    m_width = 0;
    m_height = 0;
    m_bits = bits;
    m_flags = flags;
    // Without pixels the surface holds no charge; new pixels take over the charge of the old.
    if (bits != PIXEL_BITS_8 && bits != PIXEL_BITS_24 && bits != PIXEL_BITS_32) {
        ChargePixels(0);
        return true;
    }
    if (width < 0 || height < 0) {
        ChargePixels(0);
        return true;
    }
    // An empty surface (a layer of no size, say) has its size and no pixels: nothing to draw,
    // fill or hit.
    if (width == 0 || height == 0) {
        ChargePixels(0);
        m_width = width;
        m_height = height;
        return false;
    }
    const int64_t bytesPerPixel = bits == PIXEL_BITS_8 ? 1 : 4;
    // Both factors are below 2^31, so the product of the first two fits and the limit test
    // catches anything large before the third multiplication.
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (pixels > MAX_BYTES || pixels * bytesPerPixel > MAX_BYTES) {
        ChargePixels(0);
        return true;
    }
    if (ChargePixels(pixels * bytesPerPixel))
        return true;
    // calloc: a large buffer comes straight from the system, already zero and not yet in memory.
    m_pixels.reset(static_cast<uint8_t*>(std::calloc(size_t(pixels), size_t(bytesPerPixel))));
    if (!m_pixels) {
        ChargePixels(0);
        return true;
    }
    m_untouched = true;
    m_width = width;
    m_height = height;
    return false;
}

bool CSurface::ChargePixels(int64_t bytes)
{
    m_pixelBytes = 0;
    if (CMemoryBudget::ChargeInForce(uint64_t(bytes), m_charge)) {
        return true;
    }
    // New pixels are work as well as memory: they are written at least once (a fill, a copy,
    // a decoded picture), whether or not they live on.
    if (CWorkBudget::ChargeInForce(CWorkBudget::NewPixelUnits(uint64_t(bytes)))) {
        CMemoryBudget::ChargeInForce(0, m_charge);
        return true;
    }
    m_pixelBytes = uint64_t(bytes);
    return false;
}

bool CSurface::ChargeHeldPixels()
{
    return CMemoryBudget::ChargeInForce(m_pixelBytes, m_charge);
}

ISurface::PIXEL_BITS CSurface::GetPixelBits() const { return m_bits; }

int32_t CSurface::GetBytesPerPixel() const { return m_bits == PIXEL_BITS_8 ? 1 : 4; }

int32_t CSurface::GetPitch() const { return m_width * GetBytesPerPixel(); }

int32_t CSurface::GetSize() const { return m_width * m_height * GetBytesPerPixel(); }

void CSurface::Lock() { CFrameChanges::Mark(); }

void CSurface::LockReadOnly() {}

void CSurface::Unlock() {}

uint8_t* CSurface::GetLine(int32_t y)
{
    if (!m_pixels)
        return nullptr;
    m_untouched = false;
    return m_pixels.get() + size_t(y) * size_t(GetPitch());
}

uint32_t CSurface::GetPixel(const IPoint& p)
{
    const uint8_t* row = GetLine(p.GetY());
    if (!row)
        return 0xFFFFFFFFu;
    const int32_t bpp = GetBytesPerPixel();
    const uint8_t* px = row + size_t(p.GetX()) * size_t(bpp);
    uint32_t value = 0;
    for (int32_t k = 0; k < bpp; ++k)
        value |= uint32_t(px[k]) << (8 * k);
    return value;
}

void CSurface::Fill(uint32_t value)
{
    CFrameChanges::Mark();
    const int32_t height = GetHeight();
    const int32_t width = GetWidth();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetLine(y);
        if (!row)
            return;
        if (GetBytesPerPixel() == 1) {
            std::memset(row, int(value & 0xFFu), size_t(width));
            continue;
        }
        // A colour fill of a 24-bit surface is opaque: its fourth byte is the alpha wherever
        // the software path masks the image or draws it through a transition, while the GPU
        // reads such a surface as opaque whatever the byte holds.
        const uint8_t alpha = GetPixelBits() == PIXEL_BITS_24 ? uint8_t(0xFF) : uint8_t(value >> 24);
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), alpha};
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(row + size_t(x) * 4, bytes, 4);
    }
}

void CSurface::Clear()
{
    CFrameChanges::Mark();
    // Only while the rows are this buffer's own: a derived surface may hand out others.
    if (m_untouched && GetLine(0) == m_pixels.get()) {
        m_untouched = true;
        return;
    }
    const int32_t height = GetHeight();
    const size_t rowBytes = size_t(GetWidth()) * size_t(GetBytesPerPixel());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetLine(y);
        if (!row)
            return;
        std::memset(row, 0, rowBytes);
    }
}

} // namespace vordane
