/*
 * Formats a 32-bit value as hexadecimal text through snprintf.
 */
#include "classes/common/encoding/FormatHex.h"

#include <cstdio>

namespace vordane {

std::string FormatHex(uint32_t value, bool withPrefix, bool capitals)
{
    const char* format = withPrefix ? (capitals ? "0x%X" : "0x%x") : (capitals ? "%X" : "%x");
    // "0x", eight digits and the terminator take 11 bytes, well inside 16.
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned int>(value));
    return text;
}

} // namespace vordane
