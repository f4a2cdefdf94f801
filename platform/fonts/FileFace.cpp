/*
 * Opens a font held in memory as a FreeType face sized to one pixel cell height and hands out
 * unhinted 256-level coverage bitmaps one character at a time. Create either builds the whole Impl
 * or returns null. Each face holds a shared pointer to the common FreeType library, so the library
 * outlives every face made from it. Each GetGlyph reuses the face's single glyph slot, and the
 * returned pixels point into that slot.
 */
#include "platform/fonts/FileFace.h"

#include "platform/fonts/FreeTypeLibrary.h"

namespace vordane {
namespace platform {

// ~Impl frees the face in its body, which runs before the library member is destroyed, so
// FT_Done_Face always sees a live library.
struct FileFace::Impl {
    ~Impl()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }

    std::shared_ptr<FreeTypeLibrary> library;
    FT_Face face = nullptr;
    int32_t ascender = 0;
};

FileFace::FileFace(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FileFace::~FileFace() = default;

std::unique_ptr<FileFace> FileFace::Create(const uint8_t* bytes, size_t size, int32_t cellHeight)
{
    auto impl = std::make_unique<Impl>();
    impl->library = SharedFreeTypeLibrary();
    if (impl->library->handle == nullptr || bytes == nullptr || size == 0 || cellHeight < 0
        || FT_New_Memory_Face(impl->library->handle, bytes, FT_Long(size), 0, &impl->face) != 0) {
        return nullptr;
    }
    FT_Size_RequestRec request;
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.width = 0;
    // A cell request in 26.6 fixed point with zero resolutions reads the height as pixels, so a
    // cellHeight of 20 asks for 1280.
    request.height = FT_Long(cellHeight) * 64;
    request.horiResolution = 0;
    request.vertResolution = 0;
    if (FT_Request_Size(impl->face, &request) != 0) {
        return nullptr;
    }
    const FT_Face face = impl->face;
    if (face->units_per_EM != 0) {
        // Example: an ascender of 880 in a 1000-unit em at 16 pixels per em gives 880 * 16 / 1000
        // = 14, truncated.
        impl->ascender = int32_t(face->ascender) * int32_t(face->size->metrics.y_ppem) / int32_t(face->units_per_EM);
    } else {
        // Bitmap-only fonts have no design units; their strike gives the ascender.
        impl->ascender = int32_t(face->size->metrics.ascender / 64);
    }
    return std::unique_ptr<FileFace>(new FileFace(std::move(impl)));
}

int32_t FileFace::GetAscender() const
{
    return m_impl->ascender;
}

bool FileFace::GetGlyph(uint32_t character, FileGlyph& glyph)
{
    const FT_Face face = m_impl->face;
    if (FT_Load_Char(face, FT_ULong(character), FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return true;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A zero-size bitmap, such as a space's, skips the format check and succeeds with width and
    // rows 0.
    if (bitmap.width != 0 && bitmap.rows != 0
        && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.pitch < 0)) {
        return true;
    }
    glyph.pixels = bitmap.buffer;
    glyph.pitch = bitmap.pitch;
    glyph.width = int32_t(bitmap.width);
    glyph.rows = int32_t(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // advance.x is in 26.6 fixed point and the shift truncates it, so 698 (about 10.9 pixels)
    // gives 10.
    glyph.advance = int32_t(slot->advance.x >> 6);
    return false;
}

} // namespace platform
} // namespace vordane
