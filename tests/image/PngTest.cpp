/*
 * Checks CPng against PNGs written by test::WritePng from SPngPicture fixtures. The tests cover
 * decoding of every colour type, depth, tRNS and interlace mix into an 8-, 24- or 32-bit surface,
 * text chunks, header-only reads, encoding into a growable SPngBuffer, and refusal of cut or
 * corrupted files. Expected pixels are worked out apart from the decoder, from the Sample pattern
 * the fixture was built from, through To8 and Expected. Decode and Encode return true on failure.
 * CSpySurface's inits count and IsEmpty show that a failed decode set nothing up and left nothing
 * half-filled.
 */
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CPng.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"
#include "tests/image/SpySurface.h"

namespace vordane {
namespace {

using test::CMemoryFile;
using test::CSpySurface;
using test::SPngPicture;

std::shared_ptr<CFile> FileOf(std::vector<uint8_t> bytes)
{
    return std::make_shared<CMemoryFile>(std::move(bytes));
}

uint32_t Sample(int x, int y, int c, int depth)
{
    // A deterministic pattern reduced modulo 2^depth, so every value fits the depth and every
    // palette index names one of the 1 << depth entries. For example, x 1, y 0, c 0 at depth 2
    // gives 259 % 4 = 3.
    return uint32_t((x * 7 + y * 13 + c * 5) * 37) % (1u << depth);
}

// A sample as libpng hands it over: low depths stretched to 0-255, 16 bits cut to the high byte.
uint32_t To8(uint32_t v, int depth)
{
    // Below 16 bits the value is scaled so the top value maps to 255: at depth 2, 3 gives 255 and
    // 1 gives 85. At 16 bits, 0x1234 gives 0x12.
    if (depth == 16)
        return v >> 8;
    return v * 255 / ((1u << depth) - 1);
}

SPngPicture MakePicture(int colorType, int depth, bool interlace, int trnsEntries)
{
    // The picture is 9 x 5, so at depths below 8 each row ends part way through a byte.
    SPngPicture fixture;
    fixture.width = 9;
    fixture.height = 5;
    fixture.colorType = colorType;
    fixture.bitDepth = depth;
    fixture.interlace = interlace;
    const int channels = test::PngChannels(colorType);
    for (int y = 0; y < fixture.height; ++y)
        for (int x = 0; x < fixture.width; ++x)
            for (int c = 0; c < channels; ++c)
                fixture.samples.push_back(Sample(x, y, c, depth));
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // One computed palette colour for each possible index, each part cut to a byte.
        for (int i = 0; i < (1 << depth); ++i)
            fixture.palette.push_back(png_color{png_byte(i * 3), png_byte(255 - i), png_byte(i * 11)});
        // tRNS alphas run 5, 45, 85 and so on. A list shorter than the palette leaves the
        // remaining indices opaque in Expected.
        for (int i = 0; i < trnsEntries; ++i)
            fixture.trns.push_back(uint16_t(i * 40 + 5));
    } else if (trnsEntries > 0) {
        // A transparent colour for grey or RGB: the decoder ignores it.
        fixture.trns.assign(colorType == PNG_COLOR_TYPE_GRAY ? 1 : 3, uint16_t(Sample(0, 0, 0, depth)));
    }
    return fixture;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// What the surface must hold at (x, y): the grey value, or 0xAARRGGBB.
uint32_t Expected(const SPngPicture& fixture, int x, int y)
{
    const int channels = test::PngChannels(fixture.colorType);
    // Samples are stored row by row with channels interleaved, so pixel (x, y) starts at (y *
    // width + x) * channels.
    const size_t at = (size_t(y) * size_t(fixture.width) + size_t(x)) * size_t(channels);
    auto s = [&](int c) { return To8(fixture.samples[at + size_t(c)], fixture.bitDepth); };
    switch (fixture.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        // Grey decodes into an 8-bit surface, and the test expects GetPixel to give the bare byte.
        return s(0);
    case PNG_COLOR_TYPE_RGB:
        return Argb(255, s(0), s(1), s(2));
    case PNG_COLOR_TYPE_PALETTE: {
        // Palette samples are indices. The colour comes from the palette unscaled, and alpha comes
        // from tRNS only where the list reaches that index.
        const uint32_t entry = fixture.samples[at];
        const png_color& color = fixture.palette[entry];
        const uint32_t alpha = entry < fixture.trns.size() ? fixture.trns[entry] : 255;
        return Argb(alpha, color.red, color.green, color.blue);
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey with alpha expands to equal red, green and blue.
        return Argb(s(1), s(0), s(0), s(0));
    default:
        return Argb(s(3), s(0), s(1), s(2));
    }
}

struct DecodeCase {
    const char* what;
    int colorType;
    int depth;
    bool interlace;
    int trns;
    ISurface::PIXEL_BITS bits;
};

TEST(PngDecode, ReadsEveryColourTypeIntoItsSurfaceFormat)
{
    const auto G = PNG_COLOR_TYPE_GRAY, RGB = PNG_COLOR_TYPE_RGB, P = PNG_COLOR_TYPE_PALETTE,
               GA = PNG_COLOR_TYPE_GRAY_ALPHA, RGBA = PNG_COLOR_TYPE_RGB_ALPHA;
    const auto B8 = ISurface::PIXEL_BITS_8, B24 = ISurface::PIXEL_BITS_24,
               B32 = ISurface::PIXEL_BITS_32;
    // Each case names the surface format the decoder must choose. Every grey case is 8-bit, RGB
    // and palettes without tRNS are 24-bit, and alpha channels or palette tRNS give 32-bit.
    const DecodeCase cases[] = {
        {"grey 1-bit gives 0 and 255", G, 1, false, 0, B8},
        {"grey 2-bit", G, 2, false, 0, B8},
        {"grey 4-bit", G, 4, false, 0, B8},
        {"grey 8-bit", G, 8, false, 0, B8},
        {"grey 16-bit keeps the high byte", G, 16, false, 0, B8},
        {"grey transparency is ignored", G, 8, false, 1, B8},
        {"rgb 8-bit gets opaque alpha", RGB, 8, false, 0, B24},
        {"rgb 16-bit", RGB, 16, false, 0, B24},
        {"rgb transparency is ignored", RGB, 8, false, 1, B24},
        {"palette 1-bit", P, 1, false, 0, B24},
        {"palette 2-bit", P, 2, false, 0, B24},
        {"palette 4-bit", P, 4, false, 0, B24},
        {"palette 8-bit without tRNS", P, 8, false, 0, B24},
        {"palette with a short tRNS", P, 8, false, 3, B32},
        {"palette 4-bit with tRNS", P, 4, false, 16, B32},
        {"grey with alpha 8-bit", GA, 8, false, 0, B32},
        {"grey with alpha 16-bit", GA, 16, false, 0, B32},
        {"rgba 8-bit", RGBA, 8, false, 0, B32},
        {"rgba 16-bit", RGBA, 16, false, 0, B32},
        {"interlaced grey 1-bit", G, 1, true, 0, B8},
        {"interlaced palette with tRNS", P, 2, true, 2, B32},
        {"interlaced rgba", RGBA, 8, true, 0, B32},
        {"interlaced rgb 16-bit", RGB, 16, true, 0, B24},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SPngPicture fixture = MakePicture(c.colorType, c.depth, c.interlace, c.trns);
        auto surface = std::make_shared<CSurface>();
        CPng png;
        // A false return is success; every pixel of the 9 x 5 picture is then compared.
        ASSERT_FALSE(png.Decode(surface, FileOf(test::WritePng(fixture))));
        ASSERT_EQ(c.bits, surface->GetPixelBits());
        ASSERT_EQ(fixture.width, surface->GetWidth());
        ASSERT_EQ(fixture.height, surface->GetHeight());
        for (int y = 0; y < fixture.height; ++y)
            for (int x = 0; x < fixture.width; ++x)
                ASSERT_EQ(Expected(fixture, x, y), surface->GetPixel(CPoint(x, y)))
                    << "at " << x << "," << y;
    }
}

TEST(PngDecode, KeepsTheTextChunksOfTheLastImage)
{
    SPngPicture fixture;
    fixture.samples = {1, 2, 3};
    // Title appears twice; one text is stored as zTXt and one as iTXt.
    fixture.texts = {{"Title", "first", PNG_TEXT_COMPRESSION_NONE},
                  {"Comment", std::string(300, 'z'), PNG_TEXT_COMPRESSION_zTXt},
                  {"Author", "someone", PNG_ITXT_COMPRESSION_NONE},
                  {"Title", "second", PNG_TEXT_COMPRESSION_NONE}};
    CPng png;
    auto surface = std::make_shared<CSpySurface>();
    ASSERT_FALSE(png.Decode(surface, FileOf(test::WritePng(fixture))));
    // The map holds one value per key, with the later Title winning. The compressed and
    // international texts are included.
    const CPng::TextMap expected = {
        {"Author", "someone"}, {"Comment", std::string(300, 'z')}, {"Title", "second"}};
    EXPECT_EQ(expected, png.GetTexts());

    SPngPicture plain;
    plain.samples = {1, 2, 3};
    // Decoding a file without texts on the same CPng leaves the map empty, so texts from an
    // earlier decode do not carry over.
    ASSERT_FALSE(png.Decode(surface, FileOf(test::WritePng(plain))));
    EXPECT_TRUE(png.GetTexts().empty());
}

TEST(PngDecode, WithoutASurfaceReadsOnlyTheHeaderAndTexts)
{
    SPngPicture fixture;
    fixture.samples = {1, 2, 3};
    fixture.texts = {{"Key", "value", PNG_TEXT_COMPRESSION_NONE}};
    std::vector<uint8_t> bytes = test::WritePng(fixture);
    // The image data is damaged too: it is never read.
    bytes[bytes.size() - 20] ^= 0xFF;
    // The flipped byte, 20 from the end, falls in the IDAT data, ahead of its CRC and the 12-byte
    // IEND. With a null surface Decode still succeeds, so the pixel data is never read.
    CPng png;
    EXPECT_FALSE(png.Decode(nullptr, FileOf(bytes)));
    EXPECT_EQ("value", png.GetTexts().at("Key"));
}

// ---- encoding ----

std::shared_ptr<CSurface> Pattern(int32_t w, int32_t h, ISurface::PIXEL_BITS bits)
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(w, h, bits, 0);
    // Every byte of each row up to the pitch gets a value, so padding and the unused fourth byte
    // of 24-bit pixels are filled too.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = surface->GetLine(y);
        for (int32_t i = 0; i < surface->GetPitch(); ++i)
            row[i] = uint8_t((i * 29 + y * 71) ^ (i >> 3));
    }
    return surface;
}

std::vector<uint8_t> Encoded(CPng& png, std::shared_ptr<ISurface> surface,
                             const CPng::TextMap* texts = nullptr, int level = -1)
{
    // The buffer starts at 16 bytes, far too small, so each encode here has to grow it. Its fields
    // are the pointer, the capacity and the size used.
    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(16)), 16, 0};
    const bool failed = png.EncodeWithText(std::move(surface), &buffer, level, texts);
    std::vector<uint8_t> out;
    // A failed encode gives an empty vector; the buffer is freed either way.
    if (!failed)
        out.assign(buffer.data, buffer.data + buffer.size);
    std::free(buffer.data);
    return out;
}

struct EncodeCase {
    ISurface::PIXEL_BITS bits;
    uint8_t colorType;  // in the IHDR
};

TEST(PngEncode, WritesGreyRgbOrRgbaAndReadsBackEqual)
{
    const EncodeCase cases[] = {{ISurface::PIXEL_BITS_8, PNG_COLOR_TYPE_GRAY},
                                {ISurface::PIXEL_BITS_24, PNG_COLOR_TYPE_RGB},
                                {ISurface::PIXEL_BITS_32, PNG_COLOR_TYPE_RGB_ALPHA}};
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(int(c.bits));
        auto source = Pattern(13, 7, c.bits);
        CPng png;
        const std::vector<uint8_t> bytes = Encoded(png, source);
        // More than 33 bytes means the 8-byte signature and the 25-byte IHDR chunk are present.
        // IHDR data starts at 16, so byte 24 is the bit depth and byte 25 the colour type.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(8, bytes[24]);  // bit depth
        EXPECT_EQ(c.colorType, bytes[25]);

        auto back = std::make_shared<CSurface>();
        ASSERT_FALSE(png.Decode(back, FileOf(bytes)));
        ASSERT_EQ(c.bits, back->GetPixelBits());
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 13; ++x) {
                uint32_t expected = source->GetPixel(CPoint(x, y));
                // The fourth byte of a 24-bit pixel means nothing: it is not written, and
                // reading gives 255.
                if (c.bits == ISurface::PIXEL_BITS_24)
                    expected = (expected & 0xFFFFFFu) | 0xFF000000u;
                ASSERT_EQ(expected, back->GetPixel(CPoint(x, y))) << x << "," << y;
            }
    }
}

TEST(PngEncode, WritesTextChunksAheadOfTheImage)
{
    const CPng::TextMap texts = {{"Software", "vordane"}, {"Title", "shot"}};
    CPng png;
    const std::vector<uint8_t> bytes = Encoded(png, Pattern(4, 4, ISurface::PIXEL_BITS_32), &texts);
    const std::string stream(bytes.begin(), bytes.end());
    // Text chunks appear as tEXt followed by the keyword, and Title must come before the first
    // IDAT.
    ASSERT_NE(std::string::npos, stream.find("tEXtSoftware"));
    EXPECT_LT(stream.find("tEXtTitle"), stream.find("IDAT"));
    // A header-only decode recovers exactly the written map.
    ASSERT_FALSE(png.Decode(nullptr, FileOf(bytes)));
    EXPECT_EQ(texts, png.GetTexts());
}

TEST(PngEncode, TheBufferDoublesUntilTheStreamFitsOrOnlyCountsWithoutData)
{
    CPng png;
    // Stored without compression: a little over 230000 bytes.
    auto surface = Pattern(240, 240, ISurface::PIXEL_BITS_32);
    // A null buffer with no capacity makes Encode only count: size ends at the stream's length and
    // nothing is written.
    SPngBuffer counting{nullptr, 0, 0};
    ASSERT_FALSE(png.Encode(surface, &counting, 0));
    // Level 0 stores without compression, so 240 * 240 * 4 = 230400 bytes of pixels put the stream
    // between 200 KiB and 400 KiB.
    EXPECT_GT(counting.size, 204800);
    EXPECT_LT(counting.size, 409600);

    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(102400)), 102400, 0};
    ASSERT_FALSE(png.Encode(surface, &buffer, 0));
    // 100 KiB doubles to 200 KiB and then to 400 KiB, the first capacity that holds the stream.
    // The size then matches the counting pass.
    EXPECT_EQ(409600, buffer.capacity);
    EXPECT_EQ(counting.size, buffer.size);
    auto back = std::make_shared<CSurface>();
    EXPECT_FALSE(png.Decode(back, FileOf(std::vector<uint8_t>(buffer.data, buffer.data + buffer.size))));
    EXPECT_EQ(surface->GetPixel(CPoint(239, 239)), back->GetPixel(CPoint(239, 239)));
    std::free(buffer.data);

    // A buffer that claims no room still grows instead of doubling nothing for ever.
    SPngBuffer empty{static_cast<uint8_t*>(std::malloc(1)), 0, 0};
    // Capacity 0 with a real allocation: the test requires the buffer to grow anyway and end with
    // at least as much capacity as it used.
    ASSERT_FALSE(png.Encode(Pattern(3, 3, ISurface::PIXEL_BITS_8), &empty, -1));
    EXPECT_GE(empty.capacity, empty.size);
    std::free(empty.data);
}

TEST(PngEncode, AnEmptySurfaceFails)
{
    CPng png;
    SPngBuffer buffer{nullptr, 0, 0};
    // An uninitialised surface and a null one both fail.
    EXPECT_TRUE(png.Encode(std::make_shared<CSurface>(), &buffer, -1));
    EXPECT_TRUE(png.Encode(nullptr, &buffer, -1));
}

// ---- damaged files ----

std::vector<uint8_t> Noisy(int colorType, int size)
{
    SPngPicture fixture = MakePicture(colorType, 8, false, 0);
    fixture.width = size;
    fixture.height = size;
    fixture.samples.clear();
    uint32_t state = 12345;
    for (int i = 0; i < size * size * test::PngChannels(colorType); ++i) {
        // A linear congruential generator seeded with 12345 supplies the noise, using bits 16 to
        // 23 of each state.
        state = state * 1103515245u + 12345u;
        fixture.samples.push_back((state >> 16) & 0xFF);
    }
    return test::WritePng(fixture);
}

// The chunk's CRC recomputed, so that a changed field reaches the checks behind libpng's own.
void FixCrc(std::vector<uint8_t>& png, size_t chunkStart)
{
    // The chunk's 4-byte big-endian length is read first. The CRC covers the 4-byte type and the
    // data, and sits right after them at chunkStart + 8 + length.
    const uint32_t length = uint32_t(png[chunkStart]) << 24 | uint32_t(png[chunkStart + 1]) << 16 |
                            uint32_t(png[chunkStart + 2]) << 8 | png[chunkStart + 3];
    const uLong crc = crc32(0, png.data() + chunkStart + 4, uInt(length + 4));
    const size_t at = chunkStart + 8 + length;
    png[at] = uint8_t(crc >> 24);
    png[at + 1] = uint8_t(crc >> 16);
    png[at + 2] = uint8_t(crc >> 8);
    png[at + 3] = uint8_t(crc);
}

TEST(PngDecode, TruncatedFilesFailAndLeaveNoHalfImage)
{
    const std::vector<uint8_t> whole = Noisy(PNG_COLOR_TYPE_RGB_ALPHA, 32);
    const size_t n = whole.size();
    // Cuts fall inside the signature, in IHDR's type and data, at the end of IHDR (33) and inside
    // IDAT. Near the end, n - 13 drops the last byte of IDAT's CRC, n - 12 drops all of IEND, and
    // n - 1 drops IEND's last CRC byte.
    const size_t cuts[] = {0, 4, 15, 16, 24, 33, 40, 60, n / 2, n - 13, n - 12, n - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        auto surface = std::make_shared<CSpySurface>();
        CPng png;
        EXPECT_TRUE(png.Decode(surface, FileOf(std::vector<uint8_t>(whole.begin(), whole.begin() + cut))));
        // A failed decode must leave the surface empty.
        EXPECT_TRUE(surface->IsEmpty());
    }
}

struct CorruptCase {
    const char* what;
    size_t at;
    uint8_t value;
    bool fixCrc;
};

TEST(PngDecode, CorruptedFilesFailCleanly)
{
    const std::vector<uint8_t> whole = Noisy(PNG_COLOR_TYPE_RGB, 24);
    const size_t n = whole.size();
    // Offsets follow the PNG layout. IHDR starts at 8, with width at 16, depth at 24, colour type
    // at 25, interlace at 28 and CRC at 29 to 32. The IDAT length follows at 33. At the end,
    // IDAT's CRC starts at n - 16 and IEND's type at n - 8.
    const CorruptCase cases[] = {
        {"first signature bytes", 1, 'Q', false},
        {"signature byte 5 (only libpng checks it)", 5, 0x0B, false},
        {"not IHDR first", 13, 'X', false},
        {"IHDR width with a wrong CRC", 18, 0x7F, false},
        {"IHDR CRC", 30, 0x00, false},
        {"bit depth 3", 24, 3, true},
        {"colour type 5", 25, 5, true},
        {"RGB of depth 4", 24, 4, true},
        {"interlace method 9", 28, 9, true},
        {"IDAT length", 33, 0x7F, false},
        {"IDAT data", n / 2, 0x5A, false},
        {"IDAT CRC", n - 16, 0x00, false},
        {"IEND type", n - 7, 'x', false},
    };
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = whole;
        // If the byte already holds the new value, value + 1 is written instead, so every case
        // changes the file.
        bytes[c.at] = bytes[c.at] == c.value ? uint8_t(c.value + 1) : c.value;
        if (c.fixCrc)
            FixCrc(bytes, 8);
        auto surface = std::make_shared<CSpySurface>();
        CPng png;
        EXPECT_TRUE(png.Decode(surface, FileOf(bytes)));
        EXPECT_TRUE(surface->IsEmpty());
    }
}

TEST(PngDecode, AHugeStatedSizeInATinyFileAllocatesNothing)
{
    std::vector<uint8_t> bytes = test::WritePng(MakePicture(PNG_COLOR_TYPE_GRAY, 8, false, 0));
    // 16000 x 16000 grey: within every size limit, but a few hundred bytes cannot hold it.
    const uint8_t size[8] = {0, 0, 0x3E, 0x80, 0, 0, 0x3E, 0x80};
    // The new width and height replace IHDR's first 8 data bytes, and the CRC is fixed, so only
    // the size against the data is wrong.
    std::memcpy(bytes.data() + 16, size, 8);
    FixCrc(bytes, 8);
    auto surface = std::make_shared<CSpySurface>();
    CPng png;
    EXPECT_TRUE(png.Decode(surface, FileOf(bytes)));
    // Init is never called on the surface.
    EXPECT_EQ(0, surface->inits);
}

} // namespace
} // namespace vordane
