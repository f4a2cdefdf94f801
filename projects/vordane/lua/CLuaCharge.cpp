#include "projects/vordane/lua/CLuaCharge.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <lua.hpp>

#include "classes/common/memory/CWorkBudget.h"
#include "projects/vordane/lua/ILuaEngine.h"

namespace vordane {

namespace {

// The memory budget is charged anew only when the state's charged bytes pass a step.
constexpr uint64_t kChargeStep = 64 * 1024;

uint64_t RoundUpToStep(uint64_t bytes)
{
    return (bytes + kChargeStep - 1) / kChargeStep * kChargeStep;
}

} // namespace

thread_local int32_t CLuaCharge::s_callsForSave = 0;
thread_local int32_t CLuaCharge::s_watchedCalls = 0;

CLuaCharge::CLuaCharge(ILuaEngine* host) : m_host(host) {}

void CLuaCharge::Attach(lua_State* L)
{
    m_state = L;
    // Lua's own allocator made the state with realloc and free, as this one goes on.
    lua_setallocf(L, &CLuaCharge::Allocate, this);
}

CLuaCharge* CLuaCharge::Of(lua_State* L)
{
    void* charge = nullptr;
    return lua_getallocf(L, &charge) == &CLuaCharge::Allocate ? static_cast<CLuaCharge*>(charge) : nullptr;
}

void* CLuaCharge::Allocate(void* ud, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    // Lua counts on a block that shrinks staying where it is; only growth is ever refused. Only a
    // call for a save is charged: the game's own, inside none, pays no more than a look at a member.
    CLuaCharge* const charge = static_cast<CLuaCharge*>(ud);
    if (newSize > oldSize && charge->m_call != nullptr) {
        return charge->GrowInCall(block, oldSize, newSize);
    }
    return std::realloc(block, newSize);
}

void* CLuaCharge::GrowInCall(void* block, size_t oldSize, size_t newSize)
{
    if (m_call->m_forSave) {
        const size_t growth = newSize - oldSize;
        if (RefusesGrowth(growth)) {
            return nullptr;
        }
        if (RefusesTime(growth)) {
            // Not taken: no longer among the call's bytes.
            m_charged -= std::min<uint64_t>(growth, m_charged);
            return nullptr;
        }
    }
    return std::realloc(block, newSize);
}

bool CLuaCharge::RefusesTime(size_t growth)
{
    CCall* const call = m_call;
    call->m_grown += growth;
    if (call->m_grown < kChargeStep) {
        return false;
    }
    call->m_grown = 0;
    // The time alone: bytes are no units of work, which a loop of Lua pays by its steps already.
    if (!CWorkBudget::TakeTimeInForce()) {
        return false;
    }
    call->Stop(false);
    return call->m_running && m_unrefused == 0;
}

uint64_t CLuaCharge::Held() const
{
    // Lua's own count, which it keeps as it allocates and frees: a read of the state, safe here too.
    return uint64_t(lua_gc(m_state, LUA_GCCOUNT, 0)) * 1024 + uint64_t(lua_gc(m_state, LUA_GCCOUNTB, 0));
}

bool CLuaCharge::RefusesGrowth(size_t growth)
{
    uint64_t charged = m_charged + growth;
    // Within the step charged already, or with no memory budget in force (work alone is).
    if (charged <= m_chargeHeld || !CMemoryBudget::IsAnyInForce()) {
        m_charged = charged;
        return false;
    }
    // What the call made and let go (the garbage of a loop) counts no more once it is collected:
    // never more than the state holds.
    charged = std::min(m_charged, Held()) + growth;
    const uint64_t wanted = RoundUpToStep(charged);
    if (!CMemoryBudget::ChargeInForce(wanted, m_charge)) {
        m_chargeHeld = wanted;
        m_charged = charged;
        return false;
    }
    // Refused: what the state held charged stays charged.
    if (CMemoryBudget::ChargeInForce(m_chargeHeld, m_charge)) {
        m_chargeHeld = 0;
    }
    CCall* const call = m_call;
    call->Stop(true);
    if (!call->m_running || m_unrefused > 0) {
        m_charged = charged;
        return false;
    }
    return true;
}

void CLuaCharge::Recharge()
{
    // What a save's calls left that the game has since let go is no longer theirs once the state
    // holds less than that.
    m_charged = std::min(m_charged, Held());
    const uint64_t wanted = RoundUpToStep(m_charged);
    if (wanted == m_chargeHeld && m_charge) {
        return;
    }
    // Past the bound now (the budget forgot its charges at a load, and others took the room): the
    // next growth tries again, and stops the call.
    m_chargeHeld = CMemoryBudget::ChargeInForce(wanted, m_charge) ? 0 : wanted;
}

CLuaCharge::CCall* CLuaCharge::CallForSave(lua_State* L)
{
    CLuaCharge* const charge = Of(L);
    CCall* const call = charge != nullptr ? charge->m_call : nullptr;
    return call != nullptr && call->m_forSave ? call : nullptr;
}

void CLuaCharge::CountSteps(lua_State* L, lua_Debug*)
{
    CCall* const call = CallForSave(L);
    if (call == nullptr || !CWorkBudget::IsAnyInForce()) {
        // A coroutine made in a call for a save keeps the hook it was made with: once that call
        // is over its steps are the game's, as free as any.
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    if (!call->m_stopped &&
        CWorkBudget::ChargeInForce(CWorkBudget::kLuaStepUnits * uint64_t(CWorkBudget::kLuaRoundSteps))) {
        call->Stop(false);
    }
    if (call->m_stopped) {
        call->Raise(L);
    }
}

void CLuaCharge::WatchClose(lua_State* L, lua_Debug*)
{
    CLuaCharge* const charge = Of(L);
    CCall* const call = charge != nullptr ? charge->m_call : nullptr;
    if (call == nullptr || !call->m_watching) {
        // A coroutine made in such a call keeps the hook it was made with: elsewhere it runs as
        // Lua runs it.
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    if (!call->m_stopped && charge->m_host->IsCloseRequested()) {
        call->StopForClose();
    }
    if (call->m_stopped) {
        call->Raise(L);
    }
}

bool CLuaCharge::IsWatching(lua_State* L)
{
    if (s_watchedCalls == 0) {
        return false;
    }
    CLuaCharge* const charge = Of(L);
    return charge != nullptr && charge->m_call != nullptr && charge->m_call->m_watching;
}

bool CLuaCharge::IsCounting(lua_State* L)
{
    // The game's own play, with no call for a save under way anywhere, looks no further.
    return s_callsForSave > 0 && CallForSave(L) != nullptr;
}

void CLuaCharge::ChargeSteps(lua_State* L, uint64_t steps)
{
    if (TakeSteps(L, steps)) {
        CallForSave(L)->Raise(L);
    }
}

bool CLuaCharge::TakeSteps(lua_State* L, uint64_t steps)
{
    CCall* const call = CallForSave(L);
    if (call == nullptr) {
        return false;
    }
    // Charged by the hook's rounds, so that many short calls pay as one long one.
    call->m_cSteps += steps;
    if (!call->m_stopped && call->m_cSteps >= uint64_t(CWorkBudget::kLuaRoundSteps)) {
        const uint64_t units = CWorkBudget::kLuaStepUnits * call->m_cSteps;
        call->m_cSteps = 0;
        if (CWorkBudget::ChargeInForce(units)) {
            call->Stop(false);
        }
    }
    return call->m_stopped;
}

void CLuaCharge::StopPastWork(lua_State* L)
{
    CCall* const call = CallForSave(L);
    if (call == nullptr) {
        return;
    }
    if (!call->m_stopped) {
        // More work than any budget holds: refused as such, so that the line names the work bound.
        CWorkBudget::ChargeInForce(UINT64_MAX);
        call->Stop(false);
    }
    call->Raise(L);
}

int CLuaCharge::Resume(lua_State* co, int narg)
{
    CCall* const call = CWorkBudget::IsAnyInForce() ? CallForSave(co) : nullptr;
    const bool watching = call == nullptr && IsWatching(co);
    if (call == nullptr && !watching) {
        return lua_resume(co, narg);
    }
    // Lua gives a coroutine the hook of the thread it is made on, and none later: one the game made
    // in its own play would run free. Its own hook is back once it yields or ends.
    const lua_Hook hook = lua_gethook(co);
    const int mask = lua_gethookmask(co);
    const int count = lua_gethookcount(co);
    if (watching) {
        CCall* const watched = Of(co)->m_call;
        lua_sethook(co, &CLuaCharge::WatchClose, LUA_MASKCOUNT, watched->m_stopped ? 1 : kWatchSteps);
    } else {
        lua_sethook(co, &CLuaCharge::CountSteps, LUA_MASKCOUNT, call->m_stopped ? 1 : CWorkBudget::kLuaRoundSteps);
    }
    const int status = lua_resume(co, narg);
    lua_sethook(co, hook, mask, count);
    return status;
}

CLuaCharge::CCall::CCall(CLuaCharge& charge)
    : m_charge(charge),
      m_outer(charge.m_call),
      m_forSave(CMemoryBudget::IsAnyInForce() || CWorkBudget::IsAnyInForce())
{
    lua_State* const L = charge.m_state;
    if (L == nullptr) {
        return;
    }
    // The game's own call looks for the close only where the host watches for it, and never in
    // place of a hook the game set itself; inside another call, as that call does.
    if (!m_forSave) {
        m_watching = m_outer == nullptr
            ? charge.m_host != nullptr && lua_gethook(L) == nullptr && charge.m_host->WatchesClose()
            : m_outer->m_watching;
    }
    // The game's own call, inside no call for a save and watching nothing, runs exactly as Lua
    // runs it.
    if (!m_forSave && m_outer == nullptr && !m_watching) {
        return;
    }
    m_touched = true;
    charge.m_call = this;
    s_callsForSave += m_forSave ? 1 : 0;
    s_watchedCalls += m_watching ? 1 : 0;
    m_outerUnrefused = charge.m_unrefused;
    charge.m_unrefused = 0;
    m_hook = lua_gethook(L);
    m_hookMask = lua_gethookmask(L);
    m_hookCount = lua_gethookcount(L);
    if (m_forSave && CWorkBudget::IsAnyInForce()) {
        lua_sethook(L, &CLuaCharge::CountSteps, LUA_MASKCOUNT, CWorkBudget::kLuaRoundSteps);
    } else if (m_watching) {
        lua_sethook(L, &CLuaCharge::WatchClose, LUA_MASKCOUNT, kWatchSteps);
    } else {
        lua_sethook(L, nullptr, 0, 0);
    }
    if (m_forSave && CMemoryBudget::IsAnyInForce()) {
        charge.Recharge();
    }
}

CLuaCharge::CCall::~CCall()
{
    if (!m_touched) {
        return;
    }
    // What the bounds refused after the stop (the allocations of the error's way out) is told by
    // the same line.
    if (m_stopped && !m_stoppedForClose && m_charge.m_host != nullptr) {
        m_charge.m_host->TakeLuaStopLine(m_stoppedForMemory, nullptr);
    }
    lua_State* const L = m_charge.m_state;
    // A hook the game set in its own call stays; the look for the close goes.
    if (m_forSave || m_outer != nullptr || lua_gethook(L) == &CLuaCharge::WatchClose) {
        lua_sethook(L, m_hook, m_hookMask, m_hookCount);
    }
    m_charge.m_unrefused = m_outerUnrefused;
    m_charge.m_call = m_outer;
    s_callsForSave -= m_forSave ? 1 : 0;
    s_watchedCalls -= m_watching ? 1 : 0;
}

void CLuaCharge::CCall::Raise(lua_State* L) const
{
    // Every step from here on fails at once, whatever the game's code catches.
    lua_sethook(L, m_forSave ? &CLuaCharge::CountSteps : &CLuaCharge::WatchClose, LUA_MASKCOUNT, 1);
    lua_pushlstring(L, m_line.data(), m_line.size());
    lua_error(L);
}

bool CLuaCharge::CCall::Stopped(std::string& line) const
{
    if (!m_stopped) {
        return false;
    }
    line = m_line;
    return true;
}

void CLuaCharge::CCall::Stop(bool memory)
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    m_stoppedForMemory = memory;
    m_line = m_charge.m_host != nullptr ? m_charge.m_host->TakeLuaStopLine(memory, &m_told) : std::string();
}

void CLuaCharge::CCall::StopForClose()
{
    m_stopped = true;
    m_stoppedForClose = true;
    m_line = m_charge.m_host->TakeLuaCloseLine(&m_told);
}

CLuaCharge::CRun::CRun(CLuaCharge& charge) : m_call(charge.m_call)
{
    if (m_call != nullptr) {
        m_wasRunning = m_call->m_running;
        m_call->m_running = true;
    }
}

CLuaCharge::CRun::~CRun()
{
    if (m_call != nullptr) {
        m_call->m_running = m_wasRunning;
    }
}

CLuaCharge::CUnrefused::CUnrefused(CLuaCharge& charge) : m_charge(&charge)
{
    ++m_charge->m_unrefused;
}

CLuaCharge::CUnrefused::CUnrefused(lua_State* L) : m_charge(Of(L))
{
    if (m_charge != nullptr) {
        ++m_charge->m_unrefused;
    }
}

CLuaCharge::CUnrefused::~CUnrefused()
{
    if (m_charge != nullptr) {
        --m_charge->m_unrefused;
    }
}

} // namespace vordane
