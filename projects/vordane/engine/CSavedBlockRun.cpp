#include "projects/vordane/engine/CSavedBlockRun.h"

#include <algorithm>
#include <vector>

#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/SaveFileRules.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// What a save file's blocks make stops at the engine's bound, and an allocation one of them
// causes that fails ends only that block.
const char* const kOverSaveBudget[2] = {"セーブデータから作るものがメモリの上限（",
                                        " MiB）を超えるため、超えた分は作りません。"};
const char* const kOutOfMemory = "メモリが足りないため、このブロックの実行をやめます。";
// The layers they make draw no more than so many screens in all, so the frames go on.
const char* const kOverDrawnArea[2] = {"セーブデータから作るレイヤーの描く面積が上限（画面 ",
                                       " 枚分）を超えるため、このレイヤーは作りません。"};
// Nor does one of them turn or scale a layer past it.
const char* const kOverDrawnAreaChanged = " 枚分）を超えるため、このレイヤーを変えません。";
// What they leave for the next save (variables, page records, back-log pages) stops at its own bound.
const char* const kOverKeptBudget[2] = {"セーブデータから作る変数や記録が次のセーブに残せる上限（",
                                        " KiB）を超えるため、超えた分は作りません。"};
const char* const kOverSaveWork[3] = {"セーブデータからの処理が上限（一度に ", " MiB、毎秒 ",
                                      " MiB 分）を超えるため、超えた分は行いません。"};
// Their time stops at its own bound: a byte may cost far more on a slow machine than its count says.
const char* const kOverSaveTime[3] = {"セーブデータからの処理が時間の上限（一度に ", " ミリ秒、毎秒 ",
                                      " ミリ秒分）を超えるため、超えた分は行いません。"};
// The player asked to close the window: what runs for the save, or the game's own Lua in a
// stranger's playthrough, stops, so that the program closes.
const char* const kClosing = "ウィンドウを閉じるため、セーブデータからの処理をやめます。";
const char* const kClosingLua = "ウィンドウを閉じるため、Lua の実行をやめます。";

// The work a save's blocks may do at once, and what a second earns, by the memory bound. Even a
// bound lowered far below any game's (tests lower it) leaves room for a few looks for a picture
// and a few tweens, so that a block past the memory bound meets that bound first.
uint64_t WorkBurst(uint64_t bound)
{
    return std::max(CVordane::kSaveWorkBurst * bound, CVordane::kSaveWorkLeastBurst);
}

uint64_t WorkPerSecond(uint64_t bound)
{
    return std::max(bound / CVordane::kSaveWorkRefillSeconds, CVordane::kSaveWorkLeastPerSecond);
}

// The side of a screen of unknown size (0: as large as the desktop), for the drawn area's bound.
int32_t ScreenSide(int32_t side, int32_t unknown)
{
    return side > 0 ? side : unknown;
}

} // namespace

CSavedBlockRun::CSavedBlockRun(CVordane& engine, uint64_t bound, int32_t screenWidth, int32_t screenHeight)
    : m_engine(engine),
      m_budget(bound),
      m_work(WorkBurst(bound), WorkPerSecond(bound)),
      m_drawnArea(CVordane::kSaveDrawnScreens * uint64_t(ScreenSide(screenWidth, 1920)) *
                  uint64_t(ScreenSide(screenHeight, 1080))),
      m_drawnCost(ScreenSide(screenWidth, 1920), ScreenSide(screenHeight, 1080))
{
    m_work.SetTimeLimits(CVordane::kSaveTimeBurstMs, CVordane::kSaveTimePerSecondMs);
}

bool CSavedBlockRun::RefusesDrawnArea(const CScriptBlock& block, CVordaneLayer& root, const std::string& path,
                                      CVordaneLayer& node)
{
    if (!CMemoryBudget::IsAnyInForce() || !ChargeDrawnCosts({{&node, m_drawnCost.PlacedCost(root, path, node)}})) {
        return false;
    }
    ReportDrawnArea(block, kOverDrawnArea[1]);
    return true;
}

bool CSavedBlockRun::RefusesDrawnChange(const CScriptBlock& block, CVordaneLayer& root, const std::string& path,
                                        const CDrawnCost::SChange& change)
{
    if (!CMemoryBudget::IsAnyInForce() || !ChargeDrawnCosts(m_drawnCost.Costs(root, path, change))) {
        return false;
    }
    ReportDrawnArea(block, kOverDrawnAreaChanged);
    return true;
}

bool CSavedBlockRun::ChargeDrawnCosts(const std::vector<CDrawnCost::SCost>& costs)
{
    const CMemoryBudget::CScope drawn(&m_drawnArea);
    // What each layer held is given back first, and known by what the budget then holds less
    // (nothing for one charged before the budget last forgot what it held).
    std::vector<uint64_t> held(costs.size());
    uint64_t given = 0;
    uint64_t wanted = 0;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const uint64_t before = m_drawnArea.GetHeld();
        costs[i].node->GetDrawnAreaCharge().reset();
        held[i] = before - m_drawnArea.GetHeld();
        given += held[i];
        wanted += costs[i].cost;
    }
    // What costs no more than it did is never refused, even where a lowered bound is passed.
    const uint64_t bound = m_drawnArea.GetBound();
    const uint64_t now = m_drawnArea.GetHeld();
    const bool refused = wanted > given && (now > bound || wanted > bound - now);
    for (std::size_t i = 0; i < costs.size(); ++i) {
        CMemoryBudget::ChargeInForce(refused ? held[i] : costs[i].cost, costs[i].node->GetDrawnAreaCharge());
    }
    return refused;
}

void CSavedBlockRun::ReportDrawnArea(const CScriptBlock& block, const char* ending)
{
    if (!Tells(BOUND_DRAWN_AREA)) {
        return;
    }
    const auto id = block.GetParams().find("id");
    m_engine.LogScriptMessage(1, block, "[%s id=\"%s\"] %s%s%s", block.GetTagName().c_str(),
                              id != block.GetParams().end() ? id->second.c_str() : "",
                              m_engine.GameText(kOverDrawnArea[0]).c_str(),
                              std::to_string(CVordane::kSaveDrawnScreens).c_str(), m_engine.GameText(ending).c_str());
}

uint8_t CSavedBlockRun::StartedMarks(uint8_t marks)
{
    uint8_t started = 0;
    if ((marks & (CScriptBlock::MARK_FROM_SAVE_FILE | CScriptBlock::MARK_STARTED_BY_SAVE_FILE)) != 0) {
        started |= CScriptBlock::MARK_STARTED_BY_SAVE_FILE;
    }
    if ((marks & (CScriptBlock::MARK_BUILT_FROM_TEXT | CScriptBlock::MARK_STARTED_BY_TEXT)) != 0) {
        started |= CScriptBlock::MARK_STARTED_BY_TEXT;
    }
    return started;
}

bool CSavedBlockRun::Refuses(const CScriptBlock& block, const std::vector<std::string>& handed)
{
    if (block.IsFromSaveFile() || block.IsBuiltFromText()) {
        return RefusesSavedBlock(block);
    }
    if (!JudgesHandedNames(block) && !m_engine.IsStrangersPlaythrough()) {
        return false;
    }
    const SavedBlockVerdict verdict = CheckHandedNames(block, handed, m_engine.IsStrangersPlaythrough());
    if (verdict.fault == SAVED_BLOCK_RUNS) {
        return false;
    }
    m_engine.LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(),
                              m_engine.GameText(SavedBlockFaultMessage(verdict.fault, block.GetMarks())).c_str(),
                              verdict.detail.c_str());
    return true;
}

bool CSavedBlockRun::RefusesSavedBlock(const CScriptBlock& block)
{
    // A refused [tag] is logged as the block it builds would have been.
    const SavedBlockVerdict verdict = CheckSavedBlock(block, m_engine.GetTagTable(), m_engine.GetCharset());
    if (verdict.fault == SAVED_BLOCK_RUNS) {
        return false;
    }
    // A block Lua issued has no line of its own: the Lua it came from is named after the message.
    const std::string issuer = block.GetIssuer().empty() ? std::string() : " [Lua] " + block.GetIssuer();
    m_engine.LogScriptMessage(1, block, "[%s] %s%s%s", verdict.refused.GetTagName().c_str(),
                              m_engine.GameText(SavedBlockFaultMessage(verdict.fault, block.GetMarks())).c_str(),
                              verdict.detail.c_str(), issuer.c_str());
    return true;
}

int32_t CSavedBlockRun::LoweredDebugMode(int32_t mode, int32_t ceiling)
{
    if (mode == 0 || mode == ceiling) {
        return mode;
    }
    const auto writes = [](int32_t written) { return written == 1 || written == 2; };
    return writes(mode) && writes(ceiling) ? std::min(mode, ceiling) : ceiling;
}

int32_t CSavedBlockRun::LoweredDebugLevel(int32_t level, int32_t ceiling)
{
    return std::min(level, ceiling);
}

int32_t CSavedBlockRun::LoweredAutoSaveMode(int32_t mode, int32_t ceiling)
{
    const auto known = [](int32_t value) { return value >= 0 && value <= 2; };
    return known(mode) && known(ceiling) ? std::min(mode, ceiling) : ceiling;
}

CWorkBudget& CSavedBlockRun::FollowBound()
{
    const uint64_t bound = m_budget.GetBound();
    m_work.SetLimits(WorkBurst(bound), WorkPerSecond(bound));
    return m_work;
}

CSavedBlockRun::CWorkScope::CWorkScope(CSavedBlockRun& run, const CScriptBlock* block, const std::string& tag)
    : m_run(run),
      m_block(block),
      m_tag(tag),
      m_refusals(run.FollowBound().GetRefusals()),
      m_scope(&run.m_work)
{
}

CSavedBlockRun::CWorkScope::~CWorkScope()
{
    CWorkBudget& work = m_run.m_work;
    if (!work.TakeUnreportedRefusals(m_refusals)) {
        return;
    }
    if (!m_run.Tells(m_run.WorkBound())) {
        return;
    }
    CVordane& engine = m_run.m_engine;
    const std::string text = m_run.WorkBoundLine();
    if (m_block != nullptr) {
        engine.LogScriptMessage(1, *m_block, "[%s] %s", m_tag.c_str(), text.c_str());
    } else {
        engine.LogMessage(1, "%s", text.c_str());
    }
}

void CSavedBlockRun::ReportOutOfMemory(const CScriptBlock& block, const std::string& tag)
{
    m_engine.LogScriptMessage(1, block, "[%s] %s", tag.c_str(), m_engine.GameText(kOutOfMemory).c_str());
}

std::string CSavedBlockRun::MemoryBoundLine() const
{
    return m_engine.GameText(kOverSaveBudget[0]) + std::to_string(m_budget.GetBound() >> 20) +
        m_engine.GameText(kOverSaveBudget[1]);
}

CSavedBlockRun::BOUND CSavedBlockRun::WorkBound() const
{
    return m_work.WasLastRefusalForClose() ? BOUND_CLOSE : m_work.WasLastRefusalForTime() ? BOUND_TIME : BOUND_WORK;
}

std::string CSavedBlockRun::WorkBoundLine() const
{
    if (m_work.WasLastRefusalForClose()) {
        return m_engine.GameText(kClosing);
    }
    if (m_work.WasLastRefusalForTime()) {
        return m_engine.GameText(kOverSaveTime[0]) + std::to_string(m_work.GetTimeBurst()) +
            m_engine.GameText(kOverSaveTime[1]) + std::to_string(m_work.GetTimePerSecond()) +
            m_engine.GameText(kOverSaveTime[2]);
    }
    return m_engine.GameText(kOverSaveWork[0]) + std::to_string(m_work.GetCapacity() >> 20) +
        m_engine.GameText(kOverSaveWork[1]) + std::to_string(m_work.GetPerSecond() >> 20) +
        m_engine.GameText(kOverSaveWork[2]);
}

std::string CSavedBlockRun::TakeLuaStopLine(bool memory, bool* told)
{
    // Every refusal so far is told by the call's error, also those of the budget that did not stop
    // it: a block's line after it would say the same again.
    m_work.TakeUnreportedRefusals(0);
    m_reportedRefusals = m_budget.GetRefusals();
    m_reportedKeptRefusals = m_engine.GetSaveData()->GetKeptBudget().GetRefusals();
    if (told != nullptr) {
        *told = Tells(memory ? BOUND_MEMORY : WorkBound());
    }
    return memory ? MemoryBoundLine() : WorkBoundLine();
}

std::string CSavedBlockRun::TakeCloseLine(bool* told)
{
    *told = Tells(BOUND_CLOSE);
    return m_engine.GameText(kClosingLua);
}

void CSavedBlockRun::ForgetToldBounds()
{
    std::fill(std::begin(m_told), std::end(m_told), false);
}

bool CSavedBlockRun::Tells(BOUND bound)
{
    const uint32_t now = m_engine.GetCurrentTime();
    const bool tells = !m_told[bound] || now - m_stoppedAt[bound] >= kQuietMs;
    m_told[bound] = true;
    m_stoppedAt[bound] = now;
    return tells;
}

void CSavedBlockRun::ReportBudget(const CScriptBlock* block, const std::string& tag, uint64_t refusals)
{
    const uint64_t now = m_budget.GetRefusals();
    if (now <= std::max(refusals, m_reportedRefusals)) {
        return;
    }
    // The kept budget's refusals count among the save budget's too; each bound has its line.
    CMemoryBudget& kept = m_engine.GetSaveData()->GetKeptBudget();
    const uint64_t keptNow = kept.GetRefusals();
    const bool keptRefused = keptNow > m_reportedKeptRefusals;
    const bool memoryRefused = now - keptNow > m_reportedRefusals - m_reportedKeptRefusals;
    m_reportedRefusals = now;
    m_reportedKeptRefusals = keptNow;
    std::vector<std::string> texts;
    if (memoryRefused && Tells(BOUND_MEMORY)) {
        texts.push_back(MemoryBoundLine());
    }
    if (keptRefused && Tells(BOUND_KEPT)) {
        texts.push_back(m_engine.GameText(kOverKeptBudget[0]) + std::to_string(kept.GetBound() >> 10) +
                        m_engine.GameText(kOverKeptBudget[1]));
    }
    for (const std::string& text : texts) {
        if (block != nullptr) {
            m_engine.LogScriptMessage(1, *block, "[%s] %s", tag.c_str(), text.c_str());
        } else {
            m_engine.LogMessage(1, "%s", text.c_str());
        }
    }
}

} // namespace vordane
