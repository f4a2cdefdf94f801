#pragma once

#include <string>

#include "classes/common/script/CScriptBlock.h"

namespace vordane {

// The block as the data of [tag]: its tag name, then ",name,value" for each parameter in name
// order. [tag] splits the data at "," with "\" making the next character literal, walking it in
// the game's charset (kind), so every "," and "\" of the tag name, a parameter name or a value
// that stands as a character of its own is written with a "\" before it: [tag] builds the same
// block again. A trail byte that equals either (a Shift_JIS 0x5C) is part of its character and
// stays as it is.
std::string BlockToTagData(const CScriptBlock& block, int kind = 0);

} // namespace vordane
