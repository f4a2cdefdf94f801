/*
 * Forwards the renderer interface to the one renderer that Init activated, held as an index into
 * three parallel vectors that Register fills. Init tries only renderers already registered, so
 * Register calls come first. Until an Init succeeds, every forwarded call does nothing, the size
 * getters return 0 and the pointer getters return empty. False means success for both Init and
 * Register, as it does for the renderers' own Init.
 */
#include "classes/common/graphics/CGraphicsRenderer.h"

#include <algorithm>

namespace vordane {

CGraphicsRenderer::CGraphicsRenderer() : m_activeIndex(-1) {}

bool CGraphicsRenderer::Init(platform::HWND window)
{
    // Stops at the first renderer whose Init returns false (success) and makes it active; a
    // renderer that fails is passed over for the next one. With nothing registered the loop never
    // runs and the result is true.
    for (size_t i = 0; i < m_renderers.size(); ++i) {
        if (!m_renderers[i]->Init(window)) {
            m_activeIndex = int32_t(i);
            return false;
        }
    }
    return true;
}

IGraphicsRenderer* CGraphicsRenderer::Active() const
{
    return m_activeIndex < 0 ? nullptr : m_renderers[size_t(m_activeIndex)].get();
}

void CGraphicsRenderer::RenderStart()
{
    if (IGraphicsRenderer* r = Active())
        r->RenderStart();
}

void CGraphicsRenderer::RenderEnd()
{
    if (IGraphicsRenderer* r = Active())
        r->RenderEnd();
}

void CGraphicsRenderer::Clear()
{
    if (IGraphicsRenderer* r = Active())
        r->Clear();
}

int32_t CGraphicsRenderer::GetWidth() const
{
    const IGraphicsRenderer* r = Active();
    return r ? r->GetWidth() : 0;
}

int32_t CGraphicsRenderer::GetHeight() const
{
    const IGraphicsRenderer* r = Active();
    return r ? r->GetHeight() : 0;
}

ISurface* CGraphicsRenderer::GetRenderTarget()
{
    IGraphicsRenderer* r = Active();
    return r ? r->GetRenderTarget() : nullptr;
}

void CGraphicsRenderer::SetRenderTarget(ISurface* surface)
{
    if (IGraphicsRenderer* r = Active())
        r->SetRenderTarget(surface);
}

void CGraphicsRenderer::Capture(std::shared_ptr<ISurface> surface)
{
    if (IGraphicsRenderer* r = Active())
        r->Capture(std::move(surface));
}

bool CGraphicsRenderer::Register(std::shared_ptr<IGraphicsRenderer> renderer,
                                 std::shared_ptr<ILayerFactory> layerFactory,
                                 std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    // An incomplete triple is refused before anything is stored, so the three vectors keep the
    // same length and one index serves all of them.
    if (!renderer || !layerFactory || !surfaceFactory)
        return true;
    if (std::find(m_renderers.begin(), m_renderers.end(), renderer) != m_renderers.end())
        return false;
    m_renderers.push_back(std::move(renderer));
    m_layerFactories.push_back(std::move(layerFactory));
    m_surfaceFactories.push_back(std::move(surfaceFactory));
    return false;
}

int32_t CGraphicsRenderer::GetActiveIndex() const { return m_activeIndex; }

std::shared_ptr<IGraphicsRenderer> CGraphicsRenderer::GetRenderer() const
{
    return m_activeIndex < 0 ? nullptr : m_renderers[size_t(m_activeIndex)];
}

std::shared_ptr<ILayerFactory> CGraphicsRenderer::GetLayerFactory() const
{
    return m_activeIndex < 0 ? nullptr : m_layerFactories[size_t(m_activeIndex)];
}

std::shared_ptr<ISurfaceFactory> CGraphicsRenderer::GetSurfaceFactory() const
{
    return m_activeIndex < 0 ? nullptr : m_surfaceFactories[size_t(m_activeIndex)];
}

} // namespace vordane
