/*
 * Creates CLayer image layers, each handed the one renderer the factory was given when it was
 * built.
 */
#include "classes/common/graphics/CLayerFactory.h"

#include "classes/common/graphics/CLayer.h"

namespace vordane {

CLayerFactory::CLayerFactory(std::shared_ptr<IGraphicsRenderer> renderer)
    : m_renderer(std::move(renderer))
{
}

std::shared_ptr<ILayer> CLayerFactory::Create() { return std::make_shared<CLayer>(m_renderer); }

} // namespace vordane
