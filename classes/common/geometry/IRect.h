#pragma once

#include "classes/common/geometry/IPoint.h"
#include "classes/common/geometry/ISize.h"

namespace vordane {

// An inclusive rectangle: GetRight and GetBottom are the last column and row inside it,
// so right = x + width - 1. GetX/GetY (from IPoint) are its left and top.
class IRect : public IPoint, public ISize {
public:
    ~IRect() override = default;
    virtual int32_t GetRight() const = 0;
    virtual int32_t GetBottom() const = 0;

protected:
    IRect() = default;
    IRect(const IRect&) = default;
    IRect& operator=(const IRect&) = default;
};

} // namespace vordane
