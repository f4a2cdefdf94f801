#include "classes/common/font/CFontRenderer.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/common/text_layer/TextLayerMath.h"

namespace vordane {

CTextLayer::COneChar::COneChar()
    : m_sequence(0),
      m_posX(0),
      m_posY(0),
      m_advance(0),
      m_charAlpha(255),
      m_charXScale(0x10000),
      m_charYScale(0x10000),
      m_charRotate(0)
{
}

CTextLayer::COneChar::COneChar(CTextLayer* layer, uint16_t code, bool isRuby) : COneChar()
{
    const CProperty& p = layer->m_property;
    m_sequence = layer->m_printedCount;
    m_charAlpha = p.alpha;
    m_charXScale = p.xscale;
    m_charYScale = p.yscale;
    m_charRotate = p.rotate;

    if (layer->m_fontRenderer && layer->m_layerFactory) {
        const CFontRenderer::CClippedSurface cell =
            layer->m_fontRenderer->GetGlyph(code, p.color, p.shadowcolor, p.outlinecolor);
        // A layer without a clip shows its whole image, so a cell without area stands for no
        // glyph rather than for the whole atlas page.
        if (cell.surface && cell.rect.GetWidth() > 0 && cell.rect.GetHeight() > 0) {
            std::shared_ptr<ILayer> glyph = layer->m_layerFactory->Create();
            if (glyph) {
                glyph->SetImage(cell.surface);
                glyph->SetClipRect(cell.rect);
                // Scaling and turning a character happens about the middle of its cell.
                SetAnchorX(glyph->GetWidth() / 2);
                SetAnchorY(glyph->GetHeight() / 2);
                glyph->SetLayerMode(p.layermode);
                m_advance = WrapAdd(glyph->GetWidth(), isRuby ? p.rubykerning : p.kerning);
                m_glyphLayer = std::move(glyph);
            }
        }
    }
    // Counted even without a glyph: the character still takes its place in the sequence.
    layer->m_printedCount = WrapAdd(layer->m_printedCount, 1);
}

// Named through the nesting classes: a destructor may not be declared through the typedef.
CTextLayer::COneLine::COneBlock::COneChar::~COneChar() = default;

void CTextLayer::COneChar::CopyCharTo(COneChar& copy) const
{
    copy.CopyFrom(*this);
    copy.m_sequence = m_sequence;
    copy.m_posX = m_posX;
    copy.m_posY = m_posY;
    copy.m_advance = m_advance;
    copy.m_charAlpha = m_charAlpha;
    copy.m_charXScale = m_charXScale;
    copy.m_charYScale = m_charYScale;
    copy.m_charRotate = m_charRotate;
    copy.m_glyphLayer.reset();
    if (m_glyphLayer) {
        // A layer of its own showing the same atlas cell.
        IDisplayObject* made = m_glyphLayer->Clone(true);
        if (ILayer* layer = dynamic_cast<ILayer*>(made))
            copy.m_glyphLayer.reset(layer);
        else
            delete made;
    }
}

IDisplayObject* CTextLayer::COneChar::Clone(bool copyState)
{
    COneChar* copy = new COneChar();
    if (copyState)
        CopyCharTo(*copy);
    return copy;
}

void CTextLayer::COneChar::CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                              bool matrixIsFinal)
{
    if (!m_glyphLayer)
        return;
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    m_glyphLayer->CollectDirtyRegion(out, m, false);
}

void CTextLayer::COneChar::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    if (m_glyphLayer)
        m_glyphLayer->Draw(world, opacity);
}

void CTextLayer::COneChar::ResetDisplay()
{
    SetX(m_posX);
    SetY(m_posY);
    SetAlpha(m_charAlpha);
    SetXScale(m_charXScale);
    SetYScale(m_charYScale);
    SetRotate(m_charRotate);
}

int32_t CTextLayer::COneChar::GetAdvance() const
{
    return m_advance;
}

void CTextLayer::COneChar::SetPos(int32_t x, int32_t y)
{
    m_posX = x;
    m_posY = y;
}

} // namespace vordane
