/*
 * Builds one renderer and shares it with a new layer factory and surface factory, so everything
 * they make draws through that same renderer.
 */
#include "classes/native/gpu/GpuRendererRegistration.h"

#include "classes/common/graphics/CGraphicsRenderer.h"
#include "classes/native/gpu/CGpuLayerFactory.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "classes/native/gpu/CGpuSurfaceFactory.h"

namespace vordane {

std::shared_ptr<CGpuRenderer> RegisterGpuRenderer(CGraphicsRenderer& facade)
{
    auto renderer = std::make_shared<CGpuRenderer>();
    // Register answers true when it refuses the triple.
    if (facade.Register(renderer, std::make_shared<CGpuLayerFactory>(renderer),
                        std::make_shared<CGpuSurfaceFactory>(renderer)))
        return nullptr;
    return renderer;
}

} // namespace vordane
