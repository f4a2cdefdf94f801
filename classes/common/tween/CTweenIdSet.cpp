/*
 * Keeps a set of tween ids that forgets each id by itself once the tween ends, through a callback
 * registered with WatchTween per id. The ids live in a shared CIds that callbacks reach only
 * through a weak pointer.
 */
#include "classes/common/tween/CTweenIdSet.h"

#include <algorithm>

#include "classes/common/tween/TweenRegistry.h"

namespace vordane {

CTweenIdSet::CTweenIdSet(const CTweenIdSet& other)
{
    *this = other;
}

CTweenIdSet& CTweenIdSet::operator=(const CTweenIdSet& other)
{
    if (this == &other) {
        return *this;
    }
    // Replacing the CIds rather than clearing it leaves the old watch callbacks with nothing to
    // lock, so they cannot erase ids from the new copy.
    m_ids.reset();
    if (other.m_ids) {
        for (const int32_t id : other.m_ids->held) {
            Add(id);
        }
    }
    return *this;
}

void CTweenIdSet::Add(int32_t id)
{
    if (!m_ids) {
        m_ids = std::make_shared<CIds>();
    }
    CIds& ids = *m_ids;
    if (ids.held.count(id) != 0) {
        return;
    }
    // Ids taken by TakeAll stay watched, so adding one again registers no second callback.
    if (ids.watched.count(id) == 0) {
        const std::weak_ptr<CIds> weak = m_ids;
        if (WatchTween(id, [weak](int32_t ended) {
                if (const std::shared_ptr<CIds> alive = weak.lock()) {
                    alive->held.erase(ended);
                    alive->watched.erase(ended);
                }
            })) {
            // When WatchTween returns true, the id is neither held nor watched.
            return;
        }
        ids.watched.insert(id);
    }
    ids.held.insert(id);
}

bool CTweenIdSet::IsEmpty() const
{
    return !m_ids || m_ids->held.empty();
}

std::size_t CTweenIdSet::GetCount() const
{
    return m_ids ? m_ids->held.size() : 0;
}

bool CTweenIdSet::Has(int32_t id) const
{
    return m_ids && m_ids->held.count(id) != 0;
}

std::vector<int32_t> CTweenIdSet::TakeAll()
{
    if (!m_ids) {
        return {};
    }
    std::vector<int32_t> taken(m_ids->held.begin(), m_ids->held.end());
    m_ids->held.clear();
    // Sorted so callers get the same order whatever the hash order is.
    std::sort(taken.begin(), taken.end());
    return taken;
}

} // namespace vordane
