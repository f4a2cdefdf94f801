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

// The block [tag] builds from its data (line 0): the first piece is its tag name, the pieces
// after it pairs of parameter name and value, a later pair replacing an earlier one of the same
// name. True, building nothing, when the pieces cannot pair up (an even number of them).
bool TagDataToBlock(const std::string& data, CScriptBlock& built, int kind = 0);

} // namespace vordane
