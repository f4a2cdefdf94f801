/*
 * Loads a font file through the file factory into a shared byte buffer, builds a FreeType face
 * over those bytes, and turns 16-bit codes into 8-bit coverage bitmaps placed inside a glyph cell.
 * Open first looks through the process-wide set of live fonts for one that already holds bytes
 * under the same face name, and reuses that buffer instead of reading the file again. The
 * constructor and destructor keep that set current, so a font can only share bytes while it is
 * alive. The face reads the buffer directly, so it must always be released before the bytes it
 * uses.
 */
#include "classes/common/font/CFreeTypeFont.h"

#include <algorithm>
#include <new>
#include <set>

#include "classes/common/file/CFile.h"
#include "classes/common/file/CFileFactory.h"
#include "platform/charset/Charset.h"
#include "platform/fonts/FileFace.h"

namespace vordane {

namespace {

// Every live FreeType font, so that a second font of the same file takes the bytes already read.
std::set<CFreeTypeFont*>& LiveFonts()
{
    // A function-local static is built on first use, so any constructor may register itself even
    // before other globals are ready.
    static std::set<CFreeTypeFont*> fonts;
    return fonts;
}

} // namespace

CFreeTypeFont::CFreeTypeFont(const std::shared_ptr<CFileFactory>& factory)
    : m_file(factory ? factory->Create() : nullptr)
    , m_byteCount(0)
    , m_ascender(0)
{
    LiveFonts().insert(this);
}

CFreeTypeFont::~CFreeTypeFont()
{
    // Leaving the set first means no later Open of another font can take bytes from this one while
    // it is being destroyed.
    LiveFonts().erase(this);
    // The face reads the bytes, so it goes first.
    m_face.reset();
}

bool CFreeTypeFont::Open(const std::string& face, int32_t, uint8_t size, bool, bool)
{
    std::shared_ptr<std::vector<uint8_t>> bytes;
    // Sharing goes by face name alone, whatever the size, and the first live font found with bytes
    // under that name supplies them.
    for (CFreeTypeFont* other : LiveFonts()) {
        if (other != this && other->m_bytes && other->m_faceName == face) {
            bytes = other->m_bytes;
            break;
        }
    }
    if (!bytes) {
        // The file's Open reports failure with true, as the Open methods here do.
        if (!m_file || m_file->Open(face.c_str())) {
            return true;
        }
        const int32_t fileSize = m_file->GetSize();
        if (fileSize <= 0) {
            m_file->Close();
            return true;
        }
        // The nothrow new and the bad_alloc catch make a font too large for memory fail with true
        // rather than throw.
        bytes.reset(new (std::nothrow) std::vector<uint8_t>());
        try {
            if (bytes) {
                bytes->resize(size_t(fileSize));
            }
        } catch (const std::bad_alloc&) {
            bytes.reset();
        }
        // A short read counts as a failure, and read is 0 when no buffer could be made.
        const uint32_t read = bytes ? m_file->Read(bytes->data(), uint32_t(fileSize)) : 0;
        m_file->Close();
        if (!bytes || read != uint32_t(fileSize)) {
            return true;
        }
    }

    // The new face is made and sized before anything is replaced, so a failure leaves the
    // previous face working.
    std::unique_ptr<platform::FileFace> newFace = platform::FileFace::Create(bytes->data(), bytes->size(), size);
    if (!newFace) {
        return true;
    }
    // The old face reads the old bytes, so it goes before they do.
    m_face = std::move(newFace);
    // The shared buffer stays alive as long as any font of this name still holds it.
    m_bytes = bytes;
    m_byteCount = int32_t(bytes->size());
    m_size = size;
    m_faceName = face;
    m_ascender = m_face->GetAscender();
    return false;
}

bool CFreeTypeFont::GetGlyph(uint16_t code, const uint8_t*& pixels, int32_t& advance, int32_t& cellHeight,
                             int32_t& left, int32_t& top, int32_t& width, int32_t& rows, int32_t& bytesPerPixel,
                             int32_t& pitch)
{
    if (!m_face) {
        return true;
    }
    uint32_t character = code;
    // Only charset 0 codes above 0xFF are converted: the high byte is the lead byte and the low
    // byte the trail byte, and a code that does not convert becomes character 0.
    if (m_charset == 0 && code > 0xFF) {
        const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
        const std::u16string units = platform::ToUtf16(std::string_view(bytes, 2), platform::Charset::ShiftJis);
        character = units.empty() ? 0 : units[0];
    }
    platform::FileGlyph glyph;
    if (m_face->GetGlyph(character, glyph)) {
        return true;
    }
    pixels = glyph.pixels;
    pitch = glyph.pitch;
    advance = glyph.advance;
    cellHeight = m_size;
    left = glyph.left;
    // This turns FreeType's height above the baseline into rows below the cell top: with ascender
    // 20 and glyph top 15, the bitmap starts 5 rows down.
    top = m_ascender - glyph.top;
    width = glyph.width;
    rows = glyph.rows;
    bytesPerPixel = 1;
    if (left < 0) {
        left = 0;
    }
    if (top < 0) {
        top = 0;
    }
    // The cell grows to hold the whole bitmap: with advance 10, left 2 and width 12, the advance
    // becomes 14.
    advance = std::max(advance, left + width);
    cellHeight = std::max(cellHeight, top + rows);
    return false;
}

} // namespace vordane
