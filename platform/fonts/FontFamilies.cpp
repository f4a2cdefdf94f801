/*
 * Asks fontconfig for every installed font and reduces each pattern to a FontFaceInfo: a display
 * family name plus three yes-or-no properties. Each property is read by one helper that answers
 * false when the pattern lacks it. ListFontFaces destroys the config, pattern, object set and font
 * set it creates on every path. The helpers only read patterns owned by the font set, so their
 * strings are copied before the set is destroyed.
 */
#include "platform/fonts/FontFamilies.h"

#include <cstring>

#include <fontconfig/fontconfig.h>

namespace vordane {
namespace platform {

namespace {

std::string FamilyName(FcPattern* pattern)
{
    FcChar8* first = nullptr;
    // The first name is the answer when no name is tagged Japanese; a pattern with no family gives
    // an empty string, which ListFontFaces drops.
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &first) != FcResultMatch) {
        return std::string();
    }
    // A Japanese desktop lists a family under its Japanese name; scripts written for one
    // compare against those names.
    for (int i = 0;; ++i) {
        FcChar8* family = nullptr;
        FcChar8* language = nullptr;
        // FC_FAMILY and FC_FAMILYLANG are parallel lists: the language at index i tags the family
        // name at index i.
        if (FcPatternGetString(pattern, FC_FAMILY, i, &family) != FcResultMatch) {
            break;
        }
        if (FcPatternGetString(pattern, FC_FAMILYLANG, i, &language) == FcResultMatch
            && std::strcmp(reinterpret_cast<const char*>(language), "ja") == 0) {
            return reinterpret_cast<const char*>(family);
        }
    }
    return reinterpret_cast<const char*>(first);
}

bool HasOutlines(FcPattern* pattern)
{
    FcBool outline = FcFalse;
    FcChar8* format = nullptr;
    if (FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) {
        return false;
    }
    if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch) {
        return false;
    }
    // Any other format string reports false, even for a face flagged as outline.
    return std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0
        || std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0;
}

bool IsFixedPitch(FcPattern* pattern)
{
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) != FcResultMatch) {
        return false;
    }
    return spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
}

bool CoversJapanese(FcPattern* pattern)
{
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(pattern, FC_LANG, 0, &languages) != FcResultMatch) {
        return false;
    }
    // Only an exact language match counts; any other FcLangResult, such as a different territory,
    // is treated as no.
    return FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

} // namespace

std::vector<FontFaceInfo> ListFontFaces()
{
    std::vector<FontFaceInfo> faces;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return faces;
    }
    FcPattern* all = FcPatternCreate();
    // The object set limits each listed pattern to the properties the helpers read.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_OUTLINE, FC_FONTFORMAT, FC_SPACING,
                                            FC_LANG, nullptr);
    // An empty pattern matches every installed font.
    FcFontSet* set = (all != nullptr && objects != nullptr) ? FcFontList(config, all, objects) : nullptr;
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* pattern = set->fonts[i];
            FontFaceInfo face;
            face.family = FamilyName(pattern);
            if (face.family.empty()) {
                continue;
            }
            face.outline = HasOutlines(pattern);
            face.fixedPitch = IsFixedPitch(pattern);
            face.japanese = CoversJapanese(pattern);
            faces.push_back(face);
        }
        FcFontSetDestroy(set);
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (all != nullptr) {
        FcPatternDestroy(all);
    }
    FcConfigDestroy(config);
    return faces;
}

} // namespace platform
} // namespace vordane
