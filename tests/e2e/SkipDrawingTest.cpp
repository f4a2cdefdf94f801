#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "classes/common/file/CFile.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/image/CPng.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "platform/clock/Clock.h"
#include "platform/window/Window.h"
#include "projects/vordane/app/CMainWindow.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/main/SystemIni.h"
#include "tests/support/BoxFont.h"
#include "tests/support/GameFolder.h"
#include "tests/support/Surfaces.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;

// The main window on the virtual clock: each frame run while the engine skips takes step ms.
class SteppedWindow : public CMainWindow {
public:
    SteppedWindow(platform::VirtualClock& clock, uint32_t step) : m_clock(clock), m_step(step) {}

    void OnFrame() override
    {
        CMainWindow::OnFrame();
        ++frames;
        if (GetEngine()->IsSkipping()) {
            m_clock.Advance(m_step);
        }
    }

    int frames = 0;

private:
    platform::VirtualClock& m_clock;
    uint32_t m_step;
};

// A game in a folder of its own, played through the main window's loop with the software
// renderer.
class WindowGame : public ::testing::Test {
protected:
    explicit WindowGame(const char* name) : m_game(name), m_dir(m_game.Path()) {}

    void SetUp() override
    {
        LoadSystemIni();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("GameDataPath", m_dir.string());
        settings->SetString("SaveDataPath", m_dir.string());
        settings->SetBool("ini.ForceSoftwareRender", true);
    }

    void TearDown() override
    {
        CDynamicVariables::ReleaseInstance();
        CInput::ReleaseInstance();
        CTimer::ReleaseInstance();
        ClearTweenRegistry();
        platform::ShutdownWindowing();
    }

    // Opens the window at the game's size; its loop then plays the game.
    static bool Open(CMainWindow& window)
    {
        return window.Create(CWindow::kCentered, CWindow::kCentered, 640, 480, nullptr, "Vordane", "",
                             platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU,
                             platform::SW_SHOW, nullptr);
    }

    test::GameFolder m_game;
    const fs::path m_dir;
};

// A story skipped through the main window's loop with the software renderer: text pages, two
// backgrounds shown by fades, a screenshot while skipping and one after it.
class SkipDrawing : public WindowGame {
protected:
    SkipDrawing() : WindowGame("skipdraw") {}

    void SetUp() override
    {
        WindowGame::SetUp();
        std::ofstream((m_dir / "box_24.rft").string(), std::ios::binary) << test::BoxFont(24);
        std::ofstream((m_dir / "bg0.png").string(), std::ios::binary)
            << test::PngBytes(*test::SolidSurface(640, 480, 0xFF336699u, ISurface::PIXEL_BITS_24));
        std::ofstream((m_dir / "bg1.png").string(), std::ios::binary)
            << test::PngBytes(*test::SolidSurface(640, 480, 0xFF993366u, ISurface::PIXEL_BITS_24));
        std::ostringstream story;
        story
            << "[&linetag allow=0]\n[fontdefault face=box rubyface=box rubysize=0]\n[fontinit]\n[alreadyread mode=0]\n"
            << "[exec command=skip]\n[lyc id=bg file=bg0.png]\n[trans type=1 time=100]\n";
        for (int page = 0; page < 20; ++page) {
            story << "Page " << page << " begins.[@]\nAnd it ends here.[@]\n[rp]\n";
        }
        story << "[lyc id=bg file=bg1.png]\n[trans type=1 time=100]\nThe last page.[@]\n[takess]\n"
              << "[savess file=during]\nNot captured.[@]\n[exec command=skip]\n[wait time=50]\n[takess]\n"
              << "[savess file=after]\n[exit]\n";
        std::ofstream((m_dir / "main.iet").string()) << story.str();
    }

    struct Played {
        std::string during;
        std::string after;
        int frames;
        uint64_t composed;
    };

    // Plays the story to its end; step is how long each skipped frame takes.
    Played Play(uint32_t step)
    {
        platform::VirtualClock clock(1000);
        SteppedWindow window(clock, step);
        EXPECT_FALSE(Open(window));
        EXPECT_EQ(0, window.Run());
        Played played{Read("during.png"), Read("after.png"), window.frames,
                      window.GetEngine()->GetStage()->GetComposedFrames()};
        fs::remove(m_dir / "during.png");
        fs::remove(m_dir / "after.png");
        ClearTweenRegistry();
        return played;
    }

    std::string Read(const char* name) const
    {
        std::ifstream file((m_dir / name).string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

};

// Skipped frames taking 20 ms each are all drawn, as a display would show each of them; frames
// taking no time at all leave their draws to the last one. The script runs the same frames, and
// the screenshots are the same to the byte.
TEST_F(SkipDrawing, ScreenshotsAreTheSameWhenSkippedFramesAreNotDrawn)
{
    const Played drawn = Play(20);
    const Played coalesced = Play(0);
    ASSERT_FALSE(drawn.during.empty());
    ASSERT_FALSE(drawn.after.empty());
    EXPECT_EQ(drawn.frames, coalesced.frames);
    EXPECT_TRUE(drawn.during == coalesced.during) << "the screenshot taken while skipping";
    EXPECT_TRUE(drawn.after == coalesced.after) << "the screenshot taken after skipping";
    EXPECT_FALSE(drawn.during == drawn.after);
    // 40 pages of two click waits are skipped: one frame each at least.
    EXPECT_GT(drawn.composed, 40u);
    EXPECT_LT(coalesced.composed * 4, drawn.composed);
}

// The main window on the virtual clock where every frame's update takes step ms, as with a Lua
// hook that works that long in each frame.
class SlowWindow : public CMainWindow {
public:
    SlowWindow(platform::VirtualClock& clock, uint32_t step) : m_clock(clock), m_step(step) {}

    void OnFrame() override
    {
        m_clock.Advance(m_step);
        CMainWindow::OnFrame();
    }

private:
    platform::VirtualClock& m_clock;
    uint32_t m_step;
};

// Frames that come late are updated, not drawn; a screenshot right after a cut, a fade or a wipe
// still shows the screen the transition ended on.
class LateDrawing : public WindowGame {
protected:
    LateDrawing() : WindowGame("latedraw") {}

    void SetUp() override
    {
        WindowGame::SetUp();
        std::ofstream((m_dir / "rule.png").string(), std::ios::binary)
            << test::PngBytes(*test::SolidSurface(640, 480, 0x80, ISurface::PIXEL_BITS_8));
        std::ofstream((m_dir / "main.iet").string())
            << "[lyc id=bg width=640 height=480 color=3060A0]\n[trans type=0]\n[wait time=100]\n"
            << "[lyc id=bg width=640 height=480 color=C00000]\n[trans type=0]\n[takess]\n"
            << "[savess file=cut width=160 height=120]\n"
            << "[lyc id=bg width=640 height=480 color=00C000]\n[trans type=1 time=200]\n[takess]\n"
            << "[savess file=fade width=160 height=120]\n"
            << "[lyc id=bg width=640 height=480 color=C0C000]\n[trans type=2 rule=rule.png time=200 vague=32]\n"
            << "[takess]\n[savess file=wipe width=160 height=120]\n[exit]\n";
    }

    // Whether the middle pixel of a thumbnail the game wrote is the colour 0xRRGGBB. The thumbnail
    // is scaled bilinearly, which may move a channel by a step or two; a wrong screen is far off.
    testing::AssertionResult MiddleIs(const char* name, uint32_t expected) const
    {
        auto file = std::make_shared<CFile>();
        auto surface = std::make_shared<CSurface>();
        CPng png;
        if (file->Open((m_dir / name).string().c_str()) || png.Decode(surface, file)) {
            return testing::AssertionFailure() << name << " is missing";
        }
        const uint32_t actual = surface->GetPixel(CPoint(80, 60)) & 0xFFFFFFu;
        for (int shift = 0; shift < 24; shift += 8) {
            const int difference = int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF);
            if (difference < -2 || difference > 2) {
                std::ostringstream colours;
                colours << std::hex << ": 0x" << actual << ", not 0x" << expected;
                return testing::AssertionFailure() << name << colours.str();
            }
        }
        return testing::AssertionSuccess();
    }

};

TEST_F(LateDrawing, AScreenshotAfterATransitionShowsItsEndAlsoWhenFramesAreLate)
{
    // 40 ms frames are late, one in each second drawn; frames that take no time are all drawn.
    for (const uint32_t step : {0u, 40u}) {
        SCOPED_TRACE(std::to_string(step) + " ms a frame");
        platform::VirtualClock clock(1000);
        SlowWindow window(clock, step);
        ASSERT_FALSE(Open(window));
        ASSERT_EQ(0, window.Run());
        EXPECT_TRUE(MiddleIs("cut.png", 0xC00000u));
        EXPECT_TRUE(MiddleIs("fade.png", 0x00C000u));
        EXPECT_TRUE(MiddleIs("wipe.png", 0xC0C000u));
        for (const char* name : {"cut.png", "fade.png", "wipe.png"}) {
            fs::remove(m_dir / name);
        }
        ClearTweenRegistry();
    }
}

} // namespace
} // namespace vordane
