#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/font/CFont.h"

namespace vordane {

namespace platform {
class FileFace;
}

class CFile;
class CFileFactory;

// A font file named by the face, rasterised with FreeType. Fonts of the same file share its bytes
// while any of them is alive, so two message layers read it once.
class CFreeTypeFont : public CFont {
public:
    explicit CFreeTypeFont(const std::shared_ptr<CFileFactory>& factory);
    ~CFreeTypeFont() override;

    // Opens the font file named face (pack or disk); true when it cannot be read or is no font
    // FreeType can use, and the previous face then stays in place. Charset, bold and italic are
    // not used: the file decides the look.
    bool Open(const std::string& face, int32_t charsetCode, uint8_t size, bool bold, bool italic) override;
    // True when no face is open or FreeType cannot load the glyph. A Shift_JIS double-byte code is
    // drawn as its Unicode character; other codes are looked up as they are.
    bool GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight, int32_t& left,
                  int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel, int32_t& pitch) override;

private:
    std::shared_ptr<CFile> m_file;
    std::string m_faceName;
    std::shared_ptr<std::vector<uint8_t>> m_bytes;
    int32_t m_byteCount;
    std::unique_ptr<platform::FileFace> m_face;
    int32_t m_ascender;
};

} // namespace vordane
