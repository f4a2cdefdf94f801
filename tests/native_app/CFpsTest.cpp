#include <gtest/gtest.h>

#include <vector>

#include "classes/native/app/CFps.h"
#include "classes/native/app/CTimer.h"
#include "platform/clock/Clock.h"

namespace vordane {
namespace {

// Every test runs on the virtual clock: a sleep of the frame limiter advances it at once, so
// "how long did Wait sleep" is the clock difference across the call.
class CFpsTest : public ::testing::Test {
protected:
    // Runs instant frames and returns the frame times.
    static std::vector<uint32_t> FrameTimes(CFps& fps, int frames)
    {
        std::vector<uint32_t> times;
        for (int i = 0; i < frames; ++i) {
            fps.Wait();
            EXPECT_FALSE(fps.IsLate());
            times.push_back(fps.GetTime());
        }
        return times;
    }

    static void ExpectGrid(const std::vector<uint32_t>& times)
    {
        for (size_t i = 1; i < times.size(); ++i) {
            const uint32_t step = times[i] - times[i - 1];
            EXPECT_TRUE(step == 16 || step == 17) << "frame " << i << ": " << step << " ms";
        }
    }
};

TEST_F(CFpsTest, InstantFramesFollowThe60HzGrid)
{
    platform::VirtualClock clock(1000);
    CFps fps(60);
    const std::vector<uint32_t> times = FrameTimes(fps, 181);
    EXPECT_EQ(times.front(), 1000u) << "the first frame does not wait";
    ExpectGrid(times);
    // 180 periods of 16.667 ms: the fraction is carried, so no drift builds up.
    EXPECT_GE(times.back() - times.front(), 2999u);
    EXPECT_LE(times.back() - times.front(), 3000u);
}

TEST_F(CFpsTest, TheGridHoldsAcrossTheClockWraps)
{
    // 2^32 ms (a frame lands exactly on 0) and 2^22 ms (where ms * 1024 wraps in 32 bits).
    for (uint32_t start : {0xFFFFFFF0u, 0xFFFFFFFFu - 100u, 4194304u - 20u}) {
        platform::VirtualClock clock(start);
        CFps fps(60);
        const std::vector<uint32_t> times = FrameTimes(fps, 20);
        SCOPED_TRACE(start);
        ExpectGrid(times);
    }
}

TEST_F(CFpsTest, ALongUpdateMakesLateFramesThatDoNotWait)
{
    platform::VirtualClock clock(5000);
    CFps fps(60);
    FrameTimes(fps, 5);
    const uint32_t slowFrame = fps.GetTime();
    clock.Advance(40);  // this frame's update takes 40 ms

    std::vector<bool> late;
    std::vector<uint32_t> times;
    for (int i = 0; i < 4; ++i) {
        fps.Wait();
        late.push_back(fps.IsLate());
        times.push_back(fps.GetTime());
    }
    // Two deadlines (at about 16.7 and 33.3 ms) have passed: two frames are updated but not drawn,
    // without sleeping; the third waits for its deadline at about 50 ms and is drawn.
    EXPECT_EQ(late, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(times[0], slowFrame + 40);
    EXPECT_EQ(times[1], slowFrame + 40);
    EXPECT_GE(times[2] - slowFrame, 49u);
    EXPECT_LE(times[2] - slowFrame, 51u);
    EXPECT_TRUE(times[3] - times[2] == 16 || times[3] - times[2] == 17);
}

TEST_F(CFpsTest, AStallOfASecondRestartsTheTiming)
{
    struct Case {
        uint32_t stall;
        bool late;
    };
    // Measured from the current frame's reference time: one second or more restarts.
    for (const Case& c : {Case{999, true}, Case{1000, false}, Case{2000, false}}) {
        platform::VirtualClock clock(1000);
        CFps fps(60);
        FrameTimes(fps, 3);
        const uint32_t before = fps.GetTime();
        clock.Advance(c.stall);
        fps.Wait();
        SCOPED_TRACE(c.stall);
        EXPECT_EQ(fps.IsLate(), c.late);
        EXPECT_EQ(fps.GetTime(), before + c.stall) << "no sleep either way";
        if (!c.late) {
            // Timing starts afresh: the next frame is one period later, nothing to catch up.
            fps.Wait();
            EXPECT_FALSE(fps.IsLate());
            EXPECT_EQ(fps.GetTime(), before + c.stall + 16);
        }
    }
}

TEST_F(CFpsTest, NoWaitNeverSleepsAndLeavingItStartsAfresh)
{
    platform::VirtualClock clock(1000);
    CFps fps(60);
    FrameTimes(fps, 3);
    fps.SetNoWait(true);
    const uint32_t skipping = clock.Now();
    for (int i = 0; i < 5; ++i) {
        fps.Wait();
        EXPECT_FALSE(fps.IsLate());
        EXPECT_EQ(fps.GetTime(), skipping + 40u * i);
        clock.Advance(40);  // slow frames are never late while skipping
    }
    fps.SetNoWait(false);
    const uint32_t resumed = clock.Now();
    fps.Wait();
    EXPECT_EQ(fps.GetTime(), resumed) << "the first frame after skipping does not wait";
    fps.Wait();
    EXPECT_EQ(fps.GetTime(), resumed + 16);
}

// While frames run without waiting, a frame is drawn only when a period (16.67 ms at 60 frames a
// second) has passed since the last drawn one, on the clock as it reads now. Paced frames, the
// frame that clears no wait and the first frame ever are always drawn.
TEST_F(CFpsTest, WithoutWaitingAtMostOneFrameAPeriodIsDrawn)
{
    struct Case {
        const char* what;
        bool drawnBefore;
        bool noWait;
        uint32_t sinceDraw; // ms on the clock since the last SetDrawn
        bool due;
    };
    const Case cases[] = {
        {"paced", true, false, 0, true},             // the next frame waits for its time
        {"nothing drawn yet", false, true, 0, true}, // no frame to show but this one
        {"just drawn", true, true, 0, false},
        {"16 ms later", true, true, 16, false}, // within the period of 16.67 ms
        {"17 ms later", true, true, 17, true},
        {"long after", true, true, 900, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::VirtualClock clock(0xFFFFFFF8u); // the draw times wrap with the clock
        CFps fps(60);
        fps.SetNoWait(c.noWait);
        fps.Wait();
        if (c.drawnBefore) {
            fps.SetDrawn();
        }
        clock.Advance(c.sinceDraw);
        EXPECT_EQ(fps.IsDrawDue(), c.due);
    }
}

TEST_F(CFpsTest, RatesAndDefaults)
{
    platform::VirtualClock clock(1000);
    struct Case {
        uint32_t constructed;
        uint32_t set;  // 0: SetFps keeps the rate
        uint32_t minStep;
        uint32_t maxStep;
    };
    const Case cases[] = {
        {0, 0, 16, 17},   // 0 means 60
        {60, 0, 16, 17},
        {60, 30, 33, 34},
        {30, 0, 33, 34},
        {1000, 0, 1, 1},
    };
    for (const Case& c : cases) {
        CFps fps(c.constructed);
        fps.SetFps(c.set);
        fps.Wait();
        uint32_t previous = fps.GetTime();
        for (int i = 0; i < 6; ++i) {
            fps.Wait();
            const uint32_t step = fps.GetTime() - previous;
            previous = fps.GetTime();
            EXPECT_GE(step, c.minStep) << c.constructed << "/" << c.set;
            EXPECT_LE(step, c.maxStep) << c.constructed << "/" << c.set;
        }
    }
}

TEST(CTimerTest, SleepingANegativeTimeDoesNotSleep)
{
    platform::VirtualClock clock(1000);
    SleepMilliseconds(-5);
    SleepMilliseconds(0);
    EXPECT_EQ(CTimer::Now(), 1000u);
    SleepMilliseconds(7);
    EXPECT_EQ(CTimer::Now(), 1007u);
}

} // namespace
} // namespace vordane
