// The worst shared slots of text, each loaded and run until its queued blocks are done and the
// game goes on with its script:
//   doubling and copying: a variable doubled to 8 MiB by 23 [var] blocks, then copied 600 times;
//   explode: a text of commas doubled to 8 MiB, exploded into an array the slot keeps and into a
//     temporary one;
//   link-note pages: the slot's own 900 KB variable five times over in the note of a [link] on
//     each of 100 pages that go to the back log;
//   big expressions: a variable doubled to 2 MiB by 22 [var] blocks, then 8000 blocks whose
//     "$f.a+f.a+f.a == f.b" each builds 12 MiB on the way to a result of one byte.
// Reports the time of a load and run, the slot's bytes, what the blocks left charged in memory and
// for the next save, and the frames run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/engine/SoftwareStage.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {
namespace {

enum SLOT_KIND : int64_t {
    SLOT_DOUBLING_AND_COPYING = 0,
    SLOT_EXPLODE = 1,
    SLOT_LINK_NOTE_PAGES = 2,
    SLOT_TEMPORARY_COPIES = 3,
    SLOT_BIG_EXPRESSIONS = 4,
};

CScriptBlock Block(const char* tag, const std::map<std::string, std::string>& params = {})
{
    CScriptBlock made(tag, 7);
    made.GetParams().insert(params.begin(), params.end());
    return made;
}

// The blocks that set name to the first text doubled rounds times.
void Double(std::deque<CScriptBlock>& queue, const std::string& name, const char* first, int rounds)
{
    queue.push_back(Block("var", {{"name", name}, {"data", first}}));
    for (int i = 0; i < rounds; ++i) {
        queue.push_back(Block("var", {{"name", name}, {"data", "$" + name + "+" + name}}));
    }
}

// The slot of the kind, as the engine standing at its first [stop] holds it.
void Craft(CVordane& engine, SLOT_KIND kind)
{
    std::deque<CScriptBlock>& queue = engine.GetCaret().m_queue;
    switch (kind) {
    case SLOT_DOUBLING_AND_COPYING:
        Double(queue, "f.a", "x", 23);
        for (int i = 0; i < 600; ++i) {
            queue.push_back(Block("var", {{"name", "f.b" + std::to_string(i)}, {"data", "$f.a"}}));
        }
        break;
    case SLOT_EXPLODE:
        Double(queue, "t.a", ",", 23);
        queue.push_back(Block("var", {{"name", "f.p"}, {"system", "explode"}, {"source", "$t.a"}}));
        queue.push_back(Block("var", {{"name", "t.p"}, {"system", "explode"}, {"source", "$t.a"}}));
        break;
    case SLOT_TEMPORARY_COPIES:
        // Never saved, so only the memory bound stops them.
        Double(queue, "t.a", "x", 23);
        for (int i = 0; i < 600; ++i) {
            queue.push_back(Block("var", {{"name", "t.b" + std::to_string(i)}, {"data", "$t.a + t.a"}}));
        }
        break;
    case SLOT_BIG_EXPRESSIONS:
        Double(queue, "f.a", "x", 21);
        for (int i = 0; i < 8000; ++i) {
            queue.push_back(Block("var", {{"name", "t.r"}, {"data", "$f.a+f.a+f.a == f.b"}}));
        }
        break;
    case SLOT_LINK_NOTE_PAGES:
        engine.GetVariables()->SetText("f.a", std::string(900 * 1024, 'n'));
        for (int i = 0; i < 100; ++i) {
            queue.push_back(Block("link", {{"note", "$f.a+f.a+f.a+f.a+f.a"}, {"label", "*x"}}));
            queue.push_back(Block("print", {{"data", "y"}}));
            queue.push_back(Block("/link"));
            queue.push_back(Block("rp"));
        }
        break;
    }
}

class SlotText : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        char pattern[] = "/tmp/vordane-bench-text-XXXXXX";
        m_directory = mkdtemp(pattern);
        std::filesystem::create_directory(m_directory + "/save");
        std::ofstream(m_directory + "/main.iet") << "[stop]\n[stop]\n";
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetInt("ini.Width", 320);
        settings->SetInt("ini.Height", 240);
        settings->SetString("GameDataPath", m_directory);
        settings->SetString("SaveDataPath", m_directory + "/save");
        m_engine = bench::MakeSoftwareEngine(320, 240);
        m_engine->Boot();
        RunToTheScript();
        Craft(*m_engine, static_cast<SLOT_KIND>(state.range(0)));
        m_engine->GetSaveData()->Save("slot.dat", true);
        m_slotBytes = std::filesystem::file_size(m_directory + "/save/slot.dat");
    }

    void TearDown(const benchmark::State&) override
    {
        m_engine.reset();
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }

    // Frames until the engine waits at its script; false when it did not get there.
    bool RunToTheScript()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        while (m_engine->GetStatus() == CVordane::STATUS_RUN) {
            m_engine->Update(m_now);
            m_now += 16;
            ++m_frames;
        }
        return m_engine->GetStatus() == CVordane::STATUS_STOP && m_engine->GetCaret().m_queue.empty();
    }

    std::string m_directory;
    std::unique_ptr<CVordane> m_engine;
    std::uintmax_t m_slotBytes = 0;
    uint32_t m_now = 1000;
    int64_t m_frames = 0;
};

BENCHMARK_DEFINE_F(SlotText, LoadAndRunItsBlocks)(benchmark::State& state)
{
    static const char* const kLabels[] = {"doubling and copying", "explode", "link-note pages",
                                          "doubling and copying never saved", "big expressions"};
    state.SetLabel(kLabels[state.range(0)]);
    m_frames = 0;
    for (auto _ : state) {
        if (m_engine->GetSaveData()->Load("slot.dat")) {
            state.SkipWithError("the slot did not load");
            break;
        }
        if (!RunToTheScript()) {
            state.SkipWithError("the game did not reach its script");
            break;
        }
    }
    state.counters["slot bytes"] = static_cast<double>(m_slotBytes);
    state.counters["memory held"] = static_cast<double>(m_engine->GetSaveBudget().GetHeld());
    state.counters["kept held"] = static_cast<double>(m_engine->GetSaveData()->GetKeptBudget().GetHeld());
    state.counters["frames"] = benchmark::Counter(static_cast<double>(m_frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK_REGISTER_F(SlotText, LoadAndRunItsBlocks)
    ->ArgNames({"slot"})
    ->DenseRange(SLOT_DOUBLING_AND_COPYING, SLOT_BIG_EXPRESSIONS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vordane
