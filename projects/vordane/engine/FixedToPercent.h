#pragma once

#include <cstdint>

namespace vordane {

// A 16.16 fixed-point scale in whole percent, the fraction dropped: 0x10000 is 100, 0x8000 is
// 50. Computed in two halves so that no value overflows; a negative scale written in percent
// reads back as that percent (-0x8000 is -50).
int32_t FixedToPercent(int32_t value);

} // namespace vordane
