#include "classes/common/script/CVariant.h"

#include "classes/common/text/NumberText.h"

namespace vordane {

namespace {

bool HasHexPrefix(const std::string& text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool AllBytes(const std::string& text, std::size_t from, int base)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (DigitValue(text[i], base) < 0)
            return false;
    }
    return true;
}

// Text memory a value may keep beyond what its form needs.
const std::size_t kSpareText = 256;

} // namespace

CVariant::~CVariant() = default;

std::string CVariant::GetText() const
{
    if (!m_isText && !m_converted) {
        m_text = std::to_string(m_int);
        m_converted = true;
    }
    return m_text;
}

void CVariant::ConvertToText() const
{
    m_text = std::to_string(m_int);
    m_converted = true;
}

int CVariant::GetInt() const
{
    if (m_isText && !m_converted) {
        int base = HasHexPrefix(m_text) ? 16 : 10;
        m_int = AsSigned32(ReadUnsigned32(m_text.c_str(), base));
        m_converted = true;
    }
    return m_int;
}

void CVariant::SetText(const std::string& text)
{
    // A short text after a long one gives the long one's memory back: a value holds about what
    // it shows, which is what a charged variable is charged for.
    if (m_text.capacity() > kSpareText && m_text.capacity() / 2 > text.size()) {
        std::string(text).swap(m_text);
    } else {
        m_text = text;
    }
    m_isText = true;
    m_converted = false;
}

void CVariant::SetInt(int value)
{
    // The text is read no more (the next GetText writes the number's own), so a long one goes.
    if (m_text.capacity() > kSpareText) {
        std::string().swap(m_text);
    }
    m_int = value;
    m_isText = false;
    m_converted = false;
}

bool CVariant::IsText() const
{
    return m_isText;
}

bool CVariant::IsNumeric() const
{
    if (!m_isText)
        return true;
    if (m_text.empty())
        return false;
    if (HasHexPrefix(m_text))
        return AllBytes(m_text, 2, 16);
    return AllBytes(m_text, m_text[0] == '-' ? 1 : 0, 10);
}

bool CVariant::EqualsInt(int value) const
{
    return IsNumeric() && GetInt() == value;
}

} // namespace vordane
