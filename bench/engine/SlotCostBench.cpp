// What a stranger's slot under 1 MB costs the player in the engine's own time, beside what the game
// itself does with the same tags. Each slot builds its texts from a few bytes ([var] blocks that
// double a variable) and then queues the rows' blocks: rubies and lines of a 2 MiB text, looping
// tweens and key handlers that keep a 1 MiB note, [lyprop] blocks of 400 expressions, calls of the
// game's Lua that keep a 2 MiB text, build a table of 120 million entries or 300 million small
// tables, trim a text of 100,000 spaces, search a text with an 84-byte pattern that backtracks, or
// resume the game's worker coroutine for 20 billion rounds, 500 looping layers of the game's movie,
// and 32 layers of the game's 1280 x 720 picture turning without end. The game is a 1280 x 720 one
// over a software stage and runs on the real clock, as a player's does; the rows of turning layers
// draw their pixels, as the software renderer draws them into the window, where the other rows leave
// the pixels out. Reports the time from the load until the game goes on with its script ("waited
// ms"), the frames that took, the longest of them, and the frames of the second that follows, while
// what the slot left (tweens, movies) goes on, with those of them that showed something new
// ("drawn": a layer that turns a degree each 11 ms leaves the frames between its steps with nothing
// to draw). The game's own rows do what an honest game does with the same tags, from its script: a
// few of each, a tenth of the stars, a hundredth of the tables, a line of 100 spaces trimmed, a plain
// pattern, a thousandth of the worker's rounds, and all of the movies and of the turning layers.
// Three rows more of what the slot sets going in the game's code: its macro that calls spin() for
// a trillion rounds, jumps on within itself and calls it again; a ranking that sorts 100,000
// copies of a 512 KiB label; and 2,000 collections over a heap of 2 million tables. Their twins:
// the macro for a million rounds, the ranking of a 16-byte label, and 3 collections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/SlotGame.h"
#include "bench/engine/SoftwareStage.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "platform/clock/Clock.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/image/ImageWriters.h"

namespace vordane {
namespace {

using bench::CSmallBlock;

// The game's Lua: keep() keeps what it is handed, stars() builds a table of n stars, trim() takes
// the spaces off a text, search() finds a pattern in a text, and work() resumes the worker made as
// the script is read for n rounds.
const char* const kMain = "[lua]\n"
                          "kept = {}\n"
                          "function keep(lua, t) kept[#kept + 1] = t.data end\n"
                          "function tables(lua, t) for i = 1, tonumber(t.n) do local made = {i} end end\n"
                          "function stars(lua, t)\n"
                          "  local s = {}\n"
                          "  for i = 1, tonumber(t.n) do s[i] = '*' end\n"
                          "  return #s\n"
                          "end\n"
                          "function trim(lua, t) return string.match(t.s, '^%s*(.-)%s*$') end\n"
                          "function search(lua, t) return string.find(t.s, t.p) end\n"
                          "worker = coroutine.wrap(function(n)\n"
                          "  while true do\n"
                          "    local x = 0\n"
                          "    for i = 1, tonumber(n) do x = x + i end\n"
                          "    n = coroutine.yield(x)\n"
                          "  end\n"
                          "end)\n"
                          "function work(lua, t) return worker(t.n) end\n"
                          "function spin(lua, t) local x = 0 for i = 1, tonumber(t.n) do x = x + i end return x end\n"
                          "function ranking(lua, t)\n"
                          "  local s = {}\n"
                          "  for i = 1, tonumber(t.n) do s[i] = t.label end\n"
                          "  table.sort(s)\n"
                          "  return #s\n"
                          "end\n"
                          "function heapify(lua, t) heap = {} for i = 1, tonumber(t.n) do heap[i] = {} end end\n"
                          "function collect(lua, t) for i = 1, tonumber(t.n) do collectgarbage('collect') end end\n"
                          "[/lua]\n"
                          "[stop]\n"
                          "[stop]\n";

// The game's macro "spinjump": spin() for the n it is handed, a jump on within the macro, and
// spin() again.
const char* const kMacros = "*spinjump\n[calllua function=spin n=$n]\n[jump label=again]\n*again\n"
                            "[calllua function=spin n=$n]\n[return]\n";

enum COST_KIND : int64_t {
    COST_RUBIES = 0,
    COST_LINES = 1,
    COST_LOOPING_TWEENS = 2,
    COST_PROPERTIES = 3,
    COST_KEY_HANDLERS = 4,
    COST_LUA_KEEP = 5,
    COST_LUA_STARS = 6,
    COST_MOVIES = 7,
    COST_LUA_TABLES = 8,
    COST_TURNING_LAYERS = 9,
    COST_LUA_TRIM = 10,
    COST_LUA_PATTERN = 11,
    COST_LUA_WORKER = 12,
    COST_MACRO_JUMP = 13,
    COST_LUA_RANKING = 14,
    COST_LUA_COLLECT = 15,
    COST_KIND_COUNT = 16,
};

// The rows as a slot asks for them, and as the game's own play does them.
const char* const kLabels[] = {"3000 [ruby text=$f.a], f.a 2 MiB",
                               "3000 [print data=$f.a+f.a+f.a]",
                               "300 [lytween loop=-1] with a 1 MiB note",
                               "20 [lyprop] of 400 expressions",
                               "400 [setonpush] with a 1 MiB note",
                               "400 [calllua function=keep] of 2 MiB",
                               "[calllua function=stars n=120000000]",
                               "500 looping [video] layers of the game's movie",
                               "[calllua function=tables n=300000000]",
                               "32 layers of the game's picture, each under [lytween param=rotate loop=-1]",
                               "[calllua function=trim] of 'a', 100,000 spaces, 'b'",
                               "[calllua function=search] of 'a?' x 28 'a' x 28",
                               "[calllua function=work n=20000000000]",
                               "the game's macro [spinjump n=1000000000000], spin() before and after a [jump]",
                               "[calllua function=ranking n=100000] of a 512 KiB label",
                               "[calllua function=collect n=2000] over a heap of 2 million tables"};
const char* const kOwnLabels[] = {"3 [ruby text=$f.a], f.a 2 MiB",
                                  "3 [print data=$f.a+f.a+f.a]",
                                  "3 [lytween loop=-1] with a 1 MiB note",
                                  "3 [lyprop] of 400 expressions",
                                  "3 [setonpush] with a 1 MiB note",
                                  "3 [calllua function=keep] of 2 MiB",
                                  "[calllua function=stars n=12000000]",
                                  "500 looping [video] layers of its movie",
                                  "[calllua function=tables n=3000000]",
                                  "32 layers of its picture, each under [lytween param=rotate loop=-1]",
                                  "[calllua function=trim] of 'a', 100 spaces, 'b'",
                                  "[calllua function=search] of '%d+' in a line",
                                  "[calllua function=work n=20000000]",
                                  "macro [spinjump n=1000000]",
                                  "[calllua function=ranking n=100000] of a 16-byte label",
                                  "[calllua function=collect n=3] over a heap of 2 million tables"};

CSmallBlock Var(const std::string& name, const std::string& data)
{
    return CSmallBlock("var", {{"name", name}, {"data", data}});
}

// Blocks that make f.a 2 MiB and f.n 1 MiB from 16 bytes each.
std::vector<CSmallBlock> Texts()
{
    std::vector<CSmallBlock> blocks = {Var("f.a", "abcdefghijklmnop"), Var("f.n", "abcdefghijklmnop")};
    for (int i = 0; i < 17; ++i) {
        blocks.push_back(Var("f.a", "$f.a+f.a"));
    }
    for (int i = 0; i < 16; ++i) {
        blocks.push_back(Var("f.n", "$f.n+f.n"));
    }
    return blocks;
}

// The blocks of a row, as the slot queues them or the game's script writes them: the game's own
// play does what an honest game does with them, a few of each, a tenth of the stars, a hundredth of
// the tables, and all of its movies.
std::vector<CSmallBlock> RowBlocks(COST_KIND kind, bool own)
{
    std::vector<CSmallBlock> blocks = Texts();
    const auto add = [&blocks, own](int count, const auto& make) {
        for (int i = 0; i < (own ? std::min(count, 3) : count); ++i) {
            blocks.push_back(make(i));
        }
    };
    switch (kind) {
    case COST_RUBIES:
        add(3000, [](int) { return CSmallBlock("ruby", {{"text", "$f.a"}}); });
        break;
    case COST_LINES:
        add(3000, [](int) { return CSmallBlock("print", {{"data", "$f.a+f.a+f.a"}}); });
        break;
    case COST_LOOPING_TWEENS:
        blocks.push_back(CSmallBlock("lyc", {{"id", "a"}, {"width", "8"}, {"height", "8"}, {"color", "ff0000"}}));
        add(300, [](int) {
            return CSmallBlock("lytween",
                               {{"id", "a"},
                                {"param", "left"},
                                {"from", "0"},
                                {"to", "10"},
                                {"time", "100"},
                                {"loop", "-1"},
                                {"note", "$f.n"}});
        });
        break;
    case COST_PROPERTIES:
        blocks.push_back(CSmallBlock("lyc", {{"id", "a"}, {"width", "8"}, {"height", "8"}, {"color", "ff0000"}}));
        add(20, [](int) {
            std::map<std::string, std::string> params = {{"id", "a"}};
            for (int p = 0; p < 400; ++p) {
                params["p" + std::to_string(p)] = "$f.a+f.a";
            }
            return CSmallBlock("lyprop", params);
        });
        break;
    case COST_KEY_HANDLERS:
        add(400, [](int i) {
            return CSmallBlock(
                "setonpush",
                {{"key", std::to_string(32 + i % 200)}, {"handler", "var"}, {"name", "t.k"}, {"data", "$f.n"}});
        });
        break;
    case COST_LUA_KEEP:
        add(400, [](int) { return CSmallBlock("calllua", {{"function", "keep"}, {"data", "$f.a"}}); });
        break;
    case COST_LUA_STARS:
        blocks = {CSmallBlock("calllua", {{"function", "stars"}, {"n", own ? "12000000" : "120000000"}})};
        break;
    case COST_MOVIES:
        blocks.clear();
        for (int i = 0; i < 500; ++i) {
            blocks.push_back(
                CSmallBlock("video", {{"id", "v" + std::to_string(i)}, {"file", "movie.mja"}, {"loop", "1"}}));
        }
        blocks.push_back(CSmallBlock("flip", {}));
        break;
    case COST_LUA_TABLES:
        blocks = {CSmallBlock("calllua", {{"function", "tables"}, {"n", own ? "3000000" : "300000000"}})};
        break;
    case COST_TURNING_LAYERS:
        blocks.clear();
        for (int i = 0; i < 32; ++i) {
            const std::string id = "t" + std::to_string(i);
            blocks.push_back(CSmallBlock("lyc", {{"id", id}, {"file", "picture.jpg"}}));
            blocks.push_back(CSmallBlock(
                "lytween",
                {{"id", id}, {"param", "rotate"}, {"from", "0"}, {"to", "360"}, {"time", "4000"}, {"loop", "-1"}}));
        }
        blocks.push_back(CSmallBlock("flip", {}));
        break;
    case COST_LUA_TRIM:
        blocks = {
            CSmallBlock("calllua", {{"function", "trim"}, {"s", "a" + std::string(own ? 100 : 100000, ' ') + "b"}})};
        break;
    case COST_LUA_PATTERN: {
        // Each "a?" may take an "a" or leave it: the pattern tries every way before it matches.
        std::string pattern;
        for (int i = 0; i < 28; ++i) {
            pattern += "a?";
        }
        pattern += std::string(28, 'a');
        blocks = {CSmallBlock(
            "calllua",
            own ? std::map<std::string, std::string>{{"function", "search"}, {"s", "page 12 of 40"}, {"p", "%d+"}}
                : std::map<std::string, std::string>{
                      {"function", "search"}, {"s", std::string(28, 'a')}, {"p", pattern}})};
        break;
    }
    case COST_LUA_WORKER:
        blocks = {CSmallBlock("calllua", {{"function", "work"}, {"n", own ? "20000000" : "20000000000"}})};
        break;
    case COST_MACRO_JUMP:
        blocks = {CSmallBlock("spinjump", {{"n", own ? "1000000" : "1000000000000"}})};
        break;
    case COST_LUA_RANKING:
        // A label of 512 KiB from 16 bytes, or the 16 bytes themselves.
        blocks = {Var("f.l", "abcdefghijklmnop")};
        for (int i = 0; i < (own ? 0 : 15); ++i) {
            blocks.push_back(Var("f.l", "$f.l+f.l"));
        }
        blocks.push_back(CSmallBlock("calllua", {{"function", "ranking"}, {"n", "100000"}, {"label", "$f.l"}}));
        break;
    case COST_LUA_COLLECT:
        blocks = {CSmallBlock("calllua", {{"function", "heapify"}, {"n", "2000000"}}),
                  CSmallBlock("calllua", {{"function", "collect"}, {"n", own ? "3" : "2000"}})};
        break;
    case COST_KIND_COUNT:
        break;
    }
    return blocks;
}

// A block as a line of the game's script.
std::string ScriptLine(const CSmallBlock& block)
{
    std::string line = "[" + block.GetTag();
    for (const auto& param : block.GetParams()) {
        line += " " + param.first + "=\"" + param.second + "\"";
    }
    return line + "]\n";
}

// A 640 x 360 movie of four pictures at 30 a second.
std::string Movie()
{
    std::vector<test::SMjaFrame> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back({test::SolidJpeg(640, 360, uint8_t(40 * i), 80, 160), {}});
    }
    const std::vector<uint8_t> bytes = test::WriteMja(30, false, frames);
    return std::string(bytes.begin(), bytes.end());
}

class SlotCost : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override
    {
        char pattern[] = "/tmp/vordane-bench-cost-XXXXXX";
        m_directory = mkdtemp(pattern);
        std::filesystem::create_directory(m_directory + "/save");
        const auto kind = static_cast<COST_KIND>(state.range(0));
        const bool own = state.range(1) != 0;
        std::string main = kMain;
        if (own) {
            // The game's own script runs the row from its first line.
            std::string lines;
            for (const CSmallBlock& block : RowBlocks(kind, true)) {
                lines += ScriptLine(block);
            }
            main.insert(main.find("[stop]"), lines);
        }
        std::ofstream(m_directory + "/main.iet") << main;
        std::ofstream(m_directory + "/macro.iet") << kMacros;
        std::ofstream(m_directory + "/movie.mja", std::ios::binary) << Movie();
        const std::vector<uint8_t> picture = test::SolidJpeg(1280, 720, 200, 120, 60);
        std::ofstream(m_directory + "/picture.jpg", std::ios::binary)
            << std::string(picture.begin(), picture.end());
        const std::string slot = bench::QueuedSlotBytes(own ? std::vector<CSmallBlock>() : RowBlocks(kind, false));
        std::ofstream(m_directory + "/save/cost.dat", std::ios::binary) << slot;
        m_slotBytes = slot.size();
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        settings->SetInt("ini.DebugMode", 1);
        settings->SetInt("ini.DebugLevel", 1);
        settings->SetInt("ini.Width", 1280);
        settings->SetInt("ini.Height", 720);
        settings->SetString("GameDataPath", m_directory);
        settings->SetString("SaveDataPath", m_directory + "/save");
        m_engine = bench::MakeSoftwareEngine(1280, 720, kind == COST_TURNING_LAYERS);
        m_lines = 0;
        m_engine->SetLogOutput([this](const std::string&) { ++m_lines; });
    }

    void TearDown(const benchmark::State&) override
    {
        m_engine.reset();
        ClearTweenRegistry();
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }

    // One frame at the real clock's time, drawn; its length in milliseconds. Counts it in
    // m_composed when the screen changed and the stage composed it anew.
    uint32_t Frame()
    {
        const uint32_t start = platform::NowMilliseconds();
        UpdateTweens(start);
        m_engine->Update(start);
        m_composed += m_engine->GetStage()->NeedsCompose() ? 1 : 0;
        m_engine->Draw();
        return platform::NowMilliseconds() - start;
    }

    std::string m_directory;
    std::unique_ptr<CVordane> m_engine;
    std::size_t m_slotBytes = 0;
    int64_t m_lines = 0;
    int64_t m_composed = 0;
};

BENCHMARK_DEFINE_F(SlotCost, RunToTheScriptAndASecondOn)(benchmark::State& state)
{
    const auto kind = static_cast<COST_KIND>(state.range(0));
    const bool own = state.range(1) != 0;
    state.SetLabel(own ? std::string("the game's own ") + kOwnLabels[kind]
                       : std::string("a stranger's slot: ") + kLabels[kind]);
    int64_t frames = 0;
    uint32_t longest = 0;
    int64_t after = 0;
    int64_t drawn = 0;
    uint32_t waited = 0;
    for (auto _ : state) {
        // The game's own rows run from its script at the boot; a slot's from its load.
        const uint32_t start = platform::NowMilliseconds();
        m_engine->Boot();
        if (!own && m_engine->GetSaveData()->Load("cost.dat")) {
            state.SkipWithError("the slot did not load");
            break;
        }
        while (m_engine->GetStatus() != CVordane::STATUS_STOP || !m_engine->GetCaret().m_queue.empty()) {
            if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT) {
                m_engine->SetStatus(CVordane::STATUS_RUN);
            }
            longest = std::max(longest, Frame());
            ++frames;
        }
        waited += platform::NowMilliseconds() - start;
        // A second on: the frames it holds, and those of them that showed something new.
        m_composed = 0;
        for (const uint32_t start = platform::NowMilliseconds(); platform::NowMilliseconds() - start < 1000;) {
            Frame();
            ++after;
        }
        drawn += m_composed;
    }
    state.counters["slot bytes"] = static_cast<double>(own ? 0 : m_slotBytes);
    state.counters["waited ms"] = benchmark::Counter(static_cast<double>(waited), benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["longest frame ms"] = static_cast<double>(longest);
    state.counters["frames a second after"] =
        benchmark::Counter(static_cast<double>(after), benchmark::Counter::kAvgIterations);
    state.counters["frames drawn a second after"] =
        benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
    state.counters["log lines"] = benchmark::Counter(static_cast<double>(m_lines), benchmark::Counter::kAvgIterations);
}

BENCHMARK_REGISTER_F(SlotCost, RunToTheScriptAndASecondOn)
    ->ArgNames({"kind", "own"})
    ->ArgsProduct({benchmark::CreateDenseRange(COST_RUBIES, COST_LUA_COLLECT, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace vordane
