// The most work a save slot can ask of the engine by its queued blocks: a slot at the 16 MiB cap
// whose position holds nothing but blocks of one kind, as many as fit, in a 1920 x 1080 game over a
// software stage. The kinds: pairs of a colour layer of 8192 x 8192 made and deleted; edits of one
// 4096 x 4096 layer, each a copy of the whole picture; captures of a screen changed before each;
// character tweens, a list of as many entries as a slot may hold and a page of characters. The slot
// is loaded and the game runs until it goes on with the script's next block. Reports the items
// asked for (the blocks that do the work; for character tweens, the characters), the frames it
// took and the lines the log (level 1) received.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/SlotGame.h"
#include "bench/engine/SoftwareStage.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {
namespace {

using bench::CSmallBlock;

// The slot of the head, then the body repeated count times, then the tail.
std::string SlotBytes(const std::vector<CSmallBlock>& head, const std::vector<CSmallBlock>& body, std::size_t count,
                      const std::vector<CSmallBlock>& tail)
{
    std::vector<CSmallBlock> queue = head;
    for (std::size_t i = 0; i < count; ++i) {
        queue.insert(queue.end(), body.begin(), body.end());
    }
    queue.insert(queue.end(), tail.begin(), tail.end());
    return bench::QueuedSlotBytes(std::move(queue));
}

// As many bodies as the cap allows; count receives how many.
std::string FullSlot(const std::vector<CSmallBlock>& head, const std::vector<CSmallBlock>& body,
                     const std::vector<CSmallBlock>& tail, std::size_t& count)
{
    const std::size_t one = SlotBytes(head, body, 1, tail).size();
    const std::size_t each = SlotBytes(head, body, 2, tail).size() - one;
    count = 1 + (static_cast<std::size_t>(CSaveData::kMaxFileSize) - one) / each;
    return SlotBytes(head, body, count, tail);
}

// A macro of the game that a slot may call as often as it holds calls.
const char* const kMacros = "*pair\n[lyc id=$id width=8192 height=8192 color=ff0000]\n[lydel id=$id]\n[return]\n";

enum WORK_KIND : int64_t {
    WORK_LAYER_PAIRS = 0,
    WORK_LAYER_EDITS = 1,
    WORK_CAPTURES = 2,
    WORK_CHARACTER_TWEENS = 3,
    WORK_MACRO_PAIRS = 4,
};

const char* const kLabels[] = {"[lyc] 8192 x 8192 and [lydel] pairs", "[lyedit] of a 4096 x 4096 layer",
                               "[lyprop] and [takess] pairs, 1920 x 1080", "[scetween] entries x characters",
                               "the game's macro of an 8192 x 8192 [lyc] and [lydel]"};

// The slot of a kind; count receives the items asked for.
std::string WorkSlot(WORK_KIND kind, std::size_t& count)
{
    const std::vector<CSmallBlock> none;
    switch (kind) {
    case WORK_LAYER_PAIRS:
        return FullSlot(none,
                        {CSmallBlock("lyc", {{"id", "z"}, {"width", "8192"}, {"height", "8192"}, {"color", "ff0000"}}),
                         CSmallBlock("lydel", {{"id", "z"}})},
                        none, count);
    case WORK_LAYER_EDITS:
        return FullSlot({CSmallBlock("lyc", {{"id", "a"}, {"width", "4096"}, {"height", "4096"}, {"color", "ff0000"}})},
                        {CSmallBlock("lyedit", {{"id", "a"}, {"mode", "negative"}})}, none, count);
    case WORK_CAPTURES:
        return FullSlot({CSmallBlock("lyc", {{"id", "a"}, {"width", "16"}, {"height", "16"}, {"color", "ff0000"}})},
                        {CSmallBlock("lyprop", {{"id", "a"}, {"left", "5"}}), CSmallBlock("takess", {})}, none, count);
    case WORK_CHARACTER_TWEENS: {
        // A list of the longest kind a slot may grow, then as many characters as the rest holds,
        // one block of 1000 characters each; shown at the click wait.
        std::vector<CSmallBlock> head;
        for (std::size_t i = 0; i < CTextLayer::kMaxTweenInfos; ++i) {
            head.push_back(CSmallBlock(
                "scetween",
                {{"type", "in"}, {"mode", "add"}, {"param", "alpha"}, {"diff", "-255"}, {"time", "100000"}}));
        }
        head.push_back(CSmallBlock("font", {{"size", "1"}}));
        std::string text;
        for (int i = 0; i < 1000; ++i) {
            text += "a";
        }
        std::string slot = FullSlot(head, {CSmallBlock("print", {{"data", text}})}, {CSmallBlock("@", {})}, count);
        count *= 1000;
        return slot;
    }
    case WORK_MACRO_PAIRS:
        // The game's own macro does the work, called by the slot (kMacros).
        return FullSlot(none, {CSmallBlock("pair", {{"id", "z"}})}, none, count);
    }
    return std::string();
}

class SlotWork : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        char pattern[] = "/tmp/vordane-bench-work-XXXXXX";
        m_directory = mkdtemp(pattern);
        std::filesystem::create_directory(m_directory + "/save");
        std::ofstream(m_directory + "/main.iet") << "[stop]\n[stop]\n";
        std::ofstream(m_directory + "/macro.iet") << kMacros;
        const std::string slot = WorkSlot(static_cast<WORK_KIND>(state.range(0)), m_count);
        std::ofstream(m_directory + "/save/work.dat", std::ios::binary) << slot;
        m_slotBytes = slot.size();
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        // The log on at level 1, as where a player would report what a slot did: its lines are
        // counted, not kept.
        settings->SetInt("ini.DebugMode", 1);
        settings->SetInt("ini.DebugLevel", 1);
        settings->SetInt("ini.Width", 1920);
        settings->SetInt("ini.Height", 1080);
        settings->SetString("GameDataPath", m_directory);
        settings->SetString("SaveDataPath", m_directory + "/save");
        m_engine = bench::MakeSoftwareEngine(1920, 1080);
        m_lines = 0;
        m_engine->SetLogOutput([this](const std::string&) { ++m_lines; });
        m_engine->Boot();
    }

    void TearDown(const benchmark::State&) override
    {
        m_engine.reset();
        ClearTweenRegistry();
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }

    std::string m_directory;
    std::unique_ptr<CVordane> m_engine;
    std::size_t m_count = 0;
    std::size_t m_slotBytes = 0;
    int64_t m_lines = 0;
};

BENCHMARK_DEFINE_F(SlotWork, LoadAndRunToTheScript)(benchmark::State& state)
{
    state.SetLabel(kLabels[state.range(0)]);
    uint32_t now = 1000;
    int64_t frames = 0;
    for (auto _ : state) {
        if (m_engine->GetSaveData()->Load("work.dat")) {
            state.SkipWithError("the slot did not load");
            break;
        }
        do {
            // The click wait of the character tweens is answered at once.
            if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT) {
                m_engine->SetStatus(CVordane::STATUS_RUN);
            }
            UpdateTweens(now);
            m_engine->Update(now);
            now += 16;
            ++frames;
        } while (m_engine->GetStatus() == CVordane::STATUS_RUN || m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT);
        if (m_engine->GetStatus() != CVordane::STATUS_STOP || !m_engine->GetCaret().m_queue.empty()) {
            state.SkipWithError("the game did not reach its script");
            break;
        }
    }
    state.counters["items"] = static_cast<double>(m_count);
    state.counters["slot bytes"] = static_cast<double>(m_slotBytes);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["log lines"] = benchmark::Counter(static_cast<double>(m_lines), benchmark::Counter::kAvgIterations);
}

BENCHMARK_REGISTER_F(SlotWork, LoadAndRunToTheScript)
    ->ArgName("kind")
    ->DenseRange(WORK_LAYER_PAIRS, WORK_MACRO_PAIRS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace vordane
