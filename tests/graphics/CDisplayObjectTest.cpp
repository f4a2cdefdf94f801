/*
 * Tests of the display object's two per-frame passes and its dirty flags. CProbe records every
 * UpdateSelf and DrawSelf call with the opacity and flags handed to it. Frame runs Update and then
 * Draw with one parent matrix and opacity, as a frame does. The cases cover which setters raise
 * which flag bits, when the flags read zero, which objects the passes skip, and how opacity
 * multiplies down a chain. They also check that ApplyTransform builds the same matrix, bit for
 * bit, as an explicit chain of CMatrix2D steps.
 */
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CDisplayObject.h"

namespace vordane {
namespace {

// Records what the two passes hand to the hooks.
class CProbe : public CDisplayObject {
public:
    struct Call {
        bool draw;
        float opacity;
        int32_t flags;
    };
    void UpdateSelf(const CMatrix2D&, float opacity, int32_t flags) override
    {
        calls.push_back({false, opacity, flags});
    }
    void DrawSelf(const CMatrix2D&, float opacity, int32_t flags) override
    {
        calls.push_back({true, opacity, flags});
    }
    // Exposes the world matrix the update pass stores in m_world.
    const CMatrix2D& World() const { return m_world; }

    std::vector<Call> calls;
};

// Update must run first: it clears the matrix bit, so the draw hook sees only what is left, 2
// where update saw 3.
void Frame(CDisplayObject& o, const CMatrix2D& parent = CMatrix2D(), float opacity = 255.0f)
{
    o.Update(parent, opacity);
    o.Draw(parent, opacity);
}

TEST(CDisplayObject, SettersRaiseOnlyTheirFlagsAndOnlyOnChange)
{
    struct Case {
        const char* name;
        std::function<void(CDisplayObject&)> change;
        int32_t flags;
    };
    // Bit 1 follows position and anchor, 2 follows clip, and both (3) follow scale, rotation and
    // mirroring. Colour-key layer mode 3 raises 4; add mode, alpha and visibility raise nothing.
    // Setting the current value raises nothing, and 360 reduces to the current 0.
    const Case cases[] = {
        {"x", [](CDisplayObject& o) { o.SetX(5); }, 1},
        {"y same", [](CDisplayObject& o) { o.SetY(0); }, 0},
        {"anchor", [](CDisplayObject& o) { o.SetAnchorY(3); }, 1},
        {"x scale", [](CDisplayObject& o) { o.SetXScale(0x8000); }, 3},
        {"y scale same", [](CDisplayObject& o) { o.SetYScale(0x10000); }, 0},
        {"rotate", [](CDisplayObject& o) { o.SetRotate(45); }, 3},
        {"rotate 360 at 0", [](CDisplayObject& o) { o.SetRotate(360); }, 0},
        {"reverse", [](CDisplayObject& o) { o.SetReverseY(true); }, 3},
        {"clip", [](CDisplayObject& o) { o.SetClipRect(CRect(1, 2, 3, 4)); }, 2},
        {"colour-key mode", [](CDisplayObject& o) { o.SetLayerMode(3); }, 4},
        {"add mode", [](CDisplayObject& o) { o.SetLayerMode(1); }, 0},
        {"alpha", [](CDisplayObject& o) { o.SetAlpha(10); }, 0},
        {"visible", [](CDisplayObject& o) { o.SetVisible(false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbe o;
        EXPECT_EQ(3, o.GetDirtyFlags());  // new objects start dirty
        Frame(o);
        ASSERT_EQ(0, o.GetDirtyFlags());
        c.change(o);
        // Restores visibility and full alpha before reading, because the flags read 0 while the
        // object cannot show; this also proves those two setters leave no bits behind.
        o.SetVisible(true);
        o.SetAlpha(255);
        EXPECT_EQ(c.flags, o.GetDirtyFlags());
    }
}

// The angle is kept as angle % 360 with C++ truncating division, so -370 gives -10 rather than
// 350.
TEST(CDisplayObject, RotationKeepsTheRemaindersSign)
{
    CDisplayObject o;
    o.SetRotate(370);
    EXPECT_EQ(10, o.GetRotate());
    o.SetRotate(-370);
    EXPECT_EQ(-10, o.GetRotate());
    o.SetRotate(INT32_MIN);
    EXPECT_EQ(INT32_MIN % 360, o.GetRotate());
}

// Clip changes are compared by edges: (10, 20) sized 30 by 40 ends at (39, 59), the same
// rectangle.
TEST(CDisplayObject, SameClipEdgesBuiltDifferentlyRaiseNothing)
{
    CProbe o;
    o.SetClipRect(CRect(10, 20, 30, 40));
    Frame(o);
    o.SetClipRect(CRect(10, 20, 39, 59, false));  // same edges, given as right and bottom
    EXPECT_EQ(0, o.GetDirtyFlags());
}

// Zero alpha, hidden, zero scale or negative scale each make GetDirtyFlags report 0, even on a
// fresh object whose flags would read 3.
TEST(CDisplayObject, DirtyFlagsReadZeroWhileTheObjectCannotShow)
{
    const std::function<void(CDisplayObject&)> hide[] = {
        [](CDisplayObject& o) { o.SetAlpha(0); },
        [](CDisplayObject& o) { o.SetVisible(false); },
        [](CDisplayObject& o) { o.SetXScale(0); },
        [](CDisplayObject& o) { o.SetYScale(-1); },
    };
    for (const auto& h : hide) {
        CDisplayObject o;
        h(o);
        EXPECT_EQ(0, o.GetDirtyFlags());
    }
}

// Zero scale skips both hooks and the matrix work. A hidden object skips the hooks but still gets
// its world matrix. Inherited opacity below float epsilon still gets the update hook but no draw,
// so its image bit stays raised for a later frame.
TEST(CDisplayObject, PassesSkipHiddenScaledOutAndTransparentObjects)
{
    CProbe noScale;
    noScale.SetX(50);
    noScale.SetXScale(0);
    Frame(noScale);
    EXPECT_TRUE(noScale.calls.empty());
    EXPECT_EQ(0.0f, noScale.World().tx);  // matrix not updated either

    CProbe hidden;
    hidden.SetX(50);
    hidden.SetVisible(false);
    Frame(hidden);
    EXPECT_TRUE(hidden.calls.empty());
    EXPECT_EQ(50.0f, hidden.World().tx);  // but the matrix is kept current

    CProbe faint;
    faint.SetAlpha(1);
    Frame(faint, CMatrix2D(), 1.0e-6f);  // 1 x 1e-6 / 255 is below float epsilon
    ASSERT_EQ(1u, faint.calls.size());
    EXPECT_FALSE(faint.calls[0].draw);
    EXPECT_EQ(CDisplayObject::DIRTY_IMAGE, faint.GetDirtyFlags() & CDisplayObject::DIRTY_IMAGE);
}

// Opacity is the parent opacity times alpha / 255: 255 x 128 / 255 = 128, then 128 x 51 / 255 =
// 25.6 one level down.
TEST(CDisplayObject, OpacityIsInheritedAndDirtyImageClearedAfterDraw)
{
    CProbe child;
    child.SetAlpha(128);
    Frame(child);
    ASSERT_EQ(2u, child.calls.size());
    EXPECT_FLOAT_EQ(128.0f, child.calls[0].opacity);
    EXPECT_EQ(3, child.calls[0].flags);
    EXPECT_EQ(2, child.calls[1].flags);  // the update pass already recomputed the matrix
    EXPECT_EQ(0, child.GetDirtyFlags());

    CProbe grandChild;
    grandChild.SetAlpha(51);
    Frame(grandChild, CMatrix2D(), child.calls[0].opacity);
    EXPECT_FLOAT_EQ(128.0f * 51.0f / 255.0f, grandChild.calls[0].opacity);
}

// After a clean frame only the parent changes. A translated parent raises bit 1 alone; a rotated
// one raises both, and Update leaves the image bit for Draw before everything is cleared.
TEST(CDisplayObject, ParentChangesReachTheHooks)
{
    CProbe o;
    Frame(o);
    o.calls.clear();

    CMatrix2D moved;
    moved.Translate(10, 0);
    Frame(o, moved);
    ASSERT_EQ(2u, o.calls.size());
    EXPECT_EQ(1, o.calls[0].flags);  // a move: new matrix, same image
    EXPECT_EQ(10.0f, o.World().tx);
    o.calls.clear();

    CMatrix2D turned(moved);
    turned.Rotate(float(3.14159265358979 / 180.0));
    Frame(o, turned);
    ASSERT_EQ(2u, o.calls.size());
    EXPECT_EQ(3, o.calls[0].flags);
    // The draw pass of the same frame must still learn that the image needs transforming anew.
    EXPECT_EQ(CDisplayObject::DIRTY_IMAGE, o.calls[1].flags & CDisplayObject::DIRTY_IMAGE);
    EXPECT_EQ(0, o.GetDirtyFlags());
}

TEST(CDisplayObject, TransformOrderIsMirrorScaleRotateAroundTheAnchor)
{
    CProbe o;
    o.SetX(100);
    o.SetY(50);
    o.SetAnchorX(10);
    o.SetAnchorY(4);
    o.SetXScale(0x20000);  // 2.0
    o.SetYScale(0x8000);   // 0.5
    o.SetRotate(90);
    o.SetReverseX(true);
    Frame(o);
    // (13, 6): minus anchor (3, 2), mirrored (-3, 2), scaled (-6, 1), turned clockwise
    // (-1, -6), plus anchor (9, -2), plus position (109, 48).
    float x = 0, y = 0;
    o.World().Transform(13, 6, x, y);
    EXPECT_NEAR(109.0f, x, 1e-4f);
    EXPECT_NEAR(48.0f, y, 1e-4f);
    // The anchor itself stays in place.
    o.World().Transform(10, 4, x, y);
    EXPECT_NEAR(110.0f, x, 1e-4f);
    EXPECT_NEAR(54.0f, y, 1e-4f);
}

// Steps that multiply by the identity are left out of the transform; every element must come out
// as the full chain of steps makes it, to the bit, whichever values are at their defaults.
TEST(CDisplayObject, TheTransformIsTheFullChainOfStepsToTheBit)
{
    struct State {
        const char* what;
        int32_t x, y, anchorX, anchorY, xScale, yScale, rotate;
        bool reverseX;
    };
    const State states[] = {
        {"defaults", 0, 0, 0, 0, 0x10000, 0x10000, 0, false},
        {"moved", 13, -7, 0, 0, 0x10000, 0x10000, 0, false},
        {"moved down only", 0, 7, 0, 0, 0x10000, 0x10000, 0, false},
        {"turned about x only", 0, 0, 11, 0, 0x10000, 0x10000, 90, false},
        {"scaled about y only", 0, 0, 0, 9, 0x10000, 0x8000, 0, false},
        {"x scale only", 0, 0, 5, 5, 0x18000, 0x10000, 0, false},
        {"y scale only", 0, 0, 5, 5, 0x10000, 0x8000, 0, false},
        {"turned", 3, 4, 12, 12, 0x10000, 0x10000, 33, false},
        {"mirrored", 3, 4, 12, 12, 0x10000, 0x10000, 0, true},
        {"everything", 101, 57, 12, 7, 0x14000, 0xC000, -47, true},
    };
    // The parents add a fractional translation and a 0.3 rad turn, so any reordered or merged
    // float step shows up as a changed bit.
    CMatrix2D scaled;
    scaled.Translate(160.5f, 0.25f);
    scaled.Scale(1.2f, 1.2f);
    CMatrix2D turned(scaled);
    turned.Rotate(0.3f);
    for (const State& state : states) {
        for (const CMatrix2D& parent : {CMatrix2D(), scaled, turned}) {
            SCOPED_TRACE(state.what);
            CDisplayObject o;
            o.SetX(state.x);
            o.SetY(state.y);
            o.SetAnchorX(state.anchorX);
            o.SetAnchorY(state.anchorY);
            o.SetXScale(state.xScale);
            o.SetYScale(state.yScale);
            o.SetRotate(state.rotate);
            o.SetReverseX(state.reverseX);
            // From the parent inward: position, anchor, rotation in degrees converted with a float
            // pi, 16.16 fixed-point scale, mirror, then the anchor back out.
            CMatrix2D expected(parent);
            expected.Translate(float(state.x), float(state.y));
            expected.Translate(float(state.anchorX), float(state.anchorY));
            expected.Rotate(float(state.rotate / 180.0 * 3.1415927410125732));
            expected.Scale(float(state.xScale / 65536.0), float(state.yScale / 65536.0));
            if (state.reverseX)
                expected.Scale(-1.0f, 1.0f);
            expected.Translate(float(-state.anchorX), float(-state.anchorY));
            CMatrix2D m(parent);
            o.ApplyTransform(m);
            const float got[] = {m.a, m.b, m.tx, m.c, m.d, m.ty};
            const float want[] = {expected.a, expected.b, expected.tx, expected.c, expected.d, expected.ty};
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(want[i], got[i]) << "element " << i;
        }
    }
}

// Clone(false) returns an object in default state, while Clone(true) copies position, rotation,
// clip and dirty flags; the caller owns the result, held here in a unique_ptr.
TEST(CDisplayObject, CloneCopiesStateOnlyWhenAsked)
{
    CDisplayObject o;
    o.SetX(7);
    o.SetRotate(-30);
    o.SetClipRect(CRect(1, 1, 5, 5));
    std::unique_ptr<IDisplayObject> blank(o.Clone(false));
    std::unique_ptr<IDisplayObject> copy(o.Clone(true));
    EXPECT_EQ(0, blank->GetX());
    EXPECT_EQ(7, copy->GetX());
    EXPECT_EQ(-30, copy->GetRotate());
    EXPECT_EQ(5, copy->GetClipRect().GetRight());
    EXPECT_EQ(o.GetDirtyFlags(), copy->GetDirtyFlags());
}

// A plain object adds no polygons to the dirty region.
TEST(CDisplayObject, BareObjectHasNoDirtyRegion)
{
    CDisplayObject o;
    std::vector<FloatPolygon> out;
    o.CollectDirtyRegion(out, CMatrix2D(), false);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace vordane
