#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vordane {

// Work that what runs for a save file may make the engine do: the pixels of the surfaces it
// makes, the captures it takes, the tweens it starts. Unlike memory (CMemoryBudget) work is
// spent for good, even when what it made is gone at once, so a slot that makes and deletes the
// same picture many times pays every time. The budget refills at a steady rate by the engine's
// clock, up to its capacity: a save's burst (the replay of its records) fits, a stream without
// end (handlers that start themselves again) gets only a small share of each frame. While such
// a block runs its budget is in force (CScope); whatever works then charges its units first and
// does nothing when they are refused. With no budget in force nothing is charged. One thread
// charges: on any other no budget is ever in force.
//
// The engine's own time is the budget's second measure. On a machine that writes fresh memory
// slowly a byte of work costs far more than its count says, so the real time that passes while the
// budget is in force (from the first scope that puts it in force to the end of the last, work inside
// them that charges nothing included) is taken from a store of its own: a burst at once, then a
// share of each second of the clock. It is looked at by every charge, and by TakeTimeInForce where
// long work has no units to charge; once none is left every charge is refused until the clock
// refills it.
class CWorkBudget {
    struct CState;

public:
    // The budget a thing was made under, which later work on that thing is charged to.
    typedef std::shared_ptr<CState> Owner;

    // A unit of work is a byte of pixels written. Starting a tween and running it costs about
    // what drawing a 64 x 64 picture does.
    static constexpr uint64_t kTweenUnits = 64 * 64 * 4;
    // Laying out a page of text again and walking it for its character tweens, per character:
    // about what drawing an 8 x 8 picture does.
    static constexpr uint64_t kCharacterUnits = 8 * 8 * 4;
    // Evaluating an expression, before its text is known: what a small one costs at least. Each
    // byte of the text it builds then costs kTextUnitsPerByte, as the text is made and copied.
    static constexpr uint64_t kExpressionUnits = 4096;
    static constexpr uint64_t kTextUnitsPerByte = 2;
    // Work on pixels that exist, per byte: a pass that reads and writes each once (a copy, a
    // negative, an add or multiply by a colour); a blend of one picture into another; and the
    // drawn copy of a turned, scaled or clipped picture, each pixel mixed from four.
    static constexpr uint64_t kPassUnitsPerByte = 1;
    static constexpr uint64_t kBlendUnitsPerByte = 3;
    static constexpr uint64_t kResampleUnitsPerByte = 12;
    // New pixels of a picture larger than kFreshMappingBytes, per byte: the system maps such
    // memory afresh for every picture (the allocator hands smaller blocks back and forth), which
    // costs several passes over pixels that exist (a new 8192 x 8192 picture takes about as long
    // as four). Smaller pictures pay a byte a byte.
    static constexpr uint64_t kFreshMappingBytes = uint64_t(32) * 1024 * 1024;
    static constexpr uint64_t kNewPixelUnitsPerByte = 4;
    static uint64_t NewPixelUnits(uint64_t bytes)
    {
        return bytes > kFreshMappingBytes ? kNewPixelUnitsPerByte * bytes : bytes;
    }
    // A change of the window's mode (full screen or a window): the player's screen goes dark and
    // comes back, so what runs for a save may do it only a few times from a full budget.
    static constexpr uint64_t kModeChangeUnits = uint64_t(512) * 1024 * 1024;

    // What a step of the game's Lua costs, counted in rounds of kLuaRoundSteps steps while it runs
    // for a save: about what writing 16 bytes of pixels does.
    static constexpr uint64_t kLuaStepUnits = 16;
    static constexpr int32_t kLuaRoundSteps = 1000;

    // A clock of milliseconds, wrapping, as platform's clock gives them.
    typedef std::function<uint32_t()> Clock;

    // Starts full, with no bound of time until SetTimeLimits gives one.
    CWorkBudget(uint64_t capacity, uint64_t perSecond);
    ~CWorkBudget();
    CWorkBudget(const CWorkBudget&) = delete;
    CWorkBudget& operator=(const CWorkBudget&) = delete;

    // What is left is cut to a smaller capacity; a larger one fills by the rate.
    void SetLimits(uint64_t capacity, uint64_t perSecond);
    uint64_t GetCapacity() const;
    uint64_t GetPerSecond() const;
    uint64_t GetLeft() const;
    // The engine's time it may take at once and what each second of the clock gives back, in
    // milliseconds: what is left is cut to a smaller burst, and a burst of 0 takes no time at all.
    void SetTimeLimits(uint32_t burstMs, uint32_t perSecondMs);
    uint32_t GetTimeBurst() const;
    uint32_t GetTimePerSecond() const;
    // The time left, in microseconds.
    uint64_t GetTimeLeft() const;
    // The clock the time is read from while the budget is in force: platform's monotonic clock
    // (NowMillisecondsCoarse) unless another is given; tests drive one of their own, so that no
    // test waits or depends on the machine's speed. An empty clock puts that one back.
    void SetClock(Clock clock);
    // Whether the player asked the program to close. While the budget is in force it is asked
    // with the clock, at most once every kCloseLookMs of it while the answer is no: once it says
    // yes every charge is refused, as when the time is spent, so that what runs for a save ends at
    // once and the program closes. None is asked until one is given; an empty query asks none.
    typedef std::function<bool()> CloseQuery;
    void SetCloseQuery(CloseQuery query);
    static constexpr uint32_t kCloseLookMs = 50;
    // How many charges were refused so far; it only grows.
    uint64_t GetRefusals() const;
    // Whether the last refusal was for the time rather than the units, so that its line names that
    // bound; and whether it was for a close the player asked for (CloseQuery), which is not.
    bool WasLastRefusalForTime() const;
    bool WasLastRefusalForClose() const;
    // TRUE when charges were refused since a reading of GetRefusals and none of them was
    // reported yet; they count as reported from now on. Scopes inside one another thus report
    // a refusal once, in the innermost.
    bool TakeUnreportedRefusals(uint64_t since);

    // Adds what the time since the last refill earns (the clock in milliseconds, wrapping), to the
    // units and to the time; the first call only notes the time.
    void Refill(uint32_t now);

    // Charges the units to the budget in force. TRUE when it refuses them, as fewer are left or
    // its time is spent: nothing is charged then, and the caller must not do the work. Never
    // refused when no budget is in force.
    static bool ChargeInForce(uint64_t units);
    // Takes units of work already done from the budget in force, down to nothing: work whose size
    // is known only once it is done (the text an expression built) counts all the same. Its time
    // is taken too.
    static void SpendInForce(uint64_t units);
    // Takes the time since the last look from the budget in force: TRUE, counted as a refusal,
    // when none is left, and the caller must stop. For where work is about to go on without units
    // to charge first (a block about to run).
    static bool TakeTimeInForce();
    // The budget in force, to be kept with what is made now; empty when none is.
    static Owner GetInForce();
    // Whether a budget is in force: a caller that charges often looks here first, so that the
    // game's own work, with none in force, costs no call.
    static bool IsAnyInForce() { return s_inForce != nullptr; }

    // Puts a budget (or none) in force for as long as the scope lives; then the one before it
    // is in force again.
    class CScope {
    public:
        explicit CScope(CWorkBudget* budget);
        // The budget a thing was made under, for work done on it: in force unless another one
        // already is, so a thing a save made is charged to it whoever works on it.
        explicit CScope(const Owner& owner);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        // Notes the budget now in force as entered by this scope, its time running from here.
        void Enter();

        std::shared_ptr<CState> m_previous;
        // The budget this scope put in force, whose time it holds running; empty when none.
        std::shared_ptr<CState> m_entered;
    };

private:
    static thread_local std::shared_ptr<CState> s_inForce;

    std::shared_ptr<CState> m_state;
};

} // namespace vordane
