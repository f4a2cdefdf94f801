#pragma once

#include <string>

#include "classes/common/script/CScriptBlock.h"

namespace vordane {

// The block as the data of [tag]: its tag name, then ",key,value" for each parameter in key
// order, with every "," of a value escaped as "\,". Values are walked by characters of the
// charset kind, so a trail byte is never taken for a comma.
std::string BlockToTagData(const CScriptBlock& block, int kind = 0);

} // namespace vordane
