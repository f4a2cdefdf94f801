/*
 * Holds one row of text as an owned list of blocks plus an optional glyph. AddBlock and
 * RemoveLastBlock keep the row's width as the sum of the block widths and its height as the
 * tallest block's height. Align uses that width and height to give each block its x and y inside
 * the row. ApplyProperty then sets the anchors of the line and its blocks so that they rotate
 * about shared points of the layer. Update and draw walk the blocks first and the glyph last.
 */
#include <algorithm>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/common/text_layer/TextLayerMath.h"

namespace vordane {

CTextLayer::COneLine::COneLine() : m_width(0), m_height(0), m_movedIn(0) {}

CTextLayer::COneLine::~COneLine() = default;

// Without copyState the copy is an empty line. Otherwise blocks and glyph are cloned deeply, and a
// block clone that is not a COneBlock is deleted and left out. m_movedIn is not copied and stays
// 0.
IDisplayObject* CTextLayer::COneLine::Clone(bool copyState)
{
    COneLine* copy = new COneLine();
    if (!copyState)
        return copy;
    copy->CopyFrom(*this);
    copy->m_width = m_width;
    copy->m_height = m_height;
    for (const auto& block : m_blocks) {
        IDisplayObject* made = block->Clone(true);
        if (COneBlock* typed = dynamic_cast<COneBlock*>(made))
            copy->m_blocks.emplace_back(typed);
        else
            delete made;
    }
    if (m_glyph)
        copy->m_glyph.reset(m_glyph->Clone(true));
    return copy;
}

void CTextLayer::COneLine::CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                              bool matrixIsFinal)
{
    CMatrix2D m(parent);
    // Children always get false, so each applies its own transform on top of this line's.
    if (!matrixIsFinal)
        ApplyTransform(m);
    for (const auto& block : m_blocks)
        block->CollectDirtyRegion(out, m, false);
}

void CTextLayer::COneLine::UpdateSelf(const CMatrix2D& world, float opacity, int32_t)
{
    for (const auto& block : m_blocks)
        block->Update(world, opacity);
    // The glyph is handled after the blocks, so it is drawn over them.
    if (m_glyph)
        m_glyph->Update(world, opacity);
}

void CTextLayer::COneLine::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    for (const auto& block : m_blocks)
        block->Draw(world, opacity);
    if (m_glyph)
        m_glyph->Draw(world, opacity);
}

void CTextLayer::COneLine::ApplyProperty(const CProperty& property)
{
    // Every line turns about the layer's text origin, so vertical lines stand as columns.
    SetAnchorX(WrapSub(property.left, GetX()));
    SetAnchorY(WrapSub(property.top, GetY()));
    // Every block pivots about the same point of the layer.
    for (const auto& block : m_blocks) {
        block->SetAnchorX(WrapSub(property.entireanchorx, block->m_posX));
        block->SetAnchorY(WrapSub(WrapSub(WrapAdd(property.entireanchory, property.top), GetY()), block->m_posY));
        block->ResetDisplay();
    }
}

void CTextLayer::COneLine::StartTween(int32_t startIndex, const CTweenInfo& info, std::deque<int32_t>& order,
                                      std::deque<float>& rubyOrder, std::unordered_set<int32_t>& ids)
{
    for (const auto& block : m_blocks) {
        // Only blocks whose first index is at or past startIndex get the tween; both sides are
        // compared as unsigned.
        if (uint32_t(block->GetFirstIndex()) >= uint32_t(startIndex))
            block->StartTween(info, order, rubyOrder, ids);
    }
}

void CTextLayer::COneLine::AddBlock(COneBlock* block)
{
    // The frame is marked even when block is null and nothing is added.
    CFrameChanges::Mark();
    if (block == nullptr)
        return;
    m_blocks.emplace_back(block);
    m_width = WrapAdd(m_width, block->m_width);
    m_height = std::max(m_height, block->m_height);
}

CTextLayer::COneBlock* CTextLayer::COneLine::RemoveLastBlock()
{
    CFrameChanges::Mark();
    if (m_blocks.empty())
        return nullptr;
    // Ownership passes to the caller. The height is recomputed from the remaining blocks and is 0
    // once none are left.
    COneBlock* block = m_blocks.back().release();
    m_blocks.pop_back();
    m_width = WrapSub(m_width, block->m_width);
    m_height = 0;
    for (const auto& remaining : m_blocks)
        m_height = std::max(m_height, remaining->m_height);
    return block;
}

void CTextLayer::COneLine::Align(const CProperty& property)
{
    int32_t mode = property.align;
    // With fewer than two blocks the gap below would divide by zero.
    if (mode == CProperty::ALIGN_EQUALIZE && m_blocks.size() < 2)
        mode = CProperty::ALIGN_LEFT;
    if (mode == CProperty::ALIGN_EQUALIZE) {
        // For example, width 640, line width 580 and 4 blocks give a gap of 20. Each block starts
        // at the floor of the running sum of earlier widths plus gaps.
        const float gap = float(double(WrapSub(property.width, m_width)) / double(m_blocks.size() - 1));
        float position = 0.0f;
        for (const auto& block : m_blocks) {
            block->m_posX = FloorToInt(position);
            position = position + float(block->m_width) + gap;
        }
    } else {
        int32_t x = 0;
        if (mode == CProperty::ALIGN_CENTER)
            x = WrapSub(property.width, m_width) / 2;
        else if (mode == CProperty::ALIGN_RIGHT)
            x = WrapSub(property.width, m_width);
        for (const auto& block : m_blocks) {
            block->m_posX = x;
            x = WrapAdd(x, block->m_width);
        }
    }
    if (m_height == 0) {
        // A blank line takes the height of one row of text.
        int32_t height = WrapAdd(WrapAdd(WrapAdd(WrapAdd(property.spacetop, property.rubysize), property.spacemiddle),
                                         property.size),
                                 property.spacebottom);
        if (property.style & CProperty::STYLE_SHADOW)
            height = WrapAdd(height, 2);
        if (property.style & CProperty::STYLE_OUTLINE)
            height = WrapAdd(height, 4);
        m_height = height;
    }
    // Blocks of different heights stand on a common bottom.
    for (const auto& block : m_blocks)
        block->m_posY = WrapSub(m_height, block->m_height);
    if (property.vertical)
        SetRotate(90);
}

void CTextLayer::COneLine::SetGlyph(const std::shared_ptr<IDisplayObject>& glyph)
{
    CFrameChanges::Mark();
    // The glyph is placed at its parent's origin. The pointer is shared, not copied.
    if (glyph) {
        glyph->SetX(0);
        glyph->SetY(0);
    }
    m_glyph = glyph;
}

} // namespace vordane
