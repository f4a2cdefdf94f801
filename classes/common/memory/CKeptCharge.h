#pragma once

#include <cstdint>

#include "classes/common/memory/CMemoryBudget.h"

namespace vordane {

// What one thing made for a save file (a variable, a page record, a back-log page, a text kept for
// a link) holds of the budget in force: the memory it takes, and the bytes it adds to what the
// next save writes, charged to that budget's kept budget. Held for as long as the thing lives; a
// thing made with no budget in force holds nothing.
class CKeptCharge {
public:
    CKeptCharge() = default;
    // Copies share what is held, which is given back when the last of them goes.
    CKeptCharge(const CKeptCharge&) = default;
    CKeptCharge& operator=(const CKeptCharge&) = default;
    // What is moved away is held there alone.
    CKeptCharge(CKeptCharge&& other) noexcept;
    CKeptCharge& operator=(CKeptCharge&& other) noexcept;
    ~CKeptCharge() = default;

    // Charges the bytes in place of what it held. TRUE when either budget refuses them: it then
    // holds what it held before, and the caller must not make the thing. With no budget in force
    // it holds nothing and answers false: what the game's own blocks make is never charged.
    bool Take(uint64_t bytes, uint64_t keptBytes);
    // Gives back what it holds.
    void Release();
    bool IsHeld() const { return m_memory != nullptr || m_kept != nullptr; }

private:
    // TRUE when refused; then nothing is held.
    bool TakeBoth(uint64_t bytes, uint64_t keptBytes);

    CMemoryBudget::Charge m_memory;
    CMemoryBudget::Charge m_kept;
    uint64_t m_bytes = 0;
    uint64_t m_keptBytes = 0;
};

} // namespace vordane
