/*
 * Hands each new surface the factory's renderer; the CGpuSurface holds no texture until its own
 * Init is called.
 */
#include "classes/native/gpu/CGpuSurfaceFactory.h"

#include "classes/native/gpu/CGpuSurface.h"

namespace vordane {

CGpuSurfaceFactory::CGpuSurfaceFactory(std::shared_ptr<CGpuRenderer> renderer)
    : m_renderer(std::move(renderer))
{
}

std::shared_ptr<ISurface> CGpuSurfaceFactory::Create()
{
    return std::make_shared<CGpuSurface>(m_renderer);
}

} // namespace vordane
