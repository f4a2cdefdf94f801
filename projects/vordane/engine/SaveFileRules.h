#pragma once

// What the blocks read from a save file may run. A save file is outside input: players share
// slots and a save server sends them. Its blocks, and the blocks the engine builds from them,
// run only what a loaded game needs after its position, and every script name they give leads
// to the game's own scripts.
#include <string>

#include "classes/common/script/CScriptBlock.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

// Why a block from a save file may not run.
enum SAVED_BLOCK_FAULT : int32_t {
    SAVED_BLOCK_RUNS = 0,
    // Its tag is not one a slot may run.
    SAVED_BLOCK_TAG,
    // Its "file" names a script outside the game.
    SAVED_BLOCK_SCRIPT_NAME,
    // Its "handler" queues a tag a slot may not run.
    SAVED_BLOCK_HANDLER,
};

// Whether a block from a save file may run the tag-table entry of this name. The one list:
// the text tags that pages record and the engine queues itself (an overflow's click wait,
// page end, text, fonts and ruby), the layer tags with the layer events, the sound tags, and
// [jump] and [call], whose scripts are checked. A [video] only plays in a layer (with an id).
bool IsTagAllowedFromSaveFile(const CScriptBlock& block);

// Whether a script name given by a save file leads to the game's own scripts: relative, without
// "..", and, when the saves go to a folder of their own, not into that folder (nor with ".iet"
// added), since what players put there comes with the slots they share. When saves go to the game
// folder (or a folder that holds it), what lies there is part of the game. The empty name, the
// current script, passes; a name that begins with "$" does not, since a [tag] would evaluate it
// again.
bool IsGameScriptName(const std::string& name);

// The check of a block read from a save file, after its "$" parameters were evaluated: its
// tag, then the script it names and the handler it queues (for [jump], [call], [link] and the
// layer event and tween tags). Names not in the tag table are the game's macros, which may run.
SAVED_BLOCK_FAULT CheckSavedBlock(const CScriptBlock& block, const CVordane::TagTable& tags);

} // namespace vordane
