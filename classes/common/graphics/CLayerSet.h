#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/graphics/ILayer.h"

namespace vordane {

// A node of the named layer tree, addressed by dotted paths. Each node holds what it shows in two
// pages: the front page is on screen, the back page is what the scenario edits. Pages share their
// objects until the first write after a flip copies the part being written (copy-on-write), and
// Flip makes the back page the front page through the whole subtree.
//
// A node is a container of named children (kind 0), one display object (kind 1) or one image
// layer (kind 2); the display operations go to the front page's display object, the setters to
// both pages' objects.
class CLayerSet : public ILayer {
public:
    enum KIND {
        KIND_CONTAINER = 0,
        KIND_DISPLAY_OBJECT = 1,
        KIND_IMAGE_LAYER = 2,
    };

    // The order of child names: names made of decimal digits (with an optional leading '-';
    // the empty name and "-" alone count as 0) by their value, so 2 comes before 10 and 01 is
    // the same name as 1; all such numbers before every other name; other names byte-wise.
    struct SLessNumberString {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    typedef std::map<std::string, std::shared_ptr<CLayerSet>, SLessNumberString> Children;

    // The display object of a container: its own position, alpha, scale ... Its passes draw and
    // update the owner's children with the container's world matrix and opacity.
    class CPropertyHolder : public CDisplayObject {
    public:
        explicit CPropertyHolder(CLayerSet* owner);
        IDisplayObject* Clone(bool copyState) override;
        void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
        void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
        void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                bool matrixIsFinal) override;
        bool CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area) override;

    private:
        friend class CLayerSet;
        CLayerSet* m_owner;
    };

    // An empty container.
    CLayerSet();
    // A node showing one display object.
    explicit CLayerSet(std::shared_ptr<IDisplayObject> display);
    // A node showing one image layer.
    explicit CLayerSet(std::shared_ptr<ILayer> layer);
    ~CLayerSet() override;
    CLayerSet(const CLayerSet&) = delete;
    CLayerSet& operator=(const CLayerSet&) = delete;

    // Copies kind, page objects, both children maps (sharing the child nodes), indices and flag.
    // A container's copy gets property holders of its own (copies of the source's), so it never
    // calls back into the source node.
    void CopyFrom(const CLayerSet& other);

    // IDisplayObject
    int32_t GetX() const override;
    int32_t GetY() const override;
    int32_t GetRight() const override;
    int32_t GetBottom() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // A new container; with copyState, CopyFrom of this node.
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
    int32_t GetDirtyFlags() const override;
    void SetX(int32_t x) override;
    void SetY(int32_t y) override;
    void SetAlpha(int32_t alpha) override;
    void SetAnchorX(int32_t x) override;
    void SetAnchorY(int32_t y) override;
    void SetXScale(int32_t scale) override;
    void SetYScale(int32_t scale) override;
    void SetRotate(int32_t degrees) override;
    void SetReverseX(bool reverse) override;
    void SetReverseY(bool reverse) override;
    void SetClipRect(const IRect& clip) override;
    void SetLayerMode(int32_t mode) override;
    void SetVisible(bool visible) override;
    void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                            bool matrixIsFinal) override;
    // The front page's object: for a container, whether one of its shown children covers.
    bool CoversOpaquely(const CMatrix2D& parent, float opacity, const IRect& area) override;

    // ILayer: only an image-layer node has these; other kinds answer empty and ignore setters.
    std::shared_ptr<ISurface> GetImage() const override;
    std::shared_ptr<ISurface> GetMask() const override;
    int32_t GetColorKey() const override;
    int32_t GetClickableThreshold() const override;
    bool IsDraggable() const override;
    EventHandler GetEventHandler(int32_t kind) const override;
    bool IsEventEnabled(int32_t kind) const override;
    void SetImage(std::shared_ptr<ISurface> image) override;
    void SetMask(std::shared_ptr<ISurface> mask) override;
    void SetColorKey(int32_t key) override;
    void SetClickableThreshold(int32_t threshold) override;
    void SetDraggable(bool draggable) override;
    void SetEventHandler(int32_t kind, EventHandler handler) override;
    void SetEventEnabled(int32_t kind, bool enabled) override;
    // Starts the drag on both pages' layers; only one of them raises dragin.
    void BeginDrag() override;

    // The update and draw passes over the back page.
    virtual void UpdateBack(const CMatrix2D& parent, float opacity);
    virtual void DrawBack(const CMatrix2D& parent, float opacity);
    virtual int32_t GetKind() const;
    // The node at a dotted path on the back page, descending only through containers.
    virtual std::shared_ptr<CLayerSet> FindChild(const std::string& path);
    virtual Children& GetFrontChildren();
    virtual Children& GetBackChildren();
    // The back page's display object, possibly shared with the front page.
    virtual std::shared_ptr<IDisplayObject> GetBackDisplay();
    // Gives the back page its own copy of the display object (once per flip) and returns it.
    virtual std::shared_ptr<IDisplayObject> PrepareBackDisplay();
    // Puts a node at a dotted path on the back page (an empty node removes the name); missing
    // containers on the way are made by Clone(false) of this node.
    virtual void SetChild(const std::string& path, std::shared_ptr<CLayerSet> node);
    virtual void Flip();
    // Called by the node's property holder with the container's world matrix and opacity:
    // updates run in descending name order (the top-most child sees the mouse first), draws in
    // ascending order (higher names on top).
    virtual void UpdateChildren(const CMatrix2D& world, float opacity);
    virtual void DrawChildren(const CMatrix2D& world, float opacity);
    virtual void CollectChildrenDirtyRegion(std::vector<FloatPolygon>& out,
                                            const CMatrix2D& world);
    // Whether one child of the front page alone covers area opaquely (what the children draw
    // over one another is not pieced together).
    virtual bool ChildrenCoverOpaquely(const CMatrix2D& world, float opacity, const IRect& area);

protected:
    IDisplayObject& Front() const;
    IDisplayObject* Back() const;
    ILayer* FrontLayer() const;
    ILayer* BackLayer() const;
    // Gives the back page a children map of its own when it still shares the front one.
    void SplitChildren();

    int32_t m_kind;
    std::array<std::shared_ptr<IDisplayObject>, 2> m_display;
    std::array<std::shared_ptr<ILayer>, 2> m_layer;
    std::array<Children, 2> m_children;
    int32_t m_frontDisplay;
    int32_t m_backDisplay;
    int32_t m_frontChildren;
    int32_t m_backChildren;
    bool m_inBackPass;
};

} // namespace vordane
