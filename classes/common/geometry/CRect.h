#pragma once

#include "classes/common/geometry/IRect.h"

namespace vordane {

// Inclusive integer rectangle. All six fields are kept consistent by every setter:
// right = left + width - 1 and bottom = top + height - 1, with 32-bit wrap-around.
// A rectangle without overlap or size has width or height <= 0 (see HasArea).
class CRect : public IRect {
public:
    // All six fields 0 (so right and bottom are 0 too, not -1).
    CRect();
    // sized: p and q are width and height; otherwise they are right and bottom.
    CRect(int32_t x, int32_t y, int32_t p, int32_t q, bool sized = true);
    CRect(const CRect& other) = default;
    CRect& operator=(const CRect& other) = default;
    ~CRect() override = default;

    int32_t GetX() const override;
    int32_t GetY() const override;
    int32_t GetRight() const override;
    int32_t GetBottom() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // width * height, wrapping like 32-bit multiplication.
    virtual int32_t GetArea() const;

    // keepSize true moves the rectangle; false moves only this edge and resizes.
    virtual void SetX(int32_t x, bool keepSize);
    virtual void SetX(int32_t x);
    virtual void SetY(int32_t y, bool keepSize);
    virtual void SetY(int32_t y);
    virtual void SetRight(int32_t right, bool keepSize);
    virtual void SetRight(int32_t right);
    virtual void SetBottom(int32_t bottom, bool keepSize);
    virtual void SetBottom(int32_t bottom);
    virtual void SetWidth(int32_t width);
    virtual void SetHeight(int32_t height);

    bool HasArea() const;

    // This rectangle becomes the overlap of a and b (either may be *this).
    void Intersect(const IRect& a, const IRect& b);

private:
    int32_t m_left;
    int32_t m_top;
    int32_t m_width;
    int32_t m_height;
    int32_t m_right;
    int32_t m_bottom;
};

} // namespace vordane
