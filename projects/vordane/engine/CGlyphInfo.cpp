/*
 * Saves and loads a CVordane glyph record as numbered CSerializer fields: a homing flag, whether a
 * glyph and a page-end glyph are set, their layer names and their positions. Save writes every
 * field, and Load reads them back under the same numbers. A layer name is taken only from a
 * successful read, and a point keeps each coordinate whose field is absent.
 */
#include "classes/common/archive/CSerializer.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

// Each value is found in the archive by its number. Save and Load must agree on these numbers, so
// renumbering one makes existing archives load into the wrong member.
enum GLYPH_FIELD : int32_t {
    FIELD_HOMING = 1,
    FIELD_HAS_GLYPH = 2,
    FIELD_HAS_PAGE_END_GLYPH = 3,
    FIELD_GLYPH_LAYER = 4,
    FIELD_PAGE_END_GLYPH_LAYER = 5,
    FIELD_GLYPH_X = 6,
    FIELD_GLYPH_Y = 7,
    FIELD_PAGE_END_GLYPH_X = 8,
    FIELD_PAGE_END_GLYPH_Y = 9,
};

// A point is stored as two fields; each one absent keeps its coordinate.
void ReadPoint(CSerializer* archive, CPoint& point, int32_t xField, int32_t yField)
{
    // The current coordinates are the starting values, so whatever the archive leaves untouched
    // survives; the point is then rebuilt from both.
    int32_t x = point.GetX();
    int32_t y = point.GetY();
    archive->Read(x, xField);
    archive->Read(y, yField);
    point = CPoint(x, y);
}

} // namespace

// A new record has homing off and neither glyph set; the layer names and points start at their own
// defaults.
CVordane::CGlyphInfo::CGlyphInfo() : m_homing(false), m_hasGlyph(false), m_hasPageEndGlyph(false) {}

CVordane::CGlyphInfo::CGlyphInfo(const CGlyphInfo& other) = default;

CVordane::CGlyphInfo& CVordane::CGlyphInfo::operator=(const CGlyphInfo& other) = default;

CVordane::CGlyphInfo::~CGlyphInfo() = default;

void CVordane::CGlyphInfo::Save(CSerializer* archive)
{
    archive->Write(m_homing, FIELD_HOMING);
    archive->Write(m_hasGlyph, FIELD_HAS_GLYPH);
    archive->Write(m_hasPageEndGlyph, FIELD_HAS_PAGE_END_GLYPH);
    archive->WriteString(m_glyphLayer, FIELD_GLYPH_LAYER);
    archive->WriteString(m_pageEndGlyphLayer, FIELD_PAGE_END_GLYPH_LAYER);
    archive->Write(m_glyphPoint.GetX(), FIELD_GLYPH_X);
    archive->Write(m_glyphPoint.GetY(), FIELD_GLYPH_Y);
    archive->Write(m_pageEndGlyphPoint.GetX(), FIELD_PAGE_END_GLYPH_X);
    archive->Write(m_pageEndGlyphPoint.GetY(), FIELD_PAGE_END_GLYPH_Y);
}

void CVordane::CGlyphInfo::Load(CSerializer* archive)
{
    archive->Read(m_homing, FIELD_HOMING);
    archive->Read(m_hasGlyph, FIELD_HAS_GLYPH);
    archive->Read(m_hasPageEndGlyph, FIELD_HAS_PAGE_END_GLYPH);
    // A damaged name is not half-read into the field.
    std::string name;
    // The name is copied only when ReadString returns false. The same buffer serves both reads,
    // because each copy is made before the next read overwrites it.
    if (!archive->ReadString(name, FIELD_GLYPH_LAYER)) {
        m_glyphLayer = name;
    }
    if (!archive->ReadString(name, FIELD_PAGE_END_GLYPH_LAYER)) {
        m_pageEndGlyphLayer = name;
    }
    ReadPoint(archive, m_glyphPoint, FIELD_GLYPH_X, FIELD_GLYPH_Y);
    ReadPoint(archive, m_pageEndGlyphPoint, FIELD_PAGE_END_GLYPH_X, FIELD_PAGE_END_GLYPH_Y);
}

} // namespace vordane
