/*
 * Tests how an animation layer picks the frame to draw from the time on a virtual clock. The
 * fixture builds a series A at 0, B at 100 and C at 200, optionally closed by a null frame at 300
 * that makes the series loop. At sets the clock to a time after the start, draws once, and returns
 * the name the probe frame recorded last. The cases cover frame boundaries, looping, frames at or
 * after the loop end, a cycle of no length, the reported size and cloning.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/layer/CAnimationLayer.h"
#include "platform/clock/Clock.h"

namespace vordane {
namespace {

// A frame that notes its name whenever it is drawn, and reports a fixed size.
class CProbeFrame : public CDisplayObject {
public:
    // The frame appends its name to the fixture's shared list on every draw, so the list shows
    // which frame the layer picked.
    CProbeFrame(std::string name, std::vector<std::string>* drawn) : m_name(std::move(name)), m_drawn(drawn) {}
    void Draw(const CMatrix2D&, float) override { m_drawn->push_back(m_name); }
    int32_t GetWidth() const override { return 30; }
    int32_t GetHeight() const override { return 20; }
    // Right and bottom are chosen apart from width and height plus any position, so the size test
    // can tell these values come from the frame itself.
    int32_t GetRight() const override { return 129; }
    int32_t GetBottom() const override { return 219; }

private:
    std::string m_name;
    std::vector<std::string>* m_drawn;
};

class AnimationFrames : public ::testing::Test {
protected:
    // The clock starts well above zero, so times relative to start differ from absolute ones.
    AnimationFrames() : clock(10000), animation(std::make_shared<CAnimationLayer>()) {}

    std::shared_ptr<CProbeFrame> Frame(const char* name)
    {
        return std::make_shared<CProbeFrame>(name, &drawn);
    }
    // What is drawn at ms after the start; "" for nothing.
    std::string At(uint32_t ms)
    {
        // Times are offsets from start, which Build takes right after Start.
        clock.Set(start + ms);
        drawn.clear();
        animation->Draw(CMatrix2D(), 255.0f);
        // The list is cleared before the draw, so only this draw decides the answer, and an empty
        // list means no frame was drawn.
        return drawn.empty() ? std::string() : drawn.back();
    }
    void Build(bool cycleEnd)
    {
        animation->Start(Frame("A"));
        // Taking start after Start lines the offsets given to At up with the times given to
        // AddFrame.
        start = clock.Now();
        animation->AddFrame(Frame("B"), 100);
        animation->AddFrame(Frame("C"), 200);
        // A null frame marks the end of the cycle, and its time is the cycle's length.
        if (cycleEnd)
            animation->AddFrame(nullptr, 300);
    }

    platform::VirtualClock clock;
    uint32_t start = 0;
    std::vector<std::string> drawn;
    std::shared_ptr<CAnimationLayer> animation;
};

TEST_F(AnimationFrames, ASeriesWithoutAnEndShowsEachFrameUntilTheLastTime)
{
    Build(false);
    EXPECT_EQ("A", At(0));
    EXPECT_EQ("A", At(99));
    EXPECT_EQ("B", At(100));
    EXPECT_EQ("B", At(199));
    EXPECT_EQ("", At(200));
    EXPECT_EQ("", At(5000));
}

TEST_F(AnimationFrames, ACycleEndLoopsTheSeries)
{
    Build(true);
    EXPECT_EQ("C", At(200));
    EXPECT_EQ("C", At(299));
    EXPECT_EQ("A", At(300));
    EXPECT_EQ("A", At(950));  // fourth cycle, 50 ms in
    // 1050 is 3 × 300 + 150, which falls inside B's span from 100 to 200. Likewise 300,000,250
    // leaves 250 after whole cycles of 300, which is C's span.
    EXPECT_EQ("B", At(1050));
    // A pause of days is brought back into the cycle at once.
    EXPECT_EQ("C", At(300u * 1000000u + 250));
}

TEST_F(AnimationFrames, FramesAtOrAfterTheCycleEndNeverShow)
{
    Build(true);
    animation->AddFrame(Frame("late"), 300);  // replaces the end: the series has no end now
    // The new end at 250 cuts the cycle short. At 260 the series is 10 into the next cycle and
    // shows A, and "late" at 300 never shows.
    animation->AddFrame(nullptr, 250);
    EXPECT_EQ("C", At(200));
    EXPECT_EQ("A", At(260));
}

TEST_F(AnimationFrames, ACycleOfNoLengthShowsNothingAndDoesNotHang)
{
    Build(false);
    // A null frame at time 0 gives a cycle of length zero. Nothing must draw, and the test
    // returning at all shows the layer does not hang.
    animation->AddFrame(nullptr, 0);
    EXPECT_EQ("", At(0));
    EXPECT_EQ("", At(150));
}

TEST_F(AnimationFrames, SizeComesFromTheFrameAtTimeZero)
{
    // Before Start there is no frame, so the size is 0 and right and bottom equal the position
    // just set.
    EXPECT_EQ(0, animation->GetWidth());
    EXPECT_EQ(0, animation->GetHeight());
    animation->SetX(7);
    animation->SetY(8);
    EXPECT_EQ(7, animation->GetRight());
    EXPECT_EQ(8, animation->GetBottom());
    EXPECT_EQ("", At(0));

    // Once frames exist, size, right and bottom are the probe frame's fixed 30, 20, 129 and 219,
    // not 7 + 30 or 8 + 20.
    Build(false);
    EXPECT_EQ(30, animation->GetWidth());
    EXPECT_EQ(20, animation->GetHeight());
    EXPECT_EQ(129, animation->GetRight());
    EXPECT_EQ(219, animation->GetBottom());
}

TEST_F(AnimationFrames, ACloneWithStateSharesTheFramesAndTheClock)
{
    Build(true);
    clock.Set(start + 120);
    // At 120 the original shows B. The stateful clone also draws B, so it has the frames and the
    // same start. The clone without state draws nothing.
    std::unique_ptr<IDisplayObject> copy(animation->Clone(true));
    drawn.clear();
    copy->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(std::vector<std::string>{"B"}, drawn);
    std::unique_ptr<IDisplayObject> bare(animation->Clone(false));
    drawn.clear();
    bare->Draw(CMatrix2D(), 255.0f);
    EXPECT_TRUE(drawn.empty());
}

} // namespace
} // namespace vordane
