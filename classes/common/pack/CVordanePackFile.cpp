/*
 * Gives the engine's pack-aware file its own Clone, so copies stay of this derived type rather
 * than a plain CPackFile.
 */
#include "classes/common/pack/CVordanePackFile.h"

namespace vordane {

CVordanePackFile::CVordanePackFile() = default;

CVordanePackFile::~CVordanePackFile() = default;

CFile* CVordanePackFile::Clone(bool copyState) const
{
    CVordanePackFile* copy = new CVordanePackFile();
    if (copyState) {
        CopyStateTo(*copy);
    }
    return copy;
}

} // namespace vordane
