#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vordane {

// The scanner of the tag-script syntax. It walks a zero-terminated text once and reports
// click-wait characters, bracketed tags, line tags and labels, text runs, line ends and blank
// lines through virtual hooks that do nothing here. The syntax characters are tables a derived
// class fills. The scanner keeps no result and reports no error.
class CScriptParser {
public:
    CScriptParser();
    virtual ~CScriptParser();

    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // The text is borrowed: it must stay alive and zero-terminated while Parse runs. The
    // syntax tables are left as they are. Kinds: 0 Shift_JIS, 1 EUC-JP, 2 UTF-8.
    virtual void Init(const char* text, int charsetKind);
    // Scans from the cursor to the terminator.
    virtual void Parse();

    virtual void OnLineCommand(char command);
    // head is the line-head byte, or 0 for a bare line tag.
    virtual void OnLineTag(char head, const std::string& name, const std::vector<std::string>& args);
    virtual void OnTag(char open, char close, const std::string& name,
                       const std::map<std::string, std::string>& params);
    virtual void OnLineHead();
    virtual void OnText(const std::string& text);
    // lastChar holds every byte of the line's last character.
    virtual void OnLineEnd(const std::string& lastChar);
    virtual void OnBlankLine();

    virtual void ReadLineTag(char head);
    virtual void ReadTag(char open);
    virtual void ReadText();
    // Skips tabs, carriage returns, comments and, when asked, spaces and newlines. True when
    // anything was skipped.
    virtual bool SkipBlanks(bool spaces, bool newlines);
    // Appends to *out (when given) everything up to the first unescaped delimiter byte, which
    // stays unread. The escape character is dropped and the character after it kept as it is.
    virtual void ReadUntil(const char* delimiters, std::string* out);
    // ReadUntil that also ends at a tab, carriage return or comment, consuming it.
    virtual void ReadToken(const char* delimiters, std::string* out);

    // Steps over the byte at the cursor, counting lines; nothing at the terminator.
    void Advance()
    {
        const char c = *m_cursor;
        if (c == '\0') {
            return;
        }
        if (c == '\n') {
            // Unsigned, so that no text can make the counters overflow into undefined behaviour.
            m_line = static_cast<int32_t>(static_cast<uint32_t>(m_line) + 1u);
            m_atLineStart = static_cast<int32_t>(static_cast<uint32_t>(m_atLineStart) + 1u);
        } else if (c != '\t' && c != '\r') {
            m_atLineStart = 0;
        }
        ++m_cursor;
    }

    int32_t GetLineNumber() const { return m_line; }

protected:
    // The syntax tables. Changing them through these keeps the byte-class table in step.
    void AddLineCommandChar(char c);
    void AddLineHeadChar(char c);
    void ClearLineHeadChars();
    void AddTagBracket(char open, char close);
    void AddLineComment(const std::string& marker);
    void AddBlockComment(const std::string& open, const std::string& close);
    void SetBareLineTags(bool allowed) { m_bareLineTags = allowed; }
    void SetEscapeChar(char c) { m_escapeChar = c; }

    bool IsLineCommandChar(char c) const { return (ClassOf(c) & kLineCommand) != 0; }
    bool IsLineHeadChar(char c) const { return (ClassOf(c) & kLineHead) != 0; }
    bool IsOpenBracket(char c) const { return (ClassOf(c) & kOpenBracket) != 0; }

    // Steps over one whole character (a multibyte one as a unit, never past the terminator).
    // Returns the number of bytes stepped over.
    std::size_t StepChar();

    const char* m_textStart;
    const char* m_cursor;
    const char* m_textEnd;
    int32_t m_line;
    // Non-zero while the cursor stands at the start of a line.
    int32_t m_atLineStart;
    int32_t m_charsetKind;
    std::set<char> m_lineCommandChars;
    std::set<char> m_lineHeadChars;
    std::map<char, char> m_tagBrackets;
    std::vector<std::string> m_lineComments;
    std::vector<std::pair<std::string, std::string>> m_blockComments;
    bool m_bareLineTags;
    char m_escapeChar;

private:
    enum : uint8_t {
        kLineCommand = 1,
        kLineHead = 2,
        kOpenBracket = 4,
        kCommentStart = 8,
    };

    uint8_t ClassOf(char c) const { return m_classes[static_cast<unsigned char>(c)]; }
    void RebuildClasses();
    // Length of the comment marker matching at the cursor, and the closing marker for a
    // block comment (null for a line comment); 0 when none matches.
    std::size_t MatchComment(const std::string** closing) const;

    // Which tables each byte is in, so the per-byte tests stay cheap.
    uint8_t m_classes[256];
};

} // namespace vordane
