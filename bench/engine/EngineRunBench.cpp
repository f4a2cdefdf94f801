// A generated scenario of 100,000 blocks run headless from its first block to its end:
// macro calls whose parameters become the macro's variables, if/elseif/else on expressions,
// loops and jumps. Reports the blocks executed per second (parsing is done once, outside).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {
namespace {

// 100000 / 12 truncates to 8333 units, so the file holds 99,996 blocks.
constexpr int32_t kFileBlocks = 100000;
// One unit is 12 blocks of the file, of which 10 run (the macro bodies' [return] included).
constexpr int32_t kBlocksPerUnit = 12;
constexpr int32_t kExecutedPerUnit = 10;

std::string MakeScenario(int32_t units)
{
    std::string text;
    for (int32_t unit = 0; unit < units; ++unit) {
        const std::string label = "u" + std::to_string(unit);
        // Each unit is a set, an if/elseif/else chain, and a loop whose body jumps to the unit's
        // own label just after it. The label is unique per unit, for example u5. The unit % 97
        // term only varies the constant.
        text += "[set a=$n*3+" + std::to_string(unit % 97) + " b=$'name'+n]\n";
        text += "[if estimate=$n>5]\n[set c=1]\n[elseif estimate=$n>2]\n[set c=2]\n[else]\n[set c=3]\n[/if]\n";
        text += "[loop estimate=$n]\n[set d=$n-1]\n[jump label=" + label + "]\n[/loop]\n";
        text += "*" + label + "\n";
    }
    return text;
}

class EngineRun : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. TearDown
        // removes the directory.
        char pattern[] = "/tmp/vordane-bench-engine-XXXXXX";
        m_directory = mkdtemp(pattern);
        std::filesystem::create_directory(m_directory + "/save");
        std::ofstream(m_directory + "/main.iet") << MakeScenario(kFileBlocks / kBlocksPerUnit);
        std::ofstream(m_directory + "/macro.iet") << "*set\n[return]\n";
        // The base directory and settings are in place before Boot, which starts from the file
        // named by ini.Boot.
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetString("SaveDataPath", m_directory + "/save");
        m_engine = std::make_unique<CVordane>(nullptr, nullptr);
        m_engine->Boot();
        // Loaded after Boot. Its *set label with a bare [return] is the macro body that the
        // scenario's set lines reach.
        std::string macros = "macro.iet";
        m_engine->LoadScript(macros);
    }

    void TearDown(const benchmark::State&) override
    {
        // The engine is released before the settings instance it was set up with, and only then is
        // the directory removed.
        m_engine.reset();
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }

    std::string m_directory;
    std::unique_ptr<CVordane> m_engine;
};

BENCHMARK_F(EngineRun, RunScenarioToItsEnd)(benchmark::State& state)
{
    const int32_t units = kFileBlocks / kBlocksPerUnit;
    uint32_t now = 1000;
    for (auto _ : state) {
        // Every round restarts at the file's start and sets n to 7 after the jump. Each run
        // therefore takes the same branches: 7 > 5 picks the first if branch.
        m_engine->Jump("main.iet", std::string());
        m_engine->GetVariables()->SetInt("n", 7);
        // The clock starts at 1000 and advances 16 per frame. The loop ends only when the engine
        // reaches STATUS_EXIT at the end of the file.
        while (m_engine->GetStatus() != CVordane::STATUS_EXIT) {
            m_engine->Update(now);
            now += 16;
        }
    }
    const double executed = static_cast<double>(units) * kExecutedPerUnit;
    // kIsIterationInvariantRate multiplies 8333 × 10 = 83,330 blocks by the iterations and divides
    // by the elapsed time.
    state.counters["blocks/s"] = benchmark::Counter(executed, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file blocks"] = static_cast<double>(m_engine->GetScripts().at("main.iet").size());
}

} // namespace
} // namespace vordane
