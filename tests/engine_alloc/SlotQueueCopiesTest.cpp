// A slot's queue costs work in step with its length: no block of it copies the rest of the queue
// (a call that took the position with its queue, and a return that copied it back, made a slot at
// the save file cap freeze the game for hours), and writing it keeps no room of its own per block.
// Measured by what is allocated while a queue of N, 2N and 4N blocks is saved, loaded and run,
// never by time.
#include "tests/engine/SharedSlot.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "classes/common/script/CVordaneVariables.h"
#include "tests/engine_alloc/Allocations.h"

namespace vordane::test {

namespace {

// What saving, and then loading and running, a slot of a queue cost.
struct QueueCost {
    Allocated save;
    Allocated run;
    std::size_t slotBytes = 0;
};

class SlotQueueCopiesTest : public SharedSlotTest {
protected:
    // The game at its first [stop] saves a queue of count such blocks; a new run of the game loads
    // it and runs the queue to the end, then the script goes on.
    QueueCost Cost(const CScriptBlock& block, std::size_t count)
    {
        QueueCost cost;
        m_engine.reset();
        EXPECT_FALSE(Boot());
        Frame(2000);
        for (std::size_t i = 0; i < count; ++i) {
            m_engine->GetCaret().m_queue.push_back(block);
        }
        {
            CountingAllocations counting;
            EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
            cost.save = counting.Stop();
        }
        cost.slotBytes = Read("save/shared").size();
        m_engine.reset();
        EXPECT_FALSE(Boot());
        m_engine->SetDebugLevel(1);
        m_log.clear();
        {
            CountingAllocations counting;
            EXPECT_FALSE(m_engine->GetSaveData()->Load("shared"));
            m_engine->SetStatus(CVordane::STATUS_RUN);
            for (int frame = 0; frame < 100 && m_engine->GetVariables()->GetInt("t.done") == 0; ++frame) {
                Frame();
            }
            cost.run = counting.Stop();
        }
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.done")) << LogText();
        EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
        return cost;
    }
};

} // namespace

// Queues of calls to a label that returns at once, of tags the game does not know (each tried as
// a macro, in vain) and of plain assignments. Each block costs what the one before it cost: from N
// to 2N blocks and from 2N to 4N the allocations grow by the same amount per block (a copy of the
// rest of the queue per block made the second step cost twice the first per block), and so does
// the most that writing the slot holds at once, which stays within a few times the slot's bytes
// (a room of its own kept for each block's record took a hundred times them).
TEST_F(SlotQueueCopiesTest, AQueueCostsInStepWithItsLength)
{
    Write("main.iet", "[stop]\n[var name=t.done data=1]\n[stop]\n*back\n[return]\n");
    Write("macro.iet", "*other\n[return]\n");
    const struct {
        const char* what;
        CScriptBlock block;
    } cases[] = {
        {"calls", Block("call", {{"label", "back"}})},
        {"unknown tags", Block("unknowntag", {{"x", "1"}})},
        {"assignments", Block("var", {{"name", "f.v"}, {"data", "1"}})},
    };
    const std::size_t n = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QueueCost one = Cost(c.block, n);
        const QueueCost two = Cost(c.block, 2 * n);
        const QueueCost four = Cost(c.block, 4 * n);
        // Per block of each step; a slack of a tenth and of a few allocations for the containers
        // that grow by doubling.
        const double firstStep = double(two.run.count - one.run.count) / n;
        const double secondStep = double(four.run.count - two.run.count) / (2 * n);
        EXPECT_GT(firstStep, 0.0);
        EXPECT_LE(secondStep, firstStep * 1.1 + 0.05) << firstStep << " then " << secondStep;
        const double firstSave = double(two.save.count - one.save.count) / n;
        const double secondSave = double(four.save.count - two.save.count) / (2 * n);
        EXPECT_LE(secondSave, firstSave * 1.1 + 0.05) << firstSave << " then " << secondSave;
        const int64_t heldPerSlotByte = four.save.peakBytes / static_cast<int64_t>(four.slotBytes);
        EXPECT_LE(four.save.peakBytes - two.save.peakBytes, 8 * static_cast<int64_t>(four.slotBytes - two.slotBytes))
            << four.save.peakBytes << " bytes held for a slot of " << four.slotBytes << " (" << heldPerSlotByte
            << " times)";
    }
}

} // namespace vordane::test
