#include "classes/common/memory/CWorkBudget.h"

#include <algorithm>
#include <utility>

namespace vordane {

struct CWorkBudget::CState {
    uint64_t capacity = 0;
    uint64_t perSecond = 0;
    uint64_t left = 0;
    uint64_t refusals = 0;
    uint64_t reported = 0;
    uint32_t lastRefill = 0;
    bool refilled = false;
};

thread_local std::shared_ptr<CWorkBudget::CState> CWorkBudget::s_inForce;

CWorkBudget::CWorkBudget(uint64_t capacity, uint64_t perSecond) : m_state(std::make_shared<CState>())
{
    m_state->capacity = capacity;
    m_state->perSecond = perSecond;
    m_state->left = capacity;
}

CWorkBudget::~CWorkBudget() = default;

void CWorkBudget::SetLimits(uint64_t capacity, uint64_t perSecond)
{
    m_state->capacity = capacity;
    m_state->perSecond = perSecond;
    m_state->left = std::min(m_state->left, capacity);
}

uint64_t CWorkBudget::GetCapacity() const
{
    return m_state->capacity;
}

uint64_t CWorkBudget::GetPerSecond() const
{
    return m_state->perSecond;
}

uint64_t CWorkBudget::GetLeft() const
{
    return m_state->left;
}

uint64_t CWorkBudget::GetRefusals() const
{
    return m_state->refusals;
}

bool CWorkBudget::TakeUnreportedRefusals(uint64_t since)
{
    CState& state = *m_state;
    if (state.refusals <= std::max(since, state.reported)) {
        return false;
    }
    state.reported = state.refusals;
    return true;
}

void CWorkBudget::Refill(uint32_t now)
{
    CState& state = *m_state;
    const uint32_t elapsed = now - state.lastRefill;
    const bool first = !state.refilled;
    state.lastRefill = now;
    state.refilled = true;
    if (first || state.perSecond == 0) {
        return;
    }
    const uint64_t room = state.capacity - state.left;
    // Whole seconds first, so that a long pause cannot overflow the product.
    const uint64_t seconds = elapsed / 1000;
    if (seconds >= room / state.perSecond + 1) {
        state.left = state.capacity;
        return;
    }
    const uint64_t earned = seconds * state.perSecond + uint64_t(elapsed % 1000) * state.perSecond / 1000;
    state.left += std::min(earned, room);
}

bool CWorkBudget::ChargeInForce(uint64_t units)
{
    CState* const state = s_inForce.get();
    if (state == nullptr || units == 0) {
        return false;
    }
    if (units > state->left) {
        ++state->refusals;
        return true;
    }
    state->left -= units;
    return false;
}

void CWorkBudget::SpendInForce(uint64_t units)
{
    if (CState* const state = s_inForce.get()) {
        state->left -= std::min(units, state->left);
    }
}

CWorkBudget::Owner CWorkBudget::GetInForce()
{
    return s_inForce;
}

CWorkBudget::CScope::CScope(CWorkBudget* budget) : m_previous(s_inForce)
{
    s_inForce = budget != nullptr ? budget->m_state : nullptr;
}

CWorkBudget::CScope::CScope(const Owner& owner) : m_previous(s_inForce)
{
    if (!s_inForce) {
        s_inForce = owner;
    }
}

CWorkBudget::CScope::~CScope()
{
    s_inForce = std::move(m_previous);
}

} // namespace vordane
