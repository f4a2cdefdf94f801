#pragma once

#include <memory>

#include "classes/common/graphics/ISurface.h"

namespace vordane {

// Makes empty surfaces of the kind the active renderer can draw from.
class ISurfaceFactory {
public:
    virtual ~ISurfaceFactory() = default;
    virtual std::shared_ptr<ISurface> Create() = 0;
};

} // namespace vordane
