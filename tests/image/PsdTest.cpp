/*
 * Checks CPsdLoader on documents written by test::WritePsd from SPsdDocument fixtures. The tests
 * cover the merged image from raw or PackBits planes in 3 or 4 channels, documents the loader
 * refuses, packed rows that do not fit, and truncation. They also cover LoadLayers building placed
 * layers through a CLayerFactory on a CNullRenderer. Decode and LoadLayers return true on failure,
 * and CSpySurface's Init count and emptiness show that a refusal set nothing up. LayerRecord and
 * LayeredDocument assemble the layer section byte by byte, and the layer tests depend on their
 * offsets.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/image/CPsdLoader.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"
#include "tests/image/SpySurface.h"

namespace vordane {
namespace {

using test::CSpySurface;
using test::SPsdDocument;

std::shared_ptr<CFile> FileOf(std::vector<uint8_t> bytes)
{
    return std::make_shared<test::CMemoryFile>(std::move(bytes));
}

uint32_t Pixel(ISurface& surface, int32_t x, int32_t y)
{
    return surface.GetPixel(CPoint(x, y));
}

// Raw planes for pixels given as {r, g, b, a} (a only with four channels).
SPsdDocument RawDocument(uint32_t width, uint32_t height, uint16_t channels,
                     const std::vector<std::vector<uint8_t>>& pixels)
{
    SPsdDocument fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.channels = channels;
    // Planes are written one channel at a time: every pixel's red, then every green, then blue and
    // alpha, with pixels listed row by row.
    for (uint16_t c = 0; c < channels; ++c)
        for (const auto& p : pixels)
            fixture.imageData.push_back(p[c]);
    return fixture;
}

TEST(PsdDecode, ThreeRawChannelsGiveAnOpaque24BitSurface)
{
    // For this 2 x 2 image the planes hold 1 4 7 250, then 2 5 8 251, then 3 6 9 252.
    const SPsdDocument fixture = RawDocument(2, 2, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {250, 251, 252}});
    auto surface = std::make_shared<CSurface>();
    CPsdLoader psd;
    ASSERT_FALSE(psd.Decode(surface, FileOf(test::WritePsd(fixture))));
    EXPECT_EQ(ISurface::PIXEL_BITS_24, surface->GetPixelBits());
    EXPECT_EQ(0xFF010203u, Pixel(*surface, 0, 0));
    EXPECT_EQ(0xFF040506u, Pixel(*surface, 1, 0));
    EXPECT_EQ(0xFF070809u, Pixel(*surface, 0, 1));
    EXPECT_EQ(0xFFFAFBFCu, Pixel(*surface, 1, 1));
}

TEST(PsdDecode, FourChannelsLoseTheirWhiteMatte)
{
    const SPsdDocument fixture = RawDocument(
        4, 1, 4, {{200, 200, 200, 128}, {0, 10, 255, 1}, {77, 88, 99, 0}, {10, 20, 30, 255}});
    // The expected values fit c' = (c - (255 - a)) * 255 / a, clamped to 0..255. For example, 200
    // at alpha 128 gives 73 * 255 / 128, about 145 (0x91), and 255 at alpha 1 gives 255.
    auto surface = std::make_shared<CSurface>();
    CPsdLoader psd;
    ASSERT_FALSE(psd.Decode(surface, FileOf(test::WritePsd(fixture))));
    EXPECT_EQ(ISurface::PIXEL_BITS_32, surface->GetPixelBits());
    EXPECT_EQ(0x80919191u, Pixel(*surface, 0, 0));  // 200 at alpha 128 was 145 over white
    EXPECT_EQ(0x010000FFu, Pixel(*surface, 1, 0));  // far below 0: clamped
    EXPECT_EQ(0x004D5863u, Pixel(*surface, 2, 0));  // alpha 0 keeps its colour
    EXPECT_EQ(0xFF0A141Eu, Pixel(*surface, 3, 0));
}

TEST(PsdDecode, AnAlphaChannelOfZerosMeansOpaque)
{
    // With every alpha at 0 the colours stand as given and alpha comes out 255.
    const SPsdDocument fixture = RawDocument(2, 1, 4, {{9, 8, 7, 0}, {6, 5, 4, 0}});
    auto surface = std::make_shared<CSurface>();
    CPsdLoader psd;
    ASSERT_FALSE(psd.Decode(surface, FileOf(test::WritePsd(fixture))));
    EXPECT_EQ(0xFF090807u, Pixel(*surface, 0, 0));
    EXPECT_EQ(0xFF060504u, Pixel(*surface, 1, 0));
}

TEST(PsdDecode, PackBitsRunsAndLiterals)
{
    SPsdDocument fixture;
    fixture.width = 129;
    fixture.height = 2;
    fixture.compression = 1;
    std::vector<std::vector<uint8_t>> rows;
    for (int c = 0; c < 3; ++c) {
        // Control 0x80 is -128 as a signed byte: a run of 1 - (-128) = 129 copies, the full width.
        rows.push_back({0x80, uint8_t(0x10 + c)});  // 129 copies
        std::vector<uint8_t> mixed = {2, 1, 2, 3, 0x83};  // three literals, then 126 copies
        // Control 2 means three literal bytes, and 0x83 is -125, a run of 126; 3 + 126 = 129.
        mixed.push_back(uint8_t(0x40 + c));
        rows.push_back(mixed);
    }
    fixture.imageData = test::PackBitsData(rows);
    auto surface = std::make_shared<CSurface>();
    CPsdLoader psd;
    ASSERT_FALSE(psd.Decode(surface, FileOf(test::WritePsd(fixture))));
    // In row 0, channel c is 0x10 + c throughout. Row 1 starts with literals 1, 2, 3 in each
    // plane, giving greys, then 0x40 + c.
    EXPECT_EQ(0xFF101112u, Pixel(*surface, 0, 0));
    EXPECT_EQ(0xFF101112u, Pixel(*surface, 128, 0));
    EXPECT_EQ(0xFF010101u, Pixel(*surface, 0, 1));
    EXPECT_EQ(0xFF030303u, Pixel(*surface, 2, 1));
    EXPECT_EQ(0xFF404142u, Pixel(*surface, 3, 1));
    EXPECT_EQ(0xFF404142u, Pixel(*surface, 128, 1));
}

TEST(PsdDecode, DocumentsItDoesNotReadAreRefusedUntouched)
{
    const SPsdDocument good = RawDocument(1, 1, 3, {{1, 2, 3}});
    struct Case {
        const char* what;
        SPsdDocument fixture;
    };
    std::vector<Case> cases;
    // Each case is the valid 1 x 1 document with one field changed.
    auto add = [&](const char* what, auto change) {
        SPsdDocument fixture = good;
        change(fixture);
        cases.push_back({what, fixture});
    };
    add("16 bits", [](SPsdDocument& s) { s.depth = 16; });
    add("CMYK", [](SPsdDocument& s) { s.mode = 4; });
    add("greyscale", [](SPsdDocument& s) { s.mode = 1; });
    add("indexed", [](SPsdDocument& s) { s.mode = 2; });
    add("one channel", [](SPsdDocument& s) { s.channels = 1; });
    add("two channels", [](SPsdDocument& s) { s.channels = 2; });
    add("five channels", [](SPsdDocument& s) { s.channels = 5; });
    add("compression 2", [](SPsdDocument& s) { s.compression = 2; });
    add("no width", [](SPsdDocument& s) { s.width = 0; });
    add("no height", [](SPsdDocument& s) { s.height = 0; });
    add("raw data short", [](SPsdDocument& s) { s.imageData.pop_back(); });
    // A 30000 x 30000 size needs far more data than the file holds, and must be refused before any
    // Init.
    add("huge size, little data", [](SPsdDocument& s) { s.width = s.height = 30000; });
    add("huge packed size", [](SPsdDocument& s) {
        s.width = s.height = 30000;
        s.compression = 1;
    });
    add("size beyond 31 bits", [](SPsdDocument& s) { s.width = 0x80000000u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto surface = std::make_shared<CSpySurface>();
        CPsdLoader psd;
        EXPECT_TRUE(psd.Decode(surface, FileOf(test::WritePsd(c.fixture))));
        // An inits count of 0 shows the surface was never initialised.
        EXPECT_EQ(0, surface->inits);
    }
    std::vector<uint8_t> wrongSignature = test::WritePsd(good);
    // Byte 3 is the last signature byte.
    wrongSignature[3] = 'T';
    auto surface = std::make_shared<CSpySurface>();
    EXPECT_TRUE(CPsdLoader().Decode(surface, FileOf(wrongSignature)));
    EXPECT_EQ(0, surface->inits);
}

TEST(PsdDecode, PackedRowsThatDoNotFitTheirCountsOrWidthFail)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> row;  // the green plane's only row; red and blue are fine
        int countChange;
    } cases[] = {
        {"run past the width", {0x80, 1}, 0},
        {"literal past the width", {4, 1, 2, 3, 4, 5}, 0},
        {"row ends short of the width", {1, 1, 2}, 0},
        {"count ends inside a literal", {3, 1, 2, 3, 4}, -1},
        {"count ends after a run header", {0xFD, 7}, -1},
        {"count runs past the data", {0xFD, 7}, 300},
    };
    // A control n below 128 copies n + 1 literal bytes, and one above 128 repeats the next byte
    // 257 - n times. So {4, ...} asks for 5 literals, and {1, 1, 2} gives only 2 of the 4 pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPsdDocument fixture;
        fixture.width = 4;
        fixture.compression = 1;
        // Red and blue rows are 0xFD, 9: a run of 4, exactly the width.
        fixture.imageData = test::PackBitsData({{0xFD, 9}, c.row, {0xFD, 9}});
        // Byte 3 is the low byte of the green row's 16-bit length. With -1 the count ends inside a
        // literal or before a run's value byte. Adding 300 wraps within the byte yet still claims
        // more than the data holds.
        fixture.imageData[3] = uint8_t(int(fixture.imageData[3]) + c.countChange);
        auto surface = std::make_shared<CSpySurface>();
        CPsdLoader psd;
        EXPECT_TRUE(psd.Decode(surface, FileOf(test::WritePsd(fixture))));
        EXPECT_TRUE(surface->IsEmpty());
    }
}

TEST(PsdDecode, EveryTruncationFailsCleanly)
{
    SPsdDocument fixture;
    fixture.width = 5;
    fixture.height = 2;
    fixture.channels = 4;
    fixture.compression = 1;
    // Each of the 8 rows (4 channels x 2 rows) is a run of 5, since 0xFC is -4.
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>{0xFC, 0x77});
    fixture.imageData = test::PackBitsData(rows);
    const std::vector<uint8_t> whole = test::WritePsd(fixture);
    // The uncut file decodes, so each failure below comes from the cut alone.
    ASSERT_FALSE(CPsdLoader().Decode(std::make_shared<CSurface>(), FileOf(whole)));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        auto surface = std::make_shared<CSpySurface>();
        ASSERT_TRUE(CPsdLoader().Decode(
            surface, FileOf(std::vector<uint8_t>(whole.begin(), whole.begin() + cut))))
            << cut;
        ASSERT_TRUE(surface->IsEmpty()) << cut;
    }
}

// ---- layers ----

std::vector<uint8_t> LayerRecord(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                 const std::vector<std::pair<int16_t, uint32_t>>& channels,
                                 const char* key, uint8_t opacity, const std::string& name)
{
    // Bounds are written as top, left, bottom, right. Then come the channel count, each channel's
    // id and data length, the 8BIM signature, the blend key, the opacity and three zero bytes.
    std::vector<uint8_t> out;
    test::PutBe32(out, uint32_t(top));
    test::PutBe32(out, uint32_t(left));
    test::PutBe32(out, uint32_t(bottom));
    test::PutBe32(out, uint32_t(right));
    test::PutBe16(out, uint32_t(channels.size()));
    for (const auto& channel : channels) {
        test::PutBe16(out, uint16_t(channel.first));
        test::PutBe32(out, channel.second);
    }
    test::PutText(out, "8BIM");
    test::PutText(out, key);
    out.push_back(opacity);
    out.insert(out.end(), {0, 0, 0});
    // The extra data holds empty mask and blending-range blocks and the name as a length byte plus
    // text padded to a multiple of 4. One 4-byte information block follows, and the total length
    // is written ahead of it all.
    std::vector<uint8_t> extra;
    test::PutBe32(extra, 0);  // no layer mask
    test::PutBe32(extra, 0);  // no blending ranges
    extra.push_back(uint8_t(name.size()));
    extra.insert(extra.end(), name.begin(), name.end());
    while (extra.size() % 4 != 0)
        extra.push_back(0);
    test::PutText(extra, "8BIMluni");  // an information block that is skipped
    test::PutBe32(extra, 4);
    test::PutBe32(extra, 0);
    test::PutBe32(out, uint32_t(extra.size()));
    test::PutBytes(out, extra);
    return out;
}

// Two layers: "back" 3 x 2 at (0, 0) with raw alpha, red, green, blue; "glow" 2 x 1 at (7, 5),
// screen, half opaque, packed. glowFirstChannel replaces the id of glow's first channel, and
// glowCompression its compression.
std::vector<uint8_t> LayeredDocument(int16_t glowFirstChannel = 0, uint16_t glowCompression = 1)
{
    std::vector<uint8_t> info;
    test::PutBe16(info, uint16_t(-2));  // negative: the first alpha channel is the merged one
    // Each raw channel is a 2-byte compression field plus 3 x 2 = 6 bytes.
    const uint32_t rawBytes = 2 + 6;
    const std::vector<uint8_t> packedRow = {0xFF, 0x33};
    // Each packed channel is compression, a 2-byte row length and the row; 0xFF is a run of 2,
    // glow's width.
    const uint32_t packedBytes = 2 + 2 + uint32_t(packedRow.size());
    test::PutBytes(info, LayerRecord(0, 0, 2, 3, {{-1, rawBytes}, {0, rawBytes}, {1, rawBytes}, {2, rawBytes}},
                                     "norm", 255, "back"));
    test::PutBytes(info, LayerRecord(5, 7, 6, 9,
                                     {{glowFirstChannel, packedBytes}, {1, packedBytes}, {2, packedBytes}},
                                     "scrn", 128, "glow"));
    // Back's planes follow record order: alpha bytes 0x00 to 0x05, then red from 0x10, green from
    // 0x20 and blue from 0x30.
    for (uint8_t c = 0; c < 4; ++c) {
        test::PutBe16(info, 0);
        for (uint8_t i = 0; i < 6; ++i)
            info.push_back(uint8_t(c * 16 + i));
    }
    for (int c = 0; c < 3; ++c) {
        test::PutBe16(info, glowCompression);
        test::PutBe16(info, uint32_t(packedRow.size()));
        test::PutBytes(info, packedRow);
    }
    // The merged image is 1 x 1 raw RGB, written after the layer section, whose length goes first.
    SPsdDocument fixture = RawDocument(1, 1, 3, {{1, 2, 3}});
    test::PutBe32(fixture.layerSection, uint32_t(info.size()));
    test::PutBytes(fixture.layerSection, info);
    return test::WritePsd(fixture);
}

class PsdLayers : public ::testing::Test {
protected:
    bool Load(std::vector<uint8_t> bytes)
    {
        // LoadLayers fills the list with name and layer pairs and writes the document size.
        return psd.LoadLayers(layers, &width, &height, FileOf(std::move(bytes)), layerFactory,
                              std::make_shared<CSurfaceFactory>());
    }

    CPsdLoader psd;
    CPsdLoader::LayerList layers;
    int32_t width = 0;
    int32_t height = 0;
    std::shared_ptr<ILayerFactory> layerFactory =
        std::make_shared<CLayerFactory>(std::make_shared<CNullRenderer>());
};

TEST_F(PsdLayers, ReadsEachRecordIntoAPlacedImageLayer)
{
    // The document size is the merged image's 1 x 1, not the layers' extent.
    ASSERT_FALSE(Load(LayeredDocument()));
    EXPECT_EQ(1, width);
    EXPECT_EQ(1, height);
    ASSERT_EQ(2u, layers.size());

    EXPECT_EQ("back", layers[0].first);
    ILayer& back = *layers[0].second;
    EXPECT_EQ(0, back.GetX());
    EXPECT_EQ(255, back.GetAlpha());
    EXPECT_EQ(IDisplayObject::LAYERMODE_NORMAL, back.GetLayerMode());
    ASSERT_TRUE(back.GetImage());
    EXPECT_EQ(3, back.GetImage()->GetWidth());
    EXPECT_EQ(2, back.GetImage()->GetHeight());
    // Alpha plane 0x00.., red 0x10.., green 0x20.., blue 0x30..: pixel i takes byte i of each.
    EXPECT_EQ(0x00102030u, Pixel(*back.GetImage(), 0, 0));
    // Pixel (2, 1) is index 2 + 1 * 3 = 5 in each plane.
    EXPECT_EQ(0x05152535u, Pixel(*back.GetImage(), 2, 1));

    EXPECT_EQ("glow", layers[1].first);
    ILayer& glow = *layers[1].second;
    // Left and top place the layer; right - left gives 2 wide and bottom - top gives 1 high.
    EXPECT_EQ(7, glow.GetX());
    EXPECT_EQ(5, glow.GetY());
    EXPECT_EQ(128, glow.GetAlpha());
    EXPECT_EQ(IDisplayObject::LAYERMODE_SCREEN, glow.GetLayerMode());
    ASSERT_TRUE(glow.GetImage());
    EXPECT_EQ(2, glow.GetImage()->GetWidth());
    // Glow has no alpha channel, and its pixels come out opaque.
    EXPECT_EQ(0xFF333333u, Pixel(*glow.GetImage(), 1, 0));
}

TEST_F(PsdLayers, AUserMaskOrAnUnknownCompressionEmptiesTheList)
{
    // Channel id -2 on glow's first channel makes the load fail.
    EXPECT_TRUE(Load(LayeredDocument(-2)));
    EXPECT_TRUE(layers.empty());
    ASSERT_FALSE(Load(LayeredDocument()));
    // A failed load after a good one must clear the two layers the good one left.
    EXPECT_TRUE(Load(LayeredDocument(0, 2)));
    EXPECT_TRUE(layers.empty());
}

TEST_F(PsdLayers, EveryTruncationFailsWithAnEmptyList)
{
    const std::vector<uint8_t> whole = LayeredDocument();
    // The layer section ends where the merged image's compression field begins.
    const size_t sectionEnd = whole.size() - 2 - 3;
    // The same layers list is reused for every cut, and each failed load must leave it empty.
    for (size_t cut = 0; cut < sectionEnd; ++cut) {
        ASSERT_TRUE(Load(std::vector<uint8_t>(whole.begin(), whole.begin() + cut))) << cut;
        ASSERT_TRUE(layers.empty()) << cut;
    }
}

} // namespace
} // namespace vordane
