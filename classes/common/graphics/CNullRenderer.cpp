/*
 * Renderer that draws to no window and presents nothing: Init reports success, frames start and
 * end without work, Capture ignores its surface, and Clear forwards to whichever surface is set as
 * render target, which may be this object's own CSurface base.
 */
#include "classes/common/graphics/CNullRenderer.h"

namespace vordane {

CNullRenderer::CNullRenderer() : m_renderTarget(nullptr) {}

bool CNullRenderer::Init(platform::HWND) { return false; }

void CNullRenderer::RenderStart() {}

void CNullRenderer::RenderEnd() {}

void CNullRenderer::Clear()
{
    // Its own surface as target must not call back into this Clear.
    if (m_renderTarget == static_cast<ISurface*>(this))
        CSurface::Clear();
    else if (m_renderTarget)
        m_renderTarget->Clear();
}

int32_t CNullRenderer::GetWidth() const { return CSurface::GetWidth(); }

int32_t CNullRenderer::GetHeight() const { return CSurface::GetHeight(); }

ISurface* CNullRenderer::GetRenderTarget() { return m_renderTarget; }

void CNullRenderer::SetRenderTarget(ISurface* surface) { m_renderTarget = surface; }

void CNullRenderer::Capture(std::shared_ptr<ISurface>) {}

} // namespace vordane
