#pragma once

// The one reading of tag parameters shared by every tag family: an absent parameter reads as
// the empty text, an integer is the leading decimal integer of its text (no digits give 0), and
// a flag is on when present and not exactly "0".
#include <cstdint>
#include <string>

#include "classes/common/ini/CIni.h"
#include "classes/common/script/CScriptBlock.h"

namespace vordane {

inline bool HasParam(const CScriptBlock& block, const char* name)
{
    return block.GetParams().count(name) != 0;
}

inline std::string Param(const CScriptBlock& block, const char* name)
{
    const auto found = block.GetParams().find(name);
    return found != block.GetParams().end() ? found->second : std::string();
}

inline int32_t IntParam(const CScriptBlock& block, const char* name)
{
    const auto found = block.GetParams().find(name);
    return found != block.GetParams().end() ? AsciiToInt32(found->second.c_str()) : 0;
}

inline bool IsParamOn(const CScriptBlock& block, const char* name)
{
    const auto found = block.GetParams().find(name);
    return found != block.GetParams().end() && found->second != "0";
}

} // namespace vordane
