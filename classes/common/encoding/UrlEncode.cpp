/*
 * Percent-encodes every byte outside the unreserved set, and decodes "%XX" escapes and "+" back
 * into bytes.
 */
#include "classes/common/encoding/UrlEncode.h"

#include "classes/common/text/NumberText.h"

namespace vordane {

namespace {

// Letters, digits and "-", ".", "_", "~" pass through; every other byte, including each byte of a
// multi-byte character, is escaped.
bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

std::string UrlEncode(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // The high and low nibble each pick an upper-case digit: a space (0x20) becomes "%20".
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string UrlDecode(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // UrlEncode never writes "+", so a "+" here comes from form-style text and stands for a
        // space.
        if (c == '+') {
            decoded += ' ';
            ++i;
        } else if (c == '%' && text.size() - i >= 3) {
            const std::string digits = text.substr(i + 1, 2);
            // The low byte of what the number reader makes of the two characters is kept; they are
            // not checked here to be hex digits.
            decoded += static_cast<char>(ReadLong32(digits.c_str(), 16) & 0xFF);
            i += 3;
        } else {
            decoded += c;
            ++i;
        }
    }
    return decoded;
}

} // namespace vordane
