#include "classes/common/font/CFreeTypeFont.h"

#include <algorithm>
#include <new>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "classes/common/file/CFile.h"
#include "classes/common/file/CFileFactory.h"
#include "platform/charset/Charset.h"

namespace vordane {

struct CFreeTypeFont::FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

namespace {

// Every live FreeType font, so that a second font of the same file takes the bytes already read.
std::set<CFreeTypeFont*>& LiveFonts()
{
    static std::set<CFreeTypeFont*> fonts;
    return fonts;
}

} // namespace

CFreeTypeFont::CFreeTypeFont(const std::shared_ptr<CFileFactory>& factory)
    : m_file(factory ? factory->Create() : nullptr)
    , m_byteCount(0)
    , m_freeType(new FreeType)
    , m_ascender(0)
{
    if (FT_Init_FreeType(&m_freeType->library) != 0) {
        m_freeType->library = nullptr;
    }
    LiveFonts().insert(this);
}

CFreeTypeFont::~CFreeTypeFont()
{
    LiveFonts().erase(this);
    // Releases the face too, while the bytes it reads are still held.
    if (m_freeType->library != nullptr) {
        FT_Done_FreeType(m_freeType->library);
    }
}

bool CFreeTypeFont::Open(const std::string& face, int32_t, uint8_t size, bool, bool)
{
    if (m_freeType->library == nullptr) {
        return true;
    }
    std::shared_ptr<std::vector<uint8_t>> bytes;
    for (CFreeTypeFont* other : LiveFonts()) {
        if (other != this && other->m_bytes && other->m_faceName == face) {
            bytes = other->m_bytes;
            break;
        }
    }
    if (!bytes) {
        if (!m_file || m_file->Open(face.c_str())) {
            return true;
        }
        const int32_t fileSize = m_file->GetSize();
        if (fileSize <= 0) {
            m_file->Close();
            return true;
        }
        bytes.reset(new (std::nothrow) std::vector<uint8_t>());
        try {
            if (bytes) {
                bytes->resize(size_t(fileSize));
            }
        } catch (const std::bad_alloc&) {
            bytes.reset();
        }
        const uint32_t read = bytes ? m_file->Read(bytes->data(), uint32_t(fileSize)) : 0;
        m_file->Close();
        if (!bytes || read != uint32_t(fileSize)) {
            return true;
        }
    }

    // The new face is made and sized before anything is replaced, so a failure leaves the
    // previous face working.
    FT_Face newFace = nullptr;
    if (FT_New_Memory_Face(m_freeType->library, bytes->data(), FT_Long(bytes->size()), 0, &newFace) != 0) {
        return true;
    }
    FT_Size_RequestRec request;
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.width = 0;
    request.height = FT_Long(size) * 64;
    request.horiResolution = 0;
    request.vertResolution = 0;
    if (FT_Request_Size(newFace, &request) != 0) {
        FT_Done_Face(newFace);
        return true;
    }
    // The old face reads the old bytes, so it goes before they do.
    if (m_freeType->face != nullptr) {
        FT_Done_Face(m_freeType->face);
    }
    m_freeType->face = newFace;
    m_bytes = bytes;
    m_byteCount = int32_t(bytes->size());
    m_size = size;
    m_faceName = face;
    if (newFace->units_per_EM != 0) {
        m_ascender = int32_t(newFace->ascender) * int32_t(newFace->size->metrics.y_ppem) / int32_t(newFace->units_per_EM);
    } else {
        // Bitmap-only fonts have no design units; their strike gives the ascender.
        m_ascender = int32_t(newFace->size->metrics.ascender / 64);
    }
    return false;
}

bool CFreeTypeFont::GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight,
                             int32_t& left, int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel,
                             int32_t& pitch)
{
    FT_Face face = m_freeType->face;
    if (face == nullptr) {
        return true;
    }
    FT_ULong character = code;
    if (m_charset == 0 && code > 0xFF) {
        const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
        const std::u16string units = platform::ToUtf16(std::string_view(bytes, 2), platform::Charset::ShiftJis);
        character = units.empty() ? 0 : units[0];
    }
    // Outlines only: an embedded strike would come as a 1-bit bitmap, which read as coverage
    // bytes is noise.
    if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return true;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width != 0 && bitmap.rows != 0
        && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.pitch < 0)) {
        return true;
    }
    pixels = bitmap.buffer;
    pitch = bitmap.pitch;
    advance = int32_t(slot->advance.x >> 6);
    cellHeight = m_size;
    left = slot->bitmap_left;
    top = m_ascender - slot->bitmap_top;
    width = int32_t(bitmap.width);
    rows = int32_t(bitmap.rows);
    bytesPerPixel = 1;
    if (left < 0) {
        left = 0;
    }
    if (top < 0) {
        top = 0;
    }
    advance = std::max(advance, left + width);
    cellHeight = std::max(cellHeight, top + rows);
    return false;
}

} // namespace vordane
