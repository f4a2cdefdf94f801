#pragma once

#include <cstdint>
#include <memory>

#include "platform/window/WindowTypes.h"

namespace vordane {

class ISurface;

// A renderer draws the frames of one window. Layers and surfaces that it can draw come from the
// factories registered with it (see CGraphicsRenderer).
class IGraphicsRenderer {
public:
    virtual ~IGraphicsRenderer() = default;

    // Starts drawing into the client area of the window; true on failure.
    virtual bool Init(platform::HWND window) = 0;
    virtual void RenderStart() = 0;
    // Ends the frame and presents it.
    virtual void RenderEnd() = 0;
    // Clears the screen to 0.
    virtual void Clear() = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // The surface drawn into now.
    virtual ISurface* GetRenderTarget() = 0;
    // Draws into this surface from now on; null returns to the screen.
    virtual void SetRenderTarget(ISurface* surface) = 0;
    // Copies the screen into the surface, re-created at the screen size as PIXEL_BITS_24.
    virtual void Capture(std::shared_ptr<ISurface> surface) = 0;

protected:
    IGraphicsRenderer() = default;
};

} // namespace vordane
