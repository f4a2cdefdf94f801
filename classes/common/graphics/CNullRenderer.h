#pragma once

#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/IGraphicsRenderer.h"

namespace vordane {

// A renderer that presents nothing and only lends its render target to software layers: with a
// surface set as target, a CLayer bound to it blends itself into that surface.
class CNullRenderer : public CSurface, public IGraphicsRenderer {
public:
    CNullRenderer();

    using CSurface::Init;
    // Succeeds and does nothing.
    bool Init(platform::HWND window) override;
    void RenderStart() override;
    void RenderEnd() override;
    // Clears the render target, when one is set (serves the surface side too).
    void Clear() override;
    // Its own surface size (0 x 0 unless its surface Init is called), for both sides.
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    ISurface* GetRenderTarget() override;
    void SetRenderTarget(ISurface* surface) override;
    void Capture(std::shared_ptr<ISurface> surface) override;

private:
    ISurface* m_renderTarget;
};

} // namespace vordane
