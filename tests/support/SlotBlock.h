#pragma once

// A block as a slot holds it, for the tests that craft slots.
#include <map>
#include <string>

#include "classes/common/script/CScriptBlock.h"

namespace vordane::test {

// The block of the tag and parameters on line 7, as a slot holds it.
inline CScriptBlock Block(const std::string& tag, const std::map<std::string, std::string>& params = {})
{
    CScriptBlock made(tag, 7);
    made.GetParams().insert(params.begin(), params.end());
    return made;
}

} // namespace vordane::test
