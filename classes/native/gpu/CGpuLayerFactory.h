#pragma once

#include <memory>

#include "classes/common/graphics/ILayerFactory.h"

namespace vordane {

class CGpuRenderer;

// Makes CGpuLayer objects bound to one renderer.
class CGpuLayerFactory : public ILayerFactory {
public:
    explicit CGpuLayerFactory(std::shared_ptr<CGpuRenderer> renderer);
    std::shared_ptr<ILayer> Create() override;

private:
    std::shared_ptr<CGpuRenderer> m_renderer;
};

} // namespace vordane
