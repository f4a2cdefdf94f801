// [anime]: frame animations shown by the virtual clock, their records, and the surfaces of
// frames that go nowhere given back to the cache.
#include "tests/engine_layer/LayerTagFixture.h"

namespace vordane::layertest {

// Every test starts with three 8 x 8 solid images on disk: red, blue and green.
class AnimeTest : public LayerTagTest {
protected:
    void SetUp() override
    {
        LayerTagTest::SetUp();
        WritePng("red.png", *SolidSurface(8, 8, 0xFFFF0000u));
        WritePng("blue.png", *SolidSurface(8, 8, 0xFF0000FFu));
        WritePng("green.png", *SolidSurface(8, 8, 0xFF00FF00u));
    }
};

TEST_F(AnimeTest, FramesFollowTheClockAndLoopAtTheEnd)
{
    // red is shown from 0 ms and blue from 100 ms; the end at 200 ms sends the animation back to
    // red.
    RunScript("[anime id=walk mode=init file=red.png left=2]\n"
              "[anime id=walk mode=add file=blue.png time=100 left=2]\n"
              "[anime id=walk mode=end time=200]\n"
              "[flip]\n");
    const uint32_t start = m_now;
    const struct {
        uint32_t elapsed;
        uint32_t rgb;
    } expected[] = {{50, 0xFE0000u}, {99, 0xFE0000u}, {150, 0x0000FEu}, {250, 0xFE0000u}, {310, 0x0000FEu}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.elapsed);
        m_clock->Set(start + e.elapsed);
        Draw();
        // Opaque 32-bit pixels blend by alpha / 256: 255 over black gives 254.
        EXPECT_EQ(e.rgb, FrameRgb(2, 0));
        // The 8 pixel frames at left=2 cover columns 2 to 9 and rows 0 to 7.
        EXPECT_EQ(e.rgb, FrameRgb(9, 7));
        // Columns 1 and 10, just outside the frame, stay black.
        EXPECT_EQ(0u, FrameRgb(1, 0));
        EXPECT_EQ(0u, FrameRgb(10, 0));
    }
    const auto& records = m_engine->GetSaveData()->GetLayerRecords().at("walk");
    // One record each for init, add and end.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("end", records[2].GetParams().at("mode"));
}

TEST_F(AnimeTest, FramesThatGoNowhereAreGivenBack)
{
    // ghost is added before any init, walk's first init names a mask that is missing, and still is
    // a plain lyc layer, not an animation.
    RunScript("[anime id=ghost mode=add file=red.png time=100]\n"
              "[anime id=walk mode=init file=blue.png mask=missing.png]\n"
              "[lyc id=still width=8 height=8 color=FFFFFF]\n"
              "[anime id=still mode=add file=red.png time=10]\n"
              "[anime id=walk mode=init file=blue.png]\n"
              "[anime id=walk mode=pause file=green.png]\n");
    const std::vector<std::string> expected = {
        "main.iet(1): [anime id=\"ghost\"] 指定されたアニメーションが見つかりません。",
        "main.iet(2): [anime mask=\"missing.png\"] 指定されたファイルは見つからないか、非対応形式です。",
        "main.iet(4): [anime id=\"still\"] 指定されたアニメーションが見つかりません。",
    };
    EXPECT_EQ(expected, LogLinesWith("。")) << LogText();
    // The red frames of ghost and still went nowhere, and the green file of the pause builds no
    // frame, so each is given back.
    EXPECT_EQ(0, Users("red.png"));
    EXPECT_EQ(0, Users("green.png"));
    // Only the second init of walk still uses blue; the failed one gave its blue back.
    EXPECT_EQ(1, Users("blue.png"));
    // A failed add leaves no record for ghost.
    EXPECT_EQ(0u, m_engine->GetSaveData()->GetLayerRecords().count("ghost"));
    // The lyc is the only record still keeps.
    EXPECT_EQ(1u, m_engine->GetSaveData()->GetLayerRecords().at("still").size());
    // A mode of its own builds no frame into the animation but is recorded.
    EXPECT_EQ(2u, m_engine->GetSaveData()->GetLayerRecords().at("walk").size());
}

TEST_F(AnimeTest, InitReplacesTheLayerAndItsFramesGoBackWithIt)
{
    StartEngine();
    Tag("anime", {{"id", "walk"}, {"mode", "init"}, {"file", "red.png"}});
    Tag("anime", {{"id", "walk"}, {"mode", "add"}, {"file", "blue.png"}, {"time", "100"}});
    // blue is used only by the added frame.
    ASSERT_EQ(1, Users("blue.png"));
    Tag("anime", {{"id", "walk"}, {"mode", "init"}, {"file", "green.png"}}, true);
    // The new init replaces the old animation, so both of its frames give back their images.
    EXPECT_EQ(0, Users("red.png"));
    EXPECT_EQ(0, Users("blue.png"));
    EXPECT_EQ(1, Users("green.png"));
    // Replayed: the records stay those of the first animation.
    EXPECT_EQ(2u, m_engine->GetSaveData()->GetLayerRecords().at("walk").size());
}

} // namespace vordane::layertest
