#pragma once

#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vordane {
namespace platform {

// One FreeType library for every face of this area, released with the last face that holds it.
struct FreeTypeLibrary {
    FreeTypeLibrary();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library handle = nullptr;  // null when FreeType could not start
};

std::shared_ptr<FreeTypeLibrary> SharedFreeTypeLibrary();

} // namespace platform
} // namespace vordane
