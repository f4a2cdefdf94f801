/*
 * Test helpers that build one-colour surfaces, read single pixels, and take surfaces through the
 * PNG decoder and encoder. A nonzero result from Init, Open, Decode or Encode is treated as
 * failure: Init is checked with EXPECT_FALSE, and Open or Decode failing makes LoadPng return
 * null.
 */
#include "tests/support/Surfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "classes/common/file/CFile.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/image/CPng.h"

namespace vordane {
namespace test {

std::shared_ptr<CSurface> SolidSurface(int32_t width, int32_t height, uint32_t argb, ISurface::PIXEL_BITS bits)
{
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Init(width, height, bits, 0));
    surface->Fill(argb);
    return surface;
}

std::shared_ptr<ISurface> SolidSurface(ISurfaceFactory& factory, int32_t width, int32_t height, uint32_t argb,
                                       ISurface::PIXEL_BITS bits)
{
    std::shared_ptr<ISurface> surface = factory.Create();
    EXPECT_FALSE(surface->Init(width, height, bits, 0));
    // Here Fill runs between Lock and Unlock; the CSurface overload above fills without locking.
    surface->Lock();
    surface->Fill(argb);
    surface->Unlock();
    return surface;
}

uint32_t PixelRgb(ISurface& surface, int32_t x, int32_t y)
{
    // The mask drops the top byte so alpha never takes part in a comparison: 0x80FF0000 reads as
    // 0xFF0000.
    return surface.GetPixel(CPoint(x, y)) & 0x00FFFFFFu;
}

std::shared_ptr<CSurface> LoadPng(const std::string& path)
{
    auto file = std::make_shared<CFile>();
    if (file->Open(path.c_str())) {
        return nullptr;
    }
    auto surface = std::make_shared<CSurface>();
    CPng png;
    return png.Decode(surface, file) ? nullptr : surface;
}

std::string PngBytes(ISurface& surface)
{
    auto copy = std::make_shared<CSurface>();
    EXPECT_FALSE(copy->Init(surface.GetWidth(), surface.GetHeight(), surface.GetPixelBits(), 0));
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        // Each line is copied for GetPitch() bytes into a fresh copy of the same width, height and
        // pixel bits, so the caller's surface is never handed to the encoder.
        std::copy_n(surface.GetLine(y), surface.GetPitch(), copy->GetLine(y));
    }
    // The encoder grows the block it is given; a null block would only be counted into.
    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(1024)), 1024, 0};
    CPng png;
    std::string bytes;
    // Either a nonzero result or a null block counts as failure; otherwise the first size bytes of
    // data are the file.
    if (png.Encode(copy, &buffer, -1) || buffer.data == nullptr) {
        ADD_FAILURE() << "the PNG encoder failed";
    } else {
        bytes.assign(reinterpret_cast<const char*>(buffer.data), size_t(buffer.size));
    }
    // Freed on both paths, and through buffer.data, because the encoder may have replaced the
    // first block while growing it.
    std::free(buffer.data);
    return bytes;
}

} // namespace test
} // namespace vordane
