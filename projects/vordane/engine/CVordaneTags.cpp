// The tag table, the control-flow and scripting tags, and the macro-file tags of CVordane.
#include <vector>

#include "classes/common/ini/CIni.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/system/SystemHelpers.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// An absent parameter reads as the empty text.
std::string Param(const CScriptBlock& block, const char* name)
{
    const auto found = block.GetParams().find(name);
    return found != block.GetParams().end() ? found->second : std::string();
}

// The leading decimal integer of a parameter; no digits give 0.
int32_t IntParam(const CScriptBlock& block, const char* name)
{
    return AsciiToInt32(Param(block, name).c_str());
}

// The names registered in this order; the handlers of later parts join the table with them.
const char* const kPendingTags[] = {
    "debug", "debugprint", "debugreload", "dialog", "caption", "statusbar", "direction", "openbrowser",
    "keyconfig", "mouse", "autosave", "rclick", "save", "load", "unison",
};
const char* const kPendingTagsAfterReset[] = {
    "slider", "uidel", "scein", "sceout", "scetween", "backloglayer", "writebacklog", "ime", "automode", "skip",
    "alreadyread", "hide", "backlog", "exec", "lyevent", "lytween",
    "lytweendel", "tweenset", "/tweenset",
    "setonclick", "delonclick", "setonrollover", "delonrollover", "setonrollout", "delonrollout",
    "setondragin", "delondragin", "setondrag", "delondrag", "setondragout", "delondragout", "setonpush",
    "delonpush", "setonautomodein", "delonautomodein", "setonautomodeout", "delonautomodeout",
    "setoncommandskipin", "deloncommandskipin", "setoncommandskipout", "deloncommandskipout",
    "setoncontrolskipin", "deloncontrolskipin", "setoncontrolskipout", "deloncontrolskipout", "setonhidein",
    "delonhidein", "setonhideout", "delonhideout", "setonbacklogin", "delonbacklogin", "setonbacklogout",
    "delonbacklogout", "setondirchg", "delondirchg", "setonsoundfinish", "delonsoundfinish",
    "splay", "sfadein", "sfadeout", "sstop", "sxfade", "sfade", "span",
    "seplay", "sefadein", "sefadeout", "sestop", "sefade", "sepan", "voice", "/voice", "video", "vibrate", "var",
};
const char* const kPendingTagsAfterIf[] = {"file", "httpget", "httppost"};

} // namespace

void CVordane::RegisterTags()
{
    typedef void (CVordane::*Handler)(CScriptBlock&, bool);
    auto add = [this](const char* name, Handler handler) {
        m_tagTable.emplace(name, [this, handler](CScriptBlock& block, bool replay) { (this->*handler)(block, replay); });
    };
    add("\vgoto", &CVordane::TagGoto);
    add("tag", &CVordane::TagTag);
    add("stop", &CVordane::TagStop);
    add("jump", &CVordane::TagJump);
    add("call", &CVordane::TagCall);
    add("return", &CVordane::TagReturn);
    add("exit", &CVordane::TagExit);
    add("lua", &CVordane::TagLua);
    add("calllua", &CVordane::TagCallLua);
    add("callnative", &CVordane::TagCallNative);
    for (const char* name : kPendingTags) {
        add(name, &CVordane::TagNotAvailable);
    }
    add("reset", &CVordane::TagReset);
    for (const char* name : kPendingTagsAfterReset) {
        add(name, &CVordane::TagNotAvailable);
    }
    RegisterTextTags();
    add("lyc", &CVordane::TagLyc);
    add("lydel", &CVordane::TagLyDel);
    add("lyprop", &CVordane::TagLyProp);
    add("lydrag", &CVordane::TagLyDrag);
    add("lyedit", &CVordane::TagLyEdit);
    add("anime", &CVordane::TagAnime);
    add("animedel", &CVordane::TagLyDel);
    add("flip", &CVordane::TagFlip);
    add("trans", &CVordane::TagTrans);
    add("takess", &CVordane::TagTakeSs);
    add("savess", &CVordane::TagSaveSs);
    add("if", &CVordane::TagIf);
    add("elseif", &CVordane::TagIf);
    add("loop", &CVordane::TagIf);
    for (const char* name : kPendingTagsAfterIf) {
        add(name, &CVordane::TagNotAvailable);
    }
    add("macroadd", &CVordane::TagMacroAdd);
    add("macrodel", &CVordane::TagMacroDel);
}

void CVordane::TagNotAvailable(CScriptBlock& block, bool)
{
    LogUnknownTag(block);
}

void CVordane::TagGoto(CScriptBlock& block, bool)
{
    m_caret.m_index = IntParam(block, "\vindex");
}

void CVordane::TagIf(CScriptBlock& block, bool)
{
    if (IntParam(block, "estimate") == 0) {
        m_caret.m_index = IntParam(block, "\vindex");
    }
}

void CVordane::TagJump(CScriptBlock& block, bool)
{
    const std::string file = Param(block, "file");
    const std::string label = Param(block, "label");
    if (Jump(file, label)) {
        LogMessage(1, "%s(%d): [%s file=\"%s\" label=\"%s\"] %s", m_caret.m_file.c_str(), block.GetLine(),
                   block.GetTagName().c_str(), file.c_str(), label.c_str(),
                   GameText("指定された場所は見つかりません。").c_str());
    }
}

void CVordane::TagCall(CScriptBlock& block, bool)
{
    const std::string file = Param(block, "file");
    const std::string label = Param(block, "label");
    if (Call(file, label)) {
        LogMessage(1, "%s(%d): [%s file=\"%s\" label=\"%s\"] %s", m_caret.m_file.c_str(), block.GetLine(),
                   block.GetTagName().c_str(), file.c_str(), label.c_str(),
                   GameText("指定された場所は見つかりません。").c_str());
    }
}

void CVordane::TagReturn(CScriptBlock&, bool)
{
    if (Return()) {
        SetStatus(STATUS_EXIT);
    }
}

void CVordane::TagExit(CScriptBlock&, bool)
{
    SetStatus(STATUS_EXIT);
}

void CVordane::TagStop(CScriptBlock&, bool)
{
    StartAppearanceTweens();
    SetStatus(STATUS_STOP);
    if (m_autoModeStopByStop) {
        SetAutoMode(false, false);
    }
}

void CVordane::TagTag(CScriptBlock& block, bool replay)
{
    std::vector<std::string> pieces;
    SplitEscaped(Param(block, "data").c_str(), pieces, ",", "\\");
    if (pieces.size() % 2 == 0) {
        LogMessage(1, "%s(%d): %s", m_caret.m_file.c_str(), block.GetLine(), GameText("パラメータが不正です。").c_str());
        return;
    }
    CScriptBlock built(pieces[0], 0);
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        built.GetParams()[pieces[i]] = pieces[i + 1];
    }
    ExecuteTag(built, replay);
}

void CVordane::TagLua(CScriptBlock&, bool)
{
    // Its code ran when the script was loaded.
}

void CVordane::TagCallLua(CScriptBlock& block, bool)
{
    if (CallLuaFunction(Param(block, "function"), block.GetParams())) {
        LogMessage(1, "%s(%d): [Lua] %s", m_caret.m_file.c_str(), block.GetLine(), GetLuaError().c_str());
    }
}

void CVordane::TagCallNative(CScriptBlock& block, bool)
{
    // The module is looked for in the game directory only, never along the library path.
    const std::string text =
        CallLibraryFunction(Param(block, "module"), Param(block, "method"), Param(block, "param"));
    m_variables->SetText(Param(block, "result"), text);
}

void CVordane::TagReset(CScriptBlock&, bool)
{
    SaveSystemData(true);
    Boot();
    StartScreenFade(1000);
    SetStatus(STATUS_TRANSITION);
}

void CVordane::TagMacroAdd(CScriptBlock& block, bool)
{
    const std::string file = Param(block, "file");
    for (const std::string& existing : m_macroFiles) {
        if (existing == file) {
            return;
        }
    }
    m_macroFiles.push_back(file);
}

void CVordane::TagMacroDel(CScriptBlock& block, bool)
{
    const std::string file = Param(block, "file");
    for (auto entry = m_macroFiles.begin(); entry != m_macroFiles.end(); ++entry) {
        if (*entry == file) {
            m_macroFiles.erase(entry);
            return;
        }
    }
}

} // namespace vordane
