#pragma once

#include <cstdint>
#include <memory>

namespace vordane {

// Memory that what runs for a save file may make the engine hold, all together. While such a
// block runs, its budget is in force (CScope); whatever takes memory then (surfaces, sound
// buffers, font faces) charges the bytes before it takes them and holds the charge for as long
// as it holds the bytes. So only what is still alive counts: a layer the game has since replaced,
// a channel since stopped, no longer does. With no budget in force nothing new is charged, so the
// game's own blocks never are. One thread charges: on any other no budget is ever in force.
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
    // The budget of what the blocks run under this one leave in the state a save file writes
    // (variables, page records, back-log pages), far smaller than the memory they may take; none
    // by default. Charges already held stay with it when another is set.
    void SetKeptBudget(CMemoryBudget* kept);

    // Gives up what charge held and charges the bytes instead, to the budget in force. TRUE when
    // that budget refuses them, as they would take it past its bound: nothing is charged then, and
    // the caller must not take them. With no budget in force, what held a charge (a movie's picture
    // decoded anew, a texture made again) stays charged to its budget for the new bytes, which is
    // never refused; what held none is not charged. 0 bytes only give up the charge.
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
        // The budget the charge was taken from (none for an empty one): what is made for a thing
        // that is charged is charged alike.
        explicit CScope(const Charge& charge);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        std::shared_ptr<CState> m_previous;
    };

private:
    // The budget in force on this thread; only the engine's thread ever puts one in force.
    static thread_local std::shared_ptr<CState> s_inForce;

    std::shared_ptr<CState> m_state;
};

} // namespace vordane
