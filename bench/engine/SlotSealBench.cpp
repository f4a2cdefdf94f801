// What the seal costs the player's saves and loads: a slot of about 16 MiB (the largest a save may
// be; here variables) saved and loaded with the player's key, which seals it and checks the seal, and without one,
// which does neither. The seal's own share is the difference.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine/SlotGame.h"
#include "classes/common/script/CVordaneVariables.h"

namespace vordane::bench {
namespace {

class SlotSeal : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        m_game = std::make_unique<CBenchGame>("seal");
        m_game->Write("main.iet", "[stop]\n");
        m_game->Boot();
        if (state.range(0) != 0) {
            std::filesystem::create_directory(m_game->m_directory + "/player");
            CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_game->m_directory + "/player");
        }
        // A game's variables: 120,000 of about a hundred bytes each, and one of 1 MiB.
        CVordaneVariables& variables = *m_game->m_engine->GetVariables();
        for (int i = 0; i < 120000; ++i) {
            variables.SetText("f.flag" + std::to_string(i), std::string(90, char('a' + i % 26)));
        }
        variables.SetText("f.big", std::string(1024 * 1024, 'b'));
    }
    void TearDown(const benchmark::State&) override { m_game.reset(); }

protected:
    std::unique_ptr<CBenchGame> m_game;
};

BENCHMARK_DEFINE_F(SlotSeal, Save)(benchmark::State& state)
{
    for (auto _ : state) {
        if (m_game->m_engine->GetSaveData()->Save("slot", false)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}

BENCHMARK_DEFINE_F(SlotSeal, Load)(benchmark::State& state)
{
    if (m_game->m_engine->GetSaveData()->Save("slot", false)) {
        state.SkipWithError("the save failed");
        return;
    }
    for (auto _ : state) {
        if (m_game->m_engine->GetSaveData()->Load("slot") || m_game->m_engine->IsStrangersPlaythrough() != (state.range(0) == 0)) {
            state.SkipWithError("the load failed, or took the slot for another's");
            break;
        }
    }
}

BENCHMARK_REGISTER_F(SlotSeal, Save)->ArgName("sealed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(SlotSeal, Load)->ArgName("sealed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vordane::bench
