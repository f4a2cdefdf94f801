/*
 * Turns a tag's string attributes into setter calls on a display object. Numbers go through
 * AsciiToInt32, flags are false only for "0", scales are percentages converted to 16.16 fixed
 * point, a clip is four comma-separated numbers and a layer mode is looked up by name.
 * ApplyLayerProperties looks up each known key in a fixed order of its own, so the setters always
 * run in that order whatever the map holds, and keys it does not name are never read.
 */
#include "classes/common/layer/ApplyLayerProperties.h"

#include <vector>

#include "classes/common/geometry/CRect.h"
#include "classes/common/ini/CIni.h"
#include "classes/common/text/MultiByte.h"

namespace vordane {

namespace {

int32_t Number(const std::string& value)
{
    return AsciiToInt32(value.c_str());
}

bool Flag(const std::string& value)
{
    // Only the exact text "0" is false: "false", "00" and " 0" all count as true.
    return value != "0";
}

} // namespace

int32_t PercentToFixed(int32_t percent)
{
    // The whole percents are shifted as unsigned: a negative value may not be shifted in C++,
    // and the two's-complement result is the one a negative shift always gave.
    const uint32_t whole = uint32_t(percent / 100) << 16;
    // In C++ the remainder keeps the sign of percent: 150 gives whole 0x10000 and fraction 50 *
    // 65536 / 100 = 32768, so 0x18000; -50 gives whole 0 and fraction -32768. 99 * 65536 still
    // fits in 32 bits.
    const int32_t fraction = percent % 100 * 65536 / 100;
    // Adding as unsigned lets a negative fraction borrow from the whole part: -150 gives
    // 0xFFFF0000 plus -32768, which reads back as -98304.
    return int32_t(whole + uint32_t(fraction));
}

void ApplyLayerProperties(std::shared_ptr<IDisplayObject> target,
                          const std::map<std::string, std::string>& attributes)
{
    // A null target leaves nothing to set.
    if (!target)
        return;
    const auto end = attributes.end();
    auto found = end;
    if ((found = attributes.find("left")) != end)
        target->SetX(Number(found->second));
    if ((found = attributes.find("top")) != end)
        target->SetY(Number(found->second));
    if ((found = attributes.find("alpha")) != end)
        target->SetAlpha(Number(found->second));
    if ((found = attributes.find("anchorx")) != end)
        target->SetAnchorX(Number(found->second));
    if ((found = attributes.find("anchory")) != end)
        target->SetAnchorY(Number(found->second));
    if ((found = attributes.find("rotate")) != end)
        target->SetRotate(Number(found->second));
    if ((found = attributes.find("xscale")) != end)
        target->SetXScale(PercentToFixed(Number(found->second)));
    if ((found = attributes.find("yscale")) != end)
        target->SetYScale(PercentToFixed(Number(found->second)));
    if ((found = attributes.find("reversex")) != end)
        target->SetReverseX(Flag(found->second));
    if ((found = attributes.find("reversey")) != end)
        target->SetReverseY(Flag(found->second));
    if ((found = attributes.find("visible")) != end)
        target->SetVisible(Flag(found->second));
    if ((found = attributes.find("clip")) != end) {
        std::vector<std::string> parts;
        Split(found->second.c_str(), parts, ",");
        // Unless the split gives exactly four parts, the current clip is left as it is.
        if (parts.size() == 4)
            target->SetClipRect(
                CRect(Number(parts[0]), Number(parts[1]), Number(parts[2]), Number(parts[3])));
    }
    if ((found = attributes.find("layermode")) != end) {
        // Built once on first use. The match is exact and case-sensitive, and an unknown name
        // keeps the current mode.
        static const std::map<std::string, int32_t> modes = {
            {"normal", IDisplayObject::LAYERMODE_NORMAL},
            {"add", IDisplayObject::LAYERMODE_ADD},
            {"screen", IDisplayObject::LAYERMODE_SCREEN},
            {"multiply", IDisplayObject::LAYERMODE_MULTIPLY},
        };
        const auto mode = modes.find(found->second);
        if (mode != modes.end())
            target->SetLayerMode(mode->second);
    }
}

} // namespace vordane
