#include "classes/common/layer/CVordaneLayer.h"

#include <algorithm>
#include <vector>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/layer/ApplyLayerProperties.h"
#include "classes/common/layer/CAnimationLayer.h"
#include "classes/common/tween/TweenRegistry.h"

namespace vordane {

CVordaneLayer::CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache)
    : m_surfaceCache(std::move(surfaceCache)), m_noBackBuffer(false), m_savedDraggable{}
{
}

CVordaneLayer::CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache,
                             std::shared_ptr<IDisplayObject> display, bool noBackBuffer)
    : CLayerSet(std::move(display)),
      m_surfaceCache(std::move(surfaceCache)),
      m_noBackBuffer(noBackBuffer),
      m_savedDraggable{}
{
}

CVordaneLayer::CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache,
                             std::shared_ptr<IDisplayObject> display)
    : CVordaneLayer(std::move(surfaceCache), std::move(display), false)
{
}

CVordaneLayer::CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache,
                             std::shared_ptr<ILayer> layer)
    : CLayerSet(std::move(layer)),
      m_surfaceCache(std::move(surfaceCache)),
      m_noBackBuffer(false),
      m_savedDraggable{}
{
}

CVordaneLayer::CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache,
                             std::shared_ptr<ILayer> layer, std::shared_ptr<CMja> movie)
    : CVordaneLayer(std::move(surfaceCache), std::move(layer))
{
    m_movie = std::move(movie);
}

CVordaneLayer::~CVordaneLayer()
{
    StopTweens();
    if (!m_surfaceCache || m_kind == KIND_CONTAINER)
        return;
    IDisplayObject* front = m_display[size_t(m_frontDisplay)].get();
    IDisplayObject* back =
        m_backDisplay != m_frontDisplay ? m_display[size_t(m_backDisplay)].get() : nullptr;
    std::vector<SHeldImage> frontImages;
    std::vector<SHeldImage> backImages;
    CollectHeldImages(front, frontImages);
    CollectHeldImages(back, backImages);
    for (const SHeldImage& held : frontImages)
        m_surfaceCache->Release(held.image);
    // The back page's object is a copy of the front page's, made by the first edit after a
    // flip: the image (or the frames) it shares with the front came from one Get, so what it
    // shares is given back once, or another user of the same file would be counted out.
    for (const SHeldImage& held : backImages) {
        bool shared = false;
        for (const SHeldImage& shown : frontImages)
            if (held.holder == shown.holder ||
                (held.holder == back && shown.holder == front && held.image == shown.image))
                shared = true;
        if (!shared)
            m_surfaceCache->Release(held.image);
    }
}

void CVordaneLayer::CollectHeldImages(IDisplayObject* display, std::vector<SHeldImage>& out)
{
    if (!display)
        return;
    if (auto* layer = dynamic_cast<ILayer*>(display)) {
        out.push_back({display, layer->GetImage().get()});
        return;
    }
    if (auto* animation = dynamic_cast<CAnimationLayer*>(display))
        for (const auto& frame : animation->GetFrames())
            if (auto* layer = dynamic_cast<ILayer*>(frame.second.get()))
                out.push_back({frame.second.get(), layer->GetImage().get()});
}

void CVordaneLayer::CollectLayers(const std::string& path, LayerMap& out,
                                  const std::string& prefix)
{
    if (path.empty()) {
        for (const auto& entry : GetBackChildren()) {
            auto node = std::dynamic_pointer_cast<CVordaneLayer>(entry.second);
            if (!node)
                continue;
            const std::string key = prefix + entry.first;
            out[key] = node;
            if (node->GetKind() == KIND_CONTAINER)
                node->CollectLayers(std::string(), out, key + ".");
        }
        return;
    }
    auto node = std::dynamic_pointer_cast<CVordaneLayer>(FindChild(path));
    if (!node)
        return;
    out[path] = node;
    if (node->GetKind() == KIND_CONTAINER)
        node->CollectLayers(std::string(), out, path + ".");
}

void CVordaneLayer::CollectAllLayers(const std::string& path, LayerMap& out)
{
    CollectLayers(path, out, std::string());
}

void CVordaneLayer::ApplyProperties(const std::map<std::string, std::string>& attributes)
{
    ApplyLayerProperties(PrepareBackDisplay(), attributes);
}

void CVordaneLayer::AddTween(int32_t id)
{
    m_tweenIds.Add(id);
    if (m_shapePending) {
        m_shapeTweenIds.Add(id);
        m_shapePending = false;
    }
}

void CVordaneLayer::AddShapeTween(int32_t id, const SShapeReach& reach)
{
    // The reach of tweens that have ended is forgotten with them.
    const SShapeReach held = GetShapeReach();
    m_shapeReach.turns = held.turns || reach.turns;
    m_shapeReach.xScale = std::max(held.xScale, reach.xScale);
    m_shapeReach.yScale = std::max(held.yScale, reach.yScale);
    if (id == 0)
        m_shapePending = true;
    else
        m_shapeTweenIds.Add(id);
}

CVordaneLayer::SShapeReach CVordaneLayer::GetShapeReach() const
{
    return m_shapeTweenIds.IsEmpty() && !m_shapePending ? SShapeReach() : m_shapeReach;
}

void CVordaneLayer::StopTweens()
{
    // Taken out first: the registry's calls may reach back into this node.
    for (const int32_t id : m_tweenIds.TakeAll())
        StopTween(id);
}

void CVordaneLayer::FinishTweens()
{
    // Finish handlers run from here and may add tweens to this node or remove it from the
    // tree: the loop works on its own copy and touches no member afterwards.
    for (const int32_t id : m_tweenIds.TakeAll())
        FinishTween(id);
}

bool CVordaneLayer::IsTweening()
{
    const std::shared_ptr<IDisplayObject> back = GetBackDisplay();
    if (!back || !back->IsVisible())
        return false;
    // The ids held are those of tweens still registered.
    if (!m_tweenIds.IsEmpty())
        return true;
    if (m_kind != KIND_CONTAINER)
        return false;
    for (const auto& entry : GetBackChildren()) {
        auto* node = dynamic_cast<CVordaneLayer*>(entry.second.get());
        if (node && node->IsTweening())
            return true;
    }
    return false;
}

bool CVordaneLayer::IsPlaying()
{
    return m_movie ? m_movie->IsPlaying() : false;
}

void CVordaneLayer::SuspendDrag(bool suspend)
{
    if (m_kind == KIND_CONTAINER) {
        for (const auto& entry : GetBackChildren())
            if (auto* node = dynamic_cast<CVordaneLayer*>(entry.second.get()))
                node->SuspendDrag(suspend);
        return;
    }
    if (m_kind != KIND_IMAGE_LAYER)
        return;
    for (const int32_t slot : {m_frontDisplay, m_backDisplay}) {
        ILayer* layer = m_layer[size_t(slot)].get();
        if (!layer)
            continue;
        bool& saved = m_savedDraggable[size_t(slot)];
        if (suspend) {
            if (layer->IsDraggable()) {
                saved = true;
                layer->SetDraggable(false);
            }
        } else if (saved) {
            saved = false;
            layer->SetDraggable(true);
        }
    }
}

void CVordaneLayer::SetEventEnabled(int32_t kind, bool enabled)
{
    if (m_kind == KIND_IMAGE_LAYER) {
        CLayerSet::SetEventEnabled(kind, enabled);
        return;
    }
    if (m_kind != KIND_CONTAINER)
        return;
    for (const auto& entry : GetFrontChildren())
        if (entry.second)
            entry.second->SetEventEnabled(kind, enabled);
    if (m_frontChildren != m_backChildren)
        for (const auto& entry : GetBackChildren())
            if (entry.second)
                entry.second->SetEventEnabled(kind, enabled);
}

std::shared_ptr<IDisplayObject> CVordaneLayer::PrepareBackDisplay()
{
    if (m_noBackBuffer)
        return m_display[size_t(m_frontDisplay)];
    return CLayerSet::PrepareBackDisplay();
}

IDisplayObject* CVordaneLayer::Clone(bool copyState)
{
    CVordaneLayer* copy = new CVordaneLayer(m_surfaceCache);
    if (copyState) {
        copy->CopyFrom(*this);
        copy->m_movie = m_movie;
        copy->m_noBackBuffer = m_noBackBuffer;
        copy->m_tweenIds = m_tweenIds;
        copy->m_shapeTweenIds = m_shapeTweenIds;
        copy->m_shapeReach = m_shapeReach;
        copy->m_shapePending = m_shapePending;
        copy->m_savedDraggable = m_savedDraggable;
    }
    return copy;
}

void CVordaneLayer::MarkImageChanged()
{
    ILayer* marked = nullptr;
    for (const int32_t slot : {m_frontDisplay, m_backDisplay}) {
        ILayer* layer = m_layer[size_t(slot)].get();
        if (!layer || layer == marked)
            continue;
        // Setting the image again is how a layer learns its pixels changed; it drops the
        // mask, which is put back.
        const std::shared_ptr<ISurface> mask = layer->GetMask();
        layer->SetImage(layer->GetImage());
        if (mask)
            layer->SetMask(mask);
        marked = layer;
    }
}

void CVordaneLayer::Draw(const CMatrix2D& parent, float opacity)
{
    // A save's layer takes its movie's next picture and its drawn copy as the save's; a container
    // charges nothing for the layers it holds.
    const CMemoryBudget::CRemaking remaking(m_kind == KIND_CONTAINER ? CMemoryBudget::Charge() : m_charge);
    if (const std::shared_ptr<CMja> movie = m_movie) {
        const bool decodes = movie->IsPlaying();
        movie->Update();
        if (decodes && m_kind == KIND_IMAGE_LAYER)
            MarkImageChanged();
        // The movie moves on by itself: the next frame is composed as well, once more after
        // its last picture, for layers sharing the image that were drawn before this one.
        if (decodes)
            CFrameChanges::MarkNextFrame();
    }
    CLayerSet::Draw(parent, opacity);
}

} // namespace vordane
