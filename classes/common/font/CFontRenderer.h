#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/ISurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"

namespace vordane {

class CFont;

// Turns characters into ready-to-show 32-bit glyph cells (colour, shadow, outline, underline and
// strikeout already composed) for one text layer. The cells live on shared 512 x 512 atlas
// pages and are cached for the whole run, across every renderer of the process.
class CFontRenderer {
public:
    static constexpr uint8_t STYLE_BOLD = 0x01;
    static constexpr uint8_t STYLE_ITALIC = 0x02;
    static constexpr uint8_t STYLE_UNDERLINE = 0x04;
    static constexpr uint8_t STYLE_STRIKEOUT = 0x08;
    static constexpr uint8_t STYLE_SHADOW = 0x10;
    static constexpr uint8_t STYLE_OUTLINE = 0x20;

    static constexpr int32_t PAGE_WIDTH = 512;
    static constexpr int32_t PAGE_HEIGHT = 512;

    // A glyph cell: the atlas page and the rectangle on it. No surface means no glyph.
    class CClippedSurface {
    public:
        CClippedSurface();
        CClippedSurface(const std::shared_ptr<ISurface>& surface, const CRect& rect);
        CClippedSurface(const CClippedSurface&) = default;
        CClippedSurface& operator=(const CClippedSurface&) = default;
        virtual ~CClippedSurface();

        std::shared_ptr<ISurface> surface;
        CRect rect;
    };

    // What makes two glyph images the same: the face, all three colours (even when shadow or
    // outline is off) and style << 24 | size << 16 | code.
    class CGlyphKey {
    public:
        bool operator==(const CGlyphKey& other) const;

        std::string face;
        uint32_t color;
        uint32_t shadowColor;
        uint32_t outlineColor;
        uint32_t key;
    };

    struct CGlyphKeyHash {
        std::size_t operator()(const CGlyphKey& key) const;
    };

    // Shelf packing of glyph cells into pages, with one empty pixel between cells. A full page is
    // left to the glyphs that use it; the next cell starts a new one.
    class CAtlas {
    public:
        CAtlas(const std::shared_ptr<ISurfaceFactory>& factory, int32_t width, int32_t height);
        virtual ~CAtlas();
        CAtlas(const CAtlas&) = delete;
        CAtlas& operator=(const CAtlas&) = delete;

        // A width x height cell; true on failure (a cell larger than a page, or no page could be
        // made), and nothing is taken then.
        bool Allocate(int32_t width, int32_t height, CClippedSurface& cell);

    private:
        bool CreatePage();

        std::shared_ptr<ISurfaceFactory> m_factory;
        int32_t m_width;
        int32_t m_height;
        std::shared_ptr<ISurface> m_page;
        int32_t m_rowHeight;
        int32_t m_x;
        int32_t m_y;
    };

    CFontRenderer(const std::vector<std::shared_ptr<CFont>>& fonts, const std::shared_ptr<ISurfaceFactory>& factory);
    virtual ~CFontRenderer();
    CFontRenderer(const CFontRenderer&) = delete;
    CFontRenderer& operator=(const CFontRenderer&) = delete;

    // Character-set kind of the text: 0 Shift_JIS, 1 EUC-JP, 2 UTF-8. Setting it reaches every font.
    virtual int32_t GetCharset() const;
    virtual void SetCharset(int32_t kind);

    // Stores face, size and the four style bits, then makes the first font of the list that opens
    // the face the current one. True when none does; the current font then stays as it was.
    bool SetFont(const std::string& face, int32_t charsetCode, uint8_t size, bool bold, bool italic, bool underline,
                 bool strikeout);
    void SetShadow(bool shadow);
    void SetOutline(bool outline);

    const std::string& GetFace() const;
    uint8_t GetSize() const;
    bool IsBold() const;
    bool IsItalic() const;
    bool IsUnderline() const;
    bool IsStrikeout() const;

    // The 16-bit character code at the start of a zero-terminated text: a byte, a lead byte high
    // with its trail byte (Shift_JIS, EUC-JP), or the first UTF-16 unit (UTF-8). 0 for none.
    uint16_t GetCharCode(const char* text) const;

    // The glyph cell of a code in the current font, style and colours (0xRRGGBB); empty when there
    // is no current font, the code is 0, or the font has no such glyph.
    CClippedSurface GetGlyph(uint16_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor);

    // Forgets every cached glyph and atlas, for tests and benchmarks that need a cold start.
    static void ClearCaches();

private:
    bool IsSpace(uint16_t code) const;

    std::vector<std::shared_ptr<CFont>> m_fonts;
    std::shared_ptr<ISurfaceFactory> m_factory;
    std::shared_ptr<CFont> m_font;
    int32_t m_charset;
    std::string m_face;
    uint8_t m_size;
    uint8_t m_style;
};

} // namespace vordane
