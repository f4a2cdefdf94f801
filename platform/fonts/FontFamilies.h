#pragma once

#include <string>
#include <vector>

namespace vordane {
namespace platform {

// One installed font face as the system's font list reports it.
struct FontFaceInfo {
    std::string family;    // UTF-8; the Japanese name when the face has one, else its first name
    bool outline;          // TrueType or OpenType outlines
    bool fixedPitch;       // monospaced, including dual-width CJK faces
    bool japanese;         // covers the Japanese language (the Shift_JIS character set)
};

// Every installed face, in the order fontconfig lists them; a family with several faces
// appears several times. Empty when fontconfig cannot be initialised.
std::vector<FontFaceInfo> ListFontFaces();

} // namespace platform
} // namespace vordane
