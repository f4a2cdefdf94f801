#include "TweenTestSupport.h"

#include <climits>

namespace vordane {
namespace {

typedef std::vector<int> Values;

class TTweenTest : public TweenFrames {
protected:
    // A linear tween from 0 to 100 over 100 ms whose finish handler counts its calls.
    TTween<int> MakeTween(int32_t delay = 0)
    {
        TTween<int> tween(log.Setter(), 0, 100, 100, delay);
        tween.SetOnFinish([this] { ++finishes; });
        return tween;
    }
    // Updates every 50 ms until the tween ends (at most limit updates); the updates made.
    int RunInSteps(TTween<int>& tween, int limit = 100)
    {
        for (int i = 1; i <= limit; ++i) {
            if (Step(tween, 50)) return i;
        }
        return limit;
    }

    ValueLog log;
    int finishes = 0;
};

TEST_F(TTweenTest, DelayHoldsTheStartValueThenThePassRuns)
{
    TTween<int> tween = MakeTween(50);
    EXPECT_FALSE(Step(tween, 0));
    EXPECT_FALSE(Step(tween, 30));
    EXPECT_FALSE(Step(tween, 20));  // exactly at the end of the delay
    EXPECT_FALSE(Step(tween, 25));
    EXPECT_FALSE(Step(tween, 74));
    EXPECT_EQ(finishes, 0);
    EXPECT_TRUE(Step(tween, 1));
    EXPECT_EQ(log.values, (Values{ 0, 0, 0, 25, 99, 100 }));
    EXPECT_EQ(finishes, 1);

    // A finished tween only answers true.
    EXPECT_TRUE(Step(tween, 50));
    EXPECT_EQ(log.values.size(), 6u);
    EXPECT_EQ(finishes, 1);
}

TEST_F(TTweenTest, ZeroLengthTweenEndsAtTheNextLaterFrame)
{
    TTween<int> tween(log.Setter(), 3, 7, 0, 0);
    EXPECT_FALSE(Step(tween, 0));
    EXPECT_FALSE(Step(tween, 0));
    EXPECT_TRUE(Step(tween, 1));
    EXPECT_EQ(log.values, (Values{ 3, 3, 7 }));
}

TEST_F(TTweenTest, EqualEndsFinishAtTheFirstUpdateUnlessPassesRemain)
{
    TTween<int> plain(log.Setter(), 5, 5, 1000, 300);
    EXPECT_TRUE(Step(plain, 0));
    EXPECT_EQ(log.values, (Values{ 5 }));

    TTween<int> repeated(log.Setter(), 5, 5, 1000, 300);
    repeated.SetRepeat(1);
    EXPECT_FALSE(Step(repeated, 0));
    EXPECT_TRUE(Step(repeated, 0));
}

TEST_F(TTweenTest, ValuesAreTruncatedTowardZero)
{
    TTween<int> tween(log.Setter(), 0, -10, 100, 0);
    for (uint32_t ms : { 0, 5, 5, 9, 1 }) Step(tween, ms);
    EXPECT_EQ(log.values, (Values{ 0, 0, -1, -1, -2 }));
}

// Overshooting curves over a range near the int limits: the value saturates.
TEST_F(TTweenTest, OvershootBeyondTheIntRangeSaturates)
{
    struct Case {
        int from, to;
        int expected;
    } cases[] = {
        { -2000000000, 2000000000, INT_MAX },
        { 2000000000, -2000000000, INT_MIN },
    };
    for (const Case& c : cases) {
        ValueLog values;
        TTween<int> tween(values.Setter(), c.from, c.to, 100, 0);
        tween.SetEase(EASE_OUT_BACK);
        Step(tween, 0);
        Step(tween, 50);
        EXPECT_EQ(values.values.back(), c.expected) << c.from;
    }
}

TEST_F(TTweenTest, RepeatRestartsAtTheFrameThatSawTheEnd)
{
    TTween<int> tween = MakeTween();
    tween.SetRepeat(2);
    for (uint32_t ms : { 0, 100, 50, 80, 50, 49 }) EXPECT_FALSE(Step(tween, ms));
    EXPECT_TRUE(Step(tween, 1));
    // The second pass ended at +200 but was seen at +230: the third runs from there.
    EXPECT_EQ(log.values, (Values{ 0, 100, 50, 100, 50, 99, 100 }));
    EXPECT_EQ(finishes, 1);
}

TEST_F(TTweenTest, RepeatPassesComeBeforeYoyoPasses)
{
    TTween<int> tween = MakeTween();
    tween.SetRepeat(2);
    tween.SetYoyo(1);
    std::vector<bool> reversed;
    for (int i = 0; i < 9; ++i) {
        const bool ended = Step(tween, i == 0 ? 0 : 50);
        reversed.push_back(tween.IsReversed());
        EXPECT_EQ(ended, i == 8) << i;
    }
    EXPECT_EQ(log.values, (Values{ 0, 50, 100, 50, 100, 50, 100, 50, 0 }));
    EXPECT_EQ(reversed, (std::vector<bool>{ false, false, false, false, false, false, true, true, true }));
    EXPECT_EQ(finishes, 1);
}

TEST_F(TTweenTest, ForeverPassesNeverFinish)
{
    for (bool yoyo : { false, true }) {
        TTween<int> tween = MakeTween();
        if (yoyo) tween.SetYoyo(-1);
        else tween.SetRepeat(-1);
        EXPECT_EQ(RunInSteps(tween, 200), 200);
        EXPECT_EQ(finishes, 0);
    }
}

// Finish applies the value the remaining yoyo passes would end on.
TEST_F(TTweenTest, FinishAppliesTheFinalValueOfTheRemainingPasses)
{
    struct Case {
        int32_t repeat, yoyo;
        uint32_t runFor;  // ms of updates before Finish
        int expected;
    } cases[] = {
        { 0, 0, 50, 100 },
        { 0, 1, 50, 0 },
        { 0, 2, 50, 100 },
        { 0, 3, 0, 0 },
        { 0, -1, 50, 100 },
        { 0, -1, 150, 0 },  // on the way back the current end is 0
        { 3, 0, 50, 100 },
        { 3, 1, 50, 0 },    // repeats still to run do not change it
        { 0, 1, 150, 0 },   // last pass already running back
    };
    for (const Case& c : cases) {
        log.values.clear();
        finishes = 0;
        TTween<int> tween = MakeTween();
        tween.SetRepeat(c.repeat);
        tween.SetYoyo(c.yoyo);
        Step(tween, 0);
        for (uint32_t ms = 0; ms < c.runFor; ms += 50) Step(tween, 50);
        const size_t before = log.values.size();
        tween.Finish();
        ASSERT_EQ(log.values.size(), before + 1);
        EXPECT_EQ(log.values.back(), c.expected) << c.repeat << "/" << c.yoyo << "/" << c.runFor;
        EXPECT_EQ(finishes, 1);
        tween.Finish();
        EXPECT_TRUE(Step(tween, 50));
        EXPECT_EQ(log.values.size(), before + 1);
        EXPECT_EQ(finishes, 1);
    }
}

TEST_F(TTweenTest, StopKeepsTheValueAndSkipsTheHandler)
{
    TTween<int> tween = MakeTween();
    Step(tween, 0);
    Step(tween, 40);
    tween.Stop();
    EXPECT_TRUE(Step(tween, 100));
    tween.Finish();
    EXPECT_EQ(log.values, (Values{ 0, 40 }));
    EXPECT_EQ(finishes, 0);
}

// The link highlight lets an endless yoyo run out at its start value by setting the yoyo count
// from IsReversed while the tween runs.
TEST_F(TTweenTest, EndlessYoyoRunsOutAtTheStartValue)
{
    for (bool onTheWayBack : { false, true }) {
        log.values.clear();
        finishes = 0;
        TTween<int> tween(log.Setter(), 0, 128, 500, 0);
        tween.SetYoyo(-1);
        tween.SetOnFinish([this] { ++finishes; });
        Step(tween, 0);
        for (int i = 0; i < (onTheWayBack ? 7 : 2); ++i) Step(tween, 100);
        ASSERT_EQ(tween.IsReversed(), onTheWayBack);
        tween.SetYoyo(tween.IsReversed() ? 0 : 1);
        EXPECT_LT(RunInSteps(tween), 30);
        EXPECT_EQ(log.values.back(), 0);
        EXPECT_EQ(finishes, 1);
    }
}

// The setter may stop or finish its own tween (through the registry, for instance).
TEST_F(TTweenTest, SetterThatEndsItsOwnTween)
{
    TTween<int>* self = nullptr;
    int calls = 0;
    for (bool finish : { false, true }) {
        calls = 0;
        finishes = 0;
        // From the second value on, each call ends the tween again (a bound keeps a fault finite).
        TTween<int> tween([&](int) {
            if (++calls >= 2 && calls < 10) finish ? self->Finish() : self->Stop();
        }, 0, 100, 100, 0);
        self = &tween;
        tween.SetOnFinish([this] { ++finishes; });
        EXPECT_FALSE(Step(tween, 0));
        // Ends as the pass runs: the handler runs once when finished, never when stopped.
        EXPECT_TRUE(Step(tween, 100));
        EXPECT_EQ(calls, finish ? 3 : 2);
        EXPECT_EQ(finishes, finish ? 1 : 0);
        EXPECT_TRUE(Step(tween, 10));
    }
}

TEST_F(TTweenTest, HandlerMayReplaceItself)
{
    TTween<int> tween = MakeTween();
    int replaced = 0;
    tween.SetOnFinish([&] {
        ++finishes;
        tween.SetOnFinish([&] { ++replaced; });
        EXPECT_EQ(finishes, 1);  // still intact after its own replacement
    });
    Step(tween, 0);
    EXPECT_TRUE(Step(tween, 100));
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(replaced, 0);
}

// The clock wraps modulo 2^32 and may read 0.
class TTweenWrapTest : public TTweenTest {
protected:
    TTweenWrapTest() { clock_.Set(0xFFFFFFC0u); }
};

TEST_F(TTweenWrapTest, PassAcrossTheWrapRunsLikeAnyOther)
{
    TTween<int> tween = MakeTween();
    for (uint32_t ms : { 0, 50, 30, 19 }) EXPECT_FALSE(Step(tween, ms));
    EXPECT_TRUE(Step(tween, 1));
    EXPECT_EQ(log.values, (Values{ 0, 50, 80, 99, 100 }));
}

TEST_F(TTweenWrapTest, TweenStartingAtTimeZero)
{
    clock_.Set(0);
    TTween<int> tween = MakeTween();
    EXPECT_FALSE(Step(tween, 0));
    EXPECT_FALSE(Step(tween, 50));
    EXPECT_EQ(log.values, (Values{ 0, 50 }));
}

}  // namespace
}  // namespace vordane
