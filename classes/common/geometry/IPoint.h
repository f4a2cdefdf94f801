#pragma once

#include <cstdint>

namespace vordane {

// A position; display objects implement it as well, so anything with a place can stand for a point.
class IPoint {
public:
    virtual ~IPoint() = default;
    virtual int32_t GetX() const = 0;
    virtual int32_t GetY() const = 0;

protected:
    IPoint() = default;
    IPoint(const IPoint&) = default;
    IPoint& operator=(const IPoint&) = default;
};

} // namespace vordane
