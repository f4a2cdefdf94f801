#include "classes/common/text_layer/CTextLayer.h"

#include <algorithm>
#include <random>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/TextLayerMath.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"

namespace vordane {

namespace {

const int32_t kShiftJis = 0;
const int32_t kUtf8 = 2;

// Characters that may not begin a line, and those that may not end one, in every character set.
const char* const kAsciiHead[] = {"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"};
const char* const kAsciiFoot[] = {"(", "[", "{"};
// 、 。 ， ． ・ ： ； ！ ？ 」 』 ） ｝ 〕 ］ 】
const char* const kShiftJisHead[] = {"\x81\x41", "\x81\x42", "\x81\x43", "\x81\x44", "\x81\x45", "\x81\x46",
                                     "\x81\x47", "\x81\x49", "\x81\x48", "\x81\x76", "\x81\x78", "\x81\x6a",
                                     "\x81\x70", "\x81\x6c", "\x81\x6e", "\x81\x7a"};
const char* const kUtf8Head[] = {"、", "。", "，", "．", "・", "：", "；", "！", "？", "」", "』", "）",
                                 "｝", "〕", "］", "】"};
// 「 『 （ ｛ 〔 ［ 【
const char* const kShiftJisFoot[] = {"\x81\x75", "\x81\x77", "\x81\x69", "\x81\x6f", "\x81\x6b", "\x81\x6d",
                                     "\x81\x79"};
const char* const kUtf8Foot[] = {"「", "『", "（", "｛", "〔", "［", "【"};

template <size_t N>
void Insert(CTextLayer::CharSet& set, const char* const (&words)[N])
{
    for (const char* word : words)
        set.insert(word);
}

CTextLayer::CharSet DefaultHead(int32_t charset)
{
    CTextLayer::CharSet set;
    Insert(set, kAsciiHead);
    if (charset == kShiftJis)
        Insert(set, kShiftJisHead);
    else if (charset == kUtf8)
        Insert(set, kUtf8Head);
    return set;
}

CTextLayer::CharSet DefaultFoot(int32_t charset)
{
    CTextLayer::CharSet set;
    Insert(set, kAsciiFoot);
    if (charset == kShiftJis)
        Insert(set, kShiftJisFoot);
    else if (charset == kUtf8)
        Insert(set, kUtf8Foot);
    return set;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A unit is copied into a 1024-byte buffer in the engine's text format, so a run of letters
// holds at most this many bytes.
const size_t kMaxWordBytes = 1023;

std::mt19937& RandomOrder()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

template <class T>
std::deque<T> Shuffled(const std::deque<T>& order)
{
    std::deque<T> copy(order);
    std::shuffle(copy.begin(), copy.end(), RandomOrder());
    return copy;
}

// Finishes the tweens in the order in which they would end by themselves, so that a character
// two tweens of one value write into is left where running them out leaves it (the later of two
// equal ones: the registry updates in id order), whenever they are finished.
void FinishInEndOrder(const std::unordered_set<int32_t>& ids)
{
    std::vector<std::pair<uint64_t, int32_t>> order;
    order.reserve(ids.size());
    for (int32_t id : ids) {
        const ITween* tween = GetTween(id);
        if (tween == nullptr)
            continue;
        const auto* timed = dynamic_cast<const TTween<int>*>(tween);
        order.emplace_back(timed != nullptr ? timed->GetLength() : 0, id);
    }
    std::sort(order.begin(), order.end());
    for (const auto& entry : order)
        FinishTween(entry.second);
}

} // namespace

const char* const CTextLayer::CProperty::DEFAULT_FACE = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

const char* CTextLayer::CProperty::DefaultFace(int32_t charset)
{
    return charset == 2 ? "\xEF\xBC\xAD\xEF\xBC\xB3\x20\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF" : DEFAULT_FACE;
}

CTextLayer::CProperty::CProperty() : CProperty(0) {}

CTextLayer::CProperty::CProperty(int32_t charset)
    : left(0),
      top(0),
      width(640),
      height(480),
      entireanchorx(0),
      entireanchory(0),
      anchorcenter(true),
      entirealpha(255),
      entirexscale(0x10000),
      entireyscale(0x10000),
      entirerotate(0),
      layermode(IDisplayObject::LAYERMODE_NORMAL),
      visible(true),
      alpha(255),
      xscale(0x10000),
      yscale(0x10000),
      rotate(0),
      face(DefaultFace(charset)),
      rubyface(DefaultFace(charset)),
      size(24),
      rubysize(8),
      spacetop(0),
      spacemiddle(0),
      spacebottom(0),
      kerning(0),
      rubykerning(0),
      color(0xFFFFFF),
      shadowcolor(0),
      outlinecolor(0),
      align(ALIGN_LEFT),
      style(0),
      vertical(false),
      hung(true)
{
}

CTextLayer::CTweenInfo::CTweenInfo()
    : param(PARAM_NONE),
      entire(false),
      ease(EASE_UNSET),
      diff(0),
      time(0),
      delay(0),
      randomdelay(false),
      yoyo(0),
      out(false)
{
}

void CTextLayer::CTweenTarget::HoldTween(int32_t id)
{
    if (id == 0) {
        return;
    }
    if (m_heldTweens.size() >= std::max<std::size_t>(2 * m_sweptCount, 8)) {
        m_heldTweens.erase(
            std::remove_if(m_heldTweens.begin(), m_heldTweens.end(), [](int32_t held) { return !IsTweenActive(held); }),
            m_heldTweens.end());
        m_sweptCount = m_heldTweens.size();
    }
    m_heldTweens.push_back(id);
}

CTextLayer::CTweenTarget::~CTweenTarget()
{
    for (int32_t id : m_heldTweens) {
        StopTween(id);
    }
}

CTextLayer::CTextLayer(std::shared_ptr<CFontRenderer> fontRenderer, std::shared_ptr<ILayerFactory> layerFactory)
    : m_fontRenderer(std::move(fontRenderer)),
      m_layerFactory(std::move(layerFactory)),
      m_charset(0),
      m_nest(false),
      m_laidOut(false),
      m_skipClassification(false),
      m_pushingBack(false),
      m_currentLine(0),
      m_currentY(0),
      m_printedCount(0),
      m_tweenStart(0),
      m_tweenFinishes(0),
      m_placement(0)
{
    m_lines.emplace_back(CreateLine());
    ResetProhibit();
}

CTextLayer::~CTextLayer()
{
    // Tween setters point at the characters: every tween ends before they go.
    FinishTweens();
    for (int32_t id : m_outTweens)
        FinishTween(id);
    m_fadingLines.clear();
    m_lines.clear();
    m_carriedOver.clear();
}

IDisplayObject* CTextLayer::Clone(bool copyState)
{
    CTextLayer* copy = new CTextLayer(m_fontRenderer, m_layerFactory);
    if (copyState)
        CopyLayerTo(*copy);
    return copy;
}

namespace {

template <class T>
std::unique_ptr<T> CloneOwned(const std::unique_ptr<T>& source)
{
    IDisplayObject* copy = source->Clone(true);
    T* typed = dynamic_cast<T*>(copy);
    if (!typed) {
        delete copy;
        return nullptr;
    }
    return std::unique_ptr<T>(typed);
}

template <class T>
void CloneAll(const std::vector<std::unique_ptr<T>>& source, std::vector<std::unique_ptr<T>>& target)
{
    target.clear();
    for (const auto& item : source) {
        if (std::unique_ptr<T> copy = CloneOwned(item))
            target.push_back(std::move(copy));
    }
}

} // namespace

void CTextLayer::CopyLayerTo(CTextLayer& copy) const
{
    copy.CopyFrom(*this);
    copy.m_fontRenderer = m_fontRenderer;
    copy.m_layerFactory = m_layerFactory;
    copy.m_property = m_property;
    copy.m_charset = m_charset;
    copy.m_headSet = m_headSet;
    copy.m_footSet = m_footSet;
    copy.m_indentPairs = m_indentPairs;
    copy.m_nest = m_nest;
    copy.m_laidOut = m_laidOut;
    copy.m_skipClassification = m_skipClassification;
    copy.m_pushingBack = m_pushingBack;
    copy.m_expectedClosers = m_expectedClosers;
    copy.m_indentWidths = m_indentWidths;
    copy.m_currentLine = m_currentLine;
    copy.m_currentY = m_currentY;
    copy.m_printedCount = m_printedCount;
    copy.m_tweenStart = m_tweenStart;
    CloneAll(m_lines, copy.m_lines);
    CloneAll(m_fadingLines, copy.m_fadingLines);
    CloneAll(m_carriedOver, copy.m_carriedOver);
    if (copy.m_lines.empty())
        copy.m_lines.emplace_back(copy.CreateLine());
    // A copy shows the same page but runs none of the source's tweens.
    copy.m_inTweens.clear();
    copy.m_outTweens.clear();
}

void CTextLayer::CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent, bool matrixIsFinal)
{
    if (!m_laidOut)
        Layout();
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    for (const auto& line : m_lines)
        line->CollectDirtyRegion(out, m, false);
}

void CTextLayer::UpdateSelf(const CMatrix2D& world, float opacity, int32_t)
{
    if (!m_laidOut)
        Layout();
    for (const auto& line : m_fadingLines)
        line->Update(world, opacity);
    for (const auto& line : m_lines)
        line->Update(world, opacity);
}

void CTextLayer::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    if (!m_laidOut)
        Layout();
    // The page that is leaving lies under the new one.
    for (const auto& line : m_fadingLines)
        line->Draw(world, opacity);
    for (const auto& line : m_lines)
        line->Draw(world, opacity);
}

int32_t CTextLayer::GetTextWidth() const
{
    int32_t widest = 0;
    const size_t last = std::min(size_t(m_currentLine) + 1, m_lines.size());
    for (size_t i = 0; i < last; ++i)
        widest = std::max(widest, m_lines[i]->m_width);
    return widest;
}

int32_t CTextLayer::GetTextHeight() const
{
    return WrapAdd(m_currentY, m_lines.back()->m_height);
}

int32_t CTextLayer::GetCharset() const
{
    return m_charset;
}

void CTextLayer::SetCharset(int32_t kind)
{
    // A face still at the default is the one default face, named anew in the new charset's bytes.
    for (std::string* face : {&m_property.face, &m_property.rubyface}) {
        if (*face == CProperty::DefaultFace(m_charset)) {
            *face = CProperty::DefaultFace(kind);
        }
    }
    m_charset = kind;
    if (m_fontRenderer)
        m_fontRenderer->SetCharset(kind);
    ResetProhibit();
}

void CTextLayer::SetProhibit(const CharSet& head, const CharSet& foot)
{
    m_headSet = head.empty() ? DefaultHead(m_charset) : head;
    m_footSet = foot.empty() ? DefaultFoot(m_charset) : foot;
}

void CTextLayer::ResetProhibit()
{
    SetProhibit(CharSet(), CharSet());
}

void CTextLayer::SetIndent(const IndentPairs& pairs, bool nest)
{
    m_indentPairs = pairs;
    m_nest = nest;
}

int32_t CTextLayer::Print(const char* text)
{
    return Print(text, nullptr);
}

int32_t CTextLayer::Print(const char* text, const char** rest)
{
    if (text == nullptr)
        return m_printedCount;
    const char* p = text;
    while (*p != '\0') {
        size_t length;
        if (IsLeadByte(static_cast<unsigned char>(*p), nullptr, m_charset)) {
            // A lead byte takes only the trail bytes that really follow it.
            length = CharLength(p, m_charset);
        } else if (IsAsciiLetter(*p)) {
            length = 1;
            while (length < kMaxWordBytes && IsAsciiLetter(p[length]))
                ++length;
        } else {
            length = 1;
        }
        const int32_t result = AddText(std::string(p, length), std::string());
        if (result == PRINT_TOO_WIDE || result == PRINT_OVERFLOW || result == PRINT_REFUSED) {
            if (rest != nullptr)
                *rest = p;
            return result;
        }
        p += length;
    }
    return m_printedCount;
}

int32_t CTextLayer::AddText(const std::string& text, const std::string& ruby)
{
    if (!text.empty() && text[0] == '\n') {
        NewLine();
        return m_printedCount;
    }
    const int32_t saved = m_printedCount;
    CMemoryBudget::Charge charge;
    if (CMemoryBudget::ChargeInForce(kCharBytes * (text.size() + ruby.size()), charge))
        return PRINT_REFUSED;
    COneBlock* made = CreateBlock(text, ruby);
    if (made == nullptr)
        return m_printedCount;
    std::unique_ptr<COneBlock> block(made);
    block->m_charge = std::move(charge);
    block->m_work = CWorkBudget::GetInForce();
    if (m_property.width < block->m_width) {
        m_printedCount = saved;
        return PRINT_TOO_WIDE;
    }
    const int32_t flags = block->m_flags;
    if (AddBlock(block.release())) {
        m_printedCount = saved;
        return PRINT_OVERFLOW;
    }
    if ((flags & COneBlock::FLAG_OPENER) && (m_expectedClosers.empty() || m_nest)) {
        const auto pair = m_indentPairs.find(text);
        m_indentWidths.push_back(m_lines.back()->m_width);
        m_expectedClosers.push_back(pair != m_indentPairs.end() ? pair->second : std::string());
    }
    if ((flags & COneBlock::FLAG_CLOSER) && !m_indentWidths.empty()) {
        m_indentWidths.pop_back();
        m_expectedClosers.pop_back();
    }
    return m_printedCount;
}

bool CTextLayer::AddBlock(COneBlock* block)
{
    std::unique_ptr<COneBlock> owned(block);
    if (!owned)
        return false;
    ++m_placement;
    // A block that is not placed is deleted here, with its characters.
    return PlaceBlock(owned, nullptr) != PLACED;
}

namespace {

// Blocks that count for line-end carrying: an indent block at the front is not text of its own.
size_t TextBlockCount(const CTextLayer::COneLine& line)
{
    const auto& blocks = line.GetBlocks();
    if (!blocks.empty() && blocks.front()->IsIndent())
        return blocks.size() - 1;
    return blocks.size();
}

} // namespace

CTextLayer::PLACEMENT CTextLayer::PlaceBlock(std::unique_ptr<COneBlock>& block, const COneLine* pulledFrom)
{
    m_laidOut = false;
    const int64_t width = m_property.width;
    // Measured before anything moves: a block wider than the area (made narrower since it was
    // placed) fits no fresh line either, and wrapping it again would never end.
    if (block->m_width > width) {
        DropBlock(std::move(block));
        return DROPPED;
    }
    COneLine* line = m_lines.back().get();
    if (int64_t(line->m_width) + block->m_width > width)
        return WrapAndPlace(block);
    if (int64_t(m_currentY) + block->m_height > m_property.height)
        return OVERFLOWED;

    const bool startsLine =
        line->m_blocks.empty() ||
        (line->m_blocks.size() == 1 && line->m_blocks.front()->m_body.empty() &&
         line->m_blocks.front()->m_ruby.empty() && !m_indentWidths.empty());
    if (m_currentLine != 0 && (block->m_flags & COneBlock::FLAG_HEAD) && startsLine && m_lines.size() >= 2) {
        COneLine* previous = m_lines[m_lines.size() - 2].get();
        if (m_property.hung && !m_pushingBack && previous->m_width != 0 && previous->m_width <= width) {
            // Hangs at the end of the previous line, past the right edge when that line is full.
            previous->AddBlock(block.release());
            previous->Align(m_property);
            return PLACED;
        }
        if (MayPullFrom(*previous, pulledFrom)) {
            m_pushingBack = true;
            previous->m_movedIn = m_placement;
            std::unique_ptr<COneBlock> pulled(previous->RemoveLastBlock());
            pulled->m_movedIn = m_placement;
            if (PlaceBlock(pulled, previous) != OVERFLOWED) {
                previous->Align(m_property);
                // The pull is over: should the block still begin the line, it stays there.
                return PlaceBlock(block, nullptr);
            }
            // The pulled block cannot stand lower: it keeps its place rather than being lost,
            // and the block begins the line after all.
            previous->AddBlock(pulled.release());
            previous->Align(m_property);
            m_pushingBack = false;
            line = m_lines.back().get();
            if (int64_t(m_currentY) + block->m_height > m_property.height)
                return OVERFLOWED;
        }
    }
    m_pushingBack = false;
    line->AddBlock(block.release());
    return PLACED;
}

bool CTextLayer::MayPullFrom(const COneLine& previous, const COneLine* pulledFrom) const
{
    if (previous.m_blocks.size() < 2)
        return false;
    // A block already moved down in this placement stays where it landed, and a line gives
    // blocks down once, a pulled block taking the one before it along being the same pull:
    // otherwise a run of such blocks could pass lines down the page for ever.
    if (previous.m_blocks.back()->m_movedIn == m_placement)
        return false;
    return previous.m_movedIn != m_placement || &previous == pulledFrom;
}

CTextLayer::PLACEMENT CTextLayer::WrapAndPlace(std::unique_ptr<COneBlock>& block)
{
    COneLine* line = m_lines.back().get();
    // A line-end-prohibited block goes down with the block that did not fit; a line keeps at
    // least one block of text, so an indent cannot make the same block wrap again and again.
    std::vector<std::unique_ptr<COneBlock>> carried;
    while (TextBlockCount(*line) >= 2 && (line->m_blocks.back()->m_flags & COneBlock::FLAG_FOOT) &&
           line->m_blocks.back()->m_movedIn != m_placement) {
        carried.insert(carried.begin(), std::unique_ptr<COneBlock>(line->RemoveLastBlock()));
        carried.front()->m_movedIn = m_placement;
        line->m_movedIn = m_placement;
    }
    line->Align(m_property);
    m_currentY = WrapAdd(m_currentY, line->m_height);
    m_currentLine = WrapAdd(m_currentLine, 1);
    m_lines.emplace_back(CreateLine());
    COneLine* fresh = m_lines.back().get();

    if (!m_indentWidths.empty()) {
        const int32_t indent = m_indentWidths.back();
        if (int64_t(m_property.width) < int64_t(indent) + block->m_width) {
            m_indentWidths.pop_back();
            m_expectedClosers.pop_back();
        } else {
            fresh->AddBlock(CreateIndentBlock(indent).release());
        }
    }
    for (size_t i = 0; i < carried.size(); ++i) {
        if (PlaceBlock(carried[i], nullptr) == OVERFLOWED) {
            // Text already printed is never dropped for want of room: it opens the next page.
            for (size_t j = i; j < carried.size(); ++j)
                m_carriedOver.push_back(std::move(carried[j]));
            return OVERFLOWED;
        }
    }
    return PlaceBlock(block, nullptr);
}

void CTextLayer::DropBlock(std::unique_ptr<COneBlock> block)
{
    m_droppedTexts.push_back(block->m_text);
}

std::vector<std::string> CTextLayer::TakeDroppedTexts()
{
    std::vector<std::string> texts;
    texts.swap(m_droppedTexts);
    return texts;
}

std::unique_ptr<CTextLayer::COneBlock> CTextLayer::CreateIndentBlock(int32_t width)
{
    std::unique_ptr<COneBlock> block(CreateBlock(std::string(), std::string()));
    if (!block)
        block.reset(new COneBlock(this, std::string(), std::string()));
    block->m_width = width;
    block->m_indent = true;
    return block;
}

void CTextLayer::PlaceCarriedOver()
{
    std::vector<std::unique_ptr<COneBlock>> blocks;
    blocks.swap(m_carriedOver);
    for (auto& block : blocks) {
        const int32_t saved = m_printedCount;
        // New sequence numbers, so that tweens and links treat the text as part of this page.
        for (auto& c : block->m_body) {
            c->m_sequence = m_printedCount;
            m_printedCount = WrapAdd(m_printedCount, 1);
        }
        for (auto& c : block->m_ruby) {
            c->m_sequence = m_printedCount;
            m_printedCount = WrapAdd(m_printedCount, 1);
        }
        // A block taller than the whole text area, or wider than it now is, could never be shown.
        ++m_placement;
        if (PlaceBlock(block, nullptr) != PLACED)
            m_printedCount = saved;
    }
}

void CTextLayer::NewLine()
{
    m_laidOut = false;
    m_skipClassification = true;
    COneLine* line = m_lines.back().get();
    line->Align(m_property);
    m_currentY = WrapAdd(m_currentY, line->m_height);
    m_currentLine = WrapAdd(m_currentLine, 1);
    m_lines.emplace_back(CreateLine());
    if (!m_indentWidths.empty())
        m_lines.back()->AddBlock(CreateIndentBlock(m_indentWidths.back()).release());
}

void CTextLayer::SetGlyph(const std::shared_ptr<IDisplayObject>& glyph)
{
    for (const auto& line : m_lines) {
        for (const auto& block : line->m_blocks)
            block->SetGlyph(nullptr, false);
        line->SetGlyph(nullptr);
    }
    if (!glyph)
        return;
    COneLine* line = m_lines.back().get();
    if (line->m_blocks.empty()) {
        line->SetGlyph(glyph);
        return;
    }
    const int64_t width = m_property.width;
    const bool fits = m_property.hung ? line->m_width <= width
                                      : int64_t(line->m_width) + glyph->GetWidth() <= width;
    if (fits)
        line->m_blocks.back()->SetGlyph(glyph, false);
    else
        line->m_blocks.front()->SetGlyph(glyph, true);
}

void CTextLayer::Clear()
{
    Clear(std::vector<CTweenInfo>());
}

void CTextLayer::Clear(const std::vector<CTweenInfo>& outTweens)
{
    if (m_printedCount == 0 && m_currentLine == 0 && m_carriedOver.empty())
        return;
    // Lines move between the shown and the fading lists here without a setter noticing.
    CFrameChanges::Mark();
    FinishTweens();
    for (int32_t id : m_outTweens)
        FinishTween(id);
    m_fadingLines.clear();
    m_outTweens.clear();
    m_droppedTexts.clear();
    if (!outTweens.empty()) {
        if (!m_laidOut)
            Layout();
        StartTweenList(outTweens, 0, m_outTweens);
        m_fadingLines.swap(m_lines);
    }
    m_lines.clear();
    m_laidOut = false;
    m_printedCount = 0;
    m_tweenStart = 0;
    m_currentLine = 0;
    m_currentY = 0;
    m_lines.emplace_back(CreateLine());
    // An indent still open continues on the new page.
    if (!m_indentWidths.empty())
        m_lines.back()->AddBlock(CreateIndentBlock(m_indentWidths.back()).release());
    PlaceCarriedOver();
}

void CTextLayer::StartTweens(const std::vector<CTweenInfo>& tweens, bool continueFromLast)
{
    if (!m_laidOut)
        Layout();
    if (!continueFromLast)
        m_tweenStart = 0;
    StartTweenList(tweens, m_tweenStart, m_inTweens);
    m_tweenStart = m_printedCount;
}

void CTextLayer::SettleTweens(const std::vector<CTweenInfo>& tweens, bool continueFromLast)
{
    if (!m_laidOut)
        Layout();
    if (!continueFromLast)
        m_tweenStart = 0;
    SettleTweenList(tweens, m_tweenStart);
    m_tweenStart = m_printedCount;
}

void CTextLayer::DealTweenOrders(
    const std::vector<CTweenInfo>& tweens, int32_t startIndex,
    const std::function<void(const CTweenInfo&, std::deque<int32_t>&, std::deque<float>&)>& start)
{
    // Text shown at once (skipping, no tweens configured) has no order to work out.
    if (tweens.empty())
        return;
    std::deque<int32_t> charOrder;
    std::deque<float> rubyOrder;
    std::deque<int32_t> blockOrder;
    CollectTweenTargets(startIndex, charOrder, rubyOrder, blockOrder);
    const std::deque<int32_t> shuffledChars = Shuffled(charOrder);
    const std::deque<float> shuffledRubies = Shuffled(rubyOrder);
    const std::deque<int32_t> shuffledBlocks = Shuffled(blockOrder);
    for (const CTweenInfo& info : tweens) {
        std::deque<int32_t> order;
        if (info.randomdelay)
            order = info.entire ? shuffledBlocks : shuffledChars;
        else
            order = info.entire ? blockOrder : charOrder;
        std::deque<float> rubies = info.randomdelay ? shuffledRubies : rubyOrder;
        start(info, order, rubies);
    }
}

void CTextLayer::StartTweenList(const std::vector<CTweenInfo>& tweens, int32_t startIndex,
                                std::unordered_set<int32_t>& ids)
{
    DealTweenOrders(
        tweens, startIndex,
        [this, startIndex, &ids](const CTweenInfo& info, std::deque<int32_t>& order, std::deque<float>& rubies) {
            for (const auto& line : m_lines)
                line->StartTween(startIndex, info, order, rubies, ids);
        });
}

void CTextLayer::SettleRunningTweens(const std::vector<CTweenInfo>& tweens, int32_t firstIndex, int32_t endIndex,
                                     uint64_t runningFrom)
{
    if (!m_laidOut)
        Layout();
    SettleTweenList(tweens, firstIndex, endIndex, runningFrom);
}

void CTextLayer::SettleTweenList(const std::vector<CTweenInfo>& tweens, int32_t startIndex, int32_t endIndex,
                                 uint64_t runningFrom)
{
    // Each tween info with the orders it takes its positions from, as StartTweenList deals them,
    // and the count of the targets it has met.
    struct CDealt {
        const CTweenInfo* info;
        std::deque<int32_t> order;
        std::deque<float> rubies;
        std::size_t met;
    };
    std::vector<CDealt> dealt;
    DealTweenOrders(tweens, startIndex,
                    [&dealt](const CTweenInfo& info, std::deque<int32_t>& order, std::deque<float>& rubies) {
                        dealt.push_back(CDealt{&info, std::move(order), std::move(rubies), 0});
                    });
    if (dealt.empty())
        return;
    // The tween of each value of each target that would end last: the longest, of equal ones the
    // one made last (TTween::GetLength). Every tween info of one kind (characters, or blocks for
    // entire ones) meets the same targets in the same order, so the k-th it meets is kept at k.
    struct CEnd {
        bool made = false;
        uint64_t length = 0;
        int32_t value = 0;
        // What the value was before the first of its tweens began.
        int32_t before = 0;
    };
    std::vector<IDisplayObject*> targets[2];
    std::vector<CEnd> ends[2][CTweenInfo::PARAM_NONE];
    CDealt* current = nullptr;
    const std::function<void(IDisplayObject*, uint32_t)> settle = [&](IDisplayObject* object, uint32_t delay) {
        const CTweenInfo& info = *current->info;
        const int kind = info.entire ? 1 : 0;
        const std::size_t at = current->met++;
        if (targets[kind].size() <= at)
            targets[kind].push_back(object);
        int32_t from;
        int32_t to;
        if (COneBlock::BeginTween(object, info.param, info.diff, info.out, from, to))
            return;
        // As the tween would count it: durations clamped as it takes them, every yoyo pass, and
        // a yoyo that ends turned back ending at its start.
        const uint64_t passes = info.yoyo < 0 ? 0 : 1 + uint64_t(info.yoyo);
        const uint64_t length = passes == 0 ? UINT64_MAX
                                            : uint64_t(std::min<uint32_t>(delay, INT32_MAX)) +
                uint64_t(std::min<uint32_t>(info.time, INT32_MAX)) * passes;
        std::vector<CEnd>& kept = ends[kind][info.param];
        if (kept.size() <= at)
            kept.resize(at + 1);
        const int32_t before = kept[at].made ? kept[at].before : (info.out ? from : to);
        if (!kept[at].made || length >= kept[at].length)
            kept[at] = CEnd{true, length, info.yoyo > 0 && info.yoyo % 2 == 1 ? from : to, before};
    };
    // Block by block, every tween info in turn: a target's values are read and set in the order of
    // the infos, as StartTweenList does, while its characters are at hand.
    for (const auto& line : m_lines) {
        for (const auto& block : line->m_blocks) {
            if (uint32_t(block->GetFirstIndex()) < uint32_t(startIndex) ||
                uint32_t(block->GetFirstIndex()) >= uint32_t(endIndex))
                continue;
            const CWorkBudget::CScope paidBy(block->m_work);
            for (CDealt& each : dealt) {
                current = &each;
                block->VisitTweenTargets(*each.info, each.order, each.rubies, settle);
            }
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        for (int32_t param = 0; param < CTweenInfo::PARAM_NONE; ++param) {
            const std::vector<CEnd>& kept = ends[kind][param];
            for (std::size_t at = 0; at < kept.size() && at < targets[kind].size(); ++at) {
                if (kept[at].made) {
                    // Tweens that had ended before the layout left the value to it.
                    const bool running = kept[at].length >= runningFrom;
                    COneBlock::SetTweenValue(targets[kind][at], param, running ? kept[at].value : kept[at].before);
                }
            }
        }
    }
}

void CTextLayer::FinishTweens()
{
    // Finishing runs setters only; the set is copied so nothing it reaches can disturb the walk.
    const std::unordered_set<int32_t> ids(std::move(m_inTweens));
    m_inTweens.clear();
    ++m_tweenFinishes;
    FinishInEndOrder(ids);
}

void CTextLayer::ResetTweens()
{
    FinishTweens();
    m_laidOut = false;
}

bool CTextLayer::IsTweenFinished() const
{
    for (int32_t id : m_inTweens) {
        if (IsTweenActive(id))
            return false;
    }
    return true;
}

bool CTextLayer::IsOutTweenFinished() const
{
    for (int32_t id : m_outTweens) {
        if (IsTweenActive(id))
            return false;
    }
    return true;
}

CTextLayer::COneLine* CTextLayer::CreateLine()
{
    return new COneLine();
}

CTextLayer::COneBlock* CTextLayer::CreateBlock(const std::string& text, const std::string& ruby)
{
    return new COneBlock(this, text, ruby);
}

CTextLayer::COneChar* CTextLayer::CreateChar(uint16_t code, bool isRuby)
{
    return new COneChar(this, code, isRuby);
}

void CTextLayer::Layout()
{
    if (m_laidOut)
        return;
    COneLine* current = m_lines.back().get();
    if (!current->m_blocks.empty())
        current->Align(m_property);
    int32_t y = 0;
    int32_t widest = 0;
    for (const auto& line : m_lines) {
        line->SetX(m_property.left);
        line->SetY(WrapAdd(m_property.top, y));
        y = WrapAdd(y, line->m_height);
        widest = std::max(widest, line->m_width);
    }
    if (m_property.anchorcenter) {
        switch (m_property.align) {
        case CProperty::ALIGN_RIGHT:
            m_property.entireanchorx = WrapSub(m_property.width, widest / 2);
            break;
        case CProperty::ALIGN_CENTER:
        case CProperty::ALIGN_EQUALIZE:
            m_property.entireanchorx = m_property.width / 2;
            break;
        default:
            m_property.entireanchorx = widest / 2;
            break;
        }
        m_property.entireanchory = y / 2;
    }
    for (const auto& line : m_lines)
        line->ApplyProperty(m_property);
    m_laidOut = true;
}

void CTextLayer::CollectTweenTargets(int32_t startIndex, std::deque<int32_t>& charOrder, std::deque<float>& rubyOrder,
                                     std::deque<int32_t>& blockOrder)
{
    charOrder.clear();
    rubyOrder.clear();
    blockOrder.clear();
    int32_t n = 0;
    for (const auto& line : m_lines) {
        for (const auto& block : line->m_blocks) {
            if (uint32_t(block->GetFirstIndex()) < uint32_t(startIndex))
                continue;
            float position = float(n);
            for (size_t i = 0; i < block->m_body.size(); ++i) {
                charOrder.push_back(n);
                n = WrapAdd(n, 1);
            }
            if (!block->m_ruby.empty()) {
                // Ruby characters are spread over the span of their base.
                const float step = float(double(block->m_body.size()) / double(block->m_ruby.size()));
                for (size_t i = 0; i < block->m_ruby.size(); ++i) {
                    rubyOrder.push_back(position);
                    position = position + step;
                }
            }
        }
    }
    n = 0;
    for (const auto& line : m_lines) {
        for (const auto& block : line->m_blocks) {
            blockOrder.push_back(n);
            n = WrapAdd(n, int32_t(block->m_body.size()));
        }
    }
}

} // namespace vordane
