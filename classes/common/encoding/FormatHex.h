#pragma once

#include <cstdint>
#include <string>

namespace vordane {

// The value in hexadecimal without leading zeros ("0" for 0): lower-case digits unless
// capitals is set, after a lower-case "0x" when withPrefix is set.
std::string FormatHex(uint32_t value, bool withPrefix, bool capitals);

} // namespace vordane
