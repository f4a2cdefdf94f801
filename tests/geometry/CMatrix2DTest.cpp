/*
 * Unit tests for the 2D affine matrix. Each test builds matrices through the public steps
 * (Translate, Rotate, Scale, Invert, Snap) or by setting the six elements directly, then compares
 * elements or transformed points. Elements and ElementsOf turn a matrix into a plain struct, so
 * whole matrices compare exactly and print readably on failure. MatrixOf goes the other way
 * without any step that snaps. The cases pin down the element layout, that later steps act on a
 * point first, the zeroing of near-zero elements after each change, and the per-element tolerance
 * of comparison.
 */
#include "classes/common/geometry/CMatrix2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

namespace vordane {
namespace {

// Float pi: its right-angle multiples have cosines slightly off zero, so the exact zeros expected
// after Rotate depend on the snap that follows each step.
constexpr float kPi = 3.14159265358979f;

// Compares exactly, with no tolerance, unlike CMatrix2D's own operator== tested at the end.
struct Elements {
    float a, b, tx, c, d, ty;
    bool operator==(const Elements& o) const
    {
        return a == o.a && b == o.b && tx == o.tx && c == o.c && d == o.d && ty == o.ty;
    }
};

std::ostream& operator<<(std::ostream& os, const Elements& e)
{
    return os << "{" << e.a << ", " << e.b << ", " << e.tx << ", " << e.c << ", " << e.d << ", " << e.ty
              << "}";
}

Elements ElementsOf(const CMatrix2D& m) { return {m.a, m.b, m.tx, m.c, m.d, m.ty}; }

// Sets the elements one by one and calls no step that snaps, so tests can plant values below
// epsilon.
CMatrix2D MatrixOf(const Elements& e)
{
    CMatrix2D m;
    m.a = e.a;
    m.b = e.b;
    m.tx = e.tx;
    m.c = e.c;
    m.d = e.d;
    m.ty = e.ty;
    return m;
}

// Pointers to members in the same order as kElementNames, so a loop index reaches any single
// element; indices 2 and 5 are the translations tx and ty.
float CMatrix2D::*const kAllElements[] = {&CMatrix2D::a, &CMatrix2D::b, &CMatrix2D::tx,
                                          &CMatrix2D::c, &CMatrix2D::d, &CMatrix2D::ty};
const char* const kElementNames[] = {"a", "b", "tx", "c", "d", "ty"};

TEST(CMatrix2D, StartsAsIdentity)
{
    CMatrix2D m;
    EXPECT_EQ(ElementsOf(m), (Elements{1, 0, 0, 0, 1, 0}));
    EXPECT_FALSE(m.IsTransformed());

    m.Translate(3, 4);
    m.Rotate(0.3f);
    m.SetIdentity();
    EXPECT_EQ(ElementsOf(m), (Elements{1, 0, 0, 0, 1, 0}));
}

// Elements are listed as {a, b, tx, c, d, ty}, and a point maps to (a x + b y + tx, c x + d y +
// ty). A quarter turn therefore gives a = d = 0, b = -1, c = 1.
TEST(CMatrix2D, RightAngleRotationsAreExact)
{
    struct Case {
        const char* name;
        float radians;
        Elements expected;
    } cases[] = {
        {"quarter turn", kPi / 2, {0, -1, 0, 1, 0, 0}},
        {"half turn", kPi, {-1, 0, 0, 0, -1, 0}},
        {"three quarters", 3 * kPi / 2, {0, 1, 0, -1, 0, 0}},
        {"negative quarter", -kPi / 2, {0, 1, 0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMatrix2D m;
        m.Rotate(c.radians);
        EXPECT_EQ(ElementsOf(m), c.expected);
    }
}

// Each step multiplies on the right, so the step added last acts on the point first. Translate (3,
// 4) then scale 2 maps (1, 1) to (2, 2) and then to (5, 6). The other order gives ((1 + 3) * 2, (1
// + 4) * 2) = (8, 10).
TEST(CMatrix2D, ChainedOperationsActOnPointsInReverseOrder)
{
    struct Case {
        const char* name;
        std::function<void(CMatrix2D&)> build;
        float x, y;
        float expectedX, expectedY;
    } cases[] = {
        {"translate then scale", [](CMatrix2D& m) { m.Translate(3, 4); m.Scale(2, 2); }, 1, 1, 5, 6},
        {"scale then translate", [](CMatrix2D& m) { m.Scale(2, 2); m.Translate(3, 4); }, 1, 1, 8, 10},
        // y points down, so a positive angle turns +x towards +y: clockwise on screen.
        {"rotate is clockwise", [](CMatrix2D& m) { m.Rotate(kPi / 2); }, 1, 0, 0, 1},
        {"translate then rotate", [](CMatrix2D& m) { m.Translate(10, 0); m.Rotate(kPi / 2); }, 1, 0, 10, 1},
        {"rotate then translate", [](CMatrix2D& m) { m.Rotate(kPi / 2); m.Translate(10, 0); }, 1, 0, 0, 11},
        // Uneven scale tells a column scale from a row scale: (1, 1) -> (2, 3) -> rotated (-3, 2).
        {"rotate then uneven scale", [](CMatrix2D& m) { m.Rotate(kPi / 2); m.Scale(2, 3); }, 1, 1, -3, 2},
        {"mirror about an anchor",
         [](CMatrix2D& m) { m.Translate(50, 0); m.Scale(-1, 1); m.Translate(-50, 0); }, 10, 7, 90, 7},
    };
    // The mirror case traces (10, 7) shifted by -50 to (-40, 7), mirrored to (40, 7) and shifted
    // back to (90, 7).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMatrix2D m;
        c.build(m);
        float x = -1, y = -1;
        m.Transform(c.x, c.y, x, y);
        EXPECT_EQ(x, c.expectedX);
        EXPECT_EQ(y, c.expectedY);
    }
}

// For translate-then-scale, a and d become 1/2 and 1/4 and the translation -(10 / 2, 20 / 4) =
// (-5, -5). For the turned matrix the rotation part becomes {0, 1, -1, 0}, and applying it to -(5,
// 7) gives (-7, 5).
TEST(CMatrix2D, InvertGivesExactInverseOfSimpleMatrices)
{
    CMatrix2D scaled;
    scaled.Translate(10, 20);
    scaled.Scale(2, 4);
    scaled.Invert();
    EXPECT_EQ(ElementsOf(scaled), (Elements{0.5f, 0, -5, 0, 0.25f, -5}));

    CMatrix2D turned;
    turned.Translate(5, 7);
    turned.Rotate(kPi / 2);
    turned.Invert();
    EXPECT_EQ(ElementsOf(turned), (Elements{0, 1, -7, -1, 0, 5}));
}

// The second constructor argument true makes the new matrix the inverse of m. A 0.5 rad rotation
// is inexact in float, so round trips only match within 1e-3.
TEST(CMatrix2D, InverseUndoesACompositeTransform)
{
    CMatrix2D m;
    m.Translate(100, 50);
    m.Rotate(0.5f);
    m.Scale(1.5f, 0.75f);
    m.Scale(-1, 1);
    m.Translate(-8, -4);
    const CMatrix2D inverse(m, true);

    const float points[][2] = {{0, 0}, {1, 0}, {0, 1}, {-37.5f, 12.25f}, {640, 480}};
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1]);
        float sx = 0, sy = 0, bx = 0, by = 0;
        m.Transform(p[0], p[1], sx, sy);
        inverse.Transform(sx, sy, bx, by);
        EXPECT_NEAR(bx, p[0], 1e-3);
        EXPECT_NEAR(by, p[1], 1e-3);
    }
}

// With a = 0 the matrix has no inverse, and Invert gives up without changing any element.
TEST(CMatrix2D, SingularMatrixIsLeftAsItIs)
{
    CMatrix2D flat;
    flat.Translate(3, 4);
    flat.Scale(0, 1);
    const Elements before = ElementsOf(flat);
    flat.Invert();
    EXPECT_EQ(ElementsOf(flat), before);

    // Not even snapped: a singular matrix is untouched.
    const Elements tiny{1e-9f, 0, 1e-9f, 0, 0, 0};
    CMatrix2D m = MatrixOf(tiny);
    m.Invert();
    EXPECT_EQ(ElementsOf(m), tiny);
}

// Copy construction, CMatrix2D(source, false) and assignment keep even sub-epsilon values. Only
// CMatrix2D(source, true) computes something, the inverse, and it leaves the source unchanged.
TEST(CMatrix2D, CopiesTakeAllElementsWithoutSnapping)
{
    const Elements odd{1e-9f, 2, -1e-9f, 3, 4e-8f, 5};
    const CMatrix2D source = MatrixOf(odd);

    EXPECT_EQ(ElementsOf(CMatrix2D(source)), odd);
    EXPECT_EQ(ElementsOf(CMatrix2D(source, false)), odd);
    CMatrix2D assigned;
    assigned = source;
    EXPECT_EQ(ElementsOf(assigned), odd);

    CMatrix2D scaled;
    scaled.Translate(10, 20);
    scaled.Scale(2, 4);
    const CMatrix2D inverted(scaled, true);
    EXPECT_EQ(ElementsOf(inverted), (Elements{0.5f, 0, -5, 0, 0.25f, -5}));
    EXPECT_EQ(ElementsOf(scaled), (Elements{2, 0, 10, 0, 4, 20})) << "the source must not change";
}

TEST(CMatrix2D, SnapZeroesEveryElementBelowEpsilon)
{
    struct Case {
        float value;
        float expected;
    } cases[] = {
        {1e-8f, 0},
        {-1e-8f, 0},
        {1.0e-7f, 0},
        {-1.19e-7f, 0},
        {1.1920929e-7f, 1.1920929e-7f}, // epsilon itself stays
        {-2e-7f, -2e-7f},
        {0.5f, 0.5f},
    };
    // Each of the six elements is tried against every case while the others stay at 0.25, showing
    // Snap acts per element. Magnitudes strictly below float epsilon 1.1920929e-7 become 0;
    // epsilon itself and -2e-7 stay.
    for (size_t i = 0; i < 6; ++i) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << kElementNames[i] << " = " << c.value);
            CMatrix2D m = MatrixOf({0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
            m.*kAllElements[i] = c.value;
            m.Snap();
            EXPECT_EQ(m.*kAllElements[i], c.expected);
        }
    }
}

// Each step snaps its result. Translating the identity by (1e-8, -2e-8) leaves tx and ty at 0.
// Inverting a matrix with b = 1e-8 gives b = -1e-8, which is then zeroed.
TEST(CMatrix2D, EveryChangeSnaps)
{
    struct Case {
        const char* name;
        std::function<void(CMatrix2D&)> change;
        Elements expected;
    } cases[] = {
        {"translate", [](CMatrix2D& m) { m.Translate(1e-8f, -2e-8f); }, {1, 0, 0, 0, 1, 0}},
        {"scale", [](CMatrix2D& m) { m.Scale(1e-8f, 1); }, {0, 0, 0, 0, 1, 0}},
        // The stray b of the source is snapped although the rotation angle is 0.
        {"rotate", [](CMatrix2D& m) { m.b = 1e-8f; m.Rotate(0); }, {1, 0, 0, 0, 1, 0}},
        {"invert", [](CMatrix2D& m) { m.b = 1e-8f; m.Invert(); }, {1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMatrix2D m;
        c.change(m);
        EXPECT_EQ(ElementsOf(m), c.expected);
    }
}

// Only a, b, c and d are checked. Two opposite quarter turns return exactly to the identity
// because each right-angle Rotate snaps its near-zero cosines.
TEST(CMatrix2D, IsTransformedIgnoresOnlyTranslation)
{
    struct Case {
        const char* name;
        std::function<void(CMatrix2D&)> change;
        bool transformed;
    } cases[] = {
        {"identity", [](CMatrix2D&) {}, false},
        {"translated", [](CMatrix2D& m) { m.Translate(5, -7); }, false},
        {"full turn back", [](CMatrix2D& m) { m.Rotate(kPi / 2); m.Rotate(-kPi / 2); }, false},
        {"scaled", [](CMatrix2D& m) { m.Scale(2, 1); }, true},
        {"mirrored", [](CMatrix2D& m) { m.Scale(1, -1); }, true},
        {"quarter turn", [](CMatrix2D& m) { m.Rotate(kPi / 2); }, true},
        // Exact test: a shear far below any visible size still counts.
        {"tiny shear", [](CMatrix2D& m) { m.c = 1e-6f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMatrix2D m;
        c.change(m);
        EXPECT_EQ(m.IsTransformed(), c.transformed);
    }
}

// operator== and operator!= let each element differ by less than epsilon: 5e-8 passes, 2.5e-7
// fails. Equals(other, true) skips tx and ty, so a 2.5e-7 shift there still counts as equal,
// whichever side calls it.
TEST(CMatrix2D, ComparisonToleratesEpsilonPerElement)
{
    const Elements base{0.5f, 0.25f, 0.125f, -0.25f, 0.5f, -0.125f};
    const CMatrix2D reference = MatrixOf(base);
    EXPECT_TRUE(reference == MatrixOf(base));

    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(kElementNames[i]);
        const bool translation = (i == 2 || i == 5);

        CMatrix2D close = reference;
        close.*kAllElements[i] += 5e-8f;
        EXPECT_TRUE(close == reference);
        EXPECT_FALSE(close != reference);
        EXPECT_TRUE(close.Equals(reference, true));

        CMatrix2D apart = reference;
        apart.*kAllElements[i] -= 2.5e-7f;
        EXPECT_FALSE(apart == reference);
        EXPECT_TRUE(apart != reference);
        EXPECT_FALSE(apart.Equals(reference, false));
        EXPECT_EQ(apart.Equals(reference, true), translation);
        EXPECT_EQ(reference.Equals(apart, true), translation);
    }

    // A NaN element is never within tolerance, so != reports the matrices as different.
    CMatrix2D broken = reference;
    broken.a = std::nanf("");
    EXPECT_TRUE(broken != reference);
}

} // namespace
} // namespace vordane
