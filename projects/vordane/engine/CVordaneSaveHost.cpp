#include "projects/vordane/engine/CVordaneSaveHost.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "classes/common/archive/CSerializer.h"
#include "classes/common/archive/ISerializable.h"
#include "classes/common/script/CVordaneVariables.h"
#include "platform/charset/Charset.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

// The engine's fields of a save slot. The ids are those of the slot format; the save data
// writes the recorded tags under ids of its own.
enum : int32_t {
    FIELD_AUTOMODE_ALLOWED = 1,
    FIELD_AUTOMODE = 72,
    FIELD_AUTOMODE_ICONS = 19,
    FIELD_SKIP_ALLOWED = 2,
    FIELD_COMMAND_SKIP = 73,
    FIELD_CONTROL_SKIP = 74,
    FIELD_KEY_CONFIG = 65,
    FIELD_MACRO_FILES = 36,
    FIELD_ALREADY_READ_TRACKING = 71,
    FIELD_CARET = 3,
    FIELD_CALL_STACK = 4,
    FIELD_RCLICK_ALLOWED = 6,
    FIELD_RCLICK_FILE = 51,
    FIELD_IN_RCLICK = 7,
    FIELD_RCLICK_DEPTH = 8,
    FIELD_AUTOSAVE_MODE = 5,
    FIELD_DEBUG_MODE = 9,
    FIELD_DEBUG_LEVEL = 39,
    FIELD_AUTOMODE_STOP_BY_CLICK = 57,
    FIELD_AUTOMODE_STOP_BY_STOP = 58,
    FIELD_AUTOMODE_CHANNELS = 35,
    FIELD_SKIP_UNREAD = 68,
    FIELD_HIDE_ALLOWED = 15,
    FIELD_HIDE_LAYERS = 16,
    FIELD_BACKLOG_LAYER = 62,
    FIELD_BACKLOG_INCLUDE_FONT = 61,
    FIELD_BACKLOG_ALLOWED = 17,
    FIELD_BACKLOG_HIDE_LAYERS = 37,
    FIELD_BACKLOG_ICONS = 20,
    FIELD_KEY_PUSH_HANDLERS = 56,
    // automodein .. backlogout take 40..49 in the order of the engine's events; dirchg is apart.
    FIELD_FIRST_ENGINE_EVENT = 40,
    FIELD_DIRCHG = 33,
    FIELD_VARIABLES = 30,
};

// The hook names by CVordane::HOOK.
const int32_t kHookFields[CVordane::HOOK_COUNT] = {34, 38, 50, 69, 70};

int32_t EngineEventField(int32_t event)
{
    return event == CVordane::EVENT_DIRCHG ? FIELD_DIRCHG : FIELD_FIRST_ENGINE_EVENT + event;
}

// The place of the key configuration in a slot, always written empty: key assignments are not
// part of a saved game.
class CEmptyRecord : public ISerializable {
public:
    void Save(CSerializer*) override {}
    void Load(CSerializer*) override {}
};

// Reads a slot's fields into copies and applies them only after every one was read whole, so
// that a damaged slot leaves the running game as it was. An absent field is not applied: its
// member keeps the value the reset gave it.
class CFieldReader {
public:
    explicit CFieldReader(CSerializer& archive) : m_archive(archive), m_damaged(false) {}

    template<class T>
    void Field(int32_t id, T& target)
    {
        if (m_archive.BeginReadField(id, false)) {
            return;
        }
        auto value = std::make_shared<T>();
        if (m_archive.Read(*value, id)) {
            m_damaged = true;
            return;
        }
        m_apply.push_back([&target, value]() { target = std::move(*value); });
    }

    bool IsDamaged() const { return m_damaged; }

    void Apply()
    {
        for (const auto& apply : m_apply) {
            apply();
        }
    }

private:
    CSerializer& m_archive;
    bool m_damaged;
    std::vector<std::function<void()>> m_apply;
};

bool SameBlock(const CScriptBlock& a, const CScriptBlock& b)
{
    return a.GetLine() == b.GetLine() && a.GetTagName() == b.GetTagName() && a.GetParams() == b.GetParams();
}

} // namespace

CVordaneSaveHost::CVordaneSaveHost(CVordane& engine) : m_engine(engine) {}

CVordaneSaveHost::~CVordaneSaveHost() = default;

CVordaneVariables& CVordaneSaveHost::GetVariables()
{
    return *m_engine.m_variables;
}

ISaveDataHost::ReadMap& CVordaneSaveHost::GetAlreadyRead()
{
    return m_engine.m_alreadyRead;
}

std::string& CVordaneSaveHost::GetHookName(HOOK hook)
{
    return m_engine.HookName(hook == HOOK_ON_SAVE ? CVordane::HOOK_SAVE : CVordane::HOOK_LOAD);
}

bool CVordaneSaveHost::CallLuaFunction(const std::string& name, const std::map<std::string, std::string>& params,
                                       std::string& error)
{
    if (m_engine.CallLuaFunction(name, params)) {
        error = m_engine.GetLuaError();
        return true;
    }
    return false;
}

void CVordaneSaveHost::LogMessage(int32_t level, const std::string& text)
{
    m_engine.LogMessage(level, "%s", text.c_str());
}

// The back log, the text settings of the message layers and the layered message layers join
// the slot once the engine keeps them in their saved form; so the back-log flag has no use yet.
void CVordaneSaveHost::WriteEngineState(CSerializer& archive, bool)
{
    CVordane& engine = m_engine;
    // Each stacked position carries the block it returns to, by which a load finds it again
    // in an edited script. The current position is never repaired and records nothing.
    std::deque<CVordane::CCaret> callStack = engine.m_callStack;
    for (CVordane::CCaret& caret : callStack) {
        caret.m_reserved = CScriptBlock();
        const auto script = engine.m_scripts.find(caret.m_file);
        if (script != engine.m_scripts.end() && caret.m_index >= 0
            && static_cast<std::size_t>(caret.m_index) < script->second.size()) {
            caret.m_reserved = *script->second[static_cast<std::size_t>(caret.m_index)];
        }
    }

    archive.Write(engine.m_autoModeAllowed, FIELD_AUTOMODE_ALLOWED);
    archive.Write(engine.m_autoMode, FIELD_AUTOMODE);
    archive.Write(engine.m_autoModeIcons, FIELD_AUTOMODE_ICONS);
    archive.Write(engine.m_skipAllowed, FIELD_SKIP_ALLOWED);
    archive.Write(engine.m_commandSkip, FIELD_COMMAND_SKIP);
    archive.Write(engine.m_controlSkip, FIELD_CONTROL_SKIP);
    archive.Write(CEmptyRecord(), FIELD_KEY_CONFIG);
    archive.Write(engine.m_macroFiles, FIELD_MACRO_FILES);
    archive.Write(engine.m_alreadyReadTracking, FIELD_ALREADY_READ_TRACKING);
    archive.Write(engine.m_caret, FIELD_CARET);
    archive.Write(callStack, FIELD_CALL_STACK);
    archive.Write(engine.m_rclickAllowed, FIELD_RCLICK_ALLOWED);
    archive.Write(engine.m_rclickFile, FIELD_RCLICK_FILE);
    archive.Write(engine.m_inRclick, FIELD_IN_RCLICK);
    archive.Write(engine.m_rclickDepth, FIELD_RCLICK_DEPTH);
    archive.Write(engine.m_autoSaveMode, FIELD_AUTOSAVE_MODE);
    archive.Write(engine.m_debugMode, FIELD_DEBUG_MODE);
    archive.Write(engine.m_debugLevel, FIELD_DEBUG_LEVEL);
    archive.Write(engine.m_autoModeStopByClick, FIELD_AUTOMODE_STOP_BY_CLICK);
    archive.Write(engine.m_autoModeStopByStop, FIELD_AUTOMODE_STOP_BY_STOP);
    archive.Write(engine.m_autoModeSoundChannels, FIELD_AUTOMODE_CHANNELS);
    archive.Write(engine.m_skipUnreadAllowed, FIELD_SKIP_UNREAD);
    archive.Write(engine.m_hideAllowed, FIELD_HIDE_ALLOWED);
    archive.Write(engine.m_hideLayers, FIELD_HIDE_LAYERS);
    archive.Write(engine.m_backLogLayerName, FIELD_BACKLOG_LAYER);
    archive.Write(engine.m_backLogIncludeFont, FIELD_BACKLOG_INCLUDE_FONT);
    archive.Write(engine.m_backLogAllowed, FIELD_BACKLOG_ALLOWED);
    archive.Write(engine.m_backLogHideLayers, FIELD_BACKLOG_HIDE_LAYERS);
    archive.Write(engine.m_backLogIcons, FIELD_BACKLOG_ICONS);
    archive.Write(engine.m_keyPushHandlers, FIELD_KEY_PUSH_HANDLERS);
    for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
        archive.Write(engine.m_engineEvents[event], EngineEventField(event));
    }
    for (int32_t hook = 0; hook < CVordane::HOOK_COUNT; ++hook) {
        archive.Write(engine.m_hookNames[hook], kHookFields[hook]);
    }
    archive.Write(*engine.m_variables, FIELD_VARIABLES);
}

bool CVordaneSaveHost::ReadEngineState(CSerializer& archive)
{
    CVordane& engine = m_engine;
    CFieldReader reader(archive);
    reader.Field(FIELD_AUTOMODE_ALLOWED, engine.m_autoModeAllowed);
    reader.Field(FIELD_AUTOMODE, engine.m_autoMode);
    reader.Field(FIELD_AUTOMODE_ICONS, engine.m_autoModeIcons);
    reader.Field(FIELD_SKIP_ALLOWED, engine.m_skipAllowed);
    reader.Field(FIELD_COMMAND_SKIP, engine.m_commandSkip);
    reader.Field(FIELD_CONTROL_SKIP, engine.m_controlSkip);
    reader.Field(FIELD_MACRO_FILES, engine.m_macroFiles);
    reader.Field(FIELD_ALREADY_READ_TRACKING, engine.m_alreadyReadTracking);
    reader.Field(FIELD_CARET, engine.m_caret);
    reader.Field(FIELD_CALL_STACK, engine.m_callStack);
    reader.Field(FIELD_RCLICK_ALLOWED, engine.m_rclickAllowed);
    reader.Field(FIELD_RCLICK_FILE, engine.m_rclickFile);
    reader.Field(FIELD_IN_RCLICK, engine.m_inRclick);
    reader.Field(FIELD_RCLICK_DEPTH, engine.m_rclickDepth);
    reader.Field(FIELD_AUTOSAVE_MODE, engine.m_autoSaveMode);
    reader.Field(FIELD_DEBUG_MODE, engine.m_debugMode);
    reader.Field(FIELD_DEBUG_LEVEL, engine.m_debugLevel);
    reader.Field(FIELD_AUTOMODE_STOP_BY_CLICK, engine.m_autoModeStopByClick);
    reader.Field(FIELD_AUTOMODE_STOP_BY_STOP, engine.m_autoModeStopByStop);
    reader.Field(FIELD_AUTOMODE_CHANNELS, engine.m_autoModeSoundChannels);
    reader.Field(FIELD_SKIP_UNREAD, engine.m_skipUnreadAllowed);
    reader.Field(FIELD_HIDE_ALLOWED, engine.m_hideAllowed);
    reader.Field(FIELD_HIDE_LAYERS, engine.m_hideLayers);
    reader.Field(FIELD_BACKLOG_LAYER, engine.m_backLogLayerName);
    reader.Field(FIELD_BACKLOG_INCLUDE_FONT, engine.m_backLogIncludeFont);
    reader.Field(FIELD_BACKLOG_ALLOWED, engine.m_backLogAllowed);
    reader.Field(FIELD_BACKLOG_HIDE_LAYERS, engine.m_backLogHideLayers);
    reader.Field(FIELD_BACKLOG_ICONS, engine.m_backLogIcons);
    reader.Field(FIELD_KEY_PUSH_HANDLERS, engine.m_keyPushHandlers);
    for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
        reader.Field(EngineEventField(event), engine.m_engineEvents[event]);
    }
    for (int32_t hook = 0; hook < CVordane::HOOK_COUNT; ++hook) {
        reader.Field(kHookFields[hook], engine.m_hookNames[hook]);
    }

    // The slot's variables go to a store of their own; the global and system data are read
    // into it after this.
    auto variables = std::make_shared<CVordaneVariables>();
    variables->SetCharsetKind(engine.m_charset);
    variables->AddQuoteChar('\'');
    if (!archive.BeginReadField(FIELD_VARIABLES, false) && archive.Read(*variables, FIELD_VARIABLES)) {
        return true;
    }
    if (reader.IsDamaged()) {
        return true;
    }

    // The reset's own result does not matter: the loaded position names the script to run.
    engine.Boot();
    reader.Apply();
    engine.SetVariables(std::move(variables));
    return false;
}

void CVordaneSaveHost::RestoreLoadedState()
{
    CVordane& engine = m_engine;
    engine.SetSystemVariables();
    for (CVordane::CCaret& caret : engine.m_callStack) {
        engine.LoadScript(caret.m_file);
    }
    engine.LoadScript(engine.m_caret.m_file);
    RepairCallStack();
    // The replay of the recorded tags runs in the loading status, which writes no automatic
    // save; the screen's replay joins here with the tags that record themselves.
    engine.SetStatus(CVordane::STATUS_LOADING);
    engine.LeaveWait();
    // The loaded game starts with the modes off; whether they are allowed came with the slot.
    engine.SetAutoMode(false, false);
    engine.SetCommandSkip(false, false);
    engine.SetControlSkip(false, false);
}

void CVordaneSaveHost::RepairCallStack()
{
    CVordane& engine = m_engine;
    const std::vector<CScriptBlock*> noBlocks;
    for (CVordane::CCaret& caret : engine.m_callStack) {
        const CScriptBlock& recorded = caret.m_reserved;
        // Blocks made by Lua (-1) and cleared ones (0) cannot be found again.
        if (recorded.GetLine() <= 0) {
            continue;
        }
        const auto script = engine.m_scripts.find(caret.m_file);
        const std::vector<CScriptBlock*>& blocks = script != engine.m_scripts.end() ? script->second : noBlocks;
        const bool inside = caret.m_index >= 0 && static_cast<std::size_t>(caret.m_index) < blocks.size();
        if (inside && SameBlock(*blocks[static_cast<std::size_t>(caret.m_index)], recorded)) {
            continue;
        }
        std::size_t found = blocks.size();
        if (inside) {
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                if (SameBlock(*blocks[i], recorded)) {
                    found = i;
                    break;
                }
            }
        }
        if (found < blocks.size()) {
            engine.LogMessage(1, "%s file:%s index:%d->%u",
                              platform::Utf8ToGameText("ロードデータを自己修復しました", engine.m_charset).c_str(),
                              caret.m_file.c_str(), caret.m_index, static_cast<uint32_t>(found));
            caret.m_index = static_cast<int32_t>(found);
        } else {
            engine.LogMessage(1, "%s file:%s index:%d",
                              platform::Utf8ToGameText("ロードデータの自己修復に失敗しました", engine.m_charset).c_str(),
                              caret.m_file.c_str(), caret.m_index);
        }
    }
}

} // namespace vordane
