#pragma once

#include <string>

namespace vordane {
namespace platform {

// The folder a native path puts its file in, opened once: what is then made, replaced or
// renamed in it through openat and its kin stays in that folder whatever its path leads to a
// moment later. leaf receives the file's own name. -1 on failure, also for a path that ends in
// "/", ".", ".." or holds a zero byte. The caller closes the descriptor.
int OpenFolderOf(const std::string& nativePath, std::string& leaf);

} // namespace platform
} // namespace vordane
