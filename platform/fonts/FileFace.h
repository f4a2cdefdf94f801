#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vordane {
namespace platform {

// One glyph of a FileFace: 256-level coverage, one byte a pixel, rows pitch bytes apart.
struct FileGlyph {
    const uint8_t* pixels = nullptr;  // held by the face until its next glyph
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;     // left edge of the bitmap from the pen position
    int32_t top = 0;      // top edge of the bitmap above the baseline
    int32_t advance = 0;  // to the next character, in whole pixels
};

// A face of a font file held in memory (a game's own font, read through its packs), rasterised
// with FreeType at one cell height.
class FileFace {
public:
    // The bytes must outlive the face. Null when FreeType cannot read them as a font or cannot
    // size the face to the cell height in pixels.
    static std::unique_ptr<FileFace> Create(const uint8_t* bytes, size_t size, int32_t cellHeight);

    ~FileFace();
    FileFace(const FileFace&) = delete;
    FileFace& operator=(const FileFace&) = delete;

    // The design ascender at this size in whole pixels (a bitmap-only font's strike ascender).
    int32_t GetAscender() const;

    // The outline of a Unicode character without hinting; embedded bitmaps are never used, as
    // their 1-bit rows read as coverage would be noise. True when the face has no such glyph or
    // it does not come as 256-level coverage.
    bool GetGlyph(uint32_t character, FileGlyph& glyph);

private:
    struct Impl;
    explicit FileFace(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
} // namespace vordane
