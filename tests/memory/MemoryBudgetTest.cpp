// The memory budget of what a save's blocks make, seen through the surfaces that charge it: only
// what is made while a budget is in force counts, only while it lives, never past the bound; what
// is made anew for a charged thing outside any block (a movie's next picture, a drawn copy) is
// charged to that thing's budget, and nothing else made outside one is; a load's reset counts
// everything held so far out.
#include <gtest/gtest.h>

#include <memory>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/memory/CMemoryBudget.h"

namespace vordane {
namespace {

const uint64_t kPixels = 64 * 64 * 4;

TEST(MemoryBudget, WhatIsMadeWhileABudgetIsInForceCountsWhileItLivesAndNeverPastTheBound)
{
    CMemoryBudget budget(3 * kPixels);
    auto first = std::make_shared<CSurface>();
    auto second = std::make_shared<CSurface>();
    auto third = std::make_shared<CSurface>();
    {
        CMemoryBudget::CScope charged(&budget);
        EXPECT_FALSE(first->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
        EXPECT_FALSE(second->Init(64, 128, ISurface::PIXEL_BITS_32, 0));
        EXPECT_EQ(3 * kPixels, budget.GetHeld());
        // Past the bound: refused, without pixels.
        EXPECT_TRUE(third->Init(1, 1, ISurface::PIXEL_BITS_8, 0));
        EXPECT_EQ(nullptr, third->GetLine(0));
        EXPECT_EQ(1u, budget.GetRefusals());
        // What goes gives its bytes back, and a surface made anew gives up what it held.
        second.reset();
        EXPECT_FALSE(first->Init(128, 64, ISurface::PIXEL_BITS_32, 0));
        EXPECT_EQ(2 * kPixels, budget.GetHeld());
        EXPECT_FALSE(third->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
        // A block of the game's own inside puts none in force.
        {
            CMemoryBudget::CScope uncharged(nullptr);
            auto own = std::make_shared<CSurface>();
            EXPECT_FALSE(own->Init(1024, 1024, ISurface::PIXEL_BITS_32, 0));
        }
        EXPECT_EQ(3 * kPixels, budget.GetHeld());
        EXPECT_EQ(1u, budget.GetRefusals());
    }
    // Outside any budget nothing new is charged, nor refused.
    auto own = std::make_shared<CSurface>();
    EXPECT_FALSE(own->Init(1024, 1024, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(3 * kPixels, budget.GetHeld());
    first.reset();
    third.reset();
    EXPECT_EQ(0u, budget.GetHeld());
}

TEST(MemoryBudget, WhatIsMadeAnewForAChargedThingIsChargedToItsBudgetUpToTheBoundAndNothingElse)
{
    auto budget = std::make_unique<CMemoryBudget>(2 * kPixels);
    auto picture = std::make_shared<CSurface>();
    auto movie = std::make_shared<CSurface>();
    {
        CMemoryBudget::CScope charged(budget.get());
        ASSERT_FALSE(picture->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
        ASSERT_FALSE(movie->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    }
    // The movie's next picture, decoded in a frame: the old bytes go first, so it always fits.
    {
        CMemoryBudget::CRemaking remaking(movie->GetCharge());
        ASSERT_FALSE(movie->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    }
    EXPECT_EQ(2 * kPixels, budget->GetHeld());
    // A drawn copy of the picture is charged alike, and refused past the bound.
    {
        CMemoryBudget::CRemaking remaking(picture->GetCharge());
        auto cache = std::make_shared<CSurface>();
        EXPECT_TRUE(cache->Init(1, 1, ISurface::PIXEL_BITS_8, 0));
        EXPECT_EQ(1u, budget->GetRefusals());
    }
    // Outside any block a thing made anew without the scope, as the game's own blocks make
    // theirs, gives its charge up and charges nothing.
    ASSERT_FALSE(movie->Init(128, 128, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(kPixels, budget->GetHeld());
    // For what holds no charge the budget in force stays: a save's block draws the game's picture.
    {
        CMemoryBudget::CScope charged(budget.get());
        CMemoryBudget::CRemaking remaking(movie->GetCharge());
        auto copy = std::make_shared<CSurface>();
        ASSERT_FALSE(copy->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
        EXPECT_EQ(2 * kPixels, budget->GetHeld());
    }
    // What a load replaces is counted out at once, even while something holds it still; it
    // takes nothing back when it goes, and what is charged from then on counts.
    budget->ForgetHeld();
    EXPECT_EQ(0u, budget->GetHeld());
    {
        CMemoryBudget::CScope charged(budget.get());
        ASSERT_FALSE(movie->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    }
    picture.reset();
    EXPECT_EQ(kPixels, budget->GetHeld());
    // A charge outlives its budget.
    budget.reset();
    movie.reset();
}

} // namespace
} // namespace vordane
