/*
 * Each Create hands the caller a new pack-aware file under shared ownership.
 */
#include "classes/common/pack/CVordanePackFileFactory.h"

#include "classes/common/pack/CVordanePackFile.h"

namespace vordane {

std::shared_ptr<CFile> CVordanePackFileFactory::Create() const
{
    return std::make_shared<CVordanePackFile>();
}

} // namespace vordane
