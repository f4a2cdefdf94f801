/*
 * Checks CFontProperty in two ways: how ApplyAttributes turns text key/value pairs into typed
 * fields, and how Save and Load carry every field through a CSerializer archive. The Archive and
 * Word helpers read the raw buffer so the byte layout can be pinned down. The archive tests
 * round-trip a property with every field set, load an archive holding only two fields, and feed
 * truncated and corrupted buffers to Load. PercentToFixed is tested on its own, and the xscale and
 * entireyscale cases give the same numbers it does.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/archive/CSerializer.h"
#include "classes/common/text_layer/CFontProperty.h"

namespace vordane::test {
namespace {

typedef CTextLayer::CProperty P;

// One attribute set on a fresh property. field reads back the member under test widened to
// int64_t, so fields of any width and signedness compare against one expected type.
struct AttributeCase {
    const char* key;
    const char* value;
    std::function<int64_t(const CFontProperty&)> field;
    int64_t expected;
};

TEST(CFontPropertyTest, AttributesAreReadAsTheirFieldsDemand)
{
    // Readers shared by fields with several cases; fields used once get an inline lambda.
    auto size = [](const CFontProperty& p) { return int64_t(p.size); };
    auto xscale = [](const CFontProperty& p) { return int64_t(p.xscale); };
    auto color = [](const CFontProperty& p) { return int64_t(p.color); };
    auto style = [](const CFontProperty& p) { return int64_t(p.style); };
    auto align = [](const CFontProperty& p) { return int64_t(p.align); };
    auto mode = [](const CFontProperty& p) { return int64_t(p.layermode); };
    auto hung = [](const CFontProperty& p) { return int64_t(p.hung); };
    auto vertical = [](const CFontProperty& p) { return int64_t(p.vertical); };
    auto left = [](const CFontProperty& p) { return int64_t(p.left); };
    auto width = [](const CFontProperty& p) { return int64_t(p.width); };
    // The expectations show how each field reads its text. size keeps only the low 8 bits, so 300
    // becomes 44 and 256 becomes 0. Colors are hex with an optional 0x, stop at the first non-hex
    // character and saturate at 0xFFFFFFFF, while a leading '#' yields 0. Style words are matched
    // case-sensitively and untrimmed, so ' italic' and 'Bold' add nothing. Integers skip leading
    // spaces, ignore trailing text and clamp to the int32_t range.
    const AttributeCase cases[] = {
        {"size", "300", size, 44},
        {"size", "256", size, 0},
        {"rubysize", "12", [](const CFontProperty& p) { return int64_t(p.rubysize); }, 12},
        {"xscale", "50", xscale, 0x8000},
        {"xscale", "-50", xscale, -32768},
        {"xscale", "abc", xscale, 0},
        {"entireyscale", "150", [](const CFontProperty& p) { return int64_t(p.entireyscale); }, 0x18000},
        {"color", "#FF0000", color, 0},
        {"color", "FF0000", color, 0xFF0000},
        {"color", "0xFF0000", color, 0xFF0000},
        {"color", "  0Xff", color, 0xFF},
        {"color", "123456789", color, 0xFFFFFFFF},
        {"outlinecolor", "00ff00zz", [](const CFontProperty& p) { return int64_t(p.outlinecolor); }, 0xFF00},
        {"style", "bold,italic", style, 0x18},
        {"style", "bold, italic", style, 0x08},
        {"style", "outline_shadow", style, 0x06},
        {"style", "Bold,,strikeout", style, 0x40},
        {"align", "Center", align, P::ALIGN_LEFT},
        {"align", "equalize", align, P::ALIGN_EQUALIZE},
        {"layermode", "colorkey", mode, IDisplayObject::LAYERMODE_NORMAL},
        {"layermode", "screen", mode, IDisplayObject::LAYERMODE_SCREEN},
        {"layermode", "multiply", mode, IDisplayObject::LAYERMODE_MULTIPLY},
        {"hung", "false", hung, 0},
        {"hung", "0", hung, 0},
        {"vertical", "yes", vertical, 0},
        {"vertical", " 2", vertical, 1},
        {"left", "  -12px", left, -12},
        {"left", "+7", left, 7},
        {"width", "99999999999", width, INT32_MAX},
        {"width", "-99999999999", width, INT32_MIN},
    };
    // Each case starts from a new property, so an unrecognised value such as align Center or
    // layermode colorkey is compared against a fresh object and not against an earlier case.
    for (const AttributeCase& c : cases) {
        CFontProperty property;
        property.ApplyAttributes({{c.key, c.value}});
        EXPECT_EQ(c.field(property), c.expected) << c.key << "=" << c.value;
    }
}

// ApplyAttributes touches only the keys it is given. Style words are OR-ed into the bits already
// set, face is copied byte for byte including a Shift_JIS lead byte, an unknown key is ignored,
// and kerning and rubyface keep their values.
TEST(CFontPropertyTest, AbsentKeysKeepTheirValuesAndStyleWordsOnlyAdd)
{
    CFontProperty property;
    property.style = P::STYLE_BOLD;
    property.kerning = 5;
    property.ApplyAttributes({{"style", "italic"}, {"face", "\x82\xa0 face"}, {"unknown", "1"}});
    EXPECT_EQ(property.style, uint32_t(P::STYLE_BOLD | P::STYLE_ITALIC));
    EXPECT_EQ(property.face, "\x82\xa0 face");
    EXPECT_EQ(property.kerning, 5);
    EXPECT_EQ(property.rubyface, P::DEFAULT_FACE);
}

TEST(CFontPropertyTest, PercentToFixedTruncatesEachPartTowardZero)
{
    // The expected values split percent into percent / 100 and a remainder scaled by 65536 / 100,
    // each truncated. For example, 33 gives 0 and 21626.88, which truncates to 21626 (0x547A), and
    // -1 gives -655 rather than -656.
    const std::pair<int32_t, int32_t> cases[] = {
        {100, 0x10000}, {50, 0x8000}, {150, 0x18000}, {33, 0x547A}, {-50, -32768}, {-150, -98304}, {0, 0},
        {1, 655},       {-1, -655},
    };
    // For the final check, INT32_MAX is 21474836 remainder 47, and 47 * 65536 / 100 truncates to
    // 30801. The whole part shifted left by 16 does not fit in 32 bits, so the expectation wraps
    // it through uint32_t.
    for (const auto& c : cases)
        EXPECT_EQ(CFontProperty::PercentToFixed(c.first), c.second) << c.first;
    // The whole part wraps at 32 bits instead of overflowing.
    EXPECT_EQ(CFontProperty::PercentToFixed(INT32_MAX), int32_t(uint32_t(21474836) << 16) + 30801);
}

// Serializes property into a new CSerializer and returns the buffer it wrote.
std::shared_ptr<CMemory> Archive(CFontProperty& property)
{
    CSerializer archive;
    property.Save(&archive);
    return archive.GetBuffer();
}

// Reads a little-endian 32-bit value at p whatever the host byte order, so ids and offsets in the
// raw archive can be checked.
uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The archive starts with a field count, then one 8-byte index entry per field (id, then offset),
// then the values. Here that is 4 + 264 index bytes plus 100 + 6 + 34 value bytes, 408 in all.
TEST(CFontPropertyTest, DefaultArchiveHasTheStoredLayout)
{
    CFontProperty property;
    const std::shared_ptr<CMemory> buffer = Archive(property);
    ASSERT_TRUE(buffer);
    // Index of 33 fields, 25 four-byte values, 6 one-byte values, two 13-byte Shift_JIS faces.
    EXPECT_EQ(buffer->size, 4 + 33 * 8 + 25 * 4 + 6 * 1 + 2 * (4 + 13));

    const uint8_t* data = static_cast<const uint8_t*>(buffer->GetData());
    ASSERT_EQ(Word(data), 33u);
    // Pairs of (offset, id); sorting them by offset recovers the order in which the values were
    // written.
    std::vector<std::pair<uint32_t, int32_t>> byOffset;
    for (uint32_t i = 0; i < 33; ++i)
        byOffset.emplace_back(Word(data + 4 + 8 * i + 4), int32_t(Word(data + 4 + 8 * i)));
    std::sort(byOffset.begin(), byOffset.end());
    const int32_t order[] = {3,  4,  5,  6,  10, 7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19,
                             1,  2,  20, 21, 22, 23, 24, 33, 34, 25, 26, 27, 28, 29, 30, 31};
    const std::map<int32_t, uint32_t> widths = {{9, 1}, {15, 1}, {20, 1}, {21, 1}, {30, 1}, {31, 1},
                                                {1, 17}, {2, 17}};
    for (size_t i = 0; i < byOffset.size(); ++i) {
        EXPECT_EQ(byOffset[i].second, order[i]) << "field written at position " << i;
        // A field's width is the distance to the next field's offset, or to the buffer's end for
        // the last one. Ids 1 and 2 take 17 bytes each: a 4-byte length and 13 bytes of text.
        const uint32_t end = i + 1 < byOffset.size() ? byOffset[i + 1].first : uint32_t(buffer->size);
        const auto width = widths.find(order[i]);
        EXPECT_EQ(end - byOffset[i].first, width == widths.end() ? 4u : width->second) << "field " << order[i];
    }
}

TEST(CFontPropertyTest, EveryFieldSurvivesTheArchive)
{
    CFontProperty source;
    // Distinct values from -1001 to -1020 make any two int32_t fields swapped on save or load show
    // up as a different archive.
    int32_t next = 1;
    for (int32_t* field : {&source.left, &source.top, &source.width, &source.height, &source.entireanchorx,
                           &source.entireanchory, &source.entirealpha, &source.entirexscale, &source.entireyscale,
                           &source.entirerotate, &source.layermode, &source.alpha, &source.xscale, &source.yscale,
                           &source.rotate, &source.spacetop, &source.spacemiddle, &source.spacebottom,
                           &source.kerning, &source.rubykerning})
        *field = -1000 - next++;
    source.anchorcenter = false;
    source.visible = false;
    source.vertical = true;
    source.hung = false;
    source.face = "face";
    // Nine bytes with an embedded NUL check that the string is stored by its length, not cut at
    // the first zero.
    source.rubyface = std::string("ruby\0face", 9);
    source.size = 200;
    source.rubysize = 3;
    source.color = 0x80123456;
    source.shadowcolor = 0xFFFFFFFF;
    source.outlinecolor = 7;
    source.align = P::ALIGN_RIGHT;
    source.style = 0x7F;

    CSerializer reader;
    // The test expects Open to return false for a valid archive.
    ASSERT_FALSE(reader.Open(Archive(source)));
    CFontProperty loaded;
    loaded.Load(&reader);

    CSerializer again;
    // Saving a copy of the loaded property and comparing its bytes with the source's archive
    // catches any field Load drops or misreads, without naming each field.
    CFontProperty copy(loaded);
    copy.Save(&again);
    const std::shared_ptr<CMemory> first = Archive(source);
    const std::shared_ptr<CMemory> second = again.GetBuffer();
    ASSERT_EQ(first->size, second->size);
    EXPECT_EQ(std::memcmp(first->GetData(), second->GetData(), size_t(first->size)), 0);
    EXPECT_EQ(loaded.rubyface, source.rubyface);
    EXPECT_EQ(loaded.align, P::ALIGN_RIGHT);
    EXPECT_EQ(loaded.rubykerning, source.rubykerning);
}

TEST(CFontPropertyTest, FieldsMissingFromAnOlderArchiveKeepTheirValues)
{
    CSerializer writer;
    // The archive holds only id 5, read as width, and id 1, read as face. Load must fill those two
    // and leave rubykerning, height and hung as they were.
    writer.Write(int32_t(320), 5);
    writer.WriteString("old", 1);
    CSerializer reader;
    ASSERT_FALSE(reader.Open(writer.GetBuffer()));
    CFontProperty property;
    property.rubykerning = 9;
    property.Load(&reader);
    EXPECT_EQ(property.width, 320);
    EXPECT_EQ(property.face, "old");
    EXPECT_EQ(property.rubykerning, 9);
    EXPECT_EQ(property.height, 480);
    EXPECT_TRUE(property.hung);
}

TEST(CFontPropertyTest, DamagedArchivesAreReadWithoutHarm)
{
    CFontProperty source;
    source.face = "a face of some length";
    source.width = 777;
    const std::shared_ptr<CMemory> good = Archive(source);
    const uint8_t* bytes = static_cast<const uint8_t*>(good->GetData());

    // The inputs are every strict prefix of a valid archive, from empty up to one byte short.
    std::vector<std::vector<uint8_t>> inputs;
    for (int32_t length = 0; length < good->size; ++length)
        inputs.emplace_back(bytes, bytes + length);
    // Every byte turned to 0xFF in turn: lengths, counts and offsets become huge.
    for (int32_t at = 0; at < good->size; ++at) {
        inputs.emplace_back(bytes, bytes + good->size);
        inputs.back()[size_t(at)] = 0xFF;
    }
    for (const auto& input : inputs) {
        // A zero-size input has nothing to copy, so memcpy is skipped.
        auto memory = std::make_shared<CMemory>(int32_t(input.size()));
        if (!input.empty())
            std::memcpy(memory->GetData(), input.data(), input.size());
        CSerializer reader;
        // Open's result is not checked, so Load runs on every input, including any that Open
        // reports as bad.
        reader.Open(memory);
        CFontProperty property;
        property.Load(&reader);
        // Nothing is made up beyond the bytes given.
        EXPECT_TRUE(property.face == P::DEFAULT_FACE || property.face.size() <= input.size())
            << "input of " << input.size() << " bytes";
    }
}

} // namespace
} // namespace vordane::test
