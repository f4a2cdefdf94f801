#include "classes/common/memory/CWorkBudget.h"

#include <algorithm>
#include <utility>

#include "platform/clock/Clock.h"

namespace vordane {

struct CWorkBudget::CState {
    uint64_t capacity = 0;
    uint64_t perSecond = 0;
    uint64_t left = 0;
    uint64_t refusals = 0;
    uint64_t reported = 0;
    uint32_t lastRefill = 0;
    bool refilled = false;
    bool lastForTime = false;
    bool lastForClose = false;
    // The engine's time: the burst and what a second gives back in milliseconds, what is left in
    // microseconds. No time is taken while the burst is 0.
    uint32_t timeBurstMs = 0;
    uint32_t timePerSecondMs = 0;
    uint64_t timeLeft = 0;
    // The scopes that hold the budget in force, and the clock when its time was last taken.
    int32_t entered = 0;
    uint32_t mark = 0;
    Clock clock;
    // The close the player asked for: the query, when it was last asked (by the clock above), and
    // whether it said yes.
    CloseQuery closeQuery;
    uint32_t closeLook = 0;
    bool closeLooked = false;
    bool closeAsked = false;

    // The mark was set by the scope that entered and not looked at since: a look right after it
    // need not read the clock again.
    bool marked = false;

    // Read before and after every block a save runs: the monotonic clock read cheaply.
    uint32_t Now() const { return clock ? clock() : platform::NowMillisecondsCoarse(); }
    // Takes the time since the mark; TRUE when none is left, or the player asked to close.
    bool TakeTime()
    {
        if (timeBurstMs == 0) {
            return false;
        }
        marked = false;
        const uint32_t now = Now();
        // A clock set back (a test's) takes nothing; the real one never goes back.
        const uint32_t elapsed = now - mark;
        const uint64_t spent = elapsed < 0x80000000u ? uint64_t(elapsed) * 1000 : 0;
        mark = now;
        timeLeft -= std::min(spent, timeLeft);
        LookForClose(now);
        return timeLeft == 0 || closeAsked;
    }
    // A close once asked for is asked for again at every look, which finds it at once while it
    // waits; a no stands for kCloseLookMs, as asking may look at the system's queue of events.
    void LookForClose(uint32_t now)
    {
        if (!closeQuery || (closeLooked && !closeAsked && now - closeLook < kCloseLookMs)) {
            return;
        }
        closeLooked = true;
        closeLook = now;
        closeAsked = closeQuery();
    }
    bool Refuse(bool forTime)
    {
        ++refusals;
        lastForTime = forTime && !closeAsked;
        lastForClose = forTime && closeAsked;
        return true;
    }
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

void CWorkBudget::SetTimeLimits(uint32_t burstMs, uint32_t perSecondMs)
{
    CState& state = *m_state;
    // A budget that had no time starts with its whole burst.
    state.timeLeft =
        state.timeBurstMs == 0 ? uint64_t(burstMs) * 1000 : std::min(state.timeLeft, uint64_t(burstMs) * 1000);
    state.timeBurstMs = burstMs;
    state.timePerSecondMs = perSecondMs;
}

uint32_t CWorkBudget::GetTimeBurst() const
{
    return m_state->timeBurstMs;
}

uint32_t CWorkBudget::GetTimePerSecond() const
{
    return m_state->timePerSecondMs;
}

uint64_t CWorkBudget::GetTimeLeft() const
{
    return m_state->timeLeft;
}

void CWorkBudget::SetClock(Clock clock)
{
    CState& state = *m_state;
    state.clock = std::move(clock);
    // Time already running is read from the new clock from here on.
    if (state.entered > 0 && state.timeBurstMs != 0) {
        state.mark = state.Now();
        state.marked = true;
    }
}

void CWorkBudget::SetCloseQuery(CloseQuery query)
{
    CState& state = *m_state;
    state.closeQuery = std::move(query);
    state.closeLooked = false;
    state.closeAsked = false;
}

uint64_t CWorkBudget::GetRefusals() const
{
    return m_state->refusals;
}

bool CWorkBudget::WasLastRefusalForTime() const
{
    return m_state->lastForTime;
}

bool CWorkBudget::WasLastRefusalForClose() const
{
    return m_state->lastForClose;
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
    if (first) {
        return;
    }
    // Milliseconds times milliseconds a second: microseconds, far below 2^64.
    const uint64_t timeRoom = uint64_t(state.timeBurstMs) * 1000 - state.timeLeft;
    state.timeLeft += std::min(uint64_t(elapsed) * state.timePerSecondMs, timeRoom);
    if (state.perSecond == 0) {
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
    if (state->TakeTime()) {
        return state->Refuse(true);
    }
    if (units > state->left) {
        return state->Refuse(false);
    }
    state->left -= units;
    return false;
}

void CWorkBudget::SpendInForce(uint64_t units)
{
    if (CState* const state = s_inForce.get()) {
        state->TakeTime();
        state->left -= std::min(units, state->left);
    }
}

bool CWorkBudget::TakeTimeInForce()
{
    CState* const state = s_inForce.get();
    if (state == nullptr) {
        return false;
    }
    // A block looks as it starts, just after its scope read the clock.
    if (state->marked) {
        state->marked = false;
        if (state->timeBurstMs == 0) {
            return false;
        }
        state->LookForClose(state->mark);
        return (state->timeLeft == 0 || state->closeAsked) && state->Refuse(true);
    }
    return state->TakeTime() && state->Refuse(true);
}

CWorkBudget::Owner CWorkBudget::GetInForce()
{
    return s_inForce;
}

CWorkBudget::CScope::CScope(CWorkBudget* budget) : m_previous(s_inForce)
{
    s_inForce = budget != nullptr ? budget->m_state : nullptr;
    Enter();
}

CWorkBudget::CScope::CScope(const Owner& owner) : m_previous(s_inForce)
{
    if (!s_inForce) {
        s_inForce = owner;
        Enter();
    }
}

void CWorkBudget::CScope::Enter()
{
    m_entered = s_inForce;
    if (m_entered && m_entered->entered++ == 0 && m_entered->timeBurstMs != 0) {
        m_entered->mark = m_entered->Now();
        m_entered->marked = true;
    }
}

CWorkBudget::CScope::~CScope()
{
    // The time of the outermost scope counts once it ends, whatever was charged inside.
    if (m_entered && --m_entered->entered == 0) {
        m_entered->TakeTime();
    }
    s_inForce = std::move(m_previous);
}

} // namespace vordane
