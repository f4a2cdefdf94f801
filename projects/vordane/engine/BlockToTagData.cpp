#include "projects/vordane/engine/BlockToTagData.h"

#include "classes/common/text/ReplaceAll.h"

namespace vordane {

std::string BlockToTagData(const CScriptBlock& block, int kind)
{
    std::string data = block.GetTagName();
    for (const auto& param : block.GetParams()) {
        data += ',';
        data += param.first;
        data += ',';
        data += ReplaceAll(param.second, ",", "\\,", kind);
    }
    return data;
}

} // namespace vordane
