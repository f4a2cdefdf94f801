// The player's keys through the real input service on a headless window: the decide action,
// the right-click script, key-push handlers, the control skip and the debug reload.
#include "tests/support/EngineTest.h"

#include <SDL.h>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/native/input/CInput.h"
#include "platform/window/Window.h"

namespace vordane::test {

// Fixture that gives each test a visible 640x480 window with the input service bound to it, so
// keys go through SDL events, the window's message queue and CInput::Update before the engine
// frame sees them.
class KeyboardTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        platform::WNDCLASS windowClass{};
        windowClass.lpfnWndProc = &platform::DefWindowProc;
        windowClass.lpszClassName = "EngineKeyboardTest";
        // The test stops here unless the platform's class registration returns false.
        ASSERT_FALSE(platform::RegisterClass(windowClass));
        m_hwnd = platform::CreateWindow("EngineKeyboardTest", "", platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE,
                                        100, 50, 640, 480, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        m_input = CInput::CreateInstance(m_hwnd);
        // Drains the messages left by creating the window, so the first frame starts from an empty
        // queue.
        Pump();
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        CInput::ReleaseInstance();
        // Clears any message-box hook a test set; the F5 test's hook holds a reference to one of
        // its locals, which is gone once the test ends.
        platform::SetMessageBoxHook(nullptr);
        platform::ShutdownWindowing();
    }

    void Pump()
    {
        platform::MSG message{};
        // Removes and dispatches messages until the queue is empty, so every pushed key event is
        // delivered before the caller goes on.
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }

    void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        // Tags the event with the SDL window behind m_hwnd so it is routed to this test's window.
        event.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
        event.key.keysym.scancode = scancode;
        // SDL_PushEvent returns 1 once the event is queued; it is only handled at the next Pump.
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }

    // A frame as the main window runs it: tweens, input, engine.
    void InputFrame(uint32_t now)
    {
        Pump();
        // Input is updated with the same timestamp the engine frame gets, after the queue is
        // drained.
        m_input->Update(now);
        Frame(now);
    }

    // Presses the key in one frame and lets it go in the next.
    void Tap(SDL_Scancode scancode, uint32_t now)
    {
        Key(scancode, true);
        InputFrame(now);
        Key(scancode, false);
        // The release comes 16 ms later, one frame at about 60 frames a second.
        InputFrame(now + 16);
    }

    platform::HWND m_hwnd = nullptr;
    CInput* m_input = nullptr;
};

TEST_F(KeyboardTest, DecideEndsTheClickWait)
{
    Write("main.iet", "[macrodel file=after]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
    // A frame with no key leaves the wait as it is, so the Return tap below is what ends it.
    InputFrame(2000);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Tap(SDL_SCANCODE_RETURN, 2016);
    EXPECT_EQ(1u, LogLinesWith("after").size()) << LogText();
}

TEST_F(KeyboardTest, RightClickKeyWithoutItsScriptDoesNotHang)
{
    // Both cases used to ask again and again within one frame while the key stayed pressed.
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    EngineTestAccess::RclickAllowed(*m_engine) = true;
    InputFrame(2000);
    // With no rclick.iet the tap must neither enter the right-click script nor change the STOP
    // status.
    Tap(SDL_SCANCODE_ESCAPE, 2016);
    EXPECT_FALSE(EngineTestAccess::InRclick(*m_engine));
    EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());

    // A right-click script without the label "leave".
    Write("rclick.iet", "[stop]\n");
    // Now that rclick.iet exists, the same key enters it.
    Tap(SDL_SCANCODE_ESCAPE, 2048);
    ASSERT_TRUE(EngineTestAccess::InRclick(*m_engine));
    InputFrame(2080);
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    // Without the label "leave" the second tap cannot return, so the caret stays in rclick.iet.
    Tap(SDL_SCANCODE_ESCAPE, 2096);
    EXPECT_EQ("rclick.iet", m_engine->GetCaret().m_file);
}

TEST_F(KeyboardTest, KeyPushHandlerRunsInStopAndEndsTheFrame)
{
    Write("main.iet", "[stop]\n[macrodel file=never]\n*pushed\n[macrodel file=pushed]\n[stop]\n");
    ASSERT_FALSE(Boot());
    CScriptBlock handler("setonpush", 1);
    handler.GetParams()["label"] = "pushed";
    // The handler is keyed by 32, the key the space press below must reach.
    m_engine->GetKeyPushHandlers()[32] = handler;
    InputFrame(2000);
    Key(SDL_SCANCODE_SPACE, true);
    // The press in STOP runs the handler, which jumps to *pushed but ends this frame.
    InputFrame(2016);
    // The handler moved the script; its blocks run from the next frame.
    EXPECT_TRUE(LogLinesWith("pushed\"").empty());
    Key(SDL_SCANCODE_SPACE, false);
    InputFrame(2032);
    EXPECT_EQ(1u, LogLinesWith("macrodel file=\"pushed\"").size()) << LogText();
    // No "never" line shows the jump skipped the tag after the first [stop].
    EXPECT_TRUE(LogLinesWith("never").empty());
}

TEST_F(KeyboardTest, ControlSkipLastsWhileItsKeyIsHeld)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    InputFrame(2000);
    Key(SDL_SCANCODE_LCTRL, true);
    InputFrame(2016);
    EXPECT_TRUE(m_engine->IsSkipping());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.status.controlskip"));
    // 584 ms later, with Control still held and no new event, the skip is still on.
    InputFrame(2600);
    EXPECT_TRUE(m_engine->IsSkipping());
    Key(SDL_SCANCODE_LCTRL, false);
    InputFrame(2616);
    EXPECT_FALSE(m_engine->IsSkipping());
}

TEST_F(KeyboardTest, F5ReloadsTheScriptsInDebugMode)
{
    Write("main.iet", "[stop]\n[macrodel file=old]\n");
    ASSERT_FALSE(Boot());
    InputFrame(2000);
    ASSERT_EQ("old", m_engine->GetScripts().at("main.iet")[1]->GetParams().at("file"));
    std::string caption;
    // Stores the message text and answers IDOK, so the box returns at once instead of waiting for
    // a user.
    platform::SetMessageBoxHook([&caption](platform::HWND, const std::string&, const std::string& text, uint32_t) {
        caption = text;
        return platform::IDOK;
    });
    Write("main.iet", "[stop]\n[macrodel file=edited]\n");
    Tap(SDL_SCANCODE_F5, 2016);
    EXPECT_EQ("デバッグ", caption);
    ASSERT_EQ(2u, m_engine->GetScripts().at("main.iet").size());
    EXPECT_EQ("edited", m_engine->GetScripts().at("main.iet")[1]->GetParams().at("file"));
    // After the reload the caret stays at index 1, the second block of the edited file.
    EXPECT_EQ(1, m_engine->GetCaret().m_index) << "the position keeps its index";
}

} // namespace vordane::test
