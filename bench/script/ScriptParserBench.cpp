#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneParser.h"
#include "platform/os/Path.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace vordane {
namespace {

// Shift_JIS kana: hiragana 0x82 0x9F-0xF1 and katakana 0x83 0x40-0x96 (0x83 0x5C among them,
// whose trail byte looks like a backslash).
void AppendKana(std::string& text, std::mt19937& random, int count)
{
    for (int i = 0; i < count; ++i) {
        if (random() % 3 == 0) {
            text += '\x83';
            text += static_cast<char>(0x40 + random() % 0x57);
        } else {
            text += '\x82';
            text += static_cast<char>(0x9F + random() % 0x53);
        }
    }
}

// A scenario of about `size` bytes in the proportions of a typical novel script: mostly text
// lines with click waits and line ends, speaker line tags, layer and sound tags, labels,
// comments and conditionals.
std::string MakeScenario(std::size_t size)
{
    std::mt19937 random(5);
    std::string text;
    text.reserve(size + 1024);
    int scene = 0;
    while (text.size() < size) {
        text += "*scene" + std::to_string(scene++) + "\n";
        text += "; scene setup\n[ly name=bg file=\"bg\\room" + std::to_string(random() % 20)
                + ".png\" x=0 y=0 opacity=255]\n[bgm file=bgm01 loop=1]\n";
        for (int line = 0; line < 40; ++line) {
            switch (random() % 10) {
            case 0:
                text += "chara Alice,smile\n";
                break;
            case 1:
                text += "[if estimate=\"f.flag" + std::to_string(random() % 8) + " == 1\"]\n";
                AppendKana(text, random, 12);
                text += "@\n[elseif estimate=$f.count]\n";
                AppendKana(text, random, 10);
                text += "\n[else]\n[se file=se\\click]\n[/if]\n";
                break;
            case 2:
                text += "[loop estimate=\"f.i < 3\"]\n[var name=f.i value=\"f.i + 1\"]\n[/loop]\n";
                break;
            case 3:
                text += "\n";
                break;
            default:
                text += "\x81\x75";  // opening bracket
                AppendKana(text, random, 8 + static_cast<int>(random() % 30));
                text += "\x81\x76@[r]\n";  // closing bracket, click wait, line break
                AppendKana(text, random, 20);
                text += "\x81\x42 // note\n";
                break;
            }
        }
    }
    return text;
}

class ScenarioDirectory {
public:
    ScenarioDirectory()
    {
        m_path = std::filesystem::temp_directory_path() / "vordane_bench_script";
        std::filesystem::create_directories(m_path);
        std::ofstream(m_path / "tag.ini", std::ios::binary) << "[chara]\r\n0=name\r\n1=face\r\n";
        platform::SetBaseDirectory(m_path.string());
        CPackFile::ClearCache();
    }
    ~ScenarioDirectory()
    {
        platform::SetBaseDirectory(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_path;
};

void BM_ParseScenario(benchmark::State& state)
{
    ScenarioDirectory directory;
    const std::string scenario = MakeScenario(10 * 1024 * 1024);
    for (auto _ : state) {
        auto parser = std::make_unique<CVordaneParser>();
        parser->Init(scenario.c_str(), 0);
        parser->Parse();
        benchmark::DoNotOptimize(parser->GetBlocks().data());
        // The engine keeps the blocks for the whole game: freeing them is not part of loading.
        state.PauseTiming();
        const bool warned = !parser->GetWarnings().empty();
        parser.reset();
        state.ResumeTiming();
        if (warned) {
            state.SkipWithError("the generated scenario raised warnings");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scenario.size()));
}
BENCHMARK(BM_ParseScenario)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace vordane
