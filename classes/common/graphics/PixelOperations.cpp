/*
 * Software pixel work on surfaces of four-byte B, G, R, A pixels and one-byte masks: rectangle
 * blends in normal, add, multiply, screen or colour-key mode, with or without opacity, plus
 * tiling, bilinear and nearest scaling, rotation, alpha masking, per-pixel edits and a
 * rectangle-to-polygon helper. Every blit and CopySurfaceRect goes through BlitRows, which
 * validates the rectangle and pixel sizes, locks the destination for writing and the source
 * read-only, and passes each row pair to a kernel. Scales compute their 16.16 sample steps and
 * visible destination span once and walk only those pixels; rotations map each destination pixel
 * back into the source.
 */
#include "classes/common/graphics/PixelOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <boost/geometry/algorithms/append.hpp>

#include "classes/common/graphics/CSurface.h"

namespace vordane {

namespace {

// Blend kernels work on one row: n pixels of 4 bytes (B, G, R, A) at d and at s.
// They are written as plain loops over plain integers so that the compiler can vectorise them;
// alpha 0 needs no test wherever the formula already leaves D unchanged for it.

inline int32_t Sat(int32_t v) { return v > 255 ? 255 : v; }

// Opacity from callers may lie outside a byte: 300 becomes 255 and -5 becomes 0, so that products
// in the kernels such as (s - d) * o stay within the ranges their >> 8 assumes.
inline int32_t ClampOpacity(int32_t o) { return o < 0 ? 0 : (o > 255 ? 255 : o); }

// True when the width x height rectangle at (x, y) lies wholly on the surface. The right and
// bottom edges are summed in 64 bits, so an x near the int32 limit plus a width cannot wrap round
// to a small value and pass.
bool Fits(ISurface& surface, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return x >= 0 && y >= 0 && int64_t(x) + width <= surface.GetWidth() &&
           int64_t(y) + height <= surface.GetHeight();
}

// Runs kernel(dstRow, srcRow, width) over every row of the rectangle.
template <class Kernel>
void BlitRows(ISurface& destination, ISurface& source, const CBlitRect& rect,
              int32_t sourceBytesPerPixel, Kernel kernel)
{
    // An invalid or empty rectangle draws nothing; the bounds checks below also rely on width and
    // height being at least 1.
    if (!rect.valid || rect.width < 1 || rect.height < 1)
        return;
    // The destination must hold four-byte pixels and the source exactly the size the kernel steps
    // over (1 for the 8-bit colour-key kernel, 4 otherwise); a mismatch draws nothing rather than
    // reading rows at the wrong stride.
    if (destination.GetBytesPerPixel() != 4 || source.GetBytesPerPixel() != sourceBytesPerPixel)
        return;
    // A rectangle that reaches past either surface is refused whole, not clipped, so callers clip
    // first: on an 8 x 8 destination, dstX 6 with width 4 reaches 10 > 8 and nothing is drawn.
    if (!Fits(destination, rect.dstX, rect.dstY, rect.width, rect.height) ||
        !Fits(source, rect.srcX, rect.srcY, rect.width, rect.height))
        return;
    // The destination is locked for writing so that it counts as changed on unlock; the source
    // only for reading, so that a texture behind it is not sent to the device again.
    destination.Lock();
    source.LockReadOnly();
    for (int32_t i = 0; i < rect.height; ++i) {
        uint8_t* d = destination.GetLine(rect.dstY + i);
        const uint8_t* s = source.GetLine(rect.srcY + i);
        // A surface that hands out no row ends the loop; rows already blended stay blended, and
        // both surfaces are still unlocked below.
        if (!d || !s)
            break;
        // Row starts are offset by the rectangle's x in bytes: 4 per destination pixel,
        // sourceBytesPerPixel per source pixel.
        kernel(d + size_t(rect.dstX) * 4, s + size_t(rect.srcX) * size_t(sourceBytesPerPixel),
               rect.width);
    }
    destination.Unlock();
    source.Unlock();
}

// Normal blend weighted by source alpha: d += (s - d) * a >> 8 on B, G and R, leaving the
// destination's fourth byte alone. With d = 100, s = 200, a = 255: 100 * 255 >> 8 = 99, so d
// becomes 199, one step short of s; a = 0 adds nothing.
void NormalArgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(d[k] + (((s[k] - d[k]) * a) >> 8));
    }
}

// Opacity scales the difference first, then alpha: d = 0, s = 255, o = 128, a = 255 gives 255 *
// 128 >> 8 = 127, then 127 * 255 >> 8 = 126.
void NormalArgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(d[k] + (((((s[k] - d[k]) * o) >> 8) * a) >> 8));
    }
}

// Adds the source weighted by its alpha; all terms are non-negative, so Sat only clamps the top: d
// = 200, s = 100, a = 255 gives 200 + 99 = 299, kept as 255.
void AddArgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(Sat(d[k] + ((s[k] * a) >> 8)));
    }
}

// As AddArgbRow, with the source first scaled by the opacity.
void AddArgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(Sat(d[k] + ((((s[k] * o) >> 8) * a) >> 8)));
    }
}

// Multiply darkens by one step even for white, so alpha 0 must leave D explicitly: adding D
// once more (keep is all ones only for alpha 0) turns D * 255 >> 8 into D * 256 >> 8 = D,
// without a branch in the loop.
void MultiplyArgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        const int32_t keep = (a - 1) >> 31;
        // Worked numbers for d = 200: black at a = 255 gives the factor 255 - (255 * 255 >> 8) =
        // 1, so 200 * 1 >> 8 = 0; white at a = 255 gives factor 255 and 199; a = 0 gives (200 *
        // 255 + 200) >> 8 = 200.
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t((d[k] * (255 - (((255 - s[k]) * a) >> 8)) + (d[k] & keep)) >> 8);
    }
}

// The opacity scales how much the source darkens D before alpha does; the same keep term brings D
// back unchanged for alpha 0.
void MultiplyArgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        const int32_t keep = (a - 1) >> 31;
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(
                (d[k] * (255 - (((((255 - s[k]) * o) >> 8) * a) >> 8)) + (d[k] & keep)) >> 8);
    }
}

// Screen: with t = s * a >> 8, d becomes d + t - (t * d >> 8), the 8-bit form of 1 - (1 - d)(1 -
// t). The sum can pass 255 by one: d = 255, s = 255, a = 255 gives t = 254 and 255 + 254 - 253 =
// 256, which Sat clamps.
void ScreenArgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t t = (s[k] * a) >> 8;
            d[k] = uint8_t(Sat(d[k] + t - ((t * d[k]) >> 8)));
        }
    }
}

// Opacity, then alpha, scale the source before the screen formula.
void ScreenArgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4) {
        const int32_t a = s[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t t = (((s[k] * o) >> 8) * a) >> 8;
            d[k] = uint8_t(Sat(d[k] + t - ((t * d[k]) >> 8)));
        }
    }
}

// The Rgb kernels ignore the source's fourth byte altogether; here only the opacity weights the
// blend, d += (s - d) * o >> 8, and the destination's fourth byte keeps its value.
void NormalRgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(d[k] + (((s[k] - d[k]) * o) >> 8));
}

// Plain saturating add: 200 + 100 = 300 stays 255.
void AddRgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(Sat(d[k] + s[k]));
}

void AddRgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(Sat(d[k] + ((s[k] * o) >> 8)));
}

// d * s >> 8, so white darkens by one step (200 * 255 >> 8 = 199) and black gives 0.
void MultiplyRgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t((d[k] * s[k]) >> 8);
}

// The opacity scales the darkening (255 - s): at o = 0 the factor is 255, at o = 255 with s = 0 it
// is 255 - 254 = 1.
void MultiplyRgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t((d[k] * (255 - (((255 - s[k]) * o) >> 8))) >> 8);
}

// Screen with the full source colour: d = 128, s = 128 gives 128 + 128 - 64 = 192.
void ScreenRgbRow(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k)
            d[k] = uint8_t(Sat(d[k] + s[k] - ((s[k] * d[k]) >> 8)));
}

// Screen with the source scaled by the opacity first.
void ScreenRgbOpacityRow(uint8_t* d, const uint8_t* s, int32_t n, int32_t o)
{
    for (int32_t j = 0; j < n; ++j, d += 4, s += 4)
        for (int k = 0; k < 3; ++k) {
            const int32_t t = (s[k] * o) >> 8;
            d[k] = uint8_t(Sat(d[k] + t - ((t * d[k]) >> 8)));
        }
}

// Colour-key rows; an 8-bit source pixel stands for the grey B = G = R = its byte.
template <int SourceBytes>
void ColorKeyRow(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, int32_t o)
{
    // The source steps one or four bytes per pixel while the destination always steps four.
    for (int32_t j = 0; j < n; ++j, d += 4, s += SourceBytes) {
        const uint8_t b = s[0];
        const uint8_t g = SourceBytes == 4 ? s[1] : s[0];
        const uint8_t r = SourceBytes == 4 ? s[2] : s[0];
        // The key is compared as 0xRRGGBB rebuilt from B, G and R; the source's alpha plays no
        // part, and a key with any bit above 23 set matches nothing. A matching pixel leaves the
        // destination as it was.
        if ((uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16) == key)
            continue;
        const uint8_t colour[3] = {b, g, r};
        for (int k = 0; k < 3; ++k)
            d[k] = o == 255 ? colour[k] : uint8_t(d[k] + (((colour[k] - d[k]) * o) >> 8));
    }
}

void ColorKeyBlit(ISurface& destination, ISurface& source, const CBlitRect& rect, uint32_t key,
                  int32_t opacity)
{
    // An 8-bit source takes the one-byte kernel, so this is the only path on which BlitRows
    // accepts a one-byte source.
    if (source.GetBytesPerPixel() == 1) {
        BlitRows(destination, source, rect, 1, [&](uint8_t* d, const uint8_t* s, int32_t n) {
            ColorKeyRow<1>(d, s, n, key, opacity);
        });
    } else {
        BlitRows(destination, source, rect, 4, [&](uint8_t* d, const uint8_t* s, int32_t n) {
            ColorKeyRow<4>(d, s, n, key, opacity);
        });
    }
}

} // namespace

// The Argb blits weight each source pixel by its own alpha byte; the Rgb blits below ignore that
// byte. Kernels without opacity are passed as plain functions.
void BlitNormalArgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, NormalArgbRow);
}

void BlitNormalArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                               int32_t opacity)
{
    // Clamped once here, before the lambda captures it, so the kernels never see an opacity
    // outside 0 to 255.
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4,
             [o](uint8_t* d, const uint8_t* s, int32_t n) { NormalArgbOpacityRow(d, s, n, o); });
}

void BlitAddArgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, AddArgbRow);
}

void BlitAddArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                            int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4,
             [o](uint8_t* d, const uint8_t* s, int32_t n) { AddArgbOpacityRow(d, s, n, o); });
}

void BlitMultiplyArgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, MultiplyArgbRow);
}

void BlitMultiplyArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                                 int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4, [o](uint8_t* d, const uint8_t* s, int32_t n) {
        MultiplyArgbOpacityRow(d, s, n, o);
    });
}

void BlitScreenArgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, ScreenArgbRow);
}

void BlitScreenArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                               int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4,
             [o](uint8_t* d, const uint8_t* s, int32_t n) { ScreenArgbOpacityRow(d, s, n, o); });
}

// A plain copy of all four bytes, alpha included; memmove keeps the row correct even when its
// source and destination bytes overlap.
void BlitNormalRgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, [](uint8_t* d, const uint8_t* s, int32_t n) {
        std::memmove(d, s, size_t(n) * 4);
    });
}

void BlitNormalRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                              int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4,
             [o](uint8_t* d, const uint8_t* s, int32_t n) { NormalRgbOpacityRow(d, s, n, o); });
}

void BlitAddRgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, AddRgbRow);
}

void BlitAddRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                           int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4,
             [o](uint8_t* d, const uint8_t* s, int32_t n) { AddRgbOpacityRow(d, s, n, o); });
}

void BlitMultiplyRgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, MultiplyRgbRow);
}

void BlitMultiplyRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                                int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4, [o](uint8_t* d, const uint8_t* s, int32_t n) {
        MultiplyRgbOpacityRow(d, s, n, o);
    });
}

void BlitScreenRgb(ISurface& destination, ISurface& source, const CBlitRect& rect)
{
    BlitRows(destination, source, rect, 4, ScreenRgbRow);
}

void BlitScreenRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                              int32_t opacity)
{
    const int32_t o = ClampOpacity(opacity);
    BlitRows(destination, source, rect, 4,
             [o](uint8_t* d, const uint8_t* s, int32_t n) { ScreenRgbOpacityRow(d, s, n, o); });
}

void BlitColorKey(ISurface& destination, ISurface& source, const CBlitRect& rect, uint32_t key)
{
    // Full opacity selects the exact-copy branch of ColorKeyRow.
    ColorKeyBlit(destination, source, rect, key, 255);
}

void BlitColorKeyWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                             uint32_t key, int32_t opacity)
{
    ColorKeyBlit(destination, source, rect, key, ClampOpacity(opacity));
}

// Repeats the source across the whole destination: destination row i takes source row i mod source
// height, and each row is filled with copies of that source row's bytes, the last one cut short. A
// 3-pixel source row of 12 bytes into a 7-pixel row of 28 bytes copies 12, 12 and 4 bytes.
void TileSurface(ISurface& destination, ISurface& source)
{
    const int32_t sourceHeight = source.GetHeight();
    // Negative widths count as 0 bytes, which makes the call return below.
    const size_t sourceBytes = size_t(source.GetWidth() > 0 ? source.GetWidth() : 0) *
                               size_t(source.GetBytesPerPixel());
    const size_t destinationBytes = size_t(destination.GetWidth() > 0 ? destination.GetWidth() : 0) *
                                    size_t(destination.GetBytesPerPixel());
    if (sourceHeight < 1 || sourceBytes == 0 || destinationBytes == 0)
        return;
    destination.Lock();
    source.LockReadOnly();
    const int32_t height = destination.GetHeight();
    for (int32_t i = 0; i < height; ++i) {
        uint8_t* d = destination.GetLine(i);
        // Row 5 of the destination over a 2-row source reads source row 1.
        const uint8_t* s = source.GetLine(i % sourceHeight);
        if (!d || !s)
            break;
        for (size_t done = 0; done < destinationBytes; done += sourceBytes) {
            const size_t n = destinationBytes - done < sourceBytes ? destinationBytes - done
                                                                   : sourceBytes;
            std::memmove(d + done, s, n);
        }
    }
    destination.Unlock();
    source.Unlock();
}

namespace {

// Coordinates beyond this make no sense for a surface and would overflow the fixed point.
constexpr double kCoordinateLimit = 1.0e7;

// Finite and within 1e7 either way: such a value times 65536 stays near 6.6e11, far inside int64,
// so the 16.16 conversions in PlanScale cannot overflow.
bool Sane(double v) { return std::isfinite(v) && std::fabs(v) <= kCoordinateLimit; }

// 1.0 in the 16.16 sample positions. It must be 65536 itself: anything less drifts back a
// little every pixel, and an unscaled copy would mix each pixel with its left neighbour.
constexpr double kFixedOne = 65536.0;

// One fixed-point sample position (16.16), clamped to [0, size - 1]:
// positions left of the surface repeat its first column, positions right of it its last.
struct Sample {
    // p0 and p1 are the two neighbouring indices to blend, weight (0 to 255) the share of p1.
    int32_t p0, p1, weight;
};

// For f = 2.5 x 65536 = 163840 on a size of 10: p0 = 2, p1 = 3, weight (163840 >> 8) & 255 = 128,
// halfway. From size - 1 on both indices are the last one with weight 0, so p1 never leaves the
// surface; a size of 1 gives {0, 0, 0} for every f.
Sample SampleAt(int64_t f, int32_t size)
{
    if (f < 0)
        return {0, 0, 0};
    const int64_t p0 = f >> 16;
    if (p0 >= size - 1)
        return {size - 1, size - 1, 0};
    return {int32_t(p0), int32_t(p0 + 1), int32_t((f >> 8) & 255)};
}

// The rows and columns of a region placed at (left, top) that land inside the destination;
// only those are visited.
struct Span {
    // Row and column indices within the region, each end exclusive; a span with end at or before
    // first is empty.
    int32_t firstRow, endRow, firstColumn, endColumn;
};

// For left = -3, width 10 on an 8-wide destination: firstColumn 3, endColumn min(10, 11) = 10, so
// region columns 3 to 9 land on x 0 to 6. A region wholly off the surface gives first >= end, and
// the loops do nothing; the 64-bit arithmetic keeps negations and differences from wrapping.
Span VisibleSpan(int32_t left, int32_t top, int32_t width, int32_t height, ISurface& destination)
{
    Span span;
    span.firstRow = top < 0 ? int32_t(std::min<int64_t>(-int64_t(top), height)) : 0;
    span.endRow = int32_t(std::min<int64_t>(height, int64_t(destination.GetHeight()) - top));
    span.firstColumn = left < 0 ? int32_t(std::min<int64_t>(-int64_t(left), width)) : 0;
    span.endColumn = int32_t(std::min<int64_t>(width, int64_t(destination.GetWidth()) - left));
    return span;
}

// Whether a scale's arguments describe something to draw.
bool ScaleUsable(float sourceX, float sourceY, float sourceWidth, float sourceHeight, float destinationX,
                 float destinationY, int32_t destinationWidth, int32_t destinationHeight, ISurface* source,
                 ISurface* destination)
{
    if (!source || !destination)
        return false;
    if (!Sane(sourceX) || !Sane(sourceY) || !Sane(sourceWidth) || !Sane(sourceHeight) || !Sane(destinationX) ||
        !Sane(destinationY))
        return false;
    // Sizes of 0 or less are refused, which keeps the divisions in PlanScale and
    // ScaleSurfaceBilinear off zero.
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return false;
    // Only four-byte pixels on both sides; 8-bit surfaces are not scaled.
    return source->GetBytesPerPixel() == 4 && destination->GetBytesPerPixel() == 4;
}

// The source column or row nearest to a 16.16 position, kept on the surface.
int32_t NearestAt(int64_t f, int32_t size)
{
    // Truncates to the column or row holding the position: 2.9 x 65536 gives 2; positions left of
    // 0 take 0 and those past the end the last index.
    if (f < 0)
        return 0;
    return int32_t(std::min<int64_t>(f >> 16, size - 1));
}

// Where a scale samples, in 16.16 fixed point, and which of its destination pixels it writes.
struct ScalePlan {
    // Steps and starts are in 16.16 source pixels; left and top are the destination origin in
    // whole pixels.
    int64_t stepX, stepY, startX, startY;
    int32_t left, top;
    Span span;
};

ScalePlan PlanScale(float sourceX, float sourceY, float sourceWidth, float sourceHeight, float destinationX,
                    float destinationY, int32_t destinationWidth, int32_t destinationHeight, ISurface& destination)
{
    ScalePlan plan;
    // Source pixels per destination pixel: 100 source columns onto 50 give 2 x 65536 = 131072,
    // onto 200 give 32768.
    plan.stepX = int64_t(double(sourceWidth) * kFixedOne / destinationWidth);
    plan.stepY = int64_t(double(sourceHeight) * kFixedOne / destinationHeight);
    plan.startX = int64_t(double(sourceX) * kFixedOne);
    plan.startY = int64_t(double(sourceY) * kFixedOne);
    // Truncation toward zero: a destination x of 10.7 starts at 10, and -0.5 at 0.
    plan.left = int32_t(destinationX);
    plan.top = int32_t(destinationY);
    plan.span = VisibleSpan(plan.left, plan.top, destinationWidth, destinationHeight, destination);
    return plan;
}

void ScaleDirect(float sourceX, float sourceY, float sourceWidth, float sourceHeight,
                 float destinationX, float destinationY, int32_t destinationWidth,
                 int32_t destinationHeight, ISurface& source, ISurface& destination)
{
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    // A source of no width or height draws nothing, which also keeps size - 1 in SampleAt at 0 or
    // more.
    if (w < 1 || h < 1)
        return;
    const ScalePlan plan = PlanScale(sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY,
                                     destinationWidth, destinationHeight, destination);
    const int32_t left = plan.left;
    const int32_t top = plan.top;
    const Span& span = plan.span;

    destination.Lock();
    source.LockReadOnly();
    for (int32_t r = span.firstRow; r < span.endRow; ++r) {
        // Destination row r samples at startY + r x step with no half-pixel offset, so an unscaled
        // copy (step 65536) reads row r exactly with weight 0. The product with stepY is taken in
        // 64 bits.
        const Sample sy = SampleAt(plan.startY + r * plan.stepY, h);
        uint8_t* out = destination.GetLine(top + r);
        const uint8_t* line0 = source.GetLine(sy.p0);
        const uint8_t* line1 = source.GetLine(sy.p1);
        // A surface without pixels ends the scale; rows already done stay written.
        if (!out || !line0 || !line1)
            break;
        for (int32_t k = span.firstColumn; k < span.endColumn; ++k) {
            const Sample sx = SampleAt(plan.startX + k * plan.stepX, w);
            const uint8_t* p00 = line0 + size_t(sx.p0) * 4;
            const uint8_t* p10 = line0 + size_t(sx.p1) * 4;
            const uint8_t* p01 = line1 + size_t(sx.p0) * 4;
            const uint8_t* p11 = line1 + size_t(sx.p1) * 4;
            uint8_t* o = out + size_t(left + k) * 4;
            // All four bytes, alpha included, are interpolated: between 0 and 255 at weight 128,
            // upper = 0 + (255 x 128 >> 8) = 127.
            for (int b = 0; b < 4; ++b) {
                const int32_t upper = p00[b] + (((p10[b] - p00[b]) * sx.weight) >> 8);
                const int32_t lower = p01[b] + (((p11[b] - p01[b]) * sx.weight) >> 8);
                o[b] = uint8_t(upper + (((lower - upper) * sy.weight) >> 8));
            }
        }
    }
    destination.Unlock();
    source.Unlock();
}

} // namespace

void ScaleSurfaceBilinear(float sourceX, float sourceY, float sourceWidth, float sourceHeight,
                          float destinationX, float destinationY, int32_t destinationWidth,
                          int32_t destinationHeight, ISurface* source, ISurface* destination)
{
    if (!ScaleUsable(sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY, destinationWidth,
                     destinationHeight, source, destination))
        return;

    // Bilinear sampling reads only a 2 x 2 neighbourhood, so shrinking below half would skip
    // source pixels outright. The source is halved into a temporary CSurface and that half scaled
    // on, recursing until each step shrinks by at most half: 400 to 100 goes 400 to 200, then 200
    // to 100.
    if (float(destinationWidth) / sourceWidth < 0.5f ||
        float(destinationHeight) / sourceHeight < 0.5f) {
        CSurface half;
        // Rounded up, so that the halving step itself never shrinks by more than half: 401 gives
        // 201, 1.2 gives 1.
        const int32_t halfWidth = int32_t(std::ceil(sourceWidth / 2.0f));
        const int32_t halfHeight = int32_t(std::ceil(sourceHeight / 2.0f));
        // The temporary is charged to the budgets in force like any CSurface; when Init fails
        // nothing is drawn.
        if (half.Init(halfWidth, halfHeight, source->GetPixelBits(), 0))
            return;
        ScaleSurfaceBilinear(sourceX, sourceY, sourceWidth, sourceHeight, 0.0f, 0.0f, halfWidth,
                             halfHeight, source, &half);
        ScaleSurfaceBilinear(0.0f, 0.0f, float(halfWidth), float(halfHeight), destinationX,
                             destinationY, destinationWidth, destinationHeight, &half, destination);
        return;
    }
    ScaleDirect(sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY,
                destinationWidth, destinationHeight, *source, *destination);
}

void ScaleSurfaceNearest(float sourceX, float sourceY, float sourceWidth, float sourceHeight, float destinationX,
                         float destinationY, int32_t destinationWidth, int32_t destinationHeight, ISurface* source,
                         ISurface* destination)
{
    if (!ScaleUsable(sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY, destinationWidth,
                     destinationHeight, source, destination))
        return;
    const int32_t w = source->GetWidth();
    const int32_t h = source->GetHeight();
    if (w < 1 || h < 1)
        return;
    // The same 1.0 as the bilinear scale: with 65535 an unscaled copy would shift every pixel
    // after the first one column to the left.
    const ScalePlan plan = PlanScale(sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY,
                                     destinationWidth, destinationHeight, *destination);
    const int32_t left = plan.left;
    const int32_t top = plan.top;
    const Span& span = plan.span;

    destination->Lock();
    source->LockReadOnly();
    for (int32_t r = span.firstRow; r < span.endRow; ++r) {
        uint8_t* out = destination->GetLine(top + r);
        // Each destination row reads the single source row its position falls in; pixels are
        // copied whole, alpha with the colour, without blending.
        const uint8_t* line = source->GetLine(NearestAt(plan.startY + r * plan.stepY, h));
        if (!out || !line)
            break;
        for (int32_t k = span.firstColumn; k < span.endColumn; ++k)
            std::memcpy(out + size_t(left + k) * 4, line + size_t(NearestAt(plan.startX + k * plan.stepX, w)) * 4, 4);
    }
    destination->Unlock();
    source->Unlock();
}

namespace {

// Positions of the rotation are kept in 1/2048 of a pixel: offsets from a surface's centre are
// doubled (so that the centre of an even size is exact) and multiplied by the 10-bit sine and
// cosine.
constexpr int32_t kRotationShift = 11;

// Turns the source about its centre into the destination, whose centre it meets; the two sizes may
// differ. Each destination pixel is mapped back into the source and read through sample, or set to
// all zeros where it falls outside.
template<class Sampler>
void Rotate(ISurface& source, ISurface& destination, float degrees, Sampler sample)
{
    // Only four-byte pixels on both sides and a finite angle.
    if (source.GetBytesPerPixel() != 4 || destination.GetBytesPerPixel() != 4 || !std::isfinite(degrees))
        return;
    const int32_t sourceWidth = source.GetWidth();
    const int32_t sourceHeight = source.GetHeight();
    const int32_t width = destination.GetWidth();
    const int32_t height = destination.GetHeight();
    if (sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1)
        return;
    // The destination is mapped back into the source, so by the opposite angle.
    const double radians = (360.0 - std::fmod(double(degrees), 360.0)) * M_PI / 180.0;
    // Cosine and sine in 1/1024: at 90 degrees the mapping angle is 270, giving cosine 0 and sine
    // -1024.
    const int64_t cosine = std::lround(std::cos(radians) * 1024.0);
    const int64_t sine = std::lround(std::sin(radians) * 1024.0);
    // Source width and height in the 1/2048-pixel units of u and v.
    const int64_t sourceLimitX = int64_t(sourceWidth) << kRotationShift;
    const int64_t sourceLimitY = int64_t(sourceHeight) << kRotationShift;

    destination.Lock();
    source.LockReadOnly();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = destination.GetLine(y);
        if (!out)
            break;
        // Doubled offset of the pixel centre from the destination centre, in half pixels: for
        // height 4, rows 0 to 3 give -3, -1, 1 and 3.
        const int64_t dy = 2 * int64_t(y) + 1 - height;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t dx = 2 * int64_t(x) + 1 - width;
            // From the source's left and top edges.
            const int64_t u = dx * cosine - dy * sine + (int64_t(sourceWidth) << (kRotationShift - 1));
            const int64_t v = dx * sine + dy * cosine + (int64_t(sourceHeight) << (kRotationShift - 1));
            uint8_t* pixel = out + size_t(x) * 4;
            // The test is against the source's edges, not its pixel centres, so a point in the
            // outer half of an edge pixel is still sampled.
            if (u < 0 || v < 0 || u >= sourceLimitX || v >= sourceLimitY)
                std::memset(pixel, 0, 4);
            else
                sample(source, u, v, pixel);
        }
    }
    destination.Unlock();
    source.Unlock();
}

} // namespace

void RotateSurfaceNearest(ISurface& source, ISurface& destination, float degrees)
{
    Rotate(source, destination, degrees, [](ISurface& surface, int64_t u, int64_t v, uint8_t* pixel) {
        // v >> 11 is the source row holding the point and u >> 11 its column; the range test in
        // Rotate keeps both on the surface.
        const uint8_t* line = surface.GetLine(int32_t(v >> kRotationShift));
        if (line)
            std::memcpy(pixel, line + size_t(u >> kRotationShift) * 4, 4);
    });
}

void RotateSurfaceBilinear(ISurface& source, ISurface& destination, float degrees)
{
    Rotate(source, destination, degrees, [](ISurface& surface, int64_t u, int64_t v, uint8_t* pixel) {
        // Measured from the first pixel's centre, the weights are what lies past a pixel's centre.
        const int64_t pu = u - (int64_t(1) << (kRotationShift - 1));
        const int64_t pv = v - (int64_t(1) << (kRotationShift - 1));
        // Bits 3 to 10 of the offset are its fraction in 1/256: u = 2048, the edge between columns
        // 0 and 1, gives pu = 1024 and weight (1024 >> 3) & 255 = 128 between x0 = 0 and x1 = 1.
        const int32_t weightX = int32_t((pu >> (kRotationShift - 8)) & 255);
        const int32_t weightY = int32_t((pv >> (kRotationShift - 8)) & 255);
        // Within half a pixel of an edge a neighbour would lie outside: the edge pixel stands in.
        const int32_t lastX = surface.GetWidth() - 1;
        const int32_t lastY = surface.GetHeight() - 1;
        // u = 512 gives pu = -512: pu >> 11 is -1, both indices clamp to 0, and the weight of 192
        // blends column 0 with itself.
        const int32_t x0 = int32_t(std::clamp<int64_t>(pu >> kRotationShift, 0, lastX));
        const int32_t y0 = int32_t(std::clamp<int64_t>(pv >> kRotationShift, 0, lastY));
        const int32_t x1 = int32_t(std::clamp<int64_t>((pu >> kRotationShift) + 1, 0, lastX));
        const int32_t y1 = int32_t(std::clamp<int64_t>((pv >> kRotationShift) + 1, 0, lastY));
        const uint8_t* line0 = surface.GetLine(y0);
        const uint8_t* line1 = surface.GetLine(y1);
        if (!line0 || !line1)
            return;
        const uint8_t* p00 = line0 + size_t(x0) * 4;
        const uint8_t* p10 = line0 + size_t(x1) * 4;
        const uint8_t* p01 = line1 + size_t(x0) * 4;
        const uint8_t* p11 = line1 + size_t(x1) * 4;
        for (int b = 0; b < 4; ++b) {
            const int32_t upper = p00[b] + (((p10[b] - p00[b]) * weightX) >> 8);
            const int32_t lower = p01[b] + (((p11[b] - p01[b]) * weightX) >> 8);
            pixel[b] = uint8_t(upper + (((lower - upper) * weightY) >> 8));
        }
    });
}

// Copies a rectangle of source to position in destination, four bytes per pixel with alpha. The
// blit rectangle is filled from sourceRect and position and marked valid, then goes through
// BlitRows: both surfaces need four-byte pixels, and a rectangle reaching past either surface
// copies nothing.
void CopySurfaceRect(ISurface& destination, ISurface& source, const CPoint& position, const CRect& sourceRect)
{
    CBlitRect rect(CRect(0, 0, 0, 0), CRect(0, 0, 0, 0), nullptr, nullptr);
    rect.srcX = sourceRect.GetX();
    rect.srcY = sourceRect.GetY();
    rect.dstX = position.GetX();
    rect.dstY = position.GetY();
    rect.width = sourceRect.GetWidth();
    rect.height = sourceRect.GetHeight();
    rect.valid = true;
    BlitRows(destination, source, rect, 4,
             [](uint8_t* d, const uint8_t* s, int32_t n) { std::memmove(d, s, size_t(n) * 4); });
}

// Writes the image's colour into the destination with its alpha scaled by a one-byte mask. Image
// and destination are read at the same place (dstX, dstY), the mask at (srcX, srcY). Alpha 255
// under mask 128 gives 255 x 128 >> 8 = 127; mask 255 gives 254, mask 0 gives 0.
void ApplyAlphaMask(ISurface& destination, ISurface& image, ISurface& mask, const CBlitRect& rect)
{
    if (!rect.valid || rect.width < 1 || rect.height < 1)
        return;
    if (destination.GetBytesPerPixel() != 4 || image.GetBytesPerPixel() != 4 || mask.GetBytesPerPixel() != 1)
        return;
    // As in BlitRows, a rectangle reaching past any of the three surfaces is refused whole.
    if (!Fits(destination, rect.dstX, rect.dstY, rect.width, rect.height) ||
        !Fits(image, rect.dstX, rect.dstY, rect.width, rect.height) ||
        !Fits(mask, rect.srcX, rect.srcY, rect.width, rect.height))
        return;
    destination.Lock();
    image.LockReadOnly();
    mask.LockReadOnly();
    for (int32_t i = 0; i < rect.height; ++i) {
        uint8_t* d = destination.GetLine(rect.dstY + i);
        const uint8_t* p = image.GetLine(rect.dstY + i);
        const uint8_t* m = mask.GetLine(rect.srcY + i);
        if (!d || !p || !m)
            break;
        d += size_t(rect.dstX) * 4;
        p += size_t(rect.dstX) * 4;
        m += rect.srcX;
        for (int32_t j = 0; j < rect.width; ++j, d += 4, p += 4, ++m) {
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
            d[3] = uint8_t((p[3] * *m) >> 8);
        }
    }
    destination.Unlock();
    image.Unlock();
    mask.Unlock();
}

namespace {

// One row of the edit: count pixels of bytesPerPixel bytes, of which the first channels change.
// Rows of one- and four-byte pixels take loops the compiler can vectorise.
void EditRow(uint8_t* row, int32_t count, int32_t bytesPerPixel, int32_t channels, PIXEL_EDIT edit,
             const uint32_t (&colorBytes)[4])
{
    const size_t n = size_t(count);
    if (bytesPerPixel == 4 && edit == PIXEL_EDIT_NEGATIVE) {
        // 255 - b is b ^ 0xFF: blue, green and red flip, alpha stays.
        for (size_t i = 0; i < n; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * i, 4);
            pixel ^= 0x00FFFFFFu;
            std::memcpy(row + 4 * i, &pixel, 4);
        }
        return;
    }
    // One-byte pixels: add saturates (200 + 100 gives 255), negative flips, and any other edit
    // multiplies by the colour's low byte, c = 255 giving 200 x 255 >> 8 = 199.
    if (bytesPerPixel == 1) {
        const uint32_t c = colorBytes[0];
        for (size_t i = 0; i < n; ++i) {
            const uint32_t value = row[i];
            row[i] = uint8_t(edit == PIXEL_EDIT_NEGATIVE ? 255u - value
                                 : edit == PIXEL_EDIT_ADD ? std::min(255u, value + c)
                                                          : (value * c) >> 8);
        }
        return;
    }
    if (bytesPerPixel == 4) {
        // Add changes all four bytes; multiply keeps the alpha by a factor of 256, which gives
        // back the byte exactly.
        const uint32_t c[4] = {colorBytes[0], colorBytes[1], colorBytes[2], channels == 4 ? colorBytes[3] : 256u};
        // Add saturates each byte, the alpha by the colour's top byte; multiply with colour
        // 0x00808080 halves B, G and R (200 x 128 >> 8 = 100).
        if (edit == PIXEL_EDIT_ADD) {
            for (size_t i = 0; i < 4 * n; i += 4)
                for (size_t k = 0; k < 4; ++k)
                    row[i + k] = uint8_t(std::min(255u, uint32_t(row[i + k]) + c[k]));
        } else {
            for (size_t i = 0; i < 4 * n; i += 4)
                for (size_t k = 0; k < 4; ++k)
                    row[i + k] = uint8_t((uint32_t(row[i + k]) * c[k]) >> 8);
        }
        return;
    }
    // Pixels of any other size, which no surface of ours has.
    const size_t step = size_t(bytesPerPixel);
    const int32_t changed = std::min(channels, bytesPerPixel);
    for (size_t i = 0; i < n; ++i, row += step) {
        for (int32_t k = 0; k < changed; ++k) {
            const uint32_t value = row[k];
            row[k] = uint8_t(edit == PIXEL_EDIT_NEGATIVE ? 255u - value
                                 : edit == PIXEL_EDIT_ADD ? std::min(255u, value + colorBytes[k])
                                                          : (value * colorBytes[k]) >> 8);
        }
    }
}

} // namespace

void EditPixels(ISurface& surface, PIXEL_EDIT edit, uint32_t color)
{
    // The colour is split low byte first, B, G, R, A, matching the order of a pixel's bytes in
    // memory: 0x40302010 gives 0x10, 0x20, 0x30 and 0x40.
    const uint32_t colorBytes[4] = {color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu, color >> 24};
    const int32_t bytesPerPixel = surface.GetBytesPerPixel();
    // 8-bit surfaces change their one byte; colour surfaces change all four bytes for add, but
    // only B, G and R otherwise.
    const int32_t channels = bytesPerPixel == 1 ? 1 : (edit == PIXEL_EDIT_ADD ? 4 : 3);
    // The size is read once, not for every pixel: a surface's size is a virtual call.
    const int32_t width = surface.GetWidth();
    const int32_t height = surface.GetHeight();
    surface.Lock();
    // An empty surface or a pixel size of 0 skips the rows but is still locked and unlocked, so it
    // counts as written.
    for (int32_t y = 0; y < height && width > 0 && bytesPerPixel > 0; ++y) {
        // A row without pixels is skipped; the edit goes on with the next one.
        if (uint8_t* row = surface.GetLine(y))
            EditRow(row, width, bytesPerPixel, channels, edit, colorBytes);
    }
    surface.Unlock();
}

uint32_t ReadPixel32(const uint8_t* pixel)
{
    // Bytes are assembled low first, whatever the host's byte order: 0A 14 1E 28 read as
    // 0x281E140A.
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

uint32_t ReadPixel32(const uint8_t* line, int32_t x)
{
    return ReadPixel32(line + size_t(x) * 4);
}

// Maps the rectangle's corners through the matrix into a polygon ring in the order left-top,
// right-top, right-bottom, left-bottom, repeating the first corner at the end so that the ring is
// closed.
FloatPolygon TransformRectToPolygon(const CRect& rectangle, const CMatrix2D& matrix)
{
    const float left = float(rectangle.GetX());
    const float top = float(rectangle.GetY());
    const float right = float(rectangle.GetRight());
    const float bottom = float(rectangle.GetBottom());
    const float corners[5][2] = {
        {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    FloatPolygon polygon;
    // Five points: the four corners and the closing one.
    polygon.outer().reserve(5);
    for (const auto& corner : corners) {
        float x = 0.0f;
        float y = 0.0f;
        matrix.Transform(corner[0], corner[1], x, y);
        boost::geometry::append(polygon.outer(), FloatPoint(x, y));
    }
    return polygon;
}

} // namespace vordane
