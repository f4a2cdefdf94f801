#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"

namespace vordane {
namespace test {

// A memory surface of one colour (0xAARRGGBB; the low byte for 8-bit surfaces).
std::shared_ptr<CSurface> SolidSurface(int32_t width, int32_t height, uint32_t argb,
                                       ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32);
// A surface of one colour made by a factory (a texture for the hardware renderer).
std::shared_ptr<ISurface> SolidSurface(ISurfaceFactory& factory, int32_t width, int32_t height, uint32_t argb,
                                       ISurface::PIXEL_BITS bits);
// The pixel (x, y) of a surface as 0xRRGGBB.
uint32_t PixelRgb(ISurface& surface, int32_t x, int32_t y);
// The PNG file at path as a surface; null when it cannot be opened or decoded.
std::shared_ptr<CSurface> LoadPng(const std::string& path);
// The surface as the bytes of a PNG file (a copy is encoded; the caller's surface is not shared).
std::string PngBytes(ISurface& surface);

} // namespace test
} // namespace vordane
