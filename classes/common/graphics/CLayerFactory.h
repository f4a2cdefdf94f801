#pragma once

#include <memory>

#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ILayerFactory.h"

namespace vordane {

// Makes software image layers (CLayer) bound to one renderer.
class CLayerFactory : public ILayerFactory {
public:
    explicit CLayerFactory(std::shared_ptr<IGraphicsRenderer> renderer);
    std::shared_ptr<ILayer> Create() override;

private:
    std::shared_ptr<IGraphicsRenderer> m_renderer;
};

} // namespace vordane
