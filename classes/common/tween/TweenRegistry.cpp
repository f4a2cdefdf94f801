#include "classes/common/tween/TweenRegistry.h"

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vordane {
namespace {

typedef std::unordered_map<int32_t, ITween*> TweenMap;

struct Registry {
    // Owns its tweens. During an update an entry may hold null: its tween finished in this pass
    // and the entry is erased after the pass.
    TweenMap active;
    // The entries of active in registration order, which is ascending id order; map nodes keep
    // their addresses, and active gains and loses entries only outside the walk.
    std::vector<TweenMap::value_type*> order;
    // Tweens registered while the active map is walked, and their ids in registration order.
    TweenMap pending;
    std::vector<int32_t> pendingOrder;
    bool updating = false;
    int32_t nextId = 1;
    // What to tell when a tween leaves, by its id.
    std::unordered_map<int32_t, std::vector<std::function<void(int32_t)>>> watchers;
};

// Never destroyed, so that tweens may still be stopped from other objects' static destructors.
Registry& TheRegistry()
{
    static Registry* const registry = new Registry();
    return *registry;
}

int32_t IssueId(Registry& registry)
{
    const int32_t id = registry.nextId;
    // Wrapping increment without signed overflow; 0 stays "no tween".
    uint32_t next = static_cast<uint32_t>(id) + 1u;
    if (next == 0) next = 1;
    registry.nextId = static_cast<int32_t>(next);
    return id;
}

void TellEnded(Registry& registry, int32_t id)
{
    if (registry.watchers.empty())
        return;
    const auto found = registry.watchers.find(id);
    if (found == registry.watchers.end())
        return;
    const std::vector<std::function<void(int32_t)>> told = std::move(found->second);
    registry.watchers.erase(found);
    for (const auto& ended : told)
        ended(id);
}

ITween* Find(int32_t id)
{
    Registry& registry = TheRegistry();
    auto found = registry.active.find(id);
    if (found != registry.active.end() && found->second) return found->second;
    found = registry.pending.find(id);
    if (found != registry.pending.end() && found->second) return found->second;
    return nullptr;
}

}  // namespace

int32_t RegisterTween(ITween* tween)
{
    if (!tween) return 0;
    Registry& registry = TheRegistry();
    const int32_t id = IssueId(registry);
    if (registry.updating) {
        registry.pending.emplace(id, tween);
        registry.pendingOrder.push_back(id);
    } else {
        registry.order.push_back(&*registry.active.emplace(id, tween).first);
    }
    return id;
}

void UpdateTweens(uint32_t now)
{
    Registry& registry = TheRegistry();
    if (registry.updating) return;  // a callback must not restart the walk it runs inside

    registry.updating = true;
    bool anyEnded = false;
    // Callbacks cannot change the vector during the walk: their registrations go to pending.
    for (std::size_t i = 0; i < registry.order.size(); ++i) {
        TweenMap::value_type* entry = registry.order[i];
        ITween* tween = entry->second;
        if (tween && tween->Update(now)) {
            // Unlinked before deletion, so a destructor that reaches the registry no longer
            // finds the tween.
            entry->second = nullptr;
            delete tween;
            TellEnded(registry, entry->first);
            anyEnded = true;
        }
    }
    registry.updating = false;

    if (anyEnded) {
        std::size_t kept = 0;
        for (TweenMap::value_type* entry : registry.order) {
            if (entry->second) {
                registry.order[kept++] = entry;
            } else {
                const int32_t id = entry->first;
                registry.active.erase(id);
            }
        }
        registry.order.resize(kept);
    }

    for (int32_t id : registry.pendingOrder) {
        ITween* tween = registry.pending[id];
        registry.order.push_back(&*registry.active.emplace(id, tween).first);
    }
    registry.pending.clear();
    registry.pendingOrder.clear();
}

void StopTween(int32_t id)
{
    if (ITween* tween = Find(id)) tween->Stop();
}

void FinishTween(int32_t id)
{
    if (ITween* tween = Find(id)) tween->Finish();
}

bool IsTweenActive(int32_t id)
{
    return Find(id) != nullptr;
}

ITween* GetTween(int32_t id)
{
    return Find(id);
}

bool WatchTween(int32_t id, std::function<void(int32_t)> ended)
{
    if (!Find(id) || !ended)
        return true;
    TheRegistry().watchers[id].push_back(std::move(ended));
    return false;
}

void ClearTweenRegistry()
{
    Registry& registry = TheRegistry();
    // Emptied before any deletion: whatever a tween's destructor releases may reach the
    // registry again and must find nothing half-deleted.
    TweenMap active = std::move(registry.active);
    TweenMap pending = std::move(registry.pending);
    registry.active.clear();
    registry.pending.clear();
    registry.order.clear();
    registry.pendingOrder.clear();
    for (auto& entry : active) delete entry.second;
    for (auto& entry : pending) delete entry.second;
    const auto watchers = std::move(registry.watchers);
    registry.watchers.clear();
    for (const auto& watched : watchers)
        for (const auto& ended : watched.second)
            ended(watched.first);
}

}  // namespace vordane
