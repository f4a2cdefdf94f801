#pragma once

#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/IDisplayObject.h"

namespace vordane {

// The base display object: holds the display state, turns it into a world matrix and runs the two
// passes. Subclasses do their work in UpdateSelf and DrawSelf and read the dirty flags to learn
// what changed. Setters compare before they store, so setting a value again marks nothing; a
// change, and an object made or destroyed, also marks the frame changed (CFrameChanges).
class CDisplayObject : public virtual IDisplayObject {
public:
    enum DIRTY {
        DIRTY_TRANSFORM = 1,  // the world matrix must be recomputed
        DIRTY_IMAGE = 2,      // what is drawn changed (image, clip, scale, rotation, mirroring)
        DIRTY_COLORKEY = 4,   // the colour key must be applied to the image again
    };

    CDisplayObject();
    ~CDisplayObject() override;

    // Every field, dirty flags and both matrices included.
    void CopyFrom(const CDisplayObject& other);

    int32_t GetX() const override;
    int32_t GetY() const override;
    // A bare display object has no size.
    int32_t GetRight() const override;
    int32_t GetBottom() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    IDisplayObject* Clone(bool copyState) override;
    void Update(const CMatrix2D& parent, float opacity) override;
    void Draw(const CMatrix2D& parent, float opacity) override;
    int32_t GetAlpha() const override;
    int32_t GetAnchorX() const override;
    int32_t GetAnchorY() const override;
    int32_t GetXScale() const override;
    int32_t GetYScale() const override;
    int32_t GetRotate() const override;
    bool GetReverseX() const override;
    bool GetReverseY() const override;
    const IRect& GetClipRect() const override;
    int32_t GetLayerMode() const override;
    bool IsVisible() const override;
    // 0 while the object cannot show (a scale not positive, alpha 0 or below, hidden).
    int32_t GetDirtyFlags() const override;
    void SetX(int32_t x) override;
    void SetY(int32_t y) override;
    void SetAlpha(int32_t alpha) override;
    void SetAnchorX(int32_t x) override;
    void SetAnchorY(int32_t y) override;
    void SetXScale(int32_t scale) override;
    void SetYScale(int32_t scale) override;
    // Kept between -359 and 359 (the remainder keeps the sign).
    void SetRotate(int32_t degrees) override;
    void SetReverseX(bool reverse) override;
    void SetReverseY(bool reverse) override;
    void SetClipRect(const IRect& clip) override;
    void SetLayerMode(int32_t mode) override;
    void SetVisible(bool visible) override;
    void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                            bool matrixIsFinal) override;
    // Hidden or not drawn at all: false; otherwise CoversOpaquelySelf with the world matrix and
    // opacity the draw pass would give.
    bool CoversOpaquely(const CMatrix2D& parent, float opacity, const IRect& area) override;

    // m = m * T(x, y) * T(anchor) * R * S * mirror * T(-anchor).
    virtual void ApplyTransform(CMatrix2D& m);
    virtual void Render(const CMatrix2D& parent, float opacity, bool draw);
    // World matrix = the last parent matrix with this object's transform applied.
    virtual void UpdateMatrix();
    virtual void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags);
    virtual void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags);
    // False: a bare display object draws nothing of its own.
    virtual bool CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area);

protected:
    int32_t m_x;
    int32_t m_y;
    int32_t m_alpha;
    int32_t m_anchorX;
    int32_t m_anchorY;
    int32_t m_xScale;
    int32_t m_yScale;
    int32_t m_rotate;
    bool m_reverseX;
    bool m_reverseY;
    CRect m_clipRect;
    int32_t m_layerMode;
    bool m_visible;
    int32_t m_dirtyFlags;
    CMatrix2D m_world;
    CMatrix2D m_parent;
};

} // namespace vordane
