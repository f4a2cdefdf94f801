#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Byte-string routines shared by every piece of code that walks game text.
// Character-set kinds: 0 Shift_JIS, 1 EUC-JP, 2 UTF-8.
namespace vordane {

// Whether b begins a multibyte character of the given kind. When it does and trailCount is given,
// *trailCount receives the number of bytes the lead byte claims after itself. Kind 2 treats every
// byte with the top bit set as a lead byte (a continuation byte claims 0 bytes); other kinds: false.
bool IsLeadByte(unsigned char b, int* trailCount, int kind);

// Byte length of the character at text, never more than available. A lead byte takes only the
// following bytes that can really follow it (Shift_JIS 0x40-0x7E/0x80-0xFC, EUC-JP 0xA1-0xFE,
// UTF-8 0x80-0xBF); before anything else it stands alone. 0 when available is 0.
std::size_t CharLength(const char* text, std::size_t available, int kind);

// The same for a zero-terminated text: 0 at the terminator, which is never taken as a trail byte.
std::size_t CharLength(const char* text, int kind);

// ASCII A-Z lowered; Shift_JIS double-byte characters are copied whole whatever the game's charset.
std::string ToLowerMultibyte(const std::string& text);

// Appends to out the pieces of text between occurrences of separator: always one piece more than
// separators found. A byte listed in escapes is dropped and makes the next character literal
// (a line feed after it stays an ordinary byte). The text is walked as Shift_JIS unless another
// kind is given: a lead byte takes its trail bytes with it, so they never split.
void SplitEscaped(const char* text, std::vector<std::string>& out, const char* separator,
                  const char* escapes, int kind = 0);
// The same over the whole string: a zero byte is a byte of a piece, not the end of the text.
void SplitEscaped(const std::string& text, std::vector<std::string>& out, const char* separator, const char* escapes,
                  int kind = 0);

// The same, each piece handed to each as it is found instead of gathered; each returns true to
// stop the walk there. So a caller can count the pieces, and what they will take, before it makes
// anything of them.
void SplitEscaped(const char* text, const char* separator, const char* escapes, int kind,
                  const std::function<bool(const std::string&)>& each);

// SplitEscaped without escape characters.
void Split(const char* text, std::vector<std::string>& out, const char* separator, int kind = 0);

// The first byte equal to c outside a multibyte character of the given kind, or the terminator.
// When before is given it receives the text in front of that position.
const char* FindChar(const char* text, char c, int kind, std::string* before);

// The text after a UTF-8 byte-order mark at its start, or the text itself when it has none.
// Editors write the mark, and a reader of UTF-8 text must not take it for a character.
const char* SkipUtf8Mark(const char* text);

} // namespace vordane
