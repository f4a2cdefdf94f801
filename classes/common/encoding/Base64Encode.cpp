/*
 * Encodes bytes as Base64 by pushing each byte into a bit accumulator and taking one alphabet
 * character for every six bits gathered. Any leftover bits are then emitted and the text is padded
 * to whole groups of four.
 */
#include "classes/common/encoding/Base64Encode.h"

#include <cstdint>

namespace vordane {

std::string Base64Encode(const void* bytes, std::size_t count)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve((count + 2) / 3 * 4);
    uint32_t bits = 0;
    int waiting = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Older bits shift out of the 32-bit word without harm, since only the lowest six unread
        // bits are ever looked at.
        bits = (bits << 8) | data[i];
        waiting += 8;
        while (waiting >= 6) {
            waiting -= 6;
            text += kAlphabet[(bits >> waiting) & 0x3F];
        }
    }
    // After the loop 0, 2 or 4 bits are left over. One input byte, for example, emits one
    // character and keeps 2 bits, which are shifted left by 4 into a second character; padding
    // then adds "==".
    if (waiting > 0)
        text += kAlphabet[(bits << (6 - waiting)) & 0x3F];
    while (text.size() % 4 != 0)
        text += '=';
    return text;
}

} // namespace vordane
