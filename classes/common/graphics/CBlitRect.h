#pragma once

#include <cstdint>

#include "classes/common/geometry/IRect.h"

namespace vordane {

// One clipped copy: width x height pixels from (srcX, srcY) of the source to (dstX, dstY) of the
// destination. Nothing is copied unless valid is set; when it is, both rectangles lie inside the
// placement and the bounds given to the constructor.
class CBlitRect {
public:
    // placement: the rectangle the source covers, in the coordinates of bounds (the destination's
    // extent). Each clip, when given, is relative to the top-left corner of the rectangle it cuts.
    CBlitRect(const IRect& placement, const IRect& bounds, const IRect* sourceClip,
              const IRect* destinationClip);

    int32_t srcX;
    int32_t srcY;
    int32_t dstX;
    int32_t dstY;
    int32_t width;
    int32_t height;
    bool valid;
};

} // namespace vordane
