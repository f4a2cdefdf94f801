#include "projects/vordane/engine/SaveFileRules.h"

#include <algorithm>
#include <map>
#include <set>

#include "classes/common/file/CFile.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CVordaneVariables.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"
#include "projects/vordane/engine/BlockToTagData.h"
#include "projects/vordane/engine/ScriptNames.h"
#include "projects/vordane/engine/TagParams.h"

namespace vordane {

namespace {

// The var tag's services that read files the block names.
const std::set<std::string> kFileServices = {"file_exist", "file_update_time", "file_crc"};

// Every name of the tag table, in its order, with what a block from a save file may do with it.
const std::map<std::string, SavedTagRule>& SavedTagRules()
{
    const SavedTagRule runs{SAVED_TAG_RUNS, {}};
    const SavedTagRule refused{SAVED_TAG_REFUSED, {}};
    static const std::map<std::string, SavedTagRule> kRules = {
        // Flow: the scripts they reach follow the name rule of every script.
        {"\vgoto", runs},
        {"tag", runs},
        {"stop", runs},
        {"jump", runs},
        {"call", runs},
        {"return", runs},
        {"exit", runs},
        // Lua text runs with the whole of Lua; a plug-in is any code.
        {"lua", refused},
        {"calllua", {SAVED_TAG_RUNS, {}}},
        {"callnative", {SAVED_TAG_REFUSED, {"result"}}},
        {"debug", runs},
        {"debugprint", runs},
        // Throws every script away and reads them again, their [lua] blocks run again, and
        // opens a box each time.
        {"debugreload", refused},
        {"dialog", {SAVED_TAG_RUNS, {"varname", "textfield"}}},
        {"caption", runs},
        {"statusbar", runs},
        {"direction", runs},
        // Starts a program.
        {"openbrowser", refused},
        {"keyconfig", runs},
        {"mouse", runs},
        // Would write "autosave.dat" in a game that never saves on its own.
        {"autosave", refused},
        {"rclick", runs},
        // Would replace a slot of the player's, and store the global and system data.
        {"save", {SAVED_TAG_SAVE, {}, {"file"}}},
        {"load", {SAVED_TAG_SLOT_FILE, {}}},
        // The network, which may replace a save file.
        {"unison", {SAVED_TAG_REFUSED, {}, {"file"}}},
        {"reset", runs},
        {"slider", {SAVED_TAG_RUNS, {"var_name"}}},
        {"uidel", runs},
        // Text.
        {"@", runs},
        {"wait", runs},
        {"print", runs},
        {"rt", runs},
        {"rp", runs},
        {"scein", runs},
        {"sceout", runs},
        {"fontdefault", runs},
        {"fontinit", runs},
        {"font", runs},
        {"/font", runs},
        {"scetween", runs},
        {"prohibit", runs},
        {"indent", runs},
        {"ruby", runs},
        {"/ruby", runs},
        {"link", runs},
        {"/link", runs},
        {"linkreset", runs},
        {"linkenable", runs},
        {"linkdisable", runs},
        {"chgmsg", runs},
        {"/chgmsg", runs},
        {"backloglayer",
         {SAVED_TAG_RUNS,
          {"get_page_size", "get_displayed_page_min", "get_displayed_page_max", "get_scroll_max", "get_page_annotation",
           "get_page_offset"}}},
        {"writebacklog", runs},
        {"glyph", runs},
        {"ime", {SAVED_TAG_RUNS, {"varname"}}},
        // Modes.
        {"automode", runs},
        {"skip", runs},
        {"alreadyread", runs},
        {"hide", runs},
        {"backlog", runs},
        {"exec", runs},
        // Layers, their events and tweens.
        {"lyc", runs},
        {"lydel", runs},
        {"lyprop", runs},
        {"lyevent", runs},
        {"lydrag", runs},
        {"lyedit", runs},
        {"lytween", runs},
        {"lytweendel", runs},
        {"tweenset", runs},
        {"/tweenset", runs},
        {"anime", runs},
        {"animedel", runs},
        {"setonclick", runs},
        {"delonclick", runs},
        {"setonrollover", runs},
        {"delonrollover", runs},
        {"setonrollout", runs},
        {"delonrollout", runs},
        {"setondragin", runs},
        {"delondragin", runs},
        {"setondrag", runs},
        {"delondrag", runs},
        {"setondragout", runs},
        {"delondragout", runs},
        {"setonpush", runs},
        {"delonpush", runs},
        {"setonautomodein", runs},
        {"delonautomodein", runs},
        {"setonautomodeout", runs},
        {"delonautomodeout", runs},
        {"setoncommandskipin", runs},
        {"deloncommandskipin", runs},
        {"setoncommandskipout", runs},
        {"deloncommandskipout", runs},
        {"setoncontrolskipin", runs},
        {"deloncontrolskipin", runs},
        {"setoncontrolskipout", runs},
        {"deloncontrolskipout", runs},
        {"setonhidein", runs},
        {"delonhidein", runs},
        {"setonhideout", runs},
        {"delonhideout", runs},
        {"setonbacklogin", runs},
        {"delonbacklogin", runs},
        {"setonbacklogout", runs},
        {"delonbacklogout", runs},
        {"setondirchg", runs},
        {"delondirchg", runs},
        {"setonsoundfinish", runs},
        {"delonsoundfinish", runs},
        {"flip", runs},
        // Transitions; a screenshot kept in memory, but none written to a file.
        {"trans", runs},
        {"takess", runs},
        {"savess", {SAVED_TAG_REFUSED, {}, {"file"}}},
        // Sound and video.
        {"splay", runs},
        {"sfadein", runs},
        {"sfadeout", runs},
        {"sstop", runs},
        {"sxfade", runs},
        {"sfade", runs},
        {"span", runs},
        {"seplay", runs},
        {"sefadein", runs},
        {"sefadeout", runs},
        {"sestop", runs},
        {"sefade", runs},
        {"sepan", runs},
        {"voice", runs},
        {"/voice", runs},
        {"video", runs},
        {"vibrate", runs},
        {"var", {SAVED_TAG_VAR, {"name"}}},
        {"if", runs},
        {"elseif", runs},
        {"loop", runs},
        // Other files, and the network.
        {"file", {SAVED_TAG_REFUSED, {}, {"dst", "target"}}},
        {"httpget", {SAVED_TAG_REFUSED, {"varname_code", "varname_data"}, {"filename"}, {"url"}}},
        {"httppost", {SAVED_TAG_REFUSED, {"varname_code", "varname_data"}, {"filename"}, {"url"}}},
        {"macroadd", runs},
        {"macrodel", runs},
    };
    return kRules;
}

// The tags that keep an event block, whose "handler" is queued when the event comes.
bool KeepsEventBlock(const std::string& tag)
{
    return tag == "link" || tag == "lyevent" || tag == "lytween" || tag.compare(0, 5, "seton") == 0;
}

// The block an event queues when it comes: its "handler" as the tag name, with all its parameters.
CScriptBlock QueuedHandler(const CScriptBlock& event)
{
    CScriptBlock queued(Param(event, "handler"), 0);
    queued.GetParams() = event.GetParams();
    return queued;
}

// What a tag's write to the variable its parameter names reaches: [var] erases with its delete
// service and writes a service's fields below the name; the other tags write the name alone.
CVordaneVariables::WRITE_REACH VariableReach(const CScriptBlock& block)
{
    if (block.GetTagName() != "var" || HasParam(block, "data")) {
        return CVordaneVariables::WRITES_NAME;
    }
    return Param(block, "system") == "delete" ? CVordaneVariables::ERASES : CVordaneVariables::WRITES_NAME_AND_BELOW;
}

// The parameter of a macro call named as a variable of the global or system data; null when
// none. A macro's parameters become variables of its own scope, read in its body before the
// game's: the game's own tags there would take the slot's value for the game's.
const std::string* GlobalOrSystemParameter(const CScriptBlock& block)
{
    for (const auto& param : block.GetParams()) {
        if (CVordaneVariables::IsGlobalOrSystem(param.first)) {
            return &param.first;
        }
    }
    return nullptr;
}

// The parameter of a tag that names a variable it would write (or with [var system=delete]
// erase) that the global or system data keep; null when none.
const char* GlobalOrSystemVariableOfTag(const CScriptBlock& block, const SavedTagRule& rule)
{
    const CVordaneVariables::WRITE_REACH reach = VariableReach(block);
    for (const char* variable : rule.variables) {
        // An absent name is the empty name, which the tags write (and [var system=delete]
        // erases everything by).
        if (CVordaneVariables::ReachesGlobalOrSystem(Param(block, variable), reach)) {
            return variable;
        }
    }
    return nullptr;
}

// A name of the save folder in lower case, without its "." and empty steps (it has no "..").
std::string PlainLowerName(const std::string& name)
{
    std::string plain;
    for (const std::string& component : platform::PathSteps(platform::ToNativePath(name))) {
        plain += plain.empty() ? "" : "/";
        plain += component;
    }
    for (char& c : plain) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return plain;
}

// A parameter and its value as a message names them ("name:g.x").
std::string Named(const char* parameter, const CScriptBlock& block)
{
    return std::string(parameter) + ":" + Param(block, parameter);
}

SavedBlockVerdict Fault(SAVED_BLOCK_FAULT fault, const CScriptBlock& block, std::string detail)
{
    SavedBlockVerdict verdict;
    verdict.fault = fault;
    verdict.refused = block;
    verdict.detail = std::move(detail);
    return verdict;
}

// The verdict on the block alone; the detail is the value the message names, and with named the
// parameter too.
SavedBlockVerdict CheckTag(const CScriptBlock& block, const CVordane::TagTable& tags, bool named)
{
    const auto detail = [&block, named](const char* parameter) {
        return named ? Named(parameter, block) : Param(block, parameter);
    };
    const std::string& tag = block.GetTagName();
    if (tags.count(tag) == 0) {
        const std::string* parameter = GlobalOrSystemParameter(block);
        return parameter != nullptr ? Fault(SAVED_BLOCK_VARIABLE, block, *parameter) : SavedBlockVerdict();
    }
    const SavedTagRule* rule = FindSavedTagRule(tag);
    if (rule == nullptr) {
        return Fault(SAVED_BLOCK_TAG, block, std::string());
    }
    if (const char* variable = GlobalOrSystemVariableOfTag(block, *rule)) {
        return Fault(SAVED_BLOCK_VARIABLE, block, detail(variable));
    }
    switch (rule->rule) {
    case SAVED_TAG_RUNS:
        return SavedBlockVerdict();
    case SAVED_TAG_REFUSED:
        return Fault(SAVED_BLOCK_TAG, block, std::string());
    case SAVED_TAG_VAR:
        return !HasParam(block, "data") && kFileServices.count(Param(block, "system")) != 0
            ? Fault(SAVED_BLOCK_SERVICE, block, detail("system"))
            : SavedBlockVerdict();
    case SAVED_TAG_SLOT_FILE:
        return IsSlotFileName(Param(block, "file")) ? SavedBlockVerdict()
                                                    : Fault(SAVED_BLOCK_SLOT_FILE, block, detail("file"));
    case SAVED_TAG_SAVE:
        return Fault(SAVED_BLOCK_SAVE, block, detail("file"));
    }
    return Fault(SAVED_BLOCK_TAG, block, std::string());
}

// CheckSavedBlock over the block and the blocks it builds. The data of a [tag] within a [tag]
// is shorter than the data that holds it, with its separators escaped once more at every
// level, and an event's queued block queues itself again (its "handler" is its own name), so
// the walk ends, within a few dozen levels for any text that fits in memory.
SavedBlockVerdict CheckBuiltBlocks(const CScriptBlock& block, const CVordane::TagTable& tags, int charset,
                                   bool withHandler, bool named)
{
    const std::string& tag = block.GetTagName();
    SavedBlockVerdict verdict = CheckTag(block, tags, named);
    if (verdict.fault != SAVED_BLOCK_RUNS) {
        return verdict;
    }
    CScriptBlock built;
    if (tag == "tag" && !TagDataToBlock(Param(block, "data"), built, charset)) {
        verdict = CheckBuiltBlocks(built, tags, charset, true, named);
        if (verdict.fault != SAVED_BLOCK_RUNS) {
            return verdict;
        }
    }
    if (withHandler && KeepsEventBlock(tag) && HasParam(block, "handler")) {
        // A "$" in the handler's name would not be evaluated where it is queued.
        const CScriptBlock queued = QueuedHandler(block);
        const std::string& handler = queued.GetTagName();
        if (!handler.empty() && handler[0] == '$') {
            return Fault(SAVED_BLOCK_HANDLER, block, handler);
        }
        // The line names what the handler's block may not do: its tag, and the variable, file
        // or service it names.
        const SavedBlockVerdict inner = CheckBuiltBlocks(queued, tags, charset, false, true);
        if (inner.fault != SAVED_BLOCK_RUNS) {
            const std::string& innerTag = inner.refused.GetTagName();
            return Fault(SAVED_BLOCK_HANDLER, block, inner.detail.empty() ? innerTag : innerTag + " " + inner.detail);
        }
    }
    return SavedBlockVerdict();
}

} // namespace

const SavedTagRule* FindSavedTagRule(const std::string& tag)
{
    const auto found = SavedTagRules().find(tag);
    return found != SavedTagRules().end() ? &found->second : nullptr;
}

SavedBlockVerdict CheckSavedBlock(const CScriptBlock& block, const CVordane::TagTable& tags, int charset)
{
    return CheckBuiltBlocks(block, tags, charset, true, false);
}

SavedBlockVerdict CheckHandedNames(const CScriptBlock& block, const std::vector<std::string>& handed,
                                   bool strangersPlay)
{
    // A macro's parameters are its own scope's variables, and no file: its body is judged itself.
    const SavedTagRule* rule = FindSavedTagRule(block.GetTagName());
    if (rule == nullptr || handed.empty()) {
        return SavedBlockVerdict();
    }
    // An event keeps its handler's parameters as they were computed here: the names it was handed
    // are judged now as the handler's, which runs later with them written out.
    if (strangersPlay && KeepsEventBlock(block.GetTagName()) && HasParam(block, "handler")) {
        const CScriptBlock queued = QueuedHandler(block);
        if (queued.GetTagName() != block.GetTagName()) {
            const SavedBlockVerdict inner = CheckHandedNames(queued, handed, strangersPlay);
            if (inner.fault != SAVED_BLOCK_RUNS) {
                return Fault(inner.fault, block, inner.detail);
            }
        }
    }
    const auto isHanded = [&handed](const char* parameter) {
        return std::find(handed.begin(), handed.end(), parameter) != handed.end();
    };
    const CVordaneVariables::WRITE_REACH reach = VariableReach(block);
    for (const char* variable : rule->variables) {
        if (isHanded(variable) && CVordaneVariables::ReachesGlobalOrSystem(Param(block, variable), reach)) {
            return Fault(SAVED_BLOCK_HANDED_VARIABLE, block, Param(block, variable));
        }
    }
    for (const char* file : rule->files) {
        if (!isHanded(file)) {
            continue;
        }
        // In a stranger's playthrough the game's save menu saves where its variables say: to a
        // slot, never over the global, system or automatic save by name (the save itself keeps off
        // the player's own slots). A save's own code writes no file by a name it was handed.
        const std::string plain = PlainLowerName(Param(block, file));
        const bool engineFile = plain == "saveg.dat" || plain == "system.dat" || plain == "autosave.dat";
        if (!strangersPlay || engineFile || (block.GetTagName() != "save" && block.GetTagName() != "savess")) {
            return Fault(SAVED_BLOCK_HANDED_FILE, block, Param(block, file));
        }
    }
    // A computed address may be the slot's: its server would learn what the game sends.
    for (const char* address : rule->addresses) {
        if (strangersPlay && isHanded(address)) {
            return Fault(SAVED_BLOCK_HANDED_ADDRESS, block, Param(block, address));
        }
    }
    return SavedBlockVerdict();
}

const char* SavedBlockFaultMessage(SAVED_BLOCK_FAULT fault, uint8_t marks)
{
    const bool fromSaveFile = (marks & CScriptBlock::MARK_FROM_SAVE_FILE) != 0;
    const bool startedBySaveFile = (marks & CScriptBlock::MARK_STARTED_BY_SAVE_FILE) != 0;
    switch (fault) {
    case SAVED_BLOCK_RUNS:
        break;
    case SAVED_BLOCK_TAG:
        return fromSaveFile ? "セーブデータから読み込んだブロックでは実行できないため、無視します。"
                            : "[tag]で組み立てたブロックでは実行できないため、無視します。";
    case SAVED_BLOCK_VARIABLE:
        return fromSaveFile
            ? "セーブデータから読み込んだブロックではグローバル変数とシステム変数を変えられないため、無視します。 "
              "name:"
            : "[tag]で組み立てたブロックではグローバル変数とシステム変数を変えられないため、無視します。 name:";
    case SAVED_BLOCK_SERVICE:
        return fromSaveFile
            ? "セーブデータから読み込んだブロックではファイルを読むサービスを使えないため、無視します。 system:"
            : "[tag]で組み立てたブロックではファイルを読むサービスを使えないため、無視します。 system:";
    case SAVED_BLOCK_SLOT_FILE:
        return fromSaveFile
            ? "セーブデータから読み込んだブロックではセーブのフォルダのセーブデータしか扱えないため、無視します。 "
              "file:"
            : "[tag]で組み立てたブロックではセーブのフォルダのセーブデータしか扱えないため、無視します。 file:";
    case SAVED_BLOCK_SAVE:
        return fromSaveFile ? "セーブデータから読み込んだブロックではセーブデータを保存できないため、無視します。 file:"
                            : "[tag]で組み立てたブロックではセーブデータを保存できないため、無視します。 file:";
    case SAVED_BLOCK_HANDLER:
        return fromSaveFile
            ? "セーブデータのブロックが実行できないタグをhandlerに指定しているため、無視します。 handler:"
            : "[tag]で組み立てたブロックが実行できないタグをhandlerに指定しているため、無視します。 handler:";
    case SAVED_BLOCK_HANDED_VARIABLE:
        if ((marks & (CScriptBlock::MARK_STARTED_BY_SAVE_FILE | CScriptBlock::MARK_STARTED_BY_TEXT)) == 0) {
            return "他所から来たスロットを遊ぶ間は、計算した名前でグローバル変数とシステム変数を変えられないため、"
                   "無視します。 name:";
        }
        return startedBySaveFile
            ? "セーブデータのブロックが始めた処理では、渡された名前でグローバル変数とシステム変数を"
              "変えられないため、無視します。 name:"
            : "[tag]で組み立てたブロックが始めた処理では、渡された名前でグローバル変数とシステム変数を"
              "変えられないため、無視します。 name:";
    case SAVED_BLOCK_HANDED_ADDRESS:
        return "他所から来たスロットを遊ぶ間は、計算したアドレスには接続しないため、無視します。 url:";
    case SAVED_BLOCK_HANDED_FILE:
        if ((marks & (CScriptBlock::MARK_STARTED_BY_SAVE_FILE | CScriptBlock::MARK_STARTED_BY_TEXT)) == 0) {
            return "他所から来たスロットを遊ぶ間は、計算した名前のファイルに書き込めないため、無視します。 file:";
        }
        return startedBySaveFile
            ? "セーブデータのブロックが始めた処理では、渡された名前のファイルに書き込めないため、無視します。 file:"
            : "[tag]で組み立てたブロックが始めた処理では、渡された名前のファイルに書き込めないため、無視します。 file:";
    }
    return "";
}

bool IsSlotFileName(const std::string& name)
{
    const std::string directory = FolderSetting("SaveDataPath");
    if (platform::LeavesDirectory(name) || directory.empty()) {
        return false;
    }
    // The global and system data are read at every start: a slot written in their place would
    // come back each time.
    const std::string plain = PlainLowerName(name);
    if (plain == "saveg.dat" || plain == "system.dat") {
        return false;
    }
    const std::string path = platform::ResolvePathInside(directory, name);
    if (path.empty()) {
        return false;
    }
    CFile file;
    if (file.OpenSaveFile(path)) {
        return false;
    }
    char header[4] = {};
    const bool slot = file.Read(header, sizeof header) == sizeof header && header[0] == 'B' && header[1] == 'O' &&
        header[2] == 'W' && header[3] == 'S';
    file.Close();
    return slot;
}

} // namespace vordane
