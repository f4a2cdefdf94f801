#include <cstdint>
#include <memory>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CRenderedFont.h"
#include "classes/common/image/CImageLoaders.h"
#include "classes/common/image/CPng.h"
#include "tests/image/MemoryFile.h"

namespace {

using namespace vordane;

// Every name opens the fuzz input, so the font finds its ".rft" file whatever it asks for.
class InputFile : public test::CMemoryFile {
public:
    using CMemoryFile::CMemoryFile;
    bool Open(const char*) override { return false; }
};

class InputFactory : public CFileFactory {
public:
    explicit InputFactory(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::shared_ptr<CFile> Create() const override { return std::make_shared<InputFile>(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

// Keeps the reads of the glyphs' pixels from being optimised away.
volatile uint32_t g_glyphInk = 0;

// The first three bytes choose the charset and one glyph code; the rest is the ".rft" file.
// The font is opened and asked for that glyph and for a few of every kind's ranges.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const int32_t charset = data[0] % 2 == 0 ? 0 : 2;
    const uint16_t chosen = uint16_t(data[1] << 8 | data[2]);
    auto factory = std::make_shared<InputFactory>(std::vector<uint8_t>(data + 3, data + size));
    auto loaders = std::make_shared<CImageLoaders>(factory);
    loaders->Register(std::make_shared<CPng>());
    CRenderedFont font(loaders, factory);
    if (font.Open("fuzz", charset, 24, false, false)) {
        return 0;
    }
    for (const uint16_t code : {chosen, uint16_t(0x20), uint16_t(0x41), uint16_t(0xB1), uint16_t(0x8140),
                                uint16_t(0x82A0), uint16_t(0x3042), uint16_t(0xFF5E)}) {
        const uint8_t* pixels = nullptr;
        int32_t advance = 0;
        int32_t cellHeight = 0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t rows = 0;
        int32_t bytesPerPixel = 0;
        int32_t pitch = 0;
        if (font.GetGlyph(code, pixels, advance, cellHeight, left, top, width, rows, bytesPerPixel, pitch) ||
            pixels == nullptr) {
            continue;
        }
        // Read the whole bitmap the font hands out.
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < width * bytesPerPixel; ++x) {
                g_glyphInk = g_glyphInk + pixels[y * pitch + x];
            }
        }
    }
    return 0;
}
