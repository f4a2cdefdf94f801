/*
 * On construction, resets the save work budget's limits from the save budget's current bound,
 * notes its refusal count and puts it in force. On destruction, logs one limits message if
 * refusals grew past that count.
 */
#include "projects/vordane/engine/CSaveWorkScope.h"

#include <algorithm>

#include "classes/common/script/CScriptBlock.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

const char* const kOverSaveWork[3] = {"セーブデータからの処理が上限（一度に ", " MiB、毎秒 ",
                                      " MiB 分）を超えるため、超えた分は行いません。"};

// The limits follow the bound, which may have changed since the last block.
CWorkBudget& FollowBound(CVordane& engine)
{
    CWorkBudget& work = engine.GetSaveWork();
    const uint64_t bound = engine.GetSaveBudget().GetBound();
    // Burst is kSaveWorkBurst times the bound. Per second is the bound divided by
    // kSaveWorkRefillSeconds, but never below kSaveWorkLeastPerSecond, so a very low bound still
    // refills.
    work.SetLimits(CVordane::kSaveWorkBurst * bound,
                   std::max(bound / CVordane::kSaveWorkRefillSeconds, CVordane::kSaveWorkLeastPerSecond));
    return work;
}

} // namespace

CSaveWorkScope::CSaveWorkScope(CVordane& engine, const CScriptBlock* block)
    : m_engine(engine),
      m_block(block),
      m_tag(block != nullptr ? block->GetTagName() : std::string()),
      m_refusals(FollowBound(engine).GetRefusals()),
      m_scope(&engine.GetSaveWork())
{
}

CSaveWorkScope::~CSaveWorkScope()
{
    CWorkBudget& work = m_engine.GetSaveWork();
    if (!work.TakeUnreportedRefusals(m_refusals)) {
        return;
    }
    // Shifting right by 20 gives whole MiB, rounded down.
    const std::string text = m_engine.GameText(kOverSaveWork[0]) + std::to_string(work.GetCapacity() >> 20) +
        m_engine.GameText(kOverSaveWork[1]) + std::to_string(work.GetPerSecond() >> 20) +
        m_engine.GameText(kOverSaveWork[2]);
    if (m_block != nullptr) {
        m_engine.LogScriptMessage(1, *m_block, "[%s] %s", m_tag.c_str(), text.c_str());
    } else {
        m_engine.LogMessage(1, "%s", text.c_str());
    }
}

} // namespace vordane
