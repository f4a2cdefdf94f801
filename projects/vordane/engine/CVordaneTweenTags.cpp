// The tween tags of CVordane: [lytween], [lytweendel], [tweenset] and [/tweenset]. A tween moves
// one property of a layer node (on both pages at once) or of a message layer; what a loaded save
// needs of it is recorded as its end state, or as the tag itself when it never ends.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "classes/common/layer/ApplyLayerProperties.h"
#include "classes/common/layer/CDrawnCost.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/tween/CTweenQueue.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

const char* const kLayerNotFound = "指定されたレイヤーが見つかりません。";

// The easing names by kind; kind 0 (linear) has none.
const char* const kEaseNames[] = {
    "",
    "easein_quad",    "easeout_quad",    "easeinout_quad",
    "easein_cubic",   "easeout_cubic",   "easeinout_cubic",
    "easein_quart",   "easeout_quart",   "easeinout_quart",
    "easein_quint",   "easeout_quint",   "easeinout_quint",
    "easein_expo",    "easeout_expo",    "easeinout_expo",
    "easein_circ",    "easeout_circ",    "easeinout_circ",
    "easein_sine",    "easeout_sine",    "easeinout_sine",
    "easein_back",    "easeout_back",    "easeinout_back",
    "easein_elastic", "easeout_elastic", "easeinout_elastic",
    "easein_bounce",  "easeout_bounce",  "easeinout_bounce",
};

int32_t EaseKind(const std::string& name)
{
    for (int32_t kind = 1; kind < int32_t(sizeof kEaseNames / sizeof kEaseNames[0]); ++kind) {
        if (name == kEaseNames[kind]) {
            return kind;
        }
    }
    return EASE_LINEAR;
}

// What a tween tag's id names: a layer node, the root ("!"), or a message layer ("~name").
struct STweenTarget {
    std::shared_ptr<CVordaneLayer> node;
    std::shared_ptr<CLinkableTextLayer> messageLayer;
    std::string messageName;

    explicit operator bool() const { return node || messageLayer; }
    std::shared_ptr<IDisplayObject> Display() const
    {
        return node ? std::shared_ptr<IDisplayObject>(node) : std::shared_ptr<IDisplayObject>(messageLayer);
    }
};

STweenTarget FindTweenTarget(const std::shared_ptr<CStage>& stage, const std::string& id)
{
    STweenTarget target;
    if (!stage || !stage->m_rootLayer) {
        return target;
    }
    target.node = std::dynamic_pointer_cast<CVordaneLayer>(stage->m_rootLayer->FindChild(id));
    if (target.node) {
        return target;
    }
    if (id == "!") {
        target.node = stage->m_rootLayer;
        return target;
    }
    if (!id.empty() && id[0] == '~') {
        const auto found = stage->m_messageLayers.find(id.substr(1));
        if (found != stage->m_messageLayers.end() && found->second.textLayer) {
            target.messageLayer = found->second.textLayer;
            target.messageName = found->first;
        }
    }
    return target;
}

// The setter of a property on the target, or an empty one for an unknown property. It holds
// the target weakly: a tween never keeps a deleted layer alive.
TTween<int>::Setter PropertySetter(const std::shared_ptr<IDisplayObject>& target, const std::string& param)
{
    void (IDisplayObject::*set)(int32_t) = nullptr;
    if (param == "left") {
        set = &IDisplayObject::SetX;
    } else if (param == "top") {
        set = &IDisplayObject::SetY;
    } else if (param == "alpha") {
        set = &IDisplayObject::SetAlpha;
    } else if (param == "xscale") {
        set = &IDisplayObject::SetXScale;
    } else if (param == "yscale") {
        set = &IDisplayObject::SetYScale;
    } else if (param == "rotate") {
        set = &IDisplayObject::SetRotate;
    } else {
        return nullptr;
    }
    const std::weak_ptr<IDisplayObject> weak = target;
    return [weak, set](int value) {
        if (const std::shared_ptr<IDisplayObject> object = weak.lock()) {
            (object.get()->*set)(value);
        }
    };
}

// How far a tween of param from from to to turns or scales its node: FALSE for one that does
// neither. Easings overshoot by less than half the change.
bool ShapeReach(const std::string& param, int32_t from, int32_t to, CVordaneLayer::SShapeReach& reach)
{
    const int64_t magnitude = std::max<int64_t>(std::llabs(int64_t(from)), std::llabs(int64_t(to))) +
        std::llabs(int64_t(to) - int64_t(from)) / 2;
    const int32_t scale = int32_t(std::min<int64_t>(magnitude, INT32_MAX));
    if (param == "rotate") {
        reach.turns = true;
    } else if (param == "xscale") {
        reach.xScale = scale;
    } else if (param == "yscale") {
        reach.yScale = scale;
    } else {
        return false;
    }
    return true;
}

// The one copy of its block that a tween's end keeps, and what that copy is charged.
struct SKeptBlock {
    CScriptBlock block;
    CKeptCharge charge;
};

} // namespace

void CVordane::TagLyTween(CScriptBlock& block, bool replay)
{
    const std::string id = Param(block, "id");
    const STweenTarget target = FindTweenTarget(m_stage, id);
    if (!target) {
        LogScriptMessage(2, block, "[%s id=\"%s\"] %s", block.GetTagName().c_str(), id.c_str(),
                         GameText(kLayerNotFound).c_str());
        return;
    }
    const int32_t ease = EaseKind(Param(block, "ease"));
    // The values as the script wrote them: scales are recorded in percent, as [lyprop] reads them.
    const int32_t fromValue = IntParam(block, "from");
    const int32_t toValue = IntParam(block, "to");
    const int32_t delay = HasParam(block, "delay") ? IntParam(block, "delay") : 0;
    const int32_t duration =
        !HasParam(block, "time") && HasParam(block, "msec") ? IntParam(block, "msec") : IntParam(block, "time");
    const std::string param = Param(block, "param");
    int32_t from = fromValue;
    int32_t to = toValue;
    if (param == "xscale" || param == "yscale") {
        from = PercentToFixed(fromValue);
        to = PercentToFixed(toValue);
    }
    const TTween<int>::Setter setter = PropertySetter(target.Display(), param);
    if (!setter) {
        return;
    }
    int32_t repeat = 0;
    int32_t yoyo = 0;
    if (HasParam(block, "loop")) {
        repeat = IntParam(block, "loop");
    } else if (HasParam(block, "repeat")) {
        repeat = IntParam(block, "repeat");
    } else if (HasParam(block, "yoyo")) {
        yoyo = IntParam(block, "yoyo");
    }
    const bool sync = IsParamOn(block, "sync");
    const bool deletes = IsParamOn(block, "delete");
    const bool handles = HasParam(block, "file") || HasParam(block, "label") || HasParam(block, "handler");
    // A tween that never ends, or deletes its layer, is recorded whole; one that deletes or hands
    // its end to a handler keeps a copy of the block. A save's block pays for both before
    // anything moves, memory first.
    const bool recorded = !replay && (repeat == -1 || yoyo == -1 || deletes);
    CKeptCharge record;
    CKeptCharge copy;
    if ((recorded && CSaveData::ChargeRecord(block, record)) ||
        (!sync && (deletes || handles) && CSaveData::ChargeCopy(block, copy))) {
        return;
    }
    // Paid before anything moves: a save's handlers that start their tweens again and again
    // pay for each one.
    if (CWorkBudget::ChargeInForce(CWorkBudget::kTweenUnits)) {
        return;
    }
    // Nor may it turn or scale a save's layers past what they may draw.
    CVordaneLayer::SShapeReach reach;
    const bool reshapes = target.node && ShapeReach(param, from, to, reach);
    if (reshapes) {
        CDrawnCost::SChange change;
        change.reach = reach;
        if (GetSavedBlockRun().RefusesDrawnChange(block, *m_stage->m_rootLayer,
                                                  target.node == m_stage->m_rootLayer ? std::string() : id, change)) {
            return;
        }
    }
    auto* tween = new TTween<int>(setter, from, to, duration, delay);
    if (!m_tweenSet) {
        setter(from);
    }
    if (ease != EASE_LINEAR) {
        tween->SetEase(ease);
    }
    tween->SetRepeat(repeat);
    tween->SetYoyo(yoyo);

    // A tween in a set is registered with the set; until then its id is the set's, not known yet.
    int32_t registered = 0;
    if (m_tweenSet) {
        m_tweenSet->Push(tween);
        m_tweenSetTargets.insert(id);
    } else {
        registered = RegisterTween(tween);
        if (target.node) {
            target.node->AddTween(registered);
        } else {
            m_stage->m_messageLayerTweens[target.messageName].Add(registered);
        }
    }
    if (reshapes) {
        target.node->AddShapeTween(registered, reach);
    }

    const std::weak_ptr<int> alive = m_alive;
    if (sync) {
        if (m_tweenSet) {
            // The interpreter cannot wait before [/tweenset] has started the set: it waits there
            // until the last tween of the set ends, whichever of them asked for the wait.
            m_tweenSetSync = true;
        } else {
            tween->SetOnFinish([this, alive, registered]() {
                if (!alive.expired()) {
                    EndTweenWait(registered);
                }
            });
            SetStatus(STATUS_WAIT);
            // No wait is entered while a save is being loaded.
            if (m_caret.GetStatus() == STATUS_WAIT) {
                m_caret.m_syncTween = registered;
            }
        }
    } else if (deletes) {
        // A layer deleted at the end of a tween is gone for good, also when a loaded save started
        // the tween again: its records go with it, or it would come back at every load.
        auto kept = std::make_shared<const SKeptBlock>(SKeptBlock{block, std::move(copy)});
        tween->SetOnFinish([this, alive, kept]() {
            if (!alive.expired()) {
                CScriptBlock deletion = kept->block;
                TagLyDel(deletion, false);
            }
        });
    } else if (handles) {
        tween->SetOnFinish(BindEvent(ILayer::EVENT_CLICK, true, block, std::move(copy)));
    }

    if (replay) {
        return;
    }
    if (recorded) {
        m_saveData->AppendLayerRecord(id, block, std::move(record));
        return;
    }
    CScriptBlock endState("lyprop", 0);
    endState.GetParams()["id"] = id;
    endState.GetParams()[param] = std::to_string(repeat == 0 && yoyo % 2 != 0 ? fromValue : toValue);
    m_saveData->RecordLayerProperties(endState, true);
}

void CVordane::EndTweenWait(int32_t id)
{
    if (id == 0) {
        return;
    }
    if (m_caret.m_syncTween == id) {
        m_caret.m_syncTween = 0;
        if (m_caret.GetStatus() == STATUS_WAIT) {
            m_caret.SetStatus(STATUS_RUN);
        }
        return;
    }
    // An event may have called away from the waiting position: it runs when returned to.
    for (CCaret& caret : m_callStack) {
        if (caret.m_syncTween == id) {
            caret.m_syncTween = 0;
            if (caret.GetStatus() == STATUS_WAIT) {
                caret.SetStatus(STATUS_RUN);
            }
        }
    }
}

void CVordane::TagLyTweenDel(CScriptBlock& block, bool replay)
{
    const std::string id = Param(block, "id");
    const STweenTarget target = FindTweenTarget(m_stage, id);
    if (!target) {
        return;
    }
    if (target.node) {
        target.node->FinishTweens();
    } else {
        // Taken out first: finish handlers may start new tweens on the same message layer.
        for (const int32_t tween : m_stage->m_messageLayerTweens[target.messageName].TakeAll()) {
            FinishTween(tween);
        }
    }
    if (!replay) {
        m_saveData->RemoveLayerRecords(id, "lytween", true);
    }
}

void CVordane::TagTweenSet(CScriptBlock&, bool)
{
    if (m_tweenSet) {
        return;
    }
    m_tweenSet = std::make_unique<CTweenQueue>();
    m_tweenSetSync = false;
}

void CVordane::TagTweenSetEnd(CScriptBlock&, bool)
{
    if (!m_tweenSet) {
        return;
    }
    const int32_t id = RegisterTween(m_tweenSet.release());
    for (const std::string& name : m_tweenSetTargets) {
        const STweenTarget target = FindTweenTarget(m_stage, name);
        if (target.node) {
            target.node->AddTween(id);
        } else if (target.messageLayer) {
            m_stage->m_messageLayerTweens[target.messageName].Add(id);
        }
    }
    m_tweenSetTargets.clear();
    if (m_tweenSetSync) {
        // The set has no finish handler of its own: the wait ends when the set is no longer
        // registered (CVordane::IsWaitOver), in the frame its last tween ends.
        SetStatus(STATUS_WAIT);
        if (m_caret.GetStatus() == STATUS_WAIT) {
            m_caret.m_syncTween = id;
        }
    }
    m_tweenSetSync = false;
}

void CVordane::ResetTweenSet()
{
    m_tweenSet.reset();
    m_tweenSetTargets.clear();
    m_tweenSetSync = false;
}

} // namespace vordane
