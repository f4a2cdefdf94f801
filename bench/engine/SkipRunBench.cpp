// A generated story of 5000 pages skipped from its first page to its end, as a player's command
// skip runs it: [exec command=skip] with already-read tracking off. Each page has three lines of
// mixed Japanese and English and two click waits; every 50 pages the background image changes with
// a transition and a conditional jump is taken. The text is laid out in a message layer in a
// pre-rendered box font, so no installed font is looked for.
//
// SkipTheStoryToItsEnd runs the engine's frames alone over a stage that draws nothing.
// SkipTheStoryWithDrawing plays it as the program does: the main window's frame loop on the real
// clock, the software renderer composing frames and presenting them to an offscreen SDL window.
// Both report the time per page and the frames run; the drawn run also the frames composed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/engine/SoftwareStage.h"
#include "classes/common/font/CFontRenderer.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CPng.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/window/CWindow.h"
#include "platform/os/Path.h"
#include "platform/window/Window.h"
#include "projects/vordane/app/CMainWindow.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/main/SystemIni.h"

namespace vordane {
namespace {

constexpr int32_t kPages = 5000;
constexpr int32_t kPagesPerScene = 50;

// Shift_JIS pieces of the text.
const char* const kOpen = "\x81\x75";                          // 「
const char* const kClose = "\x81\x76";                         // 」
const char* const kToday = "\x8d\xa1\x93\xfa\x82\xcd";          // 今日は
const char* const kWalk = "\x8e\x55\x95\xe0\x82\xc9\x8d\x73\x82\xb1\x82\xa4";  // 散歩に行こう
const char* const kPark = "\x8c\xf6\x89\x80";                   // 公園
const char* const kThatIs = "\x82\xbb\x82\xea\x82\xcd";         // それは
const char* const kComma = "\x81\x41";                          // 、

std::string MakeStory()
{
    std::ostringstream text;
    text << "[fontdefault face=box rubyface=box rubysize=0]\n[fontinit]\n"
         << "[alreadyread mode=0]\n[exec command=skip]\n";
    for (int32_t page = 0; page < kPages; ++page) {
        if (page % kPagesPerScene == 0) {
            const int32_t scene = page / kPagesPerScene;
            text << "[lyc id=bg file=bg" << scene % 2 << ".png]\n"
                 << "[trans type=1 time=500]\n"
                 << "[if estimate=$s.engineversion>" << scene << "]\n[jump label=scene" << scene << "]\n[/if]\n"
                 << kOpen << "Never shown." << kClose << "[@]\n"
                 << "*scene" << scene << "\n";
        }
        text << kOpen << kToday << "good weather" << kComma << kWalk << ". Page " << page << kClose << "[@]\n"
             << kOpen << "Yes, let's go to the " << kPark << " together." << kClose << "\n"
             << kOpen << kThatIs << "a great idea!" << kClose << "[@]\n"
             << "[rp]\n";
    }
    return text.str();
}

// A PNG of one colour: grey (8-bit) or 0xRRGGBB (24-bit).
std::string SolidPng(int32_t width, int32_t height, ISurface::PIXEL_BITS bits, uint32_t colour)
{
    auto surface = std::make_shared<CSurface>();
    if (surface->Init(width, height, bits, 0)) {
        return std::string();
    }
    surface->Fill(colour);
    SPngBuffer buffer{static_cast<uint8_t*>(std::malloc(256)), 256, 0};
    CPng png;
    std::string bytes;
    if (!png.Encode(surface, &buffer, -1) && buffer.data != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.size));
    }
    std::free(buffer.data);
    return bytes;
}

// A pre-rendered "rft1" font whose every character is a full box.
std::string BoxFont(int32_t size)
{
    constexpr uint32_t kSingleByteRecords = 94 + 63;
    constexpr uint32_t kRecords = 13180;
    const std::string half = SolidPng(size / 2, size, ISurface::PIXEL_BITS_8, 0xFF);
    const std::string full = SolidPng(size, size, ISurface::PIXEL_BITS_8, 0xFF);
    const uint32_t directoryEnd = 4 + 8 * kRecords;
    std::string file = "rft1";
    file.resize(directoryEnd);
    auto put = [&file](std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    for (uint32_t i = 0; i < kRecords; ++i) {
        const bool single = i < kSingleByteRecords;
        put(4 + 8 * i, single ? directoryEnd : directoryEnd + static_cast<uint32_t>(half.size()));
        put(8 + 8 * i, static_cast<uint32_t>(single ? half.size() : full.size()));
    }
    return file + half + full;
}

// The process's peak resident memory in kilobytes (VmHWM), 0 when unknown.
double PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr);
        }
    }
    return 0.0;
}

// The story's game directory and the settings of a game without "system.ini", but for a surface
// cache that keeps the two backgrounds, as a game's settings would.
class StoryGame : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override
    {
        char pattern[] = "/tmp/vordane-bench-skip-XXXXXX";
        m_directory = mkdtemp(pattern);
        std::filesystem::create_directory(m_directory + "/save");
        std::ofstream(m_directory + "/main.iet", std::ios::binary) << MakeStory();
        std::ofstream(m_directory + "/box_24.rft", std::ios::binary) << BoxFont(24);
        std::ofstream(m_directory + "/bg0.png", std::ios::binary) << SolidPng(640, 480, ISurface::PIXEL_BITS_24, 0x336699);
        std::ofstream(m_directory + "/bg1.png", std::ios::binary) << SolidPng(640, 480, ISurface::PIXEL_BITS_24, 0x993366);
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CFontRenderer::ClearCaches();
        LoadSystemIni();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetInt("ini.SurfaceCacheSize", 32 << 20);
        settings->SetString("ini.Boot", "main.iet");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetInt("ini.Width", 640);
        settings->SetInt("ini.Height", 480);
        settings->SetString("GameDataPath", m_directory);
        settings->SetString("SaveDataPath", m_directory + "/save");
    }

    void TearDown(const benchmark::State&) override
    {
        ClearTweenRegistry();
        CDynamicVariables::ReleaseInstance();
        CFontRenderer::ClearCaches();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }

    std::string m_directory;
};

class SkipRun : public StoryGame {
public:
    void SetUp(const benchmark::State& state) override
    {
        StoryGame::SetUp(state);
        m_engine = bench::MakeSoftwareEngine(640, 480);
        // The script is parsed here, once: every boot after this one starts the run anew.
        m_engine->Boot();
    }

    void TearDown(const benchmark::State& state) override
    {
        m_engine.reset();
        StoryGame::TearDown(state);
    }

    std::unique_ptr<CVordane> m_engine;
};

BENCHMARK_DEFINE_F(SkipRun, SkipTheStoryToItsEnd)(benchmark::State& state)
{
    uint32_t now = 1000;
    int64_t frames = 0;
    std::chrono::steady_clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m_engine->Boot();
        while (m_engine->GetStatus() != CVordane::STATUS_EXIT) {
            UpdateTweens(now);
            m_engine->Update(now);
            ++frames;
            now += 16;
        }
        elapsed += std::chrono::steady_clock::now() - start;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ms/page"] = std::chrono::duration<double, std::milli>(elapsed).count() / (runs * kPages);
    state.counters["frames/run"] = static_cast<double>(frames) / runs;
    state.counters["peak RSS kB"] = PeakResidentKilobytes();
}

BENCHMARK_REGISTER_F(SkipRun, SkipTheStoryToItsEnd)->Unit(benchmark::kMillisecond);

// The main window, counting the frames its loop runs.
class CountingWindow : public CMainWindow {
public:
    void OnFrame() override
    {
        ++frames;
        CMainWindow::OnFrame();
    }

    int64_t frames = 0;
};

class SkipRunDrawn : public StoryGame {
public:
    void SetUp(const benchmark::State& state) override
    {
        // Pinned: whatever display or sound server the machine has, the run is the same.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        StoryGame::SetUp(state);
        CDynamicVariables::GetInstance()->SetBool("ini.ForceSoftwareRender", true);
    }

    void TearDown(const benchmark::State& state) override
    {
        CInput::ReleaseInstance();
        CTimer::ReleaseInstance();
        StoryGame::TearDown(state);
        platform::ShutdownWindowing();
    }
};

BENCHMARK_DEFINE_F(SkipRunDrawn, SkipTheStoryWithDrawing)(benchmark::State& state)
{
    int64_t frames = 0;
    uint64_t composed = 0;
    std::chrono::steady_clock::duration elapsed{};
    for (auto _ : state) {
        state.PauseTiming();
        // A new window and engine for each run: booting parses the script, which is not timed.
        auto window = std::make_unique<CountingWindow>();
        if (window->Create(CWindow::kCentered, CWindow::kCentered, 640, 480, nullptr, "Vordane", "",
                           platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU, platform::SW_SHOW,
                           nullptr)) {
            state.SkipWithError("the game did not start");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        window->Run();
        elapsed += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        frames += window->frames;
        composed += window->GetEngine()->GetStage()->GetComposedFrames();
        window.reset();
        ClearTweenRegistry();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ms/page"] = std::chrono::duration<double, std::milli>(elapsed).count() / (runs * kPages);
    state.counters["frames/run"] = static_cast<double>(frames) / runs;
    state.counters["composed/run"] = static_cast<double>(composed) / runs;
}

BENCHMARK_REGISTER_F(SkipRunDrawn, SkipTheStoryWithDrawing)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vordane
