#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/font/CFont.h"

namespace vordane {

class CFileFactory;
class CImageLoaders;
class ISurface;

// Glyph images made in advance for one face at one size, in a file named after both:
// face "_" size ".rft" (for instance abc_24.rft). Each image is the whole glyph cell: 8-bit
// coverage, or 32-bit colour with alpha for colour fonts.
class CRenderedFont : public CFont {
public:
    CRenderedFont(const std::shared_ptr<CImageLoaders>& loaders, const std::shared_ptr<CFileFactory>& factory);
    ~CRenderedFont() override;

    // True when no file of the face and size exists or it is no ".rft" file. An "rft3" file's
    // description gives the line metrics and the colour flag. Charset, bold and italic are not used.
    bool Open(const std::string& face, int32_t charsetCode, uint8_t size, bool bold, bool italic) override;
    // True when the code has no image (other than the three spaces, which need none), or its image
    // does not decode to the font's pixel format.
    bool GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight, int32_t& left,
                  int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel, int32_t& pitch) override;

private:
    std::shared_ptr<CImageLoaders> m_loaders;
    std::shared_ptr<CFileFactory> m_factory;
    std::string m_fileName;
    bool m_color32;
    std::shared_ptr<ISurface> m_glyph;
};

} // namespace vordane
