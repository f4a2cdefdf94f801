#pragma once

#include <memory>

#include "classes/common/graphics/ISurfaceFactory.h"

namespace vordane {

class CGpuRenderer;

// Makes empty CGpuSurface objects (no texture yet) bound to one renderer.
class CGpuSurfaceFactory : public ISurfaceFactory {
public:
    explicit CGpuSurfaceFactory(std::shared_ptr<CGpuRenderer> renderer);
    std::shared_ptr<ISurface> Create() override;

private:
    std::shared_ptr<CGpuRenderer> m_renderer;
};

} // namespace vordane
