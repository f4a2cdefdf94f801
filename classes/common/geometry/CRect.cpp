/*
 * Keeps a rectangle's left, top, width, height, right and bottom in step. Each setter stores the
 * value given and recomputes one partner field through the wrapping unsigned helpers, with
 * keepSize choosing which partner. Intersect builds the overlap by setting the four edges in turn,
 * so inputs that do not meet leave a width or height of zero or below.
 */
#include "classes/common/geometry/CRect.h"

#include <algorithm>

namespace vordane {

namespace {

// Edge and extent arithmetic wraps at 32 bits, as the engine's rectangles always have;
// doing it in unsigned keeps extreme coordinates from being undefined behaviour.
int32_t LastOf(int32_t start, int32_t extent)
{
    // Last inclusive coordinate, e.g. start 10 and extent 5 give 14; extent 0 gives start - 1.
    return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(extent) - 1u);
}

int32_t ExtentOf(int32_t start, int32_t last)
{
    // The reverse of LastOf: start 10 and last 14 give 5; a last below the start gives 0 or less.
    return static_cast<int32_t>(static_cast<uint32_t>(last) - static_cast<uint32_t>(start) + 1u);
}

int32_t StartOf(int32_t last, int32_t extent)
{
    // First coordinate for a last coordinate and an extent: last 14 and extent 5 give 10.
    return static_cast<int32_t>(static_cast<uint32_t>(last) - static_cast<uint32_t>(extent) + 1u);
}

} // namespace

CRect::CRect() : m_left(0), m_top(0), m_width(0), m_height(0), m_right(0), m_bottom(0) {}

// With sized false, x 0, y 0, right 9 and bottom 9 give a 10x10 rectangle.
CRect::CRect(int32_t x, int32_t y, int32_t p, int32_t q, bool sized) : m_left(x), m_top(y)
{
    if (sized) {
        m_width = p;
        m_height = q;
        m_right = LastOf(x, p);
        m_bottom = LastOf(y, q);
    } else {
        m_right = p;
        m_bottom = q;
        m_width = ExtentOf(x, p);
        m_height = ExtentOf(y, q);
    }
}

int32_t CRect::GetX() const { return m_left; }
int32_t CRect::GetY() const { return m_top; }
int32_t CRect::GetRight() const { return m_right; }
int32_t CRect::GetBottom() const { return m_bottom; }
int32_t CRect::GetWidth() const { return m_width; }
int32_t CRect::GetHeight() const { return m_height; }

int32_t CRect::GetArea() const
{
    // Multiplied in unsigned so it wraps instead of overflowing; a negative width with a positive
    // height gives a negative area, e.g. -2 x 3 = -6.
    return static_cast<int32_t>(static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height));
}

void CRect::SetX(int32_t x, bool keepSize)
{
    m_left = x;
    // With keepSize the right edge follows; without it the right stays and the width changes, e.g.
    // left 0, right 9, then SetX(4) gives width 6.
    if (keepSize)
        m_right = LastOf(x, m_width);
    else
        m_width = ExtentOf(x, m_right);
}

// The one-argument setters move only the edge.
void CRect::SetX(int32_t x) { SetX(x, false); }

void CRect::SetY(int32_t y, bool keepSize)
{
    m_top = y;
    if (keepSize)
        m_bottom = LastOf(y, m_height);
    else
        m_height = ExtentOf(y, m_bottom);
}

void CRect::SetY(int32_t y) { SetY(y, false); }

void CRect::SetRight(int32_t right, bool keepSize)
{
    m_right = right;
    if (keepSize)
        m_left = StartOf(right, m_width);
    else
        m_width = ExtentOf(m_left, right);
}

void CRect::SetRight(int32_t right) { SetRight(right, false); }

void CRect::SetBottom(int32_t bottom, bool keepSize)
{
    m_bottom = bottom;
    if (keepSize)
        m_top = StartOf(bottom, m_height);
    else
        m_height = ExtentOf(m_top, bottom);
}

void CRect::SetBottom(int32_t bottom) { SetBottom(bottom, false); }

void CRect::SetWidth(int32_t width)
{
    // A width change keeps the left edge and moves the right.
    m_width = width;
    m_right = LastOf(m_left, width);
}

void CRect::SetHeight(int32_t height)
{
    m_height = height;
    m_bottom = LastOf(m_top, height);
}

bool CRect::HasArea() const { return m_width >= 1 && m_height >= 1; }

void CRect::Intersect(const IRect& a, const IRect& b)
{
    // Read everything first: either argument may be this rectangle.
    const int32_t left = std::max(a.GetX(), b.GetX());
    const int32_t top = std::max(a.GetY(), b.GetY());
    const int32_t right = std::min(a.GetRight(), b.GetRight());
    const int32_t bottom = std::min(a.GetBottom(), b.GetBottom());
    // Each edge setter runs with keepSize false, and after all four the width and height come from
    // the new edges; disjoint inputs give, e.g., left 10 and right 5, which is width -4.
    SetX(left, false);
    SetY(top, false);
    SetRight(right, false);
    SetBottom(bottom, false);
}

} // namespace vordane
