#pragma once

#include <cstddef>
#include <string>

// Text replacement that never cuts a multibyte character of the text.
namespace vordane {

// Where byte `index` of the text stands when the text is walked by characters of the kind
// (0 Shift_JIS, 1 EUC-JP, 2 UTF-8; a lead byte pairs only with bytes that can follow it):
// 0 a single-byte character, 1 the first byte of a multibyte one, 2 a later byte of one,
// -1 at or past the end.
int CharPositionKind(const std::string& text, std::size_t index, int kind);

// A copy of source with every occurrence of from replaced by to, left to right. An occurrence
// that starts inside a multibyte character is left alone, and replacements are never searched
// again. An empty from changes nothing.
std::string ReplaceAll(const std::string& source, const std::string& from, const std::string& to, int kind = 0);

} // namespace vordane
