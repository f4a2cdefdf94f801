#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CSurface.h"

namespace vordane::test {

// A surface whose rows are not contiguous: every row sits between guard bytes that no pixel
// routine may touch, so code that walks past a row's end or assumes pitch = width x bpp shows up.
class CPaddedSurface : public CSurface {
public:
    static constexpr size_t GUARD = 16;
    static constexpr uint8_t GUARD_BYTE = 0xA5;

    CPaddedSurface(int32_t width, int32_t height, PIXEL_BITS bits)
    {
        CSurface::Init(width, height, bits, 0);
        m_rowBytes = size_t(width) * size_t(GetBytesPerPixel());
        m_stride = m_rowBytes + 2 * GUARD;
        m_memory.assign(m_stride * size_t(height) + GUARD, GUARD_BYTE);
        for (int32_t y = 0; y < height; ++y)
            std::memset(GetLine(y), 0, m_rowBytes);
    }

    uint8_t* GetLine(int32_t y) override { return m_memory.data() + GUARD + size_t(y) * m_stride; }

    bool GuardsIntact() const
    {
        for (size_t i = 0; i < m_memory.size(); ++i) {
            const size_t inRow = i % m_stride;
            const bool pixel = inRow >= GUARD && inRow < GUARD + m_rowBytes &&
                               i / m_stride < size_t(GetHeight());
            if (!pixel && m_memory[i] != GUARD_BYTE)
                return false;
        }
        return true;
    }

private:
    size_t m_rowBytes = 0;
    size_t m_stride = 0;
    std::vector<uint8_t> m_memory;
};

inline void SetPixel(ISurface& surface, int32_t x, int32_t y, uint32_t value)
{
    uint8_t* row = surface.GetLine(y);
    const int32_t bpp = surface.GetBytesPerPixel();
    for (int32_t k = 0; k < bpp; ++k)
        row[size_t(x) * size_t(bpp) + size_t(k)] = uint8_t(value >> (8 * k));
}

// Every pixel holds the value's bytes as given: a 24-bit surface keeps the top byte too, as
// raw pixel data may (Fill would make it opaque).
inline std::shared_ptr<CSurface> MakeSurface(int32_t width, int32_t height,
                                             ISurface::PIXEL_BITS bits, uint32_t fill)
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(width, height, bits, 0);
    for (int32_t y = 0; y < surface->GetHeight(); ++y)
        for (int32_t x = 0; x < surface->GetWidth(); ++x)
            SetPixel(*surface, x, y, fill);
    return surface;
}

inline uint32_t PixelAt(ISurface& surface, int32_t x, int32_t y)
{
    return surface.GetPixel(CPoint(x, y));
}

} // namespace vordane::test
