#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace vordane {
namespace {

// One frame of the registry with 10,000 endless tweens of assorted curves and lengths, each
// writing its own property.
void BM_UpdateTenThousandTweens(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<int> properties(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int* property = &properties[static_cast<size_t>(i)];
        auto* tween = new TTween<int>([property](int value) { *property = value; }, 0, 1000 + i, 300 + i % 700, i % 50);
        tween->SetEase(i % 31);
        tween->SetYoyo(-1);
        RegisterTween(tween);
    }
    uint32_t now = 1000;
    for (auto _ : state) {
        now += 16;
        UpdateTweens(now);
        benchmark::DoNotOptimize(properties.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    ClearTweenRegistry();
}
BENCHMARK(BM_UpdateTenThousandTweens)->Arg(10000);

}  // namespace
}  // namespace vordane
