// The memory budget of what a save's blocks make, seen through the surfaces that charge it: only
// what is made while a budget is in force counts, only while it lives, never past the bound; and
// what was charged stays charged when it is made anew later (a movie's next picture).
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

TEST(MemoryBudget, WhatWasChargedStaysChargedWhenItIsMadeAnewOutsideTheBudget)
{
    auto budget = std::make_unique<CMemoryBudget>(kPixels);
    auto picture = std::make_shared<CSurface>();
    {
        CMemoryBudget::CScope charged(budget.get());
        ASSERT_FALSE(picture->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    }
    // The next picture of a movie is decoded outside any block: it holds the charge it had, for
    // its new size, and is never refused for it.
    ASSERT_FALSE(picture->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(kPixels, budget->GetHeld());
    ASSERT_FALSE(picture->Init(128, 64, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(2 * kPixels, budget->GetHeld());
    // What is made for it (a render cache) is charged alike, up to the bound.
    {
        CMemoryBudget::CScope alike(picture->GetCharge());
        auto cache = std::make_shared<CSurface>();
        EXPECT_TRUE(cache->Init(1, 1, ISurface::PIXEL_BITS_8, 0));
    }
    // Without pixels it holds nothing; a charge outlives its budget.
    ASSERT_FALSE(picture->Init(0, 0, ISurface::PIXEL_BITS_32, 0));
    EXPECT_EQ(0u, budget->GetHeld());
    {
        CMemoryBudget::CScope charged(budget.get());
        budget->SetBound(2 * kPixels);
        ASSERT_FALSE(picture->Init(64, 64, ISurface::PIXEL_BITS_32, 0));
    }
    budget.reset();
    picture.reset();
}

} // namespace
} // namespace vordane
