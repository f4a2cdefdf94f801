// The player's own slot of a full page whose text came in under 80 character tweens of one value,
// in a 1280 x 720 game over a software stage: the page is played to its click wait, saved with the
// player's key, and loaded again and again, each load rebuilding the page as play left it (every
// character under every entry) and running one frame. The rows: a page of 24-pixel characters
// (some 1,500 of them) and of 12-pixel ones (some 6,000). Reports the time of a load and the
// characters of the page.
//
// SlotBlends: the player's own slot of a 1280 x 720 page on which a turned layer was blended 600
// times into the background, turned further before each blend and hidden after it. Rows: play
// building the page (to its stop), and the load of its slot. Both report CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/engine/SlotGame.h"
#include "bench/engine/SoftwareStage.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"

namespace vordane::bench {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int kEntries = 80;

// The game of the script booted at the benchmark's screen size, the player's data folder in it.
void BootWithScript(CBenchGame& game, const std::string& script)
{
    game.Write("main.iet", script);
    std::filesystem::create_directory(game.m_directory + "/player");
    game.Boot();
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("PlayerDataPath", game.m_directory + "/player");
    settings->SetInt("ini.Width", kWidth);
    settings->SetInt("ini.Height", kHeight);
}

class SlotPage : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        m_game = std::make_unique<CBenchGame>("page");
        const int32_t size = static_cast<int32_t>(state.range(0));
        // One row less than the page holds, so that nothing overflows.
        m_characters = (kWidth / size) * (kHeight / size - 1);
        std::string script;
        for (int i = 0; i < kEntries; ++i) {
            script += "[scetween mode=add type=in param=alpha diff=-3 time=100 delay=1]\n";
        }
        script += "[font width=" + std::to_string(kWidth) + " height=" + std::to_string(kHeight) +
            " size=" + std::to_string(size) + "]\n";
        for (int i = 0; i < m_characters; ++i) {
            script += "\x82\xa0";
        }
        script += "[@]\n[stop]\n";
        BootWithScript(*m_game, script);
        m_game->m_engine = MakeSoftwareEngine(kWidth, kHeight);
        m_game->m_engine->Boot();
        while (m_game->m_engine->GetStatus() == CVordane::STATUS_RUN) {
            Frame();
        }
        // The tweens of the page run out before the player saves.
        for (int i = 0; i < 200; ++i) {
            Frame();
        }
        m_saved = m_game->m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT &&
            !m_game->m_engine->GetSaveData()->Save("page.dat", true);
    }

    void TearDown(const benchmark::State&) override
    {
        m_game.reset();
        ClearTweenRegistry();
    }

    void Frame()
    {
        UpdateTweens(m_now);
        m_game->m_engine->Update(m_now);
        m_now += 16;
    }

    std::unique_ptr<CBenchGame> m_game;
    int32_t m_characters = 0;
    bool m_saved = false;
    uint32_t m_now = 1000;
};

BENCHMARK_DEFINE_F(SlotPage, LoadTheOwnSlot)(benchmark::State& state)
{
    if (!m_saved) {
        state.SkipWithError("the page was not played to its click wait and saved");
        return;
    }
    for (auto _ : state) {
        if (m_game->m_engine->GetSaveData()->Load("page.dat") || m_game->m_engine->IsStrangersPlaythrough()) {
            state.SkipWithError("the load failed, or took the slot for another's");
            break;
        }
        Frame();
    }
    const CLinkableTextLayer* layer = m_game->m_engine->GetStage()->m_currentMessageLayer.get();
    state.counters["characters"] = static_cast<double>(layer != nullptr ? layer->GetPrintedCount() : 0);
    state.counters["entries"] = kEntries;
}

BENCHMARK_REGISTER_F(SlotPage, LoadTheOwnSlot)
    ->ArgName("size")
    ->Arg(24)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 1280 x 720 background, and a turned stamp blended into it 600 times, each time turned further.
class SlotBlends : public benchmark::Fixture {
public:
    static constexpr int kBlends = 600;

    void SetUp(const benchmark::State&) override
    {
        m_game = std::make_unique<CBenchGame>("blends");
        std::string script = "[lyc id=a width=1280 height=720 color=FF102030]\n"
                             "[lyc id=b width=1280 height=720 color=10F0C080]\n";
        for (int i = 0; i < kBlends; ++i) {
            script += "[lyprop id=b rotate=" + std::to_string(i * 7 % 360) +
                " visible=1]"
                "[lyedit id=a mode=blend src=b][lyprop id=b visible=0]\n";
        }
        script += "[flip][stop]\n";
        BootWithScript(*m_game, script);
    }

    void TearDown(const benchmark::State&) override
    {
        m_game.reset();
        ClearTweenRegistry();
    }

    // A new engine plays the page to its stop. TRUE when it does not get there.
    bool Play()
    {
        m_game->m_engine = MakeSoftwareEngine(kWidth, kHeight);
        m_game->m_engine->Boot();
        // A frame runs the blocks for as long as a frame lasts: on a busy machine it takes more.
        for (int i = 0; i < 100000 && m_game->m_engine->GetStatus() != CVordane::STATUS_STOP; ++i) {
            UpdateTweens(m_now);
            m_game->m_engine->Update(m_now);
            m_now += 16;
        }
        return m_game->m_engine->GetStatus() != CVordane::STATUS_STOP;
    }

    std::unique_ptr<CBenchGame> m_game;
    uint32_t m_now = 1000;
};

BENCHMARK_DEFINE_F(SlotBlends, PlayThePage)(benchmark::State& state)
{
    for (auto _ : state) {
        if (Play()) {
            state.SkipWithError("the page was not played to its stop");
            break;
        }
    }
    state.counters["blends"] = kBlends;
}

BENCHMARK_DEFINE_F(SlotBlends, LoadTheOwnSlot)(benchmark::State& state)
{
    if (Play() || m_game->m_engine->GetSaveData()->Save("blends.dat", true)) {
        state.SkipWithError("the page was not played to its stop and saved");
        return;
    }
    for (auto _ : state) {
        if (m_game->m_engine->GetSaveData()->Load("blends.dat") || m_game->m_engine->IsStrangersPlaythrough()) {
            state.SkipWithError("the load failed, or took the slot for another's");
            break;
        }
    }
    state.counters["blends"] = kBlends;
}

BENCHMARK_REGISTER_F(SlotBlends, PlayThePage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_REGISTER_F(SlotBlends, LoadTheOwnSlot)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vordane::bench
