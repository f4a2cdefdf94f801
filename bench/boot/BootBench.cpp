// Starts the real program, headless, on three games and two renderers, and times it from the
// moment the process is started until the first frame after the game's first wait for the
// player has been drawn. Reports that time and the process's peak resident memory up to then.
//
// The games: a one-line game (one line of text and a click wait), generated stories of 1000 and
// 5000 pages (about 0.24 and 1.2 MB of scenario) and the sample game of examples/sample. The
// renderers: the software one (the "/fsr" switch) and the GL one, taken even where GL draws on
// the processor. Each case runs five times; the machine may be busy, so the minimum is the figure
// to compare. exit_ms is the time until the program has ended, a frame after the first.
//
// Each copy of a game boots a small script of its own first: a Lua tag filter notes the first
// wait, and at the next frame the game prints the peak memory and ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/GameProgram.h"
#include "bench/support/GeneratedStory.h"

namespace vordane {
namespace {

using bench::GameProgram;

const char* const kMarker = "first-frame ";

const char* const kBootScript = R"iet([&linetag allow=0]
[lua]
function boot_bench_frame(lua)
  local peak = 0
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmHWM:%s*(%d+)")
    if kb then peak = tonumber(kb) end
  end
  io.write("first-frame ", peak, "\n")
  io.flush()
  lua:setEventHandler({onEnterFrame = ""})
  lua:tag("exit")
end
local function first_wait(lua, params)
  lua:setTagFilter(nil)
  lua:setEventHandler({onEnterFrame = "boot_bench_frame"})
end
function boot_bench_start(lua)
  lua:setTagFilter({["@"] = first_wait, stop = first_wait})
end
[/lua]
[calllua function=boot_bench_start]
[jump file=main.iet]
)iet";

enum Game { GAME_ONE_LINE, GAME_STORY_1000, GAME_STORY_5000, GAME_SAMPLE };

void WriteGame(const GameProgram& program, Game game)
{
    std::string ini = "[WINDOWS]\nCHARSET=utf-8\n";
    switch (game) {
    case GAME_ONE_LINE:
        // (A line that begins with a letter would be a line tag.)
        program.Write("main.iet", "こんにちは、世界。[@]\n");
        break;
    case GAME_STORY_1000:
        program.Write("main.iet", bench::MakeStory(1000));
        break;
    case GAME_STORY_5000:
        program.Write("main.iet", bench::MakeStory(5000));
        break;
    case GAME_SAMPLE: {
        program.CopyIn(VORDANE_SAMPLE);
        // The same settings, booting the script below.
        std::ifstream in(program.Game() / "system.ini");
        std::stringstream kept;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("BOOT=", 0) != 0)
                kept << line << "\n";
        ini = kept.str();
        break;
    }
    }
    program.Write("system.ini", ini + "BOOT=boot_bench.iet\n");
    program.Write("boot_bench.iet", kBootScript);
}

void BM_BootToFirstFrame(benchmark::State& state)
{
    const Game game = Game(state.range(0));
    const bool gl = state.range(1) != 0;
    GameProgram program;
    WriteGame(program, game);
    // GL is taken even where it draws on the processor, so that both renderers are measured on
    // any machine.
    const std::string command =
        program.Command("exec", gl ? "SDL_VIDEODRIVER=offscreen VORDANE_ALLOW_SOFTWARE_GL=1"
                                   : "SDL_VIDEODRIVER=offscreen",
                        gl ? "" : "/fsr");
    double peakKiB = 0;
    double exitSeconds = 0;
    for (auto _ : state) {
        bool ok = false;
        const auto start = std::chrono::steady_clock::now();
        const auto lines = GameProgram::Run(command, kMarker, ok);
        exitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok || lines.empty()) {
            state.SkipWithError("the game ended before its first frame, or failed");
            break;
        }
        peakKiB += std::strtod(lines.front().text.c_str(), nullptr);
        state.SetIterationTime(lines.front().seconds);
    }
    state.counters["peak_rss_MiB"] = benchmark::Counter(peakKiB / 1024, benchmark::Counter::kAvgIterations);
    state.counters["exit_ms"] = benchmark::Counter(exitSeconds * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BootToFirstFrame)
    ->ArgsProduct({{GAME_ONE_LINE, GAME_STORY_1000, GAME_STORY_5000, GAME_SAMPLE}, {0, 1}})
    ->ArgNames({"game", "gl"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& values) {
                            return *std::min_element(values.begin(), values.end());
                        })
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace vordane
