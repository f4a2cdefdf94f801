// The work budget of what a save's blocks do: spent for good while it is in force, refused past
// what is left without spending anything, refilled by the clock up to its capacity; the engine's
// time that passes while it is in force taken from a burst and a share of each second; and the
// surfaces made while it is in force pay their bytes before they take any.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"

namespace vordane {
namespace {

TEST(WorkBudget, WorkIsSpentForGoodOnlyWhileABudgetIsInForceAndNeverPastWhatIsLeft)
{
    CWorkBudget work(1000, 100);
    EXPECT_FALSE(CWorkBudget::ChargeInForce(5000));
    {
        CWorkBudget::CScope working(&work);
        EXPECT_FALSE(CWorkBudget::ChargeInForce(600));
        // More than is left: refused, and nothing is spent.
        EXPECT_TRUE(CWorkBudget::ChargeInForce(401));
        EXPECT_EQ(400u, work.GetLeft());
        EXPECT_EQ(1u, work.GetRefusals());
        {
            // The game's own work inside puts none in force.
            CWorkBudget::CScope own(nullptr);
            EXPECT_FALSE(CWorkBudget::ChargeInForce(5000));
            // A thing the save made is charged to it, also when the game works on it.
            CWorkBudget::CScope paidBy(CWorkBudget::Owner{});
            EXPECT_FALSE(CWorkBudget::ChargeInForce(5000));
        }
        EXPECT_FALSE(CWorkBudget::ChargeInForce(400));
        EXPECT_EQ(0u, work.GetLeft());
    }
    CWorkBudget::Owner owner;
    {
        CWorkBudget::CScope working(&work);
        owner = CWorkBudget::GetInForce();
    }
    EXPECT_EQ(nullptr, CWorkBudget::GetInForce());
    {
        CWorkBudget::CScope paidBy(owner);
        EXPECT_TRUE(CWorkBudget::ChargeInForce(1));
    }
    // Another budget already in force keeps paying.
    CWorkBudget other(10, 0);
    {
        CWorkBudget::CScope working(&other);
        CWorkBudget::CScope paidBy(owner);
        EXPECT_FALSE(CWorkBudget::ChargeInForce(10));
    }
    EXPECT_EQ(2u, work.GetRefusals());
    EXPECT_EQ(0u, other.GetLeft());
}

TEST(WorkBudget, TheClockRefillsItByItsRateUpToItsCapacity)
{
    const uint64_t capacity = uint64_t(8) << 30;
    const uint64_t perSecond = uint64_t(1) << 30;
    struct Case {
        const char* what;
        uint32_t start;
        uint32_t elapsed;
        uint64_t spent;
        uint64_t earned;
    };
    const Case cases[] = {
        {"a frame", 1000, 16, capacity, 16 * perSecond / 1000},
        {"seconds and a part", 1000, 2500, capacity, 2 * perSecond + perSecond / 2},
        {"up to the capacity", 1000, 3000, perSecond, perSecond},
        {"across the clock's wrap", 0xFFFFFF00u, 0x200, capacity, 0x200 * perSecond / 1000},
        {"after the longest pause", 5, 0xFFFFFFFFu, capacity, capacity},
        {"nothing in no time", 1000, 0, capacity, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkBudget work(capacity, perSecond);
        // The first refill only notes the time.
        work.Refill(c.start);
        EXPECT_EQ(capacity, work.GetLeft());
        {
            CWorkBudget::CScope working(&work);
            ASSERT_FALSE(CWorkBudget::ChargeInForce(c.spent));
        }
        work.Refill(c.start + c.elapsed);
        EXPECT_EQ(capacity - c.spent + c.earned, work.GetLeft());
    }
    // A smaller capacity cuts what is left; a larger one fills by the rate.
    CWorkBudget work(capacity, perSecond);
    work.Refill(0);
    work.SetLimits(perSecond, perSecond);
    EXPECT_EQ(perSecond, work.GetLeft());
    work.SetLimits(capacity, perSecond);
    work.Refill(1000);
    EXPECT_EQ(2 * perSecond, work.GetLeft());
}

// The time is read from a clock the test moves: what passes while the budget is in force is taken,
// work inside that charges nothing included, each second of the engine's clock gives back its
// share, and once none is left every charge is refused for the time, whatever its units.
TEST(WorkBudget, TheEngineTimeInForceIsTakenAndRefusesEveryChargeOnceSpent)
{
    uint32_t now = 5000;
    int reads = 0;
    CWorkBudget work(1000000, 0);
    work.SetClock([&] {
        ++reads;
        return now;
    });
    // No bound of time until one is given: the clock is never read.
    {
        CWorkBudget::CScope working(&work);
        now += 60000;
        EXPECT_FALSE(CWorkBudget::ChargeInForce(10));
        EXPECT_FALSE(CWorkBudget::TakeTimeInForce());
    }
    EXPECT_EQ(0, reads);
    work.SetTimeLimits(2000, 150);
    EXPECT_EQ(2000000u, work.GetTimeLeft());
    work.Refill(now);
    {
        CWorkBudget::CScope working(&work);
        now += 1500;
        EXPECT_FALSE(CWorkBudget::ChargeInForce(10));
        EXPECT_EQ(500000u, work.GetTimeLeft());
        {
            // The game's own work inside, and the same budget again, take the time once.
            CWorkBudget::CScope own(nullptr);
            now += 100;
            EXPECT_FALSE(CWorkBudget::TakeTimeInForce());
            CWorkBudget::CScope again(&work);
            now += 100;
        }
        EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
        EXPECT_EQ(300000u, work.GetTimeLeft());
        now += 300;
        EXPECT_TRUE(CWorkBudget::ChargeInForce(1));
        EXPECT_TRUE(work.WasLastRefusalForTime());
        EXPECT_TRUE(CWorkBudget::TakeTimeInForce());
        CWorkBudget::SpendInForce(10);
        EXPECT_EQ(2u, work.GetRefusals());
    }
    // The engine's clock gives back 150 ms a second, up to the burst; time that passes outside
    // the scopes is not taken.
    work.Refill(now);
    EXPECT_EQ(300000u, work.GetTimeLeft());
    now += 10000;
    work.Refill(now);
    EXPECT_EQ(1800000u, work.GetTimeLeft());
    {
        CWorkBudget::CScope working(&work);
        EXPECT_FALSE(CWorkBudget::ChargeInForce(10));
        // Refused for its units now, with time to spare.
        EXPECT_TRUE(CWorkBudget::ChargeInForce(2000000));
        EXPECT_FALSE(work.WasLastRefusalForTime());
    }
    work.Refill(now + 60000);
    EXPECT_EQ(2000000u, work.GetTimeLeft());
    // A clock set back takes nothing; a smaller burst cuts what is left.
    {
        CWorkBudget::CScope working(&work);
        now -= 500;
        EXPECT_FALSE(CWorkBudget::TakeTimeInForce());
    }
    EXPECT_EQ(2000000u, work.GetTimeLeft());
    work.SetTimeLimits(1000, 100);
    EXPECT_EQ(1000000u, work.GetTimeLeft());
}

// The player's close is asked about with the clock while the budget is in force: a no stands for
// kCloseLookMs of it, however many charges come meanwhile; a yes refuses every charge from that look
// on, for the close, with time and units to spare, and is asked again at each look. Without the
// query, or out of force, nothing is asked.
TEST(WorkBudget, AClosePlayerAskedForRefusesEveryChargeFromTheLookThatSeesIt)
{
    uint32_t now = 5000;
    int asks = 0;
    bool closing = false;
    CWorkBudget work(1000000, 0);
    work.SetClock([&] { return now; });
    work.SetTimeLimits(2000, 150);
    work.SetCloseQuery([&] {
        ++asks;
        return closing;
    });
    {
        CWorkBudget::CScope working(&work);
        for (int i = 0; i < 100; ++i) {
            EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
        }
        EXPECT_EQ(1, asks);
        now += CWorkBudget::kCloseLookMs - 1;
        closing = true;
        EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
        EXPECT_EQ(1, asks);
        now += 1;
        EXPECT_TRUE(CWorkBudget::ChargeInForce(1));
        EXPECT_TRUE(work.WasLastRefusalForClose());
        EXPECT_FALSE(work.WasLastRefusalForTime());
        EXPECT_TRUE(CWorkBudget::TakeTimeInForce());
        EXPECT_TRUE(CWorkBudget::ChargeInForce(1));
        EXPECT_EQ(4, asks);
        // Taken by the loop: the budget's work goes on at the next look.
        closing = false;
        EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
        EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
        EXPECT_EQ(5, asks);
    }
    // Out of force, nothing is asked; a scope entered while the close waits refuses at once.
    now += 1000;
    closing = true;
    EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
    EXPECT_EQ(5, asks);
    {
        CWorkBudget::CScope working(&work);
        EXPECT_TRUE(CWorkBudget::TakeTimeInForce());
        EXPECT_TRUE(work.WasLastRefusalForClose());
    }
    work.SetCloseQuery(nullptr);
    const int asked = asks;
    {
        CWorkBudget::CScope working(&work);
        now += 1000;
        EXPECT_FALSE(CWorkBudget::ChargeInForce(1));
    }
    EXPECT_EQ(asked, asks);
}

TEST(WorkBudget, ScopesInsideOneAnotherReportARefusalOnceInTheInnermost)
{
    CWorkBudget work(10, 0);
    CWorkBudget::CScope working(&work);
    const uint64_t outer = work.GetRefusals();
    const uint64_t inner = work.GetRefusals();
    EXPECT_TRUE(CWorkBudget::ChargeInForce(11));
    EXPECT_TRUE(work.TakeUnreportedRefusals(inner));
    EXPECT_FALSE(work.TakeUnreportedRefusals(outer));
    const uint64_t next = work.GetRefusals();
    EXPECT_FALSE(work.TakeUnreportedRefusals(next));
    EXPECT_TRUE(CWorkBudget::ChargeInForce(11));
    EXPECT_TRUE(work.TakeUnreportedRefusals(outer));
}

TEST(WorkBudget, ASurfacePaysItsBytesBeforeItTakesThemAndARefusedOneHoldsNoMemory)
{
    const uint64_t pixels = 64 * 64 * 4;
    CWorkBudget work(3 * pixels, 0);
    CMemoryBudget memory(100 * pixels);
    CSurface surface;
    CMemoryBudget::CScope charged(&memory);
    CWorkBudget::CScope working(&work);
    EXPECT_FALSE(surface.Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    // Made again, the same bytes are work again, though memory holds them once.
    EXPECT_FALSE(surface.Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(pixels, work.GetLeft());
    EXPECT_EQ(pixels, memory.GetHeld());
    EXPECT_TRUE(surface.Init(64, 128, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(nullptr, surface.GetLine(0));
    EXPECT_EQ(0, surface.GetWidth());
    EXPECT_EQ(0u, memory.GetHeld());
    EXPECT_EQ(pixels, work.GetLeft());
    EXPECT_FALSE(surface.Init(64, 16, ISurface::PIXEL_BITS_8, 0));
    EXPECT_EQ(pixels - 64 * 16, work.GetLeft());
}

// A picture past the size the system maps afresh each time pays four units a byte; one at the size
// pays a byte a byte, as every smaller one does.
TEST(WorkBudget, APictureTheSystemMapsAfreshPaysForTheMapping)
{
    const uint64_t side = 2900;
    const uint64_t large = side * side * 4;
    ASSERT_GT(large, CWorkBudget::kFreshMappingBytes);
    CWorkBudget work(100 * large, 0);
    CMemoryBudget memory(100 * large);
    CMemoryBudget::CScope charged(&memory);
    CWorkBudget::CScope working(&work);
    CSurface surface;
    ASSERT_FALSE(surface.Init(int32_t(side), int32_t(side), ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(100 * large - CWorkBudget::kNewPixelUnitsPerByte * large, work.GetLeft());
    const uint64_t left = work.GetLeft();
    // 2048 x 4096 x 4 bytes: exactly the size.
    ASSERT_FALSE(surface.Init(2048, 4096, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(left - CWorkBudget::kFreshMappingBytes, work.GetLeft());
}

} // namespace
} // namespace vordane
