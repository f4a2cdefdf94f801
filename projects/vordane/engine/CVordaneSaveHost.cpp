#include "projects/vordane/engine/CVordaneSaveHost.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "classes/common/archive/CSerializer.h"
#include "classes/common/archive/ISerializable.h"
#include "classes/common/backlog/CBackLog.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "platform/charset/Charset.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/CVordaneBackLogHost.h"
#include "projects/vordane/engine/SaveFileRules.h"
#include "projects/vordane/engine/ScriptNames.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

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
    FIELD_MESSAGE_LAYER = 11,
    FIELD_MESSAGE_LAYER_STACK = 12,
    FIELD_DEFAULT_FONT = 63,
    FIELD_IN_TWEENS = 13,
    FIELD_OUT_TWEENS = 14,
    FIELD_SHOW_TWEENS = 59,
    FIELD_HIDE_TWEENS = 60,
    FIELD_HIDE_ALLOWED = 15,
    FIELD_HIDE_LAYERS = 16,
    FIELD_BACKLOG_LAYER = 62,
    FIELD_BACKLOG_WRITE = 52,
    FIELD_BACKLOG_INCLUDE_FONT = 61,
    FIELD_BACKLOG_ALLOWED = 17,
    FIELD_BACKLOG_HIDE_LAYERS = 37,
    FIELD_BACKLOG_ICONS = 20,
    FIELD_GLYPHS = 18,
    FIELD_KEY_PUSH_HANDLERS = 56,
    // automodein .. backlogout take 40..49 in the order of the engine's events; dirchg is apart.
    FIELD_FIRST_ENGINE_EVENT = 40,
    FIELD_DIRCHG = 33,
    FIELD_VARIABLES = 30,
    FIELD_LAYERED_MESSAGE_LAYERS = 64,
    FIELD_BACKLOG = 31,
};

// The hook names by CVordane::HOOK.
const int32_t kHookFields[CVordane::HOOK_COUNT] = {34, 38, 50, 69, 70};

// Every open call keeps a scope of variables, and a slot's scopes are refused beyond this bound.
static_assert(CVordane::kMaxCallDepth <= CVordaneVariables::kMaxScopes, "a saved game's scopes must all load");

const char* const kScriptNameRefused = "セーブデータのスクリプト名が不正なため、無視します。 file:";
const char* const kKeyRefused = "セーブデータのキーコードが不正なため、無視します。 key:";
const char* const kStatusRefused = "セーブデータの実行状態が不正なため、0として読み込みます。 status:";
const char* const kTagRefused = "セーブデータから読み込んだブロックでは実行できないため、無視します。";
// A stranger's slot that holds a longer list than its playthrough may keep is refused at that bound.
const char* const kMacroFilesPastBound[2] = {"マクロファイルは",
                                             "個までのため、それより多いセーブデータは読み込めません file:"};
const char* const kTweensPastBound[2] = {"文字トゥイーンは一つのリストに",
                                         "個までのため、それより多いセーブデータは読み込めません file:"};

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

    // The value read, to be checked before it is applied; null when absent or damaged.
    template<class T>
    std::shared_ptr<T> Field(int32_t id, T& target)
    {
        if (m_archive.BeginReadField(id, false)) {
            return nullptr;
        }
        auto value = std::make_shared<T>();
        if (m_archive.Read(*value, id)) {
            m_damaged = true;
            return nullptr;
        }
        m_apply.push_back([&target, value]() { target = std::move(*value); });
        return value;
    }
    // A container field of at most maxCount elements; a larger count is damage, refused before
    // anything is built from it.
    template<class T>
    std::shared_ptr<T> Field(int32_t id, T& target, uint32_t maxCount)
    {
        if (m_archive.BeginReadField(id, false)) {
            return nullptr;
        }
        auto value = std::make_shared<T>();
        if (m_archive.Read(*value, id, maxCount)) {
            m_damaged = true;
            return nullptr;
        }
        m_apply.push_back([&target, value]() { target = std::move(*value); });
        return value;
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

bool HasTooLongTweenList(const CVordane::TweenListMap& lists)
{
    for (const auto& list : lists) {
        if (list.second.size() > CTextLayer::kMaxTweenInfos) {
            return true;
        }
    }
    return false;
}

// Whether the script's block is the one a save recorded, whose parameters are those a save keeps.
bool SameBlock(const CScriptBlock& script, const CScriptBlock& recorded)
{
    if (script.GetLine() != recorded.GetLine() || script.GetTagName() != recorded.GetTagName()) {
        return false;
    }
    auto kept = recorded.GetParams().begin();
    const auto keptEnd = recorded.GetParams().end();
    for (const auto& param : script.GetParams()) {
        if (!CScriptBlock::IsParameterName(param.first)) {
            continue;
        }
        if (kept == keptEnd || *kept != param) {
            return false;
        }
        ++kept;
    }
    return kept == keptEnd;
}

// The statuses a loaded position may resume: running, a click wait, a stop, and a timed wait
// that knows when it ends. The others wait for something the loaded game does not have.
bool IsResumableStatus(int32_t status, uint32_t waitUntil)
{
    return status == CVordane::STATUS_RUN || status == CVordane::STATUS_CLICK_WAIT || status == CVordane::STATUS_STOP
           || (status == CVordane::STATUS_WAIT && waitUntil != 0);
}

// What the replay charges for a layer record by the sizes it states: a colour layer's pixels
// (width x height x 4) and a node for each layer it makes. A layer of a picture, or of a size
// that only "$" gives, shows its size when it is made; one larger than any surface is never made.
uint64_t LayerBytes(const CScriptBlock& block)
{
    const std::string& tag = block.GetTagName();
    if (tag == "video" || (tag == "anime" && Param(block, "mode") == "init")) {
        return CVordaneLayer::kNodeBytes;
    }
    if (tag != "lyc") {
        return 0;
    }
    const auto stated = [&block](const char* name) {
        const auto found = block.GetParams().find(name);
        return found != block.GetParams().end() && !found->second.empty() && found->second[0] != '$';
    };
    if (!Param(block, "file").empty() || !stated("width") || !stated("height") || !stated("color")) {
        return CVordaneLayer::kNodeBytes;
    }
    const int32_t width = IntParam(block, "width");
    const int32_t height = IntParam(block, "height");
    const uint64_t pixels = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 4 : 0;
    return (pixels <= uint64_t(CSurface::MAX_BYTES) ? pixels : 0) + CVordaneLayer::kNodeBytes;
}

// All that layer records state, as LayerBytes counts each, and the largest copy an [lyedit] makes
// of a colour layer while the original still lives.
uint64_t StatedLayerBytes(const ISaveDataHost::BlockList& records)
{
    uint64_t bytes = 0;
    std::map<std::string, uint64_t> colours;
    for (const CScriptBlock* block : records) {
        const uint64_t made = LayerBytes(*block);
        bytes += made;
        if (block->GetTagName() == "lyc") {
            colours[Param(*block, "id")] = made - CVordaneLayer::kNodeBytes;
        }
    }
    uint64_t copy = 0;
    for (const CScriptBlock* block : records) {
        const auto colour = colours.find(Param(*block, "id"));
        if (block->GetTagName() == "lyedit" && colour != colours.end()) {
            copy = std::max(copy, colour->second);
        }
    }
    return bytes + copy;
}

// Whether every tween the list makes on a page of that many characters ends before it has run
// runningFrom ms: the longest waits the delay of the last character, then runs every pass.
bool EndBefore(const std::vector<CTextLayer::CTweenInfo>& tweens, int32_t characters, uint32_t runningFrom)
{
    for (const CTextLayer::CTweenInfo& info : tweens) {
        const uint64_t passes = info.yoyo < 0 ? UINT32_MAX : 1 + uint64_t(info.yoyo);
        const uint64_t longest = uint64_t(std::min<uint32_t>(info.delay, INT32_MAX)) * uint64_t(std::max(characters, 0)) +
                                 uint64_t(std::min<uint32_t>(info.time, INT32_MAX)) * passes;
        if (longest >= runningFrom) {
            return false;
        }
    }
    return true;
}

// The message layers named that a reset leaves the engine without ("" and "backlog" it has).
uint64_t NewMessageLayerBytes(const std::vector<std::string>& names)
{
    std::set<std::string> made(names.begin(), names.end());
    made.erase(std::string());
    made.erase("backlog");
    return CStage::kMessageLayerBytes * uint64_t(made.size());
}

} // namespace

CVordaneSaveHost::CVordaneSaveHost(CVordane& engine) : m_engine(engine) {}

CVordaneSaveHost::~CVordaneSaveHost() = default;

bool CVordaneSaveHost::MayReplay(RECORD_KIND kind, const std::string& tag)
{
    static const std::set<std::string> kPageTags = {"print", "rt",   "ruby",  "/ruby",    "link",
                                                    "/link", "font", "/font", "fontinit", "scein",
                                                    "sceout", "prohibit", "indent", "voice", "/voice"};
    static const std::set<std::string> kLayerTags = {
        "lyc",          "lyprop",        "lyedit",       "anime",         "video",
        "lytween",      "lyevent",       "setonclick",   "delonclick",    "setonrollover",
        "delonrollover", "setonrollout", "delonrollout", "setondragin",   "delondragin",
        "setondrag",    "delondrag",     "setondragout", "delondragout"};
    switch (kind) {
    case RECORD_PAGE:
        return kPageTags.count(tag) != 0;
    case RECORD_PAGE_START_PROHIBIT:
        return tag == "prohibit";
    case RECORD_PAGE_START_INDENT:
        return tag == "indent";
    case RECORD_LAYER:
        return kLayerTags.count(tag) != 0;
    case RECORD_SOUND_LOOP:
        return tag == "seplay" || tag == "sefadein";
    case RECORD_MUSIC_LOOP:
        return tag == "splay" || tag == "sfadein" || tag == "sxfade";
    }
    return false;
}

CVordaneVariables& CVordaneSaveHost::GetVariables()
{
    return *m_engine.m_variables;
}

ISaveDataHost::ReadMap& CVordaneSaveHost::GetAlreadyRead()
{
    return m_engine.m_alreadyRead;
}

namespace {

CVordane::HOOK EngineHook(ISaveDataHost::HOOK hook)
{
    return hook == ISaveDataHost::HOOK_ON_SAVE ? CVordane::HOOK_SAVE : CVordane::HOOK_LOAD;
}

} // namespace

std::string& CVordaneSaveHost::GetHookName(HOOK hook)
{
    return m_engine.HookName(EngineHook(hook));
}

bool CVordaneSaveHost::CallLuaFunction(HOOK hook, const std::string&, const std::map<std::string, std::string>& params,
                                       std::string& error)
{
    // The name is the hook's own (GetHookName), called with the marks of whoever named it.
    if (m_engine.CallHookFunction(EngineHook(hook), params)) {
        error = m_engine.GetLuaError();
        return true;
    }
    return false;
}

void CVordaneSaveHost::LogMessage(int32_t level, const std::string& text)
{
    m_engine.LogMessage(level, "%s", text.c_str());
}

void CVordaneSaveHost::LogError(const char* utf8Message, const std::string& detail)
{
    m_engine.LogMessage(1, "%s%s", m_engine.GameText(utf8Message).c_str(), detail.c_str());
}

// ---- Writing ---------------------------------------------------------------------------------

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
    CVordane::CCaret caret = engine.m_caret;
    caret.m_reserved = CScriptBlock();

    archive.Write(engine.m_autoModeAllowed, FIELD_AUTOMODE_ALLOWED);
    archive.Write(engine.m_autoMode, FIELD_AUTOMODE);
    archive.Write(engine.m_autoModeIcons, FIELD_AUTOMODE_ICONS);
    archive.Write(engine.m_skipAllowed, FIELD_SKIP_ALLOWED);
    archive.Write(engine.m_commandSkip, FIELD_COMMAND_SKIP);
    archive.Write(engine.m_controlSkip, FIELD_CONTROL_SKIP);
    archive.Write(CEmptyRecord(), FIELD_KEY_CONFIG);
    archive.Write(engine.m_macroFiles, FIELD_MACRO_FILES);
    archive.Write(engine.m_alreadyReadTracking, FIELD_ALREADY_READ_TRACKING);
    archive.Write(caret, FIELD_CARET);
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
    archive.Write(engine.m_messageLayerName, FIELD_MESSAGE_LAYER);
    archive.Write(engine.m_messageLayerStack, FIELD_MESSAGE_LAYER_STACK);
    archive.Write(engine.m_defaultFont, FIELD_DEFAULT_FONT);
    archive.Write(engine.m_inTweens, FIELD_IN_TWEENS);
    archive.Write(engine.m_outTweens, FIELD_OUT_TWEENS);
    archive.Write(engine.m_showTweens, FIELD_SHOW_TWEENS);
    archive.Write(engine.m_hideTweens, FIELD_HIDE_TWEENS);
    archive.Write(engine.m_hideAllowed, FIELD_HIDE_ALLOWED);
    archive.Write(engine.m_hideLayers, FIELD_HIDE_LAYERS);
    archive.Write(engine.m_backLogLayerName, FIELD_BACKLOG_LAYER);
    archive.Write(engine.m_backLogWrite, FIELD_BACKLOG_WRITE);
    archive.Write(engine.m_backLogIncludeFont, FIELD_BACKLOG_INCLUDE_FONT);
    archive.Write(engine.m_backLogAllowed, FIELD_BACKLOG_ALLOWED);
    archive.Write(engine.m_backLogHideLayers, FIELD_BACKLOG_HIDE_LAYERS);
    archive.Write(engine.m_backLogIcons, FIELD_BACKLOG_ICONS);
    archive.Write(engine.m_glyphInfos, FIELD_GLYPHS);
    archive.Write(engine.m_keyPushHandlers, FIELD_KEY_PUSH_HANDLERS);
    for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
        archive.Write(engine.m_engineEvents[event], EngineEventField(event));
    }
    for (int32_t hook = 0; hook < CVordane::HOOK_COUNT; ++hook) {
        archive.Write(engine.m_hookNames[hook], kHookFields[hook]);
    }
}

void CVordaneSaveHost::WriteEngineStateEnd(CSerializer& archive, bool withBackLog)
{
    CVordane& engine = m_engine;
    archive.Write(*engine.m_variables, FIELD_VARIABLES);
    std::vector<std::string> layered;
    if (engine.m_stage) {
        for (const auto& layer : engine.m_stage->m_messageLayers) {
            if (layer.second.attached) {
                layered.push_back(layer.first);
            }
        }
    }
    archive.Write(layered, FIELD_LAYERED_MESSAGE_LAYERS);
    // The automatic save at click waits leaves the back log out.
    if (withBackLog) {
        archive.Write(*engine.m_backLog, FIELD_BACKLOG);
    }
}

// ---- Reading ---------------------------------------------------------------------------------

bool CVordaneSaveHost::ReadEngineState(CSerializer& archive, const BlockList& recorded)
{
    return ReadEngineState(archive, recorded, true);
}

bool CVordaneSaveHost::CheckEngineState(CSerializer& archive, const BlockList& recorded)
{
    return ReadEngineState(archive, recorded, false);
}

bool CVordaneSaveHost::RefuseAtListBound(const CSerializer& archive, const char* const (&line)[2], std::size_t count,
                                         bool apply)
{
    if (apply) {
        m_engine.LogMessage(1, "%s%zu%s%s", m_engine.GameText(line[0]).c_str(), count,
                            m_engine.GameText(line[1]).c_str(), archive.GetSourceName().c_str());
        m_toldBoundRefusal = true;
    }
    return true;
}

bool CVordaneSaveHost::ReadEngineState(CSerializer& archive, const BlockList& recorded, bool apply)
{
    CVordane& engine = m_engine;
    m_toldBoundRefusal = false;
    CFieldReader reader(archive);
    reader.Field(FIELD_AUTOMODE_ALLOWED, engine.m_autoModeAllowed);
    reader.Field(FIELD_AUTOMODE, engine.m_autoMode);
    reader.Field(FIELD_AUTOMODE_ICONS, engine.m_autoModeIcons);
    reader.Field(FIELD_SKIP_ALLOWED, engine.m_skipAllowed);
    reader.Field(FIELD_COMMAND_SKIP, engine.m_commandSkip);
    reader.Field(FIELD_CONTROL_SKIP, engine.m_controlSkip);
    // A stranger's playthrough never holds more: a longer list is refused at its bound before any
    // name is built. The player's own slot holds what the game made.
    const bool stranger = engine.m_saveData->IsReadingStrangersSlot();
    uint32_t macroFiles = 0;
    if (stranger && !archive.ReadCountOf<std::vector<std::string>>(FIELD_MACRO_FILES, macroFiles) &&
        macroFiles > CVordane::kMaxMacroFiles) {
        return RefuseAtListBound(archive, kMacroFilesPastBound, CVordane::kMaxMacroFiles, apply);
    }
    if (stranger) {
        reader.Field(FIELD_MACRO_FILES, engine.m_macroFiles, static_cast<uint32_t>(CVordane::kMaxMacroFiles));
    } else {
        reader.Field(FIELD_MACRO_FILES, engine.m_macroFiles);
    }
    reader.Field(FIELD_ALREADY_READ_TRACKING, engine.m_alreadyReadTracking);
    const std::shared_ptr<CVordane::CCaret> caret = reader.Field(FIELD_CARET, engine.m_caret);
    // The engine never holds more calls than this: a deeper stack is damage, and each position
    // would cost far more memory than the bytes that save it.
    const std::shared_ptr<std::deque<CVordane::CCaret>> callStack =
        reader.Field(FIELD_CALL_STACK, engine.m_callStack, static_cast<uint32_t>(CVordane::kMaxCallDepth));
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
    reader.Field(FIELD_MESSAGE_LAYER, engine.m_messageLayerName);
    reader.Field(FIELD_MESSAGE_LAYER_STACK, engine.m_messageLayerStack);
    reader.Field(FIELD_DEFAULT_FONT, engine.m_defaultFont);
    const std::shared_ptr<CVordane::TweenListMap> tweenLists[] = {
        reader.Field(FIELD_IN_TWEENS, engine.m_inTweens), reader.Field(FIELD_OUT_TWEENS, engine.m_outTweens),
        reader.Field(FIELD_SHOW_TWEENS, engine.m_showTweens), reader.Field(FIELD_HIDE_TWEENS, engine.m_hideTweens)};
    reader.Field(FIELD_HIDE_ALLOWED, engine.m_hideAllowed);
    reader.Field(FIELD_HIDE_LAYERS, engine.m_hideLayers);
    reader.Field(FIELD_BACKLOG_LAYER, engine.m_backLogLayerName);
    reader.Field(FIELD_BACKLOG_WRITE, engine.m_backLogWrite);
    reader.Field(FIELD_BACKLOG_INCLUDE_FONT, engine.m_backLogIncludeFont);
    reader.Field(FIELD_BACKLOG_ALLOWED, engine.m_backLogAllowed);
    reader.Field(FIELD_BACKLOG_HIDE_LAYERS, engine.m_backLogHideLayers);
    reader.Field(FIELD_BACKLOG_ICONS, engine.m_backLogIcons);
    reader.Field(FIELD_GLYPHS, engine.m_glyphInfos);
    const auto keyPushHandlers = reader.Field(FIELD_KEY_PUSH_HANDLERS, engine.m_keyPushHandlers);
    std::vector<std::shared_ptr<CScriptBlock>> engineEvents;
    for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
        engineEvents.push_back(reader.Field(EngineEventField(event), engine.m_engineEvents[event]));
    }
    for (int32_t hook = 0; hook < CVordane::HOOK_COUNT; ++hook) {
        reader.Field(kHookFields[hook], engine.m_hookNames[hook]);
    }
    std::vector<std::string> layered;
    reader.Field(FIELD_LAYERED_MESSAGE_LAYERS, layered);

    // The slot's variables go to a store of their own; the global and system data are read
    // into it after this.
    auto variables = std::make_shared<CVordaneVariables>();
    variables->SetCharsetKind(engine.m_charset);
    variables->AddQuoteChar('\'');
    if (!archive.BeginReadField(FIELD_VARIABLES, false) && archive.Read(*variables, FIELD_VARIABLES)) {
        return true;
    }
    // The back log is read aside as well; a slot without one starts with none.
    CBackLog backLog(*engine.m_backLogHost, nullptr);
    backLog.SetBoundTweenLists(stranger);
    if (!archive.BeginReadField(FIELD_BACKLOG, false)
        && (archive.Read(backLog, FIELD_BACKLOG) || backLog.IsLoadDamaged())) {
        return backLog.IsLoadPastTweenBound()
            ? RefuseAtListBound(archive, kTweensPastBound, CTextLayer::kMaxTweenInfos, apply)
            : true;
    }
    // Damage inside a record (the variables', a position's) is known only to the archive.
    if (reader.IsDamaged() || archive.IsDamaged()) {
        return true;
    }
    // A stranger's playthrough never keeps a longer list of character tweens
    // (CTextLayer::kMaxTweenInfos).
    for (const auto& lists : tweenLists) {
        if (stranger && lists && HasTooLongTweenList(*lists)) {
            return RefuseAtListBound(archive, kTweensPastBound, CTextLayer::kMaxTweenInfos, apply);
        }
    }
    // Every block of the slot, the save data's records with the engine's own, is checked here.
    BlockList blocks = recorded;
    std::vector<const CVordane::CCaret*> carets;
    if (caret) {
        carets.push_back(caret.get());
    }
    if (callStack) {
        for (const CVordane::CCaret& stacked : *callStack) {
            carets.push_back(&stacked);
        }
    }
    for (const CVordane::CCaret* position : carets) {
        blocks.push_back(&position->m_reserved);
        for (const CScriptBlock& queued : position->m_queue) {
            blocks.push_back(&queued);
        }
    }
    if (keyPushHandlers) {
        for (const auto& handler : *keyPushHandlers) {
            blocks.push_back(&handler.second);
        }
    }
    for (const std::shared_ptr<CScriptBlock>& event : engineEvents) {
        if (event) {
            blocks.push_back(event.get());
        }
    }
    for (const CBackLog::TagList& page : backLog.GetTagLists()) {
        for (const CScriptBlock& block : page) {
            blocks.push_back(&block);
        }
    }
    if (CSaveData::HoldsMalformedBlock(blocks)) {
        return true;
    }
    // A slot whose position stands in a script outside the game is not loaded at all.
    std::vector<const CVordane::CCaret*> positions;
    if (caret) {
        positions.push_back(caret.get());
    }
    if (callStack) {
        for (const CVordane::CCaret& stacked : *callStack) {
            positions.push_back(&stacked);
        }
    }
    for (const CVordane::CCaret* position : positions) {
        if (!IsGameScriptName(position->m_file)) {
            LogError(kScriptNameRefused, position->m_file);
            return true;
        }
    }
    if (!apply) {
        return false;
    }
    // The back log's pages are handed to the scenario's queries like the page records.
    backLog.DropTags([this](const CScriptBlock& block) { return !MayKeepRecord(RECORD_PAGE, block); });

    // What the game had named as its hooks when the load began, before the reset clears them, and
    // its automatic save, which the slot may only lower.
    const CVordane::HookNaming hooksAtLoad = engine.GetHookNaming();
    const CModesAtLoad modesAtLoad{engine.m_autoSaveMode, engine.m_debugMode, engine.m_debugLevel};
    // The reset's own result does not matter: the loaded position names the script to run. A
    // stranger's slot loaded in a stranger's playthrough goes on playing on the same copy of the
    // player's data; the player's own slot ends the playthrough, and the player's data come back
    // from their files.
    CGuestPlay& guest = engine.Guest();
    CGuestPlay::Copy copy = guest.End();
    engine.Boot();
    if (stranger) {
        guest.Begin(std::move(copy));
    }
    m_layeredMessageLayers.clear();
    reader.Apply();
    m_layeredMessageLayers = std::move(layered);
    engine.SetVariables(std::move(variables));
    engine.m_backLog = std::make_shared<CBackLog>(*engine.m_backLogHost,
                                                  engine.m_stage ? engine.m_stage->m_currentMessageLayer : nullptr);
    engine.m_backLog->SetCharset(engine.m_charset);
    engine.m_backLog->TakeContents(backLog);
    // In a stranger's slot, a hook the slot changed runs as a save file's blocks do; one it left
    // as the game had named it stays the game's.
    if (stranger) {
        engine.MarkHooksFromSaveFile(hooksAtLoad);
    }
    CheckLoadedState(modesAtLoad);
    return false;
}

void CVordaneSaveHost::CheckLoadedState(const CModesAtLoad& atLoad)
{
    CVordane& engine = m_engine;
    const auto checkPosition = [this](CVordane::CCaret& caret) {
        if (!IsResumableStatus(caret.m_status, caret.m_waitUntil)) {
            if (caret.m_status != CVordane::STATUS_WAIT) {
                LogError(kStatusRefused, std::to_string(caret.m_status));
            }
            caret.m_status = CVordane::STATUS_RUN;
            caret.m_waitUntil = 0;
        }
        if (!IsResumableStatus(caret.m_previousStatus, caret.m_waitUntil)) {
            caret.m_previousStatus = CVordane::STATUS_RUN;
        }
    };
    checkPosition(engine.m_caret);
    for (CVordane::CCaret& caret : engine.m_callStack) {
        checkPosition(caret);
    }
    // Whether a loaded call was left by a jump is not kept: past the bound, the loaded calls
    // give way to new ones before any the game makes from here on.
    engine.m_leftCalls = engine.m_callStack.size();
    // The log is the game's to switch on (system.ini): a slot may quieten it, never turn it on
    // or up in a game shipped without it. Nor may it turn on the automatic save: a game that never
    // saves on its own would write "autosave.dat" at every click wait.
    // Judged against the modes the game had when the load began, not those it started with: a
    // game that turned its log off keeps it off. The player's own slot brings back the modes it
    // was saved with.
    if (engine.Guest().MayOnlyLower()) {
        engine.m_debugMode = CSavedBlockRun::LoweredDebugMode(engine.m_debugMode, atLoad.debugMode);
        engine.m_debugLevel = CSavedBlockRun::LoweredDebugLevel(engine.m_debugLevel, atLoad.debugLevel);
        engine.m_autoSaveMode = CSavedBlockRun::LoweredAutoSaveMode(engine.m_autoSaveMode, atLoad.autoSaveMode);
    }
    std::vector<std::string> macroFiles;
    for (const std::string& file : engine.m_macroFiles) {
        if (!IsGameScriptName(file)) {
            LogError(kScriptNameRefused, file);
        } else {
            macroFiles.push_back(file);
        }
    }
    engine.m_macroFiles.swap(macroFiles);
    engine.m_macroFilesChanged = true;
    if (!IsGameScriptName(engine.m_rclickFile)) {
        LogError(kScriptNameRefused, engine.m_rclickFile);
        engine.m_rclickFile = "rclick.iet";
    }
    for (auto handler = engine.m_keyPushHandlers.begin(); handler != engine.m_keyPushHandlers.end();) {
        if (handler->first < 0 || handler->first > 255) {
            LogError(kKeyRefused, std::to_string(handler->first));
            handler = engine.m_keyPushHandlers.erase(handler);
        } else {
            ++handler;
        }
    }
}

void CVordaneSaveHost::RestoreLoadedState()
{
    CVordane& engine = m_engine;
    engine.SetSystemVariables();
    for (CVordane::CCaret& caret : engine.m_callStack) {
        engine.LoadScript(caret.m_file);
        engine.ReportRefusedScript(nullptr);
    }
    engine.LoadScript(engine.m_caret.m_file);
    engine.ReportRefusedScript(nullptr);
    RepairCallStack();
    // The replay runs in the loading status: no automatic save, and the replayed tags record
    // nothing again. What it makes is the save's, charged as its blocks are.
    engine.SetStatus(CVordane::STATUS_LOADING);
    if (engine.IsStrangersPlaythrough()) {
        engine.GetSavedBlockRun().RunChargedWithoutBlock([this]() { ReplayScreen(); });
    } else {
        ReplayScreen();
    }
    engine.LeaveWait();
    // The loaded game starts with the modes off; whether they are allowed came with the slot.
    engine.SetAutoMode(false, false);
    engine.SetCommandSkip(false, false);
    engine.SetControlSkip(false, false);
}

ISaveDataHost::STATED_SIZE CVordaneSaveHost::JudgeStatedSize(CSerializer& archive, const BlockList& layerRecords)
{
    // The player's own slot holds what the game showed.
    if (!m_engine.m_saveData->IsReadingStrangersSlot()) {
        return STATED_FITS;
    }
    std::vector<std::string> layered;
    if (!archive.BeginReadField(FIELD_LAYERED_MESSAGE_LAYERS, false) &&
        archive.Read(layered, FIELD_LAYERED_MESSAGE_LAYERS)) {
        return STATED_DAMAGED;
    }
    // Both parts are far below 2^63: a slot holds less than 2^24 names and blocks.
    const uint64_t stated = NewMessageLayerBytes(layered) + StatedLayerBytes(layerRecords);
    return stated > m_engine.GetSaveBudget().GetBound() ? STATED_TOO_LARGE : STATED_FITS;
}

void CVordaneSaveHost::ReportStatedTooLarge()
{
    m_engine.LogMessage(1, "%s", m_engine.GetSavedBlockRun().MemoryBoundLine().c_str());
}

bool CVordaneSaveHost::MayKeepRecord(RECORD_KIND kind, const CScriptBlock& block)
{
    // An empty block (a sound played once) replays as nothing.
    if (block.GetTagName().empty()) {
        return true;
    }
    if (!MayReplay(kind, block.GetTagName())) {
        m_engine.LogScriptMessage(1, block, "[%s] %s", block.GetTagName().c_str(), m_engine.GameText(kTagRefused).c_str());
        return false;
    }
    // Kept blocks stay marked as read from the slot, and are checked again after their "$"
    // parameters are evaluated when they run. The player's own slot keeps all it recorded.
    return !m_engine.m_saveData->IsReadingStrangersSlot() || !m_engine.GetSavedBlockRun().RefusesSavedBlock(block);
}

void CVordaneSaveHost::Replay(const CScriptBlock& block)
{
    if (!block.GetTagName().empty()) {
        m_engine.ExecuteTag(block, true);
    }
}

void CVordaneSaveHost::ReplayScreen()
{
    CVordane& engine = m_engine;
    CSaveData& records = *engine.m_saveData;
    const std::shared_ptr<CStage> stage = engine.m_stage;
    // Makes the message layer current; false when it would be new and is past the bound, and then
    // what belongs to it is not replayed. Without a stage there is nothing to make.
    const auto madeCurrent = [&stage](const std::string& name) {
        return !stage || !stage->ChangeMessageLayer(name, 0);
    };
    for (const std::string& name : m_layeredMessageLayers) {
        if (stage) {
            stage->ChangeMessageLayer(name, 1);
        }
    }
    // The layer records in the order play made them, so that an edit finds its source as play
    // had it; records changed from outside that order come back layer by layer in name order.
    std::vector<CSaveData::CReplayedRecord> layers;
    if (records.ListReplay(layers)) {
        for (const auto& layer : records.GetLayerRecords()) {
            for (const CScriptBlock& block : layer.second) {
                CSaveData::CReplayedRecord record;
                record.block = block;
                layers.push_back(std::move(record));
            }
        }
    }
    // What the tree's layer records state was counted before the slot was read (JudgeStatedSize):
    // that part stays reserved while the pages take theirs, so a slot that passed gets its layers.
    BlockList layerBlocks;
    for (const CSaveData::CReplayedRecord& record : layers) {
        if (record.gone == CSaveData::CReplayedRecord::kInTree) {
            layerBlocks.push_back(&record.block);
        }
    }
    uint64_t reservedBytes = StatedLayerBytes(layerBlocks);
    CMemoryBudget::Charge reserved;
    CMemoryBudget::ChargeInForce(reservedBytes, reserved);

    // Every message layer starts its page in the fonts it had when the page began.
    engine.m_fontStacks = records.GetPageStartFonts();
    for (const auto& stack : engine.m_fontStacks) {
        if (stack.second.empty() || !madeCurrent(stack.first)) {
            continue;
        }
        if (stage && stage->m_currentMessageLayer) {
            stage->m_currentMessageLayer->GetProperty() = stack.second.back();
        }
    }
    for (const auto& entry : CSaveData::BlockMap(records.GetPageStartProhibit())) {
        if (madeCurrent(entry.first)) {
            Replay(entry.second);
        }
    }
    for (const auto& entry : CSaveData::BlockMap(records.GetPageStartIndent())) {
        if (madeCurrent(entry.first)) {
            Replay(entry.second);
        }
    }

    // The pages, each as play left it, then coming into view with its show tweens.
    const std::string current = engine.m_messageLayerName;
    const CSaveData::TweenStartMap starts = records.GetPageTweenStarts();
    const CSaveData::TweenRunMap runs = records.GetPageTweenRuns();
    for (const auto& page : CSaveData::BlockListMap(records.GetPageTags())) {
        if (!madeCurrent(page.first)) {
            continue;
        }
        engine.m_messageLayerName = page.first;
        const auto pageStarts = starts.find(page.first);
        const auto pageRuns = runs.find(page.first);
        ReplayPage(page.first, page.second, pageStarts != starts.end() ? pageStarts->second : CSaveData::TweenStarts(),
                   pageRuns != runs.end() ? pageRuns->second : std::vector<uint32_t>());
    }
    madeCurrent(current);
    engine.m_messageLayerName = current;
    engine.SetEngineVariable("s.current_message_layer", current);

    // Every layer exists before any property, event or tween of any layer is applied (a container
    // made by a child's [lyc] among them). Each takes its part of the reservation as it is made;
    // the edits and nodes that follow, the rest.
    for (const CScriptBlock* block : layerBlocks) {
        if (block->GetTagName() == "lyc") {
            reservedBytes -= std::min(reservedBytes, LayerBytes(*block));
            CMemoryBudget::ChargeInForce(reservedBytes, reserved);
            Replay(*block);
        }
    }
    reserved.reset();
    ReplayLayerRecords(layers);

    // What the replay built on the edited page is the screen that was saved: it is shown now,
    // not only at the loaded script's next flip or transition. A transition that follows the
    // load needs it on the edited page, or it would fade between two equal pages.
    if (stage && stage->m_rootLayer && !engine.m_loadRevealedByTransition) {
        stage->m_rootLayer->Flip();
    }

    // The glyphs wait hidden for the next click wait.
    if (stage && stage->m_rootLayer) {
        for (const auto& glyph : engine.m_glyphInfos) {
            for (const std::string* name : {&glyph.second.m_glyphLayer, &glyph.second.m_pageEndGlyphLayer}) {
                if (name->empty()) {
                    continue;
                }
                if (const std::shared_ptr<CLayerSet> node = stage->m_rootLayer->FindChild(*name)) {
                    node->SetVisible(false);
                }
            }
        }
    }

    if (records.IsMusicLoop()) {
        Replay(records.GetMusicLoopTag());
    }
    for (const auto& loop : CSaveData::BlockMap(records.GetSoundLoops())) {
        Replay(loop.second);
    }
}

void CVordaneSaveHost::ReplayLayerRecords(const std::vector<CSaveData::CReplayedRecord>& records)
{
    CVordane& engine = m_engine;
    const std::shared_ptr<CStage> stage = engine.m_stage;
    constexpr int32_t kInTree = CSaveData::CReplayedRecord::kInTree;
    // Each gone layer lives from its first record to the last that reads it, as play had it.
    std::vector<std::size_t> lastUse;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const int32_t gone : {records[i].gone, records[i].source}) {
            if (gone != kInTree) {
                lastUse.resize(std::max(lastUse.size(), static_cast<std::size_t>(gone) + 1), 0);
                lastUse[static_cast<std::size_t>(gone)] = i;
            }
        }
    }
    std::vector<std::shared_ptr<CVordaneLayer>> goneRoots(lastUse.size());
    std::vector<char> refused(lastUse.size(), 0);
    // What the edits copy is theirs for the replay alone.
    struct CCopiesForTheReplay {
        CVordane& engine;
        ~CCopiesForTheReplay() { engine.m_replayedCopies.clear(); }
    } copies{engine};
    engine.m_replayedCopies.clear();
    // A gone layer's records run against a tree of its own, put in the stage's place for the one
    // block; what they make is charged as the tree's layers are, and never shown.
    struct CTreeInPlace {
        CStage* stage;
        std::shared_ptr<CVordaneLayer> tree;
        ~CTreeInPlace()
        {
            if (stage != nullptr) {
                std::swap(stage->m_rootLayer, tree);
            }
        }
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CSaveData::CReplayedRecord& record = records[i];
        if (record.gone == kInTree && record.block.GetTagName() == "lyc") {
            continue;
        }
        const bool hasTree = stage && stage->m_rootLayer && stage->m_surfaceCache;
        engine.m_replayedSource = CVordane::CReplayedSource();
        if (hasTree && (record.gone != kInTree || record.source != kInTree)) {
            const std::string source = Param(record.block, "src");
            const std::shared_ptr<CVordaneLayer>& from =
                record.source == kInTree ? stage->m_rootLayer : goneRoots[static_cast<std::size_t>(record.source)];
            engine.m_replayedSource.set = true;
            engine.m_replayedSource.node = from ? from->FindChild(source) : nullptr;
        }
        {
            CTreeInPlace inPlace{nullptr, nullptr};
            if (hasTree && record.gone != kInTree) {
                std::shared_ptr<CVordaneLayer>& tree = goneRoots[static_cast<std::size_t>(record.gone)];
                // A tree of its own is a node like any other; past the bound the gone layer is not
                // made at all, and what read it draws nothing.
                if (!tree && refused[static_cast<std::size_t>(record.gone)] == 0) {
                    tree = std::make_shared<CVordaneLayer>(stage->m_surfaceCache);
                    if (tree->ChargeNode()) {
                        tree.reset();
                        refused[static_cast<std::size_t>(record.gone)] = 1;
                    }
                }
                if (tree) {
                    inPlace.stage = stage.get();
                    inPlace.tree = tree;
                    std::swap(stage->m_rootLayer, inPlace.tree);
                }
            }
            if (record.gone == kInTree || inPlace.stage != nullptr) {
                Replay(record.block);
            }
        }
        engine.m_replayedSource = CVordane::CReplayedSource();
        for (const int32_t gone : {record.gone, record.source}) {
            if (gone != kInTree && lastUse[static_cast<std::size_t>(gone)] == i) {
                goneRoots[static_cast<std::size_t>(gone)].reset();
            }
        }
    }
}

void CVordaneSaveHost::ReplayPage(const std::string& name, const std::vector<CScriptBlock>& blocks,
                                  const CSaveData::TweenStarts& starts, const std::vector<uint32_t>& runs)
{
    CVordane& engine = m_engine;
    CLinkableTextLayer* layer = engine.m_stage ? engine.m_stage->m_currentMessageLayer.get() : nullptr;
    // The tweens are started again where play started them, by the same steps, and run out before
    // the next text is laid out, as the text of a wait had been read before the next came: the
    // page is left where play left it, however the tweens of a list add up. The show and hide
    // tweens of the whole page run until then, or on as the page comes into view.
    enum START { NO_START, TEXT_IN, PAGE_SHOWN, PAGE_HIDDEN };
    START last = NO_START;
    bool running = false;
    const auto runOut = [&layer, &running]() {
        if (running && layer != nullptr) {
            layer->FinishTweens();
        }
        running = false;
    };
    // Besides its tweens (each charged as it is made), a start lays the page out again and walks
    // it: in a stranger's playthrough that is charged by the page's characters. TRUE when refused.
    const auto walk = [&layer]() {
        const uint64_t walked = uint64_t(std::max(layer->GetPrintedCount(), 0)) + 1;
        return CWorkBudget::IsAnyInForce() && CWorkBudget::ChargeInForce(CWorkBudget::kCharacterUnits * walked);
    };
    // The text of a wait that a later layout laid out anew while some of its tweens still ran:
    // they went on writing over that layout, the others had left their values to it.
    struct CStillRunning {
        const std::vector<CTextLayer::CTweenInfo>* tweens;
        int32_t first;
        int32_t end;
        uint32_t runningFrom;
    };
    std::vector<CStillRunning> stillRunning;
    const auto start = [&](START kind, const std::vector<CTextLayer::CTweenInfo>& tweens, uint32_t ran) {
        runOut();
        if (layer == nullptr || walk()) {
            return;
        }
        last = kind;
        if (kind == TEXT_IN) {
            // The text of a wait comes in whole: its tweens are run out without being made.
            const int32_t first = layer->GetTweenStart();
            layer->SettleTweens(tweens, true);
            if (ran != 0 && ran != CSaveData::kTweensFinished && !EndBefore(tweens, layer->GetPrintedCount(), ran)) {
                stillRunning.push_back(CStillRunning{&tweens, first, layer->GetTweenStart(), ran});
            }
            return;
        }
        // The whole page is put back in place: every tween of the page has been finished.
        stillRunning.clear();
        layer->ResetTweens();
        layer->StartTweens(tweens, false);
        running = true;
    };
    const std::vector<CTextLayer::CTweenInfo> atOnce;
    const auto recorded = [&](std::size_t index) {
        const uint32_t kind = starts[index].second;
        if (kind == CSaveData::TWEEN_START_SHOW) {
            start(PAGE_SHOWN, engine.m_showTweens[name], 0);
        } else {
            start(TEXT_IN, kind == CSaveData::TWEEN_START_IN ? engine.m_inTweens[name] : atOnce,
                  index < runs.size() ? runs[index] : 0);
        }
    };
    std::size_t next = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        while (next < starts.size() && starts[next].first <= i) {
            recorded(next++);
        }
        const std::string& tag = blocks[i].GetTagName();
        if (tag == "scein") {
            start(PAGE_SHOWN, engine.m_showTweens[name], 0);
            continue;
        }
        if (tag == "sceout") {
            start(PAGE_HIDDEN, engine.m_hideTweens[name], 0);
            continue;
        }
        Replay(blocks[i]);
        // The block laid text that the page lays out anew, over what the tweens had left.
        if (layer != nullptr && !layer->IsLaidOut()) {
            runOut();
        }
    }
    while (next < starts.size()) {
        recorded(next++);
    }
    if (layer == nullptr) {
        return;
    }
    // The page as its last layout left it, with what the tweens still running then wrote over it.
    if (!stillRunning.empty()) {
        layer->Layout();
        for (const CStillRunning& text : stillRunning) {
            if (walk()) {
                break;
            }
            layer->SettleRunningTweens(*text.tweens, text.first, text.end, text.runningFrom);
        }
    }
    // A page that ended hidden stays hidden; one whose show tweens are still to run comes into
    // view with them; any other with the show tweens started over it as it stands.
    if (last == PAGE_HIDDEN) {
        runOut();
        return;
    }
    if (last == PAGE_SHOWN && running) {
        return;
    }
    runOut();
    layer->StartTweens(engine.m_showTweens[name], false);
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
            engine.LogMessage(1, "%s file:%s index:%d->%u", engine.GameText("ロードデータを自己修復しました").c_str(),
                              caret.m_file.c_str(), caret.m_index, static_cast<uint32_t>(found));
            caret.m_index = static_cast<int32_t>(found);
        } else {
            engine.LogMessage(1, "%s file:%s index:%d", engine.GameText("ロードデータの自己修復に失敗しました").c_str(),
                              caret.m_file.c_str(), caret.m_index);
        }
    }
}

} // namespace vordane
