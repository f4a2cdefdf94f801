#include <climits>

#include <gtest/gtest.h>

#include "classes/common/graphics/CSurface.h"
#include "tests/graphics/SurfaceFixtures.h"

namespace vordane {
namespace {

using test::PixelAt;

TEST(CSurface, NewSurfaceIsEmpty32Bit)
{
    CSurface s;
    EXPECT_EQ(ISurface::PIXEL_BITS_32, s.GetPixelBits());
    EXPECT_EQ(0, s.GetWidth());
    EXPECT_EQ(0, s.GetHeight());
    EXPECT_EQ(0, s.GetSize());
    EXPECT_EQ(nullptr, s.GetLine(0));
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(s, 0, 0));
}

struct InitCase {
    int32_t width, height;
    int bits;
    bool fails;
    int32_t pitch, size;
};

TEST(CSurface, InitMeasuresOrRefuses)
{
    const InitCase cases[] = {
        {3, 2, ISurface::PIXEL_BITS_32, false, 12, 24},
        {3, 2, ISurface::PIXEL_BITS_24, false, 12, 24}, // four bytes per pixel, not three
        {3, 2, ISurface::PIXEL_BITS_8, false, 3, 6},
        {0, 0, ISurface::PIXEL_BITS_32, false, 0, 0}, // empty: a size, no pixels
        {5, 0, ISurface::PIXEL_BITS_32, false, 20, 0},
        {0, 7, ISurface::PIXEL_BITS_8, false, 0, 0},
        {-1, 5, ISurface::PIXEL_BITS_8, true, 0, 0},
        {0, -1, ISurface::PIXEL_BITS_8, true, 0, 0},
        {0, 0, 3, true, 0, 0}, // unknown format
        {3, 2, 3, true, 0, 0},
        {65536, 65536, ISurface::PIXEL_BITS_8, true, 0, 0}, // 4 GiB: wraps to 0 in 32 bits
        {INT_MAX, INT_MAX, ISurface::PIXEL_BITS_32, true, 0, 0},
        {40000, 40000, ISurface::PIXEL_BITS_32, true, 0, 0}, // 6.4e9 bytes, wraps in 32 bits
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bits " << c.bits);
        CSurface s;
        // Made over an earlier surface: its pixels must not survive.
        ASSERT_FALSE(s.Init(2, 2, ISurface::PIXEL_BITS_32, 0));
        EXPECT_EQ(c.fails, s.Init(c.width, c.height, ISurface::PIXEL_BITS(c.bits), 0));
        EXPECT_EQ(c.pitch, s.GetPitch());
        EXPECT_EQ(c.size, s.GetSize());
        if (c.fails || c.size == 0) {
            EXPECT_EQ(c.fails ? 0 : c.width, s.GetWidth());
            EXPECT_EQ(c.fails ? 0 : c.height, s.GetHeight());
            EXPECT_EQ(nullptr, s.GetLine(0));
            EXPECT_EQ(0xFFFFFFFFu, PixelAt(s, 0, 0));
            s.Fill(0x12345678);  // must touch nothing
            s.Clear();
            EXPECT_EQ(nullptr, s.GetLine(0));
        } else {
            EXPECT_NE(nullptr, s.GetLine(0));
            EXPECT_EQ(s.GetLine(0) + c.pitch, s.GetLine(1));
        }
    }
}

// A new surface is zero without being written; a Clear after any row was handed out (for
// writing or reading) still writes the zeros, also after the surface is made anew.
TEST(CSurface, NewPixelsAreZeroAndEveryClearAfterAWriteClears)
{
    CSurface s;
    ASSERT_FALSE(s.Init(300, 200, ISurface::PIXEL_BITS_32, 0));
    s.Clear();
    EXPECT_EQ(0u, PixelAt(s, 299, 199));
    s.GetLine(150)[40] = 0x7F;
    s.Clear();
    EXPECT_EQ(0u, PixelAt(s, 10, 150));
    s.Fill(0xFFFFFFFF);
    ASSERT_FALSE(s.Init(300, 200, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(0u, PixelAt(s, 5, 5));
    s.GetLine(7)[0] = 1;
    s.Clear();
    EXPECT_EQ(0u, PixelAt(s, 0, 7));
}

TEST(CSurface, FailedReinitDropsOldPixels)
{
    CSurface s;
    ASSERT_FALSE(s.Init(4, 4, ISurface::PIXEL_BITS_32, 0));
    s.Fill(0xFF00FF00);
    EXPECT_TRUE(s.Init(4, 4, ISurface::PIXEL_BITS(7), 0));
    EXPECT_EQ(nullptr, s.GetLine(0));
    ASSERT_FALSE(s.Init(2, 3, ISurface::PIXEL_BITS_8, 0));
    EXPECT_EQ(ISurface::PIXEL_BITS_8, s.GetPixelBits());
    EXPECT_EQ(6, s.GetSize());
}

TEST(CSurface, FillStoresLittleEndianAndReadsBack)
{
    CSurface colour;
    ASSERT_FALSE(colour.Init(3, 2, ISurface::PIXEL_BITS_32, 0));
    colour.Fill(0x80FF4020);
    const uint8_t* row = colour.GetLine(1);
    EXPECT_EQ(0x20, row[8]);  // blue first
    EXPECT_EQ(0x40, row[9]);
    EXPECT_EQ(0xFF, row[10]);
    EXPECT_EQ(0x80, row[11]);
    EXPECT_EQ(0x80FF4020u, PixelAt(colour, 2, 1));

    CSurface grey;
    ASSERT_FALSE(grey.Init(3, 2, ISurface::PIXEL_BITS_8, 0));
    grey.Fill(0x123456C8);
    EXPECT_EQ(0xC8u, PixelAt(grey, 2, 1));  // only the low byte, upper 24 bits 0
    grey.Clear();
    EXPECT_EQ(0u, PixelAt(grey, 0, 0));
}

// A colour filled into a 24-bit surface is opaque whatever the value's top byte says: masks and
// transitions read that byte as alpha.
TEST(CSurface, FillOfA24BitSurfaceIsOpaque)
{
    for (const uint32_t value : {0x00FF4020u, 0x80FF4020u, 0xFFFF4020u}) {
        SCOPED_TRACE(value);
        CSurface s;
        ASSERT_FALSE(s.Init(3, 2, ISurface::PIXEL_BITS_24, 0));
        s.Fill(value);
        EXPECT_EQ(0xFFFF4020u, PixelAt(s, 2, 1));
    }
}

TEST(CSurface, FillAndClearGoThroughRows)
{
    test::CPaddedSurface s(5, 3, ISurface::PIXEL_BITS_32);
    s.Fill(0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(s, 4, 2));
    s.Clear();
    EXPECT_EQ(0u, PixelAt(s, 4, 2));
    EXPECT_TRUE(s.GuardsIntact());
}

} // namespace
} // namespace vordane
