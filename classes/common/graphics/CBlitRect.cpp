/*
 * Works out one clipped copy. Placement and bounds are widened to 64-bit edges, each is cut by its
 * own clip, and the two are intersected; the overlap's corner is then taken relative to bounds for
 * the destination and to placement for the source. When any step leaves nothing, valid stays false
 * and every offset and size stays 0.
 */
#include "classes/common/graphics/CBlitRect.h"

#include <algorithm>

namespace vordane {

namespace {

// Inclusive rectangle in 64 bits, so that no edge arithmetic can overflow.
struct Edges {
    int64_t left, top, right, bottom;
    int64_t Width() const { return right - left + 1; }
    int64_t Height() const { return bottom - top + 1; }
};

Edges EdgesOf(const IRect& r)
{
    // Right and bottom are computed in 64 bits so that x + width cannot overflow.
    return {r.GetX(), r.GetY(), int64_t(r.GetX()) + r.GetWidth() - 1,
            int64_t(r.GetY()) + r.GetHeight() - 1};
}

// Cuts r by the clip c, given relative to r's top-left corner; false when nothing is left.
bool ApplyClip(Edges& r, const IRect& clip)
{
    const Edges c = EdgesOf(clip);
    // The clip's edges are compared with r's own size because the clip is relative to r's corner:
    // a clip starting at or beyond r's width, or ending before 0, leaves nothing.
    if (c.left >= r.Width() || c.top >= r.Height() || c.right < 0 || c.bottom < 0)
        return false;
    if (c.left > 0)
        r.left += c.left;
    if (c.top > 0)
        r.top += c.top;
    // The extent is cut after the start has moved, e.g. r is 100 wide and the clip has left 10 and
    // width 30: the left moves by 10 and the right becomes left + 29.
    if (c.Width() < r.Width())
        r.right = r.left + c.Width() - 1;
    if (c.Height() < r.Height())
        r.bottom = r.top + c.Height() - 1;
    return true;
}

} // namespace

CBlitRect::CBlitRect(const IRect& placement, const IRect& bounds, const IRect* sourceClip,
                     const IRect* destinationClip)
    : srcX(0), srcY(0), dstX(0), dstY(0), width(0), height(0), valid(false)
{
    Edges p = EdgesOf(placement);
    Edges b = EdgesOf(bounds);
    if (destinationClip && !ApplyClip(b, *destinationClip))
        return;
    if (sourceClip && !ApplyClip(p, *sourceClip))
        return;
    const Edges i = {std::max(b.left, p.left), std::max(b.top, p.top), std::min(b.right, p.right),
                     std::min(b.bottom, p.bottom)};
    if (i.Width() < 1 || i.Height() < 1)
        return;
    // Offsets are taken from the unclipped rectangles, so a clip shrinks the copy without moving
    // its origin.
    dstX = int32_t(i.left - bounds.GetX());
    dstY = int32_t(i.top - bounds.GetY());
    srcX = int32_t(i.left - placement.GetX());
    srcY = int32_t(i.top - placement.GetY());
    width = int32_t(i.Width());
    height = int32_t(i.Height());
    valid = true;
}

} // namespace vordane
