#pragma once

// Which names may be loaded as scripts: those the one rule of the game's names lets through
// (GameNames.h), asked before a name is kept for later (a macro file, the right-click script, a
// slot's position).
#include <string>

#include "classes/common/pack/GameNames.h"

namespace vordane {

// Whether the name may be loaded as a script: it leads into the game, or names an entry of the
// game's packs as the packs name it. Opens no loose file: the file's own place is looked at when
// it is loaded.
bool IsGameScriptName(const std::string& name);

// The name as the loader takes it by its text alone: its "." and ".." steps taken and its
// separators made one ("d1/../sub.iet" and "./sub.iet" are "sub.iet"), so that such spellings of
// one path reach the same file. The name itself when it is absolute, climbs above the game folder
// or holds a zero byte, which the loader judges otherwise. Looks at nothing on the disk.
std::string NormalScriptName(const std::string& name);

} // namespace vordane
