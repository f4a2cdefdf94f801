#include "platform/os/FileTime.h"

#include <sys/stat.h>

#include "platform/os/Path.h"

namespace vordane {
namespace platform {

bool GetFileModificationTime(const std::string& scriptName, int64_t& secondsSinceEpoch, std::tm& localTime)
{
    // The file must open for reading, as on the engine's home platform.
    FILE* stream = OpenSaveFileForRead(scriptName);
    if (stream == nullptr) {
        return true;
    }
    struct stat st;
    const bool statFailed = fstat(fileno(stream), &st) != 0;
    fclose(stream);
    if (statFailed) {
        return true;
    }
    std::tm fields;
    const time_t when = st.st_mtime;
    if (localtime_r(&when, &fields) == nullptr) {
        return true;
    }
    secondsSinceEpoch = static_cast<int64_t>(st.st_mtime);
    localTime = fields;
    return false;
}

} // namespace platform
} // namespace vordane
