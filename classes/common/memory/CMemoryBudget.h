#pragma once

#include <cstdint>
#include <memory>

namespace vordane {

// Memory that what runs for a save file may make the engine hold, all together. While such a
// block runs, its budget is in force (CScope); whatever takes memory then (surfaces, sound
// buffers, font faces) charges the bytes before it takes them and holds the charge for as long
// as it holds the bytes. So only what is still alive counts: a layer the game has since replaced,
// a channel since stopped, no longer does. With no budget in force nothing is charged, so what
// the game's own blocks make never is. What is made later, outside any block, for something that
// holds a charge (a layer's drawn copy of its picture, a movie's next picture, a texture made
// again, a music's loop part) is charged to that thing's budget (CRemaking). One thread charges:
// on any other no budget is ever in force.
class CMemoryBudget {
    // The count of a budget; shared with the charges, which may outlive the budget.
    struct CState;

public:
    class CCharge;
    // Held by what took the bytes, which count until its last copy goes; empty when nothing was
    // charged.
    typedef std::shared_ptr<const CCharge> Charge;

    explicit CMemoryBudget(uint64_t bound);
    ~CMemoryBudget();
    CMemoryBudget(const CMemoryBudget&) = delete;
    CMemoryBudget& operator=(const CMemoryBudget&) = delete;

    uint64_t GetBound() const;
    // Charges already held stay when the bound changes.
    void SetBound(uint64_t bound);
    // The bytes of the charges still held.
    uint64_t GetHeld() const;
    // How many charges were refused so far, those of its kept budget included: it only grows, so
    // two readings tell whether any was refused between them.
    uint64_t GetRefusals() const;
    // Whether this budget is the one in force now on this thread.
    bool IsInForce() const;
    // Counts every charge held so far out at once, for a load or a reset that replaces all that
    // held them: what something still holds for a moment (a player kept through its last poll,
    // a layer being walked) no longer counts against what the new slot builds. Charges taken
    // from here on count as before.
    void ForgetHeld();
    // The budget of what the blocks run under this one leave in the state a save file writes
    // (variables, page records, back-log pages), far smaller than the memory they may take; none
    // by default. Charges already held stay with it when another is set.
    void SetKeptBudget(CMemoryBudget* kept);

    // Gives up what charge held and charges the bytes instead, to the budget in force. TRUE when
    // that budget refuses them, as they would take it past its bound: nothing is charged then, and
    // the caller must not take them. With no budget in force nothing is charged. 0 bytes only give
    // up the charge.
    static bool ChargeInForce(uint64_t bytes, Charge& charge);
    // The same for bytes a save will write, charged to the kept budget of the budget in force;
    // a refusal counts among the refusals of both. Without a budget in force, or without a kept
    // budget, it gives up what charge held and charges nothing.
    static bool ChargeKeptInForce(uint64_t bytes, Charge& charge);
    // Whether a budget is in force: what is made now is made for a save file.
    static bool IsAnyInForce();

    // Puts a budget (or none) in force for as long as the scope lives; then the one before it is
    // in force again.
    class CScope {
    public:
        explicit CScope(CMemoryBudget* budget);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        std::shared_ptr<CState> m_previous;
    };

    // While it lives, what is made anew for the thing that holds the charge (its drawn copy, its
    // next picture, its texture made again, its loop part) is charged to the budget that charge
    // came from, up to its bound, whoever makes it: the thing is a save's, and so is what it
    // takes. For a thing that holds no charge the budget in force (or none) stays.
    class CRemaking {
    public:
        explicit CRemaking(const Charge& of);
        ~CRemaking();
        CRemaking(const CRemaking&) = delete;
        CRemaking& operator=(const CRemaking&) = delete;

    private:
        std::shared_ptr<CState> m_previous;
    };

private:
    // The budget in force on this thread; only the engine's thread ever puts one in force.
    static thread_local std::shared_ptr<CState> s_inForce;

    std::shared_ptr<CState> m_state;
};

} // namespace vordane
