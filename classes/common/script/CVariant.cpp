#include "classes/common/script/CVariant.h"

namespace vordane {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int DigitValue(char c, int base)
{
    int value = 36;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

bool HasHexPrefix(const std::string& text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Reads text the way a strtoul with a 32-bit unsigned long does: scripts were written against
// that, so a magnitude beyond 4294967295 saturates whatever the sign, and "-n" wraps modulo 2^32.
uint32_t ReadUnsigned32(const char* p, int base)
{
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (int digit; (digit = DigitValue(*p, base)) >= 0; ++p) {
        if (!overflow) {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            overflow = magnitude > 0xFFFFFFFFu;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

int32_t AsSigned32(uint32_t bits)
{
    if (bits <= 0x7FFFFFFFu)
        return static_cast<int32_t>(bits);
    return static_cast<int32_t>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

bool AllBytes(const std::string& text, std::size_t from, int base)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (DigitValue(text[i], base) < 0)
            return false;
    }
    return true;
}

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
    m_text = text;
    m_isText = true;
    m_converted = false;
}

void CVariant::SetInt(int value)
{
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
