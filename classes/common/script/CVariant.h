#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vordane {

// A script value: either text or a signed 32-bit integer. The other form is computed on first
// request and cached until the value changes.
class CVariant
{
public:
    CVariant() = default;
    CVariant(const CVariant&) = default;
    CVariant(CVariant&&) = default;
    CVariant& operator=(const CVariant&) = default;
    CVariant& operator=(CVariant&&) = default;
    virtual ~CVariant();

    virtual std::string GetText() const;
    // The size of the text GetText gives, without copying it.
    std::size_t GetTextSize() const
    {
        if (!m_isText && !m_converted) {
            ConvertToText();
        }
        return m_text.size();
    }
    virtual int GetInt() const;
    virtual void SetText(const std::string& text);
    virtual void SetInt(int value);
    virtual bool IsText() const;
    virtual bool IsNumeric() const;
    virtual bool EqualsInt(int value) const;

private:
    // Fills the text of a number.
    void ConvertToText() const;

    bool m_isText = false;
    // The caches below belong to the value, so reading a const value may fill them.
    mutable bool m_converted = false;
    mutable std::string m_text;
    mutable int32_t m_int = 0;
};

} // namespace vordane
