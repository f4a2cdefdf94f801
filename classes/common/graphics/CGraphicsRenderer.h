#pragma once

#include <memory>
#include <vector>

#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/graphics/ISurfaceFactory.h"

namespace vordane {

// The facade over the registered renderers: each comes with the layer and surface factories
// whose objects it can draw. Init starts the first renderer that can; from then on every call
// goes to it and the stage takes its factories from here. There is no switching later.
class CGraphicsRenderer : public IGraphicsRenderer {
public:
    CGraphicsRenderer();

    // Init walks the renderers in registration order; true when none starts.
    bool Init(platform::HWND window) override;
    void RenderStart() override;
    void RenderEnd() override;
    void Clear() override;
    // The active renderer's size, 0 while none is active.
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    ISurface* GetRenderTarget() override;
    void SetRenderTarget(ISurface* surface) override;
    void Capture(std::shared_ptr<ISurface> surface) override;

    // True (nothing added) when a pointer is empty; registering a renderer again changes nothing
    // and succeeds, keeping its first factories.
    virtual bool Register(std::shared_ptr<IGraphicsRenderer> renderer,
                          std::shared_ptr<ILayerFactory> layerFactory,
                          std::shared_ptr<ISurfaceFactory> surfaceFactory);
    // -1 until an Init succeeds.
    virtual int32_t GetActiveIndex() const;
    // The active triple's members, empty while none is active.
    virtual std::shared_ptr<IGraphicsRenderer> GetRenderer() const;
    virtual std::shared_ptr<ILayerFactory> GetLayerFactory() const;
    virtual std::shared_ptr<ISurfaceFactory> GetSurfaceFactory() const;

private:
    IGraphicsRenderer* Active() const;

    std::vector<std::shared_ptr<IGraphicsRenderer>> m_renderers;
    std::vector<std::shared_ptr<ILayerFactory>> m_layerFactories;
    std::vector<std::shared_ptr<ISurfaceFactory>> m_surfaceFactories;
    int32_t m_activeIndex;
};

} // namespace vordane
