#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/graphics/LayerFixtures.h"

namespace vordane {
namespace {

using test::LayerTest;
using test::MakeSurface;
using test::SetPixel;

// A 10 x 10 opaque layer at (10, 10) that writes every event it raises into a log.
class LayerEventTest : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        layer = MakeLayer(MakeSurface(10, 10, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
        layer->SetX(10);
        layer->SetY(10);
    }

    void Listen(int32_t kind)
    {
        static const char* const names[] = {"click", "rollover", "rollout",
                                            "dragin", "drag", "dragout"};
        layer->SetEventHandler(kind, [this, kind] { log.push_back(names[kind]); });
    }

    // One update pass; returns the events it raised.
    std::vector<std::string> Step()
    {
        log.clear();
        layer->Update(CMatrix2D(), 255.0f);
        input.Hold();  // a press is "pressed now" for one frame only
        return log;
    }

    std::shared_ptr<CLayer> layer;
    std::vector<std::string> log;
};

using Events = std::vector<std::string>;

TEST_F(LayerEventTest, ClickOnPressOverTheLayerOnly)
{
    Listen(ILayer::EVENT_CLICK);
    input.MoveTo(5, 5);
    input.Press();
    EXPECT_EQ(Events{}, Step());  // outside
    input.Release();
    Step();
    input.MoveTo(15, 15);
    input.Press();
    EXPECT_EQ(Events{"click"}, Step());
    EXPECT_EQ(Events{}, Step());  // held
    input.Release();
    EXPECT_EQ(Events{}, Step());  // not on release
}

TEST_F(LayerEventTest, ClickableThresholdCutsTransparentPixels)
{
    auto image = MakeSurface(10, 10, ISurface::PIXEL_BITS_32, 0x7FFFFFFF);  // alpha 127
    for (int32_t y = 0; y < 10; ++y)
        SetPixel(*image, 9, y, 0x80FFFFFF);  // alpha 128 in the last column
    layer->SetImage(image);
    layer->SetClickableThreshold(128);
    Listen(ILayer::EVENT_CLICK);
    Listen(ILayer::EVENT_ROLLOVER);
    input.MoveTo(15, 15);
    input.Press();
    EXPECT_EQ(Events{}, Step());
    input.Release();
    Step();
    input.MoveTo(19, 15);
    input.Press();
    EXPECT_EQ((Events{"click", "rollover"}), Step());
}

TEST_F(LayerEventTest, RolloverAndRolloutAlternate)
{
    Listen(ILayer::EVENT_ROLLOVER);
    Listen(ILayer::EVENT_ROLLOUT);
    input.MoveTo(0, 0);
    EXPECT_EQ(Events{}, Step());
    input.MoveTo(12, 12);
    EXPECT_EQ(Events{"rollover"}, Step());
    input.MoveTo(13, 12);
    EXPECT_EQ(Events{}, Step());
    input.MoveTo(30, 30);
    EXPECT_EQ(Events{"rollout"}, Step());
    EXPECT_EQ(Events{}, Step());
    input.MoveTo(12, 12);
    EXPECT_EQ(Events{"rollover"}, Step());
}

TEST_F(LayerEventTest, RolloverAloneStillTracksHovering)
{
    Listen(ILayer::EVENT_ROLLOVER);
    input.MoveTo(12, 12);
    EXPECT_EQ(Events{"rollover"}, Step());
    EXPECT_EQ(Events{}, Step());
    input.MoveTo(30, 30);
    Step();
    input.MoveTo(12, 12);
    EXPECT_EQ(Events{"rollover"}, Step());
}

TEST_F(LayerEventTest, DisabledHandlersLeaveHoveringAlone)
{
    Listen(ILayer::EVENT_ROLLOVER);
    layer->SetEventEnabled(ILayer::EVENT_ROLLOVER, false);
    input.MoveTo(12, 12);
    EXPECT_EQ(Events{}, Step());
    EXPECT_EQ(Events{}, Step());
    layer->SetEventEnabled(ILayer::EVENT_ROLLOVER, true);
    EXPECT_EQ(Events{"rollover"}, Step());  // hovering was never updated while disabled
    EXPECT_FALSE(layer->IsEventEnabled(17));
}

TEST_F(LayerEventTest, RolloutInstalledFirstUnderTheMouseStartsHovered)
{
    input.MoveTo(12, 12);
    layer->Update(CMatrix2D(), 255.0f);  // the layer's matrix is current
    Listen(ILayer::EVENT_ROLLOUT);
    Listen(ILayer::EVENT_ROLLOVER);
    EXPECT_EQ(Events{}, Step());  // no rollover for a mouse that was already there
    input.MoveTo(30, 30);
    EXPECT_EQ(Events{"rollout"}, Step());
}

TEST_F(LayerEventTest, LayerShownUnderTheMouseRaisesNoRollover)
{
    Listen(ILayer::EVENT_ROLLOVER);
    Listen(ILayer::EVENT_ROLLOUT);
    input.MoveTo(30, 30);
    Step();
    layer->SetVisible(false);
    input.MoveTo(12, 12);
    EXPECT_EQ(Events{}, Step());  // hidden layers see no mouse
    layer->SetVisible(true);
    EXPECT_EQ(Events{}, Step());
    input.MoveTo(30, 30);
    EXPECT_EQ(Events{"rollout"}, Step());
}

TEST_F(LayerEventTest, DragFollowsTheLogicalMouseUntilRelease)
{
    for (int32_t kind : {ILayer::EVENT_CLICK, ILayer::EVENT_DRAGIN, ILayer::EVENT_DRAG,
                         ILayer::EVENT_DRAGOUT})
        Listen(kind);
    layer->SetDraggable(true);
    // The hit test reads the client point, the move the logical one (a scaled screen).
    input.client = CPoint(15, 15);
    input.logical = CPoint(100, 50);
    input.Press();
    EXPECT_EQ(Events{"dragin"}, Step());  // no click on a draggable layer
    input.logical = CPoint(120, 80);
    input.client = CPoint(15, 15);  // hit-tested where the layer was at the frame's start
    EXPECT_EQ(Events{"drag"}, Step());
    EXPECT_EQ(30, layer->GetX());
    EXPECT_EQ(40, layer->GetY());
    input.logical = CPoint(121, 80);
    input.client = CPoint(35, 45);
    input.Release();
    EXPECT_EQ(Events{"dragout"}, Step());  // moved a last time, then ends
    EXPECT_EQ(31, layer->GetX());
    EXPECT_EQ(Events{}, Step());
    input.Press();
    EXPECT_EQ(Events{"dragin"}, Step());
}

TEST_F(LayerEventTest, DragNeedsAPressOverAnOpaqueEnoughPixel)
{
    Listen(ILayer::EVENT_DRAGIN);
    layer->SetImage(MakeSurface(10, 10, ISurface::PIXEL_BITS_32, 0x10FFFFFF));
    layer->SetClickableThreshold(0x20);
    layer->SetDraggable(true);
    input.MoveTo(15, 15);
    input.Press();
    EXPECT_EQ(Events{}, Step());
    layer->SetClickableThreshold(0x10);
    input.Release();
    Step();
    input.Press();
    EXPECT_EQ(Events{"dragin"}, Step());
}

TEST_F(LayerEventTest, BeginDragNeedsADraggableLayer)
{
    Listen(ILayer::EVENT_DRAGIN);
    input.MoveTo(15, 15);
    layer->BeginDrag();
    EXPECT_TRUE(log.empty());
    layer->SetDraggable(true);
    layer->BeginDrag();
    EXPECT_EQ(Events{"dragin"}, log);
}

TEST_F(LayerEventTest, HandlerMayReplaceItselfWhileRunning)
{
    int second = 0;
    layer->SetEventHandler(ILayer::EVENT_CLICK, [this, &second] {
        log.push_back("first");
        layer->SetEventHandler(ILayer::EVENT_CLICK, [&second] { ++second; });
        log.push_back("still alive");
    });
    input.MoveTo(15, 15);
    input.Press();
    EXPECT_EQ((Events{"first", "still alive"}), Step());
    input.Release();
    Step();
    input.Press();
    Step();
    EXPECT_EQ(1, second);
}

struct HitCase {
    int32_t x, y;
    bool over;
};

// A 20 x 10 layer at (100, 100), doubled and turned by 90 degrees: it covers x 80..99 and
// y 100..139 on screen, with its own (u, v) at ((y - 100) / 2, (100 - x) / 2).
TEST_F(LayerEventTest, HitTestGoesThroughRotationAndScale)
{
    auto image = MakeSurface(20, 10, ISurface::PIXEL_BITS_32, 0xFFFFFFFF);
    for (int32_t x = 0; x < 20; ++x)
        SetPixel(*image, x, 9, 0x00FFFFFF);  // the row v = 9 is transparent
    layer->SetImage(image);
    layer->SetX(100);
    layer->SetY(100);
    layer->SetXScale(0x20000);
    layer->SetYScale(0x20000);
    layer->SetRotate(90);
    layer->SetClickableThreshold(1);
    layer->Update(CMatrix2D(), 255.0f);
    const HitCase cases[] = {
        {85, 120, true},  {99, 100, true},  {80, 139, false},  // (u, v) = (19.75, 9.75): row 9
        {84, 120, true},  {81, 120, false}, {100, 120, false}, {85, 99, false},
        {85, 140, false}, {79, 120, false},
    };
    for (const HitCase& c : cases) {
        input.MoveTo(c.x, c.y);
        EXPECT_EQ(c.over, layer->HitTest()) << c.x << "," << c.y;
    }
}

} // namespace
} // namespace vordane
