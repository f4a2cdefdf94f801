#pragma once

#include <memory>

#include "classes/common/file/CFileFactory.h"

namespace vordane {

// Makes pack-aware files for the loaders, so every asset is looked up on disk and in the packs.
class CVordanePackFileFactory : public CFileFactory {
public:
    std::shared_ptr<CFile> Create() const override;
};

} // namespace vordane
