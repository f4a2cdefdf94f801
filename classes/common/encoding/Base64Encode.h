#pragma once

#include <cstddef>
#include <string>

namespace vordane {

// Base64 of the bytes with the standard alphabet and "=" padding, without line breaks.
std::string Base64Encode(const void* bytes, std::size_t count);

} // namespace vordane
