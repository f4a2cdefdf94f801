/*
 * Table-driven tests for the software pixel routines: rectangle clipping in CBlitRect, the
 * eighteen blend and colour-key blits, tiling, nearest and bilinear scaling, rotation, rectangle
 * copies, alpha masking, pixel reads and per-byte edits. Each test builds small surfaces with
 * MakeSurface or CPaddedSurface, runs a routine and compares pixels through PixelAt, so the
 * expected values are the routines' arithmetic traced by hand. CPaddedSurface's GuardsIntact
 * reports any write outside a row's bytes, which is how the bounds tests catch overruns. A clipped
 * CBlitRect links clipping to blitting, and the tests expect the blits to refuse rectangles or
 * formats that do not fit the surfaces.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <gtest/gtest.h>

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/PixelOperations.h"
#include "tests/graphics/SurfaceFixtures.h"

namespace vordane {
namespace {

using test::CPaddedSurface;
using test::MakeSurface;
using test::PixelAt;
using test::SetPixel;

// ---- CBlitRect ----

struct BlitRectCase {
    const char* name;
    // placement is where the whole source would land, in the same coordinates as bounds; the
    // expected destination offsets are measured from the corner of bounds, as the "bounds not at
    // origin" case shows.
    CRect placement, bounds;
    bool hasSourceClip;
    // Read only when hasSourceClip is set; otherwise the test passes a null pointer, so each clip
    // can be left out on its own.
    CRect sourceClip;
    bool hasDestinationClip;
    CRect destinationClip;
    bool valid;
    // Expected clipped values; they default to zero and are compared only for valid cases, so a
    // refused case needs only its flag.
    int32_t srcX = 0, srcY = 0, dstX = 0, dstY = 0, width = 0, height = 0;
};

TEST(CBlitRect, ClipsPlacementAgainstBounds)
{
    const CRect screen(0, 0, 640, 480);
    // Worked overhang: placement (-10, -5, 100, 50) loses 10 columns and 5 rows, so the source
    // starts at (10, 5), the destination at (0, 0), and 90 x 45 remain. With bounds at (10, 0),
    // placement columns 5..14 overlap only from 10 on, giving srcX 5, dstX 10 - 10 = 0 and width
    // 5. A source clip (8, 4, 16, 16) moves both ends, so the destination becomes (100 + 8, 100 +
    // 4).
    const BlitRectCase cases[] = {
        {"inside", CRect(10, 20, 30, 40), screen, false, {}, false, {}, true, 0, 0, 10, 20, 30, 40},
        {"left of bounds", CRect(-100, 0, 50, 50), screen, false, {}, false, {}, false},
        {"below bounds", CRect(0, 480, 50, 50), screen, false, {}, false, {}, false},
        {"top-left overhang", CRect(-10, -5, 100, 50), screen, false, {}, false, {}, true, 10, 5, 0,
         0, 90, 45},
        {"bottom-right overhang", CRect(600, 470, 100, 50), screen, false, {}, false, {}, true, 0,
         0, 600, 470, 40, 10},
        {"destination clip", screen, screen, false, {}, true, CRect(50, 50, 20, 20), true, 50, 50,
         50, 50, 20, 20},
        {"source clip", CRect(100, 100, 64, 64), screen, true, CRect(8, 4, 16, 16), false, {}, true,
         8, 4, 108, 104, 16, 16},
        {"clip beyond width", screen, screen, false, {}, true, CRect(640, 0, 10, 10), false},
        {"clip above", screen, screen, false, {}, true, CRect(0, -20, 10, 10), false},
        {"bounds not at origin", CRect(5, 5, 10, 10), CRect(10, 0, 100, 100), false, {}, false, {},
         true, 5, 0, 0, 5, 5, 10},
        {"empty placement", CRect(0, 0, 0, 10), screen, false, {}, false, {}, false},
    };
    for (const BlitRectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CBlitRect r(c.placement, c.bounds, c.hasSourceClip ? &c.sourceClip : nullptr,
                          c.hasDestinationClip ? &c.destinationClip : nullptr);
        // ASSERT stops the whole test at the first wrong validity flag, because the field checks
        // below would only add noise for that case.
        ASSERT_EQ(c.valid, r.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(c.srcX, r.srcX);
        EXPECT_EQ(c.srcY, r.srcY);
        EXPECT_EQ(c.dstX, r.dstX);
        EXPECT_EQ(c.dstY, r.dstY);
        EXPECT_EQ(c.width, r.width);
        EXPECT_EQ(c.height, r.height);
    }
}

TEST(CBlitRect, ExtremeRectanglesDoNotOverflow)
{
    const CRect screen(0, 0, 640, 480);
    // INT32_MAX - 5 plus a width of 100 cannot be formed in 32 bits; the placement is far right of
    // the screen, so the clip must report it invalid instead of wrapping to a small right edge.
    const CBlitRect far(CRect(INT32_MAX - 5, 0, 100, 10), screen, nullptr, nullptr);
    EXPECT_FALSE(far.valid);
    // INT32_MIN + INT32_MAX is -1, so this rectangle ends before the screen on both axes, while
    // its width and height near INT32_MAX would overflow any subtraction from the screen's edges.
    const CBlitRect huge(CRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), screen, nullptr,
                         nullptr);
    EXPECT_FALSE(huge.valid);
}

// ---- the eighteen blends ----

enum Routine {
    // The order matters: IsArgb tests r <= SCREEN_ARGB_O, every odd value is an opacity variant
    // (the transparency test picks its opacity by r % 2), and kRoutineNames is indexed by these
    // values. ROUTINE_COUNT ends the list for the loops.
    NORMAL_ARGB, NORMAL_ARGB_O, ADD_ARGB, ADD_ARGB_O, MULTIPLY_ARGB, MULTIPLY_ARGB_O, SCREEN_ARGB,
    SCREEN_ARGB_O, NORMAL_RGB, NORMAL_RGB_O, ADD_RGB, ADD_RGB_O, MULTIPLY_RGB, MULTIPLY_RGB_O,
    SCREEN_RGB, SCREEN_RGB_O, COLOR_KEY, COLOR_KEY_O, ROUTINE_COUNT
};

const char* const kRoutineNames[] = {
    "NormalArgb", "NormalArgbWithOpacity", "AddArgb", "AddArgbWithOpacity", "MultiplyArgb",
    "MultiplyArgbWithOpacity", "ScreenArgb", "ScreenArgbWithOpacity", "NormalRgb",
    "NormalRgbWithOpacity", "AddRgb", "AddRgbWithOpacity", "MultiplyRgb",
    "MultiplyRgbWithOpacity", "ScreenRgb", "ScreenRgbWithOpacity", "ColorKey",
    "ColorKeyWithOpacity"};

// Maps one enum value to its routine; o reaches only the opacity variants and key only the two
// colour-key routines, so the other routines never see them.
void RunRoutine(Routine routine, ISurface& d, ISurface& s, const CBlitRect& r, int32_t o, uint32_t key)
{
    switch (routine) {
    case NORMAL_ARGB: BlitNormalArgb(d, s, r); break;
    case NORMAL_ARGB_O: BlitNormalArgbWithOpacity(d, s, r, o); break;
    case ADD_ARGB: BlitAddArgb(d, s, r); break;
    case ADD_ARGB_O: BlitAddArgbWithOpacity(d, s, r, o); break;
    case MULTIPLY_ARGB: BlitMultiplyArgb(d, s, r); break;
    case MULTIPLY_ARGB_O: BlitMultiplyArgbWithOpacity(d, s, r, o); break;
    case SCREEN_ARGB: BlitScreenArgb(d, s, r); break;
    case SCREEN_ARGB_O: BlitScreenArgbWithOpacity(d, s, r, o); break;
    case NORMAL_RGB: BlitNormalRgb(d, s, r); break;
    case NORMAL_RGB_O: BlitNormalRgbWithOpacity(d, s, r, o); break;
    case ADD_RGB: BlitAddRgb(d, s, r); break;
    case ADD_RGB_O: BlitAddRgbWithOpacity(d, s, r, o); break;
    case MULTIPLY_RGB: BlitMultiplyRgb(d, s, r); break;
    case MULTIPLY_RGB_O: BlitMultiplyRgbWithOpacity(d, s, r, o); break;
    case SCREEN_RGB: BlitScreenRgb(d, s, r); break;
    case SCREEN_RGB_O: BlitScreenRgbWithOpacity(d, s, r, o); break;
    case COLOR_KEY: BlitColorKey(d, s, r, key); break;
    case COLOR_KEY_O: BlitColorKeyWithOpacity(d, s, r, key, o); break;
    default: break;
    }
}

// The colour-key routines count as not ARGB here, so BlendOnePixel and the padded-row test give
// them a 24-bit source like the RGB blends.
bool IsArgb(Routine r) { return r <= SCREEN_ARGB_O; }

// Wraps each value in a 1 x 1 surface and blits the whole of it. The default key 0x123456 matches
// no source in the table except the keyed cases, which use it on purpose.
uint32_t BlendOnePixel(Routine routine, uint32_t destination, uint32_t source, int32_t opacity,
                       uint32_t key = 0x123456)
{
    auto d = MakeSurface(1, 1, ISurface::PIXEL_BITS_32, destination);
    auto s = MakeSurface(1, 1, IsArgb(routine) ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_24,
                         source);
    const CRect one(0, 0, 1, 1);
    RunRoutine(routine, *d, *s, CBlitRect(one, one, nullptr, nullptr), opacity, key);
    return PixelAt(*d, 0, 0);
}

struct BlendCase {
    Routine routine;
    uint32_t destination, source;
    int32_t opacity;
    uint32_t expected;
    const char* why;
};

// Destination and source pixels are 0xAARRGGBB; each channel is worked out on its own.
TEST(PixelOperations, BlendTable)
{
    // Worked check for NORMAL_ARGB with source alpha 0x90 = 144: each channel is d + ((s - d) *
    // 144 >> 8), so red is 60 + (195 * 144 >> 8) = 169 (0xA9), green is 128 + (-96 * 144 >> 8) =
    // 128 - 54 = 74 (0x4A), blue is 240 - 81 = 159 (0x9F), and the destination alpha 0x7F stays.
    const uint32_t D = 0x7F3C80F0, S = 0x90FF2060;
    // More traces with the same alpha 144: ADD_ARGB adds s * 144 >> 8, so red is 60 + 143 = 203
    // (0xCB) and blue 240 + 54 saturates. MULTIPLY_ARGB first forms d * s >> 8 (blue 240 * 96 >> 8
    // = 90) and then blends toward it: 240 + (-150 * 144 >> 8) = 155 (0x9B). The RGB blends use no
    // alpha: MULTIPLY_RGB gives 59, 16, 90, and SCREEN_RGB, which is d + s - (d * s >> 8)
    // saturated, gives 255, 144, 246.
    const BlendCase cases[] = {
        {NORMAL_ARGB, D, S, 255, 0x7FA94A9F, "mixed channels"},
        {NORMAL_ARGB, 0xFF000000, 0xFFFFFFFF, 255, 0xFFFEFEFE, "opaque white over black: 254"},
        {NORMAL_ARGB, 0xFF808080, 0xFF7F7F7F, 255, 0xFF7F7F7F, "negative shift rounds down"},
        {NORMAL_ARGB_O, D, S, 100, 0x7F666ACF, "mixed channels"},
        {ADD_ARGB, D, S, 255, 0x7FCB92FF, "blue saturates"},
        {ADD_ARGB, 0x00FFFFFF, 0xFFFFFFFF, 255, 0x00FFFFFF, "never above 255"},
        {ADD_ARGB_O, D, S, 100, 0x7F7386FF, "mixed channels"},
        {MULTIPLY_ARGB, D, S, 255, 0x7F3B419B, "mixed channels"},
        {MULTIPLY_ARGB_O, D, S, 100, 0x7F3B67CF, "mixed channels"},
        {SCREEN_ARGB, D, S, 255, 0x7FAA89F4, "mixed channels"},
        {SCREEN_ARGB_O, D, S, 100, 0x7F6783F2, "mixed channels"},
        {NORMAL_RGB, D, S, 255, 0x90FF2060, "row copy, fourth byte included"},
        {NORMAL_RGB, 0xFF000000, 0x00FFFFFF, 255, 0x00FFFFFF, "24-bit white stays 255"},
        {NORMAL_RGB_O, D, S, 100, 0x7F885AB7, "mixed channels"},
        {ADD_RGB, D, S, 255, 0x7FFFA0FF, "saturates"},
        {ADD_RGB_O, D, S, 100, 0x7F9F8CFF, "mixed channels"},
        {MULTIPLY_RGB, D, S, 255, 0x7F3B105A, "mixed channels"},
        {MULTIPLY_RGB, 0x11FF8001, 0x00FFFFFF, 255, 0x11FE7F00, "white darkens by one: D - 1"},
        {MULTIPLY_RGB, 0x11FF8001, 0x00000000, 255, 0x11000000, "black gives 0"},
        {MULTIPLY_RGB_O, D, S, 100, 0x7F3B54B4, "mixed channels"},
        {SCREEN_RGB, D, S, 255, 0x7FFF90F6, "mixed channels"},
        {SCREEN_RGB, 0x00FFFFFF, 0x00FFFFFF, 255, 0x00FFFFFF, "sat(256) = 255"},
        {SCREEN_RGB_O, D, S, 100, 0x7F8886F3, "mixed channels"},
        {COLOR_KEY, D, S, 255, 0x7FFF2060, "colour copied, destination alpha kept"},
        {COLOR_KEY, D, 0x00123456, 255, D, "keyed pixel left out"},
        {COLOR_KEY, D, 0xFF123456, 255, D, "key ignores the source's top byte"},
        {COLOR_KEY_O, D, S, 100, 0x7F885AB7, "mixed channels"},
        {COLOR_KEY_O, D, 0x80123456, 100, D, "keyed pixel left out"},
    };
    for (const BlendCase& c : cases) {
        // Each trace names the routine and its reason, because several rows share the same
        // routine.
        SCOPED_TRACE(std::string(kRoutineNames[c.routine]) + ": " + c.why);
        // The value is computed a second time only for the failure message, printed in hexadecimal
        // to match the table.
        EXPECT_EQ(c.expected, BlendOnePixel(c.routine, c.destination, c.source, c.opacity))
            << std::hex << BlendOnePixel(c.routine, c.destination, c.source, c.opacity);
    }
}

TEST(PixelOperations, TransparentSourceLeavesEveryArgbRoutineAlone)
{
    // A source alpha of 0 must leave the destination unchanged, whatever the colour and whichever
    // mode. Odd values are the opacity variants and get 77; the others get 255.
    for (int r = NORMAL_ARGB; r <= SCREEN_ARGB_O; ++r) {
        SCOPED_TRACE(kRoutineNames[r]);
        const int32_t o = r % 2 ? 77 : 255;
        EXPECT_EQ(0x7F3C80F0u, BlendOnePixel(Routine(r), 0x7F3C80F0, 0x00FFFFFF, o));
        EXPECT_EQ(0x7F3C80F0u, BlendOnePixel(Routine(r), 0x7F3C80F0, 0x00000000, o));
    }
}

TEST(PixelOperations, OnlyTheRowCopyWritesTheDestinationsFourthByte)
{
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        SCOPED_TRACE(kRoutineNames[r]);
        // The destination alpha 0x33 and the source top byte 0xC0 are told apart by the result's
        // top byte. Of all routines, only NORMAL_RGB, the plain row copy, carries the source byte
        // over.
        const uint32_t out = BlendOnePixel(Routine(r), 0x33000000, 0xC0A0B0D0, 128);
        EXPECT_EQ(r == NORMAL_RGB ? 0xC0u : 0x33u, out >> 24);
    }
}

TEST(PixelOperations, OpacityOutsideByteRangeIsClamped)
{
    // An unclamped 300 would push the channel past 255 and wrap.
    EXPECT_EQ(BlendOnePixel(NORMAL_RGB_O, 0, 0x00FFFFFF, 255),
              BlendOnePixel(NORMAL_RGB_O, 0, 0x00FFFFFF, 300));
    // -5 is taken as opacity 0, so even a fully opaque white source leaves the destination as it
    // was.
    EXPECT_EQ(0x00102030u, BlendOnePixel(NORMAL_ARGB_O, 0x00102030, 0xFFFFFFFF, -5));
}

// Every routine copies exactly the clipped rectangle, row by row through GetLine, and never
// writes outside a row.
TEST(PixelOperations, BlitsStayInsideTheRectangleOnPaddedRows)
{
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        SCOPED_TRACE(kRoutineNames[r]);
        // Fresh padded surfaces for every routine, so guard damage or a stray write is traced to
        // one routine.
        CPaddedSurface d(6, 5, ISurface::PIXEL_BITS_32);
        d.Fill(0xFF101010);
        CPaddedSurface s(4, 4, IsArgb(Routine(r)) ? ISurface::PIXEL_BITS_32
                                                  : ISurface::PIXEL_BITS_24);
        s.Fill(0xFFF0F0F0);
        SetPixel(s, 1, 1, 0xFF00FF00);  // the source's (1, 1) lands on (4, 3)
        // Placement at (3, 2) overhangs the destination's right edge by one column.
        const CBlitRect rect(CRect(3, 2, 4, 4), CRect(0, 0, 6, 5), nullptr, nullptr);
        // Clipped to 3 x 3 at (3, 2): destination columns 3..5 and rows 2..4, taken from source
        // columns and rows 0..2.
        ASSERT_TRUE(rect.valid);
        // Opacity 200 and key 0 keep every routine drawing, because no source pixel here is black
        // and the colour-key routines therefore copy all of them.
        RunRoutine(Routine(r), d, s, rect, 200, 0x000000);
        EXPECT_TRUE(d.GuardsIntact());
        EXPECT_TRUE(s.GuardsIntact());
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // Everything inside the clipped rectangle must differ from the fill and everything
                // outside must match it. The test relies on every mode turning 0xFF101010 into
                // another value with these sources.
                const bool inside = x >= 3 && y >= 2;
                EXPECT_EQ(!inside, PixelAt(d, x, y) == 0xFF101010u) << x << "," << y;
            }
        // (4, 3) comes from the green source pixel (1, 1) and (3, 2) from source (0, 0); equal
        // values would mean the source offset was ignored.
        EXPECT_NE(PixelAt(d, 4, 3), PixelAt(d, 3, 2)) << "source offset not honoured";
    }
}

TEST(PixelOperations, MismatchedFormatsDrawNothing)
{
    const CRect one(0, 0, 2, 2);
    // One valid 2 x 2 rectangle serves every call, so only the formats can make a routine refuse.
    const CBlitRect rect(one, one, nullptr, nullptr);
    // An 8-bit destination would take four bytes per pixel into one-byte rows.
    CPaddedSurface grey(2, 2, ISurface::PIXEL_BITS_8);
    auto colour = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0xFFFFFFFF);
    for (int r = 0; r < ROUTINE_COUNT; ++r) {
        SCOPED_TRACE(kRoutineNames[r]);
        RunRoutine(Routine(r), grey, *colour, rect, 100, 0x123456);
        // The grey destination was never filled, so a zero after the call, with the guards intact,
        // means the routine wrote nothing.
        EXPECT_EQ(0u, PixelAt(grey, 1, 1));
        EXPECT_TRUE(grey.GuardsIntact());
    }
    // An 8-bit source in a blend routine is not read as 4-byte pixels.
    CPaddedSurface target(2, 2, ISurface::PIXEL_BITS_32);
    CPaddedSurface mask(2, 2, ISurface::PIXEL_BITS_8);
    mask.Fill(0xFF);
    // The loop stops at SCREEN_RGB_O because the colour-key routines do accept 8-bit sources, as
    // the next test shows.
    for (int r = NORMAL_ARGB; r <= SCREEN_RGB_O; ++r) {
        SCOPED_TRACE(kRoutineNames[r]);
        RunRoutine(Routine(r), target, mask, rect, 100, 0);
        EXPECT_EQ(0u, PixelAt(target, 1, 1));
    }
    // A rectangle made for larger surfaces is refused rather than trusted.
    const CBlitRect tooBig(CRect(0, 0, 8, 8), CRect(0, 0, 8, 8), nullptr, nullptr);
    BlitNormalArgb(target, *colour, tooBig);
    EXPECT_TRUE(target.GuardsIntact());
    EXPECT_EQ(0u, PixelAt(target, 1, 1));
}

// Colour key with an 8-bit image: one byte per pixel, read as grey.
TEST(PixelOperations, ColorKeyReadsEightBitSourceAsGrey)
{
    CPaddedSurface grey(3, 1, ISurface::PIXEL_BITS_8);
    SetPixel(grey, 0, 0, 0x40);
    SetPixel(grey, 1, 0, 0x00);  // keyed: black
    SetPixel(grey, 2, 0, 0xFF);
    auto d = MakeSurface(3, 1, ISurface::PIXEL_BITS_32, 0x80102030);
    const CRect row(0, 0, 3, 1);
    const CBlitRect rect(row, row, nullptr, nullptr);
    // Key 0 leaves out the black pixel. The other greys are spread to all three colour bytes, and
    // the destination's alpha 0x80 stays.
    BlitColorKey(*d, grey, rect, 0x000000);
    EXPECT_EQ(0x80404040u, PixelAt(*d, 0, 0));
    EXPECT_EQ(0x80102030u, PixelAt(*d, 1, 0));
    EXPECT_EQ(0x80FFFFFFu, PixelAt(*d, 2, 0));
    EXPECT_TRUE(grey.GuardsIntact());

    d->Fill(0x80000000);
    // Key 0x404040 now matches the grey 0x40 pixel, so that pixel is left out, while the 0xFF
    // pixel blends over black at opacity 128.
    BlitColorKeyWithOpacity(*d, grey, rect, 0x404040, 128);
    EXPECT_EQ(0x80000000u, PixelAt(*d, 0, 0));  // keyed
    EXPECT_EQ(0x807F7F7Fu, PixelAt(*d, 2, 0));  // 0 + (255 * 128 >> 8)
}

// ---- tiling ----

TEST(TileSurface, RepeatsColumnsAndRows)
{
    // Each source pixel holds y * 10 + x, so the tiled value shows which source column and row
    // reached each destination pixel.
    auto source = MakeSurface(3, 2, ISurface::PIXEL_BITS_32, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            SetPixel(*source, x, y, uint32_t(y * 10 + x));
    CPaddedSurface d(7, 5, ISurface::PIXEL_BITS_32);
    TileSurface(d, *source);
    // Destination column x takes source column x % 3, and row y takes row y % 2; at 7 x 5 the last
    // tile is partial in both directions.
    const int columns[7] = {0, 1, 2, 0, 1, 2, 0};
    const int rows[5] = {0, 1, 0, 1, 0};
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(uint32_t(rows[y] * 10 + columns[x]), PixelAt(d, x, y)) << x << "," << y;
    EXPECT_TRUE(d.GuardsIntact());
}

TEST(TileSurface, EmptySourceOrMixedFormatsStayInBounds)
{
    CPaddedSurface d(5, 3, ISurface::PIXEL_BITS_8);
    d.Fill(0x77);
    CSurface empty;
    TileSurface(d, empty);
    // An empty source leaves the destination's 0x77 fill in place.
    EXPECT_EQ(0x77u, PixelAt(d, 4, 2));

    // Bytes are copied as they are: a 4-byte source fills an 8-bit row with its bytes.
    auto colour = MakeSurface(1, 1, ISurface::PIXEL_BITS_32, 0x44332211);
    TileSurface(d, *colour);
    // Each 5-byte 8-bit row receives 11 22 33 44 11, and every row starts again from the source's
    // first byte, so (4, 2) reads 0x11 too.
    EXPECT_EQ(0x11u, PixelAt(d, 0, 0));
    EXPECT_EQ(0x44u, PixelAt(d, 3, 0));
    EXPECT_EQ(0x11u, PixelAt(d, 4, 2));
    EXPECT_TRUE(d.GuardsIntact());
}

// ---- bilinear scaling ----

// Hard edges of every byte value, so that any mixing of neighbours shows.
std::shared_ptr<CSurface> Checkerboard(int32_t width, int32_t height)
{
    // Squares with odd x + y are white, and even ones get x * 0x01020304 + y * 0x10203040, which
    // wraps in 32 bits, so neighbouring pixels always differ sharply.
    auto surface = MakeSurface(width, height, ISurface::PIXEL_BITS_32, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetPixel(*surface, x, y, (x + y) % 2 ? 0xFFFFFFFFu : uint32_t(x * 0x01020304 + y * 0x10203040));
    return surface;
}

struct UnscaledCase {
    const char* name;
    float sourceX, sourceY, sourceWidth, sourceHeight;
    float destinationX, destinationY;
};

TEST(ScaleSurfaceBilinear, UnscaledRegionsAreCopiedExactly)
{
    // Each case passes equal source and destination sizes, so no scaling happens. The source is at
    // least 9 x 7 and grows to fit the wide case.
    const UnscaledCase cases[] = {
        {"whole surface", 0, 0, 9, 7, 0, 0},
        {"inner region", 2, 1, 5, 4, 0, 0},
        {"inner region moved", 3, 2, 4, 4, 4, 3},
        {"wide surface", 0, 0, 640, 2, 0, 0},
    };
    for (const UnscaledCase& c : cases) {
        const int32_t w = int32_t(c.sourceWidth);
        const int32_t h = int32_t(c.sourceHeight);
        const int32_t dx = int32_t(c.destinationX);
        const int32_t dy = int32_t(c.destinationY);
        auto source = Checkerboard(std::max(9, w), std::max(7, h));
        // The destination is one column wider than the region and filled with 0x12345678, so a
        // write past the copy's right end shows up.
        auto d = MakeSurface(dx + w + 1, dy + h, ISurface::PIXEL_BITS_32, 0x12345678);
        ScaleSurfaceBilinear(c.sourceX, c.sourceY, c.sourceWidth, c.sourceHeight, c.destinationX,
                             c.destinationY, w, h, source.get(), d.get());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(PixelAt(*source, int32_t(c.sourceX) + x, int32_t(c.sourceY) + y),
                          PixelAt(*d, dx + x, dy + y))
                    << c.name << " at " << x << "," << y;
        EXPECT_EQ(0x12345678u, PixelAt(*d, dx + w, dy)) << c.name;
    }
}

TEST(ScaleSurfaceBilinear, ScalingOneWayKeepsTheOtherExact)
{
    // 9 x 7 to 18 x 7: rows are not mixed, and every even column is a source column.
    auto source = Checkerboard(9, 7);
    auto d = MakeSurface(18, 7, ISurface::PIXEL_BITS_32, 0);
    // Across, the step is 9 * 65536 / 18 = 32768, half a pixel, so destination column 2x lands
    // exactly on source column x. Down, 7 to 7 steps by whole pixels.
    ScaleSurfaceBilinear(0, 0, 9, 7, 0, 0, 18, 7, source.get(), d.get());
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            ASSERT_EQ(PixelAt(*source, x, y), PixelAt(*d, 2 * x, y)) << x << "," << y;
}

TEST(ScaleSurfaceBilinear, EnlargesBetweenNeighbours)
{
    // Corners: (0, 0) black, (1, 0) blue 0x80, (0, 1) green 0x80, (1, 1) red 0x80, so each channel
    // sits in one corner only.
    auto source = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0);
    SetPixel(*source, 1, 0, 0x00000080);
    SetPixel(*source, 0, 1, 0x00008000);
    SetPixel(*source, 1, 1, 0x00800000);
    auto d = MakeSurface(4, 4, ISurface::PIXEL_BITS_32, 0);
    ScaleSurfaceBilinear(0, 0, 2, 2, 0, 0, 4, 4, source.get(), d.get());
    // step = 2 * 65536 / 4 = 32768: (1, 1) lies half-way between all four, weight 128 each way.
    const uint32_t p = PixelAt(*d, 1, 1);
    EXPECT_EQ(32u, p & 0xFF);          // top 64, bottom 0: 64 + (-8192 >> 8)
    EXPECT_EQ(32u, (p >> 8) & 0xFF);   // top 0, bottom 128 + (-16384 >> 8) = 64: 64 * 128 >> 8
    EXPECT_EQ(32u, (p >> 16) & 0xFF);  // top 0, bottom 64: 64 * 128 >> 8
    // Destination column 2 is source position 2 * 32768 = 1.0, exactly the blue pixel, with no
    // mixing.
    EXPECT_EQ(0x00000080u, PixelAt(*d, 2, 0));
    // From column and row 2 on, x0 = y0 = 1 is the last pixel: both neighbours are the edge.
    EXPECT_EQ(0x00800000u, PixelAt(*d, 2, 2));
    EXPECT_EQ(0x00800000u, PixelAt(*d, 3, 3));
}

TEST(ScaleSurfaceBilinear, ReductionHalvesUntilRatioIsAtLeastHalf)
{
    auto source = MakeSurface(800, 600, ISurface::PIXEL_BITS_32, 0);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            SetPixel(*source, x, y, uint32_t((x * 7 + y * 13) & 0xFF) * 0x01010101u ^ uint32_t(x));
    auto direct = MakeSurface(160, 120, ISurface::PIXEL_BITS_32, 0);
    // The direct call must equal an explicit chain: 160 / 800 = 0.2 is below half, so halve to 400
    // (0.4, still below), halve to 200 (0.8), and then scale the rest of the way.
    ScaleSurfaceBilinear(0, 0, 800, 600, 0, 0, 160, 120, source.get(), direct.get());

    // The same by hand: 800x600 -> 400x300 -> 200x150 -> 160x120.
    auto half = MakeSurface(400, 300, ISurface::PIXEL_BITS_32, 0);
    auto quarter = MakeSurface(200, 150, ISurface::PIXEL_BITS_32, 0);
    auto byHand = MakeSurface(160, 120, ISurface::PIXEL_BITS_32, 0);
    ScaleSurfaceBilinear(0, 0, 800, 600, 0, 0, 400, 300, source.get(), half.get());
    ScaleSurfaceBilinear(0, 0, 400, 300, 0, 0, 200, 150, half.get(), quarter.get());
    ScaleSurfaceBilinear(0, 0, 200, 150, 0, 0, 160, 120, quarter.get(), byHand.get());
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            ASSERT_EQ(PixelAt(*byHand, x, y), PixelAt(*direct, x, y)) << x << "," << y;
}

TEST(ScaleSurfaceBilinear, ClampsSourceAndDestination)
{
    // Three pixels are 0x11111111 and only (1, 1) is 0x22222222, so clamping to the wrong corner
    // shows.
    auto source = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0x11111111);
    SetPixel(*source, 1, 1, 0x22222222);
    CPaddedSurface d(4, 4, ISurface::PIXEL_BITS_32);
    d.Fill(0xABABABAB);
    // A source region left of and above the surface reads its corner pixel.
    ScaleSurfaceBilinear(-8, -8, 2, 2, 0, 0, 2, 2, source.get(), &d);
    EXPECT_EQ(0x11111111u, PixelAt(d, 0, 0));
    // Far beyond the right and bottom: the opposite corner.
    ScaleSurfaceBilinear(50, 50, 2, 2, 2, 2, 2, 2, source.get(), &d);
    EXPECT_EQ(0x22222222u, PixelAt(d, 3, 3));
    // A destination region hanging over every edge writes only what lies inside.
    d.Fill(0xABABABAB);
    // Destination (-3, -3) at 10 x 10 covers all 4 x 4 pixels and more; both corners must be
    // written and the guards left unharmed.
    ScaleSurfaceBilinear(0, 0, 2, 2, -3, -3, 10, 10, source.get(), &d);
    EXPECT_TRUE(d.GuardsIntact());
    EXPECT_NE(0xABABABABu, PixelAt(d, 0, 0));
    EXPECT_NE(0xABABABABu, PixelAt(d, 3, 3));
    // Entirely below and to the right of the destination: nothing can be drawn, and nothing may be
    // written out of range.
    ScaleSurfaceBilinear(0, 0, 2, 2, 100, 100, 10, 10, source.get(), &d);
    EXPECT_TRUE(d.GuardsIntact());
}

TEST(ScaleSurfaceBilinear, DegenerateArgumentsDoNothing)
{
    auto source = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0xFFFFFFFF);
    auto grey = MakeSurface(2, 2, ISurface::PIXEL_BITS_8, 0xFF);
    auto d = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0);
    const float nan = std::nanf("");
    // Each call below is unusable on its own: zero source width, zero destination width, negative
    // source height, NaN position, a destination X too large to convert, an 8-bit source, and a
    // null source. d starts zero, so a zero at the end shows that none of them drew.
    ScaleSurfaceBilinear(0, 0, 0, 2, 0, 0, 2, 2, source.get(), d.get());
    ScaleSurfaceBilinear(0, 0, 2, 2, 0, 0, 0, 2, source.get(), d.get());
    ScaleSurfaceBilinear(0, 0, 2, -1, 0, 0, 2, 2, source.get(), d.get());
    ScaleSurfaceBilinear(nan, 0, 2, 2, 0, 0, 2, 2, source.get(), d.get());
    ScaleSurfaceBilinear(0, 0, 2, 2, 1e30f, 0, 2, 2, source.get(), d.get());
    ScaleSurfaceBilinear(0, 0, 2, 2, 0, 0, 2, 2, grey.get(), d.get());
    ScaleSurfaceBilinear(0, 0, 2, 2, 0, 0, 2, 2, nullptr, d.get());
    EXPECT_EQ(0u, PixelAt(*d, 1, 1));
}

// ---- polygons ----

TEST(TransformRectToPolygon, MapsCornersAndClosesTheRing)
{
    // CRect(0, 0, 10, 10) has its right and bottom at 9, so the corners run from (0, 0) to (9, 9),
    // and the ring repeats the first point to close, giving five points.
    const FloatPolygon identity = TransformRectToPolygon(CRect(0, 0, 10, 10), CMatrix2D());
    const float expected[5][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}};
    ASSERT_EQ(5u, identity.outer().size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i][0], identity.outer()[i].x());
        EXPECT_EQ(expected[i][1], identity.outer()[i].y());
    }
    // The corners are inclusive, so the area is 9 x 9 = 81 rather than 100.
    EXPECT_FLOAT_EQ(81.0f, boost::geometry::area(identity));  // correctly oriented ring

    CMatrix2D m;
    m.Translate(100, 50);
    m.Rotate(3.14159265f / 2);  // (x, y) -> (100 - y, 50 + x)
    const FloatPolygon turned = TransformRectToPolygon(CRect(2, 3, 4, 5), m);
    // Corners (2, 3), (5, 3), (5, 7) and (2, 7) map to (97, 52), (97, 55), (93, 55) and (93, 52).
    // FLOAT_EQ allows for the rounding from the inexact angle.
    const float mapped[5][2] = {{97, 52}, {97, 55}, {93, 55}, {93, 52}, {97, 52}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(mapped[i][0], turned.outer()[i].x());
        EXPECT_FLOAT_EQ(mapped[i][1], turned.outer()[i].y());
    }
}

} // namespace
} // namespace vordane

namespace vordane {
namespace {

// Every pixel its own value: the column in the low byte, the row in the next.
std::shared_ptr<CSurface> Distinct(int32_t width, int32_t height)
{
    // The top bytes 0xC35A are constant, so no pixel equals the 0x12345678 or 0xABABABAB fills the
    // tests use.
    auto surface = MakeSurface(width, height, ISurface::PIXEL_BITS_32, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetPixel(*surface, x, y, 0xC35A0000u | uint32_t(y) << 8 | uint32_t(x));
    return surface;
}

// ---- ScaleSurfaceNearest ----

struct NearestCase {
    const char* name;
    float sourceX, sourceY, sourceWidth, sourceHeight;
    int32_t destinationX, destinationY, destinationWidth, destinationHeight;
    // The source column of each destination column and the source row of each destination row.
    std::vector<int32_t> columns, rows;
};

TEST(ScaleSurfaceNearest, TakesTheSourcePixelOfEachSixteenSixteenStep)
{
    // Each step is a 16.16 value, sourceWidth * 65536 / destinationWidth, truncated. Five to three
    // gives 109226, so the columns are 0, 109226 >> 16 = 1 and 218452 >> 16 = 3. A region at 7 in
    // a 9-wide source reads columns 7..10, which clamp to 8; a region at -2 reads -2..1, which
    // clamp to 0.
    const NearestCase cases[] = {
        {"unscaled: every pixel its own", 0, 0, 9, 7, 0, 0, 9, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6}},
        {"doubled", 0, 0, 3, 2, 0, 0, 6, 4, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1}},
        {"halved without mixing", 0, 0, 8, 4, 0, 0, 4, 2, {0, 2, 4, 6}, {0, 2}},
        {"five to three", 0, 0, 5, 3, 0, 0, 3, 3, {0, 1, 3}, {0, 1, 2}},
        {"inner region placed inside", 2, 1, 4, 3, 1, 2, 4, 3, {2, 3, 4, 5}, {1, 2, 3}},
        {"region beyond the surface repeats its edge", 7, 5, 4, 4, 0, 0, 4, 4, {7, 8, 8, 8}, {5, 6, 6, 6}},
        {"region before the surface repeats its edge", -2, 0, 4, 1, 0, 0, 4, 1, {0, 0, 0, 1}, {0}},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Distinct(9, 7);
        // One extra column and row keep the fill, so a write past the region's right or bottom
        // edge is caught.
        auto d = MakeSurface(c.destinationX + c.destinationWidth + 1, c.destinationY + c.destinationHeight + 1,
                             ISurface::PIXEL_BITS_32, 0x12345678);
        ScaleSurfaceNearest(c.sourceX, c.sourceY, c.sourceWidth, c.sourceHeight, float(c.destinationX),
                            float(c.destinationY), c.destinationWidth, c.destinationHeight, source.get(), d.get());
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t k = 0; k < c.columns.size(); ++k)
                ASSERT_EQ(PixelAt(*source, c.columns[k], c.rows[r]),
                          PixelAt(*d, c.destinationX + int32_t(k), c.destinationY + int32_t(r)))
                    << k << "," << r;
        EXPECT_EQ(0x12345678u, PixelAt(*d, c.destinationX + c.destinationWidth, c.destinationY));
        EXPECT_EQ(0x12345678u, PixelAt(*d, c.destinationX, c.destinationY + c.destinationHeight));
    }
}

TEST(ScaleSurfaceNearest, WritesOnlyInsideTheDestinationAndIgnoresDegenerateArguments)
{
    auto source = Distinct(4, 4);
    CPaddedSurface d(4, 4, ISurface::PIXEL_BITS_32);
    d.Fill(0xABABABAB);
    // Doubled and hanging over every edge: destination (0, 0) is column 3 and row 2 of the region.
    ScaleSurfaceNearest(0, 0, 4, 4, -3, -2, 8, 8, source.get(), &d);
    EXPECT_TRUE(d.GuardsIntact());
    // Region column 3, row 2 halves to source (1, 1); destination (3, 3) is region (6, 5), which
    // halves to source (3, 2).
    EXPECT_EQ(PixelAt(*source, 1, 1), PixelAt(d, 0, 0));
    EXPECT_EQ(PixelAt(*source, 3, 2), PixelAt(d, 3, 3));
    // Far outside the destination: nothing is drawn, and the guards must hold.
    ScaleSurfaceNearest(0, 0, 4, 4, 100, -100, 10, 10, source.get(), &d);
    EXPECT_TRUE(d.GuardsIntact());

    auto grey = MakeSurface(2, 2, ISurface::PIXEL_BITS_8, 0xFF);
    auto clean = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0);
    // Each call below is unusable on its own: zero source width, negative destination height, NaN
    // source X, a destination Y too large to convert, an 8-bit source, and a null destination.
    // clean must stay zero.
    ScaleSurfaceNearest(0, 0, 0, 2, 0, 0, 2, 2, source.get(), clean.get());
    ScaleSurfaceNearest(0, 0, 2, 2, 0, 0, 2, -1, source.get(), clean.get());
    ScaleSurfaceNearest(std::nanf(""), 0, 2, 2, 0, 0, 2, 2, source.get(), clean.get());
    ScaleSurfaceNearest(0, 0, 2, 2, 0, 1e30f, 2, 2, source.get(), clean.get());
    ScaleSurfaceNearest(0, 0, 2, 2, 0, 0, 2, 2, grey.get(), clean.get());
    ScaleSurfaceNearest(0, 0, 2, 2, 0, 0, 2, 2, source.get(), nullptr);
    EXPECT_EQ(0u, PixelAt(*clean, 0, 0));
    EXPECT_EQ(0u, PixelAt(*clean, 1, 1));
}

// ---- RotateSurfaceNearest, RotateSurfaceBilinear ----

typedef void (*RotateRoutine)(ISurface&, ISurface&, float);

struct RotateRoutineCase {
    const char* name;
    RotateRoutine rotate;
};

// Both rotations share one signature, so each rotation test runs once per entry.
const RotateRoutineCase kRotateRoutines[] = {
    {"nearest", RotateSurfaceNearest},
    {"bilinear", RotateSurfaceBilinear},
};

// A 3 x 2 source whose pixels are told apart by their value.
std::shared_ptr<CSurface> Letters()
{
    // Values 0x80000010 to 0x80000060 in reading order, named a to f in the next test.
    auto source = MakeSurface(3, 2, ISurface::PIXEL_BITS_32, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            SetPixel(*source, x, y, 0x80000000u | uint32_t(0x10 * (y * 3 + x + 1)));
    return source;
}

TEST(RotateSurface, QuarterTurnsMovePixelsExactly)
{
    // The source a b c / d e f, turned clockwise on the screen.
    const uint32_t a = 0x80000010, b = 0x80000020, c = 0x80000030, d = 0x80000040, e = 0x80000050, f = 0x80000060;
    struct Case {
        float degrees;
        int32_t width, height;
        std::vector<uint32_t> pixels; // row by row
    };
    // Quarter turns swap width and height; 360 and 450 wrap to 0 and 90, and -90 gives the same
    // result as 270. At 90 the first output row reads d then a, which is the source's first column
    // from the bottom up.
    const Case cases[] = {
        {0, 3, 2, {a, b, c, d, e, f}},   {90, 2, 3, {d, a, e, b, f, c}},  {180, 3, 2, {f, e, d, c, b, a}},
        {270, 2, 3, {c, f, b, e, a, d}}, {360, 3, 2, {a, b, c, d, e, f}}, {-90, 2, 3, {c, f, b, e, a, d}},
        {450, 2, 3, {d, a, e, b, f, c}},
    };
    for (const RotateRoutineCase& routine : kRotateRoutines) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(routine.name) + " " + std::to_string(k.degrees));
            auto source = Letters();
            // Filled with 0xDEADBEEF so that every output pixel must be written.
            auto out = MakeSurface(k.width, k.height, ISurface::PIXEL_BITS_32, 0xDEADBEEF);
            routine.rotate(*source, *out, k.degrees);
            for (int32_t y = 0; y < k.height; ++y)
                for (int32_t x = 0; x < k.width; ++x)
                    EXPECT_EQ(k.pixels[size_t(y * k.width + x)], PixelAt(*out, x, y)) << x << "," << y;
        }
    }
}

TEST(RotateSurface, PixelsOutsideTheSourceBecomeZero)
{
    for (const RotateRoutineCase& routine : kRotateRoutines) {
        SCOPED_TRACE(routine.name);
        // Centred in a larger destination: a frame of zeros around the source.
        auto source = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0xFF336699);
        CPaddedSurface out(4, 4, ISurface::PIXEL_BITS_32);
        out.Fill(0xDEADBEEF);
        // At angle 0 a 2 x 2 source sits at (1, 1)..(2, 2) of the 4 x 4 output, and every other
        // pixel turns zero, replacing the fill.
        routine.rotate(*source, out, 0);
        EXPECT_TRUE(out.GuardsIntact());
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                EXPECT_EQ(inside ? 0xFF336699u : 0u, PixelAt(out, x, y)) << x << "," << y;
            }

        // An eighth turn swings the corners of a square out of the source.
        auto square = MakeSurface(4, 4, ISurface::PIXEL_BITS_32, 0xFFFFFFFF);
        auto turned = MakeSurface(4, 4, ISurface::PIXEL_BITS_32, 0xDEADBEEF);
        // At 45 degrees the four corner pixels of the 4 x 4 output sample outside the square,
        // while the central ones stay inside.
        routine.rotate(*square, *turned, 45);
        EXPECT_EQ(0u, PixelAt(*turned, 0, 0));
        EXPECT_EQ(0u, PixelAt(*turned, 3, 0));
        EXPECT_EQ(0u, PixelAt(*turned, 0, 3));
        EXPECT_EQ(0u, PixelAt(*turned, 3, 3));
        EXPECT_EQ(0xFFFFFFFFu, PixelAt(*turned, 1, 1));
        EXPECT_EQ(0xFFFFFFFFu, PixelAt(*turned, 2, 2));
    }
}

TEST(RotateSurface, BilinearMixesTheNeighboursAndNearestTakesOne)
{
    // A 2-pixel row centred in 3 pixels: the middle one samples half-way between the two, the first
    // samples the left half of pixel 0 (its missing left neighbour stands in as pixel 0 itself),
    // the last falls outside.
    auto source = MakeSurface(2, 1, ISurface::PIXEL_BITS_32, 0);
    SetPixel(*source, 0, 0, 0x40102030);
    SetPixel(*source, 1, 0, 0xC0F0A090);
    struct Case {
        RotateRoutine rotate;
        uint32_t expected[3];
    };
    const Case cases[] = {
        {RotateSurfaceNearest, {0x40102030, 0xC0F0A090, 0}},
        // Each byte on its own: 0x40 + ((0xC0 - 0x40) * 128 >> 8) = 0x80, and so on.
        {RotateSurfaceBilinear, {0x40102030, 0x80806060, 0}},
    };
    for (const Case& c : cases) {
        // The fill in the third pixel must become 0, because that pixel lies outside the source.
        auto out = MakeSurface(3, 1, ISurface::PIXEL_BITS_32, 0xDEADBEEF);
        c.rotate(*source, *out, 0);
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(c.expected[x], PixelAt(*out, x, 0)) << x;
    }
}

TEST(RotateSurface, UnusableSurfacesOrAnglesChangeNothing)
{
    for (const RotateRoutineCase& routine : kRotateRoutines) {
        SCOPED_TRACE(routine.name);
        auto colour = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0xFFFFFFFF);
        auto grey = MakeSurface(2, 2, ISurface::PIXEL_BITS_8, 0x7F);
        auto empty = std::make_shared<CSurface>();
        auto out = MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0x12345678);
        // A grey source, a grey destination, an empty source, a NaN angle and an infinite angle
        // each refuse, so out keeps 0x12345678 and the grey surface keeps 0x7F.
        routine.rotate(*grey, *out, 0);
        routine.rotate(*colour, *grey, 0);
        routine.rotate(*empty, *out, 0);
        routine.rotate(*colour, *out, std::nanf(""));
        routine.rotate(*colour, *out, INFINITY);
        EXPECT_EQ(0x12345678u, PixelAt(*out, 0, 0));
        EXPECT_EQ(0x7Fu, PixelAt(*grey, 1, 1));
    }
}

// ---- CopySurfaceRect, ApplyAlphaMask, ReadPixel32 ----

TEST(CopySurfaceRect, CopiesWholePixelsOnlyWhenTheRectangleFits)
{
    struct Case {
        const char* name;
        CPoint position;
        CRect rectangle;
        bool copies;
    };
    // The rectangle's right and bottom are inclusive, so "to the corner" fills columns 2..5 and
    // rows 2..4 of the 6 x 5 destination exactly. Position 3 with width 4 would need column 6, and
    // then nothing is copied at all rather than a clipped part.
    const Case cases[] = {
        {"inside", CPoint(1, 2), CRect(3, 1, 3, 2), true},
        {"to the corner", CPoint(2, 2), CRect(0, 0, 4, 3), true},
        {"over the destination's right edge", CPoint(3, 0), CRect(0, 0, 4, 1), false},
        {"below the destination", CPoint(0, 4), CRect(0, 0, 1, 2), false},
        {"before the destination", CPoint(-1, 0), CRect(0, 0, 2, 2), false},
        {"past the source", CPoint(0, 0), CRect(7, 5, 3, 3), false},
        {"empty", CPoint(0, 0), CRect(0, 0, 0, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Distinct(9, 7);
        CPaddedSurface d(6, 5, ISurface::PIXEL_BITS_32);
        d.Fill(0xABABABAB);
        CopySurfaceRect(d, *source, c.position, c.rectangle);
        EXPECT_TRUE(d.GuardsIntact());
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // The source coordinate for destination (x, y) is the offset from position plus
                // the rectangle's corner. Pixels outside the rectangle, and every pixel of a
                // refused case, must keep the fill.
                const int32_t sx = x - c.position.GetX() + c.rectangle.GetX();
                const int32_t sy = y - c.position.GetY() + c.rectangle.GetY();
                const bool inRectangle = c.copies && x >= c.position.GetX() && y >= c.position.GetY() &&
                    sx <= c.rectangle.GetRight() && sy <= c.rectangle.GetBottom();
                // The fourth byte comes along.
                EXPECT_EQ(inRectangle ? PixelAt(*source, sx, sy) : 0xABABABABu, PixelAt(d, x, y)) << x << "," << y;
            }
    }
}

TEST(ApplyAlphaMask, TakesTheImageColourAndScalesItsAlphaByTheMask)
{
    // The image at the destination's coordinates, the mask one pixel further right and down.
    auto image = MakeSurface(4, 2, ISurface::PIXEL_BITS_32, 0);
    auto mask = MakeSurface(5, 3, ISurface::PIXEL_BITS_8, 0);
    struct Case {
        uint32_t image;
        uint8_t mask;
        uint32_t result;
    };
    // Alpha becomes image alpha * mask >> 8, and the colour comes from the image: 0xFF * 128 >> 8
    // = 0x7F, 0x80 * 255 >> 8 = 0x7F, 0x40 * 64 >> 8 = 0x10.
    const Case cases[] = {
        {0xFF102030, 255, 0xFE102030}, // 255 x 255 >> 8: one step short of opaque
        {0xFF405060, 128, 0x7F405060}, {0x80A0B0C0, 255, 0x7FA0B0C0}, {0xFFFFFFFF, 0, 0x00FFFFFF},
        {0x00123456, 255, 0x00123456}, {0x40000000, 64, 0x10000000},
    };
    const int32_t count = int32_t(sizeof(cases) / sizeof(cases[0]));
    for (int32_t i = 0; i < count; ++i) {
        // Case i sits at destination column i % 3 + 1, row i / 3 in the image, and one column and
        // row further on in the mask, matching the rectangle below.
        SetPixel(*image, i % 3 + 1, i / 3, cases[i].image);
        SetPixel(*mask, i % 3 + 2, i / 3 + 1, cases[i].mask);
    }
    auto d = MakeSurface(4, 2, ISurface::PIXEL_BITS_32, 0x99999999);
    // Built from empty rectangles and then filled in by hand. srcX and srcY address the mask, and
    // dstX and dstY address both the destination and the image.
    CBlitRect rect(CRect(0, 0, 0, 0), CRect(0, 0, 0, 0), nullptr, nullptr);
    rect.srcX = 2;
    rect.srcY = 1;
    rect.dstX = 1;
    rect.dstY = 0;
    rect.width = 3;
    rect.height = 2;
    rect.valid = true;
    ApplyAlphaMask(*d, *image, *mask, rect);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(cases[i].result, PixelAt(*d, i % 3 + 1, i / 3)) << i;
    // (0, 0) lies left of dstX 1 and keeps its fill.
    EXPECT_EQ(0x99999999u, PixelAt(*d, 0, 0));

    // A rectangle that does not fit all three, a mask that is not 8-bit, or an invalid rectangle
    // changes nothing.
    auto untouched = MakeSurface(4, 2, ISurface::PIXEL_BITS_32, 0x99999999);
    CBlitRect beyondMask = rect;
    // srcX 3 plus width 3 reaches column 6 of a 5-wide mask.
    beyondMask.srcX = 3;
    ApplyAlphaMask(*untouched, *image, *mask, beyondMask);
    auto smallImage = MakeSurface(3, 2, ISurface::PIXEL_BITS_32, 0);
    // The 3-wide image cannot hold dstX 1 + width 3 = 4 columns.
    ApplyAlphaMask(*untouched, *smallImage, *mask, rect);
    // The 32-bit image passed in the mask's place.
    ApplyAlphaMask(*untouched, *image, *image, rect);
    CBlitRect invalid = rect;
    invalid.valid = false;
    ApplyAlphaMask(*untouched, *image, *mask, invalid);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(0x99999999u, PixelAt(*untouched, x, y)) << x << "," << y;
}

TEST(ReadPixel32, ReadsBlueGreenRedAlphaAtAnyAddress)
{
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
    // Reads little-endian from the given address with no alignment needed: bytes 11 22 33 44 give
    // 0x44332211, and bytes + 1 starts one byte later.
    EXPECT_EQ(0x44332211u, ReadPixel32(bytes));
    EXPECT_EQ(0x55443322u, ReadPixel32(bytes + 1));
    // The second argument is a pixel index that steps four bytes, so index 1 reads bytes 55 66 77
    // 88.
    EXPECT_EQ(0x88776655u, ReadPixel32(bytes, 1));
    EXPECT_EQ(0x99887766u, ReadPixel32(bytes + 1, 1));
}

} // namespace
} // namespace vordane

namespace vordane {

// The row-by-row edits give, for every pixel of one- and four-byte surfaces of odd widths, what the
// formula of each mode gives for each byte: negative and multiply keep alpha, add saturates all four.
TEST(EditPixelsTest, EveryModeGivesEachBytesFormula)
{
    // In memory the colour's bytes are 01, 40, FF, 80, which bytes[] repeats in that order. Byte i
    // of a 4-byte pixel is therefore edited with bytes[i % 4], and an 8-bit pixel uses the low
    // byte 0x01.
    const uint32_t color = 0x80FF4001u;
    const uint32_t bytes[4] = {0x01, 0x40, 0xFF, 0x80};
    struct Case {
        PIXEL_EDIT edit;
        uint32_t (*expected)(uint32_t value, uint32_t c, bool alpha);
    };
    // Negative inverts and multiply scales by c >> 8 on each colour byte, but both leave the
    // fourth byte of a 4-byte pixel alone; add saturates every byte, the fourth included.
    const Case cases[] = {
        {PIXEL_EDIT_NEGATIVE, [](uint32_t v, uint32_t, bool alpha) { return alpha ? v : 255u - v; }},
        {PIXEL_EDIT_ADD, [](uint32_t v, uint32_t c, bool) { return std::min(255u, v + c); }},
        {PIXEL_EDIT_MULTIPLY, [](uint32_t v, uint32_t c, bool alpha) { return alpha ? v : (v * c) >> 8; }},
    };
    for (const Case& c : cases) {
        for (const ISurface::PIXEL_BITS bits : {ISurface::PIXEL_BITS_8, ISurface::PIXEL_BITS_32}) {
            // Packs the mode and the pixel size into one number so that a failure names both.
            SCOPED_TRACE(int(c.edit) * 100 + int(bits));
            CSurface surface;
            // Init returns false on success; each row is then filled through GetLine with the byte
            // pattern i * 29 + y * 71.
            ASSERT_FALSE(surface.Init(37, 5, bits, 0));
            const int32_t bpp = surface.GetBytesPerPixel();
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t i = 0; i < 37 * bpp; ++i)
                    surface.GetLine(y)[i] = uint8_t(i * 29 + y * 71);
            EditPixels(surface, c.edit, color);
            for (int32_t y = 0; y < 5; ++y) {
                for (int32_t i = 0; i < 37 * bpp; ++i) {
                    // The same pattern, recomputed and truncated to a byte, gives each byte's
                    // value before the edit.
                    const uint32_t before = uint8_t(i * 29 + y * 71);
                    // Only the fourth byte of each 4-byte pixel counts as alpha; an 8-bit surface
                    // has no alpha byte.
                    const bool alpha = bpp == 4 && i % 4 == 3;
                    ASSERT_EQ(c.expected(before, bytes[bpp == 4 ? i % 4 : 0], alpha), surface.GetLine(y)[i])
                        << y << ", " << i;
                }
            }
        }
    }
}

} // namespace vordane
