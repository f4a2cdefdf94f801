/*
 * Draws an image as a display object, turning it into a render cache already shaped for the screen
 * and then blending that cache into the renderer's current target. UpdateMatrix keeps the inverse
 * world matrix and marks the screen rectangle stale. UpdateRenderCache, called from DrawSelf,
 * recomputes that rectangle and rebuilds the cache only when the rectangle or the image changed.
 * UpdateSelf uses the inverse matrix to hit-test image pixels and run click, hover and drag
 * handlers. DrawSelf records what a full-opacity 24-bit copy covered, so that CoversOpaquelySelf
 * can answer without drawing.
 */
#include "classes/common/graphics/CLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/memory/CMemoryBudget.h"

namespace vordane {

namespace {

constexpr int kLeftButton = 1;

// Event kinds index the handler and enable arrays; a kind outside 0 to EVENT_COUNT-1 is ignored by
// the public getters and setters.
bool ValidKind(int32_t kind) { return kind >= 0 && kind < ILayer::EVENT_COUNT; }

// Screen coordinates as integers, rounded down; far-off values are pinned well outside any
// surface so the conversion is always defined.
int32_t ToPixel(float v)
{
    // The bound is 2^30, far from the int32 limits. NaN fails the first test and goes to the low
    // bound; ToPixel(-0.5f) is -1 and ToPixel(3.7f) is 3.
    constexpr float kLimit = 1073741824.0f;
    if (!(v > -kLimit))
        return -int32_t(kLimit);
    if (v > kLimit)
        return int32_t(kLimit);
    return int32_t(std::floor(v));
}

int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Opacity as the blits take it: rounded, and 255 from 254.5 up.
bool IsFullOpacity(float opacity)
{
    // 254.5 rounds to 255 and counts as full; 254.4 rounds to 254 and does not.
    return std::floor(opacity + 0.5f) >= 255.0f;
}

bool SameMatrix(const CMatrix2D& p, const CMatrix2D& q)
{
    return p.a == q.a && p.b == q.b && p.tx == q.tx && p.c == q.c && p.d == q.d && p.ty == q.ty;
}

bool Contains(const IRect& outer, const IRect& inner)
{
    // An empty inner rectangle is never contained; the edges are added in 64 bits so that
    // rectangles near the int32 limits cannot overflow.
    return inner.GetWidth() > 0 && inner.GetHeight() > 0 && int64_t(outer.GetX()) <= inner.GetX() &&
        int64_t(outer.GetY()) <= inner.GetY() &&
        int64_t(outer.GetX()) + outer.GetWidth() >= int64_t(inner.GetX()) + inner.GetWidth() &&
        int64_t(outer.GetY()) + outer.GetHeight() >= int64_t(inner.GetY()) + inner.GetHeight();
}

} // namespace

// Starts with every event enabled and no handler set. A drag start mouse of (-1, -1) means no drag
// is under way, which UpdateSelf tests before moving the layer.
CLayer::CLayer(std::shared_ptr<IGraphicsRenderer> renderer)
    : m_renderer(std::move(renderer)),
      m_input(ILayerInput::GetInstance()),
      m_colorKey(0),
      m_clickableThreshold(0),
      m_draggable(false),
      m_hovering(false),
      m_dragStartMouse(-1, -1),
      m_dragStartPosition(0, 0),
      m_screenRectStale(false),
      m_renderCacheStale(false),
      m_coveredTarget(nullptr)
{
    m_enabled.fill(true);
}

CLayer::~CLayer() = default;

std::shared_ptr<ISurface> CLayer::GetImage() const { return m_image; }
std::shared_ptr<ISurface> CLayer::GetMask() const { return m_mask; }
int32_t CLayer::GetColorKey() const { return m_colorKey; }
int32_t CLayer::GetClickableThreshold() const { return m_clickableThreshold; }
bool CLayer::IsDraggable() const { return m_draggable; }

ILayer::EventHandler CLayer::GetEventHandler(int32_t kind) const
{
    return ValidKind(kind) ? m_handlers[size_t(kind)] : EventHandler();
}

bool CLayer::IsEventEnabled(int32_t kind) const
{
    return ValidKind(kind) && m_enabled[size_t(kind)];
}

void CLayer::SetImage(std::shared_ptr<ISurface> image)
{
    // Marks the frame and both dirty flags even when the same image is set again. The mask is
    // dropped because it was accepted only for the old image's size, and the cache because it was
    // made from the old pixels.
    CFrameChanges::Mark();
    m_dirtyFlags |= DIRTY_IMAGE | DIRTY_COLORKEY;
    m_image = std::move(image);
    m_mask.reset();
    m_renderCache.reset();
}

void CLayer::SetMask(std::shared_ptr<ISurface> mask)
{
    // Clearing marks the frame only when a mask was there, but always sets DIRTY_IMAGE.
    if (!mask) {
        if (m_mask)
            CFrameChanges::Mark();
        m_mask.reset();
        m_dirtyFlags |= DIRTY_IMAGE;
        return;
    }
    // A mask needs an image to be set first, and SetImage clears it. It is accepted only as an
    // 8-bit surface of the image's exact size over a 24- or 32-bit image; in any other case the
    // call changes nothing.
    if (!m_image)
        return;
    const ISurface::PIXEL_BITS bits = m_image->GetPixelBits();
    if (bits != ISurface::PIXEL_BITS_24 && bits != ISurface::PIXEL_BITS_32)
        return;
    if (mask->GetPixelBits() != ISurface::PIXEL_BITS_8 ||
        mask->GetWidth() != m_image->GetWidth() || mask->GetHeight() != m_image->GetHeight())
        return;
    CFrameChanges::Mark();
    m_mask = std::move(mask);
    m_dirtyFlags |= DIRTY_IMAGE;
}

void CLayer::SetColorKey(int32_t key)
{
    if (key != m_colorKey) {
        CFrameChanges::Mark();
        m_dirtyFlags |= DIRTY_COLORKEY;
        m_colorKey = key;
    }
}

// Threshold and draggability only steer the input handling in UpdateSelf, so neither one marks the
// frame or a dirty flag.
void CLayer::SetClickableThreshold(int32_t threshold) { m_clickableThreshold = threshold; }

void CLayer::SetDraggable(bool draggable) { m_draggable = draggable; }

void CLayer::SetEventHandler(int32_t kind, EventHandler handler)
{
    if (!ValidKind(kind))
        return;
    // Rollout goes through SetRolloutHandler, so that the hover state is brought up to date before
    // the handler is stored.
    if (kind == EVENT_ROLLOUT) {
        SetRolloutHandler(std::move(handler));
        return;
    }
    m_handlers[size_t(kind)] = std::move(handler);
}

void CLayer::SetEventEnabled(int32_t kind, bool enabled)
{
    if (ValidKind(kind))
        m_enabled[size_t(kind)] = enabled;
}

void CLayer::SetRolloutHandler(EventHandler handler)
{
    // With no handler and no dragging, UpdateSelf returned early and left m_hovering untouched, so
    // it may be out of date. Refreshing it here means the new rollout handler fires only when the
    // pointer really leaves.
    const bool anySet = std::any_of(m_handlers.begin(), m_handlers.end(),
                                    [](const EventHandler& h) { return bool(h); });
    if (m_visible && !m_draggable && !anySet)
        m_hovering = HitTest();
    m_handlers[EVENT_ROLLOUT] = std::move(handler);
}

// Records the mouse and the layer position at the start of a drag; UpdateSelf then places the
// layer at the start position plus the distance the mouse has moved.
void CLayer::BeginDrag()
{
    if (!m_draggable)
        return;
    if (IsSet(EVENT_DRAGIN))
        Raise(EVENT_DRAGIN);
    m_dragStartMouse = m_input ? m_input->GetMousePoint() : CPoint(0, 0);
    m_dragStartPosition = CPoint(GetX(), GetY());
}

bool CLayer::HasClip() const { return m_clipRect.GetWidth() > 0 && m_clipRect.GetHeight() > 0; }

int32_t CLayer::GetWidth() const
{
    if (!m_image)
        return 0;
    return HasClip() ? m_clipRect.GetWidth() : m_image->GetWidth();
}

int32_t CLayer::GetHeight() const
{
    if (!m_image)
        return 0;
    return HasClip() ? m_clipRect.GetHeight() : m_image->GetHeight();
}

// The last column inside the layer, wrapped to 32 bits: x = 10 with width 32 gives 41. Without an
// image the result is 0.
int32_t CLayer::GetRight() const
{
    return m_image ? Wrap(int64_t(m_x) + GetWidth() - 1) : 0;
}

int32_t CLayer::GetBottom() const
{
    return m_image ? Wrap(int64_t(m_y) + GetHeight() - 1) : 0;
}

IDisplayObject* CLayer::Clone(bool copyState)
{
    CLayer* copy = new CLayer(m_renderer);
    if (copyState) {
        copy->CopyLayerState(*this);
    }
    return copy;
}

void CLayer::CopyLayerState(const CLayer& other)
{
    // The surfaces are shared rather than duplicated, so the copy holds the same image, mask and
    // render cache. m_coveredTarget is left as it is, which is null in a clone.
    CopyFrom(other);
    m_input = other.m_input;
    m_image = other.m_image;
    m_mask = other.m_mask;
    m_colorKey = other.m_colorKey;
    m_clickableThreshold = other.m_clickableThreshold;
    m_draggable = other.m_draggable;
    m_handlers = other.m_handlers;
    m_enabled = other.m_enabled;
    m_hovering = other.m_hovering;
    m_dragStartMouse = other.m_dragStartMouse;
    m_dragStartPosition = other.m_dragStartPosition;
    m_inverse = other.m_inverse;
    m_screenRect = other.m_screenRect;
    m_renderCache = other.m_renderCache;
    m_screenRectStale = other.m_screenRectStale;
    m_renderCacheStale = other.m_renderCacheStale;
}

void CLayer::SetVisible(bool visible)
{
    // When the layer is shown with a rollout handler, hover is read from the pointer before the
    // base class stores the flag.
    if (visible && !m_visible && m_handlers[EVENT_ROLLOUT])
        m_hovering = HitTest();
    CDisplayObject::SetVisible(visible);
}

std::shared_ptr<ISurface> CLayer::GetRenderCache() const { return m_renderCache; }

bool CLayer::IsSet(int32_t kind) const
{
    return m_handlers[size_t(kind)] && m_enabled[size_t(kind)];
}

void CLayer::Raise(int32_t kind)
{
    // Copied first, so the call runs on its own copy even if the handler replaces itself in
    // m_handlers while it runs.
    const EventHandler handler = m_handlers[size_t(kind)];
    handler();
}

bool CLayer::HitTest()
{
    if (!m_input || !m_image)
        return false;
    // The centre of the mouse's pixel is mapped back through the inverse world matrix into layer
    // coordinates. These start at the clip corner when a clip is set.
    const CPoint p = m_input->GetClientMousePoint();
    float u = 0.0f;
    float v = 0.0f;
    m_inverse.Transform(float(p.GetX()) + 0.5f, float(p.GetY()) + 0.5f, u, v);
    // Compared as floats first: floor(u) >= 0 exactly when u >= 0, and NaN is never inside.
    if (!(u >= 0.0f && v >= 0.0f && u < float(GetWidth()) && v < float(GetHeight())))
        return false;
    // Layer coordinates become image pixels by adding the clip origin: with a clip at (8, 4),
    // layer point (2.3, 1.9) reads image pixel (10, 5).
    const int64_t i = int64_t(std::floor(u)) + (HasClip() ? m_clipRect.GetX() : 0);
    const int64_t j = int64_t(std::floor(v)) + (HasClip() ? m_clipRect.GetY() : 0);
    // A clip reaching past the image shows nothing there, so nothing there is hit.
    if (i < 0 || j < 0 || i >= m_image->GetWidth() || j >= m_image->GetHeight())
        return false;
    // Only read: a texture must not be sent to the device again for a hit test.
    m_image->LockReadOnly();
    const uint32_t pixel = m_image->GetPixel(CPoint(int32_t(i), int32_t(j)));
    m_image->Unlock();
    // The pixel's top eight bits are compared with the threshold; a threshold of 0 or below makes
    // every pixel inside the image a hit.
    return int64_t(pixel >> 24) >= int64_t(m_clickableThreshold);
}

void CLayer::UpdateMatrix()
{
    CDisplayObject::UpdateMatrix();
    // The inverse is rebuilt whenever the world matrix is, because hit tests and the render cache
    // both map screen points back through it.
    m_inverse = CMatrix2D(m_world, true);
    m_screenRectStale = true;
}

void CLayer::UpdateSelf(const CMatrix2D&, float, int32_t)
{
    // With no layer input, or with nothing listening, m_hovering is not updated.
    if (!m_input)
        return;
    if (!m_draggable && !IsSet(EVENT_CLICK) && !IsSet(EVENT_ROLLOVER) && !IsSet(EVENT_ROLLOUT))
        return;
    const bool over = HitTest();
    // Handlers run synchronously and may change this layer; each step reads the state afresh.
    if (IsSet(EVENT_CLICK) && over && !m_draggable && m_input->IsDecide(kLeftButton))
        Raise(EVENT_CLICK);
    if (IsSet(EVENT_ROLLOVER) && over && !m_hovering)
        Raise(EVENT_ROLLOVER);
    if (IsSet(EVENT_ROLLOUT) && !over && m_hovering)
        Raise(EVENT_ROLLOUT);
    if (m_draggable) {
        // A drag is under way, and the layer follows the mouse by the same offset. With start
        // mouse (100, 50), start position (10, 10) and the mouse now at (130, 45), the layer goes
        // to (40, 5). Releasing the button raises dragout and ends the drag; holding it raises
        // drag.
        if (m_dragStartMouse.GetX() != -1 || m_dragStartMouse.GetY() != -1) {
            const CPoint m = m_input->GetMousePoint();
            SetX(Wrap(int64_t(m_dragStartPosition.GetX()) + m.GetX() - m_dragStartMouse.GetX()));
            SetY(Wrap(int64_t(m_dragStartPosition.GetY()) + m.GetY() - m_dragStartMouse.GetY()));
            if (!m_input->IsDown(kLeftButton)) {
                if (IsSet(EVENT_DRAGOUT))
                    Raise(EVENT_DRAGOUT);
                m_dragStartMouse = CPoint(-1, -1);
            } else if (IsSet(EVENT_DRAG)) {
                Raise(EVENT_DRAG);
            }
        } else if (over && m_input->IsDownEdge(kLeftButton)) {
            // A drag starts only when IsDownEdge reports the left button while the pointer hits
            // the layer.
            BeginDrag();
        }
    }
    // Stored last, so the next update compares with this one; the handlers that ran above still
    // saw the previous hover state.
    m_hovering = over;
}

bool CLayer::CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area)
{
    // Only a normal-mode, unmasked 24-bit image at full opacity replaces what lies beneath it, so
    // every other case answers false.
    ISurface* target = m_renderer ? m_renderer->GetRenderTarget() : nullptr;
    if (!m_image || !target || m_layerMode != LAYERMODE_NORMAL || m_mask ||
        m_image->GetPixelBits() != ISurface::PIXEL_BITS_24 || !IsFullOpacity(opacity))
        return false;
    if (!world.IsTransformed() && !HasClip()) {
        // The image itself is copied, its corner where UpdateRenderCache puts it.
        float x = 0.0f;
        float y = 0.0f;
        world.Transform(0.5f, 0.5f, x, y);
        CRect drawn;
        drawn.Intersect(CRect(ToPixel(x), ToPixel(y), m_image->GetWidth(), m_image->GetHeight()),
                        CRect(0, 0, target->GetWidth(), target->GetHeight()));
        return Contains(drawn, area);
    }
    // Otherwise the answer rests on what the last DrawSelf recorded. That record holds only for
    // the same target, the same world matrix and an unchanged image.
    return m_renderCache && target == m_coveredTarget && !(m_dirtyFlags & DIRTY_IMAGE) &&
        SameMatrix(world, m_coveredWorld) && Contains(m_coveredRect, area);
}

void CLayer::DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    // Cleared first, so a draw that returns early or blends leaves no cover claim from an earlier
    // frame.
    m_coveredTarget = nullptr;
    // An empty image has no pixels to show: turned or clipped, its render cache would hold
    // only the blank that stands for what lies outside an image.
    if (!m_image || !m_renderer || m_image->GetWidth() <= 0 || m_image->GetHeight() <= 0)
        return;
    ISurface* target = m_renderer->GetRenderTarget();
    if (!target)
        return;
    UpdateRenderCache(world, dirtyFlags, true);
    if (!m_renderCache)
        return;
    // The cache's own size, not the screen rectangle's: after a move the two can differ by a
    // pixel, and the blit must never read past the cache.
    const CRect placement(m_screenRect.GetX(), m_screenRect.GetY(), m_renderCache->GetWidth(),
                          m_renderCache->GetHeight());
    const CRect bounds(0, 0, target->GetWidth(), target->GetHeight());
    const CBlitRect rect(placement, bounds, nullptr, nullptr);
    if (!rect.valid)
        return;
    // Opacity is rounded and pinned to 0..255: 127.6 gives 128, 300 gives 255 and -3 gives 0.
    const float rounded = std::floor(opacity + 0.5f);
    const int32_t o = rounded >= 255.0f ? 255 : (rounded > 0.0f ? int32_t(rounded) : 0);
    const ISurface::PIXEL_BITS bits = m_mask ? ISurface::PIXEL_BITS_32 : m_image->GetPixelBits();
    ISurface& d = *target;
    ISurface& s = *m_renderCache;
    const bool full = o == 255;
    // A 24-bit copy replaces every pixel it reaches, the black outside a turned image included.
    if (full && bits == ISurface::PIXEL_BITS_24 && m_layerMode == LAYERMODE_NORMAL) {
        m_coveredTarget = target;
        m_coveredWorld = world;
        m_coveredRect = CRect(rect.dstX, rect.dstY, rect.width, rect.height);
    }

    if (m_layerMode == LAYERMODE_COLORKEY) {
        const uint32_t key = uint32_t(m_colorKey);
        full ? BlitColorKey(d, s, rect, key) : BlitColorKeyWithOpacity(d, s, rect, key, o);
        return;
    }
    // Layer modes other than the four listed draw nothing, and so does an image that is neither
    // 24- nor 32-bit.
    if (bits == ISurface::PIXEL_BITS_32) {
        switch (m_layerMode) {
        case LAYERMODE_NORMAL:
            full ? BlitNormalArgb(d, s, rect) : BlitNormalArgbWithOpacity(d, s, rect, o);
            break;
        case LAYERMODE_ADD:
            full ? BlitAddArgb(d, s, rect) : BlitAddArgbWithOpacity(d, s, rect, o);
            break;
        case LAYERMODE_MULTIPLY:
            full ? BlitMultiplyArgb(d, s, rect) : BlitMultiplyArgbWithOpacity(d, s, rect, o);
            break;
        case LAYERMODE_SCREEN:
            full ? BlitScreenArgb(d, s, rect) : BlitScreenArgbWithOpacity(d, s, rect, o);
            break;
        default:
            break;
        }
    } else if (bits == ISurface::PIXEL_BITS_24) {
        switch (m_layerMode) {
        case LAYERMODE_NORMAL:
            full ? BlitNormalRgb(d, s, rect) : BlitNormalRgbWithOpacity(d, s, rect, o);
            break;
        case LAYERMODE_ADD:
            full ? BlitAddRgb(d, s, rect) : BlitAddRgbWithOpacity(d, s, rect, o);
            break;
        case LAYERMODE_MULTIPLY:
            full ? BlitMultiplyRgb(d, s, rect) : BlitMultiplyRgbWithOpacity(d, s, rect, o);
            break;
        case LAYERMODE_SCREEN:
            full ? BlitScreenRgb(d, s, rect) : BlitScreenRgbWithOpacity(d, s, rect, o);
            break;
        default:
            break;
        }
    }
}

void CLayer::UpdateRenderCache(const CMatrix2D& world, int32_t dirtyFlags, bool smooth)
{
    // No cache is built for an invisible layer, a scale that is not positive, or a missing target;
    // any old cache stays as it is.
    if (!m_image || m_xScale <= 0 || m_yScale <= 0 || !m_visible || !m_renderer)
        return;
    ISurface* target = m_renderer->GetRenderTarget();
    if (!target)
        return;
    const bool imageChanged = (dirtyFlags & DIRTY_IMAGE) != 0;
    if (!m_screenRectStale && !imageChanged)
        return;

    const float w = float(GetWidth());
    const float h = float(GetHeight());
    // The four corner pixel centres, mapped to the screen, bound the rectangle the cache will
    // cover. For a plain 4 by 3 layer at (10, 20), they map from (10.5, 20.5) to (13.5, 22.5),
    // giving pixels 10 to 13 across and 20 to 22 down.
    const float centres[4][2] = {{0.5f, 0.5f}, {w - 0.5f, 0.5f}, {0.5f, h - 0.5f},
                                 {w - 0.5f, h - 0.5f}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        world.Transform(centres[i][0], centres[i][1], x, y);
        minX = i == 0 ? x : std::min(minX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxX = i == 0 ? x : std::max(maxX, x);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    // Rounded down, so a layer hanging off the left or top edge keeps its place to the pixel.
    m_screenRect = CRect(ToPixel(minX), ToPixel(minY), ToPixel(maxX), ToPixel(maxY), false);
    m_screenRectStale = false;

    // A move alone keeps the cache. It is rebuilt only after an image change (DIRTY_IMAGE also
    // covers scale, rotation, mirroring and clip) or when the last build was cut at a target edge.
    if (!m_renderCacheStale && !imageChanged)
        return;
    m_renderCacheStale = false;
    // With no transform, clip or mask, the image itself serves as the cache and is blitted
    // unchanged.
    if (!world.IsTransformed() && !HasClip() && !m_mask) {
        m_renderCache = m_image;
        return;
    }
    // Bilinear sampling is used only under a transform; a clip or mask alone is copied pixel for
    // pixel.
    const bool resample = smooth && world.IsTransformed();
    const int32_t targetRight = target->GetWidth() - 1;
    const int32_t targetBottom = target->GetHeight() - 1;
    // When the layer lies wholly off the target, nothing is rebuilt, and the stale flag makes the
    // next update try again.
    if (m_screenRect.GetRight() < 0 || m_screenRect.GetBottom() < 0 ||
        m_screenRect.GetX() > targetRight || m_screenRect.GetY() > targetBottom) {
        m_renderCacheStale = true;
        return;
    }
    // A layer hanging over an edge gets a cache of only its visible part, and sampling starts at
    // the cut corner. The stale flag forces a rebuild once the layer moves, since the cut part
    // would no longer match.
    minX = std::max(minX, 0.0f);
    minY = std::max(minY, 0.0f);
    if (m_screenRect.GetX() < 0) {
        m_screenRect.SetX(0);
        m_renderCacheStale = true;
    }
    if (m_screenRect.GetY() < 0) {
        m_screenRect.SetY(0);
        m_renderCacheStale = true;
    }
    if (m_screenRect.GetRight() > targetRight) {
        m_screenRect.SetRight(targetRight);
        m_renderCacheStale = true;
    }
    if (m_screenRect.GetBottom() > targetBottom) {
        m_screenRect.SetBottom(targetBottom);
        m_renderCacheStale = true;
    }
    RebuildRenderCache(minX, minY, resample);
}

void CLayer::RebuildRenderCache(float minX, float minY, bool smooth)
{
    // The cache of a picture a save's block made counts as the picture does, up to the same bound.
    const auto* image = dynamic_cast<const CSurface*>(m_image.get());
    const CMemoryBudget::CRemaking remaking(image != nullptr ? image->GetCharge() : CMemoryBudget::Charge());
    // The old cache goes first: it is not held while the new one is charged.
    m_renderCache.reset();
    auto cache = std::make_shared<CSurface>();
    // Init returns true on failure; the layer is then left without a cache, and DrawSelf draws
    // nothing.
    if (cache->Init(m_screenRect.GetWidth(), m_screenRect.GetHeight(), m_image->GetPixelBits(), 0)) {
        m_renderCache.reset();
        return;
    }
    m_renderCache = cache;

    // Source rectangle (inclusive), cut to the image: pixels outside the image are never read.
    int64_t left = 0, top = 0, right = m_image->GetWidth() - 1, bottom = m_image->GetHeight() - 1;
    if (HasClip()) {
        left = std::max<int64_t>(left, m_clipRect.GetX());
        top = std::max<int64_t>(top, m_clipRect.GetY());
        right = std::min<int64_t>(right, int64_t(m_clipRect.GetX()) + m_clipRect.GetWidth() - 1);
        bottom =
            std::min<int64_t>(bottom, int64_t(m_clipRect.GetY()) + m_clipRect.GetHeight() - 1);
    }

    // Inverse mapping in 16.16 fixed point; 64-bit so that far-off layers cannot overflow.
    float u = 0.0f;
    float v = 0.0f;
    m_inverse.Transform(minX, minY, u, v);
    if (HasClip()) {
        u += float(m_clipRect.GetX());
        v += float(m_clipRect.GetY());
    }
    // Non-finite values become 0 and the rest are pinned to ±1e15, so the fixed-point sums stay
    // inside int64. An inverse scale of 0.5 gives a step of 32768: one source pixel for every two
    // cache columns.
    const auto fixed = [](float f) {
        const double scaled = double(f) * 65536.0;
        return std::isfinite(scaled) ? int64_t(std::max(-1e15, std::min(1e15, scaled))) : 0;
    };
    const int64_t u0 = fixed(u), v0 = fixed(v);
    const int64_t dUx = fixed(m_inverse.a), dVx = fixed(m_inverse.c);
    const int64_t dUy = fixed(m_inverse.b), dVy = fixed(m_inverse.d);

    const int32_t bpp = m_image->GetBytesPerPixel();
    ISurface* mask = m_mask.get();
    m_image->LockReadOnly();
    if (mask)
        mask->LockReadOnly();
    // Row addresses of the source rectangle, taken once (null rows read as transparent).
    const size_t rowCount = size_t(std::max<int64_t>(bottom - top + 1, 0));
    std::vector<const uint8_t*> imageRows(rowCount), maskRows(mask ? rowCount : 0);
    for (size_t r = 0; r < rowCount; ++r) {
        imageRows[r] = m_image->GetLine(int32_t(top + int64_t(r)));
        if (mask) {
            maskRows[r] = mask->GetLine(int32_t(top + int64_t(r)));
            // A mask row that cannot be read blanks the image row too, so those pixels come out as
            // zero bytes.
            if (!maskRows[r])
                imageRows[r] = nullptr;
        }
    }
    const int32_t cacheWidth = cache->GetWidth();
    const int32_t cacheHeight = cache->GetHeight();
    for (int32_t y = 0; y < cacheHeight; ++y) {
        uint8_t* out = cache->GetLine(y);
        // Each cache row starts from the mapped corner plus y steps down, and each column adds one
        // step across.
        int64_t U = u0 + y * dUy;
        int64_t V = v0 + y * dVy;
        for (int32_t x = 0; x < cacheWidth; ++x, U += dUx, V += dVx, out += bpp) {
            const int64_t sx = U >> 16;
            const int64_t sy = V >> 16;
            const uint8_t* row0 = nullptr;
            if (sx >= left && sx <= right && sy >= top && sy <= bottom)
                row0 = imageRows[size_t(sy - top)];
            if (!row0) {
                std::memset(out, 0, size_t(bpp));
                continue;
            }
            const uint8_t* p00 = row0 + sx * bpp;
            const uint8_t* mrow0 = mask ? maskRows[size_t(sy - top)] : nullptr;
            // The nearest pixel is used when not smoothing, or at the last source column or row,
            // where no right or lower neighbour exists.
            const uint8_t* row1 =
                smooth && sx + 1 <= right && sy + 1 <= bottom ? imageRows[size_t(sy + 1 - top)]
                                                              : nullptr;
            if (!row1) {
                std::memcpy(out, p00, size_t(bpp));
                // Alpha is scaled by the mask: mask 255 keeps alpha 255 (255 * 256 >> 8), and mask
                // 0 gives 0.
                if (mrow0)
                    out[3] = uint8_t((p00[3] * (mrow0[sx] + 1)) >> 8);
                continue;
            }
            const uint8_t* mrow1 = mrow0 ? maskRows[size_t(sy + 1 - top)] : nullptr;
            const uint8_t* p10 = p00 + bpp;
            const uint8_t* p01 = row1 + sx * bpp;
            const uint8_t* p11 = p01 + bpp;
            // The fractions within the pixel are in steps of 1/256. The +1 keeps every weight at
            // least 1: at fx = fy = 0 the weights are 256, 1, 1 and 1, so a byte of 255 in all
            // four pixels mixes to 255 + 0 + 0 + 0 = 255.
            const int32_t fx = int32_t((U >> 8) & 0xFF);
            const int32_t fy = int32_t((V >> 8) & 0xFF);
            const int32_t w00 = (((255 - fx) * (256 - fy)) >> 8) + 1;
            const int32_t w10 = ((fx * (256 - fy)) >> 8) + 1;
            const int32_t w01 = (((255 - fx) * (fy + 1)) >> 8) + 1;
            const int32_t w11 = ((fx * (fy + 1)) >> 8) + 1;
            const auto mix = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
                return ((a * w00) >> 8) + ((b * w10) >> 8) + ((c * w01) >> 8) + ((d * w11) >> 8);
            };
            // With a mask, the first three bytes are mixed as colour, and the fourth is written as
            // the mixed alpha times the mixed mask.
            const int32_t colourBytes = mrow0 ? 3 : bpp;
            for (int32_t k = 0; k < colourBytes; ++k)
                out[k] = uint8_t(mix(p00[k], p10[k], p01[k], p11[k]));
            if (mrow0) {
                const int32_t a = mix(p00[3], p10[3], p01[3], p11[3]);
                const int32_t m = mix(mrow0[sx], mrow0[sx + 1], mrow1[sx], mrow1[sx + 1]);
                out[3] = uint8_t((a * (m + 1)) >> 8);
            }
        }
    }
    if (mask)
        mask->Unlock();
    m_image->Unlock();
}

} // namespace vordane
