// The cost of a screen on which nothing moves: a 1280x720 game shows a picture and a line of
// text and stops. After a second to settle, the game measures the processor time its process
// took (every thread of it) over five seconds of wall time and reports it as a share of one
// core. Runs the real program under a virtual X display (xvfb-run), on both renderers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/GameProgram.h"

namespace vordane {
namespace {

using bench::GameProgram;

const char* const kMarker = "still-cpu ";

const char* const kMain = R"iet([&linetag allow=0]
[lua]
local settled, started, cpu
function still_frame(lua)
  local now = lua:now()
  if not settled then settled = now return end
  if not started then
    if (now - settled) % 4294967296 >= 1000 then started, cpu = now, os.clock() end
    return
  end
  local elapsed = (now - started) % 4294967296
  if elapsed >= 5000 then
    io.write("still-cpu ", string.format("%.4f", (os.clock() - cpu) / (elapsed / 1000)), "\n")
    io.flush()
    lua:setEventHandler({onEnterFrame = ""})
    lua:tag("exit")
  end
end
function still_start(lua)
  lua:setEventHandler({onEnterFrame = "still_frame"})
end
[/lua]
[fontdefault face=IPAPGothic size=28 color=F4F0E8 style=shadow left=80 top=560 width=1120 height=120]
[fontinit]
[lyc id=bg file=image/title.png]
[lyprop id=bg xscale=160 yscale=120]
[flip]
Nothing moves on this screen; it waits for the player.
[calllua function=still_start]
[stop]
)iet";

void BM_StillScreen(benchmark::State& state)
{
    const bool gl = state.range(0) != 0;
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
        state.SkipWithError("xvfb-run is not installed (scripts/setup installs it)");
        return;
    }
    GameProgram program;
    program.CopyIn(VORDANE_SAMPLE);
    program.Write("system.ini", "[WINDOWS]\nWIDTH=1280\nHEIGHT=720\nCHARSET=utf-8\nBOOT=still.iet\n");
    program.Write("still.iet", kMain);
    const std::string command = program.Command(
        "exec xvfb-run -a -s '-screen 0 1920x1080x24'",
        gl ? "SDL_VIDEODRIVER=x11 VORDANE_ALLOW_SOFTWARE_GL=1" : "SDL_VIDEODRIVER=x11", gl ? "" : "/fsr");
    double share = 0;
    for (auto _ : state) {
        bool ok = false;
        const auto lines = GameProgram::Run(command, kMarker, ok);
        if (!ok || lines.empty()) {
            state.SkipWithError("the game did not report, or failed");
            break;
        }
        share += std::strtod(lines.front().text.c_str(), nullptr);
    }
    state.counters["core_percent"] = benchmark::Counter(share * 100, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_StillScreen)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace vordane
