#include "projects/vordane/engine/CVordane.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <stdexcept>
#include <utility>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/code/GameCode.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CVordaneParser.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/sound/CSoundLoaders.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/common/sound/ISoundPlayerFactory.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/CTweenQueue.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/gui/CDialog.h"
#include "classes/native/gui/CIme.h"
#include "classes/native/gui/CTextField.h"
#include "classes/native/input/CInput.h"
#include "classes/native/ipc/CProcessCommunication.h"
#include "classes/native/net/CServerSocket.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/window/CWindow.h"
#include "platform/charset/Charset.h"
#include "platform/window/Window.h"
#include "projects/vordane/engine/CDebugActorFactory.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordaneBackLogHost.h"
#include "projects/vordane/engine/CVordaneHttp.h"
#include "projects/vordane/engine/CVordaneSaveHost.h"
#include "projects/vordane/engine/ScriptNames.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

constexpr int32_t kKeyF5 = 116;
// How long the interpreter may run blocks without a wait before it ends the frame, so that a
// script looping without ever waiting still lets the window draw and read its messages.
constexpr uint32_t kRunWithoutWaitLimit = 1000;
// Lines kept for a debugger channel that may never be opened; the oldest go first.
constexpr std::size_t kDebuggerTextLimit = 1u << 20;
// The log indents a line by the depth of calls up to this many.
constexpr std::size_t kMaxLogIndent = 8;
const char* const kCallsTooDeep = "呼び出しの入れ子が1000段を超えるため、無視します。";
const char* const kCallGivesWay =
    "呼び出しの入れ子が1000段を超えるため、[jump]で抜けた一番古い呼び出しには戻れなくなります。";
const char* const kDamagedPack = "パックファイルが壊れているため、読み込みません file:";

const char* const kEngineCredits = "Vordane Framework";
const char* const kDebuggerChannelName = "Vordane_Debug";
const char* const kBuildDate = "Mon Apr 21 11:14:24 2014";

// A plain variable name, not an expression: letters, digits, "_", "." and multibyte characters.
bool IsVariableName(const std::string& text)
{
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!(byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.')) {
            return false;
        }
    }
    return !text.empty();
}

// The keys a script signs with, found when it loads, before any of its blocks runs or is traced:
// a key written out is a secret at once, and a variable named as the key ("$t.key") makes
// whatever is stored in it one.
void NoteSigningKeys(const std::vector<CScriptBlock*>& blocks, CSecretValues& secrets,
                     std::set<std::string>& keyVariables)
{
    for (const CScriptBlock* block : blocks) {
        if (block->GetTagName() != "var" || Param(*block, "system") != "hmac_sha1_base64") {
            continue;
        }
        const std::string key = Param(*block, "key");
        if (key.empty() || key[0] != '$') {
            secrets.Add(key);
        } else if (IsVariableName(key.substr(1))) {
            keyVariables.insert(key.substr(1));
        }
    }
}

// The bound of what a save's blocks may make the engine hold, by the game's screen. No screen is
// larger than the largest surface, which also keeps the product within 64 bits.
uint64_t SaveMemoryBound()
{
    const CDynamicVariables* settings = CDynamicVariables::GetInstance();
    const uint64_t screen = std::min<uint64_t>(uint64_t(std::max(settings->GetInt("ini.Width"), 0)) *
                                                   uint64_t(std::max(settings->GetInt("ini.Height"), 0)) * 4,
                                               uint64_t(CSurface::MAX_BYTES));
    return std::max(CVordane::kSaveMemoryFloor, CVordane::kSaveMemoryScreens * screen);
}

} // namespace

// ---- Construction and lifecycle ------------------------------------------------------------

CVordane::CVordane(CWindow* mainWindow) : CVordane(mainWindow, std::make_shared<CStage>(mainWindow)) {}

CVordane::CVordane(CWindow* mainWindow, std::shared_ptr<CStage> stage)
    : m_stage(std::move(stage)),
      m_clickTaken(false),
      m_rolloverTaken(false),
      m_autoModeAllowed(false),
      m_autoMode(false),
      m_skipAllowed(true),
      m_commandSkip(false),
      m_controlSkip(false),
      m_tagTable(11),
      m_input(CInput::GetInstance()),
      m_keyConfig(std::make_shared<CVordaneKeyConfig>()),
      m_variables(std::make_shared<CVordaneVariables>()),
      m_backLogHost(std::make_unique<CVordaneBackLogHost>(*this)),
      m_backLog(std::make_shared<CBackLog>(*m_backLogHost, m_stage ? m_stage->m_currentMessageLayer : nullptr)),
      m_saveHost(std::make_unique<CVordaneSaveHost>(*this)),
      m_saveData(std::make_shared<CSaveData>(*m_saveHost)),
      m_currentTime(0),
      m_random(static_cast<uint32_t>(std::time(nullptr))),
      m_randomRange(0, 65535),
      m_charset(0),
      m_labels(11),
      m_alreadyReadPublished(false),
      m_autoSaveMode(0),
      m_logBuffer(),
      m_debugMode(0),
      m_debugLevel(0),
      m_debugServerPort(0),
      m_musicSoundId(0),
      m_secondMusicSoundId(0),
      m_savedRun(std::make_unique<CSavedBlockRun>(*this, SaveMemoryBound(),
                                                  CDynamicVariables::GetInstance()->GetInt("ini.Width"),
                                                  CDynamicVariables::GetInstance()->GetInt("ini.Height"))),
      m_http(std::make_shared<CVordaneHttp>(this)),
      m_dialog(std::make_shared<CDialog>()),
      m_dialogTextSize(0),
      m_videoSkipMode(0),
      m_autoModeStopByClick(true),
      m_autoModeStopByStop(true),
      m_skipUnreadAllowed(false),
      m_alreadyReadTracking(true),
      m_hideAllowed(false),
      m_backLogLayerName("backlog"),
      m_backLogIncludeFont(true),
      m_backLogAllowed(false),
      m_backLogWrite(true),
      m_rclickRequest(false),
      m_hideRequest(false),
      m_backlogRequest(false),
      m_rclickAllowed(false),
      m_rclickFile("rclick.iet"),
      m_inRclick(false),
      m_rclickDepth(0),
      m_screenTween(0),
      m_loadRevealedByTransition(false),
      m_tweenSetSync(false),
      m_alive(std::make_shared<int>(0)),
      m_mainWindow(mainWindow),
      m_transitionEnds(0),
      m_exitSaved(false)
{
    m_glyphHolder = std::make_shared<CVordaneLayer>(m_stage ? m_stage->m_surfaceCache : nullptr);
    if (m_stage) {
        // The stage's trace of a transition drawing the prepared page again goes with the tag trace.
        m_stage->SetDebugOutput([this](const char* text) { LogMessage(3, "%s", text); });
    }
    CreateLua();
    RegisterTags();
    BindDefaultKeys();
    m_variables->AddQuoteChar('\'');
    // What a save's blocks leave for the next save is bounded beside what they hold in memory.
    GetSaveBudget().SetKeptBudget(&m_saveData->GetKeptBudget());
    // What runs for a save looks for the player's close with its clock.
    GetSaveWork().SetCloseQuery([this]() { return IsCloseRequested(); });
    CreateSound();
}

bool CVordane::IsCloseRequested() const
{
    if (m_closeQuery) {
        return m_closeQuery();
    }
    return m_mainWindow != nullptr && platform::IsCloseRequested(m_mainWindow->GetHwnd());
}

void CVordane::SetCloseQuery(std::function<bool()> query)
{
    m_closeQuery = std::move(query);
}

CVordane::~CVordane()
{
    // From here on no layer, tween or sound handler reaches the engine, nor the work they charge to
    // a save's budget, which they may keep.
    m_alive.reset();
    GetSaveWork().SetCloseQuery(nullptr);
    for (auto& script : m_scripts) {
        for (CScriptBlock* block : script.second) {
            delete block;
        }
    }
    m_scripts.clear();
    if (m_debuggerChannel) {
        m_debuggerChannel->Send("EXIT", 5);
    }
    // The transition's finish handler must never reach an engine that is gone.
    if (m_screenTween != 0) {
        StopTween(m_screenTween);
    }
    // Whoever else holds the stage draws on without the engine's log.
    if (m_stage) {
        m_stage->SetDebugOutput(nullptr);
    }
}

CMemoryBudget& CVordane::GetSaveBudget()
{
    return m_savedRun->GetBudget();
}

CWorkBudget& CVordane::GetSaveWork()
{
    return m_savedRun->GetWork();
}

uint64_t CVordane::GetSaveRefusals() const
{
    return m_savedRun->GetRefusals();
}

void CVordane::SetEngineVariable(const std::string& name, int32_t value)
{
    const CMemoryBudget::CScope uncharged(nullptr);
    m_variables->SetInt(name, value);
}

void CVordane::SetEngineVariable(const std::string& name, const std::string& text)
{
    const CMemoryBudget::CScope uncharged(nullptr);
    m_variables->SetText(name, text);
}

bool CVordane::IsStrangersPlaythrough() const
{
    return m_saveData->GetGuest().IsActive();
}

CGuestPlay& CVordane::Guest()
{
    return m_saveData->GetGuest();
}

bool CVordane::StoppedAtSaveBound(uint64_t refusals) const
{
    return m_savedRun->GetRefusals() != refusals;
}

bool CVordane::Boot()
{
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    std::string bootFile = settings->GetString("ini.Boot");
    m_charset = ToLowerMultibyte(settings->GetString("ini.Charset")) == "utf-8" ? 2 : 0;
    m_variables->SetCharsetKind(m_charset);
    if (m_stage) {
        m_stage->m_charset = m_charset;
    }
    // The back log was made with the engine, before the game's charset was known.
    m_backLog->SetCharset(m_charset);
    // Its page view showed pages in a message layer that the reset replaces.
    if (m_backLog->GetDisplayLayer()) {
        m_backLog->Close();
    }
    HideClickGlyph();
    SetAutoModeAllowed(false);
    SetSkipAllowed(true);
    // A game starts without skipping: a reset while skipping does not skip the new start.
    m_commandSkip = false;
    m_controlSkip = false;
    m_variables->Erase("");
    m_deferred.clear();
    m_macroFiles.assign(1, "macro.iet");
    m_macroFilesChanged = true;
    m_alreadyReadTracking = true;
    m_alreadyReadPublished = false;
    m_caret = CCaret(bootFile, 0);
    m_callStack.clear();
    m_leftCalls = 0;
    // The local scopes belong to the calls: a boot from inside a macro or call ([reset] in a
    // "back to title" macro) would otherwise leave its parameters shadowing real variables.
    m_variables->ClearScopes();
    m_pendingEvents.clear();
    m_rclickRequest = false;
    m_hideRequest = false;
    m_backlogRequest = false;
    m_rclickAllowed = false;
    m_rclickFile = "rclick.iet";
    m_inRclick = false;
    m_rclickDepth = 0;
    m_autoSaveMode = 0;
    // A new start is the game's own; a load that follows says again whose slot it plays.
    Guest().End();
    m_debugMode = settings->GetInt("ini.DebugMode");
    m_debugLevel = settings->GetInt("ini.DebugLevel");
    if (m_debugMode == 2) {
        OpenDebuggerChannel();
    }
    std::string refusedSaveDirectory;
    if (!m_saveDirectoryReported && !settings->TryGetString("SaveDataPathRefused", refusedSaveDirectory) &&
        !refusedSaveDirectory.empty()) {
        // Start-up moved the saves to the per-user data folder: the player is told once where.
        m_saveDirectoryReported = true;
        LogMessage(1, "%s", GameText(("セーブディレクトリ " + refusedSaveDirectory + " に書き込めないため、" +
                                      settings->GetString("SaveDataPath") + " に保存します。")
                                         .c_str())
                                .c_str());
    }
    // A damaged pack serves nothing; the packs start-up read before the log existed are told now.
    std::weak_ptr<int> alive = m_alive;
    CPackFile::SetDamageOutput([this, alive](const std::string& path) {
        if (alive.expired()) {
            return true;
        }
        LogMessage(1, "%s", GameText((kDamagedPack + path).c_str()).c_str());
        return false;
    });
    m_autoModeStopByClick = true;
    m_autoModeStopByStop = true;
    m_autoModeSoundChannels.clear();
    m_hideAllowed = false;
    m_hideLayers.clear();
    m_backLogLayerName = "backlog";
    m_backLogIncludeFont = true;
    m_backLogAllowed = false;
    m_backLogHideLayers.clear();
    m_backLogWrite = true;
    if (m_screenTween != 0) {
        const int32_t tween = m_screenTween;
        m_screenTween = 0;
        FinishTween(tween);
    }
    ResetTweenSet();
    m_keyPushHandlers.clear();
    m_keyPushCharges.clear();
    for (CScriptBlock& event : m_engineEvents) {
        event = CScriptBlock();
    }
    for (CKeptCharge& charge : m_engineEventCharges) {
        charge.Release();
    }
    ResetSound();
    for (std::string& hook : m_hookNames) {
        hook.clear();
    }
    for (LuaOrigin& origin : m_hookOrigins) {
        origin = LuaOrigin();
    }
    // A server that is serving the request which runs this Boot lives on until the end of the
    // frame (Update holds it).
    m_debugServer.reset();
    m_debugActorFactory.reset();
    ResetTextState();
    ResetStage();
    // All that a save's blocks built is gone with the stage and the sounds: a slot loaded now
    // starts its bound anew, even while a walk or a poll still holds the old for a moment, and
    // the first block each bound stops is told.
    GetSaveBudget().ForgetHeld();
    m_savedRun->GetDrawnArea().ForgetHeld();
    m_savedRun->ForgetToldBounds();
    SetEngineVariable("s.bgmvol", 1000);
    SetEngineVariable("s.sevol", 1000);
    SetEngineVariable("s.automodewait", 1000);
    m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL);
    m_saveData->Load("system.dat", CSaveData::KIND_SYSTEM);
    SetSystemVariables();
    ApplyVolumes();
    m_saveData->ClearRecords();
    // The first pages start in the fonts their message layers start with, as later pages do.
    m_saveData->GetPageStartFonts() = m_fontStacks;
    // The full value is checked: a port of 65536 + 2000 is no port, whatever its low 16 bits.
    const int32_t port = settings->GetInt("ini.DebugServer");
    m_debugServerPort = (port > 1023 && port < 49152) ? port : 0;
    if (m_debugServerPort != 0) {
        m_debugActorFactory = std::make_shared<CDebugActorFactory>(this);
        m_debugServer = std::make_shared<CServerSocket>(m_debugActorFactory, static_cast<uint16_t>(m_debugServerPort));
    }
    if (LoadScript(bootFile)) {
        ReportRefusedScript(nullptr);
        return true;
    }
    // The position names the stored script, so "BOOT=main" runs "main.iet" instead of ending.
    m_caret.m_file = bootFile;
    return false;
}

void CVordane::ResetStage()
{
    if (!m_stage || !m_stage->m_surfaceCache) {
        return;
    }
    m_stage->m_rootLayer = std::make_shared<CVordaneLayer>(m_stage->m_surfaceCache);
    for (auto& entry : m_stage->m_messageLayerTweens) {
        for (const int32_t id : entry.second.TakeAll()) {
            StopTween(id);
        }
    }
    m_stage->m_messageLayers.clear();
    m_stage->m_messageLayerTweens.clear();
    m_stage->m_currentMessageLayer.reset();
    m_stage->ChangeMessageLayer("backlog", 0);
    m_stage->ChangeMessageLayer(std::string(), 0);
    for (auto& entry : m_stage->m_uiObjects) {
        delete entry.second;
    }
    m_stage->m_uiObjects.clear();
}

void CVordane::SetSystemVariables()
{
    bool openGles2 = false;
    const bool absent = CDynamicVariables::GetInstance()->TryGetBool("OpenGLES2Capable", openGles2);
    const CDynamicVariables* settings = CDynamicVariables::GetInstance();
    SetEngineVariable("s.opengles2capable", (!absent && openGles2) ? 1 : 0);
    SetEngineVariable("s.engineversion", 1764);
    SetEngineVariable("s.minimumsupportversion", 1103);
    SetEngineVariable("s.savedataversion", 1000);
    SetEngineVariable("s.datapath", settings->GetString("GameDataPath"));
    SetEngineVariable("s.savepath", settings->GetString("SaveDataPath"));
    SetEngineVariable("s.copyright", kEngineCredits);
    SetEngineVariable("s.status.automode", 0);
    SetEngineVariable("s.status.commandskip", 0);
    SetEngineVariable("s.status.controlskip", 0);
    SetEngineVariable("s.status.alreadyread", 0);
    SetEngineVariable("s.builddate", kBuildDate);
}

void CVordane::Draw()
{
    if (m_stage) {
        m_stage->Render();
    }
}

void CVordane::AutoSaveOnExit()
{
    // A window destroyed twice must not store twice.
    if (m_exitSaved) {
        return;
    }
    m_exitSaved = true;
    if (m_autoSaveMode != 0) {
        m_saveData->Save("autosave.dat", true);
    }
    SaveSystemData(true);
}

void CVordane::UpdateScreenRect()
{
    if (!m_stage || m_stage->m_software) {
        return;
    }
    m_stage->OnResize();
    if (m_textField) {
        PlaceTextField(std::string(), true);
    }
}

void CVordane::ToggleFullScreen()
{
    if (!m_stage || m_stage->m_software) {
        return;
    }
    // What runs for a save pays for the change, which the player sees; the player's keys and
    // the game's own blocks run with no budget in force.
    if (CWorkBudget::ChargeInForce(CWorkBudget::kModeChangeUnits)) {
        return;
    }
    if (m_fullScreenSwitch) {
        m_fullScreenSwitch();
    }
    UpdateScreenRect();
}

void CVordane::SaveSystemData(bool force)
{
    m_saveData->SaveSystemData(force);
}

int32_t CVordane::Random()
{
    return m_randomRange(m_random);
}

bool CVordane::IsSkipping() const
{
    return m_skipAllowed && (m_commandSkip || m_controlSkip);
}

void CVordane::BindDefaultKeys()
{
    const int showKeys[] = {1, 137, 13, 2, 27, 32, 136, 38, 40, 65, 16, 17};
    const std::vector<std::pair<int, std::vector<int>>> bindings = {
        {ACTION_DECIDE, {1, 137, 13}},
        {ACTION_RCLICK_IN, {2, 27}},
        {ACTION_RCLICK_OUT, {2, 27}},
        {ACTION_HIDE, {32}},
        {ACTION_BACKLOG_OPEN, {136, 38}},
        {ACTION_BACKLOG_CLOSE, {2, 27}},
        {ACTION_BACKLOG_OLDER, {136, 38}},
        {ACTION_BACKLOG_NEWER, {137, 40}},
        {ACTION_AUTOMODE_ON, {65}},
        {ACTION_COMMANDSKIP_ON, {16}},
        {ACTION_CONTROLSKIP, {17}},
    };
    for (const auto& binding : bindings) {
        for (const int key : binding.second) {
            m_keyConfig->Assign(binding.first, key);
        }
    }
    for (const int key : showKeys) {
        m_keyConfig->Assign(ACTION_SHOW, key);
        m_keyConfig->Assign(ACTION_AUTOMODE_OFF, key);
        m_keyConfig->Assign(ACTION_COMMANDSKIP_OFF, key);
        if (key != 1 && key != 137 && key != 13) {
            m_keyConfig->Assign(ACTION_AUTOMODE_OFF_NO_CLICK, key);
        }
    }
}

// ---- Scripts and positions -----------------------------------------------------------------

bool CVordane::LoadScript(std::string& name)
{
    m_refusedScript.clear();
    std::string key;
    if (const std::string* stored = FindStoredScript(name, key)) {
        name = *stored;
        return false;
    }
    if (const ScriptMiss* miss = m_scriptLookup.FindMiss(key)) {
        return ReportScriptMiss(name, *miss);
    }
    const std::string withExtension = name + ".iet";
    // Whoever names it, a script is one of the game's (GameCode.h); a file already stored, or
    // loading right now, is not read again whatever the spelling that reaches it.
    std::unique_ptr<CVordaneParser> parser;
    std::string stored;
    std::string reached;
    const auto known = [this](const std::string& file) {
        return m_scriptLookup.FindFile(file) != nullptr || m_scriptLookup.IsLoading(file);
    };
    bool outside = false;
    for (const std::string& candidate : {name, withExtension}) {
        const GAME_CODE result = ReadGameScript(candidate, m_charset, parser, &reached, known);
        switch (result) {
        case GAME_CODE_READ:
            stored = candidate;
            break;
        case GAME_CODE_MISSING:
        case GAME_CODE_NO_LIBRARY:
            continue;
        case GAME_CODE_OUTSIDE:
            outside = true;
            continue;
        case GAME_CODE_REFUSED:
            return KeepScriptMiss(key, name, {GAME_CODE_REFUSED, candidate});
        case GAME_CODE_SAVE_FILE:
        case GAME_CODE_PICTURE:
            return KeepScriptMiss(key, name, {result, candidate});
        }
        break;
    }
    if (stored.empty()) {
        return KeepScriptMiss(key, name, {outside ? GAME_CODE_OUTSIDE : GAME_CODE_MISSING, std::string()});
    }
    if (!parser) {
        const std::string* file = m_scriptLookup.FindFile(reached);
        // Lua code run while its file loads may jump into that same file: it is not there yet.
        if (file == nullptr) {
            return true;
        }
        m_scriptLookup.RememberSpelling(key, *file);
        name = *file;
        return false;
    }
    StoreScript(name, stored, reached, *parser);
    return false;
}

void CVordane::StoreScript(std::string& name, const std::string& stored, const std::string& reached,
                           CVordaneParser& parser)
{
    // Until the script is stored whole, an exception (memory running out while a save's block
    // runs) leaves nothing of this reading behind: the same name loads again later.
    const CScriptLookup::CLoading loading(m_scriptLookup, reached);
    parser.Parse();
    std::vector<CScriptBlock*> blocks;
    blocks.swap(parser.GetBlocks());
    struct Owned {
        std::vector<CScriptBlock*>& blocks;
        ~Owned()
        {
            for (CScriptBlock* block : blocks) {
                delete block;
            }
        }
    } owned{blocks};
    NoteSigningKeys(blocks, m_secrets, m_keyVariables);
    for (CScriptBlock* block : blocks) {
        if (block->GetTagName() != "lua") {
            continue;
        }
        CScriptBlock::ParamMap& params = block->GetParams();
        const auto script = params.find("script");
        const std::string lua = script != params.end() ? script->second : std::string();
        if (LuaDoString(lua) && TellsLuaError()) {
            LogMessage(1, "%s(%d): [Lua] %s", stored.c_str(), block->GetLine(), GetLuaError().c_str());
        }
        params["script"] = std::string();
    }
    std::unordered_map<std::string, int32_t> labels(parser.GetLabels().begin(), parser.GetLabels().end());
    // A file that Lua loaded meanwhile under this name gives way to this reading.
    const auto replaced = m_scripts.find(stored);
    if (replaced != m_scripts.end()) {
        for (CScriptBlock* block : replaced->second) {
            delete block;
        }
        m_scripts.erase(replaced);
        m_labels.erase(stored);
    }
    bool labelled = false;
    bool kept = false;
    try {
        m_labels[stored].swap(labels);
        labelled = true;
        m_scripts[stored];
        kept = true;
        m_scriptLookup.StoreFile(reached, stored);
    } catch (...) {
        if (labelled) {
            m_labels.erase(stored);
        }
        if (kept) {
            m_scripts.erase(stored);
        }
        throw;
    }
    m_scripts[stored].swap(blocks);
    for (const std::string& warning : parser.GetWarnings()) {
        LogMessage(1, "%s%s", stored.c_str(), warning.c_str());
    }
    name = stored;
}

bool CVordane::KeepScriptMiss(const std::string& key, const std::string& name, const ScriptMiss& miss)
{
    m_scriptLookup.KeepMiss(key, miss);
    return ReportScriptMiss(name, miss);
}

const std::string* CVordane::FindStoredScript(const std::string& name, std::string& key) const
{
    const auto stored = [this](const std::string& candidate) -> const std::string* {
        const auto found = m_scripts.find(candidate);
        return found != m_scripts.end() ? &found->first : nullptr;
    };
    if (const std::string* found = stored(name)) {
        return found;
    }
    if (const std::string* found = stored(name + ".iet")) {
        return found;
    }
    key = NormalScriptName(name);
    if (key != name) {
        if (const std::string* found = stored(key)) {
            return found;
        }
        if (const std::string* found = stored(key + ".iet")) {
            return found;
        }
    }
    return m_scriptLookup.FindSpelling(key);
}

void CVordane::ForgetScriptMisses()
{
    // Not for what runs for a save file (its [calllua] of the game's Lua): a slot's queue would
    // otherwise have every macro call of it look for each missing macro file on the disk again.
    // Its misses are forgotten with the frame.
    if (GetSaveBudget().IsInForce()) {
        return;
    }
    m_scriptLookup.ForgetMisses();
}

bool CVordane::ReportScriptMiss(const std::string& name, const ScriptMiss& miss)
{
    switch (miss.code) {
    case GAME_CODE_REFUSED:
    case GAME_CODE_OUTSIDE:
        m_refusedScript = name;
        break;
    case GAME_CODE_SAVE_FILE:
        LogMessage(1, "%s: %s", miss.candidate.c_str(), GameText(kSaveFileIsNoScript).c_str());
        break;
    case GAME_CODE_PICTURE:
        LogMessage(1, "%s: %s", miss.candidate.c_str(), GameText(kPictureIsNoScript).c_str());
        break;
    default:
        break;
    }
    return true;
}

bool CVordane::Jump(const std::string& file, const std::string& label)
{
    if (MoveTo(file, label)) {
        return true;
    }
    m_leftCalls = m_callStack.size();
    return false;
}

bool CVordane::MoveTo(const std::string& file, const std::string& label)
{
    std::string target;
    int32_t index = 0;
    if (FindTarget(file, label, target, index)) {
        return true;
    }
    HideClickGlyph();
    // The position moves on, started by whoever started it: code a save's block set going is
    // charged to it wherever the game's code jumps, until it returns (CSavedBlockRun).
    const uint8_t startedBy = m_caret.m_startedBy;
    m_caret = CCaret(target, index);
    m_caret.m_startedBy = startedBy;
    return false;
}

bool CVordane::FindTarget(const std::string& file, const std::string& label, std::string& target, int32_t& index)
{
    target = file.empty() ? m_caret.m_file : file;
    if (LoadScript(target)) {
        return true;
    }
    if (label.empty()) {
        index = 0;
        return false;
    }
    const auto labels = m_labels.find(target);
    if (labels == m_labels.end()) {
        return true;
    }
    const auto found = labels->second.find(label);
    if (found == labels->second.end()) {
        return true;
    }
    index = found->second;
    return false;
}

CVordane::CCallEntry::CCallEntry(CVordane& engine) : m_engine(engine)
{
    // The position goes on the stack before the target's script loads (what its loading logs is
    // the call's), but without its queue, which follows only once the call is made: a call that
    // goes nowhere (an unknown tag tried as a macro) costs nothing however long the queue.
    m_queue.swap(engine.m_caret.m_queue);
    try {
        engine.m_callStack.push_back(engine.m_caret);
    } catch (...) {
        engine.m_caret.m_queue.swap(m_queue);
        throw;
    }
}

CVordane::CCallEntry::~CCallEntry()
{
    // A call not made, also one that failed to allocate on its way, leaves the position, its
    // queue and the stack as they were.
    if (!m_made) {
        m_engine.m_callStack.pop_back();
        m_engine.m_caret.m_queue.swap(m_queue);
    }
}

void CVordane::CCallEntry::Make(CCaret callee, const CScriptBlock* origin, bool hideGlyph)
{
    CVordane& engine = m_engine;
    // The code a save's block calls runs for the save until it returns (CSavedBlockRun).
    if (origin != nullptr && engine.IsStrangersPlaythrough()) {
        callee.m_startedBy = CSavedBlockRun::StartedMarks(origin->GetMarks());
    }
    engine.m_variables->PushScope();
    // The call is made: what follows only tidies up.
    m_made = true;
    engine.m_callStack.back().m_queue = std::move(m_queue);
    engine.m_caret = std::move(callee);
    if (engine.m_inRclick) {
        ++engine.m_rclickDepth;
    }
    if (hideGlyph) {
        engine.HideClickGlyph();
    }
    engine.MakeRoomForCall(origin);
}

CVordane::CALL_RESULT CVordane::Call(const std::string& file, const std::string& label, const CScriptBlock* origin)
{
    if (IsCallRefused()) {
        return CALL_TOO_DEEP;
    }
    CCallEntry entry(*this);
    std::string target;
    int32_t index = 0;
    if (FindTarget(file, label, target, index)) {
        return CALL_NOT_FOUND;
    }
    entry.Make(CCaret(target, index), origin, true);
    return CALL_MADE;
}

bool CVordane::IsCallRefused() const
{
    // Every call keeps a position and a scope of variables until it returns: two event handlers
    // that start each other, or a macro that calls itself for ever, would take all memory. A
    // call that a jump left is never returned to, so the oldest such gives way instead
    // (MakeRoomForCall): a game whose menu jumps back to its loop calls on, however often it does.
    return m_callStack.size() >= kMaxCallDepth && m_leftCalls == 0;
}

void CVordane::MakeRoomForCall(const CScriptBlock* origin)
{
    if (m_callStack.size() <= kMaxCallDepth) {
        return;
    }
    // The engine cannot tell a menu that jumps back from a recursion that jumps in its body,
    // which now loses its way back: the author is told once where it began.
    if (!m_gaveWayLogged && IsLogged(1)) {
        m_gaveWayLogged = true;
        const std::string message = GameText(kCallGivesWay);
        if (origin != nullptr) {
            LogScriptMessage(1, *origin, "[%s] %s", origin->GetTagName().c_str(), message.c_str());
        } else {
            LogMessage(1, "%s", message.c_str());
        }
    }
    // Scopes pair with positions from the top, the new call's open too: the oldest scope goes
    // with the oldest call.
    if (m_variables->GetScopeCount() >= m_callStack.size()) {
        m_variables->DropOldestScope();
    }
    m_callStack.pop_front();
    if (m_leftCalls > 0) {
        --m_leftCalls;
    }
}

bool CVordane::Return()
{
    if (m_callStack.empty()) {
        return true;
    }
    m_caret = std::move(m_callStack.back());
    m_callStack.pop_back();
    m_leftCalls = std::min(m_leftCalls, m_callStack.size());
    bool leftRclick = false;
    if (m_inRclick) {
        if (m_rclickDepth == 0) {
            m_inRclick = false;
            leftRclick = true;
        } else {
            --m_rclickDepth;
        }
    }
    if (leftRclick) {
        SaveSystemData(false);
    }
    m_variables->PopScope();
    return false;
}

// ---- Status and frame update ---------------------------------------------------------------

void CVordane::SetStatus(STATUS status)
{
    if (m_caret.GetStatus() == STATUS_LOADING) {
        return;
    }
    const STATUS old = m_caret.GetStatus();
    m_caret.SetStatus(status);
    if (status == STATUS_RUN) {
        m_caret.ClearWaits();
        HideClickGlyph();
    }
    if ((status == STATUS_CLICK_WAIT || status == STATUS_STOP) && !IsSkipping()) {
        if (m_autoSaveMode == 2) {
            m_saveData->Save("autosave.dat", false);
        }
        SaveSystemData(false);
    }
    if (status == STATUS_EXIT) {
        SaveSystemData(true);
    }
    if (status == STATUS_HIDE) {
        RunEventBlock(m_engineEvents[EVENT_HIDE_IN]);
    } else if (status == STATUS_BACKLOG) {
        RunEventBlock(m_engineEvents[EVENT_BACKLOG_IN]);
    }
    if (status == STATUS_CLICK_WAIT) {
        CallHook(HOOK_CLICK_WAIT_IN);
    }
    if (old == STATUS_CLICK_WAIT && status == STATUS_RUN) {
        CallHook(HOOK_CLICK_WAIT_OUT);
    }
}

void CVordane::LeaveWait()
{
    const STATUS old = m_caret.GetStatus();
    m_caret.RestoreStatus();
    std::deque<CScriptBlock> pending;
    pending.swap(m_pendingEvents);
    for (auto event = pending.rbegin(); event != pending.rend(); ++event) {
        RunEventBlock(*event);
    }
    if (old == STATUS_HIDE) {
        RunEventBlock(m_engineEvents[EVENT_HIDE_OUT]);
    } else if (old == STATUS_BACKLOG) {
        RunEventBlock(m_engineEvents[EVENT_BACKLOG_OUT]);
    }
}

void CVordane::CallHook(HOOK hook)
{
    const std::string function = m_hookNames[hook];
    if (function.empty()) {
        return;
    }
    if (CallHookFunction(hook, {})) {
        LogMessage(1, "[Lua] %s %s: %s", LuaHookName(static_cast<LUA_HOOK>(hook)), function.c_str(),
                   GetLuaError().c_str());
        // A broken hook runs once: cleared unless the failing code itself named another.
        if (m_hookNames[hook] == function) {
            m_hookNames[hook].clear();
        }
    }
}

void CVordane::Update(uint32_t now)
{
    m_currentTime = now;
    GetSaveWork().Refill(now);
    std::vector<std::function<void()>> deferred;
    deferred.swap(m_deferred);
    for (const auto& action : deferred) {
        action();
    }
    if (m_stage) {
        m_stage->Update();
    }
    // Streams are refilled and ended sounds report their end. A finish handler may reset the
    // engine, which replaces the managers: each is held here until its walk is done, and no
    // longer, or a load later in the frame would keep the old sounds alive while it builds.
    {
        const std::shared_ptr<CSoundManager> music = m_musicManager;
        music->Update();
    }
    {
        const std::shared_ptr<CSoundManager> effects = m_effectManager;
        effects->Update();
    }
    // Layer and sound events have fired for this frame; tween ends of the next frame count anew.
    m_clickTaken = false;
    m_rolloverTaken = false;
    if (m_debugMode == 2 && m_debuggerChannel) {
        if (!m_debuggerText.empty()) {
            m_debuggerChannel->Send(m_debuggerText.c_str(), static_cast<uint32_t>(m_debuggerText.size() + 1));
            m_debuggerText.clear();
        }
        m_debuggerChannel->Update();
    }
    // Held to the end of the frame: a [reset] or [load] that a debug request runs makes a new
    // server while this one is still inside its poll, with the request's actor on the stack.
    const std::shared_ptr<CServerSocket> polledServer = m_debugServer;
    const std::shared_ptr<CDebugActorFactory> polledFactory = m_debugActorFactory;
    if (polledServer) {
        polledServer->Update();
        // The request that replaced the server still gets its answer before its connection goes.
        if (polledServer != m_debugServer) {
            polledServer->SendPending();
        }
    }
    ApplyVolumes();
    CallHook(HOOK_ENTER_FRAME);

    if (m_autoMode &&
        m_keyConfig->IsDecide(m_autoModeStopByClick ? ACTION_AUTOMODE_OFF : ACTION_AUTOMODE_OFF_NO_CLICK)) {
        SetAutoMode(false, false);
        return;
    }
    if (m_commandSkip && m_keyConfig->IsDecide(ACTION_COMMANDSKIP_OFF)) {
        SetCommandSkip(false, false);
        return;
    }
    if (m_controlSkip) {
        if (!m_keyConfig->IsDown(ACTION_CONTROLSKIP)) {
            SetControlSkip(false, false);
        }
    } else if (m_keyConfig->IsDown(ACTION_CONTROLSKIP)) {
        SetControlSkip(true, false);
    }
    Interpret();
}

void CVordane::Interpret()
{
    // A name that leads to no script is not looked for again in this run: every unknown tag of a
    // game without a macro file, or a slot's queue of calls into a missing file, would otherwise
    // search the folder and the packs once each. A file the game writes meanwhile ([file], its
    // Lua) is found at once (ForgetScriptMisses); one that appears otherwise in the next frame.
    const CScriptLookup::CPass pass(m_scriptLookup);
    const uint32_t started = CTimer::Now();
    bool stop = false;
    while (!stop) {
        switch (m_caret.GetStatus()) {
        case STATUS_RUN:
            if (!RunOneBlock()) {
                return;
            }
            if (m_caret.GetStatus() == STATUS_EXIT) {
                return;
            }
            stop = m_caret.GetStatus() != STATUS_RUN;
            // Still running after the limit: the frame ends here and the script goes on with
            // its next block in the next frame, so the window can be closed as usual.
            if (!stop && CTimer::Now() - started >= kRunWithoutWaitLimit) {
                return;
            }
            break;
        case STATUS_CLICK_WAIT:
        case STATUS_STOP:
        case STATUS_WAIT:
            if (ExamineWait(stop)) {
                return;
            }
            break;
        case STATUS_TRANSITION:
            if (m_keyConfig->IsDecide(ACTION_DECIDE) || IsSkipping()) {
                // The tween's finish handler ends the transition; it is ended here only when
                // no handler did, so the page is flipped exactly once.
                const uint32_t ends = m_transitionEnds;
                if (m_screenTween != 0) {
                    FinishTween(m_screenTween);
                }
                if (m_transitionEnds == ends) {
                    OnTransitionFinished();
                }
                SetEngineVariable("s.clickskip", 1);
            }
            stop = true;
            break;
        case STATUS_HIDE:
            if (m_keyConfig->IsDecide(ACTION_SHOW)) {
                LeaveHide();
            }
            stop = true;
            break;
        case STATUS_BACKLOG:
            ExamineBackLog();
            stop = true;
            break;
        case STATUS_VIDEO:
            ExamineVideoWait();
            stop = true;
            break;
        case STATUS_HTTP:
            if (m_http->Update()) {
                LeaveWait();
            }
            stop = true;
            break;
        case STATUS_EXIT:
            return;
        default:
            // The dialog, the reserved statuses and any unknown value end the frame here.
            stop = true;
            break;
        }
    }
}

bool CVordane::RunOneBlock()
{
    if (!m_caret.m_queue.empty()) {
        CScriptBlock block = std::move(m_caret.m_queue.front());
        m_caret.m_queue.pop_front();
        ExecuteTag(std::move(block), false);
        return true;
    }
    const auto script = m_scripts.find(m_caret.m_file);
    // A negative index is past the end, never a position in the file.
    if (m_caret.m_file.empty() || script == m_scripts.end() || m_caret.m_index < 0 ||
        static_cast<std::size_t>(m_caret.m_index) >= script->second.size()) {
        if (Return()) {
            SetStatus(STATUS_EXIT);
            return false;
        }
        return true;
    }
    const CScriptBlock& block = *script->second[static_cast<std::size_t>(m_caret.m_index)];
    if (m_alreadyReadTracking && block.GetTagName() != "alreadyread") {
        if (m_alreadyRead[m_caret.m_file].count(m_caret.m_index) == 0) {
            if (!m_skipUnreadAllowed && m_commandSkip) {
                // The skip's end event may call or jump: its handler runs first, in a position of
                // its own. The block is marked read only when it runs: a call comes back to it,
                // unread still, and a jump leaves it unread for the next skip to stop at.
                const std::size_t calls = m_callStack.size();
                const std::string file = m_caret.m_file;
                const int32_t index = m_caret.m_index;
                SetCommandSkip(false, false);
                if (m_callStack.size() != calls || m_caret.m_file != file || m_caret.m_index != index) {
                    return true;
                }
            }
            // Looked up again: the event's handler may have loaded scripts meanwhile.
            m_alreadyRead[m_caret.m_file].insert(m_caret.m_index);
            if (m_alreadyReadPublished) {
                SetEngineVariable("s.status.alreadyread", 0);
                m_alreadyReadPublished = false;
            }
        } else if (!m_alreadyReadPublished) {
            SetEngineVariable("s.status.alreadyread", 1);
            m_alreadyReadPublished = true;
        }
    }
    ++m_caret.m_index;
    ExecuteTag(block, false);
    return true;
}

bool CVordane::ExamineWait(bool& stop)
{
    const STATUS status = m_caret.GetStatus();
    if (status != STATUS_WAIT) {
        for (const auto& handler : m_keyPushHandlers) {
            if (m_input != nullptr && m_input->IsDecide(handler.first)) {
                const CScriptBlock block = handler.second;
                if (!RunEventBlock(block)) {
                    return true;
                }
            }
        }
        if (!m_inRclick) {
            if ((m_rclickAllowed && m_keyConfig->IsDecide(ACTION_RCLICK_IN)) || m_rclickRequest) {
                m_rclickRequest = false;
                // A script that cannot be called lets the checks go on, as when it already runs:
                // the pressed key would otherwise ask again in the same frame for ever.
                const CALL_RESULT called =
                    m_caret.m_file != m_rclickFile ? Call(m_rclickFile, std::string(), nullptr) : CALL_NOT_FOUND;
                if (called == CALL_MADE) {
                    m_inRclick = true;
                    m_rclickDepth = 0;
                    return false;
                }
                ReportFailedCall(nullptr, called);
            }
        } else if (m_keyConfig->IsDecide(ACTION_RCLICK_OUT) || m_rclickRequest) {
            m_rclickRequest = false;
            while (m_rclickDepth != 0 && !Return()) {
            }
            if (Jump(m_rclickFile, "leave")) {
                ReportRefusedScript(nullptr);
                // Without the label the frame ends where the returns left the script.
                stop = true;
            }
            return false;
        }
        if (!m_inRclick) {
            if ((m_hideAllowed && m_keyConfig->IsDecide(ACTION_HIDE)) || m_hideRequest) {
                m_hideRequest = false;
                EnterHide();
                stop = true;
                return false;
            }
            if ((m_backLogAllowed && m_keyConfig->IsDecide(ACTION_BACKLOG_OPEN)) || m_backlogRequest) {
                m_backlogRequest = false;
                // A back log that cannot open leaves the status as it is.
                OpenBackLog();
                stop = true;
                return false;
            }
        }
        if (m_keyConfig->IsDecide(ACTION_AUTOMODE_ON)) {
            SetAutoMode(true, false);
            stop = true;
            return false;
        }
        if (m_keyConfig->IsDecide(ACTION_COMMANDSKIP_ON)) {
            SetCommandSkip(true, false);
            stop = true;
            return false;
        }
        if (m_debugMode != 0 && m_input != nullptr && m_input->IsDecide(kKeyF5)) {
            DebugReload();
        }
        if (status == STATUS_CLICK_WAIT) {
            CTextLayer* layer = CurrentMessageLayer();
            if (m_keyConfig->IsDecide(ACTION_DECIDE) || IsSkipping()) {
                if (layer == nullptr || layer->IsTweenFinished()) {
                    SetStatus(STATUS_RUN);
                    return false;
                }
                layer->FinishTweens();
                SetEngineVariable("s.clickskip", 1);
            }
            if (layer == nullptr || layer->IsTweenFinished()) {
                ShowClickGlyph();
                if (m_caret.m_waitUntil == 0 && m_autoMode) {
                    const uint32_t until = m_currentTime + static_cast<uint32_t>(m_variables->GetInt("s.automodewait"));
                    // 0 means no timed wait: the one millisecond the wrapping clock lands on it is
                    // moved on by one.
                    m_caret.m_waitUntil = until != 0 ? until : 1;
                }
            }
        }
    }
    // Wrap-safe: the 32-bit clock passes 0 every 49.7 days.
    if (m_caret.m_waitUntil != 0 && static_cast<int32_t>(m_currentTime - m_caret.m_waitUntil) > 0 &&
        (m_caret.m_waitFrame || !IsAutoModeHeldBySound())) {
        SetStatus(STATUS_RUN);
        return false;
    }
    if (IsWaitOver()) {
        SetStatus(STATUS_RUN);
        return false;
    }
    stop = true;
    return false;
}

bool CVordane::IsWaitOver()
{
    CTextLayer* layer = CurrentMessageLayer();
    if (m_caret.m_waitText) {
        return layer == nullptr || layer->IsTweenFinished();
    }
    if (m_caret.m_waitOutTween) {
        return layer == nullptr || layer->IsOutTweenFinished();
    }
    if (m_caret.m_waitSound) {
        return m_effectManager->IsPlaying(m_caret.m_soundId) == 0;
    }
    if (m_caret.m_waitLayer) {
        if (!m_stage || !m_stage->m_rootLayer) {
            return true;
        }
        const auto node = std::dynamic_pointer_cast<CVordaneLayer>(m_stage->m_rootLayer->FindChild(m_caret.m_layerName));
        return !node || !node->IsPlaying();
    }
    // A tween stopped without its finish handler (its layer was destroyed) ends the wait here.
    return m_caret.m_syncTween != 0 && !IsTweenActive(m_caret.m_syncTween);
}

CTextLayer* CVordane::CurrentMessageLayer() const
{
    if (!m_stage) {
        return nullptr;
    }
    return m_stage->m_currentMessageLayer.get();
}

void CVordane::EnterHide()
{
    SetStatus(STATUS_HIDE);
    if (m_stage && m_stage->m_rootLayer) {
        m_stage->m_rootLayer->SuspendDrag(true);
    }
    for (const std::string& name : m_hideLayers) {
        FadeOutLayer(name);
    }
    if (m_stage && m_stage->m_currentMessageLayer) {
        CLinkableTextLayer& layer = *m_stage->m_currentMessageLayer;
        layer.DisableLinks();
    }
    // The mode ends with the page put back whole and shown with its show tweens (LeaveHide): a
    // slot saved while it lasts loads the page so.
    PageRecords().RecordTweenStart(m_messageLayerName, CSaveData::TWEEN_START_SHOW);
    RestartPageTweens(m_hideTweens);
    HideClickGlyph();
}

void CVordane::LeaveHide()
{
    LeaveWait();
    if (m_stage && m_stage->m_rootLayer) {
        m_stage->m_rootLayer->SuspendDrag(false);
    }
    for (const std::string& name : m_hideLayers) {
        FadeInLayer(name);
    }
    if (m_stage && m_stage->m_currentMessageLayer) {
        m_stage->m_currentMessageLayer->EnableLinks();
    }
    PageRecords().RecordTweenStart(m_messageLayerName, CSaveData::TWEEN_START_SHOW);
    RestartPageTweens(m_showTweens);
}

void CVordane::DebugReload()
{
    for (auto& script : m_scripts) {
        for (CScriptBlock* block : script.second) {
            delete block;
        }
    }
    m_scripts.clear();
    m_labels.clear();
    m_scriptLookup.Clear();
    for (CCaret& caret : m_callStack) {
        std::string file = caret.m_file;
        LoadScript(file);
    }
    std::string file = m_caret.m_file;
    LoadScript(file);
    platform::MessageBox(m_mainWindow != nullptr ? m_mainWindow->GetHwnd() : nullptr,
                         "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                         "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。",
                         "デバッグ", platform::MB_OK);
}

// ---- Tag execution -------------------------------------------------------------------------

namespace {

// Values never shown in the trace: passwords, and the key of the var tag's digests.
bool IsSecret(const std::string& tag, const std::string& name)
{
    return name == "pass" || name == "password" || (tag == "var" && name == "key");
}

} // namespace

namespace {

// How deep blocks may run inside a running block. Honest games nest a few levels; a block that
// rebuilds itself ([tag] of a variable holding that same [tag]) would otherwise run until the
// stack is gone.
const int32_t kMaxNestedBlocks = 64;

} // namespace

void CVordane::ExecuteTag(CScriptBlock block, bool replay)
{
    const std::string& tag = block.GetTagName();
    if (tag.empty()) {
        return;
    }
    if (m_nestedBlocks >= kMaxNestedBlocks) {
        LogScriptMessage(1, block, "[%s] %s", tag.c_str(),
                         GameText("ブロックの中で実行するブロックの入れ子が深すぎるため、無視します。").c_str());
        return;
    }
    ++m_nestedBlocks;
    struct Nesting {
        int32_t& depth;
        const CScriptBlock*& running;
        const CScriptBlock* outer;
        ~Nesting()
        {
            --depth;
            running = outer;
        }
    } nesting{m_nestedBlocks, m_runningBlock, m_runningBlock};
    m_runningBlock = &block;
    // A block run where a save's block started the code runs for that save (CSavedBlockRun). Marks
    // are made and read only in a stranger's playthrough: the player's own slot and what [tag]
    // builds in the game's own play are the game's.
    const bool strangers = IsStrangersPlaythrough();
    if (strangers) {
        block.AddMarks(m_caret.m_startedBy);
    }
    if (strangers && CSavedBlockRun::IsCharged(block, replay)) {
        m_savedRun->RunCharged(block, [this, &block, replay]() { RunBlock(block, replay); });
    } else {
        RunBlock(block, replay);
    }
}

void CVordane::RunBlock(CScriptBlock& block, bool replay)
{
    const std::string& tag = block.GetTagName();
    if (tag == "unison") {
        AddUnisonSecret(block);
    }
    const bool tracing = m_debugMode != 0 && !replay && tag[0] != '\v';
    // A key is stored before it is signed with: the storing tag's value is one already.
    const bool storesKey = tag == "var" && m_keyVariables.count(Param(block, "name")) != 0;
    // The names that code a save's block started was handed: its "$" parameters. In a stranger's
    // playthrough every name computed at run time is judged so: the game's own "$" parameters (its
    // position may stand on any line), and every parameter the game's Lua hands the engine. The
    // player's own play judges nothing.
    const bool strangers = IsStrangersPlaythrough();
    const bool judgesNames = strangers &&
        (CSavedBlockRun::JudgesHandedNames(block) || (!block.IsFromSaveFile() && !block.IsBuiltFromText()));
    std::vector<std::string> handed;
    if (judgesNames && block.GetLine() == -1) {
        for (const auto& param : block.GetParams()) {
            handed.push_back(param.first);
        }
    }
    std::string trace;
    for (auto& param : block.GetParams()) {
        const bool shown = tracing && (param.first.empty() || param.first[0] != '\v');
        const bool secret = IsSecret(tag, param.first) || (storesKey && param.first == "data");
        if (shown) {
            trace += ' ';
            trace += param.first;
            trace += "=\"";
            trace += secret ? CSecretValues::kMask : m_secrets.Redact(param.second);
            trace += '"';
        }
        std::size_t dollars = 0;
        while (dollars < param.second.size() && param.second[dollars] == '$') {
            ++dollars;
        }
        if (dollars == 0) {
            continue;
        }
        if (judgesNames && block.GetLine() != -1) {
            handed.push_back(param.first);
        }
        // What runs for a save pays for the text its expressions build, which may be many MiB:
        // a block whose budget is spent evaluates nothing, and is not run.
        if (CWorkBudget::ChargeInForce(CWorkBudget::kExpressionUnits)) {
            return;
        }
        // All rounds of the parameter share the one bound on the text they build.
        const std::string value = m_variables->ComputeRounds(param.second.substr(dollars), dollars);
        // The texts it builds on the way are paid as they are built: when they are refused the
        // evaluation stops there, and the block does nothing.
        if (m_variables->HitWorkLimit()) {
            return;
        }
        CWorkBudget::SpendInForce(CWorkBudget::kTextUnitsPerByte * value.size());
        if (m_variables->HitTextLimit()) {
            LogScriptMessage(1, block, "[%s %s] %s", tag.c_str(), param.first.c_str(),
                             GameText("式が大きすぎる文字列を作るため、空の文字列とします。").c_str());
        }
        param.second = value;
        if (shown) {
            trace += '(';
            trace += secret ? CSecretValues::kMask : m_secrets.Redact(value);
            trace += ')';
        }
    }
    if (tracing) {
        if (block.GetLine() <= 0) {
            LogMessage(3, "%s%s", tag.c_str(), trace.c_str());
        } else {
            LogScriptMessage(3, block, "%s%s", tag.c_str(), trace.c_str());
        }
    }
    // A save's block is judged before any filter sees it: what the filter does for it is done
    // on its behalf, and whatever the filter issues carries its marks.
    if (strangers && (block.GetMarks() != 0 || !handed.empty()) && m_savedRun->Refuses(block, handed)) {
        return;
    }
    if (!replay && block.GetLine() != -1) {
        int skip = 0;
        CLuaOnBehalf onBehalf(*this, block, "TagFilter", tag);
        if (LuaFilterTag(block, &skip)) {
            if (TellsLuaError()) {
                LogMessage(1, "[Lua] TagFilter %s: %s", tag.c_str(), GetLuaError().c_str());
            }
        } else if (skip != 0) {
            return;
        }
    }
    RunHandler(block, replay);
}

void CVordane::RunHandler(CScriptBlock& block, bool replay)
{
    const auto handler = m_tagTable.find(block.GetTagName());
    if (handler != m_tagTable.end()) {
        handler->second(block, replay);
    } else {
        CallMacro(block, replay);
    }
}

void CVordane::TakeOrigin(CScriptBlock& made, const CScriptBlock& from) const
{
    made.SetSourceFile(from.GetSourceFile());
    // Lua's blocks (-1) are not shown to the tag filter; what is built from them is, as before.
    if (from.GetLine() > 0) {
        made.SetLine(from.GetLine());
    }
    if (IsStrangersPlaythrough()) {
        made.SetMarks(from.GetMarks());
    }
    made.SetIssuer(from.GetIssuer());
}

void CVordane::EnqueueTag(const CScriptBlock& block)
{
    m_caret.m_queue.push_back(block);
}

void CVordane::CallMacro(CScriptBlock& block, bool)
{
    // Past the bound no macro file is called: the macro is not unknown.
    if (!m_macroFiles.empty() && IsCallRefused()) {
        ReportFailedCall(&block, CALL_TOO_DEEP);
        return;
    }
    const std::string& tag = block.GetTagName();
    bool called = false;
    UpdateMacroSearch();
    for (std::size_t i = 0; i < m_macroSearch.size(); ++i) {
        const MacroFile file = m_macroSearch[i];
        // A loaded script without the label costs no call.
        if (file.labels != nullptr && file.labels->count(tag) == 0) {
            continue;
        }
        // A copy: loading the script runs its Lua, whose tags may change the list.
        const std::string name = m_macroFiles[file.index];
        const uint64_t builds = m_macroSearchBuilds;
        const CALL_RESULT result = Call(name, tag, &block);
        if (result == CALL_MADE) {
            called = true;
            break;
        }
        ReportFailedCall(&block, result);
        if (result == CALL_TOO_DEEP) {
            return;
        }
        // A script stored, the list or the misses changed meanwhile: the search starts again
        // from the newest file, every one searched at most once more for each change.
        if (UpdateMacroSearch() || builds != m_macroSearchBuilds) {
            i = static_cast<std::size_t>(-1);
            continue;
        }
        // Known now as a spelling of a loaded script, or as a name that leads to none.
        MacroFile& tried = m_macroSearch[i];
        tried.labels = FindLoadedLabels(name);
        if (tried.labels == nullptr && IsMissingScript(name)) {
            m_macroSearch.erase(m_macroSearch.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        }
    }
    if (!called) {
        LogUnknownTag(block);
        return;
    }
    CVordaneVariables* scope = m_variables->GetTopScope();
    if (scope == nullptr) {
        return;
    }
    for (const auto& param : block.GetParams()) {
        scope->SetText(param.first, param.second);
    }
}

const std::unordered_map<std::string, int32_t>* CVordane::FindLoadedLabels(const std::string& name) const
{
    std::string key;
    const std::string* stored = FindStoredScript(name, key);
    if (stored == nullptr) {
        return nullptr;
    }
    const auto labels = m_labels.find(*stored);
    return labels != m_labels.end() ? &labels->second : nullptr;
}

bool CVordane::IsMissingScript(const std::string& name) const
{
    const ScriptMiss* miss = m_scriptLookup.FindMiss(NormalScriptName(name));
    return miss != nullptr && miss->code == GAME_CODE_MISSING;
}

bool CVordane::UpdateMacroSearch()
{
    if (!m_macroFilesChanged && m_macroSearchGeneration == m_scriptLookup.GetGeneration()) {
        return false;
    }
    m_macroFilesChanged = false;
    m_macroSearchGeneration = m_scriptLookup.GetGeneration();
    ++m_macroSearchBuilds;
    m_macroSearch.clear();
    // At most kMaxMacroFiles names, worked out without the disk.
    for (std::size_t index = m_macroFiles.size(); index-- > 0;) {
        const std::string& name = m_macroFiles[index];
        const MacroFile file{index, FindLoadedLabels(name)};
        if (file.labels != nullptr) {
            bool searched = false;
            for (const MacroFile& before : m_macroSearch) {
                searched = searched || before.labels == file.labels;
            }
            if (searched) {
                continue;
            }
        } else if (IsMissingScript(name)) {
            // Only a name that is simply not there is passed over without a word; the others are
            // logged each time, as the call reports them.
            continue;
        }
        m_macroSearch.push_back(file);
    }
    return true;
}

bool CVordane::ReportFailedCall(const CScriptBlock* block, CALL_RESULT result)
{
    if (result != CALL_TOO_DEEP) {
        return ReportRefusedScript(block);
    }
    const std::string message = GameText(kCallsTooDeep);
    if (block != nullptr) {
        LogScriptMessage(1, *block, "[%s] %s", block->GetTagName().c_str(), message.c_str());
    } else {
        LogMessage(1, "%s", message.c_str());
    }
    return true;
}

bool CVordane::ReportRefusedScript(const CScriptBlock* block)
{
    if (m_refusedScript.empty()) {
        return false;
    }
    const std::string message = GameText(kScriptOutsideGame);
    if (block != nullptr) {
        LogScriptMessage(1, *block, "[%s] %s%s", block->GetTagName().c_str(), message.c_str(), m_refusedScript.c_str());
    } else {
        LogMessage(1, "%s%s", message.c_str(), m_refusedScript.c_str());
    }
    m_refusedScript.clear();
    return true;
}

void CVordane::LogUnknownTag(const CScriptBlock& block)
{
    LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(),
               GameText("未知のタグ、または未定義のマクロです。").c_str());
}

std::string CVordane::GameText(const char* utf8) const
{
    return platform::Utf8ToGameText(utf8, m_charset);
}

// ---- Events and modes ----------------------------------------------------------------------

bool CVordane::RunEventBlock(const CScriptBlock& block)
{
    if (block.GetTagName().empty()) {
        return true;
    }
    const CScriptBlock::ParamMap& params = block.GetParams();
    const auto file = params.find("file");
    const auto label = params.find("label");
    const auto handler = params.find("handler");
    if (file != params.end() || label != params.end()) {
        const std::string fileName = file != params.end() ? file->second : std::string();
        const std::string labelName = label != params.end() ? label->second : std::string();
        const auto call = params.find("call");
        const bool calling = call != params.end() && call->second != "0";
        const CALL_RESULT result =
            calling ? Call(fileName, labelName, &block) : (Jump(fileName, labelName) ? CALL_NOT_FOUND : CALL_MADE);
        if (result != CALL_MADE) {
            ReportFailedCall(&block, result);
            return true;
        }
    } else if (handler != params.end()) {
        // A little subroutine: it opens a scope (and a right-click level) like every call, so
        // the return that ends it closes its own and nobody else's.
        if (IsCallRefused()) {
            ReportFailedCall(&block, CALL_TOO_DEEP);
            return true;
        }
        // It runs where the event came, the click-wait glyph left as it is.
        CCallEntry(*this).Make(CCaret(), &block, false);
    }
    if (handler != params.end()) {
        CScriptBlock queued(handler->second, 0);
        queued.GetParams() = params;
        TakeOrigin(queued, block);
        m_caret.m_queue.push_back(std::move(queued));
    }
    return false;
}

void CVordane::SetAutoModeAllowed(bool allow)
{
    if (!allow) {
        SetAutoMode(false, false);
    }
    m_autoModeAllowed = allow;
}

void CVordane::SetAutoMode(bool on, bool force)
{
    if (on && !force && !m_autoModeAllowed) {
        return;
    }
    if (on == m_autoMode) {
        return;
    }
    m_autoMode = on;
    ShowAutoModeIndicator(on);
    if (on) {
        SetEngineVariable("s.status.automode", 1);
        RunEventBlock(m_engineEvents[EVENT_AUTOMODE_IN]);
    } else {
        SetEngineVariable("s.status.automode", 0);
        if (m_caret.GetStatus() == STATUS_CLICK_WAIT) {
            m_caret.m_waitUntil = 0;
        }
        RunEventBlock(m_engineEvents[EVENT_AUTOMODE_OUT]);
    }
}

void CVordane::SetSkipAllowed(bool allow)
{
    if (!allow) {
        SetCommandSkip(false, false);
        SetControlSkip(false, false);
    }
    m_skipAllowed = allow;
}

void CVordane::SetCommandSkip(bool on, bool force)
{
    if (on && !force && !m_skipAllowed) {
        return;
    }
    if (on == m_commandSkip) {
        return;
    }
    m_commandSkip = on;
    SetEngineVariable("s.status.commandskip", on ? 1 : 0);
    RunEventBlock(m_engineEvents[on ? EVENT_COMMANDSKIP_IN : EVENT_COMMANDSKIP_OUT]);
}

void CVordane::SetControlSkip(bool on, bool force)
{
    if (on && !force && !m_skipAllowed) {
        return;
    }
    if (on == m_controlSkip) {
        return;
    }
    m_controlSkip = on;
    SetEngineVariable("s.status.controlskip", on ? 1 : 0);
    RunEventBlock(m_engineEvents[on ? EVENT_CONTROLSKIP_IN : EVENT_CONTROLSKIP_OUT]);
}

namespace {

std::shared_ptr<CVordaneLayer> FindLayer(const std::shared_ptr<CStage>& stage, const std::string& name)
{
    if (!stage || !stage->m_rootLayer) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<CVordaneLayer>(stage->m_rootLayer->FindChild(name));
}

void FadeLayer(const std::shared_ptr<CVordaneLayer>& node, int32_t from, int32_t to)
{
    const std::weak_ptr<CVordaneLayer> weak = node;
    auto* tween = new TTween<int>(
        [weak](int alpha) {
            if (const auto layer = weak.lock()) {
                layer->SetAlpha(alpha);
            }
        },
        from, to, 1000, 0);
    node->AddTween(RegisterTween(tween));
}

} // namespace

void CVordane::FadeInLayer(const std::string& name)
{
    const std::shared_ptr<CVordaneLayer> node = FindLayer(m_stage, name);
    if (!node) {
        return;
    }
    node->FinishTweens();
    node->SetAlpha(0);
    node->SetVisible(true);
    FadeLayer(node, 0, 255);
}

void CVordane::FadeOutLayer(const std::string& name)
{
    const std::shared_ptr<CVordaneLayer> node = FindLayer(m_stage, name);
    if (!node) {
        return;
    }
    node->FinishTweens();
    FadeLayer(node, node->GetAlpha(), 0);
}

void CVordane::OnTransitionFinished()
{
    ++m_transitionEnds;
    m_screenTween = 0;
    if (m_stage) {
        m_stage->EndTransition();
    }
    LeaveWait();
}

void CVordane::StartScreenFade(int32_t duration)
{
    // Without a stage nothing fades: the wait then ends by a click or skipping.
    if (!m_stage || !m_stage->m_transitionLayer) {
        return;
    }
    m_stage->m_transitionMode = CStage::TRANSITION_FADE;
    const std::shared_ptr<ILayer> layer = m_stage->m_transitionLayer;
    layer->SetAlpha(0);
    auto* tween = new TTween<int>([layer](int alpha) { layer->SetAlpha(alpha); }, 0, 255, duration, 0);
    tween->SetOnFinish([this]() { OnTransitionFinished(); });
    m_screenTween = RegisterTween(tween);
}

// ---- Log -----------------------------------------------------------------------------------

void CVordane::OpenDebuggerChannel()
{
    if (!m_debuggerChannel) {
        m_debuggerChannel = std::make_shared<CProcessCommunication>(kDebuggerChannelName, 0);
    }
}

void CVordane::LogMessage(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessageV(level, format, args);
    va_end(args);
}

void CVordane::LogScriptMessage(int level, const CScriptBlock& block, const char* format, ...)
{
    if (!IsLogged(level)) {
        return;
    }
    char text[sizeof m_logBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The block's own file where it knows it: an event's block, or one read from a save file,
    // runs while another script (or none) is current. An event's handler runs in a position of
    // its own, with no file: the file is that of the position it interrupted.
    const std::string* file = &block.GetSourceFile();
    if (file->empty()) {
        file = &m_caret.m_file;
    }
    for (auto caller = m_callStack.rbegin(); file->empty() && caller != m_callStack.rend(); ++caller) {
        file = &caller->m_file;
    }
    // Masked here too, so that a message holding a key still tells where it came from.
    LogMessage(level, "%s(%d): %s", file->c_str(), block.GetLine(), m_secrets.Redact(text).c_str());
}

void CVordane::LogMessageV(int level, const char* format, va_list args)
{
    if (!IsLogged(level)) {
        return;
    }
    // Two blanks a call, but no wider than a few calls: lines stay short however deep calls go.
    std::string line(2 * std::min(m_callStack.size(), kMaxLogIndent), ' ');
    std::vsnprintf(m_logBuffer, sizeof m_logBuffer, format, args);
    // Lua errors and [debugprint] can show any value: one that holds a key is masked as the debug
    // server masks it.
    line += m_secrets.Redact(m_logBuffer);
    line += '\n';
    if (m_debugMode == 1) {
        const std::string text = platform::GameTextToUtf8(line, m_charset);
        if (m_logOutput) {
            m_logOutput(text);
        } else {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        return;
    }
    m_debuggerText += line;
    if (m_debuggerText.size() > kDebuggerTextLimit) {
        // The older half goes at once, in whole lines, so the newest stay readable and the
        // cost of trimming is spread over many lines.
        std::size_t cut = m_debuggerText.size() - kDebuggerTextLimit / 2;
        const std::size_t lineEnd = m_debuggerText.find('\n', cut);
        cut = lineEnd == std::string::npos ? m_debuggerText.size() : lineEnd + 1;
        m_debuggerText.erase(0, cut);
    }
}

// ---- Key configuration ---------------------------------------------------------------------

CVordane::CVordaneKeyConfig::CVordaneKeyConfig() = default;

CVordane::CVordaneKeyConfig::~CVordaneKeyConfig() = default;

void CVordane::CVordaneKeyConfig::Save(CSerializer* archive)
{
    SaveBindings(archive);
}

void CVordane::CVordaneKeyConfig::Load(CSerializer* archive)
{
    LoadBindings(archive);
}

} // namespace vordane
