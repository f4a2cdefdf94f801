/*
 * Makes CGpuLayer objects that all share the one renderer given at construction.
 */
#include "classes/native/gpu/CGpuLayerFactory.h"

#include "classes/native/gpu/CGpuLayer.h"

namespace vordane {

CGpuLayerFactory::CGpuLayerFactory(std::shared_ptr<CGpuRenderer> renderer)
    : m_renderer(std::move(renderer))
{
}

std::shared_ptr<ILayer> CGpuLayerFactory::Create()
{
    return std::make_shared<CGpuLayer>(m_renderer);
}

} // namespace vordane
