#pragma once

// What the blocks read from a save file may do. A save file is outside input: players share
// slots and a save server sends them, and nothing tells a player's own slot from another's. So
// its blocks, and the blocks the engine builds from them (an event's handler, a [tag]), may do
// what the game does on its own screen with its sound, modes and variables, and nothing that
// reaches outside it: no Lua text or plug-in, no other files, no network, no program. Nor do
// they change what outlives the slot: the variables the global and system data keep, and the
// save files (a player's other slots, the automatic save), nor turn the log on or up. The text
// a save brings back reaches [tag] through any variable, so every block [tag] builds, whoever
// wrote the [tag], follows the same rules. Every tag of the tag table is judged in one list
// here. Which scripts anybody may name is GameNames.h's rule; which Lua functions [calllua]
// reaches, CLua's.
#include <cstdint>
#include <string>
#include <vector>

#include "classes/common/script/CScriptBlock.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

// How a block from a save file may use a tag of the tag table.
enum SAVED_TAG_RULE : int32_t {
    // As the game's own, but that no variable named by the tag's variable parameters is one
    // the global or system data keep.
    SAVED_TAG_RUNS = 0,
    // Reaches outside the game.
    SAVED_TAG_REFUSED,
    // [var]: runs as above, without the services that read files.
    SAVED_TAG_VAR,
    // [load]: slot files of the save folder.
    SAVED_TAG_SLOT_FILE,
    // [save]: refused, with the file it would have written.
    SAVED_TAG_SAVE,
};

struct SavedTagRule {
    SAVED_TAG_RULE rule;
    // The parameters that name a variable the tag writes.
    std::vector<const char*> variables;
    // The parameters that name a file the tag writes (or deletes).
    std::vector<const char*> files = {};
    // The parameters that give an address the tag connects to.
    std::vector<const char*> addresses = {};
};

// The rule of a name of the tag table; null for a name the list does not judge, which a block
// from a save file may not run.
const SavedTagRule* FindSavedTagRule(const std::string& tag);

// Why a block from a save file may not run.
enum SAVED_BLOCK_FAULT : int32_t {
    SAVED_BLOCK_RUNS = 0,
    // Its tag reaches outside the game (or is not judged).
    SAVED_BLOCK_TAG,
    // It would change a variable that the global or system data keep, also as a parameter of a
    // macro.
    SAVED_BLOCK_VARIABLE,
    // A [var] service that reads files.
    SAVED_BLOCK_SERVICE,
    // A [load] of a file that is not a slot of the save folder.
    SAVED_BLOCK_SLOT_FILE,
    // A [save].
    SAVED_BLOCK_SAVE,
    // An event whose "handler" queues a block that may not run, or builds one.
    SAVED_BLOCK_HANDLER,
    // A block of the game's own, in code a save's block started: a name it was handed (a "$"
    // parameter) names a variable that the global or system data keep.
    SAVED_BLOCK_HANDED_VARIABLE,
    // The same, of a file the tag would write.
    SAVED_BLOCK_HANDED_FILE,
    // In a stranger's playthrough, an address a tag connects to that was computed.
    SAVED_BLOCK_HANDED_ADDRESS,
};

// What the check of a block found.
struct SavedBlockVerdict {
    SAVED_BLOCK_FAULT fault = SAVED_BLOCK_RUNS;
    // The block the fault is about: the block itself, or the block a [tag] of it builds.
    CScriptBlock refused;
    // What the message names after its text: the variable, file or service, or an event's handler
    // with what its queued block may not do ("var name:s.speed").
    std::string detail;
};

// The check of a block read from a save file or built by [tag], after its "$" parameters were
// evaluated (a block it builds is checked again when it runs). Names not in the tag table are
// the game's macros, which may run unless a parameter is named as a variable of the global or
// system data. The blocks it builds are judged with it, to any depth: a [tag] by the block its data
// builds (walked in the game's charset), an event by the block its "handler" queues.
SavedBlockVerdict CheckSavedBlock(const CScriptBlock& block, const CVordane::TagTable& tags, int charset);

// The check of a block of the game's own that runs in code a save's block (or one [tag] built)
// started, after its "$" parameters were evaluated: handed are the names of those parameters. Such
// code runs as the game wrote it, but a name it was handed (a macro's parameter, a variable the
// save restored, any expression) never names a variable of the global or system data, nor a file
// the tag writes. A name written out in the game's script is the game's own.
// In a stranger's playthrough (strangersPlay) every block of the game's is judged so, by the names
// computed at run time, and a [save] may take a computed name of a slot (not "saveg.dat",
// "system.dat" or "autosave.dat"); a tag connects only to an address the game wrote out.
SavedBlockVerdict CheckHandedNames(const CScriptBlock& block, const std::vector<std::string>& handed,
                                   bool strangersPlay = false);

// The message of a fault (UTF-8), by the marks of the block it is about (CScriptBlock::MARK).
const char* SavedBlockFaultMessage(SAVED_BLOCK_FAULT fault, uint8_t marks);

// Whether a name given to [load] by a save's block is a slot file of the save folder: inside it,
// not the global or system data, and there, a save slot.
bool IsSlotFileName(const std::string& name);

} // namespace vordane
