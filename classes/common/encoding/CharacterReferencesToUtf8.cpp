/*
 * Replaces each "&#" reference by the UTF-8 of its code point and copies every other byte
 * unchanged. Each code point is turned into UTF-16 units, which the platform charset layer
 * converts to UTF-8.
 */
#include "classes/common/encoding/CharacterReferencesToUtf8.h"

#include <cstdint>

#include "classes/common/text/NumberText.h"
#include "platform/charset/Charset.h"

namespace vordane {

namespace {

const uint32_t kReplacement = 0xFFFD;

// Surrogates and values past the last plane name no character.
std::string CodePointToUtf8(uint32_t codePoint)
{
    std::u16string units;
    // Values beyond U+10FFFF and lone surrogates both become the single replacement unit.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        units.push_back(static_cast<char16_t>(kReplacement));
    } else if (codePoint >= 0x10000) {
        // Beyond the first plane a surrogate pair is built: U+1F600 gives offset 0xF600, so the
        // units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        const uint32_t offset = codePoint - 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(codePoint));
    }
    return platform::FromUtf16(units, platform::Charset::Utf8);
}

} // namespace

std::string CharacterReferencesToUtf8(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // Zero-terminated, so the number reader stops at the end whatever it skips.
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end) {
        // A "&" that is not followed by "#", or that ends the text, is copied as an ordinary byte.
        if (p[0] != '&' || p + 1 >= end || p[1] != '#') {
            result += *p++;
            continue;
        }
        p += 2;
        int base = 10;
        if (p < end && (*p == 'x' || *p == 'X')) {
            base = 16;
            ++p;
        }
        const char* after = p;
        // The reader reports where it stopped, and p moves there so the digits are not copied as
        // well.
        const uint32_t value = ReadUnsigned32(p, base, &after);
        p = after;
        result += CodePointToUtf8(value);
        // The byte after the number is dropped whatever it is, so "&#65x" gives "A" without the
        // "x"; at the end of the text there is nothing to drop.
        if (p < end)
            ++p;
    }
    return result;
}

} // namespace vordane
