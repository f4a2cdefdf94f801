/*
 * Holds one thing's memory charge and kept charge, and remembers their byte counts so that a
 * refused replacement in Take can charge the old sizes again. Both charges go through the static
 * CMemoryBudget calls, which charge whatever budget is in force on this thread.
 */
#include "classes/common/memory/CKeptCharge.h"

#include <utility>

namespace vordane {

CKeptCharge::CKeptCharge(CKeptCharge&& other) noexcept
    : m_memory(std::move(other.m_memory)),
      m_kept(std::move(other.m_kept)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_keptBytes(std::exchange(other.m_keptBytes, 0))
{
}

CKeptCharge& CKeptCharge::operator=(CKeptCharge&& other) noexcept
{
    // Without the guard, a self-move would zero its own byte counts through std::exchange.
    if (this != &other) {
        m_memory = std::move(other.m_memory);
        m_kept = std::move(other.m_kept);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_keptBytes = std::exchange(other.m_keptBytes, 0);
    }
    return *this;
}

bool CKeptCharge::Take(uint64_t bytes, uint64_t keptBytes)
{
    if (!CMemoryBudget::IsAnyInForce()) {
        Release();
        return false;
    }
    // The bytes held before go first, as a value that replaces another frees it; a refused
    // replacement leaves the old thing, which keeps its charge.
    const uint64_t heldBytes = m_bytes;
    const uint64_t heldKeptBytes = m_keptBytes;
    Release();
    if (!TakeBoth(bytes, keptBytes)) {
        return false;
    }
    // Suppose it held 100 and 10 and asked for 300 and 30, which were refused: Release already
    // gave back the 100 and 10, so they are charged again here and their counts are restored.
    TakeBoth(heldBytes, heldKeptBytes);
    return true;
}

void CKeptCharge::Release()
{
    m_memory.reset();
    m_kept.reset();
    m_bytes = 0;
    m_keptBytes = 0;
}

bool CKeptCharge::TakeBoth(uint64_t bytes, uint64_t keptBytes)
{
    if (CMemoryBudget::ChargeInForce(bytes, m_memory)) {
        return true;
    }
    if (CMemoryBudget::ChargeKeptInForce(keptBytes, m_kept)) {
        m_memory.reset();
        return true;
    }
    m_bytes = bytes;
    m_keptBytes = keptBytes;
    return false;
}

} // namespace vordane
