/*
 * Implements the scanner. Parse looks at each character and picks one reader: a line command or a
 * bracketed tag anywhere, a line tag only at the start of a line, and otherwise a text run. Each
 * reader consumes its piece and calls one of the hooks. Every Add method of the syntax tables
 * rebuilds a 256-entry byte-class table, so each per-byte test is a single lookup. Advance keeps
 * the line count and the start-of-line state. StepChar moves over whole multibyte characters, and
 * SkipBlanks removes tabs, carriage returns and comments from between tokens and text.
 */
#include "classes/common/script/CScriptParser.h"

#include "classes/common/text/MultiByte.h"

#include <cstring>

namespace vordane {

namespace {

// Gives the cursor a terminator to point at before Init and when Init gets null, so reading
// *m_cursor is always valid.
const char kEmptyText[] = "";

// Scans the zero-terminated delimiter set. The zero byte can never be a delimiter, so callers test
// for the terminator themselves.
bool IsDelimiter(char c, const char* delimiters)
{
    for (const char* d = delimiters; *d != '\0'; ++d) {
        if (*d == c) {
            return true;
        }
    }
    return false;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool StartsWith(const char* text, const std::string& marker)
{
    // The comparison stops at the text's terminator, since no marker holds a zero byte.
    return std::strncmp(text, marker.c_str(), marker.size()) == 0;
}

} // namespace

// All three pointers start on the empty text, so Parse called before Init returns at once. The
// scanner starts at a line start, with bare line tags allowed, a backslash escape and no syntax
// characters.
CScriptParser::CScriptParser()
    : m_textStart(kEmptyText),
      m_cursor(kEmptyText),
      m_textEnd(kEmptyText),
      m_line(1),
      m_atLineStart(1),
      m_charsetKind(0),
      m_bareLineTags(true),
      m_escapeChar('\\')
{
    std::memset(m_classes, 0, sizeof m_classes);
}

CScriptParser::~CScriptParser() = default;

void CScriptParser::Init(const char* text, int charsetKind)
{
    if (text == nullptr) {
        text = kEmptyText;
    }
    // The mark UTF-8 editors write first is no text of the scenario; Shift_JIS text keeps its bytes.
    if (charsetKind == 2) {
        text = SkipUtf8Mark(text);
    }
    m_textStart = text;
    m_cursor = text;
    m_textEnd = text + std::strlen(text);
    m_line = 1;
    // Non-zero, so the first line of the text can open with a line tag.
    m_atLineStart = 1;
    m_charsetKind = charsetKind;
}

// The order of the tests matters. Line commands and brackets count anywhere, while head characters
// and bare letters count only at a line start. A line that starts with the escape character goes
// to ReadText.
void CScriptParser::Parse()
{
    while (*m_cursor != '\0') {
        // Spaces are not skipped here, so leading spaces become part of a text run.
        SkipBlanks(false, false);
        const char c = *m_cursor;
        if (c != '\0' && IsLineCommandChar(c)) {
            OnLineCommand(c);
            Advance();
        } else if (c != '\0' && IsOpenBracket(c)) {
            Advance();
            ReadTag(c);
        } else if (c == '\n') {
            // The blank-line hook fires only for a line that held nothing but tabs, carriage
            // returns or comments.
            if (m_atLineStart != 0) {
                OnBlankLine();
            }
            Advance();
        } else if (c != '\0' && c != m_escapeChar && m_atLineStart != 0 && IsLineHeadChar(c)) {
            Advance();
            ReadLineTag(c);
        } else if (c != '\0' && c != m_escapeChar && m_atLineStart != 0 && m_bareLineTags
                   && (IsAsciiLetter(c) || c == '&')) {
            // No Advance here: the letter is the first byte of the tag's name.
            ReadLineTag(0);
        } else {
            // Also at the terminator after a trailing comment or blank: one final, empty run.
            ReadText();
        }
    }
}

void CScriptParser::OnLineCommand(char) {}

void CScriptParser::OnLineTag(char, const std::string&, const std::vector<std::string>&) {}

void CScriptParser::OnTag(char, char, const std::string&, const std::map<std::string, std::string>&) {}

void CScriptParser::OnLineHead() {}

void CScriptParser::OnText(const std::string&) {}

void CScriptParser::OnLineEnd(const std::string&) {}

void CScriptParser::OnBlankLine() {}

// Returns 0 at the terminator, where Advance does not move.
std::size_t CScriptParser::StepChar()
{
    const unsigned char c = static_cast<unsigned char>(*m_cursor);
    if (c < 0x80) {
        // No charset kind takes an ASCII byte as a lead byte.
        Advance();
        return c == 0 ? 0 : 1;
    }
    // CharLength takes only bytes that can follow the lead byte, so the terminator and the
    // syntax characters are never swallowed as trail bytes.
    const std::size_t length = CharLength(m_cursor, m_charsetKind);
    Advance();
    // Advance steps over the lead byte and updates the line state; the trail bytes are then
    // skipped without being counted.
    m_cursor += length - 1;
    return length;
}

bool CScriptParser::SkipBlanks(bool spaces, bool newlines)
{
    bool skipped = false;
    for (;;) {
        const char c = *m_cursor;
        // Stepped over directly, so they never clear m_atLineStart.
        if (c == '\t' || c == '\r') {
            ++m_cursor;
        } else if ((spaces && c == ' ') || (newlines && c == '\n')) {
            Advance();
        } else if ((ClassOf(c) & kCommentStart) == 0) {
            break;
        } else {
            const std::string* closing = nullptr;
            const std::size_t opening = MatchComment(&closing);
            if (opening == 0) {
                break;
            }
            // The marker itself is consumed first: one that begins with a line feed would
            // otherwise match again at the same place for ever.
            for (std::size_t i = 0; i < opening; ++i) {
                Advance();
            }
            // A line comment stops before its line feed, so the caller still sees the line end or
            // the blank line.
            if (closing == nullptr) {
                while (*m_cursor != '\0' && *m_cursor != '\n') {
                    StepChar();
                }
            } else {
                while (*m_cursor != '\0' && !StartsWith(m_cursor, *closing)) {
                    StepChar();
                }
                // An unclosed block comment consumes everything up to the terminator.
                for (std::size_t i = 0; i < closing->size() && *m_cursor != '\0'; ++i) {
                    Advance();
                }
            }
        }
        skipped = true;
    }
    return skipped;
}

std::size_t CScriptParser::MatchComment(const std::string** closing) const
{
    for (const std::string& marker : m_lineComments) {
        if (StartsWith(m_cursor, marker)) {
            *closing = nullptr;
            return marker.size();
        }
    }
    for (const auto& marker : m_blockComments) {
        if (StartsWith(m_cursor, marker.first)) {
            *closing = &marker.second;
            return marker.first.size();
        }
    }
    return 0;
}

// Copies the text in pieces between escapes, so each escape byte is dropped. With the delimiter
// "," the text a\,b, yields "a,b" and stops at the second comma.
void CScriptParser::ReadUntil(const char* delimiters, std::string* out)
{
    const char* piece = m_cursor;
    while (*m_cursor != '\0') {
        const char c = *m_cursor;
        if (IsDelimiter(c, delimiters)) {
            break;
        }
        if (c == m_escapeChar) {
            if (out != nullptr) {
                out->append(piece, m_cursor);
            }
            Advance();
            piece = m_cursor;
        }
        // After an escape this takes the next character whatever it is.
        StepChar();
    }
    if (out != nullptr) {
        out->append(piece, m_cursor);
    }
}

void CScriptParser::ReadToken(const char* delimiters, std::string* out)
{
    const char* piece = m_cursor;
    while (*m_cursor != '\0') {
        const char* skipStart = m_cursor;
        // A skipped tab, carriage return or comment ends the token and stays consumed, so "na\tme"
        // reads as "na".
        if (SkipBlanks(false, false)) {
            if (out != nullptr) {
                out->append(piece, skipStart);
            }
            return;
        }
        const char c = *m_cursor;
        if (c == '\0' || IsDelimiter(c, delimiters)) {
            break;
        }
        if (c == m_escapeChar) {
            if (out != nullptr) {
                out->append(piece, m_cursor);
            }
            Advance();
            piece = m_cursor;
        }
        StepChar();
    }
    if (out != nullptr) {
        out->append(piece, m_cursor);
    }
}

void CScriptParser::ReadLineTag(char head)
{
    SkipBlanks(true, false);
    std::string name;
    // Reads the name up to a space, a line feed or a skipped blank.
    ReadToken(" \n", &name);
    const std::vector<std::string> noArgs;
    // A line feed right after the name gives the tag no arguments.
    if (*m_cursor == '\n') {
        Advance();
        if (!name.empty()) {
            OnLineTag(head, name, noArgs);
        }
        return;
    }
    SkipBlanks(true, false);
    std::vector<std::string> args;
    while (*m_cursor != '\0') {
        std::string arg;
        ReadUntil(",\r\n", &arg);
        args.push_back(arg);
        // A carriage return, a line feed or the terminator ends the tag. For "\r\n", only the CR
        // is consumed here; Parse then takes the LF without counting a blank line.
        if (*m_cursor != ',') {
            Advance();
            OnLineTag(head, name, args);
            return;
        }
        Advance();
    }
    if (!name.empty()) {
        OnLineTag(head, name, args);
    }
}

// Example: [jump target other=x] gives the name "jump" and the params {"0":"target","other":"x"}.
void CScriptParser::ReadTag(char open)
{
    auto bracket = m_tagBrackets.find(open);
    const char close = bracket != m_tagBrackets.end() ? bracket->second : '\0';

    SkipBlanks(true, false);
    std::string name;
    ReadToken(" \n]", &name);
    std::map<std::string, std::string> params;
    if (*m_cursor == ']') {
        Advance();
        if (!name.empty()) {
            OnTag(open, close, name, params);
        }
        return;
    }
    SkipBlanks(true, true);
    // Words without "=" get the keys "0", "1" and so on, in order.
    int32_t positional = 0;
    while (*m_cursor != '\0') {
        std::string key;
        ReadToken(" \n=]", &key);
        if (*m_cursor == ']') {
            if (!key.empty()) {
                params[std::to_string(positional)] = key;
            }
            Advance();
            OnTag(open, close, name, params);
            return;
        }
        if (*m_cursor != '=') {
            SkipBlanks(true, true);
        }
        if (*m_cursor == '=') {
            Advance();
            SkipBlanks(true, true);
            std::string value;
            // A quoted value may hold spaces and ']'. The closing quote is consumed.
            if (*m_cursor == '"') {
                Advance();
                ReadUntil("\"", &value);
                Advance();
            } else {
                ReadToken(" \n]", &value);
                if (*m_cursor == ']') {
                    if (!key.empty()) {
                        params[key] = value;
                    }
                    Advance();
                    OnTag(open, close, name, params);
                    return;
                }
            }
            // A value whose key is empty, as in "=x", is dropped.
            if (!key.empty()) {
                params[key] = value;
            }
            SkipBlanks(true, true);
        } else {
            params[std::to_string(positional)] = key;
            // Wrapping: a tag can never hold 2^31 words, but the count must not overflow.
            positional = static_cast<int32_t>(static_cast<uint32_t>(positional) + 1u);
        }
    }
    // The text ended inside the tag: it is dropped without a word.
}

// A text run ends at a line command or a bracket (both left for Parse), at a line feed or at the
// terminator. Comments inside it are cut out and the pieces around them are joined.
void CScriptParser::ReadText()
{
    if (m_atLineStart != 0) {
        OnLineHead();
    }
    std::string text;
    // Where the last character starts and how long it is; made into text only at a line end.
    const char* lastChar = m_cursor;
    std::size_t lastLength = 0;
    const char* piece = m_cursor;
    for (;;) {
        if (*m_cursor == '\0') {
            text.append(piece, m_cursor);
            OnText(text);
            return;
        }
        const char* skipStart = m_cursor;
        if (SkipBlanks(false, false)) {
            text.append(piece, skipStart);
            piece = m_cursor;
            continue;
        }
        const char c = *m_cursor;
        // A tag in mid-line does not end the line, so OnLineEnd is not called here.
        if (IsLineCommandChar(c) || IsOpenBracket(c)) {
            break;
        }
        if (c == '\n') {
            text.append(piece, m_cursor);
            OnText(text);
            OnLineEnd(std::string(lastChar, lastLength));
            Advance();
            return;
        }
        // The escape byte is dropped, and the next character, even a bracket or a line feed, is
        // kept as text.
        if (c == m_escapeChar) {
            text.append(piece, m_cursor);
            Advance();
            piece = m_cursor;
        }
        const char* charStart = m_cursor;
        const std::size_t length = StepChar();
        if (length != 0) {
            lastChar = charStart;
            lastLength = length;
        }
    }
    text.append(piece, m_cursor);
    OnText(text);
}

void CScriptParser::AddLineCommandChar(char c)
{
    // The zero byte is the terminator and must never get a class.
    if (c != '\0') {
        m_lineCommandChars.insert(c);
        RebuildClasses();
    }
}

void CScriptParser::AddLineHeadChar(char c)
{
    if (c != '\0') {
        m_lineHeadChars.insert(c);
        RebuildClasses();
    }
}

void CScriptParser::ClearLineHeadChars()
{
    m_lineHeadChars.clear();
    RebuildClasses();
}

void CScriptParser::AddTagBracket(char open, char close)
{
    if (open != '\0') {
        m_tagBrackets[open] = close;
        RebuildClasses();
    }
}

void CScriptParser::AddLineComment(const std::string& marker)
{
    // An empty marker would match everywhere and stop the scanner from moving on; one that
    // begins with a zero byte would match the terminator, which is not text.
    if (!marker.empty() && marker[0] != '\0') {
        m_lineComments.push_back(marker);
        RebuildClasses();
    }
}

void CScriptParser::AddBlockComment(const std::string& open, const std::string& close)
{
    if (!open.empty() && open[0] != '\0') {
        m_blockComments.emplace_back(open, close);
        RebuildClasses();
    }
}

// The table is rebuilt from the sets, and one byte may carry several classes. For comments only
// the first byte of a marker is recorded; MatchComment then checks the whole marker.
void CScriptParser::RebuildClasses()
{
    std::memset(m_classes, 0, sizeof m_classes);
    for (char c : m_lineCommandChars) {
        m_classes[static_cast<unsigned char>(c)] |= kLineCommand;
    }
    for (char c : m_lineHeadChars) {
        m_classes[static_cast<unsigned char>(c)] |= kLineHead;
    }
    for (const auto& bracket : m_tagBrackets) {
        m_classes[static_cast<unsigned char>(bracket.first)] |= kOpenBracket;
    }
    for (const std::string& marker : m_lineComments) {
        m_classes[static_cast<unsigned char>(marker[0])] |= kCommentStart;
    }
    for (const auto& marker : m_blockComments) {
        m_classes[static_cast<unsigned char>(marker.first[0])] |= kCommentStart;
    }
}

} // namespace vordane
