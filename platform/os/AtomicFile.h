#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vordane {
namespace platform {

// Replaces the file at a native path by the pieces, one after the other, so that the path
// holds either the old bytes or all of the new ones whatever happens meanwhile: the bytes go
// to a new hidden file beside the target, reach the disk (fsync), and that file is renamed
// over the target. The target's directory must exist. True on failure; the target is then
// untouched and the temporary file is gone.
bool WriteFileAtomically(const std::string& nativePath, std::initializer_list<std::string_view> pieces);

} // namespace platform
} // namespace vordane
