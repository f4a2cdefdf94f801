#pragma once

#include <string>

namespace vordane {

// Percent-encoding of every byte but "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_" and "~": "%" and
// two upper-case hexadecimal digits (a space is "%20", never "+"). The bytes of a double-byte
// character are encoded one by one.
std::string UrlEncode(const std::string& text);

} // namespace vordane
