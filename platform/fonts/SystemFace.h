#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vordane {
namespace platform {

// Metrics of an installed face in pixels, as the outline text metrics of the engine's home
// platform report them.
struct SystemFaceMetrics {
    int32_t ascent;             // baseline to the top of the cell
    int32_t averageCharWidth;   // the font's average width (the width of a half-width space)
    int32_t strikeoutSize;      // strikeout thickness
    int32_t strikeoutPosition;  // top of the strikeout, above the baseline
    int32_t underscoreSize;     // underline thickness
    int32_t underscorePosition; // underline position, above the baseline (negative below it)
};

// Placement of one glyph bitmap.
struct SystemGlyphMetrics {
    uint32_t blackBoxX;  // bitmap width
    uint32_t blackBoxY;  // bitmap rows
    int32_t originX;     // left edge of the bitmap from the pen position
    int32_t originY;     // top edge of the bitmap above the baseline
    int16_t cellIncX;    // advance to the next character
};

// An installed font at one cell height, found by family name with fontconfig and drawn with
// FreeType. Stands where the home platform creates a font by face name and asks for its
// grey-level glyph outlines.
class SystemFace {
public:
    static constexpr uint32_t GLYPH_ERROR = 0xFFFFFFFFu;

    // family is UTF-8. A family that is not installed resolves to an installed Japanese font
    // (a gothic, as the fallback of names such as "ＭＳ ゴシック"); among faces of one family those
    // covering Japanese are preferred. The height is the cell height (ascent plus descent) in
    // pixels. Bold and italic are synthesised when the family has no such face. Null when no
    // font is installed at all or the height is below 1.
    static std::unique_ptr<SystemFace> Create(const std::string& family, int32_t height, bool bold, bool italic);

    ~SystemFace();
    SystemFace(const SystemFace&) = delete;
    SystemFace& operator=(const SystemFace&) = delete;

    const SystemFaceMetrics& GetMetrics() const;
    // The family actually used (UTF-8).
    const std::string& GetFamily() const;
    // The bytes of the font file, which every face maps whole.
    uint64_t GetFileSize() const;

    // The glyph of a Unicode character as 65 grey levels (0-64), one byte a pixel, rows padded
    // to four bytes. Returns the bytes written; 0 when the glyph has no outline (a space), with
    // only cellIncX set; GLYPH_ERROR when the glyph cannot be drawn or the buffer is too small.
    uint32_t GetGlyphGray8(uint32_t character, SystemGlyphMetrics& metrics, uint8_t* buffer, uint32_t capacity);

private:
    struct Impl;
    explicit SystemFace(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
} // namespace vordane
