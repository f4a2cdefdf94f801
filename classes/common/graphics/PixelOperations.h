#pragma once

#include <cstdint>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/ISurface.h"

// The integer pixel routines of the software path. Every routine reaches rows only through
// ISurface::GetLine between Lock and Unlock, and touches nothing when a row is missing.
namespace vordane {

typedef boost::geometry::model::d2::point_xy<float> FloatPoint;
// Closed rings; an unmirrored rectangle mapped by TransformRectToPolygon is correctly oriented
// (counter-clockwise in the y-up sense of the geometry library, clockwise on the y-down screen).
typedef boost::geometry::model::polygon<FloatPoint, false, true> FloatPolygon;

// Blends of a 4-byte source into a 4-byte destination, one routine per layer mode, source format
// and opacity (an opacity routine is meant for 0 to 254; values outside 0..255 are clamped).
// The ARGB routines leave pixels of source alpha 0 alone; none writes the destination's fourth
// byte except BlitNormalRgb, which copies whole rows. A destination that is not 4-byte, a source
// of the wrong size per pixel, or a rectangle that does not fit either surface draws nothing.
void BlitNormalArgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitNormalArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                               int32_t opacity);
void BlitAddArgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitAddArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                            int32_t opacity);
void BlitMultiplyArgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitMultiplyArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                                 int32_t opacity);
void BlitScreenArgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitScreenArgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                               int32_t opacity);
void BlitNormalRgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitNormalRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                              int32_t opacity);
void BlitAddRgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitAddRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                           int32_t opacity);
void BlitMultiplyRgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitMultiplyRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                                int32_t opacity);
void BlitScreenRgb(ISurface& destination, ISurface& source, const CBlitRect& rect);
void BlitScreenRgbWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                              int32_t opacity);

// Colour-key copies: source pixels whose low 24 bits equal key (0xRRGGBB) are left out.
// An 8-bit source is read one byte per pixel as grey (blue = green = red = the byte).
void BlitColorKey(ISurface& destination, ISurface& source, const CBlitRect& rect, uint32_t key);
void BlitColorKeyWithOpacity(ISurface& destination, ISurface& source, const CBlitRect& rect,
                             uint32_t key, int32_t opacity);

// Fills the destination by repeating the source's rows and bytes from the top-left corner.
// Bytes are copied as they are, so both should share one format; an empty source does nothing.
void TileSurface(ISurface& destination, ISurface& source);

// Scales the source region into the destination region bilinearly (both 4-byte surfaces),
// halving through temporary surfaces while the ratio is below one half. Samples outside the
// source are taken from its nearest edge; pixels outside the destination are not written.
void ScaleSurfaceBilinear(float sourceX, float sourceY, float sourceWidth, float sourceHeight,
                          float destinationX, float destinationY, int32_t destinationWidth,
                          int32_t destinationHeight, ISurface* source, ISurface* destination);

// Nearest-neighbour counterpart of ScaleSurfaceBilinear, with the same 16.16 steps and
// arguments; it needs no halving. Samples outside the source repeat its nearest edge.
void ScaleSurfaceNearest(float sourceX, float sourceY, float sourceWidth, float sourceHeight, float destinationX,
                         float destinationY, int32_t destinationWidth, int32_t destinationHeight, ISurface* source,
                         ISurface* destination);

// Rotate the source about its centre into the destination about its centre, degrees clockwise
// on the screen, with sine and cosine in 10-bit fixed point (times 1024). Every destination pixel
// is written: one whose centre falls outside the source becomes 0. The bilinear form mixes the
// four source pixels around the point (the edge pixel stands in for a neighbour beyond the edge).
// Both surfaces have 4-byte pixels; otherwise nothing happens.
void RotateSurfaceNearest(ISurface& source, ISurface& destination, float degrees);
void RotateSurfaceBilinear(ISurface& source, ISurface& destination, float degrees);

// Copies the source rectangle's rows of 4-byte pixels to the position in the destination,
// unclipped: a rectangle that does not fit both surfaces copies nothing.
void CopySurfaceRect(ISurface& destination, ISurface& source, const CPoint& position, const CRect& sourceRect);

// For each pixel of the rectangle, the destination takes the image's blue, green and red and the
// alpha image alpha x mask >> 8; the image is read at the destination coordinates, the 8-bit mask
// at the source coordinates. Nothing happens unless all three fit.
void ApplyAlphaMask(ISurface& destination, ISurface& image, ISurface& mask, const CBlitRect& rect);

// Changes every pixel of the surface in place, row by row. Colour pixels are B, G, R, A; a
// one-byte pixel gets what the first (blue) byte of a colour pixel gets. Negative and multiply
// keep the alpha; add changes all four bytes, each up to 255; multiply takes (byte x colour
// byte) >> 8. The colour is 0xAARRGGBB; negative does not read it.
enum PIXEL_EDIT { PIXEL_EDIT_NEGATIVE, PIXEL_EDIT_ADD, PIXEL_EDIT_MULTIPLY };
void EditPixels(ISurface& surface, PIXEL_EDIT edit, uint32_t color);

// The 4-byte pixel (B, G, R, A) at the address as 0xAARRGGBB, whatever the address's alignment.
uint32_t ReadPixel32(const uint8_t* pixel);
// Pixel x of a row of 4-byte pixels, the same way.
uint32_t ReadPixel32(const uint8_t* line, int32_t x);

// The corners (x, y), (right, y), (right, bottom), (x, bottom) of the inclusive rectangle mapped
// through the matrix, closed by the first corner again.
FloatPolygon TransformRectToPolygon(const CRect& rectangle, const CMatrix2D& matrix);

} // namespace vordane
