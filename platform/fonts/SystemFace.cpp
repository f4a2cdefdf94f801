/*
 * Finds an installed font with fontconfig, opens it as a FreeType face scaled so that its OS/2
 * ascent plus descent fills the requested pixel height, and renders glyphs as 65-level grey
 * bitmaps. Resolve memoises Match by family, bold and italic. Create then loads the face, decides
 * which styles FreeType must synthesise, and fills SystemFaceMetrics once, either scaled from the
 * font tables or estimated from the size. GetGlyphGray8 applies the synthesised styles to each
 * glyph before rendering it and copies the result into the caller's buffer at a four-byte row
 * pitch.
 */
#include "platform/fonts/SystemFace.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/fonts/FreeTypeLibrary.h"

namespace vordane {
namespace platform {

namespace {

// Where fontconfig found a family.
struct Resolved {
    std::string file;
    int index = 0;
    std::string family;
};

// Returns true on failure and fills out only when the match names a file; an empty family leaves
// the choice to language, weight and slant.
bool Match(const std::string& family, bool bold, bool italic, Resolved& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return true;
    }
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    // Japanese coverage outranks the generic fallbacks, so a missing family lands on an
    // installed Japanese font rather than on a Latin one.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Config substitution and then defaults must run before FcFontMatch, so that aliases and unset
    // properties are filled in; a null config means the current one.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return true;
    }
    bool failed = true;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        out.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
            out.index = index;
        }
        FcChar8* name = nullptr;
        // The reported family can differ from the request when fontconfig fell back to another
        // family, and GetFamily returns this one.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
            out.family = reinterpret_cast<const char*>(name);
        }
        failed = false;
    }
    FcPatternDestroy(match);
    return failed;
}

// fontconfig's matching takes milliseconds and text switches between the body and ruby fonts
// for every block, so each request is resolved once.
bool Resolve(const std::string& family, bool bold, bool italic, Resolved& out)
{
    // Only successful matches are stored, so a failed lookup is tried again on the next request;
    // entries are never removed.
    static std::map<std::tuple<std::string, bool, bool>, Resolved> resolved;
    const auto key = std::make_tuple(family, bold, italic);
    auto found = resolved.find(key);
    if (found != resolved.end()) {
        out = found->second;
        return false;
    }
    if (Match(family, bold, italic, out)) {
        return true;
    }
    resolved.emplace(key, out);
    return false;
}

// value x numerator / denominator rounded to the nearest integer; denominator > 0.
int32_t Scale(int64_t value, int64_t numerator, int64_t denominator)
{
    const int64_t product = value * numerator;
    const int64_t half = denominator / 2;
    // Rounds half away from zero by rounding the magnitude: Scale(-100, 16, 1100) takes (1600 +
    // 550) / 1100 = 1, giving -1.
    return int32_t(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

} // namespace

struct SystemFace::Impl {
    ~Impl()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }

    std::shared_ptr<FreeTypeLibrary> library;
    FT_Face face = nullptr;
    Resolved resolved;
    // What the face lacks of the style asked for, made by FreeType from its outlines.
    bool embolden = false;
    bool oblique = false;
    SystemFaceMetrics metrics{};
};

SystemFace::SystemFace(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

SystemFace::~SystemFace() = default;

std::unique_ptr<SystemFace> SystemFace::Create(const std::string& family, int32_t height, bool bold, bool italic)
{
    if (height < 1) {
        return nullptr;
    }
    std::unique_ptr<Impl> impl(new Impl);
    impl->library = SharedFreeTypeLibrary();
    if (impl->library->handle == nullptr || Resolve(family, bold, italic, impl->resolved)) {
        return nullptr;
    }
    if (FT_New_Face(impl->library->handle, impl->resolved.file.c_str(), impl->resolved.index, &impl->face) != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    FT_Face face = impl->face;
    // A style is synthesised only when it is asked for and the face is not flagged with it; a bold
    // request on a bold face draws as it is.
    impl->embolden = bold && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    impl->oblique = italic && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    SystemFaceMetrics& metrics = impl->metrics;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // A face without an OS/2 table gets cell 0, which sends it down the size-metrics branch.
    const int64_t cell = os2 != nullptr ? int64_t(os2->usWinAscent) + int64_t(os2->usWinDescent) : 0;
    if (FT_IS_SCALABLE(face) && face->units_per_EM != 0 && cell > 0) {
        // A positive height is the cell height, ascent plus descent from the OS/2 table; the em
        // is scaled to fit it, as the home platform's font mapper does.
        FT_Size_RequestRec request;
        request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.width = 0;
        // Example: height 16 with a 2048-unit em, winAscent 1854 and winDescent 434 (cell 2288)
        // asks for 16 * 64 * 2048 / 2288 = 916 in 26.6, an em of about 14.3 pixels.
        request.height = FT_Long(int64_t(height) * 64 * face->units_per_EM / cell);
        request.horiResolution = 0;
        request.vertResolution = 0;
        if (FT_Request_Size(face, &request) != 0) {
            return nullptr;
        }
        // The same ratio scales every table value: the ascent is Scale(1854, 16, 2288) = (29664 +
        // 1144) / 2288 = 13.
        metrics.ascent = Scale(os2->usWinAscent, height, cell);
        metrics.averageCharWidth = Scale(os2->xAvgCharWidth, height, cell);
        // Thicknesses are held at one pixel or more so a line never vanishes at small heights;
        // positions keep their sign.
        metrics.strikeoutSize = std::max(1, Scale(os2->yStrikeoutSize, height, cell));
        metrics.strikeoutPosition = Scale(os2->yStrikeoutPosition, height, cell);
        const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        // The post table's underline values come first; without that table, FreeType's face-level
        // values in the same font units are scaled instead.
        const int64_t thickness = post != nullptr ? int64_t(post->underlineThickness) : face->underline_thickness;
        const int64_t position = post != nullptr ? int64_t(int16_t(post->underlinePosition)) : face->underline_position;
        metrics.underscoreSize = std::max(1, Scale(thickness, height, cell));
        metrics.underscorePosition = Scale(position, height, cell);
    } else {
        // Without OS/2 metrics the face's own size metrics stand in.
        FT_Size_RequestRec request;
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.width = 0;
        request.height = FT_Long(height) * 64;
        request.horiResolution = 0;
        request.vertResolution = 0;
        // When the cell request fails the first fixed strike is selected, for bitmap-only faces;
        // either one succeeding is enough.
        if (FT_Request_Size(face, &request) != 0 && FT_Select_Size(face, 0) != 0) {
            return nullptr;
        }
        // Example: height 16 and an ascent of 13 give width 8, a strikeout 1 pixel thick at 4, and
        // an underline 1 pixel thick at -1.
        metrics.ascent = int32_t((face->size->metrics.ascender + 32) >> 6);
        metrics.averageCharWidth = std::max(1, height / 2);
        metrics.strikeoutSize = std::max(1, height / 16);
        metrics.strikeoutPosition = metrics.ascent / 3;
        metrics.underscoreSize = metrics.strikeoutSize;
        metrics.underscorePosition = -std::max(1, (height - metrics.ascent) / 2);
    }
    return std::unique_ptr<SystemFace>(new SystemFace(std::move(impl)));
}

const SystemFaceMetrics& SystemFace::GetMetrics() const
{
    return m_impl->metrics;
}

const std::string& SystemFace::GetFamily() const
{
    return m_impl->resolved.family;
}

uint64_t SystemFace::GetFileSize() const
{
    // The stream size is the byte length of the opened file as FreeType reads it; a face without a
    // stream reports 0.
    return m_impl->face->stream != nullptr ? uint64_t(m_impl->face->stream->size) : 0;
}

uint32_t SystemFace::GetGlyphGray8(uint32_t character, SystemGlyphMetrics& metrics, uint8_t* buffer, uint32_t capacity)
{
    FT_Face face = m_impl->face;
    // Outlines only, as grey-level glyph outlines are; embedded bitmaps are one-bit.
    if (FT_Load_Char(face, character, FT_LOAD_NO_BITMAP) != 0) {
        return GLYPH_ERROR;
    }
    FT_GlyphSlot slot = face->glyph;
    // Both act on the outline still held in the slot, so they run before rendering.
    if (m_impl->oblique) {
        FT_GlyphSlot_Oblique(slot);
    }
    if (m_impl->embolden) {
        FT_GlyphSlot_Embolden(slot);
    }
    // A slot that already holds a bitmap is used as it is; anything else is rendered to 8-bit
    // antialiased coverage.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return GLYPH_ERROR;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    metrics = SystemGlyphMetrics{};
    // The metrics are cleared first so that an empty glyph reports only its advance, rounded from
    // 26.6 to the nearest pixel.
    metrics.cellIncX = int16_t((slot->advance.x + 32) >> 6);
    if (bitmap.width == 0 || bitmap.rows == 0) {
        return 0;
    }
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0) {
        return GLYPH_ERROR;
    }
    // Rows are rounded up to a multiple of four bytes: width 13 gives pitch 16, so 20 rows need
    // 320 bytes.
    const uint64_t pitch = (uint64_t(bitmap.width) + 3) & ~uint64_t(3);
    const uint64_t required = pitch * bitmap.rows;
    if (buffer == nullptr || required > capacity) {
        return GLYPH_ERROR;
    }
    // levels is the highest coverage value the bitmap uses; a num_grays of 0 or 1 falls back to
    // 255.
    const uint32_t levels = bitmap.num_grays > 1 ? uint32_t(bitmap.num_grays) - 1 : 255;
    for (unsigned int r = 0; r < bitmap.rows; ++r) {
        const uint8_t* source = bitmap.buffer + size_t(r) * size_t(bitmap.pitch);
        uint8_t* target = buffer + size_t(r) * size_t(pitch);
        // With 255 levels, a source value of 255 gives (16320 + 127) / 255 = 64 and 128 gives
        // (8192 + 127) / 255 = 32.
        for (unsigned int c = 0; c < bitmap.width; ++c) {
            // 65 levels, 0 to 64, rounded to the nearest.
            target[c] = uint8_t((std::min<uint32_t>(source[c], levels) * 64 + levels / 2) / levels);
        }
        // The padding bytes past the width are zeroed, so whole rows can be read as coverage.
        std::memset(target + bitmap.width, 0, size_t(pitch - bitmap.width));
    }
    metrics.blackBoxX = bitmap.width;
    metrics.blackBoxY = bitmap.rows;
    metrics.originX = slot->bitmap_left;
    metrics.originY = slot->bitmap_top;
    return uint32_t(required);
}

} // namespace platform
} // namespace vordane
