// [lyedit]: the private copy of the image, the pixel modes, blending another layer in, and the
// messages of layers that cannot be edited.
#include "tests/engine_layer/LayerTagFixture.h"

#include <map>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"

namespace vordane::layertest {

namespace {

// A surface whose rows are followed by padding bytes, as texture rows often are; the padding
// is filled with a sentinel of its own so that any write past a row shows.
class PaddedSurface : public ISurface {
public:
    PaddedSurface(int32_t padding, uint8_t sentinel) : m_padding(padding), m_sentinel(sentinel) {}

    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t) override
    {
        m_bits = bits;
        m_width = 0;
        m_height = 0;
        m_bytes.clear();
        if (width < 1 || height < 1 || int64_t(width) * height > (1 << 24)) {
            return true;
        }
        m_width = width;
        m_height = height;
        m_bytes.assign(size_t(GetPitch()) * size_t(height), m_sentinel);
        return false;
    }
    PIXEL_BITS GetPixelBits() const override { return m_bits; }
    int32_t GetBytesPerPixel() const override { return m_bits == PIXEL_BITS_8 ? 1 : 4; }
    int32_t GetPitch() const override { return m_width * GetBytesPerPixel() + m_padding; }
    int32_t GetSize() const override { return m_width * m_height * GetBytesPerPixel(); }
    void Lock() override {}
    void Unlock() override {}
    uint8_t* GetLine(int32_t y) override
    {
        return (y >= 0 && y < m_height) ? m_bytes.data() + size_t(y) * size_t(GetPitch()) : nullptr;
    }
    uint32_t GetPixel(const IPoint& p) override
    {
        const uint8_t* row = GetLine(p.GetY());
        if (!row || p.GetX() < 0 || p.GetX() >= m_width) {
            return 0xFFFFFFFFu;
        }
        const uint8_t* pixel = row + size_t(p.GetX()) * size_t(GetBytesPerPixel());
        if (m_bits == PIXEL_BITS_8) {
            return pixel[0];
        }
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    }
    void Fill(uint32_t value) override
    {
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                uint8_t* pixel = GetLine(y) + size_t(x) * size_t(GetBytesPerPixel());
                for (int32_t b = 0; b < GetBytesPerPixel(); ++b) {
                    pixel[b] = uint8_t(value >> (8 * b));
                }
            }
        }
    }
    void Clear() override { Fill(0); }

    bool PaddingIntact()
    {
        for (int32_t y = 0; y < m_height; ++y) {
            const uint8_t* row = GetLine(y);
            for (int32_t i = m_width * GetBytesPerPixel(); i < GetPitch(); ++i) {
                if (row[i] != m_sentinel) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    int32_t m_padding;
    uint8_t m_sentinel;
    PIXEL_BITS m_bits = PIXEL_BITS_32;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_bytes;
};

// Every surface it makes has another amount of padding than the one before.
class PaddedSurfaceFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> Create() override
    {
        auto surface = std::make_shared<PaddedSurface>(4 + 12 * int32_t(made.size() % 3), uint8_t(0xA0 + made.size()));
        made.push_back(surface);
        return surface;
    }
    std::vector<std::shared_ptr<PaddedSurface>> made;
};

} // namespace

TEST_F(LayerTagTest, PixelModesChangeEveryPixelOfAPrivateCopy)
{
    struct Case {
        const char* mode;
        const char* color;
        const char* start;  // eight digits: a 32-bit image
        uint32_t expected;  // 0xAARRGGBB
    };
    const Case cases[] = {
        {"add", "404040", "FF8010F0", 0xFFC050FFu},
        {"add", "FF000000", "808010F0", 0xFF8010F0u},
        {"multiply", "808080", "FF8010F0", 0xFF400878u},
        {"multiply", "FFFFFF", "FF8010F0", 0xFF7F0FEFu},
        {"negative", "", "FF8010F0", 0xFF7FEF0Fu},
        {"sharpen", "", "FF8010F0", 0xFF8010F0u},
    };
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.color);
        Tag("lyc", {{"id", "a"}, {"width", "3"}, {"height", "2"}, {"color", c.start}});
        const auto before = Node("a")->GetImage();
        Tag("lyedit", {{"id", "a"}, {"mode", c.mode}, {"color", c.color}});
        const auto after = Node("a")->GetImage();
        ASSERT_TRUE(after);
        EXPECT_NE(before, after);
        EXPECT_EQ(c.expected, after->GetPixel(CPoint(0, 0)));
        EXPECT_EQ(c.expected, after->GetPixel(CPoint(2, 1)));
        ASSERT_EQ(2u, m_engine->GetSaveData()->GetLayerRecords().at("a").size());
        EXPECT_EQ("lyedit", m_engine->GetSaveData()->GetLayerRecords().at("a")[1].GetTagName());
    }
}

TEST_F(LayerTagTest, EditingNeverChangesAnImageSharedThroughTheCache)
{
    WritePng("red.png", *SolidSurface(4, 4, 0xFFFF0000u));
    StartEngine();
    Tag("lyc", {{"id", "a"}, {"file", "red.png"}});
    Tag("lyc", {{"id", "b"}, {"file", "red.png"}});
    ASSERT_EQ(2, Users("red.png"));
    Tag("lyedit", {{"id", "a"}, {"mode", "negative"}});
    EXPECT_EQ(0xFF00FFFFu, Node("a")->GetImage()->GetPixel(CPoint(1, 1)));
    EXPECT_EQ(0xFFFF0000u, Node("b")->GetImage()->GetPixel(CPoint(1, 1)));
    EXPECT_EQ(1, Users("red.png"));
    // Deleting the edited layer gives back nothing more: the copy is not the cache's.
    Tag("lydel", {{"id", "a"}});
    EXPECT_EQ(1, Users("red.png"));
}

TEST_F(LayerTagTest, CopyAndPixelLoopsKeepToEachSurfacesRows)
{
    auto factory = std::make_shared<PaddedSurfaceFactory>();
    WritePng("gradient.png", *SolidSurface(5, 3, 0xFF102030u));
    WritePng("grey.png", *SolidSurface(5, 3, 0x30, ISurface::PIXEL_BITS_8));
    StartEngine(factory);
    Tag("lyc", {{"id", "colour"}, {"file", "gradient.png"}});
    Tag("lyedit", {{"id", "colour"}, {"mode", "add"}, {"color", "01010101"}});
    Tag("lyc", {{"id", "grey"}, {"file", "grey.png"}});
    Tag("lyedit", {{"id", "grey"}, {"mode", "negative"}});

    const auto colour = Node("colour")->GetImage();
    ASSERT_EQ(ISurface::PIXEL_BITS_32, colour->GetPixelBits());
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            ASSERT_EQ(0xFF112131u, colour->GetPixel(CPoint(x, y))) << x << "," << y;
        }
    }
    // A one-byte pixel gets what the blue byte of a colour pixel gets.
    const auto grey = Node("grey")->GetImage();
    ASSERT_EQ(ISurface::PIXEL_BITS_8, grey->GetPixelBits());
    EXPECT_EQ(0xCFu, grey->GetPixel(CPoint(4, 2)));
    ASSERT_GE(factory->made.size(), 4u);
    for (const auto& surface : factory->made) {
        EXPECT_TRUE(surface->PaddingIntact());
    }
}

TEST_F(LayerTagTest, BlendDrawsTheSourceLayerAtItsPlaceWithItsAlpha)
{
    StartEngine();
    Tag("lyc", {{"id", "target"}, {"width", "4"}, {"height", "4"}, {"color", "FF000000"}});
    Tag("lyc", {{"id", "stamp"}, {"width", "2"}, {"height", "2"}, {"color", "FF0000"}});
    Tag("lyprop", {{"id", "stamp"}, {"left", "1"}, {"top", "1"}});
    Tag("lyedit", {{"id", "target"}, {"mode", "blend"}, {"src", "stamp"}});
    const auto image = Node("target")->GetImage();
    const auto rgb = [&image](int32_t x, int32_t y) { return image->GetPixel(CPoint(x, y)) & 0xFFFFFFu; };
    EXPECT_EQ(0x000000u, rgb(0, 0));
    EXPECT_EQ(0xFF0000u, rgb(1, 1));
    EXPECT_EQ(0xFF0000u, rgb(2, 2));
    EXPECT_EQ(0x000000u, rgb(3, 3));
    EXPECT_EQ(0x000000u, rgb(3, 1));

    Tag("lyprop", {{"id", "stamp"}, {"alpha", "128"}, {"left", "0"}, {"top", "0"}});
    Tag("lyedit", {{"id", "target"}, {"mode", "blend"}, {"src", "stamp"}});
    const uint32_t half = Node("target")->GetImage()->GetPixel(CPoint(0, 0));
    EXPECT_NEAR(0x80, int((half >> 16) & 0xFF), 1);
    EXPECT_EQ(0u, half & 0xFFFFu);
    EXPECT_EQ(3u, m_engine->GetSaveData()->GetLayerRecords().at("target").size());
}

// A blend's record keeps the properties it drew its source with, as sixteen decimals (x, y, alpha,
// anchor x and y, x and y scale, rotation, both mirror flags, visibility, the clip's x, y, width and
// height, the blend mode); a load draws the source with them, whatever the source has now. What a
// slot keeps there is outside input: anything but sixteen decimals that fit 32 bits, with flags of
// 0 or 1 and a blend mode the engine has, is passed over, and the source drawn as it stands. Play
// never takes it from a block: it reads the source, and keeps what it read.
TEST_F(LayerTagTest, ABlendsRecordKeepsWhatItReadAndALoadDrawsWithIt)
{
    StartEngine();
    const char* const kState = "\vsrc";
    const auto blend = [this, kState](const std::string& state, bool replay) {
        Tag("lyc", {{"id", "target"}, {"width", "8"}, {"height", "8"}, {"color", "FF000000"}});
        std::map<std::string, std::string> params = {{"id", "target"}, {"mode", "blend"}, {"src", "stamp"}};
        if (!state.empty()) {
            params[kState] = state;
        }
        Tag("lyedit", params, replay);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                pixels.push_back(Node("target")->GetImage()->GetPixel(CPoint(x, y)));
            }
        }
        return pixels;
    };
    const auto kept = [this, kState]() {
        return m_engine->GetSaveData()->GetLayerRecords().at("target").back().GetParams().at(kState);
    };
    Tag("lyc", {{"id", "stamp"}, {"width", "2"}, {"height", "2"}, {"color", "FF0000"}});
    Tag("lyprop", {{"id", "stamp"}, {"left", "5"}, {"top", "4"}, {"alpha", "200"}});
    const std::vector<uint32_t> then = blend("", false);
    const std::string state = "5,4,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0";
    EXPECT_EQ(state, kept());
    Tag("lyprop", {{"id", "stamp"}, {"left", "1"}, {"top", "1"}, {"alpha", "255"}});
    const std::vector<uint32_t> now = blend("", false);
    ASSERT_NE(then, now);
    struct Row {
        const char* what;
        std::string state;
        bool drawnWithIt;
    };
    const Row rows[] = {
        {"the state play kept", state, true},
        {"none", "", false},
        {"fifteen values", "5,4,200,1,1,65536,65536,0,0,0,1,0,0,0,0", false},
        {"seventeen values", state + ",0", false},
        {"a comma at the end", state + ",", false},
        {"an empty value", "5,,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0", false},
        {"a word", "5,four,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0", false},
        {"a value past 32 bits", "5,4294967300,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0", false},
        {"a sign alone", "-,4,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0", false},
        {"two signs", "--5,4,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0", false},
        {"a flag of 2", "5,4,200,1,1,65536,65536,0,2,0,1,0,0,0,0,0", false},
        {"a blend mode the engine has not", "5,4,200,1,1,65536,65536,0,0,0,1,0,0,0,0,5", false},
        {"a negative blend mode", "5,4,200,1,1,65536,65536,0,0,0,1,0,0,0,0,-1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.drawnWithIt ? then : now, blend(row.state, true));
    }
    // The least and the most a value may be are values: a stamp far off draws nothing.
    std::vector<uint32_t> black(64, 0xFF000000u);
    EXPECT_EQ(black, blend("-2147483648,2147483647,200,1,1,65536,65536,0,0,0,1,0,0,0,0,0", true));
    EXPECT_EQ(now, blend(state, false));
    EXPECT_EQ("1,1,255,1,1,65536,65536,0,0,0,1,0,0,0,0,0", kept());
}

TEST_F(LayerTagTest, LayersThatCannotBeEditedAreReported)
{
    RunScript("[lyc id=box.inner width=2 height=2 color=FFFFFF]\n"
              "[lyc id=empty width=2 height=2 color=FFFFFF]\n"
              "[lyedit id=missing mode=negative]\n"
              "[lyedit id=box mode=negative]\n"
              "[lyedit id=box.inner mode=blend src=nothing]\n");
    Node("empty")->SetImage(std::make_shared<CSurface>());
    Tag("lyedit", {{"id", "empty"}, {"mode", "negative"}});
    const std::vector<std::string> expected = {
        "main.iet(3): [lyedit id=\"missing\"] 指定されたレイヤーが見つかりません。",
        "main.iet(4): [lyedit id=\"box\"] このレイヤーにはサーフェイスがありません。",
        "main.iet(5): [lyedit src=\"nothing\"] 指定されたレイヤーが見つかりません。",
        "main.iet(0): [lyedit id=\"empty\"] このレイヤーはピクセル操作できません。"
        "lycタグで useclickablethreshold を 1 にしないとピクセル操作できません。",
    };
    EXPECT_EQ(expected, LogLinesWith("。")) << LogText();
    // The failed blend recorded nothing.
    EXPECT_EQ(1u, m_engine->GetSaveData()->GetLayerRecords().at("box.inner").size());
}

} // namespace vordane::layertest
