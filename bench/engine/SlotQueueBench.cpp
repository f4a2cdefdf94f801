// The longest queue a save slot can bring: a slot at the 16 MiB cap whose position holds nothing
// but queued blocks, each stored as small as a block record can be. Every queued block is a
// [call] of a label that returns at once, or a tag the game does not know, in a game with a macro
// file (without that label) and in one without any. The slot is loaded and the game runs until it
// goes on with the script's next block. Reports the blocks of the queue and the frames it took.
// A second size, 20,000 blocks, is small enough for an older build of the engine to be measured
// beside this one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/QueuedSlot.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {
namespace {

using bench::CSmallBlock;

std::string SlotBytes(const CSmallBlock& block, std::size_t count)
{
    return bench::QueuedSlotBytes(std::vector<CSmallBlock>(count, block));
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
        char pattern[] = "/tmp/vordane-bench-queue-XXXXXX";
        m_directory = mkdtemp(pattern);
        std::filesystem::create_directory(m_directory + "/save");
        std::ofstream(m_directory + "/main.iet") << "[stop]\n*back\n[return]\n";
        const auto kind = static_cast<QUEUE_KIND>(state.range(0));
        if (kind == QUEUE_UNKNOWN_TAGS_WITH_MACRO_FILE) {
            std::ofstream(m_directory + "/macro.iet") << "*other\n[return]\n";
        }
        const CSmallBlock block = kind == QUEUE_CALLS ? CSmallBlock("call", {{"label", "back"}}) : CSmallBlock("a", {});
        m_blocks = static_cast<std::size_t>(state.range(1));
        const std::string slot = QueueSlot(block, m_blocks);
        std::ofstream(m_directory + "/save/queue.dat", std::ios::binary) << slot;
        m_slotBytes = slot.size();
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetString("SaveDataPath", m_directory + "/save");
        m_engine = std::make_unique<CVordane>(nullptr, nullptr);
        m_engine->Boot();
    }

    void TearDown(const benchmark::State&) override
    {
        m_engine.reset();
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }

    std::string m_directory;
    std::unique_ptr<CVordane> m_engine;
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
        while (m_engine->GetStatus() == CVordane::STATUS_RUN) {
            m_engine->Update(now);
            now += 16;
            ++frames;
        }
        if (m_engine->GetStatus() != CVordane::STATUS_STOP || !m_engine->GetCaret().m_queue.empty()) {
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
