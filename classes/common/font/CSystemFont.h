#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/font/CFont.h"
#include "classes/common/memory/CMemoryBudget.h"

namespace vordane {

namespace platform {
class SystemFace;
}

// An installed font chosen by face name. It catches every face the other sources cannot open:
// Open never fails, and a face that is not installed is drawn with an installed Japanese font.
class CSystemFont : public CFont {
public:
    CSystemFont();
    ~CSystemFont() override;

    // The face is a name in the game's charset. Always false; when no font can be made at all,
    // GetGlyph fails for every code.
    bool Open(const std::string& face, int32_t charsetCode, uint8_t size, bool bold, bool italic) override;
    // Shift_JIS and UTF-8 text only; EUC-JP codes get no glyphs. Coverage comes in 65 levels
    // spread over 0-255. Spaces have no pixels: the half-width space is the font's average
    // character width wide, the full-width space twice that.
    bool GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight, int32_t& left,
                  int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel, int32_t& pitch) override;

    // Lets go of the current font and its glyph buffer.
    void ReleaseFont();

private:
    std::unique_ptr<platform::SystemFace> m_font;
    // The mapping of the face's font file, charged to the memory budget in force when it opened.
    CMemoryBudget::Charge m_charge;
    int32_t m_ascent;
    int32_t m_spaceAdvance;
    int32_t m_fullSpaceAdvance;
    std::vector<uint8_t> m_buffer;
};

} // namespace vordane
