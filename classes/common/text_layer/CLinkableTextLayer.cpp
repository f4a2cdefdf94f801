/*
 * Text layer whose characters can be grouped into clickable links. While a link is open, each
 * character the layer creates gets an invisible additive highlight layer that carries its mouse
 * events, and AddBlock appends those characters to the newest COneLink. Each frame UpdateSelf runs
 * every link's Update, which gathers the click and hover flags its characters set, starts or ends
 * their glow when the hover changes, and on a click disables every link before running the
 * callback. Clone, Clear and DropBlock keep the links' raw character pointers in step with the
 * characters the layer owns, and m_linkGeneration tells a running update that its links were
 * replaced.
 */
#include "classes/common/text_layer/CLinkableTextLayer.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "classes/common/text_layer/TextLayerMath.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"

namespace vordane {

namespace {

// The highest alpha the glow reaches, and the time of one pass from dark to that peak.
const int32_t kHighlightPeak = 128;
const int32_t kHighlightMilliseconds = 500;

} // namespace

// ---- link characters ----

CLinkableTextLayer::CLinkableOneChar::CLinkableOneChar()
    : m_clicked(false), m_hovered(false), m_highlightTween(0)
{
}

CLinkableTextLayer::CLinkableOneChar::CLinkableOneChar(CLinkableTextLayer* layer, uint16_t code, bool isRuby)
    : COneChar(layer, code, isRuby), m_clicked(false), m_hovered(false), m_highlightTween(0)
{
    // Only a character made while a link is open, with both factories present, gets a highlight;
    // any other is a plain character that never raises link events.
    if (!layer->m_linkOpen || !layer->m_surfaceFactory || !layer->m_layerFactory)
        return;
    const CProperty& p = layer->m_property;
    // Box height: a ruby character covers rubysize with spacetop, a body character size with
    // spacemiddle and spacebottom, combined by WrapAdd.
    const int32_t height = isRuby ? WrapAdd(p.rubysize, p.spacetop)
                                  : WrapAdd(WrapAdd(p.size, p.spacemiddle), p.spacebottom);
    // A character without a glyph has nothing to hit; no empty highlight is made for it.
    if (m_advance <= 0 || height <= 0)
        return;
    std::shared_ptr<ISurface> image = layer->m_surfaceFactory->Create();
    // A nonzero result from Init is treated as failure, and the character then stays without a
    // highlight.
    if (!image || image->Init(m_advance, height, ISurface::PIXEL_BITS_32, 0))
        return;
    image->Lock();
    // Solid white drawn additively shows nothing at alpha 0; once the tween raises alpha it
    // brightens the glyph beneath.
    image->Fill(0xFFFFFFFF);
    image->Unlock();
    std::shared_ptr<ILayer> highlight = layer->m_layerFactory->Create();
    if (!highlight)
        return;
    highlight->SetImage(image);
    highlight->SetY(isRuby ? WrapSub(0, p.spacetop) : WrapSub(0, p.spacemiddle));
    highlight->SetAlpha(0);
    highlight->SetLayerMode(IDisplayObject::LAYERMODE_ADD);
    m_highlight = std::move(highlight);
    // Handlers are attached last, only once the highlight exists.
    EnableEvents();
}

CLinkableTextLayer::CLinkableOneChar::~CLinkableOneChar()
{
    // The glow tween holds its own reference to the highlight, so it is stopped here rather than
    // left running.
    if (m_highlightTween != 0)
        StopTween(m_highlightTween);
    // The highlight may outlive this character inside a stopped tween; it must not call back.
    RemoveHandlers();
}

IDisplayObject* CLinkableTextLayer::CLinkableOneChar::Clone(bool copyState)
{
    // Without copyState the copy is a bare character with no highlight and no part in any link.
    CLinkableOneChar* copy = new CLinkableOneChar();
    if (!copyState)
        return copy;
    CopyCharTo(*copy);
    // m_highlightTween is not copied: the copy starts with no running glow, which matches the
    // alpha reset below.
    copy->m_clicked = m_clicked;
    copy->m_hovered = m_hovered;
    if (m_highlight) {
        IDisplayObject* made = m_highlight->Clone(true);
        // The clone is kept only if it is an ILayer; otherwise it is deleted and the copy has no
        // highlight.
        if (ILayer* layer = dynamic_cast<ILayer*>(made)) {
            copy->m_highlight.reset(layer);
            // The copied handlers still point at this character: bind them to the copy. The
            // glow starts again from dark when the copy's link sees the hover.
            const bool enabled = static_cast<bool>(m_highlight->GetEventHandler(ILayer::EVENT_CLICK));
            copy->m_highlight->SetAlpha(0);
            // A source whose handlers were removed by DisableEvents stays deaf in the copy.
            if (enabled)
                copy->EnableEvents();
            else
                copy->RemoveHandlers();
        } else {
            delete made;
        }
    }
    return copy;
}

void CLinkableTextLayer::CLinkableOneChar::UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    // The glyph is updated first, then the highlight with the same transform and opacity.
    COneChar::UpdateSelf(world, opacity, dirtyFlags);
    // The highlight tests the mouse here and raises the character's events.
    if (m_highlight)
        m_highlight->Update(world, opacity);
}

void CLinkableTextLayer::CLinkableOneChar::DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    COneChar::DrawSelf(world, opacity, dirtyFlags);
    // Drawn after the glyph, so the additive box lies on top of it.
    if (m_highlight)
        m_highlight->Draw(world, opacity);
}

void CLinkableTextLayer::CLinkableOneChar::EnableEvents()
{
    if (!m_highlight)
        return;
    // The handlers capture a raw this; RemoveHandlers, run by the destructor and by DisableEvents,
    // is what keeps them from outliving the character.
    m_highlight->SetEventHandler(ILayer::EVENT_CLICK, [this] { OnClick(); });
    m_highlight->SetEventHandler(ILayer::EVENT_ROLLOVER, [this] { OnRollOver(); });
    m_highlight->SetEventHandler(ILayer::EVENT_ROLLOUT, [this] { OnRollOut(); });
}

void CLinkableTextLayer::CLinkableOneChar::RemoveHandlers()
{
    if (!m_highlight)
        return;
    // An empty EventHandler detaches the event; Clone tells an enabled source from a disabled one
    // by whether the click handler is present.
    m_highlight->SetEventHandler(ILayer::EVENT_CLICK, ILayer::EventHandler());
    m_highlight->SetEventHandler(ILayer::EVENT_ROLLOVER, ILayer::EventHandler());
    m_highlight->SetEventHandler(ILayer::EVENT_ROLLOUT, ILayer::EventHandler());
}

void CLinkableTextLayer::CLinkableOneChar::DisableEvents()
{
    // Clearing both flags keeps a click or hover seen before the disable from reaching
    // COneLink::Update; this runs on every linked character when any link is clicked and when the
    // layer is cloned.
    m_clicked = false;
    m_hovered = false;
    if (m_highlightTween != 0)
        StopTween(m_highlightTween);
    if (m_highlight) {
        m_highlight->SetAlpha(0);
        RemoveHandlers();
    }
}

void CLinkableTextLayer::CLinkableOneChar::StartHighlight()
{
    // One glow tween per character: the old one is stopped before a new one is registered.
    if (m_highlightTween != 0)
        StopTween(m_highlightTween);
    if (!m_highlight)
        return;
    // The setter holds its own shared_ptr, so the highlight lives as long as the tween that sets
    // its alpha.
    std::shared_ptr<ILayer> highlight = m_highlight;
    // Alpha runs linearly from 0 to kHighlightPeak over kHighlightMilliseconds; EndHighlight later
    // changes the yoyo count given here.
    TTween<int>* tween = new TTween<int>([highlight](int alpha) { highlight->SetAlpha(alpha); }, 0, kHighlightPeak,
                                         kHighlightMilliseconds, 0);
    tween->SetEase(EASE_LINEAR);
    tween->SetYoyo(-1);
    m_highlightTween = RegisterTween(tween);
}

void CLinkableTextLayer::CLinkableOneChar::EndHighlight()
{
    // m_highlightTween may be 0 or already ended; when GetTween yields no TTween<int> there is
    // nothing to end.
    TTween<int>* tween = dynamic_cast<TTween<int>*>(GetTween(m_highlightTween));
    if (!tween)
        return;
    // Up to the peak and back, or only back: either way the glow ends dark.
    tween->SetYoyo(tween->IsReversed() ? 0 : 1);
}

void CLinkableTextLayer::CLinkableOneChar::OnClick()
{
    // Only flags are set here; COneLink::Update reads them once per frame and acts on them.
    m_clicked = true;
}

void CLinkableTextLayer::CLinkableOneChar::OnRollOver()
{
    // Stays set until rollout, whereas Update consumes the click flag every frame.
    m_hovered = true;
}

void CLinkableTextLayer::CLinkableOneChar::OnRollOut()
{
    m_hovered = false;
}

// ---- links ----

CLinkableTextLayer::COneLink::COneLink(CLinkableTextLayer* layer, Callback callback)
    : m_layer(layer), m_callback(std::move(callback)), m_hover(false)
{
}

CLinkableTextLayer::COneLink::~COneLink() = default;

void CLinkableTextLayer::COneLink::Update()
{
    // A hover or click on any one character counts for the whole link, so the glow belongs to the
    // link rather than to a single character.
    bool clicked = false;
    bool hovered = false;
    for (CLinkableOneChar* c : m_chars) {
        clicked = clicked || c->m_clicked;
        hovered = hovered || c->m_hovered;
        c->m_clicked = false;
    }
    if (clicked) {
        // Every link of the layer goes deaf first, clearing every character's click flag, so links
        // updated later in the same frame see no click and only one callback runs.
        m_layer->DisableLinks();
        m_hover = false;
        // A copy: the callback may release this link's page.
        const Callback callback = m_callback;
        if (callback)
            callback();
        // Nothing of this link is touched after the callback.
        return;
    }
    // The highlights change only on an edge: they start when the link is first hovered and end
    // when no character of it is hovered.
    if (!m_hover && hovered) {
        for (CLinkableOneChar* c : m_chars)
            c->StartHighlight();
        m_hover = true;
    } else if (m_hover && !hovered) {
        for (CLinkableOneChar* c : m_chars)
            c->EndHighlight();
        m_hover = false;
    }
}

// ---- the layer ----

CLinkableTextLayer::CLinkableTextLayer(std::shared_ptr<CFontRenderer> fontRenderer,
                                       std::shared_ptr<ILayerFactory> layerFactory,
                                       std::shared_ptr<ISurfaceFactory> surfaceFactory)
    : CTextLayer(std::move(fontRenderer), std::move(layerFactory)),
      m_surfaceFactory(std::move(surfaceFactory)),
      m_linkEnabled(true),
      m_linkOpen(false),
      m_linkGeneration(0)
{
}

CLinkableTextLayer::~CLinkableTextLayer()
{
    m_links.clear();
}

namespace {

typedef std::unordered_map<const CTextLayer::COneChar*, CTextLayer::COneChar*> CharMap;

void MapChars(const std::vector<std::unique_ptr<CTextLayer::COneChar>>& source,
              const std::vector<std::unique_ptr<CTextLayer::COneChar>>& copy, CharMap& map)
{
    // Pairs characters by index, up to the shorter list, so the copy must mirror the source's
    // structure.
    for (size_t i = 0; i < source.size() && i < copy.size(); ++i)
        map[source[i].get()] = copy[i].get();
}

void MapBlocks(const std::vector<std::unique_ptr<CTextLayer::COneBlock>>& source,
               const std::vector<std::unique_ptr<CTextLayer::COneBlock>>& copy, CharMap& map)
{
    for (size_t i = 0; i < source.size() && i < copy.size(); ++i) {
        // Both body and ruby characters are mapped, as both can belong to a link.
        MapChars(source[i]->GetBodyChars(), copy[i]->GetBodyChars(), map);
        MapChars(source[i]->GetRubyChars(), copy[i]->GetRubyChars(), map);
    }
}

void MapLines(const std::vector<std::unique_ptr<CTextLayer::COneLine>>& source,
              const std::vector<std::unique_ptr<CTextLayer::COneLine>>& copy, CharMap& map)
{
    for (size_t i = 0; i < source.size() && i < copy.size(); ++i)
        MapBlocks(source[i]->GetBlocks(), copy[i]->GetBlocks(), map);
}

} // namespace

IDisplayObject* CLinkableTextLayer::Clone(bool copyState)
{
    // Built with the same font renderer and factories the source uses.
    CLinkableTextLayer* copy = new CLinkableTextLayer(m_fontRenderer, m_layerFactory, m_surfaceFactory);
    if (!copyState)
        return copy;
    CopyLayerTo(*copy);
    copy->m_linkEnabled = m_linkEnabled;
    copy->m_linkOpen = m_linkOpen;

    // The links are rebuilt over the copy's own characters, so they keep working when the
    // source is released.
    CharMap map;
    // Every place a linked character can live in: lines, fading lines and carried-over blocks.
    MapLines(m_lines, copy->m_lines, map);
    MapLines(m_fadingLines, copy->m_fadingLines, map);
    MapBlocks(m_carriedOver, copy->m_carriedOver, map);
    for (const auto& link : m_links) {
        // The rebuilt link shares the callback but belongs to the copy; characters with no
        // counterpart, or whose counterpart is not linkable, are left out.
        auto rebuilt = std::make_shared<COneLink>(copy, link->m_callback);
        for (CLinkableOneChar* c : link->m_chars) {
            const auto found = map.find(c);
            if (found == map.end())
                continue;
            if (auto* mapped = dynamic_cast<CLinkableOneChar*>(found->second))
                rebuilt->m_chars.push_back(mapped);
        }
        copy->m_links.push_back(std::move(rebuilt));
    }

    // The source keeps its page but no links: its highlights go dark and deaf.
    for (const auto& link : m_links) {
        for (CLinkableOneChar* c : link->m_chars)
            c->DisableEvents();
    }
    m_links.clear();
    m_linkOpen = false;
    // The bump stops an UpdateSelf loop of this layer whose callback cloned it.
    ++m_linkGeneration;
    return copy;
}

void CLinkableTextLayer::UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    CTextLayer::UpdateSelf(world, opacity, dirtyFlags);
    const uint32_t generation = m_linkGeneration;
    // The copied list keeps each link alive while a callback clears m_links; the generation check
    // then ends the loop, as the remaining links are gone.
    const std::vector<std::shared_ptr<COneLink>> links(m_links);
    for (const auto& link : links) {
        link->Update();
        // A callback that ended the page took these links with it.
        if (generation != m_linkGeneration)
            break;
    }
}

bool CLinkableTextLayer::AddBlock(COneBlock* block)
{
    // Only when the base returns false are the block's characters added to a link.
    if (CTextLayer::AddBlock(block))
        return true;
    // Only the newest link collects, and only while open; body and ruby characters both join, and
    // those that are not linkable are skipped.
    if (m_linkOpen && !m_links.empty()) {
        COneLink& link = *m_links.back();
        for (const auto& c : block->GetBodyChars()) {
            if (auto* linkable = dynamic_cast<CLinkableOneChar*>(c.get()))
                link.m_chars.push_back(linkable);
        }
        for (const auto& c : block->GetRubyChars()) {
            if (auto* linkable = dynamic_cast<CLinkableOneChar*>(c.get()))
                link.m_chars.push_back(linkable);
        }
    }
    return false;
}

void CLinkableTextLayer::DropBlock(std::unique_ptr<COneBlock> block)
{
    // The pointers are gathered and removed from every link before the block goes to the base, so
    // no link keeps a character that is about to be released.
    std::unordered_set<const COneChar*> gone;
    for (const auto& c : block->GetBodyChars())
        gone.insert(c.get());
    for (const auto& c : block->GetRubyChars())
        gone.insert(c.get());
    for (const auto& link : m_links) {
        std::vector<CLinkableOneChar*>& chars = link->m_chars;
        chars.erase(std::remove_if(chars.begin(), chars.end(),
                                   [&gone](const CLinkableOneChar* c) { return gone.count(c) != 0; }),
                    chars.end());
    }
    CTextLayer::DropBlock(std::move(block));
}

void CLinkableTextLayer::Clear(const std::vector<CTweenInfo>& outTweens)
{
    CTextLayer::Clear(outTweens);
    // The links go with the characters, and the generation bump stops any update loop in progress.
    m_links.clear();
    m_linkOpen = false;
    ++m_linkGeneration;
}

void CLinkableTextLayer::Clear()
{
    Clear(std::vector<CTweenInfo>());
}

CTextLayer::COneChar* CLinkableTextLayer::CreateChar(uint16_t code, bool isRuby)
{
    // Every character this layer makes is linkable; whether it gets a highlight depends on
    // m_linkOpen at this moment.
    return new CLinkableOneChar(this, code, isRuby);
}

void CLinkableTextLayer::Layout()
{
    // Layout closes an open link, so later text joins no link until BeginLink is called again.
    if (m_linkOpen)
        EndLink();
    CTextLayer::Layout();
}

bool CLinkableTextLayer::IsLinkEnabled() const
{
    return m_linkEnabled;
}

void CLinkableTextLayer::SetLinkEnabled(bool enabled)
{
    // Only stored here; Clone copies it.
    m_linkEnabled = enabled;
}

void CLinkableTextLayer::BeginLink(Callback callback)
{
    // Links never nest: a new one closes the previous one, which keeps its characters and goes on
    // working.
    if (m_linkOpen)
        EndLink();
    m_links.push_back(std::make_shared<COneLink>(this, std::move(callback)));
    m_linkOpen = true;
}

void CLinkableTextLayer::EndLink()
{
    // The link stays in m_links and keeps reacting; it only stops collecting new characters.
    m_linkOpen = false;
}

void CLinkableTextLayer::EnableLinks()
{
    // Reattaches handlers to every linked character after DisableLinks; flags and glow start from
    // the reset that DisableEvents left.
    for (const auto& link : m_links) {
        for (CLinkableOneChar* c : link->m_chars)
            c->EnableEvents();
    }
}

void CLinkableTextLayer::DisableLinks()
{
    // A clicked link calls this before its callback runs.
    for (const auto& link : m_links) {
        for (CLinkableOneChar* c : link->m_chars)
            c->DisableEvents();
    }
}

} // namespace vordane
