#pragma once

#include <array>
#include <memory>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerInput.h"

namespace vordane {

// The software image layer. Its image is transformed once into a screen-aligned render cache
// (or, when only translated, the image itself serves as cache), which is blended into the
// renderer's render target every frame. In the update pass it hit-tests the mouse through its
// inverse matrix and raises click, rollover, rollout and the three drag events.
class CLayer : public ILayer, public CDisplayObject {
public:
    explicit CLayer(std::shared_ptr<IGraphicsRenderer> renderer);
    ~CLayer() override;

    // ILayer
    std::shared_ptr<ISurface> GetImage() const override;
    std::shared_ptr<ISurface> GetMask() const override;
    int32_t GetColorKey() const override;
    int32_t GetClickableThreshold() const override;
    bool IsDraggable() const override;
    EventHandler GetEventHandler(int32_t kind) const override;
    bool IsEventEnabled(int32_t kind) const override;
    // Drops the mask and the render cache.
    void SetImage(std::shared_ptr<ISurface> image) override;
    // Taken only for a 24- or 32-bit image and an 8-bit mask of the image's size; an empty
    // pointer drops the mask. Anything else is ignored.
    void SetMask(std::shared_ptr<ISurface> mask) override;
    void SetColorKey(int32_t key) override;
    void SetClickableThreshold(int32_t threshold) override;
    void SetDraggable(bool draggable) override;
    void SetEventHandler(int32_t kind, EventHandler handler) override;
    void SetEventEnabled(int32_t kind, bool enabled) override;
    void BeginDrag() override;

    // IDisplayObject: the size is the clip rectangle's when it has one, else the image's.
    int32_t GetRight() const override;
    int32_t GetBottom() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    IDisplayObject* Clone(bool copyState) override;
    // A layer shown under the mouse starts as hovered when it has a rollout handler.
    void SetVisible(bool visible) override;

    virtual std::shared_ptr<ISurface> GetRenderCache() const;
    // The rollout handler installed first on a layer under the mouse starts it as hovered.
    virtual void SetRolloutHandler(EventHandler handler);
    virtual void UpdateRenderCache(const CMatrix2D& world, int32_t dirtyFlags, bool smooth);
    // Whether the mouse is over an opaque enough pixel of the layer.
    virtual bool HitTest();

    // Also keeps the inverse matrix and marks the screen rectangle for recomputation.
    void UpdateMatrix() override;
    // The mouse events, once per frame while the layer is visible.
    void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    // Blends the render cache into the renderer's render target by layer mode and format.
    void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    // An opaque image (24-bit, no mask, normal mode, full opacity) copied as it is fills its own
    // rectangle. Scaled, turned or clipped it fills what its last draw into the same render
    // target filled, as long as nothing that places or sizes its render cache changed since:
    // the cache keeps its size when the layer only moves, so only a draw shows its pixels.
    bool CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area) override;

protected:
    // Copies every state a clone carries; derived layers add their own after it.
    void CopyLayerState(const CLayer& other);

    bool HasClip() const;
    bool IsSet(int32_t kind) const;
    // Calls a copy of the handler, so a handler that replaces itself stays alive while it runs.
    void Raise(int32_t kind);
    void RebuildRenderCache(float minX, float minY, bool smooth);

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    ILayerInput* m_input;
    std::shared_ptr<ISurface> m_image;
    std::shared_ptr<ISurface> m_mask;
    int32_t m_colorKey;
    int32_t m_clickableThreshold;
    bool m_draggable;
    std::array<EventHandler, EVENT_COUNT> m_handlers;
    std::array<bool, EVENT_COUNT> m_enabled;
    bool m_hovering;
    CPoint m_dragStartMouse;
    CPoint m_dragStartPosition;
    CMatrix2D m_inverse;
    CRect m_screenRect;
    std::shared_ptr<ISurface> m_renderCache;
    bool m_screenRectStale;
    bool m_renderCacheStale;

private:
    // The pixels of the render target that the last draw filled opaquely, with that target and
    // the world matrix of the draw; no target when it filled none.
    ISurface* m_coveredTarget;
    CMatrix2D m_coveredWorld;
    CRect m_coveredRect;
};

} // namespace vordane
