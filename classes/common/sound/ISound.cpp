#include "classes/common/sound/ISound.h"

#include "classes/common/file/CFileName.h"

namespace vordane {

std::string GetContinuationName(const std::string& name)
{
    const CFileName fileName(name);
    const std::string stem = fileName.GetPathWithoutExtension();
    if (stem.size() < 2 || stem.compare(stem.size() - 2, 2, "_a") != 0)
        return std::string();
    const std::string extension = fileName.GetExtension();
    // Without an extension there is no dot: Windows would drop a trailing one, this file system keeps it.
    return stem.substr(0, stem.size() - 2) + (extension.empty() ? "_b" : "_b." + extension);
}

} // namespace vordane
