/*
 * Tests CJpg's in-memory and file decoding against streams made by the test JPEG writer. They
 * cover how colour, grey and mask streams map onto surface pixel formats. They also check that bad
 * input fails without leaving a partial image. Expected pixels are read straight from surface rows
 * and compared within kTolerance, since the codec is lossy. The spy surface's inits count and
 * IsEmpty let a test prove the decoder gave up before or without filling the surface. A decode
 * returns true on failure and false on success.
 */
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CJpg.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"
#include "tests/image/SpySurface.h"

namespace vordane {
namespace {

using test::CSpySurface;

// Flat colours survive the codec within a couple of steps.
constexpr int kTolerance = 3;

void ExpectNear(int expected, int actual)
{
    EXPECT_NEAR(expected, actual, kTolerance);
}

uint8_t Byte(ISurface& surface, int32_t x, int32_t y, int index)
{
    // Byte index of channel index in pixel x of row y. In a 24-bit surface, pixel 3 starts at
    // offset 9.
    return surface.GetLine(y)[x * surface.GetBytesPerPixel() + index];
}

// Left half one colour, right half another, on 8-pixel block edges.
std::vector<uint8_t> TwoColours(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With width 16 the split falls at x = 8, so no 8x8 block holds both colours.
            const bool left = x < width / 2;
            rgb.push_back(left ? 200 : 20);
            rgb.push_back(left ? 100 : 220);
            rgb.push_back(left ? 50 : 90);
        }
    return rgb;
}

std::vector<uint8_t> HalfMask(int width, int height)
{
    std::vector<uint8_t> grey;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.push_back(x < width / 2 ? 0 : 255);
    // A one-component JPEG with alpha 0 on the left half and 255 on the right.
    return test::WriteJpeg(width, height, 1, grey);
}

bool DecodeBytes(CJpg& jpg, const std::shared_ptr<ISurface>& surface,
                 const std::vector<uint8_t>& data, const std::vector<uint8_t>* mask = nullptr)
{
    // Without a mask, a null pointer with size 0 is passed.
    return jpg.DecodeMemory(surface, data.data(), uint32_t(data.size()),
                            mask ? mask->data() : nullptr, mask ? uint32_t(mask->size()) : 0);
}

TEST(JpegDecode, ColourComesOutAsBgrInA24BitSurface)
{
    // Baseline and progressive streams must decode alike.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const auto jpeg = test::WriteJpeg(16, 8, 3, TwoColours(16, 8), 100, progressive);
        auto surface = std::make_shared<CSurface>();
        CJpg jpg;
        ASSERT_FALSE(DecodeBytes(jpg, surface, jpeg));
        ASSERT_EQ(ISurface::PIXEL_BITS_24, surface->GetPixelBits());
        ASSERT_EQ(16, surface->GetWidth());
        ASSERT_EQ(8, surface->GetHeight());
        // Bytes come out as blue, green, red. Pixel 3 is in the left half (red 200, green 100,
        // blue 50), and pixel 12 is in the right half (20, 220, 90).
        ExpectNear(50, Byte(*surface, 3, 4, 0));
        ExpectNear(100, Byte(*surface, 3, 4, 1));
        ExpectNear(200, Byte(*surface, 3, 4, 2));
        ExpectNear(90, Byte(*surface, 12, 4, 0));
        ExpectNear(220, Byte(*surface, 12, 4, 1));
        ExpectNear(20, Byte(*surface, 12, 4, 2));
    }
}

TEST(JpegDecode, GreyGivesAn8BitSurfaceAndFourComponentsFail)
{
    CJpg jpg;
    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(DecodeBytes(jpg, surface, test::SolidGreyJpeg(8, 16, 77)));
    EXPECT_EQ(ISurface::PIXEL_BITS_8, surface->GetPixelBits());
    EXPECT_EQ(16, surface->GetHeight());
    ExpectNear(77, Byte(*surface, 5, 9, 0));

    // Four components are written as CMYK. The stream is checked for being non-empty, so the
    // failure below comes from the decoder rather than the writer.
    const auto cmyk = test::WriteJpeg(8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 30));
    ASSERT_FALSE(cmyk.empty());
    auto spy = std::make_shared<CSpySurface>();
    EXPECT_TRUE(DecodeBytes(jpg, spy, cmyk));
    EXPECT_EQ(0, spy->inits);
}

TEST(JpegDecode, AGreyMaskBecomesTheAlphaOfA32BitSurface)
{
    const auto jpeg = test::WriteJpeg(16, 8, 3, TwoColours(16, 8));
    const auto mask = HalfMask(16, 8);
    auto surface = std::make_shared<CSurface>();
    CJpg jpg;
    ASSERT_FALSE(DecodeBytes(jpg, surface, jpeg, &mask));
    ASSERT_EQ(ISurface::PIXEL_BITS_32, surface->GetPixelBits());
    for (int y = 0; y < 8; ++y) {
        // Alpha is channel 3; columns 2 and 13 lie well inside the mask's black and white halves.
        ExpectNear(0, Byte(*surface, 2, y, 3));
        ExpectNear(255, Byte(*surface, 13, y, 3));
    }
    // The colour bytes are unaffected: red of the left half is still channel 2.
    ExpectNear(200, Byte(*surface, 2, 1, 2));

    // The mask buffer grows for a larger mask and is reused for a smaller one.
    const auto big = test::WriteJpeg(32, 24, 3, TwoColours(32, 24));
    const auto bigMask = HalfMask(32, 24);
    // The same CJpg decodes a 32x24 image and mask, then the original 16x8 pair, and both must
    // come out right.
    ASSERT_FALSE(DecodeBytes(jpg, surface, big, &bigMask));
    ExpectNear(255, Byte(*surface, 31, 23, 3));
    ExpectNear(0, Byte(*surface, 0, 23, 3));
    ASSERT_FALSE(DecodeBytes(jpg, surface, jpeg, &mask));
    ExpectNear(255, Byte(*surface, 15, 7, 3));
}

TEST(JpegDecode, MasksThatDoNotFitAreRefusedBeforeTheSurfaceIsTouched)
{
    const auto jpeg = test::WriteJpeg(16, 8, 3, TwoColours(16, 8));
    const auto narrow = HalfMask(8, 8);
    const auto tall = HalfMask(16, 16);
    const auto colourMask = test::WriteJpeg(16, 8, 3, TwoColours(16, 8));
    const auto grey = test::SolidGreyJpeg(16, 8, 9);
    const auto fine = HalfMask(16, 8);
    const std::vector<uint8_t> notJpeg(64, 0x42);
    // Each case fails on the mask or image alone, so Init must never run.
    struct Case {
        const char* what;
        const std::vector<uint8_t>* image;
        const std::vector<uint8_t>* mask;
    } cases[] = {
        {"mask narrower than the image", &jpeg, &narrow},
        {"mask taller than the image", &jpeg, &tall},
        {"mask with colour", &jpeg, &colourMask},
        {"grey image with a mask", &grey, &fine},
        {"mask that is no JPEG", &jpeg, &notJpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto spy = std::make_shared<CSpySurface>();
        CJpg jpg;
        EXPECT_TRUE(DecodeBytes(jpg, spy, *c.image, c.mask));
        EXPECT_EQ(0, spy->inits);
    }
}

TEST(JpegDecode, RefusesWhatIsNoJpegAtAll)
{
    CJpg jpg;
    auto surface = std::make_shared<CSpySurface>();
    const uint8_t soi[2] = {0xFF, 0xD8};
    const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
    // Null data with a nonzero size, a stream up to and including only the start marker, a PNG
    // signature, and a null surface must all fail without Init.
    EXPECT_TRUE(jpg.DecodeMemory(surface, nullptr, 100, nullptr, 0));
    EXPECT_TRUE(jpg.DecodeMemory(surface, soi, 1, nullptr, 0));
    EXPECT_TRUE(jpg.DecodeMemory(surface, soi, 2, nullptr, 0));
    EXPECT_TRUE(jpg.DecodeMemory(surface, png, 4, nullptr, 0));
    EXPECT_TRUE(jpg.DecodeMemory(nullptr, soi, 2, nullptr, 0));
    EXPECT_EQ(0, surface->inits);
}

TEST(JpegDecode, DecodeReadsTheWholeFile)
{
    CJpg jpg;
    auto surface = std::make_shared<CSurface>();
    auto file = std::make_shared<test::CMemoryFile>(test::SolidJpeg(24, 16, 10, 20, 30));
    // Decode reads the file's bytes and decodes them; pixel 23, 15 is the bottom-right corner,
    // with blue 30.
    ASSERT_FALSE(jpg.Decode(surface, file));
    EXPECT_EQ(24, surface->GetWidth());
    ExpectNear(30, Byte(*surface, 23, 15, 0));
    // A null file and an empty file both fail.
    EXPECT_TRUE(jpg.Decode(surface, nullptr));
    EXPECT_TRUE(jpg.Decode(surface, std::make_shared<test::CMemoryFile>(std::vector<uint8_t>{})));
}

std::vector<uint8_t> NoisyJpeg(int size, bool progressive)
{
    std::vector<uint8_t> rgb;
    uint32_t state = 99;
    for (int i = 0; i < size * size * 3; ++i) {
        // A linear congruential generator with a fixed seed, so the noise is the same on every
        // run; bits 16 to 23 of the state become each sample.
        state = state * 1103515245u + 12345u;
        rgb.push_back(uint8_t(state >> 16));
    }
    // Noise leaves plenty of entropy-coded data, so the cuts at a third and half of the stream
    // fall inside the scans.
    return test::WriteJpeg(size, size, 3, rgb, 90, progressive);
}

TEST(JpegDecode, TruncatedStreamsFailAndLeaveNoHalfImage)
{
    for (bool progressive : {false, true}) {
        const std::vector<uint8_t> whole = NoisyJpeg(48, progressive);
        const size_t n = whole.size();
        // Cuts in the headers, in the middle of the scan data, and within the last three bytes.
        for (size_t cut : {size_t(3), size_t(20), size_t(200), n / 3, n / 2, n - 3, n - 2, n - 1}) {
            SCOPED_TRACE(testing::Message() << progressive << " cut " << cut);
            auto surface = std::make_shared<CSpySurface>();
            CJpg jpg;
            const std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
            EXPECT_TRUE(DecodeBytes(jpg, surface, part));
            // A failed decode must not leave a half-filled surface.
            EXPECT_TRUE(surface->IsEmpty());
        }
    }
}

TEST(JpegDecode, CorruptedStreamsNeverLeaveABrokenSurface)
{
    const std::vector<uint8_t> whole = NoisyJpeg(32, false);
    uint32_t state = 7;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = whole;
        for (int k = 0; k < 3; ++k) {
            state = state * 1103515245u + 12345u;
            // at skips the first two bytes, so the start marker stays intact and the decoder
            // reaches the damaged data.
            const size_t at = 2 + (state >> 8) % (bytes.size() - 2);
            bytes[at] = uint8_t(state >> 3);
        }
        auto surface = std::make_shared<CSpySurface>();
        CJpg jpg;
        // Failure must leave the surface empty or never initialised. Success must give a full
        // image, checked by its last row being present.
        if (DecodeBytes(jpg, surface, bytes))
            ASSERT_TRUE(surface->IsEmpty() || surface->inits == 0) << round;
        else
            ASSERT_NE(nullptr, surface->GetLine(surface->GetHeight() - 1)) << round;
    }
}

TEST(JpegDecode, AProgressiveStreamMustOpenWithItsDcScan)
{
    // Found by fuzzing: a progressive header of 50159 x 2584 whose first scan refines AC
    // coefficients that were never sent. libjpeg only warns, then takes a gigabyte and seconds.
    const std::vector<uint8_t> bogus = {
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
        0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
        0x00, 0x06, 0x04, 0x05, 0x06, 0x05, 0x04, 0x06, 0x07, 0x07, 0x06, 0x08,
        0x0a, 0x08, 0x0a, 0x0a, 0x09, 0x09, 0x0a, 0x14, 0x00, 0x00, 0x00, 0xcd,
        0x28, 0x78, 0x00, 0x00, 0x00, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
        0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
        0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
        0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0xff, 0xc2, 0x00, 0x11,
        0x08, 0xc3, 0xef, 0x0a, 0x18, 0x03, 0x01, 0x22, 0x00, 0x02, 0x12, 0x01,
        0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x17, 0x00, 0x01, 0x01, 0x01, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x05, 0x0e, 0x1d, 0xdf, 0x6c, 0xff, 0xc4, 0x00, 0x1c, 0x10, 0x01,
        0x01, 0x00, 0x02, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01, 0x11, 0x00, 0x61, 0x30, 0x41, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x61, 0x51, 0xa1, 0xff, 0xda, 0x00, 0x08,
        0x01, 0x01, 0x00, 0x01, 0x3f, 0x10, 0x50, 0x7a, 0x18, 0xc3, 0x12, 0x20,
        0xda, 0x0a, 0x28, 0xc4, 0x4d, 0x60, 0x80, 0x49, 0x2a, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0x01, 0x11, 0x2b, 0x54, 0x39, 0x05, 0xf8, 0x19,
        0xff, 0xd9,
    };
    auto spy = std::make_shared<CSpySurface>();
    CJpg jpg;
    // Refused without Init; the same CJpg then decodes a valid progressive grey stream, so the
    // refusal leaves it usable.
    EXPECT_TRUE(DecodeBytes(jpg, spy, bogus));
    EXPECT_EQ(0, spy->inits);
    const auto fine = test::WriteJpeg(16, 16, 1, std::vector<uint8_t>(256, 90), 90, true);
    EXPECT_FALSE(DecodeBytes(jpg, spy, fine));
}

TEST(JpegDecode, AHugeStatedSizeInATinyStreamAllocatesNothing)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const auto small = NoisyJpeg(16, progressive);
        // 60000 x 60000 fits the format but not a stream of a few hundred bytes.
        const auto huge = test::WithJpegSize(small, 60000, 60000);
        auto spy = std::make_shared<CSpySurface>();
        CJpg jpg;
        // Refused before any Init, in both baseline and progressive form.
        EXPECT_TRUE(DecodeBytes(jpg, spy, huge));
        EXPECT_EQ(0, spy->inits);
        // The same as a mask: refused before the mask buffer is sized.
        const auto mask = test::WithJpegSize(test::SolidGreyJpeg(16, 16, 1), 60000, 60000);
        // A valid 16x16 image paired with the oversized mask must still fail without Init.
        EXPECT_TRUE(DecodeBytes(jpg, spy, small, &mask));
        EXPECT_EQ(0, spy->inits);
    }
}

} // namespace
} // namespace vordane
