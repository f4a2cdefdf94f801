#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/image/CMja.h"
#include "classes/common/layer/CSurfaceManager.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/tween/CTweenIdSet.h"

namespace vordane {

// The engine's node of the layer tree. On top of the pages it remembers the tweens that animate
// it, can advance a movie while it is drawn, can take draggability away from a whole subtree and
// give it back, collects its subtree under dotted names, applies the property attributes of the
// layer tags to its edited page, and gives the images of its pages back to the surface cache
// when it dies. Every child of an engine layer is an engine layer.
class CVordaneLayer : public CLayerSet {
public:
    typedef std::unordered_map<std::string, std::shared_ptr<CVordaneLayer>> LayerMap;

    // A container: the root, and what Clone makes.
    explicit CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache);
    // A display object; with noBackBuffer both pages are always that one object (message
    // layers, the back log), so a change shows without a flip.
    CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache,
                  std::shared_ptr<IDisplayObject> display, bool noBackBuffer);
    CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache,
                  std::shared_ptr<IDisplayObject> display);
    CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache, std::shared_ptr<ILayer> layer);
    // An image layer whose image the movie decodes into, frame by frame as the node is drawn.
    CVordaneLayer(std::shared_ptr<CSurfaceManager> surfaceCache, std::shared_ptr<ILayer> layer,
                  std::shared_ptr<CMja> movie);
    // Stops the node's tweens and releases the images of its pages (kinds 1 and 2).
    ~CVordaneLayer() override;

    // The node at path (or, for an empty path, every node of the edited subtree under
    // prefix + its name) into out, with containers' subtrees under "name.child" keys.
    virtual void CollectLayers(const std::string& path, LayerMap& out, const std::string& prefix);
    virtual void CollectAllLayers(const std::string& path, LayerMap& out);
    // The attributes change the edited page only.
    virtual void ApplyProperties(const std::map<std::string, std::string>& attributes);
    // The node holds the id until its tween ends.
    virtual void AddTween(int32_t id);
    // What the tweens that turn or scale the node may take it to: whether one turns it, and the
    // largest scales (16.16) one takes it to, 0 where none scales it.
    struct SShapeReach {
        bool turns = false;
        int32_t xScale = 0;
        int32_t yScale = 0;
    };
    // Remembers that the tween id turns or scales the node as far as reach, for as long as it is
    // registered; id 0 stands for a tween of a set not started yet, named by the next AddTween.
    void AddShapeTween(int32_t id, const SShapeReach& reach);
    // The reach of the tweens still registered, and of one of a set not started yet.
    SShapeReach GetShapeReach() const;
    // The node's own tweens still registered.
    std::size_t GetTweenCount() const { return m_tweenIds.GetCount(); }
    // Stop or finish every remembered tween, in ascending id order, and forget them all.
    virtual void StopTweens();
    virtual void FinishTweens();
    // Whether a tween of this node, or of a node of its edited subtree, is still registered;
    // a node hidden on its edited page is never tweening.
    virtual bool IsTweening();
    virtual bool IsPlaying();
    // Suspending takes draggability away from every image layer of the subtree that has it and
    // remembers which; resuming gives it back to exactly those.
    virtual void SuspendDrag(bool suspend);

    // What a node of the tree takes besides its images: the node, its layer and its place in the
    // tree, some 2 KiB.
    static constexpr uint64_t kNodeBytes = 2048;
    // Charges kNodeBytes to the memory budget in force (CMemoryBudget) for as long as the node
    // lives. TRUE when the budget refuses them: the node must not be placed.
    bool ChargeNode() { return CMemoryBudget::ChargeInForce(kNodeBytes, m_charge); }
    // The charge of what drawing the node costs, held for as long as the node lives (what a save's
    // blocks make or shape: CSavedBlockRun::RefusesDrawnArea, CDrawnCost).
    CMemoryBudget::Charge& GetDrawnAreaCharge() { return m_drawnArea; }
    // The shown page's display object (a container's property holder).
    std::shared_ptr<IDisplayObject> GetShownDisplay() const { return m_display[size_t(m_frontDisplay)]; }

    // Containers pass the switch to every child node on both pages.
    void SetEventEnabled(int32_t kind, bool enabled) override;
    std::shared_ptr<IDisplayObject> PrepareBackDisplay() override;
    IDisplayObject* Clone(bool copyState) override;
    // Advances the movie first, then draws the shown page.
    void Draw(const CMatrix2D& parent, float opacity) override;

private:
    // An image the cache gave out, with the page object or animation frame that shows it.
    struct SHeldImage {
        const IDisplayObject* holder;
        ISurface* image;
    };
    // The images of a page: an image layer's own, or those of an animation's image-layer frames.
    static void CollectHeldImages(IDisplayObject* display, std::vector<SHeldImage>& out);
    // A new movie frame was decoded into the image: software layers must rebuild what they
    // drew from the old one when they are scaled, rotated, clipped or masked.
    void MarkImageChanged();

    std::shared_ptr<CSurfaceManager> m_surfaceCache;
    std::shared_ptr<CMja> m_movie;
    CMemoryBudget::Charge m_charge;
    CMemoryBudget::Charge m_drawnArea;
    bool m_noBackBuffer;
    CTweenIdSet m_tweenIds;
    // The tweens among them that turn or scale the node, and how far.
    CTweenIdSet m_shapeTweenIds;
    SShapeReach m_shapeReach;
    bool m_shapePending = false;
    std::array<bool, 2> m_savedDraggable;
};

} // namespace vordane
