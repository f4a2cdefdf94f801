#pragma once

#include <string>

namespace vordane {
namespace platform {

// Names that come from scripts (possibly holding player text or downloaded data) and must
// stay inside one directory, such as the save directory. Script names as Path.h takes them.

// True when the name could lead out of any directory it is taken relative to: an empty name,
// an embedded zero, a rooted name ("/..." or "\..."), a drive ("C:..."), or a ".." component.
// Sub-directories are fine.
bool LeavesDirectory(const std::string& scriptName);

// The disk path of the name inside the directory (a native absolute path), with the rules of
// ResolveExistingPath: separators, charset, and the letter-case fallback for existing entries.
// "" when the name leaves the directory, also through a symbolic link of the part that exists
// (StaysInside), or when the directory is not absolute or not there.
std::string ResolvePathInside(const std::string& nativeDirectory, const std::string& scriptName);

// Whether a native absolute path still lies inside the native directory once the symbolic links
// of both are followed: the longest part of the path that exists is resolved, and what follows
// it (not made yet) must hold no "." or ".." component. False when the directory cannot be
// resolved.
bool StaysInside(const std::string& nativeDirectory, const std::string& nativePath);

} // namespace platform
} // namespace vordane
