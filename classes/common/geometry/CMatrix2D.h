#pragma once

namespace vordane {

// 2D affine matrix, rows (a, b, tx) and (c, d, ty) over column vectors:
// (x, y) -> (a*x + b*y + tx, c*x + d*y + ty).
// Translate, Scale and Rotate multiply on the right, so in a chain of calls the last one
// acts on a point first. Elements that land within float epsilon of 0 are snapped to exactly 0,
// which keeps translations and right-angle rotations exact.
class CMatrix2D {
public:
    CMatrix2D();
    CMatrix2D(const CMatrix2D& other) = default;
    CMatrix2D(const CMatrix2D& other, bool invert);
    CMatrix2D& operator=(const CMatrix2D& other) = default;
    virtual ~CMatrix2D() = default;

    void SetIdentity();
    void Translate(float x, float y);
    void Scale(float sx, float sy);
    // Positive angles turn clockwise on a y-down screen.
    void Rotate(float radians);
    // A singular matrix (determinant exactly 0) is left as it is.
    void Invert();
    void Snap();

    void Transform(float x, float y, float& outX, float& outY) const;
    // True when the linear part is not exactly the identity; translation does not count.
    bool IsTransformed() const;

    // Element-wise comparison with float-epsilon tolerance.
    bool operator==(const CMatrix2D& other) const;
    bool operator!=(const CMatrix2D& other) const;
    bool Equals(const CMatrix2D& other, bool linearOnly) const;

    float a;
    float b;
    float tx;
    float c;
    float d;
    float ty;
};

} // namespace vordane
