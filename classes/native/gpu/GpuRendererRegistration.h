#pragma once

#include <memory>

namespace vordane {

class CGpuRenderer;
class CGraphicsRenderer;

// Registers a new GPU renderer with its layer factory (CGpuLayerFactory) and surface factory
// (CGpuSurfaceFactory) as the facade's next triple, and returns the renderer (empty when the
// facade refused it). Whether it starts is decided by the facade's Init; tests make it fail to
// start with platform::GpuSimulation::deviceUnavailable.
std::shared_ptr<CGpuRenderer> RegisterGpuRenderer(CGraphicsRenderer& facade);

} // namespace vordane
