// Boots the sample game (examples/sample) with the real program, headless, and times it from the
// moment the process is started to the first wait for the player: the title menu, where the game
// first stops for input. Reports that time and the process's peak resident memory up to then.
//
// The copy of the game boots a small script of its own first: it installs a Lua tag filter that,
// when the game is about to stop or wait for a click, prints the peak memory and ends the game.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vordane {
namespace {

namespace fs = std::filesystem;

const char* const kMarker = "first-wait ";

const char* const kBootScript = R"iet([&linetag allow=0]
[lua]
local function first_wait(lua, params)
  local peak = 0
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmHWM:%s*(%d+)")
    if kb then peak = tonumber(kb) end
  end
  io.write("first-wait ", peak, "\n")
  io.flush()
  lua:setTagFilter(nil)
  lua:tag("exit")
  return 1
end
function boot_bench_start(lua)
  lua:setTagFilter({["@"] = first_wait, stop = first_wait})
end
[/lua]
[calllua function=boot_bench_start]
[jump file=main.iet]
)iet";

// One argument for the shell, whatever it holds.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class BootedSample {
public:
    BootedSample()
    {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("vordane-bench-boot-" + std::to_string(random()));
        fs::create_directories(m_dir / "data");
        fs::copy(VORDANE_SAMPLE, m_dir / "game", fs::copy_options::recursive);
        std::ofstream(m_dir / "game" / "boot_bench.iet") << kBootScript;
        // The same settings, booting the script above.
        std::ifstream in(m_dir / "game" / "system.ini");
        std::stringstream ini;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("BOOT=", 0) != 0) {
                ini << line << "\n";
            }
        }
        ini << "BOOT=boot_bench.iet\n";
        std::ofstream(m_dir / "game" / "system.ini") << ini.str();
    }

    ~BootedSample()
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    BootedSample(const BootedSample&) = delete;
    BootedSample& operator=(const BootedSample&) = delete;

    std::string Command() const
    {
        return "exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_DATA_HOME="
               + Quoted((m_dir / "data").string()) + " " + Quoted(VORDANE_BINARY) + " "
               + Quoted((m_dir / "game").string()) + " 2>/dev/null";
    }

private:
    fs::path m_dir;
};

void BM_BootToFirstWait(benchmark::State& state)
{
    const BootedSample sample;
    const std::string command = sample.Command();
    double peakKiB = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* program = popen(command.c_str(), "r");
        if (program == nullptr) {
            state.SkipWithError("the program could not be started");
            break;
        }
        double seconds = -1;
        char line[256];
        while (std::fgets(line, sizeof line, program) != nullptr) {
            const std::string text = line;
            if (seconds < 0 && text.rfind(kMarker, 0) == 0) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                peakKiB += std::strtod(text.c_str() + std::string(kMarker).size(), nullptr);
            }
        }
        const int status = pclose(program);
        if (seconds < 0 || status != 0) {
            state.SkipWithError("the game ended before its first wait, or failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_rss_MiB"] = benchmark::Counter(peakKiB / 1024, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BootToFirstWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace vordane
