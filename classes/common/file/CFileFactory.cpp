/*
 * The default factory: each Create makes a fresh, closed plain CFile under shared ownership.
 */
#include "classes/common/file/CFileFactory.h"

#include "classes/common/file/CFile.h"

namespace vordane {

std::shared_ptr<CFile> CFileFactory::Create() const
{
    return std::make_shared<CFile>();
}

} // namespace vordane
