/*
 * Tests how the stage fits an 800 x 600 logical screen into windows of other sizes: the scale and
 * offsets it derives, the matrix built from them, the side bars that fill the leftover, and mouse
 * points mapped back to logical ones. Further suites check that resizing keeps or recomputes that
 * transform, that a side picture tiles into the bars, and that captures crop the bars and scale
 * only the logical screen. Each fixture resets the stage settings in SetUp before any stage is
 * built, so the stage reads the intended logical size and side-cut flag. Capture tests render a
 * frame and call TakeScreenShot before CaptureScreen.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "classes/native/input/CInput.h"
#include "platform/window/Window.h"
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {
namespace {

// One expected fit. The fit takes the smaller of the two ratios, or the larger with side-cut. For
// 1280 x 720 that is min(1.6, 1.2) = 1.2, so the scaled width is 960 and the 320 left over is
// split into offsetX 160. That gives bars of 160 x 720, and the second bar at 160 + 960 = 1120.
struct TransformCase {
    const char* name;
    int32_t windowWidth;
    int32_t windowHeight;
    // With side-cut the larger ratio fills the window and the logical screen is cut on two sides
    // instead of getting bars. For 1280 x 720 the scale is 1.6, the height is 960, and offsetY is
    // (720 - 960) / 2 = -120.
    bool sideCut;
    float scale;
    float offsetX;
    float offsetY;
    bool bars;
    // Bar size and second bar position are only checked when bars is true.
    int32_t barWidth;
    int32_t barHeight;
    int32_t secondBarX;
    int32_t secondBarY;
};

// The logical screen is 800 x 600 throughout.
const TransformCase kTransformCases[] = {
    {"SameSize", 800, 600, false, 1.0f, 0.0f, 0.0f, false, 0, 0, 0, 0},
    {"EqualRatios", 1024, 768, false, 1.28f, 0.0f, 0.0f, false, 0, 0, 0, 0},
    {"WideWindowGetsBarsLeftAndRight", 1280, 720, false, 1.2f, 160.0f, 0.0f, true, 160, 720, 1120, 0},
    {"WideWindowWithSideCutLosesTopAndBottom", 1280, 720, true, 1.6f, 0.0f, -120.0f, false, 0, 0, 0, 0},
    {"HeightAlreadyFitsIsNoIdentity", 1024, 600, false, 1.0f, 112.0f, 0.0f, true, 112, 600, 912, 0},
    {"OddLeftoverRoundsBarsUp", 805, 600, false, 1.0f, 2.5f, 0.0f, true, 3, 600, 802, 0},
    {"TallWindowGetsBarsTopAndBottom", 800, 700, false, 1.0f, 0.0f, 50.0f, true, 800, 50, 0, 650},
    {"TallWindowWithSideCutLosesLeftAndRight", 800, 700, true, 7.0f / 6.0f, -400.0f / 6.0f, 0.0f,
     false, 0, 0, 0, 0},
};

// Each case runs with its own side-cut setting, applied in SetUp before the test constructs its
// stage.
class StageTransform : public testing::TestWithParam<TransformCase> {
protected:
    void SetUp() override
    {
        ResetStageSettings(800, 600, GetParam().sideCut);
        // MouseAt reads through this instance. TearDown releases it after every case.
        input = CInput::CreateInstance(nullptr);
    }
    void TearDown() override { CInput::ReleaseInstance(); }

    // The logical point the input service reports for a window pixel.
    CPoint MouseAt(int x, int y)
    {
        // The point is read after Update, so it reflects the cursor position just set.
        platform::SetCursorPos(x, y);
        input->Update(1000);
        return input->GetMousePoint();
    }

    CInput* input = nullptr;
};

TEST_P(StageTransform, FitsTheLogicalScreenIntoTheWindow)
{
    const TransformCase& c = GetParam();
    auto frame = std::make_shared<FrameRenderer>(c.windowWidth, c.windowHeight);
    CStage stage(nullptr, {MakeEntry(frame, true)});

    EXPECT_FLOAT_EQ(c.scale, stage.m_screenScale);
    EXPECT_FLOAT_EQ(c.offsetX, stage.m_screenOffsetX);
    EXPECT_FLOAT_EQ(c.offsetY, stage.m_screenOffsetY);
    float x = 0.0f;
    float y = 0.0f;
    // The far logical corner must land at offset plus size times scale. For the wide case that is
    // (160 + 960, 0 + 720).
    stage.m_screenMatrix.Transform(800.0f, 600.0f, x, y);
    EXPECT_NEAR(c.offsetX + 800.0f * c.scale, x, 1e-3f);
    EXPECT_NEAR(c.offsetY + 600.0f * c.scale, y, 1e-3f);
    // The origin maps to the offsets themselves, so the matrix adds no other translation.
    stage.m_screenMatrix.Transform(0.0f, 0.0f, x, y);
    EXPECT_NEAR(c.offsetX, x, 1e-4f);
    EXPECT_NEAR(c.offsetY, y, 1e-4f);

    // Both bars show exactly when the fit leaves space. Side-cut cases never do.
    EXPECT_EQ(c.bars, stage.m_sideBar1->IsVisible());
    EXPECT_EQ(c.bars, stage.m_sideBar2->IsVisible());
    if (c.bars) {
        EXPECT_EQ(c.barWidth, stage.m_sideBarSurface->GetWidth());
        EXPECT_EQ(c.barHeight, stage.m_sideBarSurface->GetHeight());
        EXPECT_EQ(kBlack, stage.m_sideBarSurface->GetPixel(CPoint(c.barWidth - 1, c.barHeight - 1)));
        // The first bar always sits at the window origin, and the second at the far side. For 805
        // wide, the bars round up to 3 and the second starts at 805 - 3 = 802.
        EXPECT_EQ(0, stage.m_sideBar1->GetX());
        EXPECT_EQ(0, stage.m_sideBar1->GetY());
        EXPECT_EQ(c.secondBarX, stage.m_sideBar2->GetX());
        EXPECT_EQ(c.secondBarY, stage.m_sideBar2->GetY());
    }
}

TEST_P(StageTransform, MapsTheMouseBackToLogicalPoints)
{
    const TransformCase& c = GetParam();
    auto frame = std::make_shared<FrameRenderer>(c.windowWidth, c.windowHeight);
    CStage stage(nullptr, {MakeEntry(frame, true)});

    // A logical pixel that starts half-way into a window pixel may map to its neighbour.
    const bool wholeOffsets = c.offsetX == std::floor(c.offsetX) && c.offsetY == std::floor(c.offsetY);
    // Offsets such as 2.5 or -400/6 put a logical pixel's start inside a window pixel. Rounding
    // then may land on the neighbour, so those cases allow one pixel of error.
    const int tolerance = wholeOffsets ? 0 : 1;
    for (const CPoint& logical : {CPoint(0, 0), CPoint(400, 300), CPoint(799, 599)}) {
        // For the wide case, logical (400, 300) is window (160 + 480, 360) = (640, 360). In
        // side-cut cases the corners can fall outside the window, at negative coordinates.
        const int wx = int(std::lround(c.offsetX + c.scale * float(logical.GetX())));
        const int wy = int(std::lround(c.offsetY + c.scale * float(logical.GetY())));
        const CPoint mapped = MouseAt(wx, wy);
        EXPECT_NEAR(logical.GetX(), mapped.GetX(), tolerance) << "window " << wx << "," << wy;
        EXPECT_NEAR(logical.GetY(), mapped.GetY(), tolerance) << "window " << wx << "," << wy;
    }
}

// Each instance is named after its case, so failures show which window shape broke.
INSTANTIATE_TEST_SUITE_P(Windows, StageTransform, testing::ValuesIn(kTransformCases),
                         [](const testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

// The resizing entry resizes the frame to newWidth x newHeight whenever the stage calls OnResize.
// Both start at the frame's own 1280 x 720.
class StageResize : public testing::Test {
protected:
    void SetUp() override { ResetStageSettings(800, 600); }

    int32_t newWidth = 1280;
    int32_t newHeight = 720;
    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(1280, 720);
};

TEST_F(StageResize, MinimisedWindowKeepsTheLastTransform)
{
    CStage stage(nullptr, {MakeResizingEntry(frame, &newWidth, &newHeight)});
    ASSERT_FLOAT_EQ(1.2f, stage.m_screenScale);
    const CMatrix2D before = stage.m_screenMatrix;

    // A zero size, as a minimised window reports. The frame shrinks to nothing, but the scale,
    // offsets, matrix and bars keep their last values instead of being derived from zero.
    newWidth = 0;
    newHeight = 0;
    stage.OnResize();
    ASSERT_EQ(0, frame->GetWidth());
    EXPECT_FLOAT_EQ(1.2f, stage.m_screenScale);
    EXPECT_FLOAT_EQ(160.0f, stage.m_screenOffsetX);
    EXPECT_TRUE(stage.m_screenMatrix == before);
    EXPECT_TRUE(stage.m_sideBar1->IsVisible());

    // A real size again recomputes everything. 1024 x 768 matches the ratio, so the scale is 1.28,
    // there is no offset and there are no bars.
    newWidth = 1024;
    newHeight = 768;
    stage.OnResize();
    EXPECT_FLOAT_EQ(1.28f, stage.m_screenScale);
    EXPECT_FLOAT_EQ(0.0f, stage.m_screenOffsetX);
    EXPECT_FALSE(stage.m_sideBar1->IsVisible());
}

TEST_F(StageResize, BarsFollowTheNewSize)
{
    // Resizing to 800 x 800 gives scale min(1, 1.33) = 1 and a vertical leftover of 200. That
    // makes offsetY 100, bars of 800 x 100, and the second bar at 100 + 600 = 700.
    CStage stage(nullptr, {MakeResizingEntry(frame, &newWidth, &newHeight)});
    newWidth = 800;
    newHeight = 800;
    stage.OnResize();
    EXPECT_FLOAT_EQ(1.0f, stage.m_screenScale);
    EXPECT_FLOAT_EQ(100.0f, stage.m_screenOffsetY);
    EXPECT_EQ(800, stage.m_sideBarSurface->GetWidth());
    EXPECT_EQ(100, stage.m_sideBarSurface->GetHeight());
    EXPECT_EQ(700, stage.m_sideBar2->GetY());
    EXPECT_EQ(0, stage.m_sideBar2->GetX());

    // The bars are drawn at their new size over whatever the tree put there.
    stage.m_rootLayer->SetChild("bg", ImageNode(stage, SolidSurface(800, 800, kRed, ISurface::PIXEL_BITS_24), 0, -100));
    // The background sits at logical y -100 and so covers every window row. Only rows 100 to 699
    // may show it, since the bars are drawn over the rest.
    stage.EndTransition();
    stage.Render();
    EXPECT_EQ(0x000000u, frame->Rgb(400, 99));
    EXPECT_EQ(0xFF0000u, frame->Rgb(400, 100));
    EXPECT_EQ(0xFF0000u, frame->Rgb(400, 699));
    EXPECT_EQ(0x000000u, frame->Rgb(400, 700));
}

class StageSidePicture : public testing::Test {
protected:
    void SetUp() override { ResetStageSettings(800, 600); }
    TempDir dir;
};

TEST_F(StageSidePicture, IsTiledIntoBothBars)
{
    // A 3 x 2 picture of six colours, so that a wrong tiling phase shows.
    auto picture = SolidSurface(3, 2, kBlack, ISurface::PIXEL_BITS_24);
    // Six distinct colours with full alpha, so a picture laid with the wrong phase or a wrong byte
    // order fails.
    const uint32_t colours[6] = {0xFF102030u, 0xFF405060u, 0xFF708090u,
                                 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF0F1F2Fu};
    for (int i = 0; i < 6; ++i) {
        // Each colour is written little-endian into row i / 3, column i % 3.
        uint8_t* p = picture->GetLine(i / 3) + (i % 3) * 4;
        for (int k = 0; k < 4; ++k)
            p[k] = uint8_t(colours[i] >> (8 * k));
    }
    // The setting must name the written PNG before the stage is constructed, which is when the
    // picture is loaded.
    CDynamicVariables::GetInstance()->SetString("ini.SidePicture", dir.Write("side.png", PngBytes(*picture)));

    auto frame = std::make_shared<FrameRenderer>(1280, 720);
    CStage stage(nullptr, {MakeEntry(frame, true)});
    ASSERT_TRUE(stage.m_sidePicture);
    stage.Render();
    // The expected colour uses bar-local coordinates. For (157, 719) it is colours[(719 % 2) * 3 +
    // 157 % 3] = colours[4]. The second bar's checks at 1120 + x prove that tiling restarts at
    // each bar's own left edge.
    for (const CPoint& p : {CPoint(0, 0), CPoint(1, 0), CPoint(2, 1), CPoint(157, 719), CPoint(159, 3)}) {
        const uint32_t expected = colours[(p.GetY() % 2) * 3 + p.GetX() % 3] & 0xFFFFFFu;
        EXPECT_EQ(expected, frame->Rgb(p.GetX(), p.GetY())) << p.GetX() << "," << p.GetY();
        EXPECT_EQ(expected, frame->Rgb(1120 + p.GetX(), p.GetY())) << p.GetX() << "," << p.GetY();
    }
}

TEST_F(StageSidePicture, UnreadablePictureLeavesBlackBars)
{
    // The appended suffix names a file that does not exist. The stage then holds no side picture,
    // and both the screen and the bar surface stay black.
    CDynamicVariables::GetInstance()->SetString("ini.SidePicture", dir.Write("empty.png", PngBytes(*SolidSurface(1, 1, 0))) + ".missing");
    auto frame = std::make_shared<FrameRenderer>(1280, 720);
    CStage stage(nullptr, {MakeEntry(frame, true)});
    EXPECT_FALSE(stage.m_sidePicture);
    stage.Render();
    EXPECT_EQ(0x000000u, frame->Rgb(10, 10));
    EXPECT_EQ(kBlack, stage.m_sideBarSurface->GetPixel(CPoint(10, 10)));
}

// Capture: the window is 1280 x 720 with 160-pixel bars; the logical screen is red on its left
// half and green on its right half.
class StageCapture : public testing::Test {
protected:
    void SetUp() override { ResetStageSettings(800, 600); }

    // The left 400 columns are red. The tree is flipped and rendered so that a composed frame
    // exists for TakeScreenShot.
    void ShowHalves(CStage& stage)
    {
        auto image = SolidSurface(800, 600, kGreen, ISurface::PIXEL_BITS_24);
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 400; ++x)
                reinterpret_cast<uint32_t*>(image->GetLine(y))[x] = kRed;
        stage.m_rootLayer->SetChild("bg", ImageNode(stage, image));
        stage.EndTransition();
        stage.Render();
    }

    int32_t newWidth = 1280;
    int32_t newHeight = 720;
    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(1280, 720);
};

TEST_F(StageCapture, NothingCapturedGivesNoSurface)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    // No TakeScreenShot has run, so there is nothing to scale and the result is null.
    EXPECT_FALSE(stage.CaptureScreen(160, 120));
}

TEST_F(StageCapture, ScalesOnlyTheLogicalScreenBetweenTheBars)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    ShowHalves(stage);
    // Window column 100 lies in the left bar (0 to 159).
    ASSERT_EQ(0x000000u, frame->Rgb(100, 300));
    stage.TakeScreenShot();
    // The capture itself is the whole window, bars included.
    EXPECT_EQ(1280, stage.m_capturedScreen->GetWidth());
    EXPECT_EQ(ISurface::PIXEL_BITS_24, stage.m_capturedScreen->GetPixelBits());

    // Only window columns 160 to 1119 are scaled, 960 down to 160, a factor of 6. The red/green
    // edge at logical 400 lands at shot column 80; probes 78 and 81 avoid the blended column.
    const std::shared_ptr<ISurface> shot = stage.CaptureScreen(160, 120);
    ASSERT_TRUE(shot);
    EXPECT_EQ(160, shot->GetWidth());
    EXPECT_EQ(120, shot->GetHeight());
    EXPECT_EQ(ISurface::PIXEL_BITS_24, shot->GetPixelBits());
    for (const int32_t y : {0, 60, 119}) {
        EXPECT_TRUE(NearRgb(0xFF0000u, PixelRgb(*shot, 0, y)));
        EXPECT_TRUE(NearRgb(0xFF0000u, PixelRgb(*shot, 78, y)));
        EXPECT_TRUE(NearRgb(0x00FF00u, PixelRgb(*shot, 81, y)));
        EXPECT_TRUE(NearRgb(0x00FF00u, PixelRgb(*shot, 159, y)));
    }
    // Each call makes a new surface from the same capture.
    EXPECT_NE(shot, stage.CaptureScreen(160, 120));
}

TEST_F(StageCapture, ResizeAfterTheCaptureDoesNotShiftTheCut)
{
    CStage stage(nullptr, {MakeResizingEntry(frame, &newWidth, &newHeight)});
    ShowHalves(stage);
    // The capture is taken at offsetX 160. After the resize the offset is 0, yet the cut must
    // still use the geometry of the moment of capture. Cutting at 0 would put the black bar into
    // column 0.
    stage.TakeScreenShot();
    newWidth = 1024;
    newHeight = 768;
    stage.OnResize();
    ASSERT_FLOAT_EQ(0.0f, stage.m_screenOffsetX);

    const std::shared_ptr<ISurface> shot = stage.CaptureScreen(160, 120);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(NearRgb(0xFF0000u, PixelRgb(*shot, 0, 60)));
    EXPECT_TRUE(NearRgb(0x00FF00u, PixelRgb(*shot, 159, 60)));
}

// With side-cut the logical screen reaches beyond the window on two sides. The capture keeps
// the logical screen's geometry: an edge at logical 150 (rows) or 200 (columns) stays there,
// and what the window did not show repeats the window's nearest edge.
TEST_F(StageCapture, SideCutCaptureKeepsTheLogicalGeometry)
{
    struct Case {
        const char* name;
        int32_t windowWidth;
        int32_t windowHeight;
        bool rows;  // the edge runs across the rows (else across the columns)
        int32_t edge;
    };
    // The wide window shows logical rows 75 to 525, and the tall one columns of about 57 to 743.
    // Each edge lies inside the part shown.
    const Case cases[] = {
        {"wide window, top and bottom cut", 1280, 720, true, 150},
        {"tall window, left and right cut", 800, 700, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Side-cut is switched on for each case before its stage exists.
        ResetStageSettings(800, 600, true);
        auto window = std::make_shared<FrameRenderer>(c.windowWidth, c.windowHeight);
        CStage stage(nullptr, {MakeEntry(window, true)});
        ASSERT_LT(std::min(stage.m_screenOffsetX, stage.m_screenOffsetY), 0.0f);
        auto image = SolidSurface(800, 600, kBlue, ISurface::PIXEL_BITS_24);
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
                if ((c.rows ? y : x) < c.edge)
                    reinterpret_cast<uint32_t*>(image->GetLine(y))[x] = kRed;
        stage.m_rootLayer->SetChild("bg", ImageNode(stage, image));
        stage.EndTransition();
        stage.Render();
        stage.TakeScreenShot();

        const std::shared_ptr<ISurface> shot = stage.CaptureScreen(800, 600);
        ASSERT_TRUE(shot);
        // along runs across the edge (rows or columns) and across runs parallel to it. One set of
        // probes thus serves both cases.
        const auto at = [&](int32_t along, int32_t across) {
            return c.rows ? PixelRgb(*shot, across, along) : PixelRgb(*shot, along, across);
        };
        for (const int32_t across : {0, 300, 599}) {
            // Logical row or column 0 was cut off by the window, so the capture must repeat the
            // nearest shown edge, red. The last one at 599 or 799 repeats blue.
            EXPECT_TRUE(NearRgb(0xFF0000u, at(0, across)));
            EXPECT_TRUE(NearRgb(0xFF0000u, at(c.edge - 2, across)));
            EXPECT_TRUE(NearRgb(0x0000FFu, at(c.edge + 2, across)));
            EXPECT_TRUE(NearRgb(0x0000FFu, at(c.rows ? 599 : 799, across)));
        }
    }
}

struct ExactCaptureCase {
    const char* name;
    int32_t windowWidth;
    int32_t offsetX;  // the bar left of the logical screen
};

// A capture at the logical size is the screen's pixels as they are: colour edges stay sharp,
// with no trace of the neighbouring pixel.
TEST_F(StageCapture, CaptureAtTheLogicalSizeIsExact)
{
    const ExactCaptureCase cases[] = {{"no bars", 800, 0}, {"bars left and right", 1024, 112}};
    // The stripe index (x + y / 3) % 4 changes at every column and shifts every third row. Any
    // resampling or half-pixel shift in either axis therefore mixes neighbouring colours.
    auto image = SolidSurface(800, 600, kBlack, ISurface::PIXEL_BITS_24);
    const uint32_t stripes[] = {kRed, kGreen, kBlue, kWhite};
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            reinterpret_cast<uint32_t*>(image->GetLine(y))[x] = stripes[(x + y / 3) % 4];
    for (const ExactCaptureCase& c : cases) {
        auto window = std::make_shared<FrameRenderer>(c.windowWidth, 600);
        CStage stage(nullptr, {MakeEntry(window, true)});
        // 800 x 600 fits at scale 1 with no offset. 1024 x 600 also fits at scale 1, but with a
        // 112-pixel bar on each side.
        ASSERT_FLOAT_EQ(float(c.offsetX), stage.m_screenOffsetX) << c.name;
        stage.m_rootLayer->SetChild("bg", ImageNode(stage, image));
        stage.EndTransition();
        stage.Render();
        stage.TakeScreenShot();

        const std::shared_ptr<ISurface> shot = stage.CaptureScreen(800, 600);
        ASSERT_TRUE(shot) << c.name;
        // Every pixel must match exactly, not within a tolerance.
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
                ASSERT_EQ(PixelRgb(*image, x, y), PixelRgb(*shot, x, y))
                    << c.name << " at " << x << "," << y;
    }
}

TEST_F(StageCapture, UnusableSizesGiveNoSurface)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    ShowHalves(stage);
    stage.TakeScreenShot();
    // Zero, negative and oversized dimensions each give null, while the smallest valid size of 1 x
    // 1 still works.
    for (const auto& size : {std::pair<int, int>{0, 120}, {160, 0}, {-1, 120}, {160, -5}, {100000, 100000}})
        EXPECT_FALSE(stage.CaptureScreen(size.first, size.second)) << size.first << "x" << size.second;
    EXPECT_TRUE(stage.CaptureScreen(1, 1));
}

} // namespace
} // namespace vordane::stagetest
