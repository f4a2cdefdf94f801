/*
 * Tests of the integer rectangle, which keeps left, top, width and height together with inclusive
 * right and bottom edges consistent under every constructor and setter. Each result is read back
 * through FieldsOf into a Fields struct, so all six values compare at once. The cases fix the rule
 * right = left + width - 1 and the choice between moving and resizing in the edge setters. They
 * also cover 32-bit wrap-around at the ends of int32, and Intersect taking the overlap from edges
 * alone.
 */
#include "classes/common/geometry/CRect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace vordane {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct Fields {
    int32_t left, top, width, height, right, bottom;
    bool operator==(const Fields& o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height &&
               right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& os, const Fields& f)
{
    return os << "{left " << f.left << ", top " << f.top << ", width " << f.width << ", height "
              << f.height << ", right " << f.right << ", bottom " << f.bottom << "}";
}

// Reads through the interfaces, the way display-object code and blits see a rectangle.
Fields FieldsOf(const IRect& r)
{
    const ISize& size = r;
    return {r.GetX(), r.GetY(), size.GetWidth(), size.GetHeight(), r.GetRight(), r.GetBottom()};
}

// Reports real edges but no size, as display objects do.
class EdgesOnly : public IRect {
public:
    EdgesOnly(int32_t l, int32_t t, int32_t r, int32_t b) : m_l(l), m_t(t), m_r(r), m_b(b) {}
    int32_t GetX() const override { return m_l; }
    int32_t GetY() const override { return m_t; }
    int32_t GetRight() const override { return m_r; }
    int32_t GetBottom() const override { return m_b; }
    int32_t GetWidth() const override { return 0; }
    int32_t GetHeight() const override { return 0; }

private:
    int32_t m_l, m_t, m_r, m_b;
};

// Edges are inclusive. Sized (10, 20, 30, 40) ends at 10 + 30 - 1 = 39 and 20 + 40 - 1 = 59. By
// edges, (10, 20) to (30, 40) has width 30 - 10 + 1 = 21. Arithmetic wraps: kMax + 2 - 1 becomes
// kMin, kMin + 0 - 1 becomes kMax, and kMax - kMin + 1 = 2^32 becomes width 0.
TEST(CRect, ConstructorsKeepEdgesAndSizeConsistent)
{
    struct Case {
        const char* name;
        CRect rect;
        Fields expected;
    } cases[] = {
        {"default is all zero", CRect(), {0, 0, 0, 0, 0, 0}},
        {"sized", CRect(10, 20, 30, 40, true), {10, 20, 30, 40, 39, 59}},
        {"four numbers are width and height", CRect(10, 20, 30, 40), {10, 20, 30, 40, 39, 59}},
        {"by edges", CRect(10, 20, 30, 40, false), {10, 20, 21, 21, 30, 40}},
        {"zero width lies left of its start", CRect(5, 7, 0, 0), {5, 7, 0, 0, 4, 6}},
        {"edges crossed give negative size", CRect(10, 10, 5, 9, false), {10, 10, -4, 0, 5, 9}},
        {"right wraps past the top of int32", CRect(kMax, kMin, 2, 0), {kMax, kMin, 2, 0, kMin, kMax}},
        {"full int32 span wraps to width 0", CRect(kMin, 0, kMax, 0, false), {kMin, 0, 0, 1, kMax, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldsOf(c.rect), c.expected);
    }
}

// The bool picks moving (true: size kept, opposite edge follows) or resizing (false, the default:
// opposite edge kept). SetRight(49, true) puts left at 49 - 30 + 1 = 20. SetX(kMin) makes the
// width 39 - kMin + 1, which wraps to kMin + 40. SetHeight(kMax) puts the bottom at 20 + kMax - 1,
// which wraps to kMin + 18.
TEST(CRect, SettersMoveOrResize)
{
    // Every case starts from left 10, top 20, width 30, height 40 (right 39, bottom 59).
    struct Case {
        const char* name;
        std::function<void(CRect&)> change;
        Fields expected;
    } cases[] = {
        {"SetX resizes", [](CRect& r) { r.SetX(5, false); }, {5, 20, 35, 40, 39, 59}},
        {"SetX moves", [](CRect& r) { r.SetX(5, true); }, {5, 20, 30, 40, 34, 59}},
        {"SetX default resizes", [](CRect& r) { r.SetX(5); }, {5, 20, 35, 40, 39, 59}},
        {"SetX past the right edge", [](CRect& r) { r.SetX(45); }, {45, 20, -5, 40, 39, 59}},
        {"SetY resizes", [](CRect& r) { r.SetY(25, false); }, {10, 25, 30, 35, 39, 59}},
        {"SetY moves", [](CRect& r) { r.SetY(25, true); }, {10, 25, 30, 40, 39, 64}},
        {"SetY default resizes", [](CRect& r) { r.SetY(25); }, {10, 25, 30, 35, 39, 59}},
        {"SetRight resizes", [](CRect& r) { r.SetRight(49, false); }, {10, 20, 40, 40, 49, 59}},
        {"SetRight moves", [](CRect& r) { r.SetRight(49, true); }, {20, 20, 30, 40, 49, 59}},
        {"SetRight default resizes", [](CRect& r) { r.SetRight(49); }, {10, 20, 40, 40, 49, 59}},
        {"SetBottom resizes", [](CRect& r) { r.SetBottom(50, false); }, {10, 20, 30, 31, 39, 50}},
        {"SetBottom moves", [](CRect& r) { r.SetBottom(50, true); }, {10, 11, 30, 40, 39, 50}},
        {"SetBottom default resizes", [](CRect& r) { r.SetBottom(50); }, {10, 20, 30, 31, 39, 50}},
        {"SetWidth", [](CRect& r) { r.SetWidth(1); }, {10, 20, 1, 40, 10, 59}},
        {"SetWidth zero", [](CRect& r) { r.SetWidth(0); }, {10, 20, 0, 40, 9, 59}},
        {"SetHeight negative", [](CRect& r) { r.SetHeight(-5); }, {10, 20, 30, -5, 39, 14}},
        {"moving left past int32 min wraps", [](CRect& r) { r.SetRight(kMin, true); },
         {kMax - 28, 20, 30, 40, kMin, 59}},
        {"resizing from int32 min wraps the width", [](CRect& r) { r.SetX(kMin); },
         {kMin, 20, kMin + 40, 40, 39, 59}},
        {"huge height wraps the bottom", [](CRect& r) { r.SetHeight(kMax); },
         {10, 20, 30, kMax, 39, kMin + 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRect r(10, 20, 30, 40);
        c.change(r);
        EXPECT_EQ(FieldsOf(r), c.expected);
    }
}

// GetArea multiplies width by height in 32 bits: 46341 squared, 2147488281, wraps to -2147479015,
// and 65536 squared wraps to 0. HasArea asks only that both sizes be positive, so -2 by -5 has
// area 10 but no area by HasArea.
TEST(CRect, AreaAndHasArea)
{
    struct Case {
        CRect rect;
        int32_t area;
        bool hasArea;
    } cases[] = {
        {CRect(3, 4, 1, 1), 1, true},
        {CRect(3, 4, 30, 40), 1200, true},
        {CRect(3, 4, 0, 40), 0, false},
        {CRect(3, 4, 30, 0), 0, false},
        {CRect(3, 4, -2, 5), -10, false},
        {CRect(3, 4, -2, -5), 10, false},
        // 32-bit products wrap instead of overflowing.
        {CRect(0, 0, 65536, 65536), 0, true},
        {CRect(0, 0, 46341, 46341), -2147479015, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(FieldsOf(c.rect)));
        EXPECT_EQ(c.rect.GetArea(), c.area);
        EXPECT_EQ(c.rect.HasArea(), c.hasArea);
    }
}

// The result takes the larger left and top and the smaller right and bottom, then rebuilds sizes
// as right - left + 1. Disjoint rectangles therefore get width 9 - 20 + 1 = -10 instead of an
// empty rectangle.
TEST(CRect, IntersectTakesTheOverlap)
{
    struct Case {
        const char* name;
        CRect a, b;
        Fields expected;
        bool hasArea;
    } cases[] = {
        {"partial overlap", CRect(0, 0, 10, 10), CRect(5, 3, 10, 10), {5, 3, 5, 7, 9, 9}, true},
        {"b inside a", CRect(0, 0, 100, 100), CRect(10, 20, 5, 6), {10, 20, 5, 6, 14, 25}, true},
        {"shared edge column is one pixel", CRect(0, 0, 10, 10), CRect(9, 0, 10, 10), {9, 0, 1, 10, 9, 9}, true},
        {"disjoint horizontally", CRect(0, 0, 10, 10), CRect(20, 0, 10, 10), {20, 0, -10, 10, 9, 9}, false},
        {"adjacent vertically", CRect(0, 0, 10, 10), CRect(0, 10, 10, 10), {0, 10, 10, 0, 9, 9}, false},
        {"empty a", CRect(5, 5, 0, 0), CRect(0, 0, 10, 10), {5, 5, 0, 0, 4, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // r and swapped start from unrelated rectangles, showing no old state leaks into the
        // result; swapping the arguments shows their order does not matter.
        CRect r(-100, -100, 1, 1);
        r.Intersect(c.a, c.b);
        EXPECT_EQ(FieldsOf(r), c.expected);
        EXPECT_EQ(r.HasArea(), c.hasArea);

        CRect swapped(77, 77, 3, 3);
        swapped.Intersect(c.b, c.a);
        EXPECT_EQ(FieldsOf(swapped), c.expected);
    }
}

// The target may be either argument and still gets the same overlap as in the partial-overlap
// case.
TEST(CRect, IntersectWithItselfAsArgument)
{
    CRect r(0, 0, 10, 10);
    r.Intersect(r, CRect(5, 3, 10, 10));
    EXPECT_EQ(FieldsOf(r), (Fields{5, 3, 5, 7, 9, 9}));

    CRect s(5, 3, 10, 10);
    s.Intersect(CRect(0, 0, 10, 10), s);
    EXPECT_EQ(FieldsOf(s), (Fields{5, 3, 5, 7, 9, 9}));
}

TEST(CRect, IntersectReadsEdgesNotSizes)
{
    // An argument that answers width and height 0 must not shrink the result.
    CRect r;
    // Right is min(99, 10 + 200 - 1) = 99, giving width 99 - 10 + 1 = 90; bottom is min(49, 209) =
    // 49, giving height 40.
    r.Intersect(EdgesOnly(0, 0, 99, 49), CRect(10, 10, 200, 200));
    EXPECT_EQ(FieldsOf(r), (Fields{10, 10, 90, 40, 99, 49}));
}

} // namespace
} // namespace vordane
