/*
 * Implements the affine matrix. Each mutator composes its step in place and then snaps near-zero
 * elements to 0; Invert uses the closed-form inverse of the 2x2 part together with the
 * translation; comparisons allow an absolute epsilon on each element.
 */
#include "classes/common/geometry/CMatrix2D.h"

#include <cfloat>
#include <cmath>

namespace vordane {

namespace {

// 2^-23: below this an element is rounding noise of sin/cos or of a cancelled product.
constexpr float kEpsilon = FLT_EPSILON;

// The threshold is absolute, so it also zeroes genuinely tiny values such as a scale of 1e-8.
void SnapElement(float& v)
{
    if (std::fabs(v) < kEpsilon)
        v = 0.0f;
}

bool Near(float p, float q) { return std::fabs(p - q) < kEpsilon; }

} // namespace

CMatrix2D::CMatrix2D() : a(1.0f), b(0.0f), tx(0.0f), c(0.0f), d(1.0f), ty(0.0f) {}

CMatrix2D::CMatrix2D(const CMatrix2D& other, bool invert) : CMatrix2D(other)
{
    if (invert)
        Invert();
}

void CMatrix2D::SetIdentity()
{
    a = 1.0f;
    b = 0.0f;
    tx = 0.0f;
    c = 0.0f;
    d = 1.0f;
    ty = 0.0f;
}

void CMatrix2D::Translate(float x, float y)
{
    // Multiplying by a translation on the right moves along the current axes: x and y pass through
    // the linear part before being added.
    tx += a * x + b * y;
    ty += c * x + d * y;
    Snap();
}

void CMatrix2D::Scale(float sx, float sy)
{
    // Scaling on the right multiplies the first column (a, c) by sx and the second (b, d) by sy;
    // translation is untouched.
    a *= sx;
    c *= sx;
    b *= sy;
    d *= sy;
    Snap();
}

void CMatrix2D::Rotate(float radians)
{
    const float cs = std::cos(radians);
    const float sn = std::sin(radians);
    const float oa = a, ob = b, oc = c, od = d;
    // The old values are copied first because each new element needs two of them. For 90 degrees
    // cos is about -4e-8 and is snapped to 0, so the identity becomes a=0, b=-1, c=1, d=0.
    a = oa * cs + ob * sn;
    b = ob * cs - oa * sn;
    c = oc * cs + od * sn;
    d = od * cs - oc * sn;
    Snap();
}

void CMatrix2D::Invert()
{
    // Only an exactly zero determinant is skipped; any other is divided through.
    const float det = a * d - b * c;
    if (det == 0.0f)
        return;
    const float i = 1.0f / det;
    const float oa = a, ob = b, otx = tx, oc = c, od = d, oty = ty;
    // The inverse's translation is minus the inverse linear part applied to the old translation.
    tx = (ob * oty - od * otx) * i;
    ty = (oc * otx - oa * oty) * i;
    a = od * i;
    b = -ob * i;
    c = -oc * i;
    d = oa * i;
    Snap();
}

void CMatrix2D::Snap()
{
    SnapElement(a);
    SnapElement(b);
    SnapElement(tx);
    SnapElement(c);
    SnapElement(d);
    SnapElement(ty);
}

void CMatrix2D::Transform(float x, float y, float& outX, float& outY) const
{
    const float rx = a * x + b * y + tx;
    const float ry = c * x + d * y + ty;
    outX = rx;
    outY = ry;
}

bool CMatrix2D::IsTransformed() const
{
    return a != 1.0f || b != 0.0f || c != 0.0f || d != 1.0f;
}

bool CMatrix2D::operator==(const CMatrix2D& other) const { return Equals(other, false); }

bool CMatrix2D::operator!=(const CMatrix2D& other) const { return !(*this == other); }

bool CMatrix2D::Equals(const CMatrix2D& other, bool linearOnly) const
{
    if (!(Near(a, other.a) && Near(b, other.b) && Near(c, other.c) && Near(d, other.d)))
        return false;
    // Translation is compared only when linearOnly is false.
    return linearOnly || (Near(tx, other.tx) && Near(ty, other.ty));
}

} // namespace vordane
