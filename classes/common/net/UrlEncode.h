#pragma once

#include <string>

namespace vordane {

// Percent-encoding of every byte but "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_" and "~": "%" and
// two upper-case hexadecimal digits (a space is "%20", never "+"). The bytes of a double-byte
// character are encoded one by one.
std::string UrlEncode(const std::string& text);

// "+" becomes a space and "%" with the next two bytes the byte they read as a hexadecimal
// number (blanks, a sign and non-digits read as strtol reads them: "%4G" is 4, "%GG" is 0).
// An escape cut short by the end of the text is kept as it stands. Every other byte is copied.
std::string UrlDecode(const std::string& text);

} // namespace vordane
