/*
 * Holds the frame as this object's own 32-bit surface, sized from the window's client area at
 * Init, and passes its rows and pitch to a frame presenter that shows all of the frame or a
 * clipped part. The render target starts as the frame itself and falls back to it.
 */
#include "classes/native/graphics/CGdiRenderer.h"

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/PixelOperations.h"
#include "platform/window/Window.h"

namespace vordane {

CGdiRenderer::CGdiRenderer() : m_window(nullptr), m_renderTarget(this) {}

CGdiRenderer::~CGdiRenderer() { m_presenter.Close(); }

bool CGdiRenderer::Init(platform::HWND window)
{
    // Closing first lets Init run again for another window or size without the old presenter
    // staying open.
    m_presenter.Close();
    m_window = window;
    platform::RECT client = {0, 0, 0, 0};
    // GetClientRect answers true on failure, and the frame then has zero size.
    if (platform::GetClientRect(window, client))
        client = {0, 0, 0, 0};
    CSurface::Init(client.right, client.bottom, PIXEL_BITS_32, 0);
    // A zero-sized client area leaves no rows, so no presenter is opened.
    if (GetLine(0))
        m_presenter.Open(window, client.right, client.bottom);
    return false;
}

void CGdiRenderer::RenderStart() {}

void CGdiRenderer::RenderEnd() { Present(); }

void CGdiRenderer::Present()
{
    m_presenter.Present(GetLine(0), GetPitch(), 0, 0, 0, 0, GetWidth(), GetHeight());
}

bool CGdiRenderer::PresentRect(const IRect* destinationClip, const IRect* sourceClip)
{
    const CRect screen(0, 0, GetWidth(), GetHeight());
    // Both bounds are the frame, so each clip is cut to the frame before the part to show is
    // taken.
    const CBlitRect rect(screen, screen, sourceClip, destinationClip);
    if (!rect.valid)
        return true;
    m_presenter.Present(GetLine(0), GetPitch(), rect.srcX, rect.srcY, rect.dstX, rect.dstY,
                        rect.width, rect.height);
    return false;
}

void CGdiRenderer::Clear() { CSurface::Clear(); }

int32_t CGdiRenderer::GetWidth() const { return CSurface::GetWidth(); }

int32_t CGdiRenderer::GetHeight() const { return CSurface::GetHeight(); }

ISurface* CGdiRenderer::GetRenderTarget() { return m_renderTarget; }

void CGdiRenderer::SetRenderTarget(ISurface* surface)
{
    m_renderTarget = surface ? surface : this;
}

void CGdiRenderer::Capture(std::shared_ptr<ISurface> surface)
{
    // Init answers true on failure, and then nothing is copied.
    if (!surface || surface->Init(GetWidth(), GetHeight(), PIXEL_BITS_24, 0))
        return;
    const CRect screen(0, 0, GetWidth(), GetHeight());
    BlitNormalRgb(*surface, *this, CBlitRect(screen, screen, nullptr, nullptr));
}

} // namespace vordane
