/*
 * A test renderer that is its own 32-bit frame. Init and Resize make the surface at the requested
 * size and clear it, and the render target falls back to the frame itself. Capture copies the
 * frame into a 24-bit surface. MakeEntry wraps such a renderer for the stage, with a layer factory
 * built on it.
 */
#include "tests/support/FrameRenderer.h"

#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/PixelOperations.h"

namespace vordane {
namespace test {

FrameRenderer::FrameRenderer(int32_t width, int32_t height, bool failsToStart)
    : m_requestedWidth(width), m_requestedHeight(height), m_failsToStart(failsToStart), m_target(this)
{
}

bool FrameRenderer::Init(platform::HWND)
{
    // True means failure here, as with CSurface::Init, and failsToStart reports it before any
    // surface is made.
    if (m_failsToStart || CSurface::Init(m_requestedWidth, m_requestedHeight, PIXEL_BITS_32, 0)) {
        return true;
    }
    CSurface::Clear();
    return false;
}

void FrameRenderer::Clear()
{
    ++clears;
    CSurface::Clear();
}

void FrameRenderer::Capture(std::shared_ptr<ISurface> surface)
{
    // A null surface, or one that fails to initialise at the frame's size, gets no copy.
    if (!surface || surface->Init(GetWidth(), GetHeight(), PIXEL_BITS_24, 0)) {
        return;
    }
    const CRect screen(0, 0, GetWidth(), GetHeight());
    BlitNormalRgb(*surface, *this, CBlitRect(screen, screen, nullptr, nullptr));
}

void FrameRenderer::Resize(int32_t width, int32_t height)
{
    m_requestedWidth = width;
    m_requestedHeight = height;
    if (!CSurface::Init(width, height, PIXEL_BITS_32, 0)) {
        CSurface::Clear();
    }
}

uint32_t FrameRenderer::Rgb(int32_t x, int32_t y)
{
    // The top byte of the 32-bit pixel is dropped, leaving 0xRRGGBB.
    return GetPixel(CPoint(x, y)) & 0x00FFFFFFu;
}

CStage::SRendererEntry MakeEntry(const std::shared_ptr<FrameRenderer>& renderer, bool software,
                                 std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    if (!surfaceFactory) {
        surfaceFactory = std::make_shared<CSurfaceFactory>();
    }
    CStage::SRendererEntry entry;
    entry.renderer = renderer;
    entry.layerFactory = std::make_shared<CLayerFactory>(renderer);
    entry.surfaceFactory = surfaceFactory;
    entry.software = software;
    return entry;
}

} // namespace test
} // namespace vordane
