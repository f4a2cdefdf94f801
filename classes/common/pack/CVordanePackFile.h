#pragma once

#include "classes/common/pack/CPackFile.h"

namespace vordane {

// The pack-aware file every part of the engine instantiates.
class CVordanePackFile : public CPackFile {
public:
    CVordanePackFile();
    ~CVordanePackFile() override;

    CFile* Clone(bool copyState) const override;
};

} // namespace vordane
