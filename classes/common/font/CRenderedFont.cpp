/*
 * Reads a prerendered font through CRenderedFontFile views. Open checks that the file for the face
 * and size exists and takes its line metrics and colour flag. GetGlyph opens a fresh view on the
 * code's entry, decodes it with the image loaders into the one surface m_glyph, and hands back
 * that image as the whole cell. GetGlyph relies on m_fileName, which only a successful Open sets.
 * Because m_glyph is reused for every code, the pixels from one call come from the same surface
 * the next call decodes into.
 */
#include "classes/common/font/CRenderedFont.h"

#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/font/CRenderedFontFile.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CImageLoaders.h"
#include "classes/common/ini/CIni.h"

namespace vordane {

CRenderedFont::CRenderedFont(const std::shared_ptr<CImageLoaders>& loaders,
                             const std::shared_ptr<CFileFactory>& factory)
    : m_loaders(loaders)
    , m_factory(factory)
    , m_color32(false)
    , m_glyph(std::make_shared<CSurface>())
{
}

CRenderedFont::~CRenderedFont() = default;

bool CRenderedFont::Open(const std::string& face, int32_t, uint8_t size, bool, bool)
{
    // For face "abc" and size 24 this gives "abc_24.rft".
    const std::string fileName = face + "_" + std::to_string(size) + ".rft";
    CRenderedFontFile view(m_factory);
    int32_t strikeoutSize = 0;
    int32_t strikeoutPosition = 0;
    int32_t underscoreSize = 0;
    int32_t underscorePosition = 0;
    bool color32 = false;
    // OpenGlyph returns false when the entry exists.
    if (!view.OpenGlyph(fileName, 0)) {
        // Only "rft3" files have an entry for code 0: the font's description.
        const int32_t length = view.GetSize();
        // The extra zero byte ends the text for the ini parser.
        std::vector<char> text(size_t(length) + 1, '\0');
        if (view.Read(text.data(), uint32_t(length)) != uint32_t(length)) {
            return true;
        }
        view.Close();
        CIni ini;
        ini.Parse(text.data());
        strikeoutSize = ini.GetInt("FONT", "STRIKEOUT_SIZE");
        strikeoutPosition = ini.GetInt("FONT", "STRIKEOUT_POSITION");
        underscoreSize = ini.GetInt("FONT", "UNDERSCORE_SIZE");
        underscorePosition = ini.GetInt("FONT", "UNDERSCORE_POSITION");
        color32 = ini.GetBool("FONT", "COLOR_32");
    } else if (view.OpenGlyph(fileName, 65)) {
        return true;
    } else {
        color32 = view.IsColor32();
    }
    // Members are only set once every check has passed, so a failed Open leaves the previous font
    // usable.
    m_fileName = fileName;
    m_size = size;
    m_strikeoutSize = strikeoutSize;
    m_strikeoutPosition = strikeoutPosition;
    m_underscoreSize = underscoreSize;
    m_underscorePosition = underscorePosition;
    m_color32 = color32;
    return false;
}

bool CRenderedFont::GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight,
                             int32_t& left, int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel,
                             int32_t& pitch)
{
    // Each call gets its own view positioned at the start of its own entry.
    auto view = std::make_shared<CRenderedFontFile>(m_factory);
    if (view->OpenGlyph(m_fileName, code)) {
        // Spaces have no images; they are only as wide as the font says.
        if (code == 0x20) {
            // Half the size, rounded up: 24 gives 12, 25 gives 13.
            advance = (m_size + 1) / 2;
        } else if ((code == 0x8140 && m_charset == 0) || code == 0x3000) {
            advance = m_size;
        } else {
            return true;
        }
        // A space is an empty cell: no pixels, only an advance and the font's height.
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
    // A missing loader set or a failed decode both mean no glyph.
    if (!m_loaders || m_loaders->Decode(m_glyph, view)) {
        return true;
    }
    // The image must be what the font announces, or its bytes would be read in the wrong layout.
    const ISurface::PIXEL_BITS expected = m_color32 ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_8;
    if (m_glyph->GetPixelBits() != expected || m_glyph->GetWidth() < 1 || m_glyph->GetHeight() < 1) {
        return true;
    }
    m_glyph->Lock();
    pixels = m_glyph->GetLine(0);
    m_glyph->Unlock();
    if (pixels == nullptr) {
        return true;
    }
    // The image is the whole cell, so the advance equals the width and there are no offsets.
    advance = m_glyph->GetWidth();
    cellHeight = m_glyph->GetHeight();
    left = 0;
    top = 0;
    width = advance;
    rows = cellHeight;
    bytesPerPixel = m_color32 ? 4 : 1;
    pitch = m_glyph->GetPitch();
    return false;
}

} // namespace vordane
