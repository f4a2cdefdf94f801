#pragma once

#include <cstdint>
#include <string>

namespace vordane {
namespace test {

// The bytes of a pre-rendered "rft1" font of the pixel size: every single-byte code a half-width
// cell, every double-byte code a square cell, all of full coverage. Written as "<face>_<size>.rft"
// into a game folder, it is the face a test's text uses without any installed font.
std::string BoxFont(int32_t size);

} // namespace test
} // namespace vordane
