/*
 * Reads 32-bit integers from text the way strtol and strtoul read them where long is 32 bits. Both
 * readers share the blank-and-sign skip and the hex-prefix test, then gather digits in 64 bits,
 * clamp, and convert through AsSigned32, so no step overflows a signed type.
 */
#include "classes/common/text/NumberText.h"

namespace vordane {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What both readers take before the digits: blanks, then one optional sign.
const char* SkipBlanksAndSign(const char* p, bool& negative)
{
    while (IsSpace(*p))
        ++p;
    // Callers must start negative at false: it is only written when a sign is present.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    return p;
}

bool HasHexPrefix(const char* p)
{
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

} // namespace

int DigitValue(char c, int base)
{
    // 36 is a digit of no base up to 36, so any other character gives -1; in base 16 'f' gives 15,
    // and 'g' gives 16, which is not below 16, so -1.
    int value = 36;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

int32_t AsSigned32(uint32_t bits)
{
    if (bits <= 0x7FFFFFFFu)
        return static_cast<int32_t>(bits);
    // Example: 0xFFFFFFFF becomes 0x7FFFFFFF - 0x7FFFFFFF - 1 = -1, all in int32_t.
    return static_cast<int32_t>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

int32_t ReadLong32(const char* p, int base)
{
    bool negative = false;
    p = SkipBlanksAndSign(p, negative);
    // The prefix is skipped only when a hex digit follows, so "0xg" reads as 0 and stops at the x.
    if (base == 16 && HasHexPrefix(p) && DigitValue(p[2], 16) >= 0)
        p += 2;
    // The negative limit is one larger: "-2147483649" clamps to 0x80000000, and 0u - 0x80000000 =
    // 0x80000000 reads back as INT32_MIN.
    const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    uint64_t magnitude = 0;
    for (int digit; (digit = DigitValue(*p, base)) >= 0; ++p) {
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > limit)
            magnitude = limit + 1;  // stays above the limit without growing further
    }
    if (magnitude > limit)
        magnitude = limit;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    return AsSigned32(negative ? 0u - bits : bits);
}

uint32_t ReadUnsigned32(const char* text, int base)
{
    const char* end = nullptr;
    return ReadUnsigned32(text, base, &end);
}

uint32_t ReadUnsigned32(const char* text, int base, const char** end)
{
    bool negative = false;
    const char* p = SkipBlanksAndSign(text, negative);
    if (base == 16 && HasHexPrefix(p) && DigitValue(p[2], 16) >= 0)
        p += 2;
    const char* digits = p;
    uint64_t magnitude = 0;
    bool overflow = false;
    // After an overflow the remaining digits are still consumed, so end lands past all of them.
    for (int digit; (digit = DigitValue(*p, base)) >= 0; ++p) {
        if (!overflow) {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            overflow = magnitude > 0xFFFFFFFFu;
        }
    }
    *end = p == digits ? text : p;
    // Saturation comes before the sign, so "-4294967296" also gives 0xFFFFFFFF.
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

} // namespace vordane
