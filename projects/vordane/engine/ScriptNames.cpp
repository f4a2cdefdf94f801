/*
 * Decides whether a name may be loaded as a script and gives the textual normal form of a relative
 * script name; both act on the name's text, and the first only opens pack entries.
 */
#include "projects/vordane/engine/ScriptNames.h"

#include "classes/common/pack/CVordanePackFile.h"
#include "platform/os/Path.h"

namespace vordane {

bool IsGameScriptName(const std::string& name)
{
    switch (PlaceOfGameName(name).place) {
    case GAME_NAME_INSIDE:
        return true;
    case GAME_NAME_REFUSED:
        return false;
    case GAME_NAME_OUTSIDE:
        break;
    }
    // The loader tries the name, then the name with ".iet".
    CVordanePackFile file;
    // An outside name passes only if the packs hold it as written or with ".iet" added.
    return !file.OpenPacked(name.c_str()) || !file.OpenPacked((name + ".iet").c_str());
}

std::string NormalScriptName(const std::string& name)
{
    const std::string relative = platform::ToNativePath(name);
    if (relative.empty() || relative[0] == '/' || name.find('\0') != std::string::npos) {
        return name;
    }
    bool climbed = false;
    const std::vector<std::string> steps = platform::PathSteps(relative, &climbed);
    // Climbing above the game folder keeps the name unchanged.
    if (climbed) {
        return name;
    }
    std::string normal;
    // Rejoins the steps with single '/'; "./sub.iet" becomes "sub.iet".
    for (const std::string& step : steps) {
        if (!normal.empty()) {
            normal += '/';
        }
        normal += step;
    }
    return normal;
}

} // namespace vordane
