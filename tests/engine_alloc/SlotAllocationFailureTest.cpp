// An allocation that fails while a slot's block runs (memory has run out) ends that block alone,
// wherever it fails: while its "$" parameters are evaluated, or in a call on its way to the game's
// macro. The log says so, nothing half-made stays (the call stack, the position's queue), the
// slot's next block runs, and the game's own blocks then do what they would have done.
#include "tests/engine/SharedSlot.h"

#include <cstddef>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "tests/engine_alloc/Allocations.h"

namespace vordane::test {

namespace {

const char* const kOutOfMemory = "メモリが足りないため、このブロックの実行をやめます。";

// What fails: allocations of 1.5 MiB and more, as a 1 MiB text doubled or a 2 MiB script read.
constexpr std::size_t kFailAtLeast = std::size_t(3) << 19;

} // namespace

TEST_F(SharedSlotTest, AnAllocationThatFailsEndsOnlyTheSlotsBlock)
{
    // The game's macro file holds a macro past 2 MiB of comments: reading it takes 2 MiB at once.
    Write("macro.iet", std::string(2 << 20, ';').insert(0, ";") + "\n*late\n[var name=f.late data=1]\n[return]\n");
    const std::string megabyte(1 << 20, 'a');
    const struct {
        const char* what;
        CScriptBlock block;
        // The variable the block makes once memory is there.
        const char* made;
    } cases[] = {
        {"its parameters", Block("var", {{"name", "f.b"}, {"data", "$f.a + f.a"}}), "f.b"},
        {"a call on its way", Block("late"), "f.late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetText("f.a", megabyte);
            e.GetCaret().m_queue.push_back(c.block);
            e.GetCaret().m_queue.push_back(Block("var", {{"name", "f.next"}, {"data", "1"}}));
        }));
        CVordane::CCaret& caret = m_engine->GetCaret();
        ASSERT_EQ(2u, caret.m_queue.size());
        m_engine->SetStatus(CVordane::STATUS_RUN);
        {
            FailingAllocations failing(kFailAtLeast);
            // The failing block alone: the queue's next block is still there, the stack as it was.
            m_engine->ExecuteTag(caret.m_queue.front(), false);
            EXPECT_GT(failing.GetFailures(), 0u);
        }
        EXPECT_EQ(2u, m_engine->GetCaret().m_queue.size());
        EXPECT_TRUE(m_engine->GetCallStack().empty());
        EXPECT_EQ(std::vector<std::string>{std::string("shared(7): [") + c.block.GetTagName() + "] " + kOutOfMemory},
                  LogLinesWith(kOutOfMemory));
        EXPECT_EQ(nullptr, m_engine->GetVariables()->Find(c.made));

        // With memory there again, the queue runs on, and the same block does what it would have.
        m_engine->GetCaret().m_queue.pop_front();
        Frame(3000);
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("f.next")) << LogText();
        m_engine->ExecuteTag(c.block, false);
        Frame(3016);
        EXPECT_NE(nullptr, m_engine->GetVariables()->Find(c.made)) << LogText();
    }
}

} // namespace vordane::test
