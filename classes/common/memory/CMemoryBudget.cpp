/*
 * Keeps each budget's bound, held bytes and refusal count in a shared state that charges point to,
 * so a charge can outlive its budget and still give its bytes back. The budget in force is a
 * thread-local pointer. CScope and CRemaking set it and restore it when they end, and the static
 * charge calls read it.
 */
#include "classes/common/memory/CMemoryBudget.h"

#include <atomic>
#include <utility>

namespace vordane {

struct CMemoryBudget::CState {
    std::atomic<uint64_t> bound{0};
    std::atomic<uint64_t> held{0};
    std::atomic<uint64_t> refusals{0};
    // Grows at each ForgetHeld: a charge of an earlier count no longer takes its bytes back.
    std::atomic<uint64_t> count{0};
    // The kept budget's state; only the engine's thread sets it.
    std::shared_ptr<CState> kept;
};

class CMemoryBudget::CCharge {
public:
    CCharge(std::shared_ptr<CState> state, uint64_t bytes)
        : m_state(std::move(state)),
          m_bytes(bytes),
          m_count(m_state->count)
    {
        m_state->held += m_bytes;
    }
    ~CCharge()
    {
        // Only a charge of the current count subtracts. After ForgetHeld set held to 0 and raised
        // the count, an older charge of 100 going away would otherwise wrap held below zero.
        if (m_state->count == m_count) {
            m_state->held -= m_bytes;
        }
    }
    CCharge(const CCharge&) = delete;
    CCharge& operator=(const CCharge&) = delete;

    const std::shared_ptr<CState>& GetState() const { return m_state; }

private:
    std::shared_ptr<CState> m_state;
    uint64_t m_bytes;
    uint64_t m_count;
};

thread_local std::shared_ptr<CMemoryBudget::CState> CMemoryBudget::s_inForce;

CMemoryBudget::CMemoryBudget(uint64_t bound) : m_state(std::make_shared<CState>())
{
    m_state->bound = bound;
}

CMemoryBudget::~CMemoryBudget() = default;

uint64_t CMemoryBudget::GetBound() const
{
    return m_state->bound;
}

void CMemoryBudget::SetBound(uint64_t bound)
{
    m_state->bound = bound;
}

uint64_t CMemoryBudget::GetHeld() const
{
    return m_state->held;
}

uint64_t CMemoryBudget::GetRefusals() const
{
    return m_state->refusals;
}

bool CMemoryBudget::IsInForce() const
{
    return s_inForce == m_state;
}

void CMemoryBudget::ForgetHeld()
{
    ++m_state->count;
    m_state->held = 0;
}

void CMemoryBudget::SetKeptBudget(CMemoryBudget* kept)
{
    m_state->kept = kept != nullptr ? kept->m_state : nullptr;
}

bool CMemoryBudget::ChargeKeptInForce(uint64_t bytes, Charge& charge)
{
    const std::shared_ptr<CState> memory = s_inForce;
    if (!memory || !memory->kept) {
        charge.reset();
        return false;
    }
    // The kept budget stands in force for this charge alone, also when the charge fails.
    struct Restore {
        const std::shared_ptr<CState>& memory;
        ~Restore() { s_inForce = memory; }
    } restore{memory};
    s_inForce = memory->kept;
    const bool refused = ChargeInForce(bytes, charge);
    if (refused) {
        // The kept budget's own count was already raised inside ChargeInForce; this makes the
        // refusal show in the in-force budget's GetRefusals too.
        ++memory->refusals;
    }
    return refused;
}

bool CMemoryBudget::IsAnyInForce()
{
    return s_inForce != nullptr;
}

bool CMemoryBudget::ChargeInForce(uint64_t bytes, Charge& charge)
{
    // The bytes charged before go first: new pixels, a new buffer replace the old ones.
    charge.reset();
    const std::shared_ptr<CState>& owner = s_inForce;
    if (!owner || bytes == 0) {
        return false;
    }
    const uint64_t bound = owner->bound;
    const uint64_t held = owner->held;
    // Written so that held plus bytes is never computed and cannot overflow. With bound 1000 and
    // held 900, 200 bytes are refused because 900 > 800, while 100 bytes are charged and bring
    // held to exactly 1000.
    if (bytes > bound || held > bound - bytes) {
        ++owner->refusals;
        return true;
    }
    charge = std::make_shared<const CCharge>(owner, bytes);
    return false;
}

CMemoryBudget::CScope::CScope(CMemoryBudget* budget) : m_previous(s_inForce)
{
    // A null budget puts none in force, so nothing is charged inside the scope.
    s_inForce = budget != nullptr ? budget->m_state : nullptr;
}

CMemoryBudget::CScope::~CScope()
{
    s_inForce = std::move(m_previous);
}

CMemoryBudget::CRemaking::CRemaking(const Charge& of) : m_previous(s_inForce)
{
    // With an empty charge the budget in force stays, and the destructor still restores the saved
    // one.
    if (of) {
        s_inForce = of->GetState();
    }
}

CMemoryBudget::CRemaking::~CRemaking()
{
    s_inForce = std::move(m_previous);
}

} // namespace vordane
