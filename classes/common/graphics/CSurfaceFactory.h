#pragma once

#include "classes/common/graphics/ISurfaceFactory.h"

namespace vordane {

// Makes memory surfaces (CSurface): 0 x 0, PIXEL_BITS_32, no pixels.
class CSurfaceFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> Create() override;
};

} // namespace vordane
