/*
 * Tests a slider layer set up from a property map: a background track image, a knob image, a value
 * range, a current value and a callback that receives each new value. CFakeInput is installed as
 * the global ILayerInput and reports key 1 as the mouse button. Frame sets the mouse position and
 * button state and runs one Update. KnobAt draws into the world's target and finds the knob by its
 * colour along a line through the track. The cases cover knob placement, dragging, what starts and
 * ends a drag, vertical layout, ranges with nothing to divide by, rejected properties and cloning.
 */
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/ILayerInput.h"
#include "classes/common/layer/CUISlider.h"
#include "tests/layer/LayerTestSupport.h"

namespace vordane {
namespace {

class CFakeInput : public ILayerInput {
public:
    bool IsDecide(int) override { return false; }
    // Only key 1 is ever pressed, and the edge holds only on the frame where a press begins.
    bool IsDownEdge(int key) override { return key == 1 && edge; }
    bool IsDown(int key) override { return key == 1 && down; }
    CPoint GetMousePoint() override { return mouse; }
    CPoint GetClientMousePoint() override { return mouse; }

    bool down = false;
    bool edge = false;
    CPoint mouse;
};

// The colour of an opaque image once blended into the target: alpha aside, within a step.
bool LooksLike(uint32_t pixel, uint32_t colour)
{
    // Compares the three colour bytes and ignores alpha, allowing a difference of 1 for rounding
    // in blending.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int(pixel >> shift & 0xFF);
        const int b = int(colour >> shift & 0xFF);
        if (a - b > 1 || b - a > 1)
            return false;
    }
    return true;
}

class Slider : public ::testing::Test {
protected:
    Slider()
    {
        // The fake input is installed before the slider exists and removed in the destructor, so
        // no later test sees a pointer into a destroyed fixture.
        ILayerInput::SetInstance(&input);
        slider = std::make_shared<CUISlider>(world.layerFactory, world.surfaceFactory, world.loaders);
    }
    ~Slider() override { ILayerInput::SetInstance(nullptr); }

    // A horizontal track "bg" 200 x 20 at (10, 50) and a knob 20 x 20, unless changed.
    CUISlider::Properties Horizontal(int minimum, int maximum, int now)
    {
        // A 200-wide track and a 20-wide knob leave 180 pixels of travel, so the knob's left edge
        // sits at 10 + 180 × (now − min) / (max − min).
        return {{"width", 200},
                {"x", 10},
                {"y", 50},
                {"background_path", std::string("bg_200x20")},
                {"controller_path", std::string("knob_20x20")},
                {"var_min", minimum},
                {"var_max", maximum},
                {"var_now", now},
                {"onslide", CUISlider::SlideHandler([this](int v) { reported.push_back(v); })}};
    }
    CUISlider::Properties Vertical(int minimum, int maximum, int now)
    {
        // Removing width and giving height is what selects the vertical layout.
        CUISlider::Properties p = Horizontal(minimum, maximum, now);
        p.erase("width");
        p["height"] = 200;
        p["background_path"] = std::string("bg_20x200");
        return p;
    }

    // One frame of the update pass with the mouse at (x, y).
    void Frame(int x, int y, bool down, bool edge = false)
    {
        input.mouse = CPoint(x, y);
        input.down = down;
        input.edge = edge;
        slider->Update(CMatrix2D(), 255.0f);
    }
    // Where the knob is drawn: the first knob-coloured pixel along a line through the track.
    int KnobAt(bool vertical)
    {
        // Clearing first keeps pixels from an earlier draw from being taken for the knob.
        world.target->Clear();
        slider->Draw(CMatrix2D(), 255.0f);
        const uint32_t knob = test::CSizedLoader::ColourOf("knob");
        for (int i = 0; i < 320; ++i) {
            // Column 15 and row 55 run through the middle of the 20-pixel-thick track at (10, 50).
            // The bound on y keeps a vertical scan inside the 240-row target.
            const int x = vertical ? 15 : i;
            const int y = vertical ? i : 55;
            if (y < 240 && LooksLike(world.target->GetPixel(CPoint(x, y)), knob))
                return i;
        }
        return -1;
    }

    test::SLayerWorld world;
    CFakeInput input;
    std::shared_ptr<CUISlider> slider;
    std::vector<int> reported;
};

TEST_F(Slider, PlacesTheKnobByTheValueAndDragsItToTheEnd)
{
    ASSERT_FALSE(slider->SetProperties(Horizontal(0, 100, 50)));
    // 10 + 180 × 50 / 100 = 100.
    EXPECT_EQ(10 + 90, KnobAt(false));
    Frame(110, 60, true, true);  // press on the knob's centre: nothing moves yet
    EXPECT_TRUE(reported.empty());
    // The value clamps at the end of the track: 400 is far past it and gives 100, and the knob
    // sits at 10 + 180.
    Frame(400, 60, true);
    EXPECT_EQ(std::vector<int>{100}, reported);
    EXPECT_EQ(10 + 180, KnobAt(false));
    Frame(-50, 60, true);
    EXPECT_EQ(0, reported.back());
    EXPECT_EQ(10, KnobAt(false));
}

TEST_F(Slider, PressingOnTheMiddleReportsTheMiddleValue)
{
    ASSERT_FALSE(slider->SetProperties(Horizontal(10, 110, 60)));
    // With range 10 to 110 and value 60, the knob is at 10 + 180 × 50 / 100 = 100.
    EXPECT_EQ(100, KnobAt(false));
    Frame(110, 60, true, true);
    // Half the knob is taken off the mouse, so 110 becomes 100, which is 90 into the 180 of
    // travel, giving 10 + 90 × 100 / 180 = 60.
    Frame(110, 60, true);
    EXPECT_EQ(std::vector<int>{60}, reported);
    // Holding still reports nothing more.
    Frame(110, 60, true);
    Frame(110, 60, true);
    EXPECT_EQ(1u, reported.size());
    Frame(147, 60, true);
    // 147 − 10 = 137 for the knob's edge, 127 into the track, giving 10 + 127 × 100 / 180 = 80.
    EXPECT_EQ(10 + (137 - 10) * 100 / 180, reported.back());
}

TEST_F(Slider, OnlyAPressOnTheTrackStartsADragAndReleasingEndsIt)
{
    ASSERT_FALSE(slider->SetProperties(Horizontal(0, 100, 0)));
    // Left of the track once the half-knob shift is taken off; then below it.
    Frame(15, 60, true, true);
    // A held button without a new edge never starts a drag, so neither this move nor the one after
    // a press below the track reports anything.
    Frame(100, 60, true);
    // Row 75 lies below the track, which covers rows 50 to 69.
    Frame(100, 75, true, true);
    Frame(150, 60, true);
    EXPECT_TRUE(reported.empty());

    Frame(100, 60, true, true);
    Frame(120, 60, true);
    EXPECT_EQ(1u, reported.size());
    Frame(130, 90, false);  // released: the drag is over
    // The button is down again but with no edge, so no drag starts.
    Frame(140, 60, true);
    EXPECT_EQ(1u, reported.size());
}

TEST_F(Slider, VerticalWhenOnlyHeightIsGiven)
{
    ASSERT_FALSE(slider->SetProperties(Vertical(0, 100, 50)));
    // The vertical track starts at y 50, so a value of 50 puts the knob at 50 + 90.
    EXPECT_EQ(50 + 90, KnobAt(true));
    Frame(20, 150, true, true);
    Frame(20, 500, true);
    EXPECT_EQ(std::vector<int>{100}, reported);
    EXPECT_EQ(50 + 180, KnobAt(true));

    CUISlider::Properties both = Vertical(0, 100, 50);
    both["width"] = 20;
    ASSERT_FALSE(slider->SetProperties(both));
    EXPECT_EQ(10, KnobAt(false));  // horizontal: the 20-pixel track leaves no travel
}

TEST_F(Slider, AnEmptyRangeOrAKnobAsLongAsTheTrackDividesByNothing)
{
    const struct {
        const char* what;
        const char* knob;
        int minimum, maximum, now;
        int reportedValue;
    } cases[] = {
        {"empty range", "knob_20x20", 5, 5, 5, 5},
        {"knob as long as the track", "knob_200x20", 0, 100, 50, 0},
        {"knob longer than the track", "knob_300x20", 0, 100, 50, 0},
        {"range beyond 32 bits", "knob_20x20", INT_MIN, INT_MAX, 0, INT_MIN},
        {"backwards range", "knob_20x20", 100, 0, 50, 100},
    };
    // The same slider is reused across cases, so SetProperties must fully replace the earlier
    // setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        CUISlider::Properties p = Horizontal(c.minimum, c.maximum, c.now);
        p["controller_path"] = std::string(c.knob);
        ASSERT_FALSE(slider->SetProperties(p));
        // A frame with the button up ends any drag left over from the previous case.
        Frame(0, 0, false);
        Frame(200, 60, true, true);  // on the track, whatever the knob's length
        Frame(0, 60, true);          // to the start
        Frame(600, 60, true);        // to the end
        // Both moves report, and the first, at the start of the track, shows the value each such
        // setup gives there: the minimum, or 5 for the empty range.
        ASSERT_EQ(2u, reported.size());
        EXPECT_EQ(c.reportedValue, reported[0]);
    }
}

TEST_F(Slider, MissingOrMistypedPropertiesAndMissingImagesFail)
{
    // Each of these keys is required: removing it or giving it a double makes SetProperties return
    // true.
    const char* const required[] = {"x", "y", "background_path", "controller_path",
                                    "var_min", "var_max", "var_now", "onslide"};
    for (const char* key : required) {
        SCOPED_TRACE(key);
        CUISlider::Properties p = Horizontal(0, 10, 5);
        p.erase(key);
        EXPECT_TRUE(slider->SetProperties(p));
        p = Horizontal(0, 10, 5);
        p[key] = 1.5;  // a double is no listed type of any key
        EXPECT_TRUE(slider->SetProperties(p));
    }
    CUISlider::Properties noOrientation = Horizontal(0, 10, 5);
    noOrientation.erase("width");
    // With neither width nor height there is no orientation, and the properties are rejected.
    EXPECT_TRUE(slider->SetProperties(noOrientation));
    for (const char* key : {"background_path", "controller_path"}) {
        CUISlider::Properties p = Horizontal(0, 10, 5);
        p[key] = std::string("missing_20x20");
        // CAnyFiles refuses any path containing "missing", so a missing track or knob image also
        // fails the setup.
        EXPECT_TRUE(slider->SetProperties(p)) << key;
    }
}

TEST_F(Slider, ACopyWithStateSharesTheLayers)
{
    ASSERT_FALSE(slider->SetProperties(Horizontal(0, 100, 50)));
    std::shared_ptr<IDisplayObject> copy(slider->Clone(true));
    world.target->Clear();
    copy->Draw(CMatrix2D(), 255.0f);
    // Value 50 puts the knob at x 100 on the original. Finding the knob colour there in the copy's
    // draw shows the copy uses the same layers and state.
    EXPECT_TRUE(LooksLike(world.target->GetPixel(CPoint(100, 55)), test::CSizedLoader::ColourOf("knob")));
}

} // namespace
} // namespace vordane
