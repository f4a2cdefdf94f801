#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "classes/common/graphics/IDisplayObject.h"
#include "classes/common/layer/CVordaneLayer.h"

namespace vordane {

// What drawing the layers of the tree costs the software renderer, in pixels of a plain picture:
// the box a layer covers on the screen, each side cut to the screen, and kReshapedCost times that
// for a layer that is turned, scaled or mirrored, by its own properties, by those of a node above
// it, or by a tween that turns or scales either. A plain layer is copied to the screen as it is; a
// reshaped one is drawn anew from its picture, pixel by pixel, each time it turns, grows or moves
// across an edge. A layer under a turning tween is counted at the angle where its box is largest.
// Both pages count: what the screen shows, and what the next flip shows.
class CDrawnCost {
public:
    // A full screen turning costs the software renderer some 12 to 15 ms where the costliest plain
    // copy of one (a picture with alpha at half opacity) costs under 3 (bench/engine/LayerDrawBench).
    static constexpr uint64_t kReshapedCost = 6;

    // A change that a block asks of one node, costed before it is made.
    struct SChange {
        // Property attributes its edited page takes ([lyprop]); null for none.
        const std::map<std::string, std::string>* properties = nullptr;
        // A tween's reach on top of what the node's own tweens reach ([lytween]).
        CVordaneLayer::SShapeReach reach;
        // A frame its animation gets ([anime]); null for none.
        IDisplayObject* frame = nullptr;
    };
    // What a layer costs.
    struct SCost {
        CVordaneLayer* node;
        uint64_t cost;
    };

    CDrawnCost(int32_t screenWidth, int32_t screenHeight);

    // Whether property attributes change what drawing a layer costs: its turn, scales, mirroring
    // or clip.
    static bool ChangesCost(const std::map<std::string, std::string>& attributes);

    // Every layer at path and under it on the edited page (path "" is the root), with the change
    // made to the node at path. Nodes that show neither a picture nor an animation are left out.
    std::vector<SCost> Costs(CVordaneLayer& root, const std::string& path, const SChange& change) const;
    // What node costs once placed at path, under the nodes above it there.
    uint64_t PlacedCost(CVordaneLayer& root, const std::string& path, CVordaneLayer& node) const;

private:
    // What the nodes from the root down to a node do to what it shows.
    struct SChain {
        // The product of their turns and scales.
        double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
        // The product of the larger scale of each.
        double largest = 1.0;
        bool reshaped = false;
        bool turning = false;

        // The chain with a node below, showing display with its tweens' reach.
        SChain Then(const IDisplayObject& display, const CVordaneLayer::SShapeReach& reach) const;
    };

    // The chains of both pages down to a node.
    struct SPages {
        SChain shown;
        SChain edited;
    };

    SPages Above(CVordaneLayer& root, const std::string& path) const;
    // A change as the walk takes it: the edited page's properties as the attributes leave them.
    struct SWalkChange {
        const IDisplayObject* properties;
        CVordaneLayer::SShapeReach reach;
        IDisplayObject* frame;
    };

    void Collect(CVordaneLayer& node, const SPages& above, const SWalkChange* change, std::vector<SCost>& out) const;
    // The larger cost of the node's two pages; 0 for a node that shows neither a picture nor an
    // animation.
    uint64_t NodeCost(CVordaneLayer& node, const SPages& above, const SWalkChange* change) const;
    // The cost of what display shows under chain: a picture, the largest frame of an animation.
    uint64_t DisplayCost(const SChain& chain, IDisplayObject& display, const IRect& clip, IDisplayObject* frame) const;
    uint64_t BoxCost(const SChain& chain, int32_t width, int32_t height) const;

    int32_t m_screenWidth;
    int32_t m_screenHeight;
};

} // namespace vordane
