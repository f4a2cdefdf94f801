#include "tests/support/BoxFont.h"

#include "tests/support/Surfaces.h"

namespace vordane {
namespace test {

namespace {

void PutU32(std::string& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

std::string BoxFont(int32_t size)
{
    // The "rft1" ranges: 0x21-0x7E and 0xA1-0xDF (157 single-byte codes), then the double-byte
    // ones. Every record points at one of two entries.
    constexpr uint32_t kSingleByteRecords = 94 + 63;
    constexpr uint32_t kRecords = 13180;
    const std::string half = PngBytes(*SolidSurface(size / 2, size, 0xFF, ISurface::PIXEL_BITS_8));
    const std::string full = PngBytes(*SolidSurface(size, size, 0xFF, ISurface::PIXEL_BITS_8));
    const uint32_t directoryEnd = 4 + 8 * kRecords;
    std::string file = "rft1";
    file.resize(directoryEnd);
    for (uint32_t i = 0; i < kRecords; ++i) {
        const bool single = i < kSingleByteRecords;
        PutU32(file, 4 + 8 * i, single ? directoryEnd : directoryEnd + static_cast<uint32_t>(half.size()));
        PutU32(file, 8 + 8 * i, static_cast<uint32_t>(single ? half.size() : full.size()));
    }
    return file + half + full;
}

} // namespace test
} // namespace vordane
