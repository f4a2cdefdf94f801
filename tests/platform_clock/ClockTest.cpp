#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace vordane::platform {
namespace {

// Forward distance from `earlier` to `later` on a clock that wraps modulo 2^32.
uint32_t Elapsed(uint32_t earlier, uint32_t later) { return later - earlier; }

TEST(VirtualClockTest, InstalledClockDrivesNowAndSleep)
{
    VirtualClock clock(5000);
    EXPECT_EQ(NowMilliseconds(), 5000u);
    clock.Advance(16);
    EXPECT_EQ(NowMilliseconds(), 5016u);
    EXPECT_EQ(NowMillisecondsCoarse(), 5016u);
    clock.Set(42);
    EXPECT_EQ(NowMilliseconds(), 42u);
    SleepFor(17);
    EXPECT_EQ(clock.Now(), 59u);
    EXPECT_EQ(NowMilliseconds(), 59u);
    // Would block for about 49 days on the real clock.
    SleepFor(0xFFFFFFFFu);
    EXPECT_EQ(NowMilliseconds(), 58u);
}

TEST(VirtualClockTest, DefaultStartIsNotZero)
{
    VirtualClock clock;
    EXPECT_EQ(clock.Now(), 1000u);
}

TEST(VirtualClockTest, WrapsModulo2To32)
{
    VirtualClock clock(0xFFFFFFF0u);
    const uint32_t before = NowMilliseconds();
    clock.Advance(0x20);
    EXPECT_EQ(NowMilliseconds(), 0x10u);
    EXPECT_EQ(Elapsed(before, NowMilliseconds()), 0x20u);
    SleepFor(0xFFFFFFF0u);
    EXPECT_EQ(NowMilliseconds(), 0u);  // virtual time may be 0; only the real clock avoids it
}

TEST(VirtualClockTest, DestructionRestoresThePreviousClock)
{
    const uint32_t realBefore = NowMilliseconds();
    {
        // Half the clock's range away from the real time, so the two cannot be confused.
        VirtualClock outer(realBefore + 0x80000000u);
        {
            VirtualClock inner(7);
            EXPECT_EQ(NowMilliseconds(), 7u);
        }
        EXPECT_EQ(NowMilliseconds(), realBefore + 0x80000000u);
        SleepFor(3);
        EXPECT_EQ(outer.Now(), realBefore + 0x80000003u);
    }
    EXPECT_LT(Elapsed(realBefore, NowMilliseconds()), 0x80000000u);
}

// A clock whose sleeps wait real time moves on by each sleep as any virtual clock does, while the
// real clock passes at least as much (a lower bound, which no busy machine can break); a clock
// installed over it sleeps at once, as made.
TEST(VirtualClockTest, SleepsMayWaitRealTimeAsWell)
{
    VirtualClock clock(5000);
    clock.SetSleepsWaitRealTime(true);
    const auto before = std::chrono::steady_clock::now();
    SleepFor(20);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_EQ(clock.Now(), 5020u);
    {
        VirtualClock inner(7);
        // Would block for about 49 days on the real clock.
        SleepFor(0xFFFFFFFFu);
        EXPECT_EQ(inner.Now(), 6u);
    }
    clock.SetSleepsWaitRealTime(false);
    SleepFor(0xFFFFFFFFu);
    EXPECT_EQ(clock.Now(), 5019u);
}

TEST(VirtualClockTest, OutOfOrderDestructionNeverRestoresADeadClock)
{
    const uint32_t realBefore = NowMilliseconds();
    auto* first = new VirtualClock(realBefore + 0x80000000u);
    auto* second = new VirtualClock(realBefore + 0x80000000u);
    delete first;
    EXPECT_EQ(NowMilliseconds(), realBefore + 0x80000000u);
    delete second;
    EXPECT_LT(Elapsed(realBefore, NowMilliseconds()), 0x80000000u);
}

TEST(RealClockTest, NeverZeroAndMovesForwardModulo2To32)
{
    uint32_t previous = NowMilliseconds();
    uint32_t previousCoarse = NowMillisecondsCoarse();
    ASSERT_NE(previous, 0u);
    for (int i = 0; i < 5; ++i) {
        SleepFor(1);
        const uint32_t now = NowMilliseconds();
        EXPECT_NE(now, 0u);
        EXPECT_LT(Elapsed(previous, now), 0x80000000u);
        previous = now;
        // The cheap reading of the same clock never goes back either.
        const uint32_t coarse = NowMillisecondsCoarse();
        EXPECT_NE(coarse, 0u);
        EXPECT_LT(Elapsed(previousCoarse, coarse), 0x80000000u);
        previousCoarse = coarse;
    }
}

TEST(RealClockTest, LocalDateTimeFieldsAreInRange)
{
    BeginTimerPeriod();
    const LocalDateTime t = GetLocalDateTime();
    EndTimerPeriod();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
    EXPECT_GE(t.minute, 0);
    EXPECT_LE(t.minute, 59);
    EXPECT_GE(t.second, 0);
    EXPECT_LE(t.second, 60);
}

TEST(VirtualClockTest, WallTimeIsRealUntilSetThenFixed)
{
    const int64_t before = SecondsSinceEpoch();
    VirtualClock clock;
    const int64_t unset = SecondsSinceEpoch();
    EXPECT_GE(unset, before);
    EXPECT_GT(unset, 1577836800);  // after 2020-01-01

    const char* zone = std::getenv("TZ");
    const std::string oldZone = zone != nullptr ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2009-01-05 23:59:58 UTC: January is month 1.
    clock.SetWallTime(1231199998);
    const LocalDateTime t = GetLocalDateTime();
    clock.Advance(5000);
    const int64_t fixed = SecondsSinceEpoch();
    if (zone != nullptr) {
        setenv("TZ", oldZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    EXPECT_EQ(fixed, 1231199998);
    EXPECT_EQ(t.year, 2009);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
}

}  // namespace
}  // namespace vordane::platform
