/*
 * Checks that CPoint holds any int32 coordinates, extremes included, that reads through IPoint
 * agree, and that a copy changes independently of its source.
 */
#include "classes/common/geometry/CPoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vordane {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(CPoint, HoldsCoordinates)
{
    CPoint origin;
    EXPECT_EQ(origin.GetX(), 0);
    EXPECT_EQ(origin.GetY(), 0);

    CPoint p(-3, kMax);
    const IPoint& ip = p;
    EXPECT_EQ(ip.GetX(), -3);
    EXPECT_EQ(ip.GetY(), kMax);

    CPoint q = p;
    q.SetX(kMin);
    q.SetY(7);
    EXPECT_EQ(q.GetX(), kMin);
    EXPECT_EQ(q.GetY(), 7);
    EXPECT_EQ(p.GetX(), -3);
}

} // namespace
} // namespace vordane
