#pragma once

#include <cstdint>
#include <memory>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/native/stage/CStage.h"

namespace vordane {
namespace test {

// A software screen without a window: the frame is the renderer itself (32-bit, cleared), as
// with the window's software renderer, and its size can change. It counts its calls.
class FrameRenderer : public CSurface, public IGraphicsRenderer {
public:
    // With failsToStart, Init fails as a renderer without a device does.
    explicit FrameRenderer(int32_t width = 640, int32_t height = 480, bool failsToStart = false);

    using CSurface::Init;
    bool Init(platform::HWND window) override;
    void RenderStart() override { ++starts; }
    void RenderEnd() override { ++presents; }
    void Clear() override;
    int32_t GetWidth() const override { return CSurface::GetWidth(); }
    int32_t GetHeight() const override { return CSurface::GetHeight(); }
    ISurface* GetRenderTarget() override { return m_target; }
    void SetRenderTarget(ISurface* surface) override { m_target = surface != nullptr ? surface : this; }
    // A 24-bit copy of the frame, as the window's renderer captures it.
    void Capture(std::shared_ptr<ISurface> surface) override;

    // Makes the frame again at a new size (0 x 0 for a minimised window).
    void Resize(int32_t width, int32_t height);
    // The pixel (x, y) of the frame as 0xRRGGBB.
    uint32_t Rgb(int32_t x, int32_t y);

    int32_t starts = 0;
    int32_t clears = 0;
    int32_t presents = 0;

private:
    int32_t m_requestedWidth;
    int32_t m_requestedHeight;
    bool m_failsToStart;
    ISurface* m_target;
};

// The stage's entry for the renderer: its layer factory, memory surfaces unless another
// factory is given, and the software flag.
CStage::SRendererEntry MakeEntry(const std::shared_ptr<FrameRenderer>& renderer, bool software = true,
                                 std::shared_ptr<ISurfaceFactory> surfaceFactory = nullptr);

} // namespace test
} // namespace vordane
