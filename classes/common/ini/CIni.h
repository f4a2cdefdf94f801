#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vordane {

// Ini-style text (sections in brackets, key = value lines, ";" comments) read into ordered
// maps. Used for "system.ini", "tag.ini" and pre-rendered font descriptions.
class CIni {
public:
    CIni();
    virtual ~CIni();

    // Discards everything held and parses the zero-terminated text. Never fails.
    void Parse(const char* text);

    // The charset kind the text is walked by (0 Shift_JIS, the default; 2 UTF-8); it applies
    // from the next Parse.
    void SetCharset(int kind) { m_charset = kind; }
    int GetCharset() const { return m_charset; }

    std::string GetString(const std::string& section, const std::string& key) const;
    // The default only when the section or key is absent; a present empty value gives "".
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    int32_t GetInt(const std::string& section, const std::string& key) const;
    // The default when the value is absent or empty.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t defaultValue) const;
    bool GetBool(const std::string& section, const std::string& key) const;
    bool GetBool(const std::string& section, const std::string& key, bool defaultValue) const;

    void GetSections(std::vector<std::string>& sections) const;
    void GetKeys(const std::string& section, std::vector<std::string>& keys) const;

    void SetString(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int32_t value);
    void SetBool(const std::string& section, const std::string& key, bool value);

    // Writes the content back as text; always false (no failure).
    bool ToString(std::string& text) const;

    // Without leading and trailing CR, LF, tab and space; bytes of a double-byte character
    // never count as blanks.
    std::string Trim(const std::string& text) const;

private:
    typedef std::map<std::string, std::string> KeyMap;

    int m_charset;
    std::map<std::string, KeyMap> m_sections;
};

// atoi as the engine's home platform has it: leading blanks, an optional sign, decimal digits
// up to the first other byte; a magnitude beyond 32 bits saturates to INT32_MAX / INT32_MIN.
int32_t AsciiToInt32(const char* text);

} // namespace vordane
