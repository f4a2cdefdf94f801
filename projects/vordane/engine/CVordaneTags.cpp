// The tag table, the control-flow and scripting tags, and the macro-file tags of CVordane.
#include <string>

#include "classes/common/code/GameCode.h"
#include "classes/common/ini/CIni.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/system/SystemHelpers.h"
#include "projects/vordane/engine/BlockToTagData.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/SaveFileRules.h"
#include "projects/vordane/engine/ScriptNames.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// Every tag name with its handler, in the order of the engine's tag set; names sharing a
// handler are listed one by one. Names not carried out yet point at TagNotAvailable.
struct TagEntry {
    const char* name;
    void (CVordane::*handler)(CScriptBlock&, bool);
};

const char* const kPluginNotFound = "指定されたファイルは見つかりません。";
const char* const kLuaModuleEntry = "Lua のモジュールを開く関数のため、呼び出しません。";
// Before and after the bound on the macro files.
const char* const kMacroFilesFull[] = {"マクロファイルは", "個までのため、追加しません。 file:"};

} // namespace

void CVordane::RegisterTags()
{
    static const TagEntry kTagTable[] = {
        {"\vgoto", &CVordane::TagGoto},
        {"tag", &CVordane::TagTag},
        {"stop", &CVordane::TagStop},
        {"jump", &CVordane::TagJump},
        {"call", &CVordane::TagCall},
        {"return", &CVordane::TagReturn},
        {"exit", &CVordane::TagExit},
        {"lua", &CVordane::TagLua},
        {"calllua", &CVordane::TagCallLua},
        {"callnative", &CVordane::TagCallNative},
        {"debug", &CVordane::TagDebug},
        {"debugprint", &CVordane::TagDebugPrint},
        {"debugreload", &CVordane::TagDebugReload},
        {"dialog", &CVordane::TagDialog},
        {"caption", &CVordane::TagCaption},
        {"statusbar", &CVordane::TagStatusBar},
        {"direction", &CVordane::TagDirection},
        {"openbrowser", &CVordane::TagOpenBrowser},
        {"keyconfig", &CVordane::TagKeyConfig},
        {"mouse", &CVordane::TagMouse},
        {"autosave", &CVordane::TagAutoSave},
        {"rclick", &CVordane::TagRClick},
        {"save", &CVordane::TagSave},
        {"load", &CVordane::TagLoad},
        {"unison", &CVordane::TagUnison},
        {"reset", &CVordane::TagReset},
        {"slider", &CVordane::TagSlider},
        {"uidel", &CVordane::TagUiDel},
        {"@", &CVordane::TagAt},
        {"wait", &CVordane::TagWait},
        {"print", &CVordane::TagPrint},
        {"rt", &CVordane::TagRt},
        {"rp", &CVordane::TagRp},
        {"scein", &CVordane::TagSceIn},
        {"sceout", &CVordane::TagSceOut},
        {"fontdefault", &CVordane::TagFontDefault},
        {"fontinit", &CVordane::TagFontInit},
        {"font", &CVordane::TagFont},
        {"/font", &CVordane::TagFontEnd},
        {"scetween", &CVordane::TagSceTween},
        {"prohibit", &CVordane::TagProhibit},
        {"indent", &CVordane::TagIndent},
        {"ruby", &CVordane::TagRuby},
        {"/ruby", &CVordane::TagRubyEnd},
        {"link", &CVordane::TagLink},
        {"/link", &CVordane::TagLinkEnd},
        {"linkreset", &CVordane::TagLinkReset},
        {"linkenable", &CVordane::TagLinkReset},
        {"linkdisable", &CVordane::TagLinkDisable},
        {"chgmsg", &CVordane::TagChgMsg},
        {"/chgmsg", &CVordane::TagChgMsgEnd},
        {"backloglayer", &CVordane::TagBackLogLayer},
        {"writebacklog", &CVordane::TagWriteBackLog},
        {"glyph", &CVordane::TagGlyph},
        {"ime", &CVordane::TagIme},
        {"automode", &CVordane::TagAutoMode},
        {"skip", &CVordane::TagSkip},
        {"alreadyread", &CVordane::TagAlreadyRead},
        {"hide", &CVordane::TagHide},
        {"backlog", &CVordane::TagBackLog},
        {"exec", &CVordane::TagExec},
        {"lyc", &CVordane::TagLyc},
        {"lydel", &CVordane::TagLyDel},
        {"lyprop", &CVordane::TagLyProp},
        {"lyevent", &CVordane::TagLyEvent},
        {"lydrag", &CVordane::TagLyDrag},
        {"lyedit", &CVordane::TagLyEdit},
        {"lytween", &CVordane::TagLyTween},
        {"lytweendel", &CVordane::TagLyTweenDel},
        {"tweenset", &CVordane::TagTweenSet},
        {"/tweenset", &CVordane::TagTweenSetEnd},
        {"anime", &CVordane::TagAnime},
        {"animedel", &CVordane::TagLyDel},
        {"setonclick", &CVordane::TagSetOnClick},
        {"delonclick", &CVordane::TagDelOnClick},
        {"setonrollover", &CVordane::TagSetOnClick},
        {"delonrollover", &CVordane::TagDelOnClick},
        {"setonrollout", &CVordane::TagSetOnClick},
        {"delonrollout", &CVordane::TagDelOnClick},
        {"setondragin", &CVordane::TagSetOnClick},
        {"delondragin", &CVordane::TagDelOnClick},
        {"setondrag", &CVordane::TagSetOnClick},
        {"delondrag", &CVordane::TagDelOnClick},
        {"setondragout", &CVordane::TagSetOnClick},
        {"delondragout", &CVordane::TagDelOnClick},
        {"setonpush", &CVordane::TagSetOnClick},
        {"delonpush", &CVordane::TagDelOnClick},
        {"setonautomodein", &CVordane::TagSetOnClick},
        {"delonautomodein", &CVordane::TagDelOnClick},
        {"setonautomodeout", &CVordane::TagSetOnClick},
        {"delonautomodeout", &CVordane::TagDelOnClick},
        {"setoncommandskipin", &CVordane::TagSetOnClick},
        {"deloncommandskipin", &CVordane::TagDelOnClick},
        {"setoncommandskipout", &CVordane::TagSetOnClick},
        {"deloncommandskipout", &CVordane::TagDelOnClick},
        {"setoncontrolskipin", &CVordane::TagSetOnClick},
        {"deloncontrolskipin", &CVordane::TagDelOnClick},
        {"setoncontrolskipout", &CVordane::TagSetOnClick},
        {"deloncontrolskipout", &CVordane::TagDelOnClick},
        {"setonhidein", &CVordane::TagSetOnClick},
        {"delonhidein", &CVordane::TagDelOnClick},
        {"setonhideout", &CVordane::TagSetOnClick},
        {"delonhideout", &CVordane::TagDelOnClick},
        {"setonbacklogin", &CVordane::TagSetOnClick},
        {"delonbacklogin", &CVordane::TagDelOnClick},
        {"setonbacklogout", &CVordane::TagSetOnClick},
        {"delonbacklogout", &CVordane::TagDelOnClick},
        {"setondirchg", &CVordane::TagSetOnClick},
        {"delondirchg", &CVordane::TagDelOnClick},
        {"setonsoundfinish", &CVordane::TagSetOnClick},
        {"delonsoundfinish", &CVordane::TagDelOnClick},
        {"flip", &CVordane::TagFlip},
        {"trans", &CVordane::TagTrans},
        {"takess", &CVordane::TagTakeSs},
        {"savess", &CVordane::TagSaveSs},
        {"splay", &CVordane::TagSPlay},
        {"sfadein", &CVordane::TagSPlay},
        {"sfadeout", &CVordane::TagSFadeOut},
        {"sstop", &CVordane::TagSFadeOut},
        {"sxfade", &CVordane::TagSXFade},
        {"sfade", &CVordane::TagSFade},
        {"span", &CVordane::TagSPan},
        {"seplay", &CVordane::TagSePlay},
        {"sefadein", &CVordane::TagSePlay},
        {"sefadeout", &CVordane::TagSeFadeOut},
        {"sestop", &CVordane::TagSeFadeOut},
        {"sefade", &CVordane::TagSeFade},
        {"sepan", &CVordane::TagSePan},
        {"voice", &CVordane::TagVoice},
        {"/voice", &CVordane::TagVoiceEnd},
        {"video", &CVordane::TagVideo},
        {"vibrate", &CVordane::TagVibrate},
        {"var", &CVordane::TagVar},
        {"if", &CVordane::TagIf},
        {"elseif", &CVordane::TagIf},
        {"loop", &CVordane::TagIf},
        {"file", &CVordane::TagFile},
        {"httpget", &CVordane::TagHttpGet},
        {"httppost", &CVordane::TagHttpGet},
        {"macroadd", &CVordane::TagMacroAdd},
        {"macrodel", &CVordane::TagMacroDel},
    };
    for (const TagEntry& entry : kTagTable) {
        const auto handler = entry.handler;
        m_tagTable.emplace(entry.name,
                           [this, handler](CScriptBlock& block, bool replay) { (this->*handler)(block, replay); });
    }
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
    if (Jump(file, label) && !ReportRefusedScript(&block)) {
        LogScriptMessage(1, block, "[%s file=\"%s\" label=\"%s\"] %s", block.GetTagName().c_str(), file.c_str(),
                         label.c_str(), GameText("指定された場所は見つかりません。").c_str());
    }
}

void CVordane::TagCall(CScriptBlock& block, bool)
{
    const std::string file = Param(block, "file");
    const std::string label = Param(block, "label");
    const CALL_RESULT result = Call(file, label, &block);
    if (result != CALL_MADE && !ReportFailedCall(&block, result)) {
        LogScriptMessage(1, block, "[%s file=\"%s\" label=\"%s\"] %s", block.GetTagName().c_str(), file.c_str(),
                         label.c_str(), GameText("指定された場所は見つかりません。").c_str());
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
    // Walked in the game's charset, as BlockToTagData writes the recorded pages: a UTF-8
    // character never takes the backslash of an escaped comma for a Shift_JIS trail byte.
    CScriptBlock built;
    if (TagDataToBlock(Param(block, "data"), built, m_charset)) {
        LogScriptMessage(1, block, "%s", GameText("パラメータが不正です。").c_str());
        return;
    }
    // In a stranger's playthrough the data may be text the slot brought back, through any
    // variable: what [tag] builds there may do only what a save file's blocks may, whoever wrote
    // the [tag]. In the player's own play its text is the game's or the player's, and the built
    // block runs as the game's. In both it tells the place of the [tag] that built it.
    TakeOrigin(built, block);
    if (IsStrangersPlaythrough()) {
        built.SetBuiltFromText(true);
    }
    ExecuteTag(built, replay);
}

void CVordane::TagLua(CScriptBlock&, bool)
{
    // Its code ran when the script was loaded.
}

void CVordane::TagCallLua(CScriptBlock& block, bool)
{
    // The name often comes from a variable, which a save may have set: CLua calls only the
    // game's own Lua functions, never Lua's libraries or the engine's binding.
    const std::string function = Param(block, "function");
    CLuaOnBehalf onBehalf(*this, block, "calllua", function);
    if (CallLuaFunction(function, block.GetParams()) && TellsLuaError()) {
        LogScriptMessage(1, block, "[Lua] %s", GetLuaError().c_str());
    }
}

void CVordane::TagCallNative(CScriptBlock& block, bool)
{
    // The module and method often come from variables a save may have set: only a plug-in file of
    // the game loads, and only a function it defines itself is called (GameCode.h). A guest loads
    // no plug-in at all: its call fails as a missing one does, with an empty result.
    const std::string module = Param(block, "module");
    if (Guest().RefusesPlugins()) {
        LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(),
                         GameText(CGuestPlay::kPluginRefused).c_str(), module.c_str());
        m_variables->SetText(Param(block, "result"), std::string());
        return;
    }
    const std::string method = Param(block, "method");
    // A Lua module's entry reads its text as a Lua state and ends the engine, in any game, by its
    // own name or by another name of the same function.
    bool missing = false;
    bool luaEntry = IsLuaModuleEntry(method);
    const std::string text = luaEntry ? std::string() : CallLibraryFunction(module, method, Param(block, "param"), &missing, &luaEntry);
    if (luaEntry) {
        LogScriptMessage(1, block, "[%s method=\"%s\"] %s", block.GetTagName().c_str(), method.c_str(),
                         GameText(kLuaModuleEntry).c_str());
        m_variables->SetText(Param(block, "result"), std::string());
        return;
    }
    // Libraries load from the disk alone: a module found only in a pack, or named without its
    // ".so", would otherwise fail without a word.
    if (missing) {
        LogScriptMessage(1, block, "[%s module=\"%s\"] %s", block.GetTagName().c_str(), module.c_str(),
                         GameText(kPluginNotFound).c_str());
    }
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
    // In a stranger's playthrough the list never holds more than kMaxMacroFiles names, so this
    // costs little however many [macroadd] its slot queues; a name listed already is no addition,
    // also at the bound. The game's own list has no bound.
    for (const std::string& existing : m_macroFiles) {
        if (existing == file) {
            return;
        }
    }
    if (Guest().RefusesLonger(m_macroFiles.size())) {
        LogScriptMessage(1, block, "[%s] %s%s%s%s", block.GetTagName().c_str(), GameText(kMacroFilesFull[0]).c_str(),
                         std::to_string(kMaxMacroFiles).c_str(), GameText(kMacroFilesFull[1]).c_str(), file.c_str());
        return;
    }
    if (!IsGameScriptName(file)) {
        LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(), GameText(kScriptOutsideGame).c_str(),
                         file.c_str());
        return;
    }
    m_macroFiles.push_back(file);
    m_macroFilesChanged = true;
}

void CVordane::TagMacroDel(CScriptBlock& block, bool)
{
    const std::string file = Param(block, "file");
    for (auto entry = m_macroFiles.begin(); entry != m_macroFiles.end(); ++entry) {
        if (*entry == file) {
            m_macroFiles.erase(entry);
            m_macroFilesChanged = true;
            return;
        }
    }
}

} // namespace vordane
