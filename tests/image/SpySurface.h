#pragma once

#include <cstdint>

#include "classes/common/graphics/CSurface.h"

namespace vordane::test {

// A memory surface that counts how often a decoder re-initialises it.
class CSpySurface : public CSurface {
public:
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
    {
        ++inits;
        return CSurface::Init(width, height, bits, flags);
    }

    // Without pixels, as a failed decode must leave a surface it had re-initialised.
    bool IsEmpty() { return GetWidth() == 0 && GetHeight() == 0 && GetLine(0) == nullptr; }

    int inits = 0;
};

} // namespace vordane::test
