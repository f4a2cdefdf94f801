/*
 * Estimates how many screen pixels the renderer must fill for each picture-showing layer in a
 * subtree, with the change a block asks for applied to one node. Above walks the dotted path from
 * the root and builds two transform chains, one for the shown page and one for the edited page.
 * Collect then recurses through containers, extends both chains with SChain::Then and hands each
 * picture node to NodeCost, which keeps the larger of the two pages. DisplayCost measures an image
 * layer's size, or an animation's largest frame. BoxCost turns that size into a screen box whose
 * sides are cut to the screen, multiplied by kReshapedCost when the chain turns, scales or
 * mirrors.
 */
#include "classes/common/layer/CDrawnCost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/layer/ApplyLayerProperties.h"
#include "classes/common/layer/CAnimationLayer.h"

namespace vordane {

namespace {

// The reach of both tween sets together: turning if either turns, and each scale the larger of the
// two, so the result covers whatever either one can reach.
CVordaneLayer::SShapeReach Joined(const CVordaneLayer::SShapeReach& a, const CVordaneLayer::SShapeReach& b)
{
    CVordaneLayer::SShapeReach joined;
    joined.turns = a.turns || b.turns;
    joined.xScale = std::max(a.xScale, b.xScale);
    joined.yScale = std::max(a.yScale, b.yScale);
    return joined;
}

// A scale's size, however far a tween takes it.
double ScaleReach(int32_t scale, int32_t reach)
{
    // The reach is compared with the scale's magnitude, so a mirrored scale counts by its size.
    // Taking llabs in 64 bits gives INT32_MIN a magnitude too. For example, scale 0x18000 with
    // reach 0x20000 gives 2.0.
    return double(std::max<int64_t>(std::llabs(int64_t(scale)), reach)) / 65536.0;
}

// A side of a box cut to the screen's; one too large to count (or not a number) is the screen's.
uint64_t CutSide(double side, int32_t screen)
{
    // Written as a negated comparison so that NaN also takes the screen's side; for example,
    // 2000.3 on a 1920 screen gives 1920.
    if (!(side < double(screen))) {
        return uint64_t(screen);
    }
    // Turns by whole quarters leave a trace of rounding that must not add a pixel.
    return side > 0.0 ? uint64_t(std::ceil(side - 1e-6)) : 0;
}

bool ShowsPicture(CVordaneLayer& node)
{
    // Image layers always count. Display-object nodes count only while their shown display is an
    // animation, and every other kind costs nothing.
    if (node.GetKind() == CLayerSet::KIND_IMAGE_LAYER) {
        return true;
    }
    return node.GetKind() == CLayerSet::KIND_DISPLAY_OBJECT &&
        dynamic_cast<CAnimationLayer*>(node.GetShownDisplay().get()) != nullptr;
}

} // namespace

// Negative screen sizes become 0, and then every side is cut to 0, so every cost is 0.
CDrawnCost::CDrawnCost(int32_t screenWidth, int32_t screenHeight)
    : m_screenWidth(std::max(screenWidth, 0)),
      m_screenHeight(std::max(screenHeight, 0))
{
}

bool CDrawnCost::ChangesCost(const std::map<std::string, std::string>& attributes)
{
    // Position, alpha, anchors, visibility and layer mode leave the cost unchanged; only these
    // keys can move it.
    for (const char* name : {"rotate", "xscale", "yscale", "reversex", "reversey", "clip"}) {
        if (attributes.count(name) != 0) {
            return true;
        }
    }
    return false;
}

CDrawnCost::SChain CDrawnCost::SChain::Then(const IDisplayObject& display, const CVordaneLayer::SShapeReach& reach) const
{
    SChain next = *this;
    // The remainder keeps its sign: 450 becomes 90, -90 stays -90, and any multiple of 360 counts
    // as no turn.
    const int32_t rotate = display.GetRotate() % 360;
    const double sx = ScaleReach(display.GetXScale(), reach.xScale);
    const double sy = ScaleReach(display.GetYScale(), reach.yScale);
    next.turning = turning || reach.turns;
    // reshaped and turning carry down the chain: once a node above reshapes, every node below it
    // is reshaped too.
    next.reshaped = reshaped || next.turning || rotate != 0 || sx != 1.0 || sy != 1.0 || display.GetReverseX() ||
        display.GetReverseY();
    if (rotate != 0) {
        const double radians = double(rotate) * 3.14159265358979323846 / 180.0;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        // Multiplies the chain on the right by the rotation [[c, -s], [s, c]]. On the identity, 90
        // degrees gives m01 = -1, m10 = 1 and diagonals near 6e-17, which BoxCost reads as width
        // and height swapped.
        next.m00 = m00 * c + m01 * s;
        next.m01 = m01 * c - m00 * s;
        next.m10 = m10 * c + m11 * s;
        next.m11 = m11 * c - m10 * s;
    }
    // The scales multiply the columns, so they act on the node's own axes before the turn and the
    // nodes above.
    next.m00 *= sx;
    next.m10 *= sx;
    next.m01 *= sy;
    next.m11 *= sy;
    // The bigger scale of each level, compounded; only a turning box uses it.
    next.largest = largest * std::max(sx, sy);
    return next;
}

std::vector<CDrawnCost::SCost> CDrawnCost::Costs(CVordaneLayer& root, const std::string& path,
                                                 const SChange& change) const
{
    std::vector<SCost> costs;
    // An empty path is the root itself, with nothing to find.
    const std::shared_ptr<CVordaneLayer> found =
        path.empty() ? nullptr : std::dynamic_pointer_cast<CVordaneLayer>(root.FindChild(path));
    CVordaneLayer* node = path.empty() ? &root : found.get();
    // A path that names no layer node yields an empty list.
    if (node == nullptr) {
        return costs;
    }
    // The attributes are tried on a copy of the edited page's properties.
    std::shared_ptr<CDisplayObject> properties;
    // Only the six properties that can change the cost are copied, so trying the attributes never
    // touches the edited display itself.
    if (change.properties != nullptr) {
        const std::shared_ptr<IDisplayObject> edited = node->GetBackDisplay();
        properties = std::make_shared<CDisplayObject>();
        properties->SetRotate(edited->GetRotate());
        properties->SetXScale(edited->GetXScale());
        properties->SetYScale(edited->GetYScale());
        properties->SetReverseX(edited->GetReverseX());
        properties->SetReverseY(edited->GetReverseY());
        properties->SetClipRect(edited->GetClipRect());
        ApplyLayerProperties(properties, *change.properties);
    }
    const SWalkChange walk{properties.get(), change.reach, change.frame};
    // The change reaches only the node at path; Collect passes null to its children.
    Collect(*node, Above(root, path), &walk, costs);
    return costs;
}

uint64_t CDrawnCost::PlacedCost(CVordaneLayer& root, const std::string& path, CVordaneLayer& node) const
{
    // The placed node is costed with its own properties and reach only, and no change.
    return NodeCost(node, Above(root, path), nullptr);
}

CDrawnCost::SPages CDrawnCost::Above(CVordaneLayer& root, const std::string& path) const
{
    SPages pages;
    // For the root there is nothing above it, so both chains stay as the identity.
    if (path.empty()) {
        return pages;
    }
    const auto step = [&pages](CVordaneLayer& node) {
        const CVordaneLayer::SShapeReach reach = node.GetShapeReach();
        pages.shown = pages.shown.Then(*node.GetShownDisplay(), reach);
        pages.edited = pages.edited.Then(*node.GetBackDisplay(), reach);
    };
    // The root comes first, then each prefix before a dot: "a.b.c" steps through a and then a.b,
    // leaving c itself to Collect or NodeCost. The walk stops at the first prefix that finds no
    // layer node.
    step(root);
    // Names never hold a '.' of their own: no lead byte is followed by one.
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
        const auto node = std::dynamic_pointer_cast<CVordaneLayer>(root.FindChild(path.substr(0, dot)));
        if (!node) {
            break;
        }
        step(*node);
    }
    return pages;
}

void CDrawnCost::Collect(CVordaneLayer& node, const SPages& above, const SWalkChange* change, std::vector<SCost>& out) const
{
    // A leaf that shows no picture is left out of the list entirely.
    if (node.GetKind() != CLayerSet::KIND_CONTAINER) {
        if (ShowsPicture(node)) {
            out.push_back({&node, NodeCost(node, above, change)});
        }
        return;
    }
    const CVordaneLayer::SShapeReach reach =
        change != nullptr ? Joined(node.GetShapeReach(), change->reach) : node.GetShapeReach();
    const IDisplayObject* edited =
        change != nullptr && change->properties != nullptr ? change->properties : node.GetBackDisplay().get();
    SPages below;
    below.shown = above.shown.Then(*node.GetShownDisplay(), reach);
    below.edited = above.edited.Then(*edited, reach);
    // Children come from the edited page's child list, and none of them carries the change.
    for (const auto& entry : node.GetBackChildren()) {
        if (auto* child = dynamic_cast<CVordaneLayer*>(entry.second.get())) {
            Collect(*child, below, nullptr, out);
        }
    }
}

uint64_t CDrawnCost::NodeCost(CVordaneLayer& node, const SPages& above, const SWalkChange* change) const
{
    if (!ShowsPicture(node)) {
        return 0;
    }
    const CVordaneLayer::SShapeReach reach =
        change != nullptr ? Joined(node.GetShapeReach(), change->reach) : node.GetShapeReach();
    const std::shared_ptr<IDisplayObject> shown = node.GetShownDisplay();
    const std::shared_ptr<IDisplayObject> edited = node.GetBackDisplay();
    const IDisplayObject& properties =
        change != nullptr && change->properties != nullptr ? *change->properties : *edited;
    // The edited page turns and clips by the trial properties but measures the edited display's
    // own image or frames, plus any new frame.
    const uint64_t shownCost = DisplayCost(above.shown.Then(*shown, reach), *shown, shown->GetClipRect(), nullptr);
    const uint64_t editedCost = DisplayCost(above.edited.Then(properties, reach), *edited, properties.GetClipRect(),
                                            change != nullptr ? change->frame : nullptr);
    return std::max(shownCost, editedCost);
}

uint64_t CDrawnCost::DisplayCost(const SChain& chain, IDisplayObject& display, const IRect& clip,
                                 IDisplayObject* frame) const
{
    if (const auto* layer = dynamic_cast<const ILayer*>(&display)) {
        // A layer's size is its clip's where the clip has one, as CLayer draws it.
        const std::shared_ptr<ISurface> image = layer->GetImage();
        if (!image) {
            return 0;
        }
        // A clip with a zero or negative side means the whole image counts.
        const bool clipped = clip.GetWidth() > 0 && clip.GetHeight() > 0;
        return BoxCost(chain, clipped ? clip.GetWidth() : image->GetWidth(),
                       clipped ? clip.GetHeight() : image->GetHeight());
    }
    auto* animation = dynamic_cast<CAnimationLayer*>(&display);
    if (animation == nullptr) {
        return 0;
    }
    // One frame shows at a time, drawn as a child of the animation: the largest counts.
    uint64_t largest = 0;
    const auto add = [&](IDisplayObject& shown) {
        // Each frame extends the chain with its own properties and no reach. The call recurses, so
        // a frame that is itself an animation is measured by its own largest frame.
        largest = std::max(largest, DisplayCost(chain.Then(shown, {}), shown, shown.GetClipRect(), nullptr));
    };
    for (const auto& entry : animation->GetFrames()) {
        if (entry.second) {
            add(*entry.second);
        }
    }
    // The frame a block is about to add counts before it is stored.
    if (frame != nullptr) {
        add(*frame);
    }
    return largest;
}

uint64_t CDrawnCost::BoxCost(const SChain& chain, int32_t width, int32_t height) const
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const double w = double(width);
    const double h = double(height);
    double boxWidth = 0.0;
    double boxHeight = 0.0;
    // Example: 300 x 400 with largest 2 gives a square of side 1000 at every angle.
    if (chain.turning) {
        // At some angle its diagonal lies along either side of the screen.
        boxWidth = std::hypot(w, h) * chain.largest;
        boxHeight = boxWidth;
    } else {
        // The axis-aligned box of the transformed rectangle; at 90 degrees, 300 x 200 gives 200
        // wide and 300 high.
        boxWidth = std::fabs(chain.m00) * w + std::fabs(chain.m01) * h;
        boxHeight = std::fabs(chain.m10) * w + std::fabs(chain.m11) * h;
    }
    // Each side is at most the screen's, and the product is taken in 64 bits.
    const uint64_t area = CutSide(boxWidth, m_screenWidth) * CutSide(boxHeight, m_screenHeight);
    return chain.reshaped ? area * kReshapedCost : area;
}

} // namespace vordane
