#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vordane {
namespace platform {

// The last-write time of the named file (a script name, see Path.h), one a guest made included, as
// for every file of the save folder: seconds since 1970-01-01 UTC and the same moment as local
// calendar fields. True on failure (the file cannot be opened for reading), leaving both outputs
// untouched.
bool GetFileModificationTime(const std::string& scriptName, int64_t& secondsSinceEpoch, std::tm& localTime);

} // namespace platform
} // namespace vordane
