#include "projects/vordane/engine/SaveFileRules.h"

#include <set>

#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"
#include "projects/vordane/engine/TagParams.h"

namespace vordane {

namespace {

// The tags of the tag table a block from a save file may run (see the header).
const std::set<std::string>& AllowedTags()
{
    static const std::set<std::string> kAllowed = {
        // Text: what pages record and what an overflow queues.
        "@", "wait", "rp", "print", "rt", "ruby", "/ruby", "font", "/font", "fontinit", "link", "/link", "prohibit",
        "indent", "scein", "sceout",
        // Layers, their mouse events and their tweens.
        "lyc", "lydel", "lyprop", "lyevent", "lydrag", "lyedit", "lytween", "lytweendel", "tweenset", "/tweenset",
        "anime", "animedel", "flip", "video", "setonclick", "delonclick", "setonrollover", "delonrollover",
        "setonrollout", "delonrollout", "setondragin", "delondragin", "setondrag", "delondrag", "setondragout",
        "delondragout",
        // Sound.
        "splay", "sfadein", "sfadeout", "sstop", "sxfade", "sfade", "span", "seplay", "sefadein", "sefadeout", "sestop",
        "sefade", "sepan", "voice", "/voice",
        // Moves, to scripts that IsGameScriptName allows.
        "jump", "call"};
    return kAllowed;
}

// The allowed tags that register an event block (file, label, handler), run when it comes.
bool IsEventTag(const std::string& tag)
{
    static const std::set<std::string> kEventTags = {"link",        "lyevent",       "lytween",
                                                     "setonclick",  "setonrollover", "setonrollout",
                                                     "setondragin", "setondrag",     "setondragout"};
    return kEventTags.count(tag) != 0;
}

// The allowed tags whose "file" is a script: run at once, or when their event comes.
bool NamesScript(const std::string& tag)
{
    return tag == "jump" || tag == "call" || IsEventTag(tag);
}

// The directory setting as a native absolute path; "" when missing or relative.
std::string DirectorySetting(const char* name)
{
    std::string directory;
    if (CDynamicVariables::GetInstance()->TryGetString(name, directory) || directory.empty() || directory[0] != '/') {
        return std::string();
    }
    return platform::ToNativePath(directory);
}

} // namespace

bool IsTagAllowedFromSaveFile(const CScriptBlock& block)
{
    const std::string& tag = block.GetTagName();
    if (tag == "video") {
        // Without an id it opens any path as a full-screen video.
        return HasParam(block, "id");
    }
    return AllowedTags().count(tag) != 0;
}

bool IsGameScriptName(const std::string& name)
{
    if (name.empty()) {
        return true;
    }
    if (name[0] == '$' || platform::LeavesDirectory(name)) {
        return false;
    }
    // Loose names resolve in the base directory, which start-up makes the game folder.
    std::string game = platform::GetBaseDirectory();
    if (game.empty() || game[0] != '/') {
        game = DirectorySetting("GameDataPath");
    }
    const std::string save = DirectorySetting("SaveDataPath");
    if (game.empty() || save.empty() || platform::StaysInside(save, game)) {
        return true;
    }
    // Both names the script loader tries; a link in the game folder can lead there too.
    for (const std::string& candidate : {name, name + ".iet"}) {
        const std::string path = platform::ResolvePathInside(game, candidate);
        if (path.empty() || platform::StaysInside(save, path)) {
            return false;
        }
    }
    return true;
}

SAVED_BLOCK_FAULT CheckSavedBlock(const CScriptBlock& block, const CVordane::TagTable& tags)
{
    const std::string& tag = block.GetTagName();
    if (tags.count(tag) == 0) {
        return SAVED_BLOCK_RUNS;
    }
    if (!IsTagAllowedFromSaveFile(block)) {
        return SAVED_BLOCK_TAG;
    }
    if (NamesScript(tag) && !IsGameScriptName(Param(block, "file"))) {
        return SAVED_BLOCK_SCRIPT_NAME;
    }
    if (IsEventTag(tag) && HasParam(block, "handler")) {
        // The event queues a block of the handler's name with these parameters.
        CScriptBlock queued(Param(block, "handler"), 0);
        queued.GetParams() = block.GetParams();
        if ((!queued.GetTagName().empty() && queued.GetTagName()[0] == '$') ||
            (tags.count(queued.GetTagName()) != 0 && !IsTagAllowedFromSaveFile(queued))) {
            return SAVED_BLOCK_HANDLER;
        }
    }
    return SAVED_BLOCK_RUNS;
}

} // namespace vordane
