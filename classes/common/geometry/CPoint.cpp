/*
 * Stores an integer point whose coordinates start at 0 and are read and written directly.
 */
#include "classes/common/geometry/CPoint.h"

namespace vordane {

CPoint::CPoint() : m_x(0), m_y(0) {}

CPoint::CPoint(int32_t x, int32_t y) : m_x(x), m_y(y) {}

int32_t CPoint::GetX() const { return m_x; }
int32_t CPoint::GetY() const { return m_y; }
void CPoint::SetX(int32_t x) { m_x = x; }
void CPoint::SetY(int32_t y) { m_y = y; }

} // namespace vordane
