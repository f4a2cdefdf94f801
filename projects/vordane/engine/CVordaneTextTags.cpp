// The message text tags of CVordane (printing, waits, page ends, fonts, ruby, links, line
// breaking, indentation, message layers) and the click-wait glyphs with their [glyph] tag.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/ini/CIni.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/ITween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/FontPropertyToTag.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

const std::vector<CTextLayer::CTweenInfo> kNoTweens;

// Registered beside the tweens of a start, it is first updated in the same frame as they are,
// the one their time counts from: it notes that frame's time on the start's clock and ends.
class CTweenClockProbe : public ITween {
public:
    explicit CTweenClockProbe(std::shared_ptr<CSaveData::CTweenClock> clock) : m_clock(std::move(clock)) {}
    bool Update(uint32_t now) override
    {
        m_clock->begun = true;
        m_clock->at = now;
        return true;
    }
    void Stop() override {}
    void Finish() override {}

private:
    std::shared_ptr<CSaveData::CTweenClock> m_clock;
};

CLinkableTextLayer* MessageLayer(const std::shared_ptr<CStage>& stage)
{
    return stage ? stage->m_currentMessageLayer.get() : nullptr;
}

std::shared_ptr<CLayerSet> FindInRoot(const std::shared_ptr<CStage>& stage, const std::string& name)
{
    if (!stage || !stage->m_rootLayer) {
        return nullptr;
    }
    return stage->m_rootLayer->FindChild(name);
}

// The characters of a parameter, a multibyte character (as far as its bytes are there) being one.
std::vector<std::string> Characters(const std::string& text, int32_t charset)
{
    std::vector<std::string> characters;
    const char* p = text.c_str();
    while (*p != '\0') {
        const std::size_t length = CharLength(p, charset);
        characters.emplace_back(p, length);
        p += length;
    }
    return characters;
}

// No text has been placed on the page yet (an indent carried over from the last page is no
// text): a unit that overflows such a page overflows every fresh page as well.
bool IsPageFresh(const CTextLayer& layer)
{
    if (layer.GetCurrentLine() != 0) {
        return false;
    }
    for (const auto& line : layer.GetLines()) {
        for (const auto& block : line->GetBlocks()) {
            if (!block->IsIndent()) {
                return false;
            }
        }
    }
    return true;
}

// The ruby unit still open at the end of a page's records: from its [ruby] on, the [ruby] and
// the text gathered for it are taken out of the records.
void DropOpenRuby(CSaveData& records, const std::string& layer)
{
    const std::vector<CScriptBlock>& page = records.GetPageTags()[layer];
    std::size_t opener = 0;
    for (std::size_t i = page.size(); i > 0; --i) {
        if (page[i - 1].GetTagName() == "/ruby") {
            opener = i;
            break;
        }
    }
    while (opener < page.size() && page[opener].GetTagName() != "ruby") {
        ++opener;
    }
    records.DropPageTags(layer, [opener](std::size_t at, const CScriptBlock& block) {
        return at >= opener && (block.GetTagName() == "ruby" || block.GetTagName() == "print");
    });
}

const char* const kTooWide = "このシナリオブロックは単体で一行に収まらないため無視されます。";

// Text placed earlier that a narrower area has left without a line (a bracket carried to the next
// line, a block pulled down, text kept for the next page) is dropped as a unit wider than the
// area is, with the same message.
void ReportDroppedBlocks(CVordane& engine, CTextLayer& layer, const CScriptBlock& block)
{
    for (const std::string& text : layer.TakeDroppedTexts()) {
        engine.LogScriptMessage(2, block, "%s(%s)", engine.GameText(kTooWide).c_str(), text.c_str());
    }
}

void PromotePending(CSaveData::BlockMap& pending, CSaveData::BlockMap& pageStart, const std::string& name)
{
    const auto found = pending.find(name);
    if (found == pending.end()) {
        return;
    }
    pageStart[name] = found->second;
    pending.erase(found);
}

// What a link keeps to run when it is clicked: one copy of its block, however often the link's
// function is copied, and what that copy is charged.
struct LinkTarget {
    CScriptBlock block;
    CKeptCharge charge;
};

// TRUE when the budget in force refuses bytes of memory for a text a save's block makes. With none
// in force the charge stays as it is: the game's own text adds nothing to it.
bool ChargeText(CKeptCharge& charge, uint64_t bytes)
{
    return CMemoryBudget::IsAnyInForce() && charge.Take(bytes, 0);
}

} // namespace

void CVordane::ResetTextState()
{
    m_autoModeIcons.clear();
    m_messageLayerName.clear();
    m_messageLayerStack.clear();
    m_defaultFont = CFontProperty(m_charset);
    m_fontStacks.clear();
    m_fontStacks[std::string()].assign(1, m_defaultFont);
    m_fontStacks["backlog"].assign(1, m_defaultFont);
    m_inTweens.clear();
    m_outTweens.clear();
    m_showTweens.clear();
    m_hideTweens.clear();
    m_rubyOpen = false;
    m_rubyText.clear();
    std::string().swap(m_rubyBase);
    m_rubyBaseCharge.Release();
    m_backLogIcons.clear();
    m_glyphInfos.clear();
}

CSaveData& CVordane::PageRecords()
{
    return *m_saveData;
}

bool CVordane::RecordPageTag(const CScriptBlock& block, CKeptCharge charge)
{
    if (!charge.IsHeld() && CSaveData::ChargeRecord(block, charge)) {
        return true;
    }
    PageRecords().RecordPageTag(m_messageLayerName, block, std::move(charge));
    // What the block laid is laid out anew with the whole page, over what ended tweens left.
    if (const CLinkableTextLayer* layer = MessageLayer(m_stage); layer != nullptr && !layer->IsLaidOut()) {
        PageRecords().NotePageLaidOut(m_messageLayerName, m_currentTime, layer->GetTweenFinishCount());
    }
    return false;
}

void CVordane::QueuePageBreak(const std::vector<CScriptBlock>& after)
{
    EnqueueTag(CScriptBlock("@", 0));
    EnqueueTag(CScriptBlock("rp", 0));
    for (const CScriptBlock& block : after) {
        EnqueueTag(block);
    }
}

void CVordane::SetMessageLayerFont(const CFontProperty& font)
{
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->GetProperty() = font;
    }
}

void CVordane::StartAppearanceTweens(bool evenWhileSkipping)
{
    CLinkableTextLayer* layer = MessageLayer(m_stage);
    if (layer == nullptr) {
        return;
    }
    // While skipping the new characters appear at once.
    const bool atOnce = !evenWhileSkipping && IsSkipping();
    // The page keeps where its text came in and how, for a load to leave it as play does; a
    // start without new text changes nothing to keep.
    if (layer->GetPrintedCount() != layer->GetTweenStart()) {
        std::shared_ptr<CSaveData::CTweenClock> clock;
        if (!atOnce) {
            clock = std::make_shared<CSaveData::CTweenClock>();
            clock->finishes = layer->GetTweenFinishCount();
            RegisterTween(new CTweenClockProbe(clock));
        }
        PageRecords().RecordTweenStart(m_messageLayerName,
                                       atOnce ? CSaveData::TWEEN_START_NONE : CSaveData::TWEEN_START_IN, clock);
    }
    layer->StartTweens(atOnce ? kNoTweens : m_inTweens[m_messageLayerName], true);
}

// ---- Text --------------------------------------------------------------------------------------

void CVordane::TagPrint(CScriptBlock& block, bool replay)
{
    const std::string data = Param(block, "data");
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    if (m_rubyOpen) {
        if (ChargeText(m_rubyBaseCharge, uint64_t(m_rubyBase.size()) + data.size())) {
            return;
        }
        m_rubyBase += data;
        if (!replay) {
            RecordPageTag(block, std::move(record));
        }
        return;
    }
    CLinkableTextLayer* layer = MessageLayer(m_stage);
    if (layer == nullptr) {
        return;
    }
    const bool fresh = IsPageFresh(*layer);
    const char* rest = nullptr;
    const int32_t result = layer->Print(data.c_str(), &rest);
    ReportDroppedBlocks(*this, *layer, block);
    if (result != CTextLayer::PRINT_TOO_WIDE && result != CTextLayer::PRINT_OVERFLOW &&
        result != CTextLayer::PRINT_REFUSED) {
        if (!replay) {
            RecordPageTag(block, std::move(record));
        }
        return;
    }
    const std::size_t placed = rest != nullptr ? static_cast<std::size_t>(rest - data.c_str()) : data.size();
    const std::string restText = data.substr(placed);
    // Text past the bound of a save's blocks (PRINT_REFUSED) stops where it stands, which the
    // engine logs for the block.
    if (result == CTextLayer::PRINT_TOO_WIDE) {
        LogScriptMessage(2, block, "%s(%s)", GameText(kTooWide).c_str(), restText.c_str());
    } else if (result == CTextLayer::PRINT_OVERFLOW) {
        LogScriptMessage(2, block, "%s(%s)", GameText("メッセージレイヤーがあふれました。").c_str(), restText.c_str());
        SetEngineVariable("s.overflowed", 1);
        // A unit that overflows a fresh page would overflow the next one too, for ever (and
        // within one frame while skipping): it is dropped instead.
        if (placed != 0 || !fresh) {
            // The rest is still this block's text: should it overflow the next page as well, the
            // message names this block's line.
            CScriptBlock restBlock("print", "data", restText, 0);
            TakeOrigin(restBlock, block);
            QueuePageBreak({restBlock});
        }
    }
    // The text that stays on the page is recorded, so a loaded game shows it too. Its charge
    // shrinks to the part, which is always taken.
    if (!replay && placed != 0) {
        const CScriptBlock part("print", "data", data.substr(0, placed), 0);
        CSaveData::ChargeRecord(part, record);
        RecordPageTag(part, std::move(record));
    }
}

void CVordane::TagRt(CScriptBlock& block, bool replay)
{
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->NewLine();
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

void CVordane::TagRp(CScriptBlock& block, bool replay)
{
    if (!replay) {
        WritePageToBackLog(block);
        const std::string& name = m_messageLayerName;
        // What the back log did not take goes, its charges with it.
        std::vector<CScriptBlock> ended;
        std::vector<CKeptCharge> charges;
        PageRecords().TakePageTags(name, ended, charges);
        PageRecords().GetPageStartFonts()[name] = m_fontStacks[name];
        // The last [prohibit] and [indent] of the page hold from the next page's start.
        PromotePending(PageRecords().GetPageProhibit(), PageRecords().GetPageStartProhibit(), name);
        PromotePending(PageRecords().GetPageIndent(), PageRecords().GetPageStartIndent(), name);
        CSaveData::CPageCharges& held = PageRecords().GetPageCharges(name);
        if (held.prohibit.IsHeld()) {
            held.startProhibit = std::move(held.prohibit);
        }
        if (held.indent.IsHeld()) {
            held.startIndent = std::move(held.indent);
        }
    }
    CLinkableTextLayer* layer = MessageLayer(m_stage);
    if (layer == nullptr) {
        return;
    }
    if (IsSkipping()) {
        layer->Clear();
    } else {
        layer->Clear(m_outTweens[m_messageLayerName]);
    }
    ReportDroppedBlocks(*this, *layer, block);
}

void CVordane::TagAt(CScriptBlock&, bool)
{
    StartAppearanceTweens();
    SetStatus(STATUS_CLICK_WAIT);
}

void CVordane::TagWait(CScriptBlock& block, bool)
{
    const int32_t input = HasParam(block, "input") ? IntParam(block, "input") : 0;
    if (input == 2 && IsSkipping()) {
        return;
    }
    if (HasParam(block, "se")) {
        // A channel never played is entered with id 0, which never plays: the wait ends at
        // its first check.
        m_caret.m_waitSound = true;
        m_caret.m_soundId = m_effectChannels[Param(block, "se")];
    } else if (HasParam(block, "video")) {
        m_caret.m_waitLayer = true;
        m_caret.m_layerName = Param(block, "video");
    } else {
        const int32_t scenario = HasParam(block, "scenario") ? IntParam(block, "scenario") : 0;
        if (scenario == 1) {
            m_caret.m_waitText = true;
            StartAppearanceTweens(true);
        } else if (scenario == 2) {
            m_caret.m_waitOutTween = true;
        } else if (scenario == 0) {
            // From the moment the tag runs, not from the frame's start: work done earlier in the
            // frame (a slow Lua hook, a long run of tags) must not shorten the wait.
            const uint32_t until = CTimer::Now() + static_cast<uint32_t>(IntParam(block, "time"));
            // 0 means no timed wait: the one millisecond the wrapping clock lands on it moves on.
            m_caret.m_waitUntil = until != 0 ? until : 1;
            StartAppearanceTweens();
        }
    }
    if (input == 1) {
        m_caret.m_noGlyph = true;
        SetStatus(STATUS_CLICK_WAIT);
    } else {
        SetStatus(STATUS_WAIT);
    }
}

// ---- Fonts -------------------------------------------------------------------------------------

void CVordane::TagFontDefault(CScriptBlock& block, bool)
{
    m_defaultFont.ApplyAttributes(block.GetParams());
}

void CVordane::TagFontInit(CScriptBlock& block, bool replay)
{
    // The page keeps the font this set: a replayed page comes back in it, whatever
    // [fontdefault] has said since.
    CFontProperty font = m_defaultFont;
    if (replay) {
        CFontProperty::TryGetKeptFont(block.GetParams(), font);
    }
    CScriptBlock kept;
    CKeptCharge record;
    if (!replay) {
        kept = block;
        kept.GetParams() = FontPropertyToAttributes(font);
        if (CSaveData::ChargeRecord(kept, record)) {
            return;
        }
    }
    SetMessageLayerFont(font);
    m_fontStacks[m_messageLayerName].assign(1, font);
    if (!replay) {
        RecordPageTag(kept, std::move(record));
    }
}

void CVordane::TagFont(CScriptBlock& block, bool replay)
{
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    std::deque<CFontProperty>& stack = m_fontStacks[m_messageLayerName];
    const CLinkableTextLayer* layer = MessageLayer(m_stage);
    CFontProperty font = layer != nullptr ? CFontProperty(layer->GetProperty())
                                          : (stack.empty() ? m_defaultFont : stack.back());
    font.ApplyAttributes(block.GetParams());
    SetMessageLayerFont(font);
    if (stack.empty() || !HasParam(block, "stack") || Param(block, "stack") != "0") {
        if (stack.size() >= CFontProperty::kMaxStack) {
            stack.erase(stack.begin() + 1);
        }
        stack.push_back(font);
    } else {
        stack.back() = font;
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

void CVordane::TagFontEnd(CScriptBlock& block, bool replay)
{
    std::deque<CFontProperty>& stack = m_fontStacks[m_messageLayerName];
    if (stack.size() <= 1) {
        LogScriptMessage(3, block, "[%s] %s", block.GetTagName().c_str(),
                   GameText("対になるfontタグが見つかりません。").c_str());
        return;
    }
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    stack.pop_back();
    SetMessageLayerFont(stack.back());
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

// ---- Line breaking and indentation -------------------------------------------------------------

void CVordane::TagProhibit(CScriptBlock& block, bool replay)
{
    // The page records it, and keeps it as the page's last [prohibit]: two copies, each charged.
    CKeptCharge record;
    CKeptCharge pending;
    if (!replay && (CSaveData::ChargeRecord(block, record) || CSaveData::ChargeRecord(block, pending))) {
        return;
    }
    CTextLayer::CharSet head;
    CTextLayer::CharSet foot;
    for (const std::string& character : Characters(Param(block, "head"), m_charset)) {
        head.insert(character);
    }
    for (const std::string& character : Characters(Param(block, "foot"), m_charset)) {
        foot.insert(character);
    }
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->SetProhibit(head, foot);
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
        PageRecords().GetPageProhibit()[m_messageLayerName] = block;
        PageRecords().GetPageCharges(m_messageLayerName).prohibit = std::move(pending);
    }
}

void CVordane::TagIndent(CScriptBlock& block, bool replay)
{
    CKeptCharge record;
    CKeptCharge pending;
    if (!replay && (CSaveData::ChargeRecord(block, record) || CSaveData::ChargeRecord(block, pending))) {
        return;
    }
    const std::vector<std::string> characters = Characters(Param(block, "pair"), m_charset);
    CTextLayer::IndentPairs pairs;
    // Opener and closer alternate; an opener without its closer is dropped.
    for (std::size_t i = 0; i + 1 < characters.size(); i += 2) {
        pairs[characters[i]] = characters[i + 1];
    }
    const bool nest = HasParam(block, "nest") && Param(block, "nest") != "0";
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->SetIndent(pairs, nest);
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
        PageRecords().GetPageIndent()[m_messageLayerName] = block;
        PageRecords().GetPageCharges(m_messageLayerName).indent = std::move(pending);
    }
}

// ---- Ruby --------------------------------------------------------------------------------------

void CVordane::TagRuby(CScriptBlock& block, bool replay)
{
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    if (m_rubyOpen) {
        LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(),
                   GameText("rubyタグは二重にできません。").c_str());
    } else {
        m_rubyOpen = true;
        // The base a save's blocks gathered gives its memory back.
        std::string().swap(m_rubyBase);
        m_rubyBaseCharge.Release();
        m_rubyText = Param(block, "text");
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

void CVordane::TagRubyEnd(CScriptBlock& block, bool replay)
{
    if (!m_rubyOpen) {
        LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(),
                   GameText("対になるrubyタグが見つかりません。").c_str());
        return;
    }
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    m_rubyOpen = false;
    CLinkableTextLayer* layer = MessageLayer(m_stage);
    const bool fresh = layer != nullptr && IsPageFresh(*layer);
    const int32_t result = layer != nullptr ? layer->AddText(m_rubyBase, m_rubyText) : 0;
    if (layer != nullptr) {
        ReportDroppedBlocks(*this, *layer, block);
    }
    if (result == CTextLayer::PRINT_TOO_WIDE) {
        LogScriptMessage(2, block, "%s(%s)", GameText(kTooWide).c_str(), m_rubyBase.c_str());
        return;
    }
    if (result == CTextLayer::PRINT_OVERFLOW) {
        LogScriptMessage(2, block, "%s(%s)", GameText("メッセージレイヤーがあふれました。").c_str(), m_rubyBase.c_str());
        SetEngineVariable("s.overflowed", 1);
        // The whole unit goes to the next page, opened again there so that its page records
        // hold it from [ruby] to [/ruby]; a unit that overflows a fresh page is dropped.
        if (!fresh) {
            QueuePageBreak({CScriptBlock("ruby", "text", m_rubyText, 0),
                            CScriptBlock("print", "data", m_rubyBase, 0), block});
        }
        // This page keeps none of it: a game loaded at the click wait before the page break
        // would otherwise open the ruby again and gather its text twice.
        if (!replay) {
            DropOpenRuby(PageRecords(), m_messageLayerName);
        }
        return;
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

// ---- Links -------------------------------------------------------------------------------------

void CVordane::TagLink(CScriptBlock& block, bool replay)
{
    // A label means one of the script that printed the link. A link that only names a handler
    // runs that tag where the script stands: given the current file as its target it would
    // restart the script from its first block on every click.
    if (!HasParam(block, "file") && (HasParam(block, "label") || !HasParam(block, "handler"))) {
        block.GetParams()["file"] = m_caret.m_file;
    }
    // The page records the block and the link keeps a copy of it: each is charged.
    CKeptCharge record;
    CKeptCharge handler;
    if ((!replay && CSaveData::ChargeRecord(block, record)) || CSaveData::ChargeCopy(block, handler)) {
        return;
    }
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        auto target = std::make_shared<const LinkTarget>(LinkTarget{block, std::move(handler)});
        layer->BeginLink([this, target]() {
            // The link and this function object may go while the event block runs.
            const std::shared_ptr<const LinkTarget> event = target;
            RunEventBlock(event->block);
        });
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

void CVordane::TagLinkEnd(CScriptBlock& block, bool replay)
{
    CKeptCharge record;
    if (!replay && CSaveData::ChargeRecord(block, record)) {
        return;
    }
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->EndLink();
    }
    if (!replay) {
        RecordPageTag(block, std::move(record));
    }
}

void CVordane::TagLinkReset(CScriptBlock&, bool)
{
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->EnableLinks();
    }
}

void CVordane::TagLinkDisable(CScriptBlock&, bool)
{
    if (CLinkableTextLayer* layer = MessageLayer(m_stage)) {
        layer->DisableLinks();
    }
}

// ---- Message layers ----------------------------------------------------------------------------

void CVordane::TagChgMsg(CScriptBlock& block, bool)
{
    const std::string previous = m_messageLayerName;
    const std::string name = HasParam(block, "id") ? Param(block, "id") : std::to_string(Random());
    int mode = 0;
    if (HasParam(block, "layered")) {
        mode = Param(block, "layered") != "0" ? 1 : -1;
    }
    // A new layer past the bound of a save's blocks is not made: the current one stays.
    if (SwitchMessageLayer(block, name, mode)) {
        return;
    }
    if (!HasParam(block, "stack") || Param(block, "stack") != "0") {
        m_messageLayerStack.push_back(previous);
    }
    if (m_fontStacks.count(name) == 0) {
        SetMessageLayerFont(m_defaultFont);
        m_fontStacks[name].assign(1, m_defaultFont);
        PageRecords().GetPageStartFonts()[name].assign(1, m_defaultFont);
    }
}

void CVordane::TagChgMsgEnd(CScriptBlock& block, bool)
{
    if (m_messageLayerStack.empty()) {
        LogScriptMessage(3, block, "[%s] %s%s%s", block.GetTagName().c_str(),
                   GameText("対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは ").c_str(),
                   m_messageLayerName.c_str(), GameText(" です。").c_str());
        return;
    }
    const std::string name = m_messageLayerStack.back();
    m_messageLayerStack.pop_back();
    SwitchMessageLayer(block, name, 0);
}

bool CVordane::SwitchMessageLayer(const CScriptBlock& block, const std::string& name, int mode)
{
    if (m_stage && m_stage->ChangeMessageLayer(name, mode)) {
        return true;
    }
    m_messageLayerName = name;
    SetEngineVariable("s.current_message_layer", name);
    LogScriptMessage(3, block, "[%s] %s%s%s", block.GetTagName().c_str(),
               GameText("メッセージレイヤーが ").c_str(), name.c_str(), GameText(" に変更されました。").c_str());
    HideClickGlyph();
    return false;
}

// ---- Click-wait glyphs and indicators ----------------------------------------------------------

void CVordane::TagGlyph(CScriptBlock& block, bool)
{
    CGlyphInfo& glyph = m_glyphInfos[m_messageLayerName];
    if (!HasParam(block, "layer")) {
        glyph.m_hasGlyph = false;
    } else {
        glyph.m_hasGlyph = true;
        glyph.m_glyphLayer = Param(block, "layer");
        if (const auto node = FindInRoot(m_stage, glyph.m_glyphLayer)) {
            node->SetVisible(false);
        }
    }
    if (HasParam(block, "left")) {
        glyph.m_glyphPoint.SetX(IntParam(block, "left"));
    }
    if (HasParam(block, "top")) {
        glyph.m_glyphPoint.SetY(IntParam(block, "top"));
    }
    if (!HasParam(block, "rplayer")) {
        glyph.m_hasPageEndGlyph = glyph.m_hasGlyph;
        glyph.m_pageEndGlyphLayer = glyph.m_glyphLayer;
        glyph.m_pageEndGlyphPoint = glyph.m_glyphPoint;
    } else {
        glyph.m_hasPageEndGlyph = true;
        glyph.m_pageEndGlyphLayer = Param(block, "rplayer");
        if (HasParam(block, "rpleft")) {
            glyph.m_pageEndGlyphPoint.SetX(IntParam(block, "rpleft"));
        }
        if (HasParam(block, "rptop")) {
            glyph.m_pageEndGlyphPoint.SetY(IntParam(block, "rptop"));
        }
        if (const auto node = FindInRoot(m_stage, glyph.m_pageEndGlyphLayer)) {
            node->SetVisible(false);
        }
    }
    if (HasParam(block, "homing")) {
        glyph.m_homing = Param(block, "homing") != "0";
    }
}

std::string CVordane::NextBlockTag() const
{
    if (!m_caret.m_queue.empty()) {
        return m_caret.m_queue.front().GetTagName();
    }
    // A click wait that ends its script has no next block: no page end.
    const auto script = m_scripts.find(m_caret.m_file);
    if (script == m_scripts.end() || m_caret.m_index < 0 ||
        static_cast<std::size_t>(m_caret.m_index) >= script->second.size()) {
        return std::string();
    }
    return script->second[static_cast<std::size_t>(m_caret.m_index)]->GetTagName();
}

void CVordane::ShowClickGlyph()
{
    if (m_caret.m_noGlyph || !m_shownGlyph.empty()) {
        return;
    }
    const bool pageEnd = NextBlockTag() == "rp";
    const CGlyphInfo& glyph = m_glyphInfos[m_messageLayerName];
    const bool enabled = pageEnd ? glyph.m_hasPageEndGlyph : glyph.m_hasGlyph;
    const std::string& name = pageEnd ? glyph.m_pageEndGlyphLayer : glyph.m_glyphLayer;
    const CPoint& point = pageEnd ? glyph.m_pageEndGlyphPoint : glyph.m_glyphPoint;
    if (!enabled || name.empty()) {
        return;
    }
    m_shownGlyph = name;
    // Hiding undoes what was done here, whatever the glyph settings are by then.
    m_shownGlyphHoming = glyph.m_homing;
    const std::shared_ptr<CLayerSet> node = FindInRoot(m_stage, name);
    if (!glyph.m_homing) {
        if (node) {
            node->SetVisible(true);
        }
        return;
    }
    const std::shared_ptr<CLinkableTextLayer> layer = m_stage ? m_stage->m_currentMessageLayer : nullptr;
    if (!node || !layer || !m_glyphHolder) {
        return;
    }
    node->SetX(point.GetX());
    node->SetY(point.GetY());
    node->SetVisible(true);
    m_glyphHolder->SetChild(std::string(), node);
    m_glyphHolder->Flip();
    layer->SetGlyph(m_glyphHolder);
    m_glyphLentTo = layer;
    m_stage->m_rootLayer->SetChild(name, nullptr);
    m_stage->m_rootLayer->Flip();
}

void CVordane::HideClickGlyph()
{
    m_caret.m_noGlyph = false;
    if (m_shownGlyph.empty()) {
        return;
    }
    // The name is cleared in every case: a homing glyph whose layer was missing when it was
    // to be shown must not keep every later glyph from showing.
    const std::string name = m_shownGlyph;
    m_shownGlyph.clear();
    if (!m_shownGlyphHoming) {
        if (const auto node = FindInRoot(m_stage, name)) {
            node->SetVisible(false);
        }
        return;
    }
    const std::shared_ptr<CLayerSet> node = m_glyphHolder ? m_glyphHolder->FindChild(std::string()) : nullptr;
    if (!node) {
        return;
    }
    node->SetVisible(false);
    m_glyphHolder->SetChild(std::string(), nullptr);
    m_glyphHolder->Flip();
    // The layer it was lent to, also when another message layer has become current since.
    if (const auto layer = m_glyphLentTo.lock()) {
        layer->SetGlyph(nullptr);
    }
    m_glyphLentTo.reset();
    if (m_stage && m_stage->m_rootLayer) {
        m_stage->m_rootLayer->SetChild(name, node);
    }
}

void CVordane::ShowAutoModeIndicator(bool on)
{
    const auto icon = m_autoModeIcons.find(m_messageLayerName);
    if (icon == m_autoModeIcons.end() || icon->second.m_layer.empty() || (on && !icon->second.m_enabled)) {
        return;
    }
    if (const auto node = FindInRoot(m_stage, icon->second.m_layer)) {
        node->SetVisible(on);
    }
}

} // namespace vordane
