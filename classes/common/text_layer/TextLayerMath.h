#pragma once

#include <cmath>
#include <cstdint>

namespace vordane {

// 32-bit wrapping arithmetic for layout values: signed overflow must never reach the CPU.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline int32_t WrapSub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// A float position as the integer pixel it starts in; values beyond 32 bits saturate.
inline int32_t FloorToInt(float value)
{
    const double floored = std::floor(double(value));
    if (!(floored > -2147483648.0))
        return INT32_MIN;
    if (floored > 2147483647.0)
        return INT32_MAX;
    return int32_t(floored);
}

} // namespace vordane
