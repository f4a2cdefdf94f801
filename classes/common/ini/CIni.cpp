/*
 * Parses ini text with a per-byte state machine into a map of sections, each a sorted map of key
 * to value. Parse collects a section's keys in a local map and stores it under the section name
 * when the next "[" or the end of the text is reached. The getters look values up with a fallback,
 * and numbers go through AsciiToInt32. The setters write into the same maps, and ToString writes
 * them back as text that Parse can read. m_charset decides how Parse and Trim group bytes into
 * characters, so it must be set before Parse.
 */
#include "classes/common/ini/CIni.h"

#include <cstdio>

#include "classes/common/text/MultiByte.h"
#include "classes/common/text/NumberText.h"

namespace vordane {

namespace {

// The only bytes that count as blanks, both for skipping at line start and for Trim.
bool IsBlank(unsigned char c)
{
    return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

// Where the parser is within the current line; it decides what the next byte is added to.
enum class State { LineStart, Section, Key, Value, Comment };

} // namespace

int32_t AsciiToInt32(const char* text)
{
    return ReadLong32(text, 10);
}

CIni::CIni()
    : m_charset(0)
{
}

CIni::~CIni()
{
}

void CIni::Parse(const char* text)
{
    m_sections.clear();
    // Read as Shift_JIS the mark is a character that swallows the first line; in UTF-8 text it
    // is no part of it.
    if (m_charset == 2)
        text = SkipUtf8Mark(text);
    std::string sectionName;
    std::string key;
    std::string value;
    KeyMap keys;
    State state = State::LineStart;

    size_t pos = 0;
    while (text[pos] != '\0') {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        // A lead byte takes only real trail bytes, so it never swallows a line end or the end.
        const size_t length = CharLength(text + pos, m_charset);
        // A multi-byte character is kept whole and never read as a delimiter, so a trail byte
        // equal to "[", "=" or "\\" cannot end a name or start an escape.
        if (length > 1) {
            switch (state) {
            case State::LineStart:
                key.append(text + pos, length);
                state = State::Key;
                break;
            case State::Section:
                sectionName.append(text + pos, length);
                break;
            case State::Key:
                key.append(text + pos, length);
                break;
            case State::Value:
                value.append(text + pos, length);
                break;
            case State::Comment:
                break;
            }
            pos += length;
            continue;
        }

        switch (state) {
        case State::LineStart:
            if (c == '[') {
                // Stores the keys gathered so far under the previous section name (the unnamed ""
                // section before the first header). This replaces rather than merges, so a section
                // header seen twice keeps only the keys of its last block.
                m_sections[sectionName] = keys;
                sectionName.clear();
                keys.clear();
                state = State::Section;
            } else if (c == ';') {
                state = State::Comment;
            } else if (!IsBlank(c)) {
                key.push_back(static_cast<char>(c));
                state = State::Key;
            }
            break;
        case State::Section:
        case State::Key: {
            // Section names and keys share the escape and CR handling; target picks which string
            // receives the byte.
            std::string& target = (state == State::Section) ? sectionName : key;
            if (state == State::Section && c == ']') {
                state = State::LineStart;
            } else if (state == State::Key && c == '=') {
                state = State::Value;
            } else if (c == '\\') {
                // The escaped byte is taken literally, but never the terminator.
                if (text[pos + 1] == '\0') {
                    ++pos;
                    continue;
                }
                // The escaped byte is appended as it is, so "a\\=b=1" gives the key "a=b". pos is
                // moved past it here, and the ++pos below skips the backslash.
                target.push_back(text[pos + 1]);
                ++pos;
            } else if (c != '\r') {
                target.push_back(static_cast<char>(c));
            }
            break;
        }
        case State::Value:
            if (c == '\n') {
                // Both sides are trimmed before storing, so "  a = 1 " gives key "a" and value
                // "1". A repeated key in the same section overwrites the earlier one.
                keys[Trim(key)] = Trim(value);
                key.clear();
                value.clear();
                state = State::LineStart;
            } else if (c != '\r') {
                value.push_back(static_cast<char>(c));
            }
            break;
        case State::Comment:
            if (c == '\n') {
                state = State::LineStart;
            }
            break;
        }
        ++pos;
    }

    // The last line may lack a newline; its pending key is still stored, with an empty value if no
    // "=" was seen.
    if (!key.empty()) {
        keys[Trim(key)] = Trim(value);
    }
    // Runs even for empty text, so after any Parse the "" section exists, possibly with no keys.
    m_sections[sectionName] = keys;
}

std::string CIni::GetString(const std::string& section, const std::string& key) const
{
    return GetString(section, key, std::string());
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    auto found = m_sections.find(section);
    if (found == m_sections.end()) {
        return defaultValue;
    }
    auto entry = found->second.find(key);
    return entry == found->second.end() ? defaultValue : entry->second;
}

int32_t CIni::GetInt(const std::string& section, const std::string& key) const
{
    return GetInt(section, key, 0);
}

int32_t CIni::GetInt(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    // Fetched with "" as the default, so an absent key and an empty value both fall back to
    // defaultValue.
    const std::string value = GetString(section, key);
    return value.empty() ? defaultValue : AsciiToInt32(value.c_str());
}

bool CIni::GetBool(const std::string& section, const std::string& key) const
{
    return GetBool(section, key, false);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    const std::string value = GetString(section, key);
    return value.empty() ? defaultValue : AsciiToInt32(value.c_str()) != 0;
}

void CIni::GetSections(std::vector<std::string>& sections) const
{
    sections.clear();
    for (const auto& section : m_sections) {
        sections.push_back(section.first);
    }
}

void CIni::GetKeys(const std::string& section, std::vector<std::string>& keys) const
{
    keys.clear();
    auto found = m_sections.find(section);
    if (found == m_sections.end()) {
        return;
    }
    for (const auto& entry : found->second) {
        keys.push_back(entry.first);
    }
}

void CIni::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    m_sections[section][key] = value;
}

void CIni::SetInt(const std::string& section, const std::string& key, int32_t value)
{
    // 16 bytes hold the longest int32 text, "-2147483648" (11 characters), plus its terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(value));
    SetString(section, key, buffer);
}

void CIni::SetBool(const std::string& section, const std::string& key, bool value)
{
    SetString(section, key, value ? "1" : "0");
}

bool CIni::ToString(std::string& text) const
{
    text.clear();
    for (const auto& section : m_sections) {
        // The unnamed section sorts first in the map and gets no header, so its keys come before
        // every bracket line, where Parse reads them back into "".
        if (!section.first.empty()) {
            text += "[" + section.first + "]\r\n";
        }
        // Pads each key to the longest key's length so the "=" signs line up: with keys "a" and
        // "long", "a" is followed by three spaces before " = ".
        size_t width = 0;
        for (const auto& entry : section.second) {
            if (entry.first.size() > width) {
                width = entry.first.size();
            }
        }
        for (const auto& entry : section.second) {
            text += entry.first;
            text.append(width - entry.first.size(), ' ');
            text += " = " + entry.second + "\r\n";
        }
        text += "\r\n";
    }
    return false;
}

std::string CIni::Trim(const std::string& text) const
{
    const char* data = text.c_str();
    const size_t size = text.size();
    size_t begin = 0;
    // Stops at the first byte of a multi-byte character, so such a character is never trimmed
    // away.
    while (begin < size && CharLength(data + begin, size - begin, m_charset) == 1 && IsBlank(static_cast<unsigned char>(data[begin]))) {
        ++begin;
    }
    if (begin == size) {
        return std::string();
    }
    // end marks one past the last non-blank character: for "  ab \r", begin is 2 and end is 4,
    // giving "ab".
    size_t end = begin;
    size_t pos = begin;
    while (pos < size) {
        const size_t length = CharLength(data + pos, size - pos, m_charset);
        if (length > 1 || !IsBlank(static_cast<unsigned char>(data[pos]))) {
            end = pos + length;
        }
        pos += length;
    }
    return text.substr(begin, end - begin);
}

} // namespace vordane
