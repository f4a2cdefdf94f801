// The longest queue a save slot can bring: a slot at the 16 MiB cap whose position holds nothing
// but queued blocks, each stored as small as a block record can be. Every queued block is a
// [call] of a label that returns at once, or a tag the game does not know, in a game with a macro
// file (without that label) and in one without any. The slot is loaded and the game runs until it
// goes on with the script's next block. Reports the blocks of the queue and the frames it took.
// A second size, 20,000 blocks, is small enough for an older build of the engine to be measured
// beside this one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/SlotGame.h"

namespace vordane {
namespace {

using bench::CBenchGame;
using bench::CQueuedPosition;
using bench::CSmallBlock;

std::string SlotBytes(const CSmallBlock& block, std::size_t count)
{
    CSerializer archive;
    archive.Write(CQueuedPosition(std::vector<CSmallBlock>(count, block)), bench::kSlotCaret);
    return bench::SlotFileBytes(archive);
}

// The slot of count such blocks, or of as many as the cap allows when count is 0.
std::string QueueSlot(const CSmallBlock& block, std::size_t& count)
{
    if (count == 0) {
        const std::size_t one = SlotBytes(block, 1).size();
        const std::size_t each = SlotBytes(block, 2).size() - one;
        count = 1 + (static_cast<std::size_t>(CSaveData::kMaxFileSize) - one) / each;
    }
    return SlotBytes(block, count);
}

enum QUEUE_KIND : int64_t {
    QUEUE_CALLS = 0,
    QUEUE_UNKNOWN_TAGS_WITH_MACRO_FILE = 1,
    QUEUE_UNKNOWN_TAGS_WITHOUT_MACRO_FILE = 2,
};

class SlotQueue : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        m_game = std::make_unique<CBenchGame>("queue");
        m_game->Write("main.iet", "[stop]\n*back\n[return]\n");
        const auto kind = static_cast<QUEUE_KIND>(state.range(0));
        if (kind == QUEUE_UNKNOWN_TAGS_WITH_MACRO_FILE) {
            m_game->Write("macro.iet", "*other\n[return]\n");
        }
        const CSmallBlock block = kind == QUEUE_CALLS ? CSmallBlock("call", {{"label", "back"}}) : CSmallBlock("a", {});
        m_blocks = static_cast<std::size_t>(state.range(1));
        const std::string slot = QueueSlot(block, m_blocks);
        m_game->Write("save/queue.dat", slot);
        m_slotBytes = slot.size();
        m_game->Boot();
        m_engine = m_game->m_engine.get();
    }

    void TearDown(const benchmark::State&) override { m_game.reset(); }

    std::unique_ptr<CBenchGame> m_game;
    CVordane* m_engine = nullptr;
    std::size_t m_blocks = 0;
    std::size_t m_slotBytes = 0;
};

BENCHMARK_DEFINE_F(SlotQueue, LoadAndRunToTheScript)(benchmark::State& state)
{
    static const char* const kLabels[] = {"[call] of a label that returns", "unknown tags, a macro file",
                                          "unknown tags, no macro file"};
    state.SetLabel(kLabels[state.range(0)]);
    uint32_t now = 1000;
    int64_t frames = 0;
    for (auto _ : state) {
        if (m_engine->GetSaveData()->Load("queue.dat")) {
            state.SkipWithError("the slot did not load");
            break;
        }
        if (m_game->RunToTheScript(now, frames)) {
            state.SkipWithError("the game did not reach its script");
            break;
        }
    }
    state.counters["queued blocks"] = static_cast<double>(m_blocks);
    state.counters["slot bytes"] = static_cast<double>(m_slotBytes);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK_REGISTER_F(SlotQueue, LoadAndRunToTheScript)
    ->ArgNames({"kind", "blocks"})
    ->ArgsProduct({{QUEUE_CALLS, QUEUE_UNKNOWN_TAGS_WITH_MACRO_FILE, QUEUE_UNKNOWN_TAGS_WITHOUT_MACRO_FILE},
                   {20000, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vordane
