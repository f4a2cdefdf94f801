#pragma once

#include <cstdint>

#include "classes/common/geometry/IPoint.h"
#include "classes/common/geometry/ISize.h"

namespace vordane {

// A rectangular pixel buffer: loaded images, masks, render caches, atlas pages, captures.
// Colour pixels are four bytes B, G, R, A; read as a little-endian integer they are 0xAARRGGBB.
// Rows are reached only through GetLine, between Lock and Unlock, and are never assumed contiguous.
// A surface locked with Lock counts as written when it is unlocked; one locked with LockReadOnly
// must not be written, and stays as it was (a texture is not sent to the device again).
class ISurface : public ISize {
public:
    enum PIXEL_BITS {
        PIXEL_BITS_8 = 0,   // one byte: alpha or grey
        PIXEL_BITS_24 = 1,  // B, G, R and a fourth byte that carries no meaning
        PIXEL_BITS_32 = 2,  // B, G, R, A
    };

    // Flag bit of Init asking for a surface the renderer can draw into.
    static constexpr int32_t FLAG_RENDER_TARGET = 1;

    ~ISurface() override = default;

    // (Re)creates the buffer; true on failure, and the surface then has no pixels.
    virtual bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) = 0;
    virtual PIXEL_BITS GetPixelBits() const = 0;
    virtual int32_t GetBytesPerPixel() const = 0;
    virtual int32_t GetPitch() const = 0;
    // width x height x bytes per pixel.
    virtual int32_t GetSize() const = 0;
    virtual void Lock() = 0;
    // Locks for reading only; a surface that knows no difference locks as for writing.
    virtual void LockReadOnly() { Lock(); }
    virtual void Unlock() = 0;
    // Start of row y (0 <= y < height); null when the surface has no pixels.
    virtual uint8_t* GetLine(int32_t y) = 0;
    // The pixel at (x, y): 0-255 for 8-bit surfaces, 0xAARRGGBB otherwise; 0xFFFFFFFF without pixels.
    virtual uint32_t GetPixel(const IPoint& p) = 0;
    // Every pixel: an 8-bit surface takes the value's low byte, a 32-bit one the whole value,
    // a 24-bit one its colour with an opaque fourth byte.
    virtual void Fill(uint32_t value) = 0;
    virtual void Clear() = 0;

protected:
    ISurface() = default;
};

} // namespace vordane
