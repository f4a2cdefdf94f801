/*
 * Keeps a history of shown text pages in three parallel deques (each page's box and annotation,
 * the font stack in force when it began, and its script tags) plus four tween lists, and replays a
 * page's tags into a text layer on demand. AddPage records a page, and Save and Load store the
 * lists; a load whose fields are damaged or of unequal lengths changes nothing. Two views share
 * the displayed-page indices. The page view (Open, Scroll, Close) replays one page into a given
 * layer with tweens. The scroll view (UpdateSelf, DrawSelf, SetY) stacks all pages vertically and
 * keeps layers only for pages that touch the screen, and it does nothing while a page view layer
 * is held.
 */
#include "classes/common/backlog/CBackLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>

#include "classes/common/archive/CSerializer.h"

namespace vordane {

namespace {

// Ids of the back log's fields in its archive; stored data names fields by these numbers, so each
// id must keep its value.
enum : int32_t {
    FIELD_FONT_STATES = 1,
    FIELD_TAG_LISTS = 2,
    FIELD_DOWN_IN = 3,
    FIELD_DOWN_OUT = 4,
    FIELD_UP_IN = 5,
    FIELD_UP_OUT = 6,
    FIELD_PAGES = 7,
};

// Ids inside one page's record; the four coordinates give the page's box before it is placed.
enum : int32_t {
    PAGE_MIN_X = 0,
    PAGE_MIN_Y = 1,
    PAGE_MAX_X = 2,
    PAGE_MAX_Y = 3,
    PAGE_ANNOTATION = 4,
};

// Saturates rather than wraps, so 3000000000 becomes 2147483647 and -3000000000 becomes
// -2147483648.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A coordinate that is absent, unreadable or not finite becomes 0; any other value is held within
// plus or minus kCoordinateLimit, so 1e30 becomes kCoordinateLimit.
float ReadCoordinate(CSerializer* archive, int32_t id)
{
    float value = 0.0f;
    if (archive->Read(value, id) || !std::isfinite(value)) {
        return 0.0f;
    }
    return std::clamp(value, -CBackLog::kCoordinateLimit, CBackLog::kCoordinateLimit);
}

// Reads a field that may be absent: 0 absent, 1 read, -1 damaged.
template<class T>
int32_t ReadOptional(CSerializer* archive, int32_t id, T& value)
{
    // With false, a missing field is not treated as an error; the caller keeps its own value for
    // that field.
    if (archive->BeginReadField(id, false)) {
        return 0;
    }
    return archive->Read(value, id) ? -1 : 1;
}

// The three tags that change the font stack; AddPage drops them all when a page is recorded
// without its font.
bool IsFontTag(const std::string& tag)
{
    return tag == "fontinit" || tag == "font" || tag == "/font";
}

// Shifts only the vertical coordinates, turning a page's box (whose top is 0) into its place in
// the laid-out column.
CBackLog::FloatBox MovedDown(const CBackLog::FloatBox& box, float y)
{
    return CBackLog::FloatBox(FloatPoint(box.min_corner().x(), box.min_corner().y() + y),
                              FloatPoint(box.max_corner().x(), box.max_corner().y() + y));
}

} // namespace

// ---- CPage ---------------------------------------------------------------------------------------

CBackLog::CPage::CPage() : m_box(FloatPoint(0, 0), FloatPoint(0, 0)), m_placedBox(m_box), m_y(0) {}

// Defaulted here so the owned page layer's type need only be complete in this file.
CBackLog::CPage::~CPage() = default;

void CBackLog::CPage::Save(CSerializer* archive)
{
    // Field 0 is anonymous and so must come first: it is read where the data begins.
    archive->Write(m_box.min_corner().x(), PAGE_MIN_X);
    archive->Write(m_box.min_corner().y(), PAGE_MIN_Y);
    archive->Write(m_box.max_corner().x(), PAGE_MAX_X);
    archive->Write(m_box.max_corner().y(), PAGE_MAX_Y);
    archive->Write(m_annotation, PAGE_ANNOTATION);
}

// The box is placed at its stored position until LayOut runs; the annotation is replaced only when
// it reads without error.
void CBackLog::CPage::Load(CSerializer* archive)
{
    const float minX = ReadCoordinate(archive, PAGE_MIN_X);
    const float minY = ReadCoordinate(archive, PAGE_MIN_Y);
    const float maxX = ReadCoordinate(archive, PAGE_MAX_X);
    const float maxY = ReadCoordinate(archive, PAGE_MAX_Y);
    m_box = FloatBox(FloatPoint(minX, minY), FloatPoint(maxX, maxY));
    m_placedBox = m_box;
    std::string annotation;
    if (!archive->Read(annotation, PAGE_ANNOTATION)) {
        m_annotation = std::move(annotation);
    }
}

// Counts whole rows inclusively, in double so no float or int32 step overflows: a box from y 0 to
// y 29 gives 30, and the empty box (0,0)-(-1,-1) that AddPage uses for a page without text gives
// 0.
int32_t CBackLog::CPage::GetHeight() const
{
    const double height = double(m_box.max_corner().y()) - double(m_box.min_corner().y()) + 1.0;
    return height <= 0.0 ? 0 : static_cast<int32_t>(height);
}

// ---- Construction and the stored form ----------------------------------------------------------

CBackLog::CBackLog(IBackLogHost& host, const std::shared_ptr<CLinkableTextLayer>& currentMessageLayer)
    : m_host(host),
      m_marginTop(0),
      m_marginMiddle(0),
      m_marginBottom(0),
      m_firstDisplayed(-1),
      m_lastDisplayed(-1),
      m_scrollMax(0),
      m_loadDamaged(false)
{
    // The clone becomes the template from which the scroll view builds each page layer; a clone of
    // any other type is deleted, and ShowPage then shows nothing.
    if (currentMessageLayer) {
        IDisplayObject* copy = currentMessageLayer->Clone(true);
        if (auto* layer = dynamic_cast<CLinkableTextLayer*>(copy)) {
            m_templateLayer.reset(layer);
        } else {
            delete copy;
        }
    }
}

CBackLog::~CBackLog() = default;

// Every list is written each time; Load accepts any subset of these fields.
void CBackLog::Save(CSerializer* archive)
{
    archive->Write(m_pages, FIELD_PAGES);
    archive->Write(m_fontStates, FIELD_FONT_STATES);
    archive->Write(m_tagLists, FIELD_TAG_LISTS);
    archive->Write(m_downIn, FIELD_DOWN_IN);
    archive->Write(m_downOut, FIELD_DOWN_OUT);
    archive->Write(m_upIn, FIELD_UP_IN);
    archive->Write(m_upOut, FIELD_UP_OUT);
}

// Each field is read into a temporary first, so a failed or mismatched load leaves every member as
// it was and sets only m_loadDamaged.
void CBackLog::Load(CSerializer* archive)
{
    std::deque<CPage> pages;
    std::deque<FontState> fontStates;
    std::deque<TagList> tagLists;
    TweenList lists[4];
    const int32_t pagesRead = ReadOptional(archive, FIELD_PAGES, pages);
    const int32_t fontsRead = ReadOptional(archive, FIELD_FONT_STATES, fontStates);
    const int32_t tagsRead = ReadOptional(archive, FIELD_TAG_LISTS, tagLists);
    const int32_t listsRead[4] = {ReadOptional(archive, FIELD_DOWN_IN, lists[0]),
                                  ReadOptional(archive, FIELD_DOWN_OUT, lists[1]),
                                  ReadOptional(archive, FIELD_UP_IN, lists[2]),
                                  ReadOptional(archive, FIELD_UP_OUT, lists[3])};
    // -1 from ReadOptional marks a field that was present but unreadable; an absent field (0) is
    // not damage.
    bool damaged = pagesRead < 0 || fontsRead < 0 || tagsRead < 0;
    m_loadPastTweenBound = false;
    for (int i = 0; i < 4; ++i) {
        // A stranger's slot brings no longer list of character tweens than its play may make
        // (CTextLayer::kMaxTweenInfos).
        damaged = damaged || listsRead[i] < 0;
        m_loadPastTweenBound =
            m_loadPastTweenBound || (m_boundTweenLists && lists[i].size() > CTextLayer::kMaxTweenInfos);
    }
    damaged = damaged || m_loadPastTweenBound;
    // Nor a deeper stack of fonts (CFontProperty::kMaxStack) than play keeps, which is cut as play
    // cuts it.
    for (FontState& fonts : fontStates) {
        // Trims each loaded stack to the depth play allows, keeping its newest fonts.
        CFontProperty::KeepNewest(fonts);
    }
    // Page i of each list belongs together: lists of different lengths cannot be shown.
    const std::size_t pageCount = pagesRead > 0 ? pages.size() : m_pages.size();
    const std::size_t fontCount = fontsRead > 0 ? fontStates.size() : m_fontStates.size();
    const std::size_t tagCount = tagsRead > 0 ? tagLists.size() : m_tagLists.size();
    if (damaged || pageCount != fontCount || pageCount != tagCount) {
        m_loadDamaged = true;
        return;
    }
    if (pagesRead > 0) {
        // Page layers and the displayed range index the old pages, so both are dropped before the
        // pages are replaced.
        ForgetDisplayed();
        m_pages = std::move(pages);
    }
    if (fontsRead > 0) {
        m_fontStates = std::move(fontStates);
    }
    if (tagsRead > 0) {
        m_tagLists = std::move(tagLists);
    }
    TweenList* targets[4] = {&m_downIn, &m_downOut, &m_upIn, &m_upOut};
    for (int i = 0; i < 4; ++i) {
        if (listsRead[i] > 0) {
            *targets[i] = std::move(lists[i]);
        }
    }
}

// Both sides drop their page layers and displayed range first, because after the swap those
// indices would name the other log's pages; the template, margins and page view layer stay with
// each log.
void CBackLog::TakeContents(CBackLog& other)
{
    ForgetDisplayed();
    other.ForgetDisplayed();
    m_pages.swap(other.m_pages);
    m_fontStates.swap(other.m_fontStates);
    m_tagLists.swap(other.m_tagLists);
    m_downIn.swap(other.m_downIn);
    m_downOut.swap(other.m_downOut);
    m_upIn.swap(other.m_upIn);
    m_upOut.swap(other.m_upOut);
}

// Only tag lists shrink, so the three parallel lists keep equal lengths; a page can be left with
// no print tag.
void CBackLog::DropTags(const std::function<bool(const CScriptBlock&)>& refused)
{
    for (TagList& tags : m_tagLists) {
        tags.erase(std::remove_if(tags.begin(), tags.end(), refused), tags.end());
    }
}

// ---- Pages -------------------------------------------------------------------------------------

void CBackLog::AddPage(CTextLayer* layer, const FontState& startFonts, TagList blocks, bool includeFont,
                       const std::string& annotation, std::vector<CKeptCharge> charges)
{
    // A page with no print tag is not recorded at all.
    const bool hasText = std::any_of(blocks.begin(), blocks.end(),
                                     [](const CScriptBlock& block) { return block.GetTagName() == "print"; });
    if (!hasText) {
        return;
    }
    // The oldest page's three entries go together, so index i still names one page in every list.
    if (m_pages.size() > kPageLimit) {
        m_pages.pop_front();
        m_fontStates.pop_front();
        m_tagLists.pop_front();
        // The displayed range keeps naming the same pages; a range that held only the dropped
        // page is displayed no longer.
        if (m_firstDisplayed > 0) {
            --m_firstDisplayed;
        }
        if (m_lastDisplayed >= 0) {
            --m_lastDisplayed;
            // In the scroll view, a range whose last page was the dropped one is cleared; the page
            // view keeps its indices for Scroll to check.
            if (!m_displayLayer && m_lastDisplayed < 0) {
                ForgetDisplayed();
            }
        }
    }

    // The area of the text in the layer's own coordinates, its top-left corner moved to (0, 0).
    std::vector<FloatPolygon> regions;
    if (layer != nullptr) {
        // Collects the layer's drawn area as polygons under an identity matrix, i.e. in the
        // layer's own coordinates.
        layer->CollectDirtyRegion(regions, CMatrix2D(), true);
    }
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = std::numeric_limits<float>::lowest();
    for (const FloatPolygon& region : regions) {
        for (const FloatPoint& point : region.outer()) {
            minX = std::min(minX, point.x());
            minY = std::min(minY, point.y());
            maxX = std::max(maxX, point.x());
            maxY = std::max(maxY, point.y());
        }
    }
    CPage page;
    // No regions leave min above max; the page then gets the empty box whose height is 0.
    if (minX <= maxX && minY <= maxY) {
        page.m_box = FloatBox(FloatPoint(0, 0), FloatPoint(maxX - minX, maxY - minY));
    } else {
        page.m_box = FloatBox(FloatPoint(0, 0), FloatPoint(-1, -1));
    }
    page.m_placedBox = page.m_box;
    page.m_annotation = annotation;
    page.m_charges = std::move(charges);
    m_pages.push_back(std::move(page));

    TagList tags;
    FontState fonts;
    if (includeFont) {
        tags = std::move(blocks);
        // A [/font] that closes a font opened before the page needs that font in the page's state.
        std::size_t depth = 0;
        std::size_t unmatched = 0;
        for (const CScriptBlock& block : tags) {
            if (block.GetTagName() == "font") {
                ++depth;
            } else if (block.GetTagName() == "/font") {
                if (depth > 0) {
                    --depth;
                } else {
                    ++unmatched;
                }
            }
        }
        // Keeps the newest unmatched + 1 fonts of the starting stack: with 4 starting fonts and
        // unmatched 1, the two newest, so replay can pop once and still stand on the font that was
        // open.
        const std::size_t keep = std::min(startFonts.size(), unmatched + 1);
        fonts.assign(startFonts.end() - static_cast<std::ptrdiff_t>(keep), startFonts.end());
    } else {
        // Without its font the page keeps no font tags and an empty font state, so replay leaves
        // the layer's own font in place.
        for (CScriptBlock& block : blocks) {
            if (!IsFontTag(block.GetTagName())) {
                tags.push_back(std::move(block));
            }
        }
    }
    if (!annotation.empty()) {
        for (CScriptBlock& block : tags) {
            if (block.GetTagName() == "print") {
                // Each print block carries the page's annotation as well as the page itself.
                block.GetParams()["annotation"] = annotation;
            }
        }
    }
    m_fontStates.push_back(std::move(fonts));
    m_tagLists.push_back(std::move(tags));
}

void CBackLog::Clear()
{
    m_pages.clear();
    m_fontStates.clear();
    m_tagLists.clear();
    // The scroll view's page layers went with their pages; it lays out afresh when pages come.
    // An open page view is told at its next step that it cannot go on.
    if (!m_displayLayer) {
        m_firstDisplayed = -1;
        m_lastDisplayed = -1;
    }
}

// Chooses the scroll direction's list (up or down) and the phase (out for the page leaving, in for
// the page arriving).
CBackLog::TweenList& CBackLog::GetTweenList(bool up, bool out)
{
    if (up) {
        return out ? m_upOut : m_upIn;
    }
    return out ? m_downOut : m_downIn;
}

// Only the template changes; page layers cloned before this call keep the charset they were cloned
// with.
void CBackLog::SetCharset(int32_t kind)
{
    if (m_templateLayer) {
        m_templateLayer->SetCharset(kind);
    }
}

// ---- Replaying a page --------------------------------------------------------------------------

void CBackLog::ReplayPage(const std::shared_ptr<CLinkableTextLayer>& layer, const FontState& fonts,
                          const TagList& tags, bool scrollView)
{
    if (!layer) {
        return;
    }
    // A copy, since replay pushes and pops while walking the tags; in the scroll view every font's
    // top is zeroed, including fonts opened later.
    FontState stack = fonts;
    if (scrollView) {
        for (CFontProperty& font : stack) {
            font.top = 0;
        }
    }
    if (!stack.empty()) {
        // The newest font of the recorded stack is the one in force where the page began.
        layer->GetProperty() = stack.back();
    }
    bool inRuby = false;
    std::string rubyBody;
    std::string rubyText;
    const std::weak_ptr<CLinkableTextLayer> weakLayer = layer;
    for (const CScriptBlock& block : tags) {
        const std::string& tag = block.GetTagName();
        const CScriptBlock::ParamMap& params = block.GetParams();
        const auto param = [&params](const char* name) {
            const auto found = params.find(name);
            return found != params.end() ? found->second : std::string();
        };
        if (tag == "print") {
            // Text between [ruby] and [/ruby] is gathered and printed at the close as one AddText
            // with its ruby text; a ruby never closed is not printed.
            if (inRuby) {
                rubyBody += param("data");
            } else {
                const std::string data = param("data");
                layer->Print(data.c_str());
            }
        } else if (tag == "rt") {
            layer->NewLine();
        } else if (tag == "font") {
            CFontProperty font(layer->GetProperty());
            font.ApplyAttributes(params);
            if (scrollView) {
                font.top = 0;
            }
            const auto excluded = params.find("exclude_backlog");
            // A font marked exclude_backlog is still pushed, so its [/font] pops in step, but the
            // layer keeps its current font.
            if (excluded == params.end() || excluded->second.empty() || excluded->second == "0") {
                layer->GetProperty() = font;
            }
            stack.push_back(font);
        } else if (tag == "fontinit") {
            // One recorded without its font (older saves) leaves the page in the font it has.
            CFontProperty font;
            if (!CFontProperty::TryGetKeptFont(params, font)) {
                if (scrollView) {
                    font.top = 0;
                }
                layer->GetProperty() = font;
                stack.assign(1, font);
            }
        } else if (tag == "/font" || tag == "/voice") {
            if (tag == "/voice") {
                layer->EndLink();
            }
            // The bottom font is never popped, so a stray close tag leaves the page's starting
            // font in force.
            if (stack.size() > 1) {
                stack.pop_back();
                layer->GetProperty() = stack.back();
            }
        } else if (tag == "ruby") {
            // A nested [ruby] is ignored and the first one's text and body stand.
            if (!inRuby) {
                inRuby = true;
                rubyBody.clear();
                rubyText = param("text");
            }
        } else if (tag == "/ruby") {
            if (inRuby) {
                inRuby = false;
                layer->AddText(rubyBody, rubyText);
            }
        } else if (tag == "voice") {
            CFontProperty font(layer->GetProperty());
            font.ApplyAttributes(params);
            layer->GetProperty() = font;
            stack.push_back(font);
            // The link may outlive this back log (a load replaces it); the host outlives both.
            IBackLogHost* host = &m_host;
            // The link captures a copy of the block, the host by pointer and the layer weakly, so
            // the layer does not keep itself alive through its own links.
            const CScriptBlock voice = block;
            layer->BeginLink([host, voice, weakLayer]() { PlayVoiceIn(*host, voice, weakLayer); });
        }
    }
    // The replayed page stands complete, laid out anew with its final values.
    layer->ResetTweens();
}

void CBackLog::PlayVoice(const CScriptBlock& voice, const std::weak_ptr<CLinkableTextLayer>& layer)
{
    PlayVoiceIn(m_host, voice, layer);
}

// Needs no back log, so a link can run it after the log that made it is gone.
void CBackLog::PlayVoiceIn(IBackLogHost& host, const CScriptBlock& voice, const std::weak_ptr<CLinkableTextLayer>& layer)
{
    host.PlayVoice(voice);
    // A click on a link switches every link off; the voices stay at hand.
    if (const std::shared_ptr<CLinkableTextLayer> shown = layer.lock()) {
        shown->EnableLinks();
    }
}

// ---- Page view ---------------------------------------------------------------------------------

bool CBackLog::Open(const std::shared_ptr<CLinkableTextLayer>& displayLayer)
{
    // True means there is nothing to open; false means the newest page is now shown in
    // displayLayer with the down-in tweens.
    if (!displayLayer || m_pages.empty()) {
        return true;
    }
    m_displayLayer = displayLayer;
    m_firstDisplayed = static_cast<int32_t>(m_pages.size()) - 1;
    const std::size_t shown = static_cast<std::size_t>(m_firstDisplayed);
    ReplayPage(m_displayLayer, m_fontStates[shown], m_tagLists[shown], false);
    m_displayLayer->StartTweens(m_downIn, true);
    return false;
}

// Returns true when the page view should end: no view is open, the pages were cleared, or a step
// newer was asked at the newest page. A step older at the oldest page stays and returns false.
bool CBackLog::Scroll(bool older, bool newer)
{
    if (!m_displayLayer) {
        return true;
    }
    const int32_t count = static_cast<int32_t>(m_pages.size());
    // The pages were cleared under the open view: there is nothing to step to.
    if (m_firstDisplayed < 0 || m_firstDisplayed >= count) {
        return true;
    }
    if (older) {
        if (m_firstDisplayed == 0) {
            return false;
        }
        // The leaving page plays its out tweens, then the next page is replayed and plays the
        // matching in tweens; older steps use the down lists, newer steps the up lists.
        m_displayLayer->Clear(m_downOut);
        --m_firstDisplayed;
        const std::size_t shown = static_cast<std::size_t>(m_firstDisplayed);
        ReplayPage(m_displayLayer, m_fontStates[shown], m_tagLists[shown], false);
        m_displayLayer->StartTweens(m_downIn, true);
        return false;
    }
    if (newer) {
        if (m_firstDisplayed >= count - 1) {
            return true;
        }
        m_displayLayer->Clear(m_upOut);
        ++m_firstDisplayed;
        const std::size_t shown = static_cast<std::size_t>(m_firstDisplayed);
        ReplayPage(m_displayLayer, m_fontStates[shown], m_tagLists[shown], false);
        m_displayLayer->StartTweens(m_upIn, true);
    }
    return false;
}

// Closing the page view keeps the scroll view's laid-out state; closing the scroll view drops its
// page layers and scroll range.
void CBackLog::Close()
{
    if (m_displayLayer) {
        m_displayLayer->Clear(m_upOut);
        m_displayLayer.reset();
        m_firstDisplayed = -1;
        return;
    }
    ForgetDisplayed();
    m_scrollMax = 0;
}

// True when there are no pages; otherwise both views are dropped and the next UpdateSelf lays the
// scroll view out afresh.
bool CBackLog::ResetView()
{
    if (m_pages.empty()) {
        return true;
    }
    ForgetDisplayed();
    m_scrollMax = 0;
    m_displayLayer.reset();
    return false;
}

// ---- Scroll view -------------------------------------------------------------------------------

void CBackLog::ForgetDisplayed()
{
    for (CPage& page : m_pages) {
        page.m_layer.reset();
    }
    m_firstDisplayed = -1;
    m_lastDisplayed = -1;
}

// -1 for both means nothing is displayed; any other pair must be an ordered range inside the
// current pages.
bool CBackLog::IsDisplayedRangeValid() const
{
    if (m_firstDisplayed == -1 && m_lastDisplayed == -1) {
        return true;
    }
    return m_firstDisplayed >= 0 && m_firstDisplayed <= m_lastDisplayed
           && static_cast<std::size_t>(m_lastDisplayed) < m_pages.size();
}

// Stacks the pages top to bottom and returns the total height: with top margin 10, middle margin 5
// and heights 30 and 20, pages sit at 10 and 45, and the result is 70 plus the bottom margin,
// since the middle margin also follows the last page.
int64_t CBackLog::LayOut()
{
    int64_t y = m_marginTop;
    for (CPage& page : m_pages) {
        page.m_y = ClampToInt32(y);
        page.m_placedBox = MovedDown(page.m_box, static_cast<float>(page.m_y));
        y += int64_t(page.GetHeight()) + m_marginMiddle;
    }
    return y + m_marginBottom;
}

// Builds a page's layer only once, from the template, replayed in scroll view form at the page's
// laid-out y.
void CBackLog::ShowPage(std::size_t index)
{
    CPage& page = m_pages[index];
    if (page.m_layer || !m_templateLayer) {
        return;
    }
    IDisplayObject* copy = m_templateLayer->Clone(true);
    auto* layer = dynamic_cast<CLinkableTextLayer*>(copy);
    if (layer == nullptr) {
        delete copy;
        return;
    }
    page.m_layer.reset(layer);
    ReplayPage(page.m_layer, m_fontStates[index], m_tagLists[index], true);
    page.m_layer->SetY(page.m_y);
}

void CBackLog::HidePage(std::size_t index)
{
    m_pages[index].m_layer.reset();
}

// With nothing displayed, the newest page is shown and the column is moved so its bottom meets the
// view's bottom. Then the displayed range shrinks from both ends past pages that miss the view and
// grows over neighbours that touch it.
void CBackLog::UpdateSelf(const CMatrix2D& world, float opacity, int32_t)
{
    // The page view uses the displayed range for its own page.
    if (m_displayLayer) {
        return;
    }
    const CRect area = m_host.GetScreenArea();
    if (area.GetWidth() <= 0 || area.GetHeight() <= 0) {
        return;
    }
    // The screen in the back log's own coordinates.
    FloatPolygon view = TransformRectToPolygon(area, CMatrix2D(world, true));
    boost::geometry::correct(view);
    if (!IsDisplayedRangeValid()) {
        ForgetDisplayed();
    }
    const int32_t count = static_cast<int32_t>(m_pages.size());
    if (m_firstDisplayed < 0) {
        if (count == 0) {
            return;
        }
        m_firstDisplayed = count - 1;
        m_lastDisplayed = count - 1;
        const int64_t contentHeight = LayOut();
        ShowPage(static_cast<std::size_t>(m_lastDisplayed));
        double top = view.outer().empty() ? 0.0 : double(view.outer().front().y());
        double bottom = top;
        for (const FloatPoint& point : view.outer()) {
            top = std::min(top, double(point.y()));
            bottom = std::max(bottom, double(point.y()));
        }
        const double viewHeight = bottom - top + 1.0;
        // With a view 600 high and content 1000 high, m_scrollMax is -400 and SetY moves the log
        // up by 400; content that fits gives 0 or more and no move.
        m_scrollMax = ClampToInt32(static_cast<int64_t>(std::trunc(viewHeight - double(contentHeight))));
        SetY(m_scrollMax);
        // The view was taken before SetY moved the log, so it is shifted by the same amount:
        // 0..599 becomes 400..999.
        for (FloatPoint& point : view.outer()) {
            point.y(point.y() - static_cast<float>(m_scrollMax));
        }
    }

    const auto seen = [this, &view](int32_t index) {
        return boost::geometry::intersects(m_pages[static_cast<std::size_t>(index)].m_placedBox, view);
    };
    int32_t first = m_firstDisplayed;
    // At least one page is always left in the range, since both loops stop when first reaches
    // last.
    while (first < m_lastDisplayed && !seen(first)) {
        HidePage(static_cast<std::size_t>(first++));
    }
    int32_t last = m_lastDisplayed;
    while (last > first && !seen(last)) {
        HidePage(static_cast<std::size_t>(last--));
    }
    // When the one page left does not touch the view, the first page that does becomes the range
    // and the old page's layer is dropped; when none touch it, the range stays.
    if (first == last && !seen(first)) {
        for (int32_t index = 0; index < count; ++index) {
            if (seen(index)) {
                HidePage(static_cast<std::size_t>(first));
                first = index;
                last = index;
                break;
            }
        }
    }
    while (first > 0 && seen(first - 1)) {
        --first;
    }
    while (last + 1 < count && seen(last + 1)) {
        ++last;
    }
    m_firstDisplayed = first;
    m_lastDisplayed = last;
    // Held aside: a link clicked during these updates may run tags that change the pages.
    std::vector<std::shared_ptr<CLinkableTextLayer>> shown;
    for (int32_t index = first; index <= last; ++index) {
        ShowPage(static_cast<std::size_t>(index));
        if (m_pages[static_cast<std::size_t>(index)].m_layer) {
            shown.push_back(m_pages[static_cast<std::size_t>(index)].m_layer);
        }
    }
    // Each shown page layer is updated with the log's own world matrix; the layers carry their own
    // y.
    const CMatrix2D matrix(world);
    for (const auto& layer : shown) {
        layer->Update(matrix, opacity);
    }
}

void CBackLog::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    // Draws only in the scroll view and only a displayed range that still fits the current pages.
    if (m_displayLayer || m_firstDisplayed < 0 || m_lastDisplayed < 0 || !IsDisplayedRangeValid()) {
        return;
    }
    std::vector<std::shared_ptr<CLinkableTextLayer>> shown;
    for (int32_t index = m_firstDisplayed; index <= m_lastDisplayed; ++index) {
        if (m_pages[static_cast<std::size_t>(index)].m_layer) {
            shown.push_back(m_pages[static_cast<std::size_t>(index)].m_layer);
        }
    }
    const CMatrix2D matrix(world);
    for (const auto& layer : shown) {
        layer->Draw(matrix, opacity);
    }
}

// Content that fits the view never scrolls. Otherwise the position is held between m_scrollMax and
// 0: with m_scrollMax -400, SetY(-500) gives -400 and SetY(50) gives 0.
void CBackLog::SetY(int32_t y)
{
    if (m_scrollMax >= 0) {
        return;
    }
    CDisplayObject::SetY(y < GetY() ? std::max(y, m_scrollMax) : std::min(y, 0));
}

} // namespace vordane
