#pragma once

#include <memory>

#include "classes/common/geometry/IRect.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "platform/window/FramePresenter.h"

namespace vordane {

// The software renderer, and at the same time the screen surface: a 32-bit frame of the window's
// client size, top row first, into which software layers blend themselves. RenderEnd shows the
// frame in the window. It is the fall-back that always starts.
class CGdiRenderer : public CSurface, public IGraphicsRenderer {
public:
    CGdiRenderer();
    ~CGdiRenderer() override;

    using CSurface::Init;
    // Makes the frame at the window's client size; always reports success (a window that cannot
    // show frames leaves a frame that is never presented, an empty client area no frame at all).
    bool Init(platform::HWND window) override;
    void RenderStart() override;
    // Shows the frame.
    void RenderEnd() override;
    // Zeroes the frame itself, whatever the render target is (serves the surface side too).
    void Clear() override;
    // The client size at Init.
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    ISurface* GetRenderTarget() override;
    // Null returns to the frame itself.
    void SetRenderTarget(ISurface* surface) override;
    // The frame into the surface, re-created as PIXEL_BITS_24 at the frame's size.
    void Capture(std::shared_ptr<ISurface> surface) override;

    // Shows one clipped part of the frame: the source clip cuts the frame, the destination clip
    // the window. True when nothing is left to show.
    virtual bool PresentRect(const IRect* destinationClip, const IRect* sourceClip);
    // Shows the whole frame at the client area's top-left corner.
    virtual void Present();

private:
    platform::HWND m_window;
    platform::FramePresenter m_presenter;
    ISurface* m_renderTarget;
};

} // namespace vordane
