#pragma once

// What holds while a block runs for a save file, in one place. The engine asks it for every block
// it runs (CVordane::ExecuteTag):
// - which blocks run for a save: one read from a save file or built by [tag] (its marks), the
//   game's own blocks of the code such a block started (a macro or label it called, wherever it
//   jumps until it returns, and the events it set: the position's marks, which every block run
//   there takes),
//   and the replay of a loaded slot's records;
// - what they may not do: a save's own block is judged by SaveFileRules; the game's code it
//   started runs as written, but takes no variable of the global or system data, nor a file to
//   write, from a name it was handed;
// - what they may only lower, as anything in a stranger's playthrough: the log's mode and level,
//   and the automatic save;
// - what they build: charged to the save's memory budget while it lives, and what they make, copy
//   and start to its work budget, which the frames refill; the engine's time they take, together,
//   to the work budget's time, so that no slot keeps the player waiting more than a few seconds,
//   however slowly the machine writes; the game's Lua run meanwhile charges what it allocates and
//   its steps (CLuaCharge); an allocation that fails on their behalf (in their parameters, their
//   trace or their handler) ends that block alone, with a line in the log.
// The game's own blocks, run for nobody else, meet none of it.
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "classes/common/layer/CDrawnCost.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CScriptBlock.h"

namespace vordane {

class CVordane;

class CSavedBlockRun {
public:
    // bound: what a save's blocks may make the engine hold (CVordane::kSaveMemory...); screen:
    // the game's screen, which the area their layers draw is counted in (CVordane::kSaveDrawn...).
    CSavedBlockRun(CVordane& engine, uint64_t bound, int32_t screenWidth, int32_t screenHeight);
    CSavedBlockRun(const CSavedBlockRun&) = delete;
    CSavedBlockRun& operator=(const CSavedBlockRun&) = delete;

    // ---- Marks --------------------------------------------------------------------------------
    // The marks that the code a block starts (its call, its macro, an event's handler) runs with:
    // started by a save file's block, or by one [tag] built.
    static uint8_t StartedMarks(uint8_t marks);
    // Whether what the block builds is charged to the save's budget: a save file's block and the
    // code one started, and every block of a slot's replay.
    static bool IsCharged(const CScriptBlock& block, bool replay)
    {
        return replay ||
            (block.GetMarks() & (CScriptBlock::MARK_FROM_SAVE_FILE | CScriptBlock::MARK_STARTED_BY_SAVE_FILE)) != 0;
    }
    // Whether the names a block is handed are judged (CheckHandedNames): the game's own block in
    // code a save's block started. A save's own block is judged whole instead.
    static bool JudgesHandedNames(const CScriptBlock& block)
    {
        const uint8_t marks = block.GetMarks();
        return (marks & (CScriptBlock::MARK_FROM_SAVE_FILE | CScriptBlock::MARK_BUILT_FROM_TEXT)) == 0 &&
            (marks & (CScriptBlock::MARK_STARTED_BY_SAVE_FILE | CScriptBlock::MARK_STARTED_BY_TEXT)) != 0;
    }

    // ---- What such a block may not do -----------------------------------------------------------
    // TRUE when the block may not run (logged with its place): a save's own block, or one [tag]
    // built, by the rules of SaveFileRules; a block of the code one started, by the names it was
    // handed (its "$" parameters). Judged after those parameters were evaluated.
    bool Refuses(const CScriptBlock& block, const std::vector<std::string>& handed);
    // TRUE when a block from a save file (or one built from it) may not run; logged when so.
    bool RefusesSavedBlock(const CScriptBlock& block);

    // ---- What it may only lower ---------------------------------------------------------------
    // In a stranger's playthrough the log and the automatic save only go down (CGuestPlay::MayOnlyLower).
    // The debug mode a save may set where the game has mode ceiling: 0 always (it writes
    // nothing), and 1 (the log on standard output) below 2 (the debugger channel) where both write
    // the log; any other mode only when it is the game's own, since every other mode counts as on
    // (F5 reads the scripts again, every tag builds its trace) while writing nothing.
    static int32_t LoweredDebugMode(int32_t mode, int32_t ceiling);
    static int32_t LoweredDebugLevel(int32_t level, int32_t ceiling);
    // The automatic save (0 none, 1 on closing, 2 also at every click wait and stop) a save may
    // set where the game has mode ceiling; a mode the engine never sets counts as the game's.
    static int32_t LoweredAutoSaveMode(int32_t mode, int32_t ceiling);

    // ---- What it builds -------------------------------------------------------------------------
    // What a save's blocks, its replayed records with them, may make the engine hold at once.
    CMemoryBudget& GetBudget() { return m_budget; }
    // The work they may do and the engine's time they may take, refilled by the frames
    // (CVordane::kSaveWork..., CVordane::kSaveTime...).
    CWorkBudget& GetWork() { return m_work; }
    // The area, in pixels of the screen, that the layers they make draw at most, all together,
    // each layer counted by what drawing it costs (CDrawnCost).
    CMemoryBudget& GetDrawnArea() { return m_drawnArea; }
    // Charges the layer a block makes (a picture, an animation, a movie), to be placed at path
    // under root, what drawing it costs there, for as long as it lives: TRUE when that takes the
    // layers a save's blocks made past their bound, and the layer must not be made; logged with
    // the block's place and its "id". Nothing is charged for the game's own blocks (no budget in
    // force).
    bool RefusesDrawnArea(const CScriptBlock& block, CVordaneLayer& root, const std::string& path, CVordaneLayer& node);
    // Charges every layer at path and under it (path "" is the root) what drawing it costs once
    // the block made its change to the node there, in place of what it held: TRUE when that takes
    // them past the bound, and the change must not be made; logged the same way, and every layer
    // keeps what it held.
    bool RefusesDrawnChange(const CScriptBlock& block, CVordaneLayer& root, const std::string& path,
                            const CDrawnCost::SChange& change);
    // The line that tells that what a save's blocks make reached the memory bound, as a block
    // stopped there logs it after its place.
    std::string MemoryBoundLine() const;
    // The line of the work bound the last refusal met: its units, or the engine's time.
    std::string WorkBoundLine() const;
    // The line of the bound that stopped a call of the game's Lua made for a save (its memory, or
    // its work and time, or the player's close), for the call's error: the refusals so far count as
    // told, so that the error is their one line in the log. told, when given, receives whether
    // that line is told now, as every bound's line is (Tells); without it only the refusals made
    // since the stop, on the call's way out, count as told by it.
    std::string TakeLuaStopLine(bool memory, bool* told);
    // The line of the game's own call of Lua that the player's close stopped, and whether it is
    // told now, as a bound's line is.
    std::string TakeCloseLine(bool* told);
    // A new start or a load: the next block each bound stops is told, whatever was told before.
    void ForgetToldBounds();
    // How many charges the two refused so far; it only grows.
    uint64_t GetRefusals() const { return m_budget.GetRefusals() + m_work.GetRefusals(); }
    // Runs body, a block's whole run (its parameters, trace, checks and handler), with the save's
    // budgets in force: an allocation that fails in it ends the block with a line in the log, and
    // the bounds' lines tell when a budget refused anything meanwhile. A block that would start
    // with the budget's time spent does not run.
    template<class Body>
    void RunCharged(const CScriptBlock& block, Body&& body)
    {
        const std::string tag = block.GetTagName();
        const uint64_t refusals = m_budget.GetRefusals();
        {
            const CMemoryBudget::CScope charged(&m_budget);
            const CWorkScope working(*this, &block, tag);
            try {
                if (!CWorkBudget::TakeTimeInForce()) {
                    body();
                }
            } catch (const std::bad_alloc&) {
                ReportOutOfMemory(block, tag);
            } catch (const std::length_error&) {
                ReportOutOfMemory(block, tag);
            }
        }
        ReportBudget(&block, tag, refusals);
    }
    // The same for what runs for a save without a block of its own: the replay of a slot's records,
    // a hook of the game's Lua that a slot named. What fails to be made there is left out by its
    // maker, and the bounds' lines have no place.
    template<class Body>
    void RunChargedWithoutBlock(Body&& body)
    {
        const uint64_t refusals = m_budget.GetRefusals();
        {
            const CMemoryBudget::CScope charged(&m_budget);
            const CWorkScope working(*this, nullptr, std::string());
            body();
        }
        ReportBudget(nullptr, std::string(), refusals);
    }

private:
    // Puts the work budget in force, its limits taken from the memory bound as it stands; when it
    // refused work meanwhile, the log says so once: naming the block, or without a place for the
    // replay. A scope inside another reports its own refusals, the outer one only those left, and
    // each bound's line only as Tells lets it.
    class CWorkScope {
    public:
        CWorkScope(CSavedBlockRun& run, const CScriptBlock* block, const std::string& tag);
        ~CWorkScope();
        CWorkScope(const CWorkScope&) = delete;
        CWorkScope& operator=(const CWorkScope&) = delete;

    private:
        CSavedBlockRun& m_run;
        const CScriptBlock* m_block;
        const std::string m_tag;
        uint64_t m_refusals;
        CWorkBudget::CScope m_scope;
    };

    // Charges each layer its cost at once, in place of what it held: TRUE when together they take
    // the layers past the bound, and each keeps what it held.
    bool ChargeDrawnCosts(const std::vector<CDrawnCost::SCost>& costs);
    // The drawn area's line for the block, ending with what is not done.
    void ReportDrawnArea(const CScriptBlock& block, const char* ending);
    // The work budget with its limits following the memory bound, which tests may have changed.
    CWorkBudget& FollowBound();
    void ReportOutOfMemory(const CScriptBlock& block, const std::string& tag);
    // Logs, once, that what a save's blocks make reached the bound (the memory's, or that of what
    // they leave for the next save), when the budget refused
    // anything since it had refused the given count: with the block's place and tag when the
    // refusal was the block's, without a place when the replay itself made what was refused.
    void ReportBudget(const CScriptBlock* block, const std::string& tag, uint64_t refusals);
    // The bounds whose lines tell that a block was stopped.
    enum BOUND { BOUND_TIME, BOUND_WORK, BOUND_MEMORY, BOUND_KEPT, BOUND_DRAWN_AREA, BOUND_CLOSE, BOUND_COUNT };
    // The bound of the work budget's last refusal: its units, its time, or the player's close.
    BOUND WorkBound() const;
    // Whether the line of the bound, which stops a block now, is told: once while the bound keeps
    // stopping blocks, and again only after it stopped none for kQuietMs of the frames (the
    // period the work and the time refill by). A loop that keeps making new blocks (a handler
    // that starts its own event again) meets the spent bound with each, at no cost once the time
    // is spent: told for each, one such loop wrote hundreds of thousands of lines a second.
    bool Tells(BOUND bound);
    static constexpr uint32_t kQuietMs = 1000;

    CVordane& m_engine;
    CMemoryBudget m_budget;
    CWorkBudget m_work;
    CMemoryBudget m_drawnArea;
    CDrawnCost m_drawnCost;
    // The budget's refusals already logged: a block inside another logs its own, and once.
    uint64_t m_reportedRefusals = 0;
    // Those of them that were the kept budget's (CSaveData::GetKeptBudget).
    uint64_t m_reportedKeptRefusals = 0;
    // Whether each bound was told since the last start or load, and when it last stopped a block
    // (the frames' clock).
    bool m_told[BOUND_COUNT] = {};
    uint32_t m_stoppedAt[BOUND_COUNT] = {};
};

} // namespace vordane
