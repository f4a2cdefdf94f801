#pragma once

#include <memory>

namespace vordane {

class ILayer;

// Makes empty image layers that know how to draw themselves on the active renderer.
class ILayerFactory {
public:
    virtual ~ILayerFactory() = default;
    virtual std::shared_ptr<ILayer> Create() = 0;
};

} // namespace vordane
