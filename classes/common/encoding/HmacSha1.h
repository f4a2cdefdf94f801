#pragma once

#include <string>

namespace vordane {

// The Base64 text of the HMAC-SHA1 of the message under the key (28 characters). Keys shorter
// than the 20-byte digest are refused with the empty text; keys longer than the 64-byte block
// are replaced by their SHA-1 digest first.
std::string HmacSha1(const std::string& key, const std::string& message);

} // namespace vordane
