/*
 * Draws characters into shared atlas pages and caches the finished cells. SetFont makes the first
 * source that opens the face current. GetGlyph packs face, colours, style, size and code into a
 * key and returns a cached cell when there is one. Otherwise it asks the source for a bitmap,
 * checks it, reserves a cell on the atlas for the size band and composes shadow, outline, body and
 * lines into it under the page lock. The glyph cache and the atlases are process-wide statics
 * shared by every renderer, so ClearCaches empties them for all.
 */
#include "classes/common/font/CFontRenderer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <boost/functional/hash.hpp>

#include "classes/common/font/CFont.h"
#include "classes/common/text/MultiByte.h"
#include "platform/charset/Charset.h"

namespace vordane {

namespace {

// Cached cells hold shared pointers to their pages, so a page lives as long as any cached or
// returned cell refers to it.
typedef std::unordered_map<CFontRenderer::CGlyphKey, CFontRenderer::CClippedSurface, CFontRenderer::CGlyphKeyHash>
    GlyphCache;
// One atlas per size band of eight: sizes 16 to 23 all share atlas 2.
typedef std::unordered_map<int32_t, std::shared_ptr<CFontRenderer::CAtlas>> AtlasMap;

// A function-local static, shared by every renderer and emptied only by ClearCaches.
GlyphCache& Glyphs()
{
    static GlyphCache glyphs;
    return glyphs;
}

AtlasMap& Atlases()
{
    static AtlasMap atlases;
    return atlases;
}

// One colour split into the byte order of the pixels.
struct Bgr {
    // A colour 0x112233 splits into c = {0x33, 0x22, 0x11}, matching the B, G, R byte order of the
    // pixels.
    explicit Bgr(uint32_t color)
        : c{uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF)}
    {
    }
    uint8_t c[3];
};

// What a font hands over for one glyph.
struct Bitmap {
    const uint8_t* pixels = nullptr;
    int32_t advance = 0;
    int32_t cellHeight = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t bytesPerPixel = 0;
    int32_t pitch = 0;

    const uint8_t* At(int32_t c, int32_t r) const
    {
        // Rows step by pitch and columns by bytesPerPixel; ptrdiff_t keeps the offset from
        // overflowing int.
        return pixels + static_cast<std::ptrdiff_t>(r) * pitch + static_cast<std::ptrdiff_t>(c) * bytesPerPixel;
    }
    // The last byte of a pixel is the coverage for one-byte bitmaps and the alpha for four-byte
    // ones.
    uint8_t Alpha(int32_t c, int32_t r) const { return At(c, r)[bytesPerPixel - 1]; }

    // Every source promises this much; a source that breaks it would make us write outside the
    // cell, so its glyph is refused instead.
    bool IsSound() const
    {
        if (advance < 0 || cellHeight < 0 || left < 0 || top < 0 || width < 0 || rows < 0) {
            return false;
        }
        // The sums are taken in 64 bits, so huge values from a source cannot wrap around and pass
        // the check.
        if (int64_t(left) + width > advance || int64_t(top) + rows > cellHeight) {
            return false;
        }
        // An empty bitmap needs no pixel data; this is how a space arrives.
        if (width == 0 || rows == 0) {
            return true;
        }
        return pixels != nullptr && (bytesPerPixel == 1 || bytesPerPixel == 4)
            && int64_t(pitch) >= int64_t(width) * bytesPerPixel;
    }
};

// The rows of one cell on a locked page.
class CellPixels {
public:
    // Takes every row pointer once, while the page is locked; the page's pixels are assumed to be
    // 4 bytes each, as the atlas makes its pages 32-bit.
    CellPixels(ISurface& page, const CRect& rect)
        : m_rows(static_cast<size_t>(rect.GetHeight()))
        , m_width(rect.GetWidth())
        , m_valid(true)
    {
        for (int32_t y = 0; y < rect.GetHeight(); ++y) {
            uint8_t* line = page.GetLine(rect.GetY() + y);
            // A page that cannot give a row marks the whole cell invalid, and the caller draws
            // nothing.
            if (line == nullptr) {
                m_valid = false;
                return;
            }
            m_rows[size_t(y)] = line + size_t(rect.GetX()) * 4;
        }
    }

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return int32_t(m_rows.size()); }
    uint8_t* At(int32_t x, int32_t y) { return m_rows[size_t(y)] + size_t(x) * 4; }

    // Rows start, start + 1, ... as far as they stay inside the cell, in an opaque colour.
    // Line metrics come from font files, so the arithmetic is done wide enough for any of them.
    void FillBand(int64_t start, int64_t count, const Bgr& color)
    {
        // Stops at the first row outside the cell, so a line of any size from a font file cannot
        // write past the cell.
        for (int64_t k = 0; k < count; ++k) {
            const int64_t row = start + k;
            if (row < 0 || row >= GetHeight()) {
                break;
            }
            for (int32_t x = 0; x < m_width; ++x) {
                uint8_t* p = At(x, int32_t(row));
                p[0] = color.c[0];
                p[1] = color.c[1];
                p[2] = color.c[2];
                p[3] = 255;
            }
        }
    }

private:
    std::vector<uint8_t*> m_rows;
    int32_t m_width;
    bool m_valid;
};

struct LineMetrics {
    int32_t strikeoutSize;
    int32_t strikeoutPosition;
    int32_t underscoreSize;
    int32_t underscorePosition;
};

// Writes the glyph colour premultiplied by coverage and replaces what was there: coverage 128 on a
// channel of 200 stores 100, with alpha 128.
void DrawShadow(CellPixels& cell, const Bitmap& glyph, int32_t offset, const Bgr& color)
{
    for (int32_t r = 0; r < glyph.rows; ++r) {
        for (int32_t c = 0; c < glyph.width; ++c) {
            const uint32_t a = glyph.Alpha(c, r);
            // The cell is grown by at least the offset, so left + offset + c stays below the cell
            // width.
            uint8_t* p = cell.At(glyph.left + offset + c, glyph.top + offset + r);
            p[0] = uint8_t(color.c[0] * a >> 8);
            p[1] = uint8_t(color.c[1] * a >> 8);
            p[2] = uint8_t(color.c[2] * a >> 8);
            p[3] = uint8_t(a);
        }
    }
}

// Mask rows row and row + 2 for each row of a line, so the outline frames the line above and below.
void MaskBand(std::vector<uint8_t>& mask, int32_t width, int32_t height, int64_t start, int64_t count)
{
    for (int64_t k = 0; k < count; ++k) {
        const int64_t row = start + k;
        if (row < 0 || row >= height) {
            break;
        }
        std::fill_n(mask.begin() + std::ptrdiff_t(row) * width, width, uint8_t(255));
        if (row + 2 < height) {
            std::fill_n(mask.begin() + std::ptrdiff_t(row + 2) * width, width, uint8_t(255));
        }
    }
}

void DrawOutline(CellPixels& cell, const Bitmap& glyph, const LineMetrics& lines, uint8_t style, const Bgr& color)
{
    const int32_t width = cell.GetWidth();
    const int32_t height = cell.GetHeight();
    // The mask covers the whole cell and starts at zero, which means no outline.
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    // The body is drawn one pixel right and down, so each mask pixel takes the strongest
    // coverage among its eight neighbours in the body.
    for (int32_t r = 0; r < glyph.rows; ++r) {
        for (int32_t c = 0; c < glyph.width; ++c) {
            const uint8_t a = glyph.Alpha(c, r);
            if (a == 0) {
                continue;
            }
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    // The centre of the 3x3 block is where this glyph pixel's own body lands, so
                    // it takes outline only from neighbouring pixels.
                    if (i == 1 && j == 1) {
                        continue;
                    }
                    uint8_t& m = mask[size_t(glyph.top + r + j) * size_t(width) + size_t(glyph.left + c + i)];
                    m = std::max(m, a);
                }
            }
        }
    }
    // Underline and strikeout bands are framed too, so the outline surrounds them as it surrounds
    // the glyph.
    if (style & CFontRenderer::STYLE_UNDERLINE) {
        MaskBand(mask, width, height, lines.underscorePosition, lines.underscoreSize);
    }
    if (style & CFontRenderer::STYLE_STRIKEOUT) {
        MaskBand(mask, width, height, lines.strikeoutPosition, lines.strikeoutSize);
    }
    // With a shadow already in the cell the outline is laid over it; without one the whole cell is
    // overwritten by the mask.
    const bool overShadow = (style & CFontRenderer::STYLE_SHADOW) != 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t m = mask[size_t(y) * size_t(width) + size_t(x)];
            uint8_t* p = cell.At(x, y);
            for (int k = 0; k < 3; ++k) {
                const uint32_t outline = color.c[k] * m >> 8;
                // With m = 128, an outline channel of 200 and a shadow channel of 100: 200 * 128
                // >> 8 = 100, plus 100 * 127 >> 8 = 49, gives 149.
                p[k] = overShadow ? uint8_t(outline + (p[k] * (255 - m) >> 8)) : uint8_t(outline);
            }
            // The alpha is combined in the same way: the outline's coverage, plus what the
            // shadow's alpha leaves uncovered.
            p[3] = overShadow ? uint8_t(m + ((255 - m) * p[3] >> 8)) : uint8_t(m);
        }
    }
}

void DrawBody(CellPixels& cell, const Bitmap& glyph, int32_t offset, bool blend, const Bgr& color)
{
    // Without anything beneath, a four-byte bitmap is copied row by row with its own colours, and
    // the body colour is not used.
    if (!blend && glyph.bytesPerPixel == 4) {
        for (int32_t r = 0; r < glyph.rows; ++r) {
            std::memcpy(cell.At(glyph.left + offset, glyph.top + offset + r), glyph.At(0, r), size_t(glyph.width) * 4);
        }
        return;
    }
    for (int32_t r = 0; r < glyph.rows; ++r) {
        for (int32_t c = 0; c < glyph.width; ++c) {
            const uint8_t* source = glyph.At(c, r);
            const uint32_t a = source[glyph.bytesPerPixel - 1];
            // A coloured bitmap keeps its own colours; a coverage bitmap takes the body colour.
            const uint8_t* s = glyph.bytesPerPixel == 4 ? source : color.c;
            uint8_t* p = cell.At(glyph.left + offset + c, glyph.top + offset + r);
            if (!blend) {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
                p[3] = uint8_t(a);
                continue;
            }
            // Alpha is combined with "over": a = 128 above p[3] = 255 gives 128 + (127 * 255 >> 8)
            // = 254.
            const uint32_t alpha = a + ((255 - a) * p[3] >> 8);
            if (alpha == 255) {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
            } else if (alpha != 0) {
                // Straight (not premultiplied) colour over what shadow and outline left.
                const double scale = double(alpha) / 255.0;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t mixed = (s[k] * a >> 8) + (p[k] * (255 - a) >> 8);
                    p[k] = uint8_t(std::min(255.0, double(mixed) / scale));
                }
            }
            p[3] = uint8_t(alpha);
        }
    }
}

} // namespace

CFontRenderer::CClippedSurface::CClippedSurface() = default;

CFontRenderer::CClippedSurface::CClippedSurface(const std::shared_ptr<ISurface>& surface, const CRect& rect)
    : surface(surface)
    , rect(rect)
{
}

CFontRenderer::CClippedSurface::~CClippedSurface() = default;

// Compares the same five fields the hash combines, as unordered_map requires.
bool CFontRenderer::CGlyphKey::operator==(const CGlyphKey& other) const
{
    return face == other.face && color == other.color && shadowColor == other.shadowColor
        && outlineColor == other.outlineColor && key == other.key;
}

std::size_t CFontRenderer::CGlyphKeyHash::operator()(const CGlyphKey& key) const
{
    std::size_t seed = 0;
    boost::hash_combine(seed, key.face);
    boost::hash_combine(seed, key.color);
    boost::hash_combine(seed, key.shadowColor);
    boost::hash_combine(seed, key.outlineColor);
    boost::hash_combine(seed, key.key);
    return seed;
}

// A first page that cannot be made leaves m_page null, and Allocate tries again for the next cell.
CFontRenderer::CAtlas::CAtlas(const std::shared_ptr<ISurfaceFactory>& factory, int32_t width, int32_t height)
    : m_factory(factory)
    , m_width(width)
    , m_height(height)
    , m_rowHeight(0)
    , m_x(0)
    , m_y(0)
{
    CreatePage();
}

CFontRenderer::CAtlas::~CAtlas() = default;

// Drops only the atlas's own reference to the old page; cells already handed out keep it alive.
// The cursor goes back to the top left.
bool CFontRenderer::CAtlas::CreatePage()
{
    m_page.reset();
    m_rowHeight = 0;
    m_x = 0;
    m_y = 0;
    std::shared_ptr<ISurface> page = m_factory ? m_factory->Create() : nullptr;
    // A null page or a failing Init leaves m_page null and reports failure with true.
    if (!page || page->Init(m_width, m_height, ISurface::PIXEL_BITS_32, 0)) {
        return true;
    }
    // Pages start fully cleared, and GetGlyph relies on this when it hands out a space cell
    // without drawing in it.
    page->Lock();
    page->Clear();
    page->Unlock();
    m_page = page;
    return false;
}

// Packs cells on shelves: left to right along a row, one pixel apart; a new row starts below the
// tallest cell when the width runs out, and a new page is started when the height runs out.
// Returns true on failure.
bool CFontRenderer::CAtlas::Allocate(int32_t width, int32_t height, CClippedSurface& cell)
{
    if (width < 0 || height < 0 || width > m_width || height > m_height) {
        return true;
    }
    // A page that could not be made is tried again for the next cell.
    if (!m_page && CreatePage()) {
        return true;
    }
    // With m_x at 250, a cell 10 wide and a page 256 wide, the cell moves to x = 0 on a new row at
    // m_y + m_rowHeight + 1.
    if (m_x + width > m_width) {
        m_x = 0;
        m_y += m_rowHeight + 1;
        m_rowHeight = 0;
    }
    // A fresh page has its cursor at 0, 0, and the size check above guarantees the cell fits
    // there.
    if (m_y + height > m_height && CreatePage()) {
        return true;
    }
    m_rowHeight = std::max(m_rowHeight, height);
    cell = CClippedSurface(m_page, CRect(m_x, m_y, width, height));
    m_x += width + 1;
    return false;
}

// The sources are tried in the given order by SetFont; null entries are skipped.
CFontRenderer::CFontRenderer(const std::vector<std::shared_ptr<CFont>>& fonts,
                             const std::shared_ptr<ISurfaceFactory>& factory)
    : m_fonts(fonts)
    , m_factory(factory)
    , m_charset(0)
    , m_size(0)
    , m_style(0)
{
}

CFontRenderer::~CFontRenderer() = default;

int32_t CFontRenderer::GetCharset() const
{
    return m_charset;
}

// Passes the kind on to every source, so codes made by GetCharCode are read the same way by each
// of them.
void CFontRenderer::SetCharset(int32_t kind)
{
    m_charset = kind;
    for (const auto& font : m_fonts) {
        if (font) {
            font->SetCharset(kind);
        }
    }
}

bool CFontRenderer::SetFont(const std::string& face, int32_t charsetCode, uint8_t size, bool bold, bool italic,
                            bool underline, bool strikeout)
{
    m_face = face;
    m_size = size;
    // Shadow and outline are set apart from the font and survive a change of font; every other
    // style bit is replaced.
    const uint8_t kept = m_style & (STYLE_SHADOW | STYLE_OUTLINE);
    m_style = uint8_t(kept | (bold ? STYLE_BOLD : 0) | (italic ? STYLE_ITALIC : 0)
                      | (underline ? STYLE_UNDERLINE : 0) | (strikeout ? STYLE_STRIKEOUT : 0));
    // The first source that opens the face becomes current. If none does, the previous source
    // stays current, while face, size and style already hold the new values.
    for (const auto& font : m_fonts) {
        if (font && !font->Open(face, charsetCode, size, bold, italic)) {
            m_font = font;
            return false;
        }
    }
    return true;
}

void CFontRenderer::SetShadow(bool shadow)
{
    m_style = shadow ? uint8_t(m_style | STYLE_SHADOW) : uint8_t(m_style & ~STYLE_SHADOW);
}

void CFontRenderer::SetOutline(bool outline)
{
    m_style = outline ? uint8_t(m_style | STYLE_OUTLINE) : uint8_t(m_style & ~STYLE_OUTLINE);
}

const std::string& CFontRenderer::GetFace() const
{
    return m_face;
}

uint8_t CFontRenderer::GetSize() const
{
    return m_size;
}

bool CFontRenderer::IsBold() const
{
    return (m_style & STYLE_BOLD) != 0;
}

bool CFontRenderer::IsItalic() const
{
    return (m_style & STYLE_ITALIC) != 0;
}

bool CFontRenderer::IsUnderline() const
{
    return (m_style & STYLE_UNDERLINE) != 0;
}

bool CFontRenderer::IsStrikeout() const
{
    return (m_style & STYLE_STRIKEOUT) != 0;
}

// Two-byte Shift_JIS or EUC-JP characters are packed high byte first (0x82, 0xA0 gives 0x82A0). In
// UTF-8 a character beyond the first plane yields only its high surrogate.
uint16_t CFontRenderer::GetCharCode(const char* text) const
{
    if (text == nullptr) {
        return 0;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    switch (m_charset) {
    case 0:
    case 1:
        // A lead byte pairs only with a byte that can follow it; otherwise it stands alone, so
        // broken text never swallows the terminator.
        if (CharLength(text, m_charset) == 2) {
            return uint16_t(bytes[0] << 8 | bytes[1]);
        }
        return bytes[0];
    case 2: {
        // Only the first character decides the first UTF-16 unit.
        const std::size_t length = CharLength(text, 2);
        if (length == 0) {
            return 0;
        }
        const std::u16string units = platform::ToUtf16(std::string_view(text, length), platform::Charset::Utf8);
        return units.empty() ? 0 : uint16_t(units[0]);
    }
    default:
        return 0;
    }
}

bool CFontRenderer::IsSpace(uint16_t code) const
{
    // 0x8140 counts as a space only under Shift_JIS (kind 0); 0x3000 is the UTF-16 ideographic
    // space.
    return code == 0x20 || (code == 0x8140 && m_charset == 0) || code == 0x3000;
}

// Returns an empty cell when there is no font, the code is 0, the source fails or its bitmap
// breaks the rules, the cell is larger than a page, or no cell can be had.
CFontRenderer::CClippedSurface CFontRenderer::GetGlyph(uint16_t code, uint32_t color, uint32_t shadowColor,
                                                       uint32_t outlineColor)
{
    if (!m_font || code == 0) {
        return CClippedSurface();
    }
    // Style fills bits 24 to 31, size bits 16 to 23 and the code the low 16 bits: style 0, size 24
    // and code 0x41 give 0x00180041.
    CGlyphKey key{m_face, color, shadowColor, outlineColor, uint32_t(m_style) << 24 | uint32_t(m_size) << 16 | code};
    GlyphCache& glyphs = Glyphs();
    auto found = glyphs.find(key);
    if (found != glyphs.end()) {
        return found->second;
    }

    Bitmap glyph;
    if (m_font->GetGlyph(code, glyph.pixels, glyph.advance, glyph.cellHeight, glyph.left, glyph.top, glyph.width,
                         glyph.rows, glyph.bytesPerPixel, glyph.pitch)
        || !glyph.IsSound()) {
        return CClippedSurface();
    }
    const LineMetrics lines{m_font->GetStrikeoutSize(), m_font->GetStrikeoutPosition(), m_font->GetUnderscoreSize(),
                            m_font->GetUnderscorePosition()};

    const bool shadow = (m_style & STYLE_SHADOW) != 0;
    const bool outline = (m_style & STYLE_OUTLINE) != 0;
    // A shadow adds one pixel to the right and below; an outline adds one on each side, two in
    // all.
    const int32_t grow = (shadow ? 1 : 0) + (outline ? 2 : 0);
    const int64_t width = int64_t(glyph.advance) + grow;
    const int64_t height = int64_t(glyph.cellHeight) + grow;
    // A cell larger than a page cannot be placed; the character is shown as missing.
    if (width > PAGE_WIDTH || height > PAGE_HEIGHT) {
        return CClippedSurface();
    }

    std::shared_ptr<CAtlas>& atlas = Atlases()[m_size >> 3];
    if (!atlas) {
        atlas = std::make_shared<CAtlas>(m_factory, PAGE_WIDTH, PAGE_HEIGHT);
    }
    CClippedSurface cell;
    // Allocate's reference into the map stays valid because the map is not changed between the
    // lookup and this call.
    if (atlas->Allocate(int32_t(width), int32_t(height), cell)) {
        return CClippedSurface();
    }

    const bool underline = (m_style & STYLE_UNDERLINE) != 0;
    const bool strikeout = (m_style & STYLE_STRIKEOUT) != 0;
    if (IsSpace(code) && !underline && !strikeout) {
        // Pages start cleared, so the cell is already a transparent space.
        glyphs.emplace(key, cell);
        return cell;
    }

    ISurface& page = *cell.surface;
    // GetLine needs the page locked, and every path from here on unlocks it.
    page.Lock();
    CellPixels pixels(page, cell.rect);
    if (!pixels.IsValid()) {
        page.Unlock();
        return CClippedSurface();
    }
    if (shadow) {
        const Bgr shade(shadowColor);
        // The body moves one pixel when outlined, so the shadow sits one pixel beyond the body's
        // offset: 3 with an outline, 1 without.
        const int32_t offset = (outline ? 2 : 0) + 1;
        DrawShadow(pixels, glyph, offset, shade);
        if (underline) {
            // Lines get the shadow colour at the shadow's offset, so they cast a shadow like the
            // glyph does.
            pixels.FillBand(int64_t(offset) + lines.underscorePosition, lines.underscoreSize, shade);
        }
        if (strikeout) {
            pixels.FillBand(int64_t(offset) + lines.strikeoutPosition, lines.strikeoutSize, shade);
        }
    }
    if (outline) {
        DrawOutline(pixels, glyph, lines, m_style, Bgr(outlineColor));
    }
    const Bgr body(color);
    const int32_t offset = outline ? 1 : 0;
    // Blending is needed only when a shadow or an outline was drawn first; otherwise the body
    // replaces the cleared pixels.
    DrawBody(pixels, glyph, offset, shadow || outline, body);
    if (underline) {
        pixels.FillBand(int64_t(offset) + lines.underscorePosition, lines.underscoreSize, body);
    }
    if (strikeout) {
        pixels.FillBand(int64_t(offset) + lines.strikeoutPosition, lines.strikeoutSize, body);
    }
    page.Unlock();

    // The cell is cached only after it is fully drawn, so a failed draw is tried again on the next
    // request.
    glyphs.emplace(key, cell);
    return cell;
}

void CFontRenderer::ClearCaches()
{
    // Pages still held by cells returned earlier stay alive; later glyphs go to new atlases.
    Glyphs().clear();
    Atlases().clear();
}

} // namespace vordane
