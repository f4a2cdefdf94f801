#pragma once

#include <cstdint>

// Integer readers for script and settings text, with the 32-bit results the games were written
// against whatever the width of long here.
namespace vordane {

// The value of c as a digit of the base (2 to 36; letters either case), or -1.
int DigitValue(char c, int base);

// Two's complement view of 32 bits, so wrap-around never relies on signed overflow.
int32_t AsSigned32(uint32_t bits);

// strtol with a 32-bit long, as numbers in expressions and settings were read: leading blanks, an
// optional sign, an optional "0x" in base 16 when a hex digit follows it; a magnitude out of range
// saturates to INT32_MAX / INT32_MIN.
int32_t ReadLong32(const char* text, int base);

// strtoul with a 32-bit unsigned long, as variables' text was read (so "-1" and "4294967295" agree):
// a magnitude beyond 4294967295 saturates whatever the sign, and "-n" wraps modulo 2^32.
uint32_t ReadUnsigned32(const char* text, int base);
// The same; end receives where the number stopped, or text itself when there were no digits.
uint32_t ReadUnsigned32(const char* text, int base, const char** end);

} // namespace vordane
