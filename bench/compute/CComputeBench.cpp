#include "classes/common/script/CVordaneVariables.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Parameters as scenarios write them: a variable, a counter, a flag test, an array element,
// a text built for a file name, a condition of a loop.
const char* const kExpressions[] = {
    "f.count",
    "f.count + 1",
    "f.flag == 1",
    "g.clear >= 3 && s.status.automode == 0",
    "list(i)",
    "list(i + 1) + 1",
    "'bg' + f.count + '.png'",
    "(hp * 3 + 10) / 2 - 0x10",
    "name != '' || i < 10",
    "f.route == 'true_end'",
};

void PrepareStore(vordane::CVordaneVariables& store)
{
    store.AddQuoteChar('\'');
    store.SetInt("f.count", 12);
    store.SetInt("f.flag", 1);
    store.SetInt("g.clear", 4);
    store.SetInt("s.status.automode", 0);
    store.SetInt("i", 3);
    for (int k = 0; k < 10; ++k)
        store.SetInt("list" + std::to_string(k), k * 7);
    store.SetInt("hp", 120);
    store.SetText("name", "Alice");
    store.SetText("f.route", "true_end");
    store.PushScope()->SetText("param", "1");
}

void BM_ComputeTypicalExpressions(benchmark::State& state)
{
    vordane::CVordaneVariables store;
    PrepareStore(store);
    std::size_t bytes = 0;
    for (const char* expression : kExpressions)
        bytes += std::char_traits<char>::length(expression);
    for (auto _ : state) {
        for (const char* expression : kExpressions)
            benchmark::DoNotOptimize(store.Compute(expression));
    }
    const auto count = static_cast<int64_t>(sizeof kExpressions / sizeof kExpressions[0]);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ComputeTypicalExpressions);

// The game's own expression over long texts, with no work budget in force: two concatenations of a
// variable of the given size and a comparison of the result, as "$f.a+f.a+f.a == f.b" builds them.
void BM_ComputeLongTextExpression(benchmark::State& state)
{
    vordane::CVordaneVariables store;
    PrepareStore(store);
    const auto size = static_cast<std::size_t>(state.range(0));
    store.SetText("f.a", std::string(size, 'a'));
    store.SetText("f.b", "b");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Compute("f.a+f.a+f.a == f.b"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(5 * size));
}
BENCHMARK(BM_ComputeLongTextExpression)->Arg(1024)->Arg(256 * 1024)->Arg(2 * 1024 * 1024);

} // namespace
