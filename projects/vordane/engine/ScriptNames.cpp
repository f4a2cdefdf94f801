#include "projects/vordane/engine/ScriptNames.h"

#include "classes/common/pack/CVordanePackFile.h"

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
    return !file.OpenPacked(name.c_str()) || !file.OpenPacked((name + ".iet").c_str());
}

} // namespace vordane
