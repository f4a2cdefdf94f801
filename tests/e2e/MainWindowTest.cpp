#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/settings/SystemIni.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/input/CInput.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"
#include "projects/vordane/app/CMainWindow.h"
#include "projects/vordane/engine/CVordane.h"
#include "tests/support/GameFolder.h"
#include "tests/support/StderrFile.h"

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
        m_window.reset();
        CDynamicVariables::ReleaseInstance();
        CInput::ReleaseInstance();
        CTimer::ReleaseInstance();
        ClearTweenRegistry();
        platform::ShutdownWindowing();
    }

    void Boot(const std::string& script)
    {
        std::ofstream((m_dir / "main.iet").string()) << script;
        m_window = std::make_unique<CMainWindow>();
        ASSERT_FALSE(m_window->Create(CWindow::kCentered, CWindow::kCentered, 640, 480, nullptr, "Vordane", "",
                                      platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU,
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
    // The screen's own size: the frame makes the window too large for the offscreen desktop, as
    // does a larger request.
    for (const auto& size : {std::make_pair(1024, 768), std::make_pair(2000, 1000)}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        boxes.clear();
        const size_t before = err.Text().size();
        m_window = std::make_unique<CMainWindow>();
        const bool failed = m_window->Create(CWindow::kCentered, CWindow::kCentered, size.first, size.second, nullptr,
                                             "Vordane", "", platform::WS_OVERLAPPED | platform::WS_CAPTION,
                                             platform::SW_SHOW, nullptr);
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
