/*
 * The base display object holds position, anchor, scale, rotation, mirroring, alpha, clip and
 * layer state, and turns them into a world matrix composed onto its parent's. Every setter that
 * changes a value marks the frame as changed, and most also set dirty flags: DIRTY_TRANSFORM asks
 * for the matrix to be rebuilt, DIRTY_IMAGE says the drawn image is stale. Update and Draw both go
 * through Render, which notices a new parent matrix, rebuilds the world matrix when needed and
 * passes the flags to the UpdateSelf or DrawSelf hooks. The base object has no extent and draws
 * nothing.
 */
#include "classes/common/graphics/CDisplayObject.h"

#include <cfloat>

#include "classes/common/graphics/CFrameChanges.h"

namespace vordane {

// Starts at unit scale (0x10000 is 1.0 in 16.16 fixed point), full alpha and visible, with
// transform and image dirty so that the first Render builds the matrix and draws.
CDisplayObject::CDisplayObject()
    : m_x(0),
      m_y(0),
      m_alpha(255),
      m_anchorX(0),
      m_anchorY(0),
      m_xScale(0x10000),
      m_yScale(0x10000),
      m_rotate(0),
      m_reverseX(false),
      m_reverseY(false),
      m_layerMode(LAYERMODE_NORMAL),
      m_visible(true),
      m_dirtyFlags(DIRTY_TRANSFORM | DIRTY_IMAGE)
{
    // An object that comes or goes may be on screen.
    CFrameChanges::Mark();
}

CDisplayObject::~CDisplayObject() { CFrameChanges::Mark(); }

// Copies every field, including the dirty flags and the cached world and parent matrices.
void CDisplayObject::CopyFrom(const CDisplayObject& other)
{
    CFrameChanges::Mark();
    m_x = other.m_x;
    m_y = other.m_y;
    m_alpha = other.m_alpha;
    m_anchorX = other.m_anchorX;
    m_anchorY = other.m_anchorY;
    m_xScale = other.m_xScale;
    m_yScale = other.m_yScale;
    m_rotate = other.m_rotate;
    m_reverseX = other.m_reverseX;
    m_reverseY = other.m_reverseY;
    m_clipRect = other.m_clipRect;
    m_layerMode = other.m_layerMode;
    m_visible = other.m_visible;
    m_dirtyFlags = other.m_dirtyFlags;
    m_world = other.m_world;
    m_parent = other.m_parent;
}

int32_t CDisplayObject::GetX() const { return m_x; }
int32_t CDisplayObject::GetY() const { return m_y; }
// The base object reports no extent; these return 0 unless overridden.
int32_t CDisplayObject::GetRight() const { return 0; }
int32_t CDisplayObject::GetBottom() const { return 0; }
int32_t CDisplayObject::GetWidth() const { return 0; }
int32_t CDisplayObject::GetHeight() const { return 0; }

// The copy is a plain base object allocated with new and returned as a raw pointer.
IDisplayObject* CDisplayObject::Clone(bool copyState)
{
    CDisplayObject* copy = new CDisplayObject();
    if (copyState)
        copy->CopyFrom(*this);
    return copy;
}

void CDisplayObject::Update(const CMatrix2D& parent, float opacity)
{
    Render(parent, opacity, false);
}

void CDisplayObject::Draw(const CMatrix2D& parent, float opacity)
{
    Render(parent, opacity, true);
}

int32_t CDisplayObject::GetAlpha() const { return m_alpha; }
int32_t CDisplayObject::GetAnchorX() const { return m_anchorX; }
int32_t CDisplayObject::GetAnchorY() const { return m_anchorY; }
int32_t CDisplayObject::GetXScale() const { return m_xScale; }
int32_t CDisplayObject::GetYScale() const { return m_yScale; }
int32_t CDisplayObject::GetRotate() const { return m_rotate; }
bool CDisplayObject::GetReverseX() const { return m_reverseX; }
bool CDisplayObject::GetReverseY() const { return m_reverseY; }
const IRect& CDisplayObject::GetClipRect() const { return m_clipRect; }
int32_t CDisplayObject::GetLayerMode() const { return m_layerMode; }
bool CDisplayObject::IsVisible() const { return m_visible; }

int32_t CDisplayObject::GetDirtyFlags() const
{
    // Reports nothing dirty while the object cannot show (scale 0 or below, alpha 0, or hidden);
    // the stored flags are kept for when it shows again.
    if (m_xScale > 0 && m_yScale > 0 && m_alpha > 0 && m_visible)
        return m_dirtyFlags;
    return 0;
}

void CDisplayObject::SetX(int32_t x)
{
    if (x != m_x) {
        m_x = x;
        m_dirtyFlags |= DIRTY_TRANSFORM;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetY(int32_t y)
{
    if (y != m_y) {
        m_y = y;
        m_dirtyFlags |= DIRTY_TRANSFORM;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetAlpha(int32_t alpha)
{
    // Alpha changes mark the frame but set no dirty flag; Render works opacity out afresh on every
    // pass.
    if (alpha != m_alpha)
        CFrameChanges::Mark();
    m_alpha = alpha;
}

void CDisplayObject::SetAnchorX(int32_t x)
{
    if (x != m_anchorX) {
        m_anchorX = x;
        m_dirtyFlags |= DIRTY_TRANSFORM;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetAnchorY(int32_t y)
{
    if (y != m_anchorY) {
        m_anchorY = y;
        m_dirtyFlags |= DIRTY_TRANSFORM;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetXScale(int32_t scale)
{
    if (scale != m_xScale) {
        m_xScale = scale;
        m_dirtyFlags |= DIRTY_TRANSFORM | DIRTY_IMAGE;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetYScale(int32_t scale)
{
    if (scale != m_yScale) {
        m_yScale = scale;
        m_dirtyFlags |= DIRTY_TRANSFORM | DIRTY_IMAGE;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetRotate(int32_t degrees)
{
    // The remainder keeps its sign: 370 gives 10, -30 stays -30, and 360 and 720 both give 0.
    const int32_t r = degrees % 360;
    if (r != m_rotate) {
        m_rotate = r;
        m_dirtyFlags |= DIRTY_TRANSFORM | DIRTY_IMAGE;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetReverseX(bool reverse)
{
    if (reverse != m_reverseX) {
        m_reverseX = reverse;
        m_dirtyFlags |= DIRTY_TRANSFORM | DIRTY_IMAGE;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetReverseY(bool reverse)
{
    if (reverse != m_reverseY) {
        m_reverseY = reverse;
        m_dirtyFlags |= DIRTY_TRANSFORM | DIRTY_IMAGE;
        CFrameChanges::Mark();
    }
}

void CDisplayObject::SetClipRect(const IRect& clip)
{
    // Compares edges, not sizes, and stores a copy built from those edges.
    if (clip.GetX() != m_clipRect.GetX() || clip.GetY() != m_clipRect.GetY() ||
        clip.GetRight() != m_clipRect.GetRight() || clip.GetBottom() != m_clipRect.GetBottom()) {
        m_dirtyFlags |= DIRTY_IMAGE;
        CFrameChanges::Mark();
        m_clipRect = CRect(clip.GetX(), clip.GetY(), clip.GetRight(), clip.GetBottom(), false);
    }
}

void CDisplayObject::SetLayerMode(int32_t mode)
{
    if (mode != m_layerMode) {
        CFrameChanges::Mark();
        m_layerMode = mode;
        // Only switching to colour-key mode sets a flag; leaving it sets none.
        if (mode == LAYERMODE_COLORKEY)
            m_dirtyFlags |= DIRTY_COLORKEY;
    }
}

void CDisplayObject::SetVisible(bool visible)
{
    if (visible != m_visible)
        CFrameChanges::Mark();
    m_visible = visible;
}

void CDisplayObject::CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                        bool matrixIsFinal)
{
    // An object with no width or height adds nothing, so the base object always returns here.
    if (GetWidth() == 0 || GetHeight() == 0)
        return;
    CMatrix2D m(parent);
    // matrixIsFinal means the parent matrix already includes this object's own transform.
    if (!matrixIsFinal)
        ApplyTransform(m);
    out.push_back(
        TransformRectToPolygon(CRect(GetX(), GetY(), GetRight(), GetBottom(), false), m));
}

bool CDisplayObject::CoversOpaquely(const CMatrix2D& parent, float opacity, const IRect& area)
{
    if (m_xScale <= 0 || m_yScale <= 0 || !m_visible)
        return false;
    CMatrix2D world(parent);
    ApplyTransform(world);
    // Effective opacity from 0 to 1, e.g. alpha 128 with opacity 1 gives about 0.502.
    return CoversOpaquelySelf(world, float(float(m_alpha) * opacity / 255.0), area);
}

void CDisplayObject::ApplyTransform(CMatrix2D& m)
{
    // Most objects are neither turned nor scaled and many sit at 0: a step that multiplies by
    // the identity leaves every element of a matrix of finite elements as it was, to the bit,
    // and is left out.
    if (m_x != 0 || m_y != 0)
        m.Translate(float(m_x), float(m_y));
    // Steps in order: to the position, to the anchor, rotate, scale, mirror, then back from the
    // anchor. The last step acts on a point first, so rotation, scaling and mirroring pivot on the
    // anchor, which is measured from the position.
    const bool anchored = m_anchorX != 0 || m_anchorY != 0;
    if (anchored)
        m.Translate(float(m_anchorX), float(m_anchorY));
    // Degrees to radians with pi rounded to single precision, as the matrices always were.
    if (m_rotate != 0)
        m.Rotate(float(m_rotate / 180.0 * 3.1415927410125732));
    if (m_xScale != 0x10000 || m_yScale != 0x10000)
        m.Scale(float(m_xScale / 65536.0), float(m_yScale / 65536.0));
    if (m_reverseX)
        m.Scale(-1.0f, 1.0f);
    if (m_reverseY)
        m.Scale(1.0f, -1.0f);
    if (anchored)
        m.Translate(float(-int64_t(m_anchorX)), float(-int64_t(m_anchorY)));
}

void CDisplayObject::Render(const CMatrix2D& parent, float opacity, bool draw)
{
    // A scale of 0 or below skips the whole pass, leaving the cached parent and the flags as they
    // were.
    if (m_xScale <= 0 || m_yScale <= 0)
        return;
    int32_t flags = m_dirtyFlags;
    // The first comparison allows epsilon on every element; a parent that differs only in
    // translation needs a new matrix but not a new image, while a different linear part needs
    // both.
    if (parent != m_parent) {
        flags |= DIRTY_TRANSFORM;
        if (!parent.Equals(m_parent, true)) {
            flags |= DIRTY_IMAGE;
            // The update pass usually sees the change first; remembering it keeps the draw pass
            // of the same frame from drawing an image transformed for the old parent.
            m_dirtyFlags |= DIRTY_IMAGE;
        }
        m_parent = parent;
    }
    if (flags & DIRTY_TRANSFORM)
        UpdateMatrix();
    // A hidden object still gets its matrix rebuilt, but no hook runs.
    if (!m_visible)
        return;
    const float o = float(float(m_alpha) * opacity / 255.0);
    if (!draw) {
        UpdateSelf(m_world, o, flags);
        return;
    }
    // Drawing is skipped at near-zero opacity, and the image flag then stays set, so the next
    // visible draw redraws.
    if (o >= FLT_EPSILON) {
        DrawSelf(m_world, o, flags);
        // Only DIRTY_IMAGE is cleared here; DIRTY_TRANSFORM is cleared by UpdateMatrix.
        m_dirtyFlags &= ~DIRTY_IMAGE;
    }
}

void CDisplayObject::UpdateMatrix()
{
    // The world matrix is the parent composed with this object's own transform.
    m_world = m_parent;
    ApplyTransform(m_world);
    m_dirtyFlags &= ~DIRTY_TRANSFORM;
}

// The base hooks do nothing.
void CDisplayObject::UpdateSelf(const CMatrix2D&, float, int32_t) {}

void CDisplayObject::DrawSelf(const CMatrix2D&, float, int32_t) {}

bool CDisplayObject::CoversOpaquelySelf(const CMatrix2D&, float, const IRect&)
{
    // The base object never reports that it covers an area.
    return false;
}

} // namespace vordane
