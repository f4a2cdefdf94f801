#pragma once

#include <string>

namespace vordane {

// The disk path a script's file name stands for, when it lies inside the game directory (names
// relative to it) or the save directory (absolute names inside either), with its links followed;
// "" for any other name. Scripts can build these names from player text or downloaded data, so
// every tag that reads or writes a file the script names ([file], [httpget], [httppost]) goes
// through it.
std::string PathForFileTag(const std::string& name);

// Logged, after the tag's name, when a name is refused.
extern const char* const kOutsideGameFolders;

} // namespace vordane
