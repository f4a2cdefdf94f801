// The layer and engine event tags of CVordane: [lyevent], the seton... and delon... tags, and
// OnEvent, where every bound handler (layer mouse events, sound ends, tween ends) arrives.
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// The names of the layer mouse events, by ILayer::EVENT_TYPE.
const char* const kLayerEvents[ILayer::EVENT_COUNT] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};

// The names of the engine's own events, by CVordane::ENGINE_EVENT.
const char* const kEngineEvents[CVordane::EVENT_COUNT] = {
    "automodein", "automodeout", "commandskipin", "commandskipout", "controlskipin", "controlskipout",
    "hidein",     "hideout",     "backlogin",     "backlogout",     "dirchg",
};

// The layer event of a name, or -1.
int32_t LayerEventKind(const std::string& name)
{
    for (int32_t kind = 0; kind < ILayer::EVENT_COUNT; ++kind) {
        if (name == kLayerEvents[kind]) {
            return kind;
        }
    }
    return -1;
}

int32_t EngineEventIndex(const std::string& name)
{
    for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
        if (name == kEngineEvents[event]) {
            return event;
        }
    }
    return -1;
}

// Clicks and rollovers block the layers below unless asked not to; the other events never do.
bool IsPenetrating(int32_t kind, const CScriptBlock& block)
{
    if (kind == ILayer::EVENT_CLICK || kind == ILayer::EVENT_ROLLOVER) {
        return IsParamOn(block, "penetration");
    }
    return true;
}

// The node at the block's "id" on the edited page, or null.
std::shared_ptr<CLayerSet> FindEventLayer(const std::shared_ptr<CStage>& stage, const CScriptBlock& block)
{
    if (!stage || !stage->m_rootLayer) {
        return nullptr;
    }
    return stage->m_rootLayer->FindChild(Param(block, "id"));
}

// The one copy of its block that a bound handler keeps, however often the handler is copied, and
// what that copy is charged.
struct SBoundBlock {
    CScriptBlock block;
    CKeptCharge charge;
};

} // namespace

int32_t CVordane::EffectChannelSound(const std::string& channel) const
{
    const auto found = m_effectChannels.find(channel);
    return found != m_effectChannels.end() ? found->second : 0;
}

std::function<void()> CVordane::BindEvent(ILayer::EVENT_TYPE kind, bool penetration, const CScriptBlock& block,
                                          CKeptCharge charge)
{
    const std::weak_ptr<int> alive = m_alive;
    auto bound = std::make_shared<const SBoundBlock>(SBoundBlock{block, std::move(charge)});
    return [this, alive, kind, penetration, bound]() {
        if (!alive.expired()) {
            // The handler, and this function object with it, may go while the event runs.
            const std::shared_ptr<const SBoundBlock> event = bound;
            OnEvent(kind, penetration, event->block);
        }
    };
}

void CVordane::OnEvent(ILayer::EVENT_TYPE kind, bool penetration, const CScriptBlock& block)
{
    if (!penetration) {
        bool* taken = kind == ILayer::EVENT_CLICK ? &m_clickTaken
                      : kind == ILayer::EVENT_ROLLOVER ? &m_rolloverTaken
                                                       : nullptr;
        if (taken != nullptr) {
            if (*taken) {
                return;
            }
            *taken = true;
        }
    }
    // A copy: the handler holding the block may be replaced or deleted by what the block runs.
    const CScriptBlock event = block;
    switch (m_caret.GetStatus()) {
    case STATUS_RUN:
    case STATUS_CLICK_WAIT:
    case STATUS_STOP:
    case STATUS_WAIT:
        RunEventBlock(event);
        break;
    default:
        m_pendingEvents.push_back(event);
        break;
    }
}

void CVordane::TagLyEvent(CScriptBlock& block, bool replay)
{
    const std::shared_ptr<CLayerSet> node = FindEventLayer(m_stage, block);
    if (!node) {
        return;
    }
    const std::string type = Param(block, "type");
    const int32_t kind = LayerEventKind(type);
    if (kind < 0) {
        return;
    }
    const std::string id = Param(block, "id");
    const std::string mode = Param(block, "mode");
    const ILayer::EVENT_TYPE event = static_cast<ILayer::EVENT_TYPE>(kind);
    if (mode == "init") {
        // The record and the handler's copy of a save's block are charged before either is made.
        CKeptCharge record;
        CKeptCharge handler;
        if ((!replay && CSaveData::ChargeRecord(block, record)) || CSaveData::ChargeCopy(block, handler)) {
            return;
        }
        node->SetEventHandler(kind, BindEvent(event, IsPenetrating(kind, block), block, std::move(handler)));
        if (node->GetKind() == CLayerSet::KIND_IMAGE_LAYER) {
            node->SetEventEnabled(kind, true);
        }
        if (!replay) {
            m_saveData->RemoveLayerRecords(id, "lyevent", {{"type", type}}, true);
            m_saveData->AppendLayerRecord(id, block, std::move(record));
        }
    } else if (mode == "reset") {
        node->SetEventHandler(kind, ILayer::EventHandler());
        if (node->GetKind() == CLayerSet::KIND_IMAGE_LAYER) {
            node->SetEventEnabled(kind, true);
        }
        if (!replay) {
            m_saveData->RemoveLayerRecords(id, "lyevent", {{"type", type}}, true);
        }
    } else if (mode == "enable") {
        node->SetEventEnabled(kind, true);
        if (!replay) {
            m_saveData->RemoveLayerRecords(id, "lyevent", {{"mode", "disable"}, {"type", type}}, true);
        }
    } else if (mode == "disable") {
        if (!replay && m_saveData->RecordLayerBlock(block, {"mode", "type"}, true, true)) {
            return;
        }
        node->SetEventEnabled(kind, false);
    }
}

void CVordane::TagSetOnClick(CScriptBlock& block, bool replay)
{
    // A label is looked for in the script that registered it, wherever the event fires.
    if (!HasParam(block, "file") && HasParam(block, "label")) {
        block.GetParams()["file"] = m_caret.m_file;
    }
    const std::string& tag = block.GetTagName();
    const std::string name = tag.compare(0, 5, "seton") == 0 ? tag.substr(5) : std::string();
    const int32_t kind = LayerEventKind(name);
    if (kind >= 0) {
        const std::shared_ptr<CLayerSet> node = FindEventLayer(m_stage, block);
        if (!node) {
            return;
        }
        // The record and the handler's copy of a save's block are charged before either is made.
        CKeptCharge record;
        CKeptCharge handler;
        if ((!replay && CSaveData::ChargeRecord(block, record)) || CSaveData::ChargeCopy(block, handler)) {
            return;
        }
        const ILayer::EVENT_TYPE event = static_cast<ILayer::EVENT_TYPE>(kind);
        node->SetEventHandler(kind, BindEvent(event, IsPenetrating(kind, block), block, std::move(handler)));
        if (!replay) {
            m_saveData->AppendLayerRecord(Param(block, "id"), block, std::move(record));
        }
        return;
    }
    if (name == "push") {
        // A save writes the handlers: the one a save's block sets holds its charge until it goes.
        // The charge is taken in place of the one the key's handler held, which a refusal leaves.
        const int32_t key = IntParam(block, "key");
        CKeptCharge& charge = m_keyPushCharges[key];
        const bool refused = CSaveData::ChargeRecord(block, charge);
        if (!charge.IsHeld()) {
            m_keyPushCharges.erase(key);
        }
        if (refused) {
            return;
        }
        m_keyPushHandlers[key] = block;
        return;
    }
    if (name == "soundfinish") {
        // The handler stays with the sound that plays now; a later sound of the channel has none.
        CKeptCharge charge;
        if (CSaveData::ChargeCopy(block, charge)) {
            return;
        }
        const ILayer::EventHandler handler = BindEvent(ILayer::EVENT_CLICK, true, block, std::move(charge));
        if (!HasParam(block, "id")) {
            m_musicManager->SetFinishHandler(m_musicSoundId, handler);
        } else if (const int32_t sound = EffectChannelSound(Param(block, "id"))) {
            m_effectManager->SetFinishHandler(sound, handler);
        }
        return;
    }
    const int32_t event = EngineEventIndex(name);
    if (event >= 0) {
        // The charge is taken in place of the one the event held, which a refusal leaves.
        if (CSaveData::ChargeRecord(block, m_engineEventCharges[event])) {
            return;
        }
        m_engineEvents[event] = block;
    }
}

void CVordane::TagDelOnClick(CScriptBlock& block, bool replay)
{
    const std::string& tag = block.GetTagName();
    const std::string name = tag.compare(0, 5, "delon") == 0 ? tag.substr(5) : std::string();
    const int32_t kind = LayerEventKind(name);
    if (kind >= 0) {
        const std::shared_ptr<CLayerSet> node = FindEventLayer(m_stage, block);
        if (!node) {
            return;
        }
        CKeptCharge record;
        if (!replay && CSaveData::ChargeRecord(block, record)) {
            return;
        }
        node->SetEventHandler(kind, ILayer::EventHandler());
        // Recorded after the seton block, so a loaded save sets and clears in the same order.
        if (!replay) {
            m_saveData->AppendLayerRecord(Param(block, "id"), block, std::move(record));
        }
        return;
    }
    if (name == "push") {
        m_keyPushHandlers.erase(IntParam(block, "key"));
        m_keyPushCharges.erase(IntParam(block, "key"));
        return;
    }
    if (name == "soundfinish") {
        if (!HasParam(block, "id")) {
            m_musicManager->ClearFinishHandler(m_musicSoundId);
        } else if (const int32_t sound = EffectChannelSound(Param(block, "id"))) {
            m_effectManager->ClearFinishHandler(sound);
        }
        return;
    }
    const int32_t event = EngineEventIndex(name);
    if (event >= 0) {
        m_engineEvents[event] = CScriptBlock();
        m_engineEventCharges[event].Release();
    }
}

} // namespace vordane
