#pragma once

#include <cstdint>
#include <vector>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/geometry/IRect.h"
#include "classes/common/graphics/PixelOperations.h"

namespace vordane {

// Every drawable thing: a node with position, anchor, 16.16 scale, rotation in degrees, mirroring,
// alpha, visibility, clip rectangle and layer mode, visited once per frame by the update pass and
// the draw pass with its parent's matrix and accumulated opacity (0.0 to 255.0).
// Classes implementing it derive from it virtually, so an image layer holds a single one.
class IDisplayObject : public IRect {
public:
    enum LAYERMODE {
        LAYERMODE_NORMAL = 0,
        LAYERMODE_ADD = 1,
        LAYERMODE_MULTIPLY = 2,
        LAYERMODE_COLORKEY = 3,
        LAYERMODE_SCREEN = 4,
    };

    ~IDisplayObject() override = default;

    // A new object of the same class that the caller owns; copyState copies all of its state.
    virtual IDisplayObject* Clone(bool copyState) = 0;
    virtual void Update(const CMatrix2D& parent, float opacity) = 0;
    virtual void Draw(const CMatrix2D& parent, float opacity) = 0;
    virtual int32_t GetAlpha() const = 0;
    virtual int32_t GetAnchorX() const = 0;
    virtual int32_t GetAnchorY() const = 0;
    virtual int32_t GetXScale() const = 0;
    virtual int32_t GetYScale() const = 0;
    virtual int32_t GetRotate() const = 0;
    virtual bool GetReverseX() const = 0;
    virtual bool GetReverseY() const = 0;
    virtual const IRect& GetClipRect() const = 0;
    virtual int32_t GetLayerMode() const = 0;
    virtual bool IsVisible() const = 0;
    virtual int32_t GetDirtyFlags() const = 0;
    virtual void SetX(int32_t x) = 0;
    virtual void SetY(int32_t y) = 0;
    virtual void SetAlpha(int32_t alpha) = 0;
    virtual void SetAnchorX(int32_t x) = 0;
    virtual void SetAnchorY(int32_t y) = 0;
    virtual void SetXScale(int32_t scale) = 0;
    virtual void SetYScale(int32_t scale) = 0;
    virtual void SetRotate(int32_t degrees) = 0;
    virtual void SetReverseX(bool reverse) = 0;
    virtual void SetReverseY(bool reverse) = 0;
    virtual void SetClipRect(const IRect& clip) = 0;
    virtual void SetLayerMode(int32_t mode) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Appends the polygons this object covers on screen; with matrixIsFinal false the object's own
    // transform is applied to parent first.
    virtual void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                    bool matrixIsFinal) = 0;
    // Whether drawing the object now with the parent's matrix and opacity paints every pixel of
    // area (pixels of the render target) opaquely, so that nothing drawn before it shows there.
    // False whenever that is not certain.
    virtual bool CoversOpaquely(const CMatrix2D& parent, float opacity, const IRect& area) = 0;

protected:
    IDisplayObject() = default;
};

} // namespace vordane
