// A variable written while a budget is in force (a save's block runs) is charged: its memory to
// that budget, and what a slot writes of it to the budget's kept budget, for as long as the value
// stands. Whatever ends the value gives the charge back; a write the budget refuses changes
// nothing; the game's own writes are never charged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/script/CVordaneVariables.h"

namespace vordane {
namespace {

const uint64_t kMiB = 1024 * 1024;

class VariableCharge : public ::testing::Test {
protected:
    VariableCharge() { m_memory.SetKeptBudget(&m_kept); }

    // What a write of a text of the size to the name is charged, in memory and kept.
    static uint64_t Memory(const std::string& name, std::size_t size)
    {
        return CVordaneVariables::kVariableBytes + 2 * name.size() + size;
    }
    static uint64_t Kept(const std::string& name, std::size_t size)
    {
        return CVordaneVariables::kKeptVariableBytes + name.size() + size;
    }

    CMemoryBudget m_memory{64 * kMiB};
    CMemoryBudget m_kept{kMiB};
    CVordaneVariables m_variables;
};

TEST_F(VariableCharge, AChargedValueIsGivenBackByWhateverEndsIt)
{
    struct Case {
        const char* what;
        std::function<void(CVordaneVariables&)> end;
    };
    const Case cases[] = {
        {"the game writes the variable", [](CVordaneVariables& v) { v.SetText("f.a", "own"); }},
        {"the game writes a number to it", [](CVordaneVariables& v) { v.SetInt("f.a", 1); }},
        {"it is erased", [](CVordaneVariables& v) { v.Erase("f.a"); }},
        {"its array is erased", [](CVordaneVariables& v) { v.Erase("f"); }},
        {"everything is erased", [](CVordaneVariables& v) { v.Erase(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_variables.Erase("");
        m_variables.SetText("f.a", "the game's own");
        {
            CMemoryBudget::CScope charged(&m_memory);
            ASSERT_FALSE(m_variables.SetText("f.a", std::string(1000, 'a')));
            ASSERT_FALSE(m_variables.SetText("t.b", std::string(500, 'b')));
        }
        EXPECT_EQ(Memory("f.a", 1000) + Memory("t.b", 500), m_memory.GetHeld());
        // A temporary variable is never saved.
        EXPECT_EQ(Kept("f.a", 1000), m_kept.GetHeld());
        c.end(m_variables);
        EXPECT_EQ(0u, m_kept.GetHeld());
        const bool allGone = m_variables.Find("t.b") == nullptr;
        EXPECT_EQ(allGone ? 0 : Memory("t.b", 500), m_memory.GetHeld());
    }
}

TEST_F(VariableCharge, AValueReplacesItsOwnChargeAndARefusedWriteChangesNothing)
{
    CMemoryBudget::CScope charged(&m_memory);
    ASSERT_FALSE(m_variables.SetText("f.a", std::string(600 * 1024, 'a')));
    // The value it replaces is given back first: two such values would not fit together.
    ASSERT_FALSE(m_variables.SetText("f.a", std::string(700 * 1024, 'b')));
    EXPECT_EQ(Kept("f.a", 700 * 1024), m_kept.GetHeld());
    // Past the kept bound: refused, the value and its charge stay; both budgets count it.
    EXPECT_TRUE(m_variables.SetText("f.a", std::string(kMiB, 'c')));
    EXPECT_TRUE(m_variables.SetText("f.b", std::string(400 * 1024, 'c')));
    EXPECT_EQ(std::string(700 * 1024, 'b'), m_variables.GetText("f.a"));
    EXPECT_EQ(nullptr, m_variables.Find("f.b"));
    EXPECT_EQ(Kept("f.a", 700 * 1024), m_kept.GetHeld());
    EXPECT_EQ(2u, m_kept.GetRefusals());
    EXPECT_EQ(2u, m_memory.GetRefusals());
    // Past the memory bound: a number over a text gives the text back, an unchanged value costs
    // nothing, and a missing variable an expression reads is not made: the expression fails.
    m_memory.SetBound(m_memory.GetHeld());
    EXPECT_FALSE(m_variables.SetText("f.a", std::string(700 * 1024, 'b')));
    EXPECT_TRUE(m_variables.SetText("t.c", "c"));
    EXPECT_EQ("", m_variables.Compute("missing+1"));
    EXPECT_EQ(nullptr, m_variables.Find("missing"));
    EXPECT_FALSE(m_variables.SetInt("f.a", 7));
    EXPECT_EQ(Memory("f.a", 0), m_memory.GetHeld());
    EXPECT_EQ(Kept("f.a", 11), m_kept.GetHeld());
    EXPECT_EQ("8", m_variables.Compute("f.a+1"));
}

TEST_F(VariableCharge, AScopesVariablesAreChargedWhileItLives)
{
    {
        CMemoryBudget::CScope charged(&m_memory);
        // A macro's parameters, which a slot saves with its scopes.
        CVordaneVariables* scope = m_variables.PushScope();
        ASSERT_FALSE(scope->SetText("text", std::string(1000, 'p')));
        EXPECT_EQ(Kept("text", 1000), m_kept.GetHeld());
    }
    m_variables.PopScope();
    EXPECT_EQ(0u, m_kept.GetHeld());
    EXPECT_EQ(0u, m_memory.GetHeld());
}

// The honest twin: the game's own writes, also those its own blocks make inside a save's, cost
// nothing of any budget, however large.
TEST_F(VariableCharge, TheGamesOwnWritesAreNeverCharged)
{
    m_memory.SetBound(0);
    m_kept.SetBound(0);
    EXPECT_FALSE(m_variables.SetText("f.a", std::string(8 * kMiB, 'g')));
    {
        CMemoryBudget::CScope charged(&m_memory);
        CMemoryBudget::CScope own(nullptr);
        EXPECT_FALSE(m_variables.SetText("f.b", std::string(8 * kMiB, 'g')));
        EXPECT_FALSE(m_variables.SetInt("f.c", 1));
    }
    EXPECT_EQ(8 * kMiB, m_variables.GetText("f.b").size());
    EXPECT_EQ(0u, m_memory.GetHeld());
    EXPECT_EQ(0u, m_kept.GetHeld());
    EXPECT_EQ(0u, m_memory.GetRefusals());
}

} // namespace
} // namespace vordane
