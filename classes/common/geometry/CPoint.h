/*
 * Declares a copyable integer point implementing IPoint, whose setters are virtual so subclasses
 * can override them.
 */
#pragma once

#include "classes/common/geometry/IPoint.h"

namespace vordane {

class CPoint : public IPoint {
public:
    CPoint();
    CPoint(int32_t x, int32_t y);
    CPoint(const CPoint& other) = default;
    CPoint& operator=(const CPoint& other) = default;
    ~CPoint() override = default;

    int32_t GetX() const override;
    int32_t GetY() const override;
    virtual void SetX(int32_t x);
    virtual void SetY(int32_t y);

private:
    int32_t m_x;
    int32_t m_y;
};

} // namespace vordane
