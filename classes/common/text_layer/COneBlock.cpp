/*
 * COneBlock turns one piece of text, with optional ruby, into a laid-out block of characters made
 * through the layer's CreateChar. It reads the layer's current property and classification sets,
 * so a block keeps the look it was printed with. The narrower of its two rows is spread evenly
 * over the width of the wider one. Update, draw, dirty-region collection and display reset all
 * pass down to its characters and its optional glyph. Tweens start through StartTween, which walks
 * the targets with VisitTweenTargets, and CreateTween registers each tween with a setter that
 * writes one display parameter.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/common/text_layer/TextLayerMath.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"

namespace vordane {

namespace {

// The charset number of Shift_JIS in the font interface; the text layers ask for it whatever
// the game's character set, as the fonts have always been opened.
const int32_t kShiftJisCharsetCode = 128;

typedef CTextLayer::CProperty CProperty;

// Face, size and the four font-style flags reopen the font only when any of them differs from the
// renderer's current state. Shadow and outline are set on every call, outside that comparison.
void SelectFont(CFontRenderer& renderer, const std::string& face, uint8_t size, uint32_t style)
{
    const bool bold = (style & CProperty::STYLE_BOLD) != 0;
    const bool italic = (style & CProperty::STYLE_ITALIC) != 0;
    const bool underline = (style & CProperty::STYLE_UNDERLINE) != 0;
    const bool strikeout = (style & CProperty::STYLE_STRIKEOUT) != 0;
    if (renderer.GetFace() != face || renderer.GetSize() != size || renderer.IsBold() != bold ||
        renderer.IsItalic() != italic || renderer.IsUnderline() != underline || renderer.IsStrikeout() != strikeout) {
        // A font that cannot be opened leaves characters without glyphs; layout goes on.
        renderer.SetFont(face, kShiftJisCharsetCode, size, bold, italic, underline, strikeout);
    }
    renderer.SetShadow((style & CProperty::STYLE_SHADOW) != 0);
    renderer.SetOutline((style & CProperty::STYLE_OUTLINE) != 0);
}

// Spreads a row over extra pixels: equal gaps before, between and after its characters.
void Spread(const std::vector<std::unique_ptr<CTextLayer::COneChar>>& row, int32_t extra, int32_t y)
{
    // The gap is extra / (count + 1), computed in double, and each x is floored. For example,
    // extra 9 over two characters of advance 20 gives gap 3, so the characters sit at x 3 and 26
    // with 3 pixels left after them. An empty row places nothing.
    const float gap = float(double(extra) / double(row.size() + 1));
    float position = gap;
    for (const auto& c : row) {
        c->SetPos(FloorToInt(position), y);
        position = position + float(c->GetAdvance()) + gap;
    }
}

// Characters are packed from x 0, and each advance already includes the row's kerning.
void PlaceInSequence(const std::vector<std::unique_ptr<CTextLayer::COneChar>>& row, int32_t y)
{
    int32_t x = 0;
    for (const auto& c : row) {
        c->SetPos(x, y);
        x = WrapAdd(x, c->GetAdvance());
    }
}

// Saturates tween time and delay at INT32_MAX instead of letting them turn negative.
int32_t ClampToInt32(uint64_t value)
{
    return value > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(value);
}

} // namespace

// These defaults are also everything Clone(false) returns.
CTextLayer::COneBlock::COneBlock()
    : m_width(0),
      m_height(0),
      m_posX(0),
      m_posY(0),
      m_flags(0),
      m_entireAlpha(255),
      m_entireXScale(0x10000),
      m_entireYScale(0x10000),
      m_entireRotate(0),
      m_style(0),
      m_indent(false),
      m_movedIn(0)
{
}

// The property is read once, so changing it later does not affect blocks already built.
CTextLayer::COneBlock::COneBlock(CTextLayer* layer, const std::string& text, const std::string& ruby) : COneBlock()
{
    const CProperty& p = layer->m_property;
    m_text = text;
    m_entireAlpha = p.entirealpha;
    m_entireXScale = p.entirexscale;
    m_entireYScale = p.entireyscale;
    m_entireRotate = p.entirerotate;
    m_style = p.style;

    // Only a single character is prohibited, opens or closes an indent.
    const int32_t charset = layer->m_charset;
    // The length test holds only when the whole text is one character in the layer's charset. The
    // opener test wins over the closer test, and only the most recent expected closer counts.
    if (!text.empty() && CharLength(text.c_str(), text.size(), charset) == text.size()) {
        if (!layer->m_skipClassification) {
            if (layer->m_headSet.count(text))
                m_flags |= FLAG_HEAD;
            if (layer->m_footSet.count(text))
                m_flags |= FLAG_FOOT;
        }
        if (layer->m_indentPairs.count(text))
            m_flags |= FLAG_OPENER;
        else if (!layer->m_expectedClosers.empty() && layer->m_expectedClosers.back() == text)
            m_flags |= FLAG_CLOSER;
    }
    // The skip lasts for exactly one block: it is cleared whether or not this block was eligible
    // for classification.
    layer->m_skipClassification = false;

    CFontRenderer* renderer = layer->m_fontRenderer.get();
    // Holds references to each row's inputs and output so one loop builds both the body and the
    // ruby.
    struct Row {
        const std::string& text;
        const std::string& face;
        uint8_t size;
        bool isRuby;
        std::vector<std::unique_ptr<COneChar>>& chars;
    };
    const Row rows[] = {{text, p.face, p.size, false, m_body}, {ruby, p.rubyface, p.rubysize, true, m_ruby}};
    int32_t rowWidth[2] = {0, 0};
    for (int32_t r = 0; r < 2; ++r) {
        const Row& row = rows[r];
        // A row with size 0 or empty text gets no characters, and its width stays 0.
        if (row.size == 0 || row.text.empty())
            continue;
        // Without a renderer no font is selected and every code is 0, but CreateChar is still
        // asked for each character.
        if (renderer)
            SelectFont(*renderer, row.face, row.size, p.style);
        const char* s = row.text.c_str();
        size_t remaining = row.text.size();
        while (remaining > 0) {
            const size_t length = CharLength(s, remaining, charset);
            // The renderer reads one character, terminated, whatever follows it in the text.
            char one[16] = {};
            // At most 15 bytes are copied, so the buffer always stays zero-terminated.
            std::memcpy(one, s, std::min(length, sizeof one - 1));
            const uint16_t code = renderer ? renderer->GetCharCode(one) : 0;
            COneChar* c = layer->CreateChar(code, row.isRuby);
            // A null from CreateChar adds neither a character nor width, yet the text still moves
            // past that character.
            if (c) {
                rowWidth[r] = WrapAdd(rowWidth[r], c->GetAdvance());
                row.chars.emplace_back(c);
            }
            s += length;
            remaining -= length;
        }
    }

    // Net widths leave out the kerning after the last character.
    const int32_t bodyWidth = rowWidth[0];
    const int32_t rubyWidth = rowWidth[1];
    // Only the trailing kerning is removed. For example, three 16-wide body characters with
    // kerning 2 have advances of 18 each, a width of 54 and a net width of 52. An empty row keeps
    // its 0.
    const int32_t bodyNet = m_body.empty() ? bodyWidth : WrapSub(bodyWidth, p.kerning);
    const int32_t rubyNet = m_ruby.empty() ? rubyWidth : WrapSub(rubyWidth, p.rubykerning);

    // Rows: ruby above, body below; shadow and outline make the glyph cells taller.
    const int32_t rubyY = p.spacetop;
    // The rubysize is reserved even when there is no ruby text. For example, spacetop 2, rubysize
    // 10 and spacemiddle 1 with both shadow and outline put the body at y 16.
    int32_t bodyY = WrapAdd(WrapAdd(p.spacetop, p.rubysize), p.spacemiddle);
    if (p.style & CProperty::STYLE_SHADOW)
        bodyY = WrapAdd(bodyY, 1);
    if (p.style & CProperty::STYLE_OUTLINE)
        bodyY = WrapAdd(bodyY, 2);

    // The block's width is the gross width of the wider row. The narrower row is spread over the
    // difference in net widths: for example, body net 30 under ruby net 40 spreads the body over
    // 10 pixels. Equal net widths pack both rows.
    if (bodyNet < rubyNet) {
        m_width = rubyWidth;
        PlaceInSequence(m_ruby, rubyY);
        Spread(m_body, WrapSub(rubyNet, bodyNet), bodyY);
    } else if (rubyNet < bodyNet) {
        m_width = bodyWidth;
        PlaceInSequence(m_body, bodyY);
        Spread(m_ruby, WrapSub(bodyNet, rubyNet), rubyY);
    } else {
        m_width = bodyWidth;
        PlaceInSequence(m_body, bodyY);
        PlaceInSequence(m_ruby, rubyY);
    }

    // Shadow adds 2 and outline 4, twice their shifts of the body row. For example, spacetop 2,
    // rubysize 10, spacemiddle 1, size 24 and spacebottom 2 with both styles give a height of 45.
    int32_t height = WrapAdd(WrapAdd(WrapAdd(WrapAdd(p.spacetop, p.rubysize), p.spacemiddle), p.size), p.spacebottom);
    if (m_style & CProperty::STYLE_SHADOW)
        height = WrapAdd(height, 2);
    if (m_style & CProperty::STYLE_OUTLINE)
        height = WrapAdd(height, 4);
    m_height = height;
}

// Named through the nesting class: a destructor may not be declared through the typedef.
CTextLayer::COneLine::COneBlock::~COneBlock() = default;

// The right edge is the last covered pixel, so a block of width 0 reports x - 1.
int32_t CTextLayer::COneBlock::GetRight() const
{
    return WrapSub(WrapAdd(GetX(), m_width), 1);
}

int32_t CTextLayer::COneBlock::GetBottom() const
{
    return WrapSub(WrapAdd(GetY(), m_height), 1);
}

int32_t CTextLayer::COneBlock::GetWidth() const
{
    return m_width;
}

int32_t CTextLayer::COneBlock::GetHeight() const
{
    return m_height;
}

// Clone(false) gives an empty default block. Clone(true) deep-clones every character, and any
// clone that is not a COneChar is deleted and left out.
IDisplayObject* CTextLayer::COneBlock::Clone(bool copyState)
{
    COneBlock* copy = new COneBlock();
    if (!copyState)
        return copy;
    copy->CopyFrom(*this);
    copy->m_width = m_width;
    copy->m_height = m_height;
    copy->m_posX = m_posX;
    copy->m_posY = m_posY;
    copy->m_flags = m_flags;
    copy->m_entireAlpha = m_entireAlpha;
    copy->m_entireXScale = m_entireXScale;
    copy->m_entireYScale = m_entireYScale;
    copy->m_entireRotate = m_entireRotate;
    copy->m_style = m_style;
    copy->m_indent = m_indent;
    copy->m_text = m_text;
    const std::vector<std::unique_ptr<COneChar>>* sources[] = {&m_body, &m_ruby};
    std::vector<std::unique_ptr<COneChar>>* targets[] = {&copy->m_body, &copy->m_ruby};
    for (int32_t r = 0; r < 2; ++r) {
        for (const auto& c : *sources[r]) {
            IDisplayObject* made = c->Clone(true);
            if (COneChar* typed = dynamic_cast<COneChar*>(made))
                targets[r]->emplace_back(typed);
            else
                delete made;
        }
    }
    if (m_glyph)
        copy->m_glyph.reset(m_glyph->Clone(true));
    return copy;
}

// The block's own region is collected with the final matrix. Each character is then passed false
// so that it applies its own transform.
void CTextLayer::COneBlock::CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                               bool matrixIsFinal)
{
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    CDisplayObject::CollectDirtyRegion(out, m, true);
    for (const auto& c : m_body)
        c->CollectDirtyRegion(out, m, false);
    for (const auto& c : m_ruby)
        c->CollectDirtyRegion(out, m, false);
}

// Ruby, then body, then the glyph, the same order as DrawSelf, so the glyph is drawn over the
// text.
void CTextLayer::COneBlock::UpdateSelf(const CMatrix2D& world, float opacity, int32_t)
{
    for (const auto& c : m_ruby)
        c->Update(world, opacity);
    for (const auto& c : m_body)
        c->Update(world, opacity);
    if (m_glyph)
        m_glyph->Update(world, opacity);
}

void CTextLayer::COneBlock::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    for (const auto& c : m_ruby)
        c->Draw(world, opacity);
    for (const auto& c : m_body)
        c->Draw(world, opacity);
    if (m_glyph)
        m_glyph->Draw(world, opacity);
}

// Restores the laid-out position and the whole-block values captured at construction, undoing any
// tween on the block and its characters. The glyph is left as it is.
void CTextLayer::COneBlock::ResetDisplay()
{
    SetX(m_posX);
    SetY(m_posY);
    SetAlpha(m_entireAlpha);
    SetXScale(m_entireXScale);
    SetYScale(m_entireYScale);
    SetRotate(m_entireRotate);
    for (const auto& c : m_body)
        c->ResetDisplay();
    for (const auto& c : m_ruby)
        c->ResetDisplay();
}

namespace {

template <class T>
T TakeFront(std::deque<T>& order)
{
    // The orders hold one entry per target; an exhausted one counts as position 0.
    if (order.empty())
        return T(0);
    const T front = order.front();
    order.pop_front();
    return front;
}

// The product is taken in 64 bits. A zero or negative position gives no delay, and large products
// saturate. For example, delay 30 at position 4 gives 120.
uint32_t DelayAt(uint32_t delay, int32_t position)
{
    const int64_t product = int64_t(delay) * int64_t(position);
    if (product <= 0)
        return 0;
    return product > int64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(product);
}

} // namespace

// Only tweens that were actually created add an id: 0 means the tween was skipped.
void CTextLayer::COneBlock::StartTween(const CTweenInfo& info, std::deque<int32_t>& order,
                                       std::deque<float>& rubyOrder, std::unordered_set<int32_t>& ids)
{
    // Text a save's blocks printed pays for its tweens, whoever starts them.
    const CWorkBudget::CScope paidBy(m_work);
    VisitTweenTargets(info, order, rubyOrder, [&info, &ids](IDisplayObject* object, uint32_t delay) {
        const int32_t id = CreateTween(object, info.param, info.ease, info.diff, info.time, delay, info.yoyo, info.out);
        if (id != 0)
            ids.insert(id);
    });
}

// In whole-block mode the block is the only target and uses one body-order entry. Otherwise every
// character uses an entry even without a glyph, which keeps later positions aligned, but only
// characters with a glyph are visited.
void CTextLayer::COneBlock::VisitTweenTargets(const CTweenInfo& info, std::deque<int32_t>& order,
                                              std::deque<float>& rubyOrder,
                                              const std::function<void(IDisplayObject*, uint32_t)>& visit)
{
    if (info.entire) {
        visit(this, DelayAt(info.delay, TakeFront(order)));
        return;
    }
    for (const auto& c : m_body) {
        const int32_t position = TakeFront(order);
        if (c->GetGlyphLayer())
            visit(c.get(), DelayAt(info.delay, position));
    }
    for (const auto& c : m_ruby) {
        // Ruby positions can be fractional, and the delay is truncated. For example, position 1.5
        // with delay 40 gives 60.
        const float position = TakeFront(rubyOrder);
        if (!c->GetGlyphLayer())
            continue;
        const double delay = double(position) * double(info.delay);
        visit(c.get(), delay <= 0.0 ? 0u : (delay >= 2147483647.0 ? uint32_t(INT32_MAX) : uint32_t(delay)));
    }
}

// The glyph goes at the top right of the block, or at the bottom left when below is set. A null
// glyph removes it, and the change is marked for the frame in either case.
void CTextLayer::COneBlock::SetGlyph(const std::shared_ptr<IDisplayObject>& glyph, bool below)
{
    CFrameChanges::Mark();
    if (glyph) {
        glyph->SetX(below ? 0 : m_width);
        glyph->SetY(below ? m_height : 0);
    }
    m_glyph = glyph;
}

// Without body characters the index is 0, even when ruby characters exist.
int32_t CTextLayer::COneBlock::GetFirstIndex() const
{
    return m_body.empty() ? 0 : m_body.front()->GetSequence();
}

int32_t CTextLayer::COneBlock::GetLastIndex() const
{
    if (m_body.empty())
        return 0;
    // The ruby row is built after the body row, so its last character carries the later sequence.
    return m_ruby.empty() ? m_body.back()->GetSequence() : m_ruby.back()->GetSequence();
}

// Only stores the position, which takes effect at the next ResetDisplay.
void CTextLayer::COneBlock::SetPos(int32_t x, int32_t y)
{
    m_posX = x;
    m_posY = y;
}

// An unknown parameter returns false, which makes BeginTween skip the tween.
bool CTextLayer::COneBlock::GetTweenValue(IDisplayObject* object, int32_t param, int32_t& value)
{
    switch (param) {
    case CTweenInfo::PARAM_X:
        value = object->GetX();
        return true;
    case CTweenInfo::PARAM_Y:
        value = object->GetY();
        return true;
    case CTweenInfo::PARAM_ALPHA:
        value = object->GetAlpha();
        return true;
    case CTweenInfo::PARAM_XSCALE:
        value = object->GetXScale();
        return true;
    case CTweenInfo::PARAM_YSCALE:
        value = object->GetYScale();
        return true;
    case CTweenInfo::PARAM_ROTATE:
        value = object->GetRotate();
        return true;
    default:
        return false;
    }
}

void CTextLayer::COneBlock::SetTweenValue(IDisplayObject* object, int32_t param, int32_t value)
{
    switch (param) {
    case CTweenInfo::PARAM_X:
        object->SetX(value);
        break;
    case CTweenInfo::PARAM_Y:
        object->SetY(value);
        break;
    case CTweenInfo::PARAM_ALPHA:
        object->SetAlpha(value);
        break;
    case CTweenInfo::PARAM_XSCALE:
        object->SetXScale(value);
        break;
    case CTweenInfo::PARAM_YSCALE:
        object->SetYScale(value);
        break;
    case CTweenInfo::PARAM_ROTATE:
        object->SetRotate(value);
        break;
    default:
        break;
    }
}

// True means no tween: the object is null, the parameter is unknown, or ChargeInForce reports
// true. For example, x 100 with diff -20 runs from 80 to 100 for an in-tween, and the object jumps
// to 80 at once. An out-tween runs from 100 to 80.
bool CTextLayer::COneBlock::BeginTween(IDisplayObject* object, int32_t param, int32_t diff, bool out, int32_t& from,
                                       int32_t& to)
{
    int32_t value;
    if (object == nullptr || !GetTweenValue(object, param, value))
        return true;
    if (CWorkBudget::ChargeInForce(CWorkBudget::kTweenUnits))
        return true;
    const int32_t moved = WrapAdd(value, diff);
    from = out ? value : moved;
    to = out ? moved : value;
    // The character waits for its delay at its start value.
    if (!out)
        SetTweenValue(object, param, from);
    return false;
}

// Returns 0 when BeginTween skips the tween; otherwise it returns the registered id.
int32_t CTextLayer::COneBlock::CreateTween(IDisplayObject* object, int32_t param, int32_t ease, int32_t diff,
                                           uint32_t time, uint32_t delay, int32_t yoyo, bool out)
{
    int32_t from;
    int32_t to;
    if (BeginTween(object, param, diff, out, from, to))
        return 0;
    const TTween<int>::Setter setter = [object, param](int v) { SetTweenValue(object, param, v); };
    TTween<int>* tween = new TTween<int>(setter, from, to, ClampToInt32(time), ClampToInt32(delay));
    tween->SetEase(ease);
    tween->SetYoyo(yoyo);
    const int32_t id = RegisterTween(tween);
    // The setter holds a plain pointer: the object must stop the tween before it is freed.
    if (CTweenTarget* target = dynamic_cast<CTweenTarget*>(object)) {
        target->HoldTween(id);
    }
    return id;
}

} // namespace vordane
