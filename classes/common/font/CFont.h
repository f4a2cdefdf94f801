#pragma once

#include <cstdint>
#include <string>

namespace vordane {

// A source of glyph bitmaps for one face at one pixel size: font files through FreeType,
// pre-rendered ".rft" files, or installed system fonts. The font renderer asks it for one
// character at a time and composes the result into its glyph atlas.
class CFont {
public:
    CFont();
    virtual ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Selects a face at a pixel size; true on failure.
    virtual bool Open(const std::string& face, int32_t charsetCode, uint8_t size, bool bold, bool italic) = 0;
    // The bitmap of one character code (16-bit, as the renderer makes it from the text); true on
    // failure. pixels points to `rows` rows of `width` pixels, `pitch` bytes apart, of one byte
    // (coverage) or four bytes (B, G, R, A) each, valid until the next call on this source. The
    // bitmap sits at (left, top) inside a cell of advance x cell height, which holds it whole.
    // A space may come without pixels (null, width and rows 0).
    virtual bool GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight,
                          int32_t& left, int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel,
                          int32_t& pitch) = 0;
    virtual uint8_t GetSize() const;
    // Line metrics in rows from the top of the glyph cell; a size of 0 draws no line.
    virtual int32_t GetStrikeoutSize() const;
    virtual int32_t GetStrikeoutPosition() const;
    virtual int32_t GetUnderscoreSize() const;
    virtual int32_t GetUnderscorePosition() const;

    // Character-set kind of the codes asked for: 0 Shift_JIS, 1 EUC-JP, 2 UTF-8.
    void SetCharset(int32_t kind);

protected:
    uint8_t m_size;
    int32_t m_strikeoutSize;
    int32_t m_strikeoutPosition;
    int32_t m_underscoreSize;
    int32_t m_underscorePosition;
    int32_t m_charset;
};

} // namespace vordane
