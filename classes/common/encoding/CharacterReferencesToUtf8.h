#pragma once

#include <string>

namespace vordane {

// Decodes the numeric character references of the text: "&#" and a decimal number, or "&#x"
// (or "&#X") and a hexadecimal one, become the UTF-8 bytes of that code point, and the one byte
// after the number (normally ";") is dropped. The number is read as strtoul reads it. Code
// points above U+10FFFF and surrogates become U+FFFD. Every other byte is copied, so the text
// is expected to be ASCII or UTF-8.
std::string CharacterReferencesToUtf8(const std::string& text);

} // namespace vordane
