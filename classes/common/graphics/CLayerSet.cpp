/*
 * Implements the two-page layer tree. Each node keeps two slots for its display object, its image
 * layer and its children map, and index pairs say which slot is shown (front) and which is edited
 * (back); equal indices mean both pages share one slot. Writers split a slot before changing it
 * through PrepareBackDisplay or SetChild, and Flip walks the edited subtree, making back the new
 * front and freeing the old slot. A container's passes run through its CPropertyHolder, which
 * applies the container's own transform and then calls back into the owner's children passes.
 */
#include "classes/common/graphics/CLayerSet.h"

#include <climits>
#include <vector>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/text/MultiByte.h"

namespace vordane {

namespace {

bool IsNumberName(const std::string& name)
{
    // An optional '-' is skipped, then only digits may follow, so "" and "-" count as numbers and
    // "-12" is one while "1-2" and "+3" are not.
    size_t i = !name.empty() && name[0] == '-' ? 1 : 0;
    for (; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// The value atoi gives such a name on a 32-bit system: out-of-range values saturate.
int32_t NumberValue(const std::string& name)
{
    const bool negative = !name.empty() && name[0] == '-';
    // The 64-bit sum is capped at 2^31 after each digit, so it cannot overflow however long the
    // name is; "3000000000" caps at 2147483648 and returns INT32_MAX, and "-3000000000" returns
    // INT32_MIN.
    int64_t value = 0;
    for (size_t i = negative ? 1 : 0; i < name.size(); ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// A dotted path cut at its first '.', read as Shift_JIS whatever the game's character set.
struct CutPath {
    std::string head;
    std::string rest;
    bool dotted;
};

CutPath Cut(const std::string& path)
{
    CutPath cut;
    // cut.dotted is set only when the returned pointer rests on a '.'; rest then takes everything
    // after that dot, so "a.b.c" leaves "b.c" for the next level of the walk.
    const char* dot = FindChar(path.c_str(), '.', 0, &cut.head);
    cut.dotted = *dot == '.';
    if (cut.dotted)
        cut.rest = dot + 1;
    return cut;
}

// The children in the order of the pass, held while the pass runs: a handler called from inside
// it may erase nodes or flip the pages, and the walk must not touch what that frees.
std::vector<std::shared_ptr<CLayerSet>> Snapshot(const CLayerSet::Children& children)
{
    std::vector<std::shared_ptr<CLayerSet>> nodes;
    nodes.reserve(children.size());
    for (const auto& entry : children)
        nodes.push_back(entry.second);
    return nodes;
}

// A default rectangle with static storage, so GetClipRect can return a reference that stays valid
// when the front page holds no object.
const CRect kNoClip;

} // namespace

bool CLayerSet::SLessNumberString::operator()(const std::string& a, const std::string& b) const
{
    // Two numeric names compare by value alone, so "01" and "1" are neither less than the other
    // and the map treats them as one key.
    const bool aNumber = IsNumberName(a);
    const bool bNumber = IsNumberName(b);
    if (aNumber && bNumber)
        return NumberValue(a) < NumberValue(b);
    // Numbers and other names would not form one order if mixed byte-wise (2 < 10 < 1a < 2),
    // so every number comes first; names of one sort keep their own order.
    if (aNumber != bNumber)
        return aNumber;
    return a < b;
}

// ---- CPropertyHolder ----

CLayerSet::CPropertyHolder::CPropertyHolder(CLayerSet* owner) : m_owner(owner) {}

IDisplayObject* CLayerSet::CPropertyHolder::Clone(bool copyState)
{
    // The copy points at the same owner; only Clone on CLayerSet and CopyFrom give a holder a
    // different owner.
    CPropertyHolder* copy = new CPropertyHolder(m_owner);
    if (copyState)
        copy->CopyFrom(*this);
    return copy;
}

void CLayerSet::CPropertyHolder::UpdateSelf(const CMatrix2D& world, float opacity, int32_t)
{
    // m_owner is cleared by the owning node's destructor, so a holder that outlives its node draws
    // and updates nothing.
    if (m_owner)
        m_owner->UpdateChildren(world, opacity);
}

void CLayerSet::CPropertyHolder::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    if (m_owner)
        m_owner->DrawChildren(world, opacity);
}

void CLayerSet::CPropertyHolder::CollectDirtyRegion(std::vector<FloatPolygon>& out,
                                                    const CMatrix2D& parent, bool matrixIsFinal)
{
    // The container's own transform is applied only when the caller has not already done so, and
    // its children then receive false so that each applies its own transform on top.
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    if (m_owner)
        m_owner->CollectChildrenDirtyRegion(out, m);
}

bool CLayerSet::CPropertyHolder::CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area)
{
    return m_owner && m_owner->ChildrenCoverOpaquely(world, opacity, area);
}

// ---- construction ----

CLayerSet::CLayerSet()
    : m_kind(KIND_CONTAINER),
      m_frontDisplay(0),
      m_backDisplay(0),
      m_frontChildren(0),
      m_backChildren(0),
      m_inBackPass(false)
{
    // Every index starts at 0, so both pages share slot 0 until the first split; slot 1 stays
    // empty.
    m_display[0] = std::make_shared<CPropertyHolder>(this);
}

CLayerSet::CLayerSet(std::shared_ptr<IDisplayObject> display) : CLayerSet()
{
    m_kind = KIND_DISPLAY_OBJECT;
    // The holder made by the delegating constructor is replaced here, so a display-object node has
    // no holder.
    m_display[0] = std::move(display);
}

CLayerSet::CLayerSet(std::shared_ptr<ILayer> layer) : CLayerSet()
{
    m_kind = KIND_IMAGE_LAYER;
    // The same object sits in both arrays, so display operations and layer operations reach one
    // layer.
    m_display[0] = layer;
    m_layer[0] = std::move(layer);
}

CLayerSet::~CLayerSet()
{
    // Holders that outlive the node (held by a caller) must not call back into it.
    for (auto& display : m_display)
        if (auto* holder = dynamic_cast<CPropertyHolder*>(display.get()))
            if (holder->m_owner == this)
                holder->m_owner = nullptr;
}

void CLayerSet::CopyFrom(const CLayerSet& other)
{
    // The node's content changes, so the frame is marked as changed before the copy.
    CFrameChanges::Mark();
    m_kind = other.m_kind;
    // Plain pointer copies: page objects, layers and child nodes stay shared with the source.
    m_display = other.m_display;
    m_layer = other.m_layer;
    m_children = other.m_children;
    m_frontDisplay = other.m_frontDisplay;
    m_backDisplay = other.m_backDisplay;
    m_frontChildren = other.m_frontChildren;
    m_backChildren = other.m_backChildren;
    m_inBackPass = other.m_inBackPass;
    // Only a container's holder calls back into its node; display objects and layers need no
    // copies of their own.
    if (m_kind != KIND_CONTAINER)
        return;
    // Holders of our own, one per distinct page object, so that shared pages stay shared.
    std::shared_ptr<IDisplayObject> copies[2];
    for (int slot = 0; slot < 2; ++slot) {
        auto* holder = dynamic_cast<CPropertyHolder*>(m_display[size_t(slot)].get());
        if (!holder)
            continue;
        // When both slots hold one holder, one copy serves both, keeping the pages shared; an
        // empty slot 1 yields no holder and is skipped.
        if (slot == 1 && m_display[1] == m_display[0]) {
            copies[1] = copies[0];
            continue;
        }
        auto copy = std::make_shared<CPropertyHolder>(this);
        copy->CopyFrom(*holder);
        copies[slot] = copy;
    }
    // Slots that got no copy keep the source's object, which holds no back pointer to the source
    // node.
    for (int slot = 0; slot < 2; ++slot)
        if (copies[slot])
            m_display[size_t(slot)] = copies[slot];
}

// ---- page access ----

IDisplayObject& CLayerSet::Front() const
{
    // Getters on a node built with an empty object then read this default object's values, while
    // setters skip the empty slot.
    static CDisplayObject empty;  // stands in for a node made with an empty object
    IDisplayObject* front = m_display[size_t(m_frontDisplay)].get();
    return front ? *front : empty;
}

IDisplayObject* CLayerSet::Back() const
{
    // Empty while the pages share one object, so each setter reaches a shared object once.
    return m_backDisplay != m_frontDisplay ? m_display[size_t(m_backDisplay)].get() : nullptr;
}

ILayer* CLayerSet::FrontLayer() const
{
    // Only an image-layer node fills m_layer, so for other kinds every ILayer call below sees no
    // layer.
    return m_kind == KIND_IMAGE_LAYER ? m_layer[size_t(m_frontDisplay)].get() : nullptr;
}

ILayer* CLayerSet::BackLayer() const
{
    return m_kind == KIND_IMAGE_LAYER && m_backDisplay != m_frontDisplay
               ? m_layer[size_t(m_backDisplay)].get()
               : nullptr;
}

// ---- display operations ----

int32_t CLayerSet::GetX() const { return Front().GetX(); }
int32_t CLayerSet::GetY() const { return Front().GetY(); }
int32_t CLayerSet::GetRight() const { return Front().GetRight(); }
int32_t CLayerSet::GetBottom() const { return Front().GetBottom(); }
int32_t CLayerSet::GetWidth() const { return Front().GetWidth(); }
int32_t CLayerSet::GetHeight() const { return Front().GetHeight(); }

IDisplayObject* CLayerSet::Clone(bool copyState)
{
    CLayerSet* copy = new CLayerSet();
    if (copyState)
        copy->CopyFrom(*this);
    return copy;
}

void CLayerSet::Update(const CMatrix2D& parent, float opacity)
{
    // Held for the call: a handler inside may flip the pages and release this display.
    const std::shared_ptr<IDisplayObject> front = m_display[size_t(m_frontDisplay)];
    if (front)
        front->Update(parent, opacity);
}

void CLayerSet::Draw(const CMatrix2D& parent, float opacity)
{
    // The copy keeps the front object alive through the pass, the same way Update does.
    const std::shared_ptr<IDisplayObject> front = m_display[size_t(m_frontDisplay)];
    if (front)
        front->Draw(parent, opacity);
}

int32_t CLayerSet::GetAlpha() const { return Front().GetAlpha(); }
int32_t CLayerSet::GetAnchorX() const { return Front().GetAnchorX(); }
int32_t CLayerSet::GetAnchorY() const { return Front().GetAnchorY(); }
int32_t CLayerSet::GetXScale() const { return Front().GetXScale(); }
int32_t CLayerSet::GetYScale() const { return Front().GetYScale(); }
int32_t CLayerSet::GetRotate() const { return Front().GetRotate(); }
bool CLayerSet::GetReverseX() const { return Front().GetReverseX(); }
bool CLayerSet::GetReverseY() const { return Front().GetReverseY(); }

const IRect& CLayerSet::GetClipRect() const
{
    // An empty front slot yields kNoClip rather than the shared default object's clip.
    return m_display[size_t(m_frontDisplay)] ? Front().GetClipRect() : kNoClip;
}

int32_t CLayerSet::GetLayerMode() const { return Front().GetLayerMode(); }
bool CLayerSet::IsVisible() const { return Front().IsVisible(); }
int32_t CLayerSet::GetDirtyFlags() const { return Front().GetDirtyFlags(); }

// Setters change both pages: the front object, and the back one when the pages are split.
#define VORDANE_BOTH_PAGES(call)                         \
    do {                                                 \
        if (IDisplayObject* f = m_display[size_t(m_frontDisplay)].get()) \
            f->call;                                     \
        if (IDisplayObject* b = Back())                  \
            b->call;                                     \
    } while (false)

// These setters do not split the pages: a shared object gets the value once, and split pages each
// get it, so a value written now still holds after the next Flip.
void CLayerSet::SetX(int32_t x) { VORDANE_BOTH_PAGES(SetX(x)); }
void CLayerSet::SetY(int32_t y) { VORDANE_BOTH_PAGES(SetY(y)); }
void CLayerSet::SetAlpha(int32_t alpha) { VORDANE_BOTH_PAGES(SetAlpha(alpha)); }
void CLayerSet::SetAnchorX(int32_t x) { VORDANE_BOTH_PAGES(SetAnchorX(x)); }
void CLayerSet::SetAnchorY(int32_t y) { VORDANE_BOTH_PAGES(SetAnchorY(y)); }
void CLayerSet::SetXScale(int32_t scale) { VORDANE_BOTH_PAGES(SetXScale(scale)); }
void CLayerSet::SetYScale(int32_t scale) { VORDANE_BOTH_PAGES(SetYScale(scale)); }
void CLayerSet::SetRotate(int32_t degrees) { VORDANE_BOTH_PAGES(SetRotate(degrees)); }
void CLayerSet::SetReverseX(bool reverse) { VORDANE_BOTH_PAGES(SetReverseX(reverse)); }
void CLayerSet::SetReverseY(bool reverse) { VORDANE_BOTH_PAGES(SetReverseY(reverse)); }
void CLayerSet::SetClipRect(const IRect& clip) { VORDANE_BOTH_PAGES(SetClipRect(clip)); }
void CLayerSet::SetLayerMode(int32_t mode) { VORDANE_BOTH_PAGES(SetLayerMode(mode)); }
void CLayerSet::SetVisible(bool visible) { VORDANE_BOTH_PAGES(SetVisible(visible)); }

#undef VORDANE_BOTH_PAGES

void CLayerSet::CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                   bool matrixIsFinal)
{
    // Only the front page is shown, so only its object reports dirty areas; an empty slot reports
    // none.
    if (IDisplayObject* front = m_display[size_t(m_frontDisplay)].get())
        front->CollectDirtyRegion(out, parent, matrixIsFinal);
}

bool CLayerSet::CoversOpaquely(const CMatrix2D& parent, float opacity, const IRect& area)
{
    IDisplayObject* front = m_display[size_t(m_frontDisplay)].get();
    // An empty front slot covers nothing.
    return front && front->CoversOpaquely(parent, opacity, area);
}

// ---- image-layer operations ----

std::shared_ptr<ISurface> CLayerSet::GetImage() const
{
    // With no image layer on the front page each getter below answers an empty pointer, 0, an
    // empty handler or false.
    ILayer* l = FrontLayer();
    return l ? l->GetImage() : nullptr;
}

std::shared_ptr<ISurface> CLayerSet::GetMask() const
{
    ILayer* l = FrontLayer();
    return l ? l->GetMask() : nullptr;
}

int32_t CLayerSet::GetColorKey() const
{
    ILayer* l = FrontLayer();
    return l ? l->GetColorKey() : 0;
}

int32_t CLayerSet::GetClickableThreshold() const
{
    ILayer* l = FrontLayer();
    return l ? l->GetClickableThreshold() : 0;
}

bool CLayerSet::IsDraggable() const
{
    ILayer* l = FrontLayer();
    return l ? l->IsDraggable() : false;
}

ILayer::EventHandler CLayerSet::GetEventHandler(int32_t kind) const
{
    ILayer* l = FrontLayer();
    return l ? l->GetEventHandler(kind) : EventHandler();
}

bool CLayerSet::IsEventEnabled(int32_t kind) const
{
    ILayer* l = FrontLayer();
    return l ? l->IsEventEnabled(kind) : false;
}

// The back layer receives the call only when the pages are split, so a shared layer is changed
// once.
#define VORDANE_BOTH_LAYERS(call)          \
    do {                                   \
        if (ILayer* f = FrontLayer())      \
            f->call;                       \
        if (ILayer* b = BackLayer())       \
            b->call;                       \
    } while (false)

void CLayerSet::SetImage(std::shared_ptr<ISurface> image) { VORDANE_BOTH_LAYERS(SetImage(image)); }
void CLayerSet::SetMask(std::shared_ptr<ISurface> mask) { VORDANE_BOTH_LAYERS(SetMask(mask)); }
void CLayerSet::SetColorKey(int32_t key) { VORDANE_BOTH_LAYERS(SetColorKey(key)); }

void CLayerSet::SetClickableThreshold(int32_t threshold)
{
    VORDANE_BOTH_LAYERS(SetClickableThreshold(threshold));
}

void CLayerSet::SetDraggable(bool draggable) { VORDANE_BOTH_LAYERS(SetDraggable(draggable)); }

void CLayerSet::SetEventHandler(int32_t kind, EventHandler handler)
{
    // The handler is passed by name, so each layer receives its own copy of it.
    VORDANE_BOTH_LAYERS(SetEventHandler(kind, handler));
}

void CLayerSet::SetEventEnabled(int32_t kind, bool enabled)
{
    VORDANE_BOTH_LAYERS(SetEventEnabled(kind, enabled));
}

void CLayerSet::BeginDrag()
{
    // One drag is one user action: the shown layer raises dragin. The edited page's layer
    // starts its drag too, so that it moves on from the same point after a flip, but silently:
    // it carries the same handlers and would run them a second time.
    ILayer* front = FrontLayer();
    // Read before the call, because the call can run a handler that flips the pages and leaves
    // front no longer held in this node's slots.
    const bool frontStarts = front && front->IsDraggable();
    if (front)
        front->BeginDrag();
    // Looked up again: the handler may have flipped the pages.
    ILayer* back = BackLayer();
    if (!back)
        return;
    if (!frontStarts) {
        // The shown layer cannot be dragged: the edited one raises the event instead.
        back->BeginDrag();
        return;
    }
    // The back layer's own dragin setting is saved and restored, so silencing it for this one call
    // leaves it as it was.
    const bool enabled = back->IsEventEnabled(EVENT_DRAGIN);
    back->SetEventEnabled(EVENT_DRAGIN, false);
    back->BeginDrag();
    back->SetEventEnabled(EVENT_DRAGIN, enabled);
}

#undef VORDANE_BOTH_LAYERS

// ---- pages and tree ----

void CLayerSet::UpdateBack(const CMatrix2D& parent, float opacity)
{
    const std::shared_ptr<IDisplayObject> back = m_display[size_t(m_backDisplay)];
    // UpdateChildren and DrawChildren read this flag through the holder to walk the back children
    // and recurse with UpdateBack and DrawBack.
    m_inBackPass = true;
    if (back)
        back->Update(parent, opacity);
    m_inBackPass = false;
}

void CLayerSet::DrawBack(const CMatrix2D& parent, float opacity)
{
    const std::shared_ptr<IDisplayObject> back = m_display[size_t(m_backDisplay)];
    m_inBackPass = true;
    if (back)
        back->Draw(parent, opacity);
    m_inBackPass = false;
}

int32_t CLayerSet::GetKind() const { return m_kind; }

std::shared_ptr<CLayerSet> CLayerSet::FindChild(const std::string& path)
{
    // Only the back page is searched, so a name added since the last flip is found and one removed
    // since then is not.
    const CutPath cut = Cut(path);
    Children& back = m_children[size_t(m_backChildren)];
    const auto found = back.find(cut.head);
    if (found == back.end())
        return nullptr;
    if (!cut.dotted)
        return found->second;
    // A path that runs through an empty entry or a non-container node finds nothing; "a.b" where a
    // is an image layer returns empty.
    if (!found->second || found->second->GetKind() != KIND_CONTAINER)
        return nullptr;
    return found->second->FindChild(cut.rest);
}

CLayerSet::Children& CLayerSet::GetFrontChildren() { return m_children[size_t(m_frontChildren)]; }

CLayerSet::Children& CLayerSet::GetBackChildren() { return m_children[size_t(m_backChildren)]; }

std::shared_ptr<IDisplayObject> CLayerSet::GetBackDisplay()
{
    // While the pages are unsplit this is also the front page's object, so writing to it changes
    // what is shown.
    return m_display[size_t(m_backDisplay)];
}

std::shared_ptr<IDisplayObject> CLayerSet::PrepareBackDisplay()
{
    if (m_backDisplay == m_frontDisplay) {
        const size_t front = size_t(m_frontDisplay);
        // The slots are 0 and 1, so 1 - front picks the other one.
        const size_t back = 1 - front;
        if (m_kind == KIND_IMAGE_LAYER) {
            // With no layer or no layer clone there is no split, and the shared front object is
            // returned.
            if (!m_layer[front])
                return m_display[front];
            // Clone(true) copies the layer with its state; the result must be an ILayer or it is
            // deleted and the pages stay shared.
            IDisplayObject* copy = m_layer[front]->Clone(true);
            auto* layer = dynamic_cast<ILayer*>(copy);
            if (!layer) {
                delete copy;
                return m_display[front];
            }
            m_layer[back] = std::shared_ptr<ILayer>(layer);
            m_display[back] = m_layer[back];
        } else {
            if (!m_display[front])
                return nullptr;
            // A container's front object is its holder, whose clone keeps the same owner, so the
            // back holder still draws this node's children.
            m_display[back] = std::shared_ptr<IDisplayObject>(m_display[front]->Clone(true));
        }
        // From here on the pages are split, so later calls return this same copy until Flip joins
        // them again.
        m_backDisplay = int32_t(back);
    }
    return m_display[size_t(m_backDisplay)];
}

void CLayerSet::SplitChildren()
{
    // Already split: the back map is the edited one and is kept as it is.
    if (m_backChildren != m_frontChildren)
        return;
    m_backChildren = 1 - m_frontChildren;
    // The map is copied, but the child nodes in it stay shared with the front page; only adding or
    // removing names is kept apart.
    m_children[size_t(m_backChildren)] = m_children[size_t(m_frontChildren)];
}

void CLayerSet::SetChild(const std::string& path, std::shared_ptr<CLayerSet> node)
{
    const CutPath cut = Cut(path);
    if (!cut.dotted) {
        // A single name is set or erased directly in this node's back map, after splitting it from
        // the front one.
        CFrameChanges::Mark();
        SplitChildren();
        Children& back = m_children[size_t(m_backChildren)];
        if (node)
            back[cut.head] = std::move(node);
        else
            back.erase(cut.head);
        return;
    }
    Children& current = m_children[size_t(m_backChildren)];
    // An existing child is entered without splitting this node's map: only that child's content
    // changes, through its own back page.
    const auto found = current.find(cut.head);
    std::shared_ptr<CLayerSet> child;
    if (found != current.end()) {
        // A name held by an empty entry or a non-leaf node blocks the path, and the call does
        // nothing.
        if (!found->second || found->second->GetKind() != KIND_CONTAINER)
            return;
        child = found->second;
    } else {
        // Removing under a path that does not exist changes nothing, so no container is made for
        // it.
        if (!node)
            return;
        // Clone is virtual, so a derived node type makes missing containers of its own type; a
        // result that is not a CLayerSet is deleted and the call does nothing.
        IDisplayObject* made = Clone(false);
        auto* container = dynamic_cast<CLayerSet*>(made);
        if (!container) {
            delete made;
            return;
        }
        child.reset(container);
        SplitChildren();
        // Indexed again rather than through current, because SplitChildren has just moved the back
        // page to the other map.
        m_children[size_t(m_backChildren)][cut.head] = child;
    }
    // "a.b.c" sets a here if needed, then passes "b.c" to a, which handles b and passes "c" on.
    child->SetChild(cut.rest, std::move(node));
}

void CLayerSet::Flip()
{
    // Only children on the back page are flipped, since they become the shown ones; children held
    // only by the old front map are released below.
    for (const auto& child : Snapshot(m_children[size_t(m_backChildren)]))
        if (child)
            child->Flip();
    if (m_frontDisplay != m_backDisplay || m_frontChildren != m_backChildren)
        CFrameChanges::Mark();
    // After a split the old front slot is emptied, so the next PrepareBackDisplay clones into it
    // again; with front 0 and back 1, both become 1.
    if (m_frontDisplay != m_backDisplay) {
        // The old front page goes; its layer is let go as well, with the resources it holds.
        m_display[size_t(m_frontDisplay)].reset();
        m_layer[size_t(m_frontDisplay)].reset();
    }
    if (m_frontChildren != m_backChildren)
        m_children[size_t(m_frontChildren)].clear();
    // Equal indices mean the two pages share each slot again until the next write splits them.
    m_frontDisplay = m_backDisplay;
    m_frontChildren = m_backChildren;
}

void CLayerSet::UpdateChildren(const CMatrix2D& world, float opacity)
{
    // A copy of the matrix too: it belongs to a holder that a handler may release.
    const CMatrix2D matrix(world);
    const bool back = m_inBackPass;
    // The map is chosen by this node's own pass flag, so a back pass stays on back pages all the
    // way down.
    const auto nodes = Snapshot(m_children[size_t(back ? m_backChildren : m_frontChildren)]);
    // Reverse iteration follows the map's order backwards: names first in descending byte order,
    // then numbers from highest to lowest, so "10" updates before "2".
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        if (!*node)
            continue;
        if (back)
            (*node)->UpdateBack(matrix, opacity);
        else
            (*node)->Update(matrix, opacity);
    }
}

void CLayerSet::DrawChildren(const CMatrix2D& world, float opacity)
{
    const CMatrix2D matrix(world);
    const bool back = m_inBackPass;
    const auto nodes = Snapshot(m_children[size_t(back ? m_backChildren : m_frontChildren)]);
    // Forward map order draws numbers from lowest to highest and then other names, so later
    // entries end up on top.
    for (const auto& node : nodes) {
        if (!node)
            continue;
        if (back)
            node->DrawBack(matrix, opacity);
        else
            node->Draw(matrix, opacity);
    }
}

void CLayerSet::CollectChildrenDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& world)
{
    // Each child applies its own transform to the container's world matrix, since false is passed
    // for matrixIsFinal.
    for (const auto& node : Snapshot(m_children[size_t(m_frontChildren)]))
        if (node)
            node->CollectDirtyRegion(out, world, false);
}

bool CLayerSet::ChildrenCoverOpaquely(const CMatrix2D& world, float opacity, const IRect& area)
{
    // The map is walked directly, without a snapshot, and the walk stops at the first child that
    // covers the whole area.
    for (const auto& child : m_children[size_t(m_frontChildren)])
        if (child.second && child.second->CoversOpaquely(world, opacity, area))
            return true;
    return false;
}

} // namespace vordane
