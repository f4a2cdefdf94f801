#pragma once

#include <cstdint>
#include <string>

#include "classes/common/memory/CWorkBudget.h"

namespace vordane {

class CScriptBlock;
class CVordane;

// Puts the engine's work budget for saves in force while a save's block runs, or the replay of
// a slot's records, with its limits taken from the save budget's bound as it now stands. When
// the budget refused work meanwhile, the log says so once (level 1): naming the block, or
// without a place for the replay itself. A scope inside another reports its own refusals, the
// outer one only those left.
class CSaveWorkScope {
public:
    CSaveWorkScope(CVordane& engine, const CScriptBlock* block);
    ~CSaveWorkScope();
    CSaveWorkScope(const CSaveWorkScope&) = delete;
    CSaveWorkScope& operator=(const CSaveWorkScope&) = delete;

private:
    CVordane& m_engine;
    const CScriptBlock* m_block;
    // Taken at the start: a handler may change its block.
    std::string m_tag;
    uint64_t m_refusals;
    CWorkBudget::CScope m_scope;
};

} // namespace vordane
