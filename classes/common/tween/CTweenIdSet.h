#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace vordane {

// The ids of the running tweens that animate one thing. Each id is forgotten when its tween
// leaves the registry, so the set holds exactly the tweens still registered, however many came
// and went: a looping effect that starts a new tween each cycle keeps one id, not one a cycle.
class CTweenIdSet {
public:
    CTweenIdSet() = default;
    // A copy holds the same ids, each forgotten on its own when its tween ends.
    CTweenIdSet(const CTweenIdSet& other);
    CTweenIdSet& operator=(const CTweenIdSet& other);
    CTweenIdSet(CTweenIdSet&&) noexcept = default;
    CTweenIdSet& operator=(CTweenIdSet&&) noexcept = default;
    ~CTweenIdSet() = default;

    // An id under which no tween is registered is not kept.
    void Add(int32_t id);
    bool IsEmpty() const;
    std::size_t GetCount() const;
    bool Has(int32_t id) const;
    // The ids in ascending order; the set is empty afterwards. Taken out before the caller stops
    // or finishes them, whose handlers may add to the set again.
    std::vector<int32_t> TakeAll();

private:
    struct CIds {
        std::unordered_set<int32_t> held;
        // Ids the registry will tell the end of: a subset of held until TakeAll, after which an id
        // added again needs no second watch.
        std::unordered_set<int32_t> watched;
    };

    // Made at the first Add: most layers never have a tween.
    std::shared_ptr<CIds> m_ids;
};

} // namespace vordane
