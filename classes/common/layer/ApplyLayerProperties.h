#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "classes/common/graphics/IDisplayObject.h"

namespace vordane {

// The layer-property attributes of a tag turned into display-object setters, always in the
// order left, top, alpha, anchorx, anchory, rotate, xscale, yscale, reversex, reversey,
// visible, clip, layermode whatever the tag's order. Absent attributes leave their property
// alone; unknown names are ignored. Numbers are read as atoi reads them; the flags are true
// unless the value is exactly "0"; clip takes "x,y,width,height"; layermode is normal, add,
// screen or multiply.
void ApplyLayerProperties(std::shared_ptr<IDisplayObject> target,
                          const std::map<std::string, std::string>& attributes);

// A percentage as 16.16 fixed point: 100 gives 0x10000, 150 0x18000, 33 21626, -50 -32768.
int32_t PercentToFixed(int32_t percent);

} // namespace vordane
