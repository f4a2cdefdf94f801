#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vordane::platform {

// ShiftJis is code page 932 (Windows Shift_JIS with the NEC and IBM extensions). EucJp is EUC-JP:
// to and from Unicode it maps as EUC-JP does (0xA1C1 is U+301C WAVE DASH, 0xA1DD U+2212 MINUS
// SIGN), and only what EUC-JP lacks (the NEC row 13, the IBM extensions, the user-defined area,
// the Windows forms of a few symbols) takes the eucJP-ms code. Jis is the 7-bit escape-switched
// form (ISO-2022-JP, plus ESC ( I for half-width katakana and ESC $ ( D for JIS X 0212), converted
// through EUC-JP. Between the three Japanese codes a conversion is a change of code that keeps
// every character: Shift_JIS 0x8160 is EUC-JP 0xA1C1 and JIS 0x2141 both ways.
enum class Charset { ShiftJis, EucJp, Jis, Utf8, Utf16LE, Utf16BE };

// Converts a whole text and never fails. A UTF-8 or UTF-16 byte-order mark at the start of the
// input is honoured (a UTF-16 mark overrides the declared byte order) and dropped; none is written.
// Replacement rule: every invalid or incomplete input sequence becomes U+FFFD, and every character
// the target cannot hold (U+FFFD included) becomes "?", so Unicode targets show U+FFFD and
// Japanese targets "?". Embedded NUL bytes are converted like any other character. Converting
// to the same charset normalises the text (mark dropped, bad sequences replaced).
std::string ConvertText(std::string_view bytes, Charset from, Charset to);

// The same conversions with the UTF-16 side as code units in host order. A lone surrogate in
// `text` becomes U+FFFD; a leading U+FEFF in `text` is an ordinary character here.
std::u16string ToUtf16(std::string_view bytes, Charset from);
std::string FromUtf16(std::u16string_view text, Charset to);

// The engine's character-set kind: 0 Shift_JIS, 1 EUC-JP, 2 UTF-8; any other value is taken as
// Shift_JIS, the engine's default.
Charset CharsetFromKind(int32_t kind);

// Game text (bytes in the game's charset kind) to UTF-8 for the OS, and back.
std::string GameTextToUtf8(std::string_view text, int32_t kind);
std::string Utf8ToGameText(std::string_view utf8, int32_t kind);

// One Unicode code point as UTF-8 (typed characters arrive as code points).
std::string Utf8Of(uint32_t code);

}  // namespace vordane::platform
