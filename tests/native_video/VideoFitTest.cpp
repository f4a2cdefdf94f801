// Where the picture of a video goes in the frame, and the video player without a window.
#include <gtest/gtest.h>

#include <memory>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/native/video/CVideo.h"
#include "tests/support/FrameRenderer.h"
#include "tests/support/GameFolder.h"
#include "tests/support/TempDir.h"
#include "tests/video_fixtures/Fixtures.h"
#include "tests/video_fixtures/ManualSound.h"

namespace vordane {
namespace {

TEST(VideoFit, KeepsTheAspectRatioInTheFrame)
{
    const struct {
        int32_t x;  // the video's shape, x : y
        int32_t y;
        int32_t width;  // the frame
        int32_t height;
        CVideo::SPlacement expected;
    } cases[] = {
        // 800 / 1.7777778 = 449.99999: truncated; the odd leftover puts the extra pixel below.
        {16, 9, 800, 600, {0, 75, 800, 449}},
        {4, 3, 1280, 720, {160, 0, 960, 720}},
        // The same shape counts as wider; its single-precision ratio is a hair above the
        // frame's, so the height loses a pixel to truncation (800 / 1.3333334 = 599.99998).
        {4, 3, 800, 600, {0, 0, 800, 599}},
        {16, 9, 1280, 720, {0, 0, 1280, 719}},
        {1, 1, 800, 600, {100, 0, 600, 600}},
        {235, 100, 640, 480, {0, 104, 640, 272}},
        {9, 16, 1280, 720, {437, 0, 405, 720}},
        // No picture, or no frame: nothing to draw.
        {0, 1, 800, 600, {400, 300, 0, 0}},
        {16, 9, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ":" << c.y << " in " << c.width << "x" << c.height);
        const float aspect = float(double(c.x) / double(c.y));
        const CVideo::SPlacement placement = CVideo::Fit(aspect, c.width, c.height);
        EXPECT_EQ(placement.left, c.expected.left);
        EXPECT_EQ(placement.top, c.expected.top);
        EXPECT_EQ(placement.width, c.expected.width);
        EXPECT_EQ(placement.height, c.expected.height);
    }
}

class VideoWithoutWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(frame->Init(nullptr));
        m_game.Write("colours.avi", test::ReadFile(test::VideoPath("colours.avi")));
        m_game.Write("broken.avi", std::string(2000, '\x01'));
    }

    std::shared_ptr<test::FrameRenderer> frame = std::make_shared<test::FrameRenderer>(320, 240);
    test::GameFolder m_game{"video"};
    test::ManualSound m_sound;
    CVideo video{nullptr, frame, std::make_shared<CLayerFactory>(frame), std::make_shared<CSurfaceFactory>()};
};

TEST_F(VideoWithoutWindow, AFileThatDoesNotPlayLeavesNothingOpen)
{
    for (const char* name : {"none.avi", "broken.avi", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(video.Open(name));
        EXPECT_FALSE(video.IsPlaying());
        video.Update();
        video.Draw();
        EXPECT_EQ(frame->Rgb(160, 120), 0u);
    }
    // A failed open also ends the one before it.
    ASSERT_FALSE(video.Open("colours.avi"));
    EXPECT_TRUE(video.Open("none.avi"));
    EXPECT_FALSE(video.IsPlaying());
}

TEST_F(VideoWithoutWindow, TheFramesUpdateTakesTheEnd)
{
    ASSERT_FALSE(video.Open("colours.avi"));
    EXPECT_FLOAT_EQ(video.GetAspectRatio(), 16.0f / 9.0f);
    // 320 / 1.7777778 = 179.99999.
    EXPECT_EQ(video.GetPlacement().top, 30);
    EXPECT_EQ(video.GetPlacement().height, 179);
    int frames = 0;
    for (; frames < 100 && video.IsPlaying(); ++frames) {
        m_sound.Pull(16);
        video.Update();
    }
    EXPECT_NEAR(frames * 16, 600, 32);
    // The notice is for windows only; any message is passed on untouched.
    platform::LRESULT result = 7;
    EXPECT_TRUE(video.OnMessage(nullptr, CVideo::kNotifyMessage + 1, 0, 0, &result));
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(video.OnMessage(nullptr, CVideo::kNotifyMessage, 0, 0, &result));
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace vordane
