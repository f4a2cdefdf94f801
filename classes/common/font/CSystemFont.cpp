/*
 * Draws glyphs from an installed font. Open makes a platform face for the name, charges its font
 * file to the memory budget, and caches the face's metrics and a grey-level buffer. GetGlyph turns
 * a game code into a Unicode character, renders it into that buffer and rescales the coverage;
 * codes the face cannot draw fall back to pixel-less half- and full-width spaces. ReleaseFont
 * drops the face, the charge and the buffer, and runs before each Open and at destruction. Every
 * GetGlyph reuses one buffer, so the pixels it hands out are overwritten by the next call.
 */
#include "classes/common/font/CSystemFont.h"

#include <algorithm>

#include "classes/common/memory/CMemoryBudget.h"
#include "platform/charset/Charset.h"
#include "platform/fonts/SystemFace.h"

namespace vordane {

namespace {

// The Unicode character of a code, or 0 when the text's charset has none for it.
uint32_t ToCharacter(uint16_t code, int32_t kind)
{
    // Kind 2 codes are taken as the character itself.
    if (kind == 2) {
        // A lone surrogate half names no character.
        return (code >= 0xD800 && code <= 0xDFFF) ? 0 : code;
    }
    // Any kind other than 0 and 2 has no mapping, so its glyphs fail.
    if (kind != 0) {
        return 0;
    }
    char bytes[2];
    size_t length = 0;
    // A code above 0xFF is a double-byte character sent high byte first, e.g. 0x82A0 becomes the
    // bytes 0x82, 0xA0.
    if (code > 0xFF) {
        bytes[length++] = char(code >> 8);
    }
    bytes[length++] = char(code & 0xFF);
    const std::u16string units = platform::ToUtf16(std::string_view(bytes, length), platform::Charset::ShiftJis);
    // Anything but exactly one UTF-16 unit, or the replacement character, counts as no character;
    // characters outside the BMP decode to two units and are dropped too.
    if (units.size() != 1 || units[0] == 0xFFFD) {
        return 0;
    }
    return units[0];
}

} // namespace

CSystemFont::CSystemFont()
    : m_ascent(0)
    , m_spaceAdvance(0)
    , m_fullSpaceAdvance(0)
{
}

CSystemFont::~CSystemFont()
{
    ReleaseFont();
}

// The charset code argument is ignored: the face name is converted with the charset already held
// in m_charset.
bool CSystemFont::Open(const std::string& face, int32_t, uint8_t size, bool bold, bool italic)
{
    ReleaseFont();
    m_font = platform::SystemFace::Create(platform::GameTextToUtf8(face, m_charset), size, bold, italic);
    // Each face maps its font file anew; one over the memory budget in force is given up at once.
    if (m_font && CMemoryBudget::ChargeInForce(m_font->GetFileSize(), m_charge)) {
        m_font.reset();
    }
    m_size = size;
    if (m_font) {
        const platform::SystemFaceMetrics& metrics = m_font->GetMetrics();
        m_ascent = metrics.ascent;
        m_strikeoutSize = metrics.strikeoutSize;
        // Strikeout and underscore positions are turned into offsets measured down from the top of
        // the cell by subtracting them from the ascent.
        m_strikeoutPosition = m_ascent - metrics.strikeoutPosition;
        m_underscoreSize = metrics.underscoreSize;
        m_underscorePosition = m_ascent - metrics.underscorePosition;
        m_spaceAdvance = metrics.averageCharWidth;
        m_fullSpaceAdvance = 2 * metrics.averageCharWidth;
    } else {
        m_strikeoutSize = 0;
        m_strikeoutPosition = 0;
        m_underscoreSize = 0;
        m_underscorePosition = 0;
    }
    // Two bytes per pixel of a size x size cell, e.g. size 32 gives 2048 bytes. ReleaseFont at the
    // top of Open has already emptied the buffer, so it is rebuilt on every Open; size 0 gives an
    // empty buffer.
    const size_t capacity = size_t(size) * size_t(size) * 2;
    if (m_buffer.size() < capacity) {
        m_buffer.assign(capacity, 0);
    }
    // False even when no face could be made.
    return false;
}

bool CSystemFont::GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight,
                           int32_t& left, int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel,
                           int32_t& pitch)
{
    // Without a face, or with charset 1, no code gets a glyph.
    if (!m_font || m_charset == 1) {
        return true;
    }
    const uint32_t character = ToCharacter(code, m_charset);
    platform::SystemGlyphMetrics metrics{};
    // A code with no character skips rendering and is handled as a failed render.
    const uint32_t written = character == 0
        ? platform::SystemFace::GLYPH_ERROR
        : m_font->GetGlyphGray8(character, metrics, m_buffer.data(), uint32_t(m_buffer.size()));
    // A glyph that writes zero bytes falls through to the space handling below, like an error.
    if (written != 0 && written != platform::SystemFace::GLYPH_ERROR) {
        pixels = m_buffer.data();
        advance = metrics.cellIncX;
        cellHeight = m_size;
        // Negative origins are clamped to 0, so a glyph that overhangs the left or top is shifted
        // into the cell.
        left = std::max(metrics.originX, 0);
        top = std::max(m_ascent - metrics.originY, 0);
        width = int32_t(metrics.blackBoxX);
        rows = int32_t(metrics.blackBoxY);
        bytesPerPixel = 1;
        // Rows are padded to a multiple of 4 bytes, e.g. width 13 gives pitch 16.
        pitch = (width + 3) & ~3;
        // Advance and cell height grow to hold the whole box after clamping.
        advance = std::max(advance, left + width);
        cellHeight = std::max(cellHeight, top + rows);
        // 65 levels, 0-64, become 0-255 with 64 giving 255.
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* row = m_buffer.data() + size_t(r) * size_t(pitch);
            for (int32_t c = 0; c < width; ++c) {
                // Each level is multiplied by 4 and capped, e.g. 32 becomes 128.
                row[c] = uint8_t(std::min(row[c] * 4, 255));
            }
        }
        // Fails only when the cell would have no width or no height.
        return advance < 1 || cellHeight < 1;
    }
    // After a failed render only the half-width space, the Shift_JIS full-width space 0x8140 and
    // U+3000 still succeed.
    if (code == 0x20) {
        advance = m_spaceAdvance;
    } else if ((code == 0x8140 && m_charset == 0) || code == 0x3000) {
        advance = m_fullSpaceAdvance;
    } else {
        return true;
    }
    pixels = nullptr;
    cellHeight = m_size;
    left = 0;
    top = 0;
    width = 0;
    rows = 0;
    bytesPerPixel = 0;
    pitch = 0;
    return false;
}

// Resets the face before returning its budget charge; clearing and shrinking gives back the
// buffer's memory, and Open rebuilds it.
void CSystemFont::ReleaseFont()
{
    m_font.reset();
    m_charge.reset();
    m_ascent = 0;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

} // namespace vordane
