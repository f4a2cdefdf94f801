// The character tween and back-log tags of CVordane ([scetween], [scein], [sceout],
// [writebacklog], [backloglayer]), the pages [rp] hands to the back log, and the back log's page
// view that the player opens, steps through and closes.
#include <string>
#include <utility>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

typedef CTextLayer::CTweenInfo CTweenInfo;

// The two halves of the warning logged when a guest's list is full; the limit number is printed
// between them.
const char* const kTooManyTweens[2] = {"文字トゥイーンは一つのリストに", "個までのため、これ以上は追加しません。"};

// The animated property by name; the "entire" names move each block as a whole.
bool ParseTweenParam(const std::string& name, CTweenInfo& info)
{
    // The index is cast to CTweenInfo::PARAM, so this order must follow that enum's first six
    // values.
    static const char* const kNames[] = {"left", "top", "alpha", "xscale", "yscale", "rotate"};
    // "entirealpha" sets entire and matches "alpha" at index 2; an unknown name returns false and
    // leaves info untouched.
    const bool entire = name.compare(0, 6, "entire") == 0;
    const std::string base = entire ? name.substr(6) : name;
    for (int32_t i = 0; i < 6; ++i) {
        if (base == kNames[i]) {
            info.param = static_cast<CTweenInfo::PARAM>(i);
            info.entire = entire;
            return true;
        }
    }
    return false;
}

// "none" 0, then the in, out and in-out forms of each curve; -1 for any other name.
int32_t EaseNumber(const std::string& name)
{
    static const char* const kCurves[] = {"quad", "cubic", "quart", "quint", "expo",
                                          "circ", "sine",  "back",  "elastic", "bounce"};
    if (name == "none") {
        return 0;
    }
    static const char* const kForms[] = {"easein_", "easeout_", "easeinout_"};
    // The code is 1 + 3 * curve + form: "easeout_cubic" is curve 1, form 1, so 5;
    // "easeinout_bounce" gives 30, the highest.
    for (int32_t curve = 0; curve < 10; ++curve) {
        for (int32_t form = 0; form < 3; ++form) {
            if (name == std::string(kForms[form]) + kCurves[curve]) {
                return 1 + 3 * curve + form;
            }
        }
    }
    return -1;
}

// A setting of [backloglayer]: on when its value is neither empty nor "0".
bool IsSet(const CScriptBlock& block, const char* name)
{
    const std::string value = Param(block, name);
    // Any other text counts as on, "false" and "00" included.
    return !value.empty() && value != "0";
}

} // namespace

// ---- Character tweens ----------------------------------------------------------------------

int32_t CVordane::PercentToFixed(int32_t percent)
{
    // Character tweens scale as fonts do.
    return CFontProperty::PercentToFixed(percent);
}

// Picks a list by type, then clears it for mode init or appends one tween for mode add; an unknown
// type or mode changes nothing.
void CVordane::TagSceTween(CScriptBlock& block, bool)
{
    const std::string type = Param(block, "type");
    std::vector<CTweenInfo>* list = nullptr;
    bool in = false;
    if (type == "in" || type == "out") {
        // The in and out lists are kept per message layer; operator[] makes an empty list the
        // first time a layer name appears.
        list = &(type == "in" ? m_inTweens : m_outTweens)[m_messageLayerName];
        in = type == "in";
    } else if (type == "show" || type == "hide") {
        list = &(type == "show" ? m_showTweens : m_hideTweens)[m_messageLayerName];
        in = type == "show";
    } else if (type == "backlog_down_in" || type == "backlog_down_out" || type == "backlog_up_in"
               || type == "backlog_up_out") {
        // The back log's lists are chosen by direction and by whether they are outgoing, so
        // "backlog_up_out" asks for the up, out list.
        const bool up = type.compare(0, 10, "backlog_up") == 0;
        in = type.compare(type.size() - 3, 3, "_in") == 0;
        list = &m_backLog->GetTweenList(up, !in);
    }
    if (list == nullptr) {
        return;
    }
    const std::string mode = Param(block, "mode");
    if (mode == "init") {
        list->clear();
        return;
    }
    if (mode != "add") {
        return;
    }
    CTweenInfo info;
    // A false return is ignored: an unknown param keeps info's default param.
    ParseTweenParam(Param(block, "param"), info);
    const int32_t ease = EaseNumber(Param(block, "ease"));
    // An unknown ease name, -1, leaves the default ease.
    if (ease >= 0) {
        info.ease = ease;
    }
    info.diff = IntParam(block, "diff");
    // Scales are written as percentages.
    if (info.param == CTweenInfo::PARAM_XSCALE || info.param == CTweenInfo::PARAM_YSCALE) {
        // "diff=150" on a scale becomes the fixed-point value PercentToFixed gives for 150
        // percent.
        info.diff = PercentToFixed(info.diff);
    }
    info.delay = static_cast<uint32_t>(IntParam(block, "delay"));
    // time wins when both are given; with neither, the default time stays.
    if (HasParam(block, "time")) {
        info.time = static_cast<uint32_t>(IntParam(block, "time"));
    } else if (HasParam(block, "msec")) {
        info.time = static_cast<uint32_t>(IntParam(block, "msec"));
    }
    info.randomdelay = IsParamOn(block, "randomdelay");
    info.out = !in;
    // A stranger's playthrough keeps no longer list than play needs; the game's own has no bound.
    if (Guest().RefusesLonger(list->size())) {
        LogScriptMessage(1, block, "[%s type=\"%s\"] %s%zu%s", block.GetTagName().c_str(), type.c_str(),
                         GameText(kTooManyTweens[0]).c_str(), CTextLayer::kMaxTweenInfos,
                         GameText(kTooManyTweens[1]).c_str());
        return;
    }
    list->push_back(info);
}

void CVordane::RestartPageTweens(const TweenListMap& lists)
{
    CLinkableTextLayer* layer = m_stage ? m_stage->m_currentMessageLayer.get() : nullptr;
    if (layer == nullptr) {
        return;
    }
    // Every character back to its place first, then the whole page animates.
    layer->ResetTweens();
    // A layer with no list of its name still has its tweens reset and then starts an empty list.
    const auto list = lists.find(m_messageLayerName);
    layer->StartTweens(list != lists.end() ? list->second : std::vector<CTweenInfo>(), false);
}

void CVordane::TagSceIn(CScriptBlock& block, bool replay)
{
    RestartPageTweens(m_showTweens);
    // A replayed tag is already in the page records, so only a live one is recorded.
    if (!replay) {
        RecordPageTag(block);
    }
}

void CVordane::TagSceOut(CScriptBlock& block, bool replay)
{
    RestartPageTweens(m_hideTweens);
    if (!replay) {
        RecordPageTag(block);
    }
}

// ---- Back-log settings and queries ---------------------------------------------------------

void CVordane::TagWriteBackLog(CScriptBlock& block, bool)
{
    m_backLogWrite = IsParamOn(block, "mode");
}

void CVordane::TagBackLogLayer(CScriptBlock& block, bool)
{
    // id is applied before bind, so one tag can name the layer and bind it.
    if (HasParam(block, "id")) {
        m_backLogLayerName = Param(block, "id");
    }
    if (HasParam(block, "write")) {
        m_backLogWrite = IsSet(block, "write");
    }
    if (HasParam(block, "includefont")) {
        m_backLogIncludeFont = IsSet(block, "includefont");
    }
    if (HasParam(block, "bind")) {
        const std::shared_ptr<CVordaneLayer> root = m_stage ? m_stage->m_rootLayer : nullptr;
        // Unbinding removes the child of that name and closes the view; binding adds a layer only
        // when ResetView returns false and a root layer exists.
        if (!IsSet(block, "bind")) {
            if (root) {
                root->SetChild(m_backLogLayerName, nullptr);
            }
            m_backLog->Close();
        } else if (!m_backLog->ResetView() && root) {
            // Both pages show the back log itself, so its scrolling shows at once.
            root->SetChild(m_backLogLayerName, std::make_shared<CVordaneLayer>(m_stage->m_surfaceCache, m_backLog, true));
        }
    }
    // Pages that a view shows stay while it shows them.
    if (HasParam(block, "clear") && m_backLog->GetDisplayedPageMin() == -1 && !m_backLog->GetDisplayLayer()) {
        // Clearing is skipped while a page is displayed or a display layer is set, whatever
        // clear's value.
        m_backLog->Clear();
    }
    // Counted after any clear, so get_page_size reports the pages left.
    const int32_t pageCount = static_cast<int32_t>(m_backLog->GetPages().size());
    // Each query parameter's value names the variable that receives the number.
    const std::pair<const char*, int32_t> queries[] = {
        {"get_page_size", pageCount},
        {"get_displayed_page_min", m_backLog->GetDisplayedPageMin()},
        {"get_displayed_page_max", m_backLog->GetDisplayedPageMax()},
        {"get_scroll_max", m_backLog->GetScrollMax()},
    };
    for (const auto& query : queries) {
        if (HasParam(block, query.first)) {
            m_variables->SetInt(Param(block, query.first), query.second);
        }
    }
    if (HasParam(block, "page")) {
        const int32_t page = IntParam(block, "page");
        // An out-of-range page sets neither variable.
        if (page >= 0 && page < pageCount) {
            const CBackLog::CPage& shown = m_backLog->GetPages()[static_cast<std::size_t>(page)];
            if (HasParam(block, "get_page_annotation")) {
                m_variables->SetText(Param(block, "get_page_annotation"), shown.m_annotation);
            }
            if (HasParam(block, "get_page_offset")) {
                m_variables->SetInt(Param(block, "get_page_offset"), shown.m_y);
            }
        }
    }
    if (HasParam(block, "set_margin_top")) {
        m_backLog->SetMarginTop(IntParam(block, "set_margin_top"));
    }
    if (HasParam(block, "set_margin_middle")) {
        m_backLog->SetMarginMiddle(IntParam(block, "set_margin_middle"));
    }
    if (HasParam(block, "set_margin_bottom")) {
        m_backLog->SetMarginBottom(IntParam(block, "set_margin_bottom"));
    }
}

void CVordane::WritePageToBackLog(const CScriptBlock& block)
{
    // A page's own backlog parameter overrides the [writebacklog] setting: "0" turns it off and
    // any other value, empty included, on.
    bool write = m_backLogWrite;
    if (HasParam(block, "backlog")) {
        write = Param(block, "backlog") != "0";
    }
    // When the page is not written, its tags stay in the save records untaken.
    if (!write) {
        return;
    }
    CSaveData& records = *m_saveData;
    CTextLayer* layer = m_stage ? m_stage->m_currentMessageLayer.get() : nullptr;
    // The page's records move to the back log with their charges: whatever ends the page, what a
    // save's blocks recorded stays charged while the back log keeps it.
    std::vector<CScriptBlock> blocks;
    std::vector<CKeptCharge> charges;
    // TakePageTags hands the page's blocks and charges over into these vectors, which AddPage then
    // takes by move.
    records.TakePageTags(m_messageLayerName, blocks, charges);
    // layer may be null here; the annotation is read from s.backlog.annotation at the moment the
    // page is written.
    m_backLog->AddPage(layer, records.GetPageStartFonts()[m_messageLayerName], std::move(blocks), m_backLogIncludeFont,
                       m_variables->GetText("s.backlog.annotation"), std::move(charges));
}

int32_t CVordane::ReadBackLogPage(int32_t page, std::deque<CFontProperty>* fonts, std::vector<CScriptBlock>* blocks)
{
    // Returns the page count in every case; an out-of-range page or a null pointer leaves that
    // output untouched, so a caller can pass nulls just to count.
    const int32_t count = static_cast<int32_t>(m_backLog->GetPages().size());
    if (page >= 0 && page < count) {
        const std::size_t index = static_cast<std::size_t>(page);
        if (fonts != nullptr) {
            *fonts = m_backLog->GetFontStates()[index];
        }
        if (blocks != nullptr) {
            *blocks = m_backLog->GetTagLists()[index];
        }
    }
    return count;
}

// ---- The page view -------------------------------------------------------------------------

bool CVordane::OpenBackLog()
{
    // display stays null when no message layer has the back-log layer's name; Open is given it
    // either way.
    std::shared_ptr<CLinkableTextLayer> display;
    if (m_stage) {
        const auto found = m_stage->m_messageLayers.find(m_backLogLayerName);
        if (found != m_stage->m_messageLayers.end()) {
            display = found->second.textLayer;
        }
    }
    // A true from Open means the view did not open, and none of the setup below runs.
    if (m_backLog->Open(display)) {
        return false;
    }
    // The setup below is undone step for step by CloseBackLog.
    SetStatus(STATUS_BACKLOG);
    if (m_stage && m_stage->m_rootLayer) {
        m_stage->m_rootLayer->SuspendDrag(true);
    }
    for (const std::string& name : m_backLogHideLayers) {
        FadeOutLayer(name);
    }
    if (m_stage && m_stage->m_currentMessageLayer) {
        m_stage->m_currentMessageLayer->DisableLinks();
    }
    // The view ends with the page put back whole and shown with its show tweens (CloseBackLog):
    // a slot saved while it lasts loads the page so.
    PageRecords().RecordTweenStart(m_messageLayerName, CSaveData::TWEEN_START_SHOW);
    // The page animates out with its hide tweens while the view is up.
    RestartPageTweens(m_hideTweens);
    HideClickGlyph();
    const auto icon = m_backLogIcons.find(m_messageLayerName);
    // The icon fades in only when the current message layer has an enabled entry with a layer
    // name.
    if (icon != m_backLogIcons.end() && icon->second.m_enabled && !icon->second.m_layer.empty()) {
        FadeInLayer(icon->second.m_layer);
    }
    return true;
}

void CVordane::ExamineBackLog()
{
    // The close key wins over scrolling; when it is not pressed, Scroll gets both direction keys
    // and a true from it also closes.
    bool close = m_keyConfig->IsDecide(ACTION_BACKLOG_CLOSE);
    if (!close) {
        close = m_backLog->Scroll(m_keyConfig->IsDecide(ACTION_BACKLOG_OLDER),
                                  m_keyConfig->IsDecide(ACTION_BACKLOG_NEWER));
    }
    if (close) {
        CloseBackLog();
    }
}

void CVordane::CloseBackLog()
{
    // Leaves the wait first, then drag, hidden layers, links, tweens and icon come back in the
    // same order OpenBackLog changed them.
    LeaveWait();
    if (m_stage && m_stage->m_rootLayer) {
        m_stage->m_rootLayer->SuspendDrag(false);
    }
    for (const std::string& name : m_backLogHideLayers) {
        FadeInLayer(name);
    }
    if (m_stage && m_stage->m_currentMessageLayer) {
        m_stage->m_currentMessageLayer->EnableLinks();
    }
    // Recorded again so the saved start matches the show tweens that run now.
    PageRecords().RecordTweenStart(m_messageLayerName, CSaveData::TWEEN_START_SHOW);
    RestartPageTweens(m_showTweens);
    const auto icon = m_backLogIcons.find(m_messageLayerName);
    if (icon != m_backLogIcons.end() && icon->second.m_enabled && !icon->second.m_layer.empty()) {
        FadeOutLayer(icon->second.m_layer);
    }
    // Closed last, after the page is shown again.
    m_backLog->Close();
}

} // namespace vordane
