// The engine's own load of a scenario, as the program does it at a [jump] to a new file: the file
// read through the pack layer, parsed, its Lua run and its blocks and labels stored. Reports the
// bytes loaded per second, the heap the loaded script holds afterwards and the pages of memory a
// load touches for the first time.
//
// Each load meets a heap as cold as the program's: the engine of the previous iteration is gone
// and its memory handed back to the system before the next one is timed, so that the allocations
// of the load fault their pages in as they do in the program.
#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/support/GeneratedStory.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {
namespace {

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Pages of memory touched for the first time so far: on a virtual machine each costs as much
// as parsing a few hundred bytes.
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

class StoryGame {
public:
    explicit StoryGame(int pages)
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
            ("vordane-bench-load-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path / "save");
        std::ofstream(m_path / "main.iet", std::ios::binary) << bench::MakeStory(pages);
        std::ofstream(m_path / "boot.iet", std::ios::binary) << "[stop]\n";
        platform::SetBaseDirectory(m_path.string());
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "boot.iet");
        settings->SetString("ini.Charset", "utf-8");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetString("SaveDataPath", (m_path / "save").string());
    }
    ~StoryGame()
    {
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    size_t StorySize() const { return std::filesystem::file_size(m_path / "main.iet"); }

private:
    std::filesystem::path m_path;
};

void BM_LoadStory(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    StoryGame game(pages);
    std::unique_ptr<CVordane> engine;
    size_t held = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.reset();
        malloc_trim(0);
        engine = std::make_unique<CVordane>(nullptr, nullptr);
        if (engine->Boot()) {
            state.SkipWithError("the engine did not boot");
            break;
        }
        const size_t before = HeapInUse();
        const long faultsBefore = PageFaults();
        state.ResumeTiming();

        std::string name = "main.iet";
        if (engine->LoadScript(name)) {
            state.SkipWithError("the story did not load");
            break;
        }

        state.PauseTiming();
        held = HeapInUse() - before;
        faults += PageFaults() - faultsBefore;
        state.ResumeTiming();
    }
    engine.reset();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(game.StorySize()));
    state.counters["held_MiB"] = static_cast<double>(held) / (1024 * 1024);
    state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadStory)->Arg(1000)->Arg(5000)->ArgName("pages")->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
} // namespace vordane
