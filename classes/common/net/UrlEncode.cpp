/*
 * Converts text to and from percent-encoding byte by byte, with no notion of characters. Encoding
 * escapes "+" as well, so decoding what was encoded gives back the original bytes.
 */
#include "classes/common/net/UrlEncode.h"

#include "classes/common/text/NumberText.h"

namespace vordane {

std::string UrlEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // The byte is read unsigned so that values from 0x80 up index the table correctly: 0xE9
        // becomes "%E9".
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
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
        if (c == '+') {
            decoded += ' ';
            ++i;
        } else if (c == '%' && text.size() - i >= 3) {
            const std::string digits = text.substr(i + 1, 2);
            // Only the low byte is kept: "%-1" reads as -1 and gives 0xFF.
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
