#pragma once

#include <map>
#include <string>

#include "classes/common/text_layer/CFontProperty.h"

namespace vordane {

// The font property as the data of [tag] that sets it again: "font" and ",key,value" for every
// field [font] accepts. The layer mode and the alignment are left out when they have no name;
// the style names are joined by "\," so that they stay one value.
std::string FontPropertyToTag(const CFontProperty& font);

// The same fields as the attributes of a tag (the style names joined by ","): applied over the
// defaults they give the font again.
std::map<std::string, std::string> FontPropertyToAttributes(const CFontProperty& font);

} // namespace vordane
