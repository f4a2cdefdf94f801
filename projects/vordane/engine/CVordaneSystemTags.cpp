// The system and interface tags of CVordane: debug output and reloading, the dialog, the window
// title, the browser, key assignment, the cursor, saves and loads, the save server, sliders and
// file copies.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "classes/common/code/GameCode.h"
#include "classes/common/layer/CUISlider.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/pack/FileTagPath.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text/MultiByte.h"
#include "classes/native/gui/CDialog.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/system/SystemHelpers.h"
#include "classes/native/window/CWindow.h"
#include "platform/charset/Charset.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"
#include "platform/os/ProgramPath.h"
#include "platform/window/Window.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/SaveFileRules.h"
#include "projects/vordane/engine/ScriptNames.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// A copy moves through a buffer of this size.
constexpr uint32_t kCopyBufferSize = 0x100000;

const char* const kBadSliderParameters = "パラメータが不足しているか、間違っています。";
const char* const kSourceNotFound = "ファイルが見つかりません。";
const char* const kCannotCreateDestination = "書き込み先ファイルが作成できません。";
const char* const kCannotWriteDestination = "書き込み先ファイルに書き込めません。";
const char* const kCannotReadSource = "ファイルが読み込めません。";

// The name below the save folder of a file the file tags name, "" when it lies elsewhere.
std::string NameInSaveFolder(const std::string& name)
{
    const std::string path = PathForFileTag(name);
    const std::string directory = FolderSetting("SaveDataPath");
    if (path.empty() || directory.empty() || path.size() <= directory.size() + 1 ||
        path.compare(0, directory.size(), directory) != 0 || path[directory.size()] != '/') {
        return std::string();
    }
    return path.substr(directory.size() + 1);
}

// The first count characters of the text, a multibyte character counting once.
std::string FirstCharacters(const std::string& text, int32_t count, int kind)
{
    size_t at = 0;
    for (int32_t taken = 0; taken < count && at < text.size(); ++taken) {
        at += std::max<size_t>(1, CharLength(text.data() + at, text.size() - at, kind));
    }
    return text.substr(0, at);
}

} // namespace

void CVordane::TagDebug(CScriptBlock& block, bool)
{
    // The log is the game's to switch on: in a stranger's playthrough, whose position may stand on
    // any line of the game's, nothing may turn it on or up (a slot's trace fills standard output at
    // every frame), only quieten it.
    const bool lowersOnly = Guest().MayOnlyLower();
    if (HasParam(block, "mode")) {
        const int32_t mode = IntParam(block, "mode");
        m_debugMode = lowersOnly ? CSavedBlockRun::LoweredDebugMode(mode, m_debugMode) : mode;
    }
    if (HasParam(block, "level")) {
        const int32_t level = IntParam(block, "level");
        m_debugLevel = lowersOnly ? CSavedBlockRun::LoweredDebugLevel(level, m_debugLevel) : level;
    }
    // Opened once: a channel already open stays as it is.
    if (m_debugMode == 2) {
        OpenDebuggerChannel();
    }
}

void CVordane::TagDebugPrint(CScriptBlock& block, bool)
{
    LogScriptMessage(IntParam(block, "level"), block, "%s %s", block.GetTagName().c_str(),
                     Param(block, "data").c_str());
}

void CVordane::TagDebugReload(CScriptBlock&, bool)
{
    DebugReload();
}

void CVordane::TagDialog(CScriptBlock& block, bool)
{
    // A box already open keeps its answer's variables; this one cannot open.
    if (m_dialog->IsOpen()) {
        return;
    }
    m_dialogResultVariable = HasParam(block, "varname") ? Param(block, "varname") : std::string();
    if (HasParam(block, "textfield")) {
        m_dialogTextVariable = Param(block, "textfield");
        m_dialogTextSize = HasParam(block, "textfieldsize") ? IntParam(block, "textfieldsize") : 0;
    } else {
        m_dialogTextVariable.clear();
        m_dialogTextSize = 0;
    }
    const platform::HWND parent = m_mainWindow != nullptr ? m_mainWindow->GetHwnd() : nullptr;
    if (m_dialog->Open(parent, platform::GameTextToUtf8(Param(block, "title"), m_charset),
                       platform::GameTextToUtf8(Param(block, "message"), m_charset), HasParam(block, "varname"),
                       HasParam(block, "textfield"),
                       [this](int result, const std::string& text) { OnDialogClosed(result, text); })) {
        // No box means no answer: a wait for one would never end.
        return;
    }
    SetStatus(STATUS_DIALOG);
}

void CVordane::OnDialogClosed(int32_t button, const std::string& text)
{
    if (!m_dialogResultVariable.empty()) {
        m_variables->SetInt(m_dialogResultVariable, button);
    }
    if (!m_dialogTextVariable.empty()) {
        std::string value = platform::Utf8ToGameText(text, m_charset);
        if (m_dialogTextSize > 0) {
            value = FirstCharacters(value, m_dialogTextSize, m_charset);
        }
        m_variables->SetText(m_dialogTextVariable, value);
    }
    LeaveWait();
}

void CVordane::TagCaption(CScriptBlock& block, bool)
{
    if (m_mainWindow != nullptr) {
        // Window titles are UTF-8 here.
        platform::SetWindowText(m_mainWindow->GetHwnd(),
                                platform::GameTextToUtf8(Param(block, "data"), m_charset).c_str());
    }
}

void CVordane::TagStatusBar(CScriptBlock&, bool) {}

void CVordane::TagDirection(CScriptBlock&, bool) {}

void CVordane::TagVibrate(CScriptBlock&, bool) {}

void CVordane::TagOpenBrowser(CScriptBlock& block, bool)
{
    // Only http and https addresses open; the result is not looked at.
    OpenWithShell(Param(block, "url"));
}

void CVordane::TagKeyConfig(CScriptBlock& block, bool)
{
    if (!HasParam(block, "role")) {
        LogMessage(1, "%s", block.FormatError(m_caret.m_file, GameText("roleパラメータが必要です。")).c_str());
        return;
    }
    const int32_t role = IntParam(block, "role");
    m_keyConfig->Unassign(role);
    if (!HasParam(block, "keys")) {
        return;
    }
    std::vector<std::string> keys;
    Split(Param(block, "keys").c_str(), keys, ",", m_charset);
    for (const std::string& key : keys) {
        m_keyConfig->Assign(role, AsciiToInt32(key.c_str()));
    }
}

void CVordane::TagMouse(CScriptBlock& block, bool)
{
    if (HasParam(block, "left") && HasParam(block, "top") && m_input != nullptr) {
        m_input->SetMousePoint(IntParam(block, "left"), IntParam(block, "top"));
    }
}

void CVordane::TagAutoSave(CScriptBlock& block, bool)
{
    const std::string allow = Param(block, "allow");
    if (allow == "0" || allow == "1" || allow == "2") {
        // Nothing in a stranger's playthrough may turn the automatic save up, only down.
        const int32_t mode = allow[0] - '0';
        m_autoSaveMode = Guest().MayOnlyLower() ? CSavedBlockRun::LoweredAutoSaveMode(mode, m_autoSaveMode) : mode;
    }
}

void CVordane::TagRClick(CScriptBlock& block, bool)
{
    if (HasParam(block, "file") && !IsGameScriptName(Param(block, "file"))) {
        LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(), GameText(kScriptOutsideGame).c_str(),
                         Param(block, "file").c_str());
        return;
    }
    m_rclickAllowed = !HasParam(block, "allow") || Param(block, "allow") != "0";
    if (HasParam(block, "file")) {
        m_rclickFile = Param(block, "file");
    }
}

void CVordane::TagSave(CScriptBlock& block, bool)
{
    if (HasParam(block, "file")) {
        m_saveData->Save(Param(block, "file"), true);
    }
    SaveSystemData(true);
}

void CVordane::TagLoad(CScriptBlock& block, bool replay)
{
    SaveSystemData(true);
    const bool withTransition = HasParam(block, "type");
    m_loadRevealedByTransition = withTransition;
    const bool failed = m_saveData->Load(Param(block, "file"));
    m_loadRevealedByTransition = false;
    // A slot that cannot be read changes nothing, and nothing is revealed then.
    if (failed || !withTransition) {
        return;
    }
    TagTrans(block, replay);
    // A type that starts no transition, or a rule image that cannot be used, must not leave the
    // loaded screen hidden behind the page shown before.
    if (m_stage && m_stage->m_rootLayer && m_stage->m_transitionMode == CStage::TRANSITION_NONE) {
        m_stage->m_rootLayer->Flip();
    }
}

void CVordane::TagUnison(CScriptBlock& block, bool)
{
    const std::string error = m_saveData->SyncWithServer(Param(block, "file"), Param(block, "server"),
                                                         Param(block, "appname"), Param(block, "id"),
                                                         Param(block, "pass"));
    if (!error.empty()) {
        LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(), error.c_str());
        SetEngineVariable("s.result", error);
    }
}

void CVordane::AddUnisonSecret(const CScriptBlock& block)
{
    std::string password = Param(block, "pass");
    size_t dollars = 0;
    while (dollars < password.size() && password[dollars] == '$') {
        ++dollars;
    }
    password.erase(0, dollars);
    if (dollars != 0) {
        password = m_variables->ComputeRounds(password, dollars);
    }
    AddSecret(password);
}

void CVordane::TagSlider(CScriptBlock& block, bool)
{
    if (!m_stage) {
        return;
    }
    auto slider = std::make_unique<CUISlider>(m_stage->m_layerFactory, m_stage->m_surfaceFactory,
                                              m_stage->m_imageLoaders);
    const std::string variable = Param(block, "var_name");
    CUISlider::Properties properties;
    properties["x"] = static_cast<int>(IntParam(block, "x"));
    properties["y"] = static_cast<int>(IntParam(block, "y"));
    if (HasParam(block, "width")) {
        properties["width"] = static_cast<int>(IntParam(block, "width"));
    }
    if (HasParam(block, "height")) {
        properties["height"] = static_cast<int>(IntParam(block, "height"));
    }
    properties["background_path"] = Param(block, "background_path");
    properties["controller_path"] = Param(block, "controller_path");
    properties["var_min"] = static_cast<int>(IntParam(block, "var_min"));
    properties["var_max"] = static_cast<int>(IntParam(block, "var_max"));
    properties["var_now"] = static_cast<int>(m_variables->GetInt(variable));
    // The store is looked up at every move: a load may have replaced it meanwhile.
    properties["onslide"] = CUISlider::SlideHandler([this, variable](int value) { m_variables->SetInt(variable, value); });
    const uint64_t refusals = GetSaveRefusals();
    if (slider->SetProperties(properties)) {
        if (!StoppedAtSaveBound(refusals)) {
            LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(), GameText(kBadSliderParameters).c_str());
        }
        return;
    }
    IDisplayObject*& entry = m_stage->m_uiObjects[Param(block, "id")];
    delete entry;
    entry = slider.release();
}

void CVordane::TagUiDel(CScriptBlock& block, bool)
{
    if (!m_stage) {
        return;
    }
    const auto found = m_stage->m_uiObjects.find(Param(block, "id"));
    if (found != m_stage->m_uiObjects.end()) {
        delete found->second;
        m_stage->m_uiObjects.erase(found);
    }
}

bool CVordane::RefusesGuestWrite(const CScriptBlock& block, const platform::FilePlace& place,
                                 platform::WRITE_PURPOSE purpose, const std::string& name)
{
    if (!Guest().RefusesWrite(place, purpose)) {
        return false;
    }
    LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(), GameText(CGuestPlay::kFileRefused).c_str(),
                     name.c_str());
    return true;
}

bool CVordane::RefusesGuestPurpose(const CScriptBlock& block, platform::WRITE_PURPOSE purpose, const std::string& name)
{
    if (!Guest().RefusesPurpose(purpose)) {
        return false;
    }
    LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(), GameText(CGuestPlay::kFileRefused).c_str(),
                     name.c_str());
    return true;
}

bool CVordane::RefusesLuaFile(const std::string& name, bool writes)
{
    // A guest's Lua writes, removes and renames nothing.
    if (writes && Guest().RefusesLuaWrites()) {
        LogLuaMessage(1, GameText(CGuestPlay::kLuaWriteRefused) + name);
        return true;
    }
    const std::string path = platform::MakeAbsolutePath(name);
    const std::string player = FolderSetting("PlayerDataPath");
    // The player's data folder is out of every game's reach, whoever plays; the Lua binding judges
    // what is opened too, so that no link or race makes the name and the file differ. A write, a
    // removal or a rename takes a link at the file's own place itself, never following it: only
    // the folder it goes into is judged by its name.
    const size_t slash = path.rfind('/');
    const std::string judged =
        !writes || slash == std::string::npos ? path : path.substr(0, std::max<size_t>(slash, 1));
    if (!player.empty() && !path.empty() && platform::StaysInside(player, judged)) {
        LogLuaMessage(1, GameText("プレイヤーの鍵のあるフォルダは、ゲームのLuaから開くことも変えることもできないため、"
                                  "無視します。 file:") +
                             name);
        return true;
    }
    return false;
}

bool CVordane::RefusesLuaPlugin(const std::string& name)
{
    if (!Guest().RefusesPlugins()) {
        return false;
    }
    LogLuaMessage(1, GameText(CGuestPlay::kPluginRefused) + name);
    return true;
}

bool CVordane::RefusesLuaCommand(const std::string& command)
{
    if (!Guest().RefusesLuaWrites()) {
        return false;
    }
    LogLuaMessage(1, GameText(CGuestPlay::kCommandRefused) + command);
    return true;
}

void CVordane::LogLuaMessage(int level, const std::string& text)
{
    if (m_runningBlock != nullptr) {
        LogScriptMessage(level, *m_runningBlock, "[Lua] %s", text.c_str());
    } else {
        LogMessage(level, "[Lua] %s", text.c_str());
    }
}

void CVordane::TagFile(CScriptBlock& block, bool)
{
    // What it writes may be a script that was missing a moment ago.
    ForgetScriptMisses();
    const std::string command = Param(block, "command");
    if (command == "copy") {
        const std::string source = Param(block, "src");
        const std::string destination = Param(block, "dst");
        // A name of the game may live in its pack; an absolute one is a file on the disk.
        bool refused = false;
        const std::unique_ptr<CFile> opened = OpenFileForFileTag(source, refused);
        if (refused) {
            LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(), GameText(kOutsideGameFolders).c_str());
            return;
        }
        if (!opened) {
            LogScriptMessage(1, block, "%s", GameText(kSourceNotFound).c_str());
            return;
        }
        CFile& input = *opened;
        // A stranger's playthrough makes slots and pictures alone: no copy, wherever it goes.
        if (RefusesGuestPurpose(block, platform::WRITE_FILE, destination)) {
            return;
        }
        // The destination's folders are made only for a source that is there, and written
        // through the folder the check opened.
        platform::FilePlace place;
        const platform::FOLDER_RESULT reached = PlaceForFileTag(destination, true, place);
        if (reached == platform::FOLDER_REFUSED) {
            LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(), GameText(kOutsideGameFolders).c_str());
            return;
        }
        // Into a new file that replaces the destination once the source is read whole: a copy
        // onto its own source (the same name, another letter case, the pack) would otherwise
        // empty the source before reading it.
        platform::AtomicFileWriter output;
        if (reached != platform::FOLDER_OPENED || output.Open(place)) {
            input.Close();
            LogScriptMessage(1, block, "%s", GameText(kCannotCreateDestination).c_str());
            return;
        }
        std::vector<char> buffer(kCopyBufferSize);
        int64_t remaining = std::max<int32_t>(0, input.GetSize());
        // The player's own slot copied in their own play is theirs under its new name too, judged
        // by the bytes copied: they are kept for the seal when they could be a slot.
        const std::string sourceInSave = NameInSaveFolder(source);
        const std::string destinationInSave = NameInSaveFolder(destination);
        const bool keepsBytes = !IsStrangersPlaythrough() && !sourceInSave.empty() && !destinationInSave.empty() &&
            remaining <= CSaveData::kMaxFileSize;
        std::string copied;
        const char* failure = nullptr;
        while (remaining > 0 && failure == nullptr) {
            const uint32_t part = static_cast<uint32_t>(std::min<int64_t>(remaining, kCopyBufferSize));
            const uint32_t read = input.Read(buffer.data(), part);
            if (read == 0) {
                // A damaged pack ends early: a loop waiting for the rest would never end.
                failure = kCannotReadSource;
            } else if (output.Write(buffer.data(), read)) {
                failure = kCannotWriteDestination;
            } else if (keepsBytes) {
                copied.append(buffer.data(), read);
            }
            remaining -= read;
        }
        input.Close();
        if (failure == nullptr && output.Commit()) {
            failure = kCannotWriteDestination;
        }
        if (failure != nullptr) {
            LogScriptMessage(1, block, "%s", GameText(failure).c_str());
            return;
        }
        // Anything else copied into the save folder is nobody's own: no seal left at its name may
        // vouch for it.
        if (!destinationInSave.empty()) {
            CSlotSeal& seal = m_saveData->GetSeal();
            if (keepsBytes && seal.Check(sourceInSave, copied) == CSlotSeal::SEAL_HOLDS) {
                seal.Seal(destinationInSave, {copied});
            } else {
                seal.Remove(destinationInSave);
            }
        }
    } else if (command == "delete") {
        platform::FilePlace place;
        if (PlaceForFileTag(Param(block, "target"), false, place) == platform::FOLDER_REFUSED) {
            LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(), GameText(kOutsideGameFolders).c_str());
            return;
        }
        // A stranger's playthrough removes only what it made.
        if (RefusesGuestWrite(block, place, platform::WRITE_REMOVE, Param(block, "target"))) {
            return;
        }
        if (!platform::RemoveFileAt(place)) {
            Guest().ForgetRemoved(place);
        }
    } else if (command == "clear_cache") {
        CPackFile::ClearCache();
    }
}

} // namespace vordane
