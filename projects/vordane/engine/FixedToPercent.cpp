/*
 * Converts a 16.16 fixed-point value to whole percent, rounding down, using 64-bit arithmetic:
 * 0x18000 becomes 150.
 */
#include "projects/vordane/engine/FixedToPercent.h"

namespace vordane {

int32_t FixedToPercent(int32_t value)
{
    const int64_t whole = static_cast<int64_t>(value) >> 16;  // floor, also for negative values
    const int64_t fraction = static_cast<int64_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    return static_cast<int32_t>(whole * 100 + ((fraction * 100) >> 16));
}

} // namespace vordane
