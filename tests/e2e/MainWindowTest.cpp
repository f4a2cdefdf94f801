#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/FramePresenter.h"
#include "platform/window/Window.h"
#include "projects/vordane/app/CMainWindow.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/main/SystemIni.h"
#include "tests/support/GameFolder.h"
#include "tests/support/StderrFile.h"
#include "tests/support/Surfaces.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
using platform::LPARAM;
using platform::WPARAM;

// A main window with its engine, booted in a temporary game directory.
class CMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSystemIni();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("GameDataPath", m_dir.string());
        settings->SetString("SaveDataPath", m_dir.string());
    }

    void TearDown() override
    {
        platform::SetGpuRasteriser(platform::GPURASTERISER_DETECT);
        platform::SimulateDesktop(0, 0);
        platform::SetMessageBoxHook(nullptr);
        m_window.reset();
        CDynamicVariables::ReleaseInstance();
        CInput::ReleaseInstance();
        CTimer::ReleaseInstance();
        ClearTweenRegistry();
        platform::ShutdownWindowing();
    }

    void Boot(const std::string& script,
              uint32_t style = platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU)
    {
        std::ofstream((m_dir / "main.iet").string()) << script;
        m_window = std::make_unique<CMainWindow>();
        ASSERT_FALSE(m_window->Create(CWindow::kCentered, CWindow::kCentered, 640, 480, nullptr, "Vordane", "", style,
                                      platform::SW_SHOW, nullptr));
        Drain();
    }

    platform::LRESULT Send(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return platform::SendMessage(m_window->GetHwnd(), message, wParam, lParam);
    }

    // The messages waiting in the queue, taken out and, when asked, handled as the loop would.
    std::vector<uint32_t> Drain(bool dispatch = false)
    {
        std::vector<uint32_t> messages;
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
            messages.push_back(message.message);
            if (dispatch) {
                platform::DispatchMessage(message);
            }
        }
        return messages;
    }

    static bool Has(const std::vector<uint32_t>& messages, uint32_t message)
    {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    bool Exists(const char* name) const { return fs::exists(m_dir / name); }

    // What the platform's window layer turns a change of the SDL window into: the event is
    // taken from SDL's queue and sent to the window's message handler.
    void PushWindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_window->GetHwnd()));
        event.window.event = static_cast<Uint8>(id);
        event.window.data1 = data1;
        event.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        Drain(true);
    }

    CStage& Stage() { return *m_window->GetEngine()->GetStage(); }

    // The client size, the renderer's size and the screen transform, as one line that names
    // what differs.
    std::string Screen()
    {
        platform::RECT client{};
        platform::GetClientRect(m_window->GetHwnd(), client);
        CStage& stage = Stage();
        std::ostringstream text;
        text << "client " << client.right << "x" << client.bottom << ", renderer " << stage.m_renderer->GetWidth()
             << "x" << stage.m_renderer->GetHeight() << ", scale " << stage.m_screenScale << " at "
             << stage.m_screenOffsetX << "," << stage.m_screenOffsetY;
        if (stage.m_sideBar1->IsVisible()) {
            text << ", bars " << stage.m_sideBarSurface->GetWidth() << "x" << stage.m_sideBarSurface->GetHeight()
                 << " and at " << stage.m_sideBar2->GetX() << "," << stage.m_sideBar2->GetY();
        }
        return text.str();
    }

    // The window's outer rectangle and its style without WS_VISIBLE.
    std::string Placement()
    {
        platform::RECT outer{};
        platform::GetWindowRect(m_window->GetHwnd(), outer);
        std::ostringstream text;
        text << outer.left << "," << outer.top << " " << outer.right - outer.left << "x" << outer.bottom - outer.top
             << " style " << std::hex << (platform::GetWindowStyle(m_window->GetHwnd()) & ~platform::WS_VISIBLE);
        return text.str();
    }

    test::GameFolder m_game{"window"};
    const fs::path m_dir{m_game.Path()};
    std::unique_ptr<CMainWindow> m_window;
};

TEST_F(CMainWindowTest, ASecondDestroyWritesNothingAgain)
{
    Boot("[stop]\n");
    EXPECT_FALSE(Exists("saveg.dat"));
    Send(platform::WM_DESTROY);
    EXPECT_TRUE(Exists("saveg.dat"));
    EXPECT_TRUE(Exists("system.dat"));
    EXPECT_TRUE(Has(Drain(), platform::WM_QUIT));

    fs::remove(m_dir / "saveg.dat");
    fs::remove(m_dir / "system.dat");
    Send(platform::WM_DESTROY);
    EXPECT_FALSE(Exists("saveg.dat"));
    EXPECT_FALSE(Exists("system.dat"));
}

TEST_F(CMainWindowTest, ClosingGoesThroughDestroy)
{
    Boot("[stop]\n");
    for (const auto& message : {std::make_pair(platform::WM_CLOSE, WPARAM(0)),
                                std::make_pair(platform::WM_SYSKEYDOWN, WPARAM(platform::VK_F4))}) {
        SCOPED_TRACE(message.first);
        EXPECT_EQ(Send(message.first, message.second), 0);
        const std::vector<uint32_t> queued = Drain();
        EXPECT_TRUE(Has(queued, platform::WM_DESTROY));
        EXPECT_FALSE(Has(queued, platform::WM_QUIT)) << "the destroy message is only posted";
    }
    // Not in screen-saver mode: keys, buttons and the mouse end nothing.
    Send(platform::WM_KEYDOWN, 'A');
    Send(platform::WM_LBUTTONDOWN);
    Send(platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(5, 5));
    Send(platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(9, 9));
    EXPECT_FALSE(Has(Drain(), platform::WM_DESTROY));
}

TEST_F(CMainWindowTest, TheEndOfTheScriptClosesTheWindowWithoutAnAutomaticSave)
{
    Boot("[exit]\n");
    m_window->OnFrame();
    EXPECT_EQ(m_window->GetEngine()->GetStatus(), CVordane::STATUS_EXIT);
    const std::vector<uint32_t> queued = Drain(true);
    EXPECT_TRUE(Has(queued, platform::WM_DESTROY));
    EXPECT_TRUE(Has(queued, platform::WM_QUIT)) << "the posted destroy was handled on the way";
    EXPECT_FALSE(Exists("autosave.dat"));
}

// The player closes the window while a stranger's slot runs the game's spin() for a trillion
// rounds, on a machine whose clock moves by the slot's work, the close box pressed a second in:
// the call stops at its next look at the clock, well before the slot's 2 s are spent, with one
// line that says why, and the loop then finds the close where the system left it and ends the
// program as every close does, writing the global data on the way out.
TEST_F(CMainWindowTest, ClosingTheWindowStopsWhatAStrangersSlotRunsAndTheProgramEnds)
{
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetInt("ini.DebugMode", 1);
    settings->SetInt("ini.DebugLevel", 1);
    CVordane::CCaret caret("main.iet", 2);
    CScriptBlock spin("calllua", 7);
    spin.GetParams()["function"] = "spin";
    spin.GetParams()["n"] = "1000000000000";
    caret.m_queue.push_back(spin);
    CSerializer archive;
    archive.Write(caret, 3);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    std::ofstream((m_dir / "slot").string(), std::ios::binary)
        << std::string("BOWS\xE8\x03\0\0", 8)
        << std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<std::size_t>(buffer->size));
    Boot("[load file=slot]\n[exit]\n[macroadd file=goes-on]\n[stop]\n[lua]\n"
         "function spin(lua, t) local x = 0 for i = 1, tonumber(t.n) do x = x + i end end\n"
         "[/lua]\n");
    CVordane& engine = *m_window->GetEngine();
    std::vector<std::string> log;
    engine.SetLogOutput([&](const std::string& line) { log.push_back(line); });
    // No bound of work here: only the time, or the close, stops the call.
    engine.GetSaveBudget().SetBound(uint64_t(1) << 40);
    CWorkBudget& work = engine.GetSaveWork();
    uint64_t left = work.GetLeft();
    uint64_t spent = 0;
    bool pressed = false;
    work.SetClock([&] {
        const uint64_t now = work.GetLeft();
        spent += now < left ? left - now : 0;
        left = now;
        const uint32_t ms = uint32_t(spent / (64 * 1024));
        if (ms >= 1000 && !pressed) {
            pressed = true;
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_window->GetHwnd()));
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            EXPECT_EQ(SDL_PushEvent(&event), 1);
        }
        return ms;
    });
    m_window->OnFrame();
    ASSERT_TRUE(pressed);
    EXPECT_LE(spent / (64 * 1024), 1000u + CWorkBudget::kCloseLookMs + 1);
    EXPECT_EQ(engine.GetStatus(), CVordane::STATUS_STOP);
    std::size_t closing = 0;
    std::string text;
    for (const std::string& line : log) {
        closing += line.find("ウィンドウを閉じるため") != std::string::npos ? 1 : 0;
        text += line + "\n";
    }
    EXPECT_EQ(closing, 1u) << text;
    EXPECT_EQ(text.find("上限"), std::string::npos) << text;
    const std::vector<uint32_t> queued = Drain(true);
    EXPECT_TRUE(Has(queued, platform::WM_CLOSE));
    EXPECT_TRUE(Has(queued, platform::WM_QUIT));
    EXPECT_TRUE(Exists("saveg.dat"));
}

TEST_F(CMainWindowTest, ScreenSaverModeEndsOnTheFirstInput)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, LPARAM>> messages;  // sent in order, wParam 0
        bool ends;
    };
    const Case cases[] = {
        {"first mouse move only records", {{platform::WM_MOUSEMOVE, platform::MAKELPARAM(10, 20)}}, false},
        {"same place again", {{platform::WM_MOUSEMOVE, platform::MAKELPARAM(10, 20)}, {platform::WM_MOUSEMOVE, platform::MAKELPARAM(10, 20)}}, false},
        {"another place", {{platform::WM_MOUSEMOVE, platform::MAKELPARAM(10, 20)}, {platform::WM_MOUSEMOVE, platform::MAKELPARAM(11, 20)}}, true},
        {"a key", {{platform::WM_KEYDOWN, 0}}, true},
        {"a button", {{platform::WM_RBUTTONDOWN, 0}}, true},
        {"the wheel", {{platform::WM_MOUSEWHEEL, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDynamicVariables::GetInstance()->SetBool("ini.ScreenSaver", true);
        Boot("[stop]\n");
        for (const auto& message : c.messages) {
            Send(message.first, 0, message.second);
        }
        EXPECT_EQ(Has(Drain(), platform::WM_DESTROY), c.ends);
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

TEST_F(CMainWindowTest, TheSoftwareRendererRefusesAShrunkenWindowOnStderrBeforeTheBox)
{
    // The box was shown (the hook stands for it) and may wait for ever: a launcher's log has
    // the notice already when it opens.
    test::StderrFile err;
    std::vector<std::string> boxes;
    platform::SetMessageBoxHook([&](platform::HWND, const std::string& text, const std::string& caption, uint32_t) {
        boxes.push_back(caption + "|" + text + "|" + err.Text());
        return platform::IDOK;
    });
    CDynamicVariables::GetInstance()->SetBool("ini.ForceSoftwareRender", true);
    std::ofstream((m_dir / "main.iet").string()) << "[stop]\n";
    // The screen's own size: the frame makes the window too large for the desktop, as does a
    // larger request.
    platform::SimulateDesktop(1024, 768);
    for (const auto& size : {std::make_pair(1024, 768), std::make_pair(2000, 1000)}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        boxes.clear();
        const size_t before = err.Text().size();
        m_window = std::make_unique<CMainWindow>();
        const bool failed =
            m_window->Create(CWindow::kCentered, CWindow::kCentered, size.first, size.second, nullptr, "Vordane", "",
                             platform::WS_OVERLAPPED | platform::WS_CAPTION, platform::SW_SHOW, nullptr);
        EXPECT_TRUE(failed);
        const std::string notice = "デスクトップ解像度が不足しているため起動できません。\n";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "|" + notice.substr(0, notice.size() - 1) + "|" + err.Text().substr(0, before) + notice);
        EXPECT_EQ(err.Text().substr(before), notice);
        m_window.reset();
        CInput::ReleaseInstance();
    }
    platform::SetMessageBoxHook(nullptr);
}

// The GPU renderer follows the window: a logical screen of 800 x 600 in a resizable window
// of 640 x 480 (scale 0.8, no bars), the nominal offscreen screen 1024 x 768.
TEST_F(CMainWindowTest, ASizeMessageFitsTheScreenToTheNewClientArea)
{
    struct Case {
        const char* what;
        bool ratioLock;
        int width, height; // the size the frame is dragged to
        const char* screen;
    };
    const Case cases[] = {
        {"wider: bars left and right", false, 1000, 480,
         "client 1000x480, renderer 1000x480, scale 0.8 at 180,0, bars 180x480 and at 820,0"},
        {"taller: bars above and below", false, 640, 600,
         "client 640x600, renderer 640x600, scale 0.8 at 0,60, bars 640x60 and at 0,540"},
        {"larger, same proportions", false, 720, 540, "client 720x540, renderer 720x540, scale 0.9 at 0,0"},
        // The lock corrects the dragged frame (WM_SIZING) before the size message.
        {"wider with the ratio lock", true, 720, 480, "client 720x540, renderer 720x540, scale 0.9 at 0,0"},
    };
    platform::SetGpuRasteriser(platform::GPURASTERISER_HARDWARE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDynamicVariables::GetInstance()->SetBool("ini.FixedAspectRatio", c.ratioLock);
        Boot("[stop]\n", platform::WS_OVERLAPPEDWINDOW);
        ASSERT_FALSE(Stage().m_software);
        ASSERT_EQ(Screen(), "client 640x480, renderer 640x480, scale 0.8 at 0,0");
        PushWindowEvent(SDL_WINDOWEVENT_RESIZED, c.width, c.height);
        EXPECT_EQ(Screen(), c.screen);
        // Minimising changes nothing.
        PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        EXPECT_EQ(Screen(), c.screen);
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

// Maximising and Alt+Enter switch to a borderless window over the whole screen; Alt+Enter
// brings the window back where and as it was made.
TEST_F(CMainWindowTest, MaximisingAndAltEnterSwitchToFullScreenAndBack)
{
    platform::SetGpuRasteriser(platform::GPURASTERISER_HARDWARE);
    const std::string windowed = "client 640x480, renderer 640x480, scale 0.8 at 0,0";
    const std::string full = "client 1024x768, renderer 1024x768, scale 1.28 at 0,0";
    const std::string fullPlacement = "0,0 1024x768 style " + [] {
        std::ostringstream text;
        text << std::hex << (platform::WS_POPUP | platform::WS_CLIPCHILDREN);
        return text.str();
    }();
    for (const bool maximise : {true, false}) {
        SCOPED_TRACE(maximise ? "maximised" : "Alt+Enter");
        Boot("[stop]\n", platform::WS_OVERLAPPEDWINDOW);
        const std::string placement = Placement();
        ASSERT_EQ(Screen(), windowed);

        if (maximise) {
            PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
        } else {
            EXPECT_EQ(Send(platform::WM_SYSKEYDOWN, platform::VK_RETURN), 0);
        }
        EXPECT_TRUE(m_window->IsFullScreen());
        EXPECT_EQ(Screen(), full);
        EXPECT_EQ(Placement(), fullPlacement);
        // A size the window system reports afterwards is a plain size change, never a second
        // maximise that would switch back.
        PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 750);
        EXPECT_TRUE(m_window->IsFullScreen());
        EXPECT_EQ(Screen(), "client 1000x750, renderer 1000x750, scale 1.25 at 0,0");

        EXPECT_EQ(Send(platform::WM_SYSKEYDOWN, platform::VK_RETURN), 0);
        EXPECT_FALSE(m_window->IsFullScreen());
        EXPECT_EQ(Screen(), windowed);
        EXPECT_EQ(Placement(), placement);
        EXPECT_FALSE(Has(Drain(), platform::WM_DESTROY));
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

// The software renderer draws at the size the window was made with: the window loses its sizing
// frame and maximise box and is centred again for its new frame, and neither size messages nor
// Alt+Enter change the window or the screen.
TEST_F(CMainWindowTest, TheSoftwareRendererTakesAwayTheSizingFrame)
{
    CDynamicVariables::GetInstance()->SetBool("ini.ForceSoftwareRender", true);
    Boot("[stop]\n", platform::WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(Stage().m_software);
    const uint32_t fixed = (platform::WS_OVERLAPPEDWINDOW | platform::WS_CLIPCHILDREN) &
        ~(platform::WS_THICKFRAME | platform::WS_MAXIMIZEBOX);
    platform::RECT outer{0, 0, 640, 480};
    platform::AdjustWindowRect(outer, fixed);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    std::ostringstream expected;
    expected << (1024 - width) / 2 << "," << (768 - height) / 2 << " " << width << "x" << height << " style "
             << std::hex << fixed;
    EXPECT_EQ(Placement(), expected.str());
    const std::string screen = "client 640x480, renderer 640x480, scale 0.8 at 0,0";
    EXPECT_EQ(Screen(), screen);

    EXPECT_EQ(Send(platform::WM_SIZE, platform::SIZE_MAXIMIZED, platform::MAKELPARAM(1024, 768)), 0);
    EXPECT_EQ(Send(platform::WM_SYSKEYDOWN, platform::VK_RETURN), 0);
    EXPECT_EQ(Send(platform::WM_SIZE, platform::SIZE_RESTORED, platform::MAKELPARAM(640, 480)), 0);
    EXPECT_FALSE(m_window->IsFullScreen());
    EXPECT_EQ(Placement(), expected.str());
    EXPECT_EQ(Screen(), screen);
}

// Without a desktop nothing limits the window: a game of any size is made at the size it asks
// and shown whole, one pixel for one, by either renderer and with any window style. The game's
// screen is blue with a red pixel in its far corner.
class HeadlessMainWindow : public CMainWindowTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CMainWindowTest::SetUp();
        if (GetParam()) {
            CDynamicVariables::GetInstance()->SetBool("ini.ForceSoftwareRender", true);
        } else {
            // GL wherever the machine has it, also on a processor-drawn GL.
            platform::SetGpuRasteriser(platform::GPURASTERISER_HARDWARE);
        }
    }

    // Software colours are exact; GL may round a step or two.
    testing::AssertionResult SameColour(const char*, const char*, uint32_t expected, uint32_t actual) const
    {
        const int tolerance = GetParam() ? 0 : 4;
        for (int shift = 0; shift < 24; shift += 8) {
            const int difference = int((expected >> shift) & 0xFFu) - int((actual >> shift) & 0xFFu);
            if (difference > tolerance || difference < -tolerance) {
                std::ostringstream text;
                text << std::hex << "0x" << actual << " is not 0x" << expected;
                return testing::AssertionFailure() << text.str();
            }
        }
        return testing::AssertionSuccess();
    }
};

TEST_P(HeadlessMainWindow, AGameOfAnySizeIsShownWhole)
{
    struct Case {
        const char* what;
        int width, height; // "ini.Width" and "ini.Height"
        uint32_t style;
        bool sideCut;
    };
    const uint32_t fixed =
        platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
    const Case cases[] = {
        {"1280 x 720", 1280, 720, fixed, false},
        {"1920 x 1080, resizable", 1920, 1080, platform::WS_OVERLAPPEDWINDOW, false},
        {"1019 x 739, frameless, side cut", 1019, 739, platform::WS_POPUP, true},
        // As large as the screen: a nominal one of 1024 x 768, the frame included.
        {"0 x 0", 0, 0, fixed, false},
        {"0 x 0, frameless", 0, 0, platform::WS_POPUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RECT frame{0, 0, 0, 0};
        platform::AdjustWindowRect(frame, c.style);
        const int width = c.width != 0 ? c.width : 1024 - (frame.right - frame.left);
        const int height = c.height != 0 ? c.height : 768 - (frame.bottom - frame.top);
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetInt("ini.Width", c.width);
        settings->SetInt("ini.Height", c.height);
        settings->SetBool("ini.SideCut", c.sideCut);
        std::ofstream((m_dir / "main.iet").string())
            << "[lyc id=bg color=0000FF width=" << width << " height=" << height << "]\n"
            << "[lyc id=corner color=FF0000 width=1 height=1]\n"
            << "[lyprop id=corner left=" << width - 1 << " top=" << height - 1 << "]\n[flip]\n[stop]\n";
        m_window = std::make_unique<CMainWindow>();
        ASSERT_FALSE(m_window->Create(CWindow::kCentered, CWindow::kCentered, c.width, c.height, nullptr, "Vordane", "",
                                      c.style, platform::SW_SHOW, nullptr));
        if (!GetParam() && Stage().m_software) {
            GTEST_SKIP() << "no GL here";
        }
        ASSERT_EQ(Stage().m_software, GetParam());
        Drain(true);
        for (int frame = 0; frame < 3; ++frame) {
            m_window->OnFrame();
            m_window->OnDraw();
        }
        std::ostringstream size;
        size << width << "x" << height;
        EXPECT_EQ(Screen(), "client " + size.str() + ", renderer " + size.str() + ", scale 1 at 0,0");
        Stage().TakeScreenShot();
        ISurface& shot = *Stage().m_capturedScreen;
        ASSERT_EQ(shot.GetWidth(), width);
        ASSERT_EQ(shot.GetHeight(), height);
        EXPECT_PRED_FORMAT2(SameColour, 0xFF0000u, test::PixelRgb(shot, width - 1, height - 1));
        EXPECT_PRED_FORMAT2(SameColour, 0x0000FFu, test::PixelRgb(shot, width - 2, height - 2));
        if (GetParam()) {
            // What the window shows, not only what was drawn.
            uint32_t shown[4] = {};
            ASSERT_FALSE(platform::ReadPresentedPixels(m_window->GetHwnd(), width - 2, height - 2, 2, 2, shown));
            EXPECT_EQ(shown[0], 0x0000FFu);
            EXPECT_EQ(shown[2], 0x0000FFu);
            EXPECT_EQ(shown[3], 0xFF0000u);
        }
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, HeadlessMainWindow, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Software" : "Gl"; });

TEST_F(CMainWindowTest, OneWheelNotchPerMessage)
{
    Boot("[stop]\n");
    struct Case {
        uint32_t delta;
        bool up;
        bool down;
    };
    const Case cases[] = {{120, true, false}, {0xFF88, false, true}, {240, false, false}, {0xFF10, false, false}};
    CInput* input = CInput::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(Send(platform::WM_MOUSEWHEEL, static_cast<WPARAM>(c.delta) << 16), 0);
        EXPECT_EQ(input->IsDecide(CInput::kWheelUp), c.up);
        EXPECT_EQ(input->IsDecide(CInput::kWheelDown), c.down);
    }
}

} // namespace
} // namespace vordane
