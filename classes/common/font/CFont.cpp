/*
 * Holds the size, line metrics and character-set kind of a glyph source. The constructor zeroes
 * them all, and they stay protected so derived sources can set them.
 */
#include "classes/common/font/CFont.h"

namespace vordane {

// Zero line sizes mean no underline or strikeout is drawn until a source sets them.
CFont::CFont()
    : m_size(0)
    , m_strikeoutSize(0)
    , m_strikeoutPosition(0)
    , m_underscoreSize(0)
    , m_underscorePosition(0)
    , m_charset(0)
{
}

CFont::~CFont() = default;

uint8_t CFont::GetSize() const
{
    return m_size;
}

int32_t CFont::GetStrikeoutSize() const
{
    return m_strikeoutSize;
}

int32_t CFont::GetStrikeoutPosition() const
{
    return m_strikeoutPosition;
}

int32_t CFont::GetUnderscoreSize() const
{
    return m_underscoreSize;
}

int32_t CFont::GetUnderscorePosition() const
{
    return m_underscorePosition;
}

// Only stored here; each derived source reads m_charset when it turns codes into glyphs.
void CFont::SetCharset(int32_t kind)
{
    m_charset = kind;
}

} // namespace vordane
