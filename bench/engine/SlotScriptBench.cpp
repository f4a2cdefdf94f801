// The slots that name scripts in the most ways: at the 16 MiB cap, or at a smaller size, a macro
// file list of spellings of the game's 540 KB main.iet ("d<N>/../main.iet") or of names of no file,
// a queue of [macroadd]s of new names, a queue of calls of a label by as many spellings of main.iet,
// and the longest queue of macro calls behind a full list of names of no file. Each queue ends
// with five macro calls. The slot is loaded and the game runs until it goes on with its script's
// next block; a list longer than the engine holds is refused as damaged, which is what its row
// measures. Reports the names in the slot, its bytes and the frames it took.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/SlotGame.h"

namespace vordane {
namespace {

using bench::CBenchGame;
using bench::CQueuedPosition;
using bench::CSmallBlock;

enum SLOT_KIND : int64_t {
    LIST_OF_SPELLINGS = 0,
    LIST_OF_MISSING_NAMES = 1,
    QUEUED_MACROADDS = 2,
    QUEUED_CALLS_BY_SPELLINGS = 3,
    FULL_LIST_AND_QUEUED_MACROS = 4,
};

// The n-th name or block of a slot of the kind: what its list or its queue holds n of.
std::string Spelling(std::size_t n)
{
    return "d" + std::to_string(n) + "/../main.iet";
}

std::string MissingName(std::size_t n)
{
    return "m" + std::to_string(n) + ".iet";
}

bool HasList(SLOT_KIND kind)
{
    return kind == LIST_OF_SPELLINGS || kind == LIST_OF_MISSING_NAMES;
}

// The slot of a kind with count names or queued blocks.
std::string SlotBytes(SLOT_KIND kind, std::size_t count)
{
    std::vector<std::string> list(1, "macro.iet");
    std::vector<CSmallBlock> queue;
    for (std::size_t n = 0; n < count; ++n) {
        switch (kind) {
        case LIST_OF_SPELLINGS:
            list.push_back(Spelling(n));
            break;
        case LIST_OF_MISSING_NAMES:
            list.push_back(MissingName(n));
            break;
        case QUEUED_MACROADDS:
            queue.emplace_back("macroadd", std::map<std::string, std::string>{{"file", "q" + std::to_string(n) + ".iet"}});
            break;
        case QUEUED_CALLS_BY_SPELLINGS:
            queue.emplace_back("call", std::map<std::string, std::string>{{"file", Spelling(n)}, {"label", "back"}});
            break;
        case FULL_LIST_AND_QUEUED_MACROS:
            queue.emplace_back("m", std::map<std::string, std::string>());
            break;
        }
    }
    if (kind == FULL_LIST_AND_QUEUED_MACROS) {
        for (std::size_t n = 1; n < CVordane::kMaxMacroFiles; ++n) {
            list.push_back(MissingName(n));
        }
    }
    for (int i = 0; i < 5; ++i) {
        queue.emplace_back("m", std::map<std::string, std::string>());
    }
    CSerializer archive;
    archive.Write(list, bench::kSlotMacroFiles);
    archive.Write(CQueuedPosition(std::move(queue)), bench::kSlotCaret);
    return bench::SlotFileBytes(archive);
}

// The slot of count names or blocks, or of as many as the cap allows when count is 0.
std::string Slot(SLOT_KIND kind, std::size_t& count)
{
    if (count == 0) {
        std::size_t fits = 1;
        std::size_t over = 2;
        while (SlotBytes(kind, over).size() <= static_cast<std::size_t>(CSaveData::kMaxFileSize)) {
            fits = over;
            over *= 2;
        }
        while (over - fits > 1) {
            const std::size_t middle = fits + (over - fits) / 2;
            (SlotBytes(kind, middle).size() <= static_cast<std::size_t>(CSaveData::kMaxFileSize) ? fits : over) = middle;
        }
        count = fits;
    }
    return SlotBytes(kind, count);
}

class SlotScripts : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        m_game = std::make_unique<CBenchGame>("scripts");
        // 540 KB of script that the slot's calls never reach, behind the labels they call.
        std::string main = "[stop]\n*back\n[return]\n*m\n[return]\n[stop]\n";
        while (main.size() < 540 * 1024) {
            main += "[var name=t.x data=1]\n";
        }
        m_game->Write("main.iet", main);
        m_game->Write("macro.iet", "*m\n[return]\n");
        m_kind = static_cast<SLOT_KIND>(state.range(0));
        m_count = static_cast<std::size_t>(state.range(1));
        const std::string slot = Slot(m_kind, m_count);
        m_game->Write("save/slot.dat", slot);
        m_slotBytes = slot.size();
        m_game->Boot();
        m_engine = m_game->m_engine.get();
    }

    void TearDown(const benchmark::State&) override { m_game.reset(); }

    std::unique_ptr<CBenchGame> m_game;
    CVordane* m_engine = nullptr;
    SLOT_KIND m_kind = LIST_OF_SPELLINGS;
    std::size_t m_count = 0;
    std::size_t m_slotBytes = 0;
};

BENCHMARK_DEFINE_F(SlotScripts, LoadAndRunToTheScript)(benchmark::State& state)
{
    static const char* const kLabels[] = {"macro files: spellings of main.iet", "macro files: names of no file",
                                          "queued [macroadd]s", "queued calls by spellings of main.iet",
                                          "64 names of no file, queued macro calls"};
    const bool refused = HasList(m_kind) && m_count + 1 > CVordane::kMaxMacroFiles;
    state.SetLabel(std::string(kLabels[state.range(0)]) + (refused ? " (refused)" : ""));
    uint32_t now = 1000;
    int64_t frames = 0;
    for (auto _ : state) {
        const bool failed = m_engine->GetSaveData()->Load("slot.dat");
        if (failed != refused) {
            state.SkipWithError(refused ? "the slot loaded" : "the slot did not load");
            break;
        }
        if (failed) {
            continue;
        }
        if (m_game->RunToTheScript(now, frames)) {
            state.SkipWithError("the game did not reach its script");
            break;
        }
    }
    state.counters["names or blocks"] = static_cast<double>(m_count);
    state.counters["slot bytes"] = static_cast<double>(m_slotBytes);
    state.counters["scripts"] = static_cast<double>(m_engine->GetScripts().size());
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK_REGISTER_F(SlotScripts, LoadAndRunToTheScript)
    ->ArgNames({"kind", "count"})
    ->Args({LIST_OF_SPELLINGS, 63})
    ->Args({LIST_OF_SPELLINGS, 1000})
    ->Args({LIST_OF_SPELLINGS, 0})
    ->Args({LIST_OF_MISSING_NAMES, 63})
    ->Args({LIST_OF_MISSING_NAMES, 200000})
    ->Args({LIST_OF_MISSING_NAMES, 0})
    ->Args({QUEUED_MACROADDS, 20000})
    ->Args({QUEUED_MACROADDS, 0})
    ->Args({QUEUED_CALLS_BY_SPELLINGS, 2500})
    ->Args({QUEUED_CALLS_BY_SPELLINGS, 0})
    ->Args({FULL_LIST_AND_QUEUED_MACROS, 20000})
    ->Args({FULL_LIST_AND_QUEUED_MACROS, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vordane
