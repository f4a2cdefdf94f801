// The player's modes in a whole game run in-process: the main window, its input service and
// engine, the keys as SDL events and the frames on the virtual clock. Read pages are skipped
// until the first unread one, the control skip runs a page per transition while it is held, and
// the automatic mode turns pages after "s.automodewait" milliseconds, or when the voice that
// holds it ends.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/font/CFontRenderer.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/input/CInput.h"
#include "platform/clock/Clock.h"
#include "platform/window/Window.h"
#include "projects/vordane/app/CMainWindow.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/main/SystemIni.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"
#include "tests/support/BoxFont.h"
#include "tests/support/GameFolder.h"

namespace vordane {
namespace {

constexpr uint32_t kRate = 8000;
constexpr uint32_t kVoiceMilliseconds = 2500;

// Text lines open with a Japanese bracket: a line that begins with a letter is a line tag.
// Two pages read in the first pass of *pages and read again in the second, then unread pages
// that each end with a transition, then pages for the automatic mode, one of them with a voice
// that holds it.
const char* const kScenario =
    "[fontdefault face=box rubyface=box rubysize=0]\n[fontinit]\n"
    "[automode allow=1 syncse=voice]\n"
    "[call label=pages]\n"
    "[call label=pages]\n"
    "*unread\n"
    "\x81\x75Page three.[@]\n[rp]\n[trans type=1 time=500]\n"
    "\x81\x75Page four.[@]\n[rp]\n[trans type=1 time=500]\n"
    "\x81\x75Page five.[@]\n[rp]\n[trans type=1 time=500]\n"
    "\x81\x75Page six.[@]\n[rp]\n[trans type=1 time=500]\n"
    "\x81\x75Page seven.[@]\n[rp]\n"
    "*auto\n"
    "[seplay id=voice file=voice.wav]\x81\x75Page eight.[@]\n[rp]\n"
    "\x81\x75Page nine.[@]\n[rp]\n"
    "[stop]\n"
    "*pages\n"
    "\x83\x79\x81\x5b\x83\x57 one, Japanese and English.[@]\n[rp]\n"
    "\x81\x75Page two.[@]\n[rp]\n"
    "[return]\n";

class ModesPlaythrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_clock = std::make_unique<platform::VirtualClock>(100000);
        // Fonts are cached for the process: none of another test's box fonts is taken for ours.
        CFontRenderer::ClearCaches();
        LoadSystemIni();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("GameDataPath", m_game.Path());
        settings->SetString("SaveDataPath", m_game.Path());
        // The software renderer, whatever the machine offers.
        settings->SetBool("ini.ForceSoftwareRender", true);
        m_game.Write("box_24.rft", test::BoxFont(24));
        m_game.Write("main.iet", kScenario);
        const std::vector<uint8_t> voice =
            test::MakeWave(kRate, 16, 1, soundtest::Pcm16(std::vector<int16_t>(kVoiceMilliseconds * kRate / 1000, 4000)));
        m_game.Write("voice.wav", std::string(voice.begin(), voice.end()));
        m_window = std::make_unique<CMainWindow>();
        ASSERT_FALSE(m_window->Create(CWindow::kCentered, CWindow::kCentered, 640, 480, nullptr, "Vordane", "",
                                      platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU,
                                      platform::SW_SHOW, nullptr));
        m_engine = m_window->GetEngine();
    }

    void TearDown() override
    {
        m_window.reset();
        CDynamicVariables::ReleaseInstance();
        CInput::ReleaseInstance();
        CTimer::ReleaseInstance();
        ClearTweenRegistry();
        CFontRenderer::ClearCaches();
        platform::ShutdownWindowing();
        m_clock.reset();
    }

    // One pass of the message loop: the waiting messages, the frame limiter's wait (which moves
    // the virtual clock on, unless the engine is skipping), the frame and its draw.
    void Frame()
    {
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
        m_window->GetFps()->Wait();
        // The sound device plays what the elapsed time holds, then the frame sees where it is.
        const uint64_t now = m_clock->Now();
        m_mixer.Pull(uint32_t(now * kRate / 1000 - m_audioTime * kRate / 1000));
        m_audioTime = now;
        m_window->OnFrame();
        m_window->OnDraw();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
    }

    void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_window->GetHwnd()));
        event.key.keysym.scancode = scancode;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }

    // The key goes down in one frame and up in the next.
    void Tap(SDL_Scancode scancode)
    {
        Key(scancode, true);
        Frame();
        Key(scancode, false);
        Frame();
    }

    // The script line of the click wait the engine stands in (the block before the position).
    int32_t WaitingLine()
    {
        const CVordane::CCaret& caret = m_engine->GetCaret();
        const auto& blocks = m_engine->GetScripts().at(caret.m_file);
        return caret.m_index > 0 ? blocks[static_cast<std::size_t>(caret.m_index - 1)]->GetLine() : -1;
    }

    int32_t Variable(const char* name) { return m_engine->GetVariables()->GetInt(name); }

    uint32_t Now() const { return m_window->GetFps()->GetTime(); }

    // Frames until the click wait the engine stands in is over; the milliseconds that took.
    uint32_t ElapsedUntilTheWaitEnds()
    {
        const uint32_t begin = Now();
        const int32_t line = WaitingLine();
        while (WaitingLine() == line && Now() - begin < 5000) {
            Frame();
        }
        return Now() - begin;
    }

    test::GameFolder m_game{"modes"};
    // Made before the window, so that the engine's sounds play on it.
    soundtest::ManualMixer m_mixer{kRate};
    std::unique_ptr<platform::VirtualClock> m_clock;
    uint64_t m_audioTime = 100000;
    std::unique_ptr<CMainWindow> m_window;
    CVordane* m_engine = nullptr;
};

TEST_F(ModesPlaythrough, SkipsStopAtUnreadTextAndTheAutomaticModeTurnsPagesOnTime)
{
    Frames(3);
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_CLICK_WAIT);
    ASSERT_EQ(WaitingLine(), 28);
    // The first pass is read page by page.
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(WaitingLine(), 30);
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(WaitingLine(), 28);
    EXPECT_EQ(Variable("s.status.alreadyread"), 1);

    // The command skip runs over what was read and stops at the first unread block.
    Tap(SDL_SCANCODE_LSHIFT);
    Frame();
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_CLICK_WAIT);
    EXPECT_EQ(WaitingLine(), 7);
    EXPECT_FALSE(m_engine->IsCommandSkip());
    EXPECT_EQ(Variable("s.status.commandskip"), 0);
    EXPECT_EQ(Variable("s.status.alreadyread"), 0);

    // Held, the control skip passes unread pages too: a click wait, then the transition, then
    // the next page's text, a frame each.
    Key(SDL_SCANCODE_LCTRL, true);
    Frame();
    EXPECT_TRUE(m_engine->IsControlSkip());
    EXPECT_EQ(Variable("s.status.controlskip"), 1);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_TRANSITION);
    Frames(5);
    EXPECT_EQ(WaitingLine(), 13);
    Key(SDL_SCANCODE_LCTRL, false);
    Frames(2);
    EXPECT_FALSE(m_engine->IsControlSkip());
    EXPECT_EQ(Variable("s.status.controlskip"), 0);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_CLICK_WAIT);
    EXPECT_EQ(WaitingLine(), 13);

    // The automatic mode turns the page "s.automodewait" ms after the text is shown, which is
    // one frame after the click wait begins.
    Tap(SDL_SCANCODE_A);
    ASSERT_TRUE(m_engine->IsAutoMode());
    EXPECT_EQ(Variable("s.status.automode"), 1);
    const uint32_t first = ElapsedUntilTheWaitEnds();
    EXPECT_GT(first, 1000u);
    EXPECT_LE(first, 1000u + 17u);
    // The transition runs, and the next page waits as long.
    while (WaitingLine() != 16 && Now() < 120000) {
        Frame();
    }
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_CLICK_WAIT);
    const uint32_t second = ElapsedUntilTheWaitEnds();
    EXPECT_GT(second, 1000u + 16u);
    EXPECT_LE(second, 1000u + 2 * 17u);
    // A page whose voice is longer than the wait turns when the voice ends.
    while (WaitingLine() != 22 && Now() < 120000) {
        Frame();
    }
    const uint32_t held = ElapsedUntilTheWaitEnds();
    EXPECT_GE(held, kVoiceMilliseconds);
    EXPECT_LE(held, kVoiceMilliseconds + 3 * 17u);
    for (int i = 0; i < 600 && m_engine->GetStatus() != CVordane::STATUS_STOP; ++i) {
        Frame();
    }
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_FALSE(m_engine->IsAutoMode()) << "[stop] ends the automatic mode";
}

} // namespace
} // namespace vordane
