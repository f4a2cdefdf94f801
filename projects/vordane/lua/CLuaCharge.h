#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "classes/common/memory/CMemoryBudget.h"

struct lua_State;
struct lua_Debug;

namespace vordane {

class ILuaEngine;

// What the game's Lua takes while it runs for a save. In a call made while a save's budgets are
// in force (CMemoryBudget, CWorkBudget), what the state allocates is charged to the memory budget,
// for as long as the state holds that much, and its steps, counted by a hook that the call puts in
// place for itself alone, to the work budget and its time. Past a bound the call ends with a Lua error
// whose text is that bound's line, and every step after it fails too, so that a pcall of the game's
// cannot carry on. With no budget in force the state allocates as Lua's own allocator does and
// runs without a hook: the game's own Lua costs nothing more and has no bound.
//
// What the hook cannot see, one step of Lua that runs long in C, counts through the same call: the
// string library's pattern functions count their steps (ChargeSteps), every coroutine resumed in
// the call runs with its hook (Resume), and what the state builds looks at the clock as it grows.
//
// The game's own call while the host watches for the player's close (ILuaEngine::WatchesClose: a
// stranger's playthrough) runs with a hook of its own, unless the game has one: every
// kWatchSteps steps it asks whether the player asked to close the window, and once so the call
// ends as a stopped one does, so that the window closes within seconds however long the game's
// code would run. Nothing else of the game's own call changes.
class CLuaCharge {
public:
    // host: asked for the line of the bound that stops a call.
    explicit CLuaCharge(ILuaEngine* host);
    CLuaCharge(const CLuaCharge&) = delete;
    CLuaCharge& operator=(const CLuaCharge&) = delete;

    // Makes the state allocate through this charge; what it holds already counts as the game's.
    void Attach(lua_State* L);

    // Held by an entry point of the state around one call (a chunk, a function, the tag filter).
    // When a budget is in force the call runs for a save: its steps are counted and a bound stops
    // it. Calls inside one another each keep their own; the game's own call, inside none, touches
    // nothing.
    class CCall {
    public:
        explicit CCall(CLuaCharge& charge);
        ~CCall();
        CCall(const CCall&) = delete;
        CCall& operator=(const CCall&) = delete;

        // TRUE when a bound (or the player's close) stopped the call; the line then holds its text.
        bool Stopped(std::string& line) const;
        // Whether the log tells the line of the stop now: once while its bound keeps stopping calls.
        bool IsStopTold() const { return m_told; }

    private:
        friend class CLuaCharge;
        // Stops the call at the first bound it meets; later bounds change nothing.
        void Stop(bool memory);
        // Stops the game's own call, which the player's close ends.
        void StopForClose();
        // Ends the running function of L with the call's error; every step after it fails too.
        void Raise(lua_State* L) const;

        CLuaCharge& m_charge;
        CCall* m_outer;
        bool m_forSave;
        // The game's own call, looking for the player's close.
        bool m_watching = false;
        bool m_touched = false;
        // Only inside the protected run (CRun) may an allocation fail: outside it a Lua error
        // would leave the engine's frames unwound.
        bool m_running = false;
        int32_t m_outerUnrefused = 0;
        void (*m_hook)(lua_State*, lua_Debug*) = nullptr;
        int m_hookMask = 0;
        int m_hookCount = 0;
        bool m_stopped = false;
        bool m_stoppedForMemory = false;
        bool m_stoppedForClose = false;
        bool m_told = true;
        std::string m_line;
        // The steps of C functions not charged yet, and the bytes the state took since the clock
        // was last looked at.
        uint64_t m_cSteps = 0;
        uint64_t m_grown = 0;
    };

    // Whether the state runs a call for a save now: a C function that may run long in one step of
    // Lua then counts its steps through ChargeSteps.
    static bool IsCounting(lua_State* L);
    // Charges steps that a C function took in the call for a save to its work bound and time, as
    // the hook charges Lua's. Past the bound, or once the call is stopped, the function ends at
    // once with the call's error: a Lua error, by longjmp, so nothing with a destructor may be alive
    // in it. Outside such a call nothing happens.
    static void ChargeSteps(lua_State* L, uint64_t steps);
    // The same charge, for a C function that must leave what it is in before it ends (a match deep
    // in its own recursion): TRUE instead of the error once the call is stopped; the function then
    // ends by ChargeSteps as soon as it is out.
    static bool TakeSteps(lua_State* L, uint64_t steps);
    // Stops the call for a save as past its work bound, for work no bound allows (a pattern nested
    // deeper than the C stack may go), and ends the function with the call's error as above.
    static void StopPastWork(lua_State* L);
    // Whether the state runs the game's own call that looks for the player's close now: a coroutine
    // it resumes then runs through Resume.
    static bool IsWatching(lua_State* L);
    // lua_resume of the coroutine: in a call for a save its steps count as the call's, whenever the
    // coroutine was made, by the call's hook put on it for the time of the resume; in the game's own
    // call that looks for the close, it looks too.
    static int Resume(lua_State* co, int narg);
    // How many steps of the game's own call pass between two looks for the player's close: a few
    // milliseconds of Lua, a question to the system's queue of events each.
    static constexpr int32_t kWatchSteps = 1000000;

    // Held around the protected run of the call (lua_pcall): only there may a bound refuse an
    // allocation with a Lua error.
    class CRun {
    public:
        explicit CRun(CLuaCharge& charge);
        ~CRun();
        CRun(const CRun&) = delete;
        CRun& operator=(const CRun&) = delete;

    private:
        CCall* m_call;
        bool m_wasRunning = false;
    };

    // While one lives, what the state allocates is charged but never refused: where the engine's
    // own C++ code builds Lua values (a method's result, a plug-in's box, pluto's text), a Lua error
    // would leave by longjmp past its objects. A refusal there stops the call at its next step.
    class CUnrefused {
    public:
        explicit CUnrefused(CLuaCharge& charge);
        // The charge of the state, when it allocates through one.
        explicit CUnrefused(lua_State* L);
        ~CUnrefused();
        CUnrefused(const CUnrefused&) = delete;
        CUnrefused& operator=(const CUnrefused&) = delete;

    private:
        CLuaCharge* m_charge;
    };

private:
    static void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize);
    // Allocate's growth while a call runs, kept apart so that the game's own allocations take the
    // shortest way to the C library.
    void* GrowInCall(void* block, size_t oldSize, size_t newSize);
    static void CountSteps(lua_State* L, lua_Debug* ar);
    // The hook of the game's own call that looks for the player's close.
    static void WatchClose(lua_State* L, lua_Debug* ar);
    // The charge the state allocates through; null for any other state.
    static CLuaCharge* Of(lua_State* L);
    // The call for a save the state runs now; null when there is none.
    static CCall* CallForSave(lua_State* L);
    // TRUE when the call for a save may not grow by these bytes now, as the engine's time for it
    // is spent: looked at once the state has taken kChargeStep bytes since the last look, so that
    // one C function building a huge result (string.rep, table.concat, a concatenation in a loop)
    // stops by the clock as a loop of Lua does.
    bool RefusesTime(size_t growth);
    // TRUE when growth bytes may not be allocated now in the call for a save, as the budget in
    // force refuses them; outside its protected run they are taken all the same, and stop it.
    bool RefusesGrowth(size_t growth);
    // Brings what the budget in force holds for the state to the bytes now charged, never more
    // than the state holds.
    void Recharge();
    // The bytes the state holds now.
    uint64_t Held() const;

    ILuaEngine* m_host;
    lua_State* m_state = nullptr;
    // What the state allocated in calls for saves, never more than it holds as such a call begins
    // or passes a step.
    uint64_t m_charged = 0;
    // What the memory budget holds for them, in steps of kChargeStep so that it is seldom charged
    // anew.
    uint64_t m_chargeHeld = 0;
    CMemoryBudget::Charge m_charge;
    int32_t m_unrefused = 0;
    // The innermost call, null outside every call.
    CCall* m_call = nullptr;
    // The calls for a save under way, in every state, and the game's own calls that look for the
    // close.
    static thread_local int32_t s_callsForSave;
    static thread_local int32_t s_watchedCalls;
};

} // namespace vordane
