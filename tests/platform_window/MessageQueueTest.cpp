/*
 * Tests the message queue of the windowing layer. It covers the order of posted and quit messages,
 * dispatch to window procedures, the WM_CHAR that TranslateMessage queues for control keys, and
 * SendMessage's direct call. It also covers IsCloseRequested, which looks through both the posted
 * queue and SDL's event queue without taking anything. Each test makes windows through the
 * fixture, posts messages or pushes input, and then reads the queue with GetMessage, PeekMessage,
 * Drain or Pump. PostMessage reports success as false here, hence the ASSERT_FALSE around it.
 */
#include "tests/platform_window/PlatformWindowFixture.h"

#include <functional>
#include <vector>

namespace vordane::platform::test {
namespace {

TEST_F(PlatformWindowTest, QuitComesAfterEveryMessagePostedBeforeIt)
{
    const HWND hwnd = MakeWindow();
    ASSERT_FALSE(PostMessage(hwnd, WM_USER, 1, 0));
    PostQuitMessage(3);
    // This message is posted after the quit request, yet it is still taken before WM_QUIT, because
    // quit waits until the posted queue is empty.
    ASSERT_FALSE(PostMessage(nullptr, WM_USER + 1, 2, 0));

    MSG message{};
    // PM_NOREMOVE leaves the message in place, so the next GetMessage returns the same WM_USER.
    ASSERT_TRUE(PeekMessage(message, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_EQ(message.hwnd, nullptr);
    // GetMessage answers false for WM_QUIT and hands over the code given to PostQuitMessage in
    // wParam.
    EXPECT_FALSE(GetMessage(message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessage(message, PM_REMOVE)) << "the quit message is delivered once";
}

TEST_F(PlatformWindowTest, DispatchCallsTheProcedureOfTheMessagesWindow)
{
    const HWND hwnd = MakeWindow();
    PostMessage(hwnd, WM_USER + 7, 11, 22);
    PostMessage(nullptr, WM_USER + 8, 0, 0);
    Pump();
    // The log holds only procedure calls, so the message with a null window leaves no entry.
    ASSERT_EQ(Log().size(), 1u) << "a message for the loop reaches no window";
    EXPECT_EQ(Log()[0].message, WM_USER + 7);
    EXPECT_EQ(Log()[0].wParam, 11u);
    EXPECT_EQ(Log()[0].lParam, 22);
}

TEST_F(PlatformWindowTest, TranslatedControlKeysAreTakenNext)
{
    const HWND hwnd = MakeWindow();
    for (int key : {VK_RETURN, VK_BACK, VK_ESCAPE, VK_TAB}) {
        PostMessage(hwnd, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
        PostMessage(hwnd, WM_KEYUP, static_cast<WPARAM>(key), 1);
        MSG message{};
        ASSERT_TRUE(GetMessage(message));
        // The WM_CHAR is queued ahead of the WM_KEYUP that was posted before it, which is why it
        // is the next message taken.
        TranslateMessage(message);
        ASSERT_TRUE(GetMessage(message));
        EXPECT_EQ(message.message, WM_CHAR) << key;
        EXPECT_EQ(message.wParam, static_cast<WPARAM>(key));
        ASSERT_TRUE(GetMessage(message));
        EXPECT_EQ(message.message, WM_KEYUP);
    }
    PostMessage(hwnd, WM_KEYDOWN, 'A', 1);
    MSG message{};
    ASSERT_TRUE(GetMessage(message));
    TranslateMessage(message);
    // An empty queue after translating 'A' shows that no WM_CHAR was added for it.
    EXPECT_FALSE(PeekMessage(message, PM_NOREMOVE)) << "letters come from SDL's text input";
}

TEST_F(PlatformWindowTest, SentMessagesReturnTheProceduresResult)
{
    const HWND hwnd = MakeWindow();
    Reaction() = [](HWND, uint32_t message, WPARAM wParam, LPARAM) -> LRESULT {
        return message == WM_USER ? static_cast<LRESULT>(wParam * 2) : 0;
    };
    // The procedure's result comes straight back: 21 * 2 = 42. A null window has no procedure, so
    // the answer is 0.
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 42);
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 21, 0), 0);
}

TEST_F(PlatformWindowTest, AWindowMayDestroyItselfWhileHandlingAQueuedMessage)
{
    const HWND hwnd = MakeWindow();
    Reaction() = [](HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER) {
            DestroyWindow(h);
        }
        return DefWindowProc(h, message, wParam, lParam);
    };
    PostMessage(hwnd, WM_USER, 0, 0);
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    // The second message, queued for the handle that was destroyed, is dropped rather than
    // dispatched.
    EXPECT_TRUE(Messages(WM_USER + 1).empty());
}

// Long work on the one thread asks whether the window was asked to close: the request is seen
// wherever it waits (posted to the window or a child of it, or still in SDL's queue as the close
// box or Alt+F4), never for another window or another key, and asking takes nothing: the loop
// finds every message and event as it would have.
TEST_F(PlatformWindowTest, ACloseRequestIsSeenWhereverItWaitsAndLeftForTheLoop)
{
    const HWND hwnd = MakeWindow();
    // A child of hwnd, used to show that a request posted to a child counts for its top-level
    // window.
    const HWND child = CreateWindow("Recorder", "", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr);
    const HWND other = MakeWindow();
    struct Row {
        const char* what;
        std::function<void()> wait;
        bool asked;
        // What the loop then takes, in order.
        std::vector<uint32_t> taken;
    };
    // Some rows worth noting: Control held with Alt makes plain WM_KEYDOWNs and no request. Alt
    // let go before F4 turns F4 into a WM_KEYDOWN. A move in SDL's queue yields no message at all.
    const Row rows[] = {
        {"nothing", [] {}, false, {}},
        {"WM_CLOSE posted", [&] { PostMessage(hwnd, WM_CLOSE, 0, 0); }, true, {WM_CLOSE}},
        {"WM_DESTROY posted", [&] { PostMessage(hwnd, WM_DESTROY, 0, 0); }, true, {WM_DESTROY}},
        {"Alt+F4 posted to a child", [&] { PostMessage(child, WM_SYSKEYDOWN, VK_F4, 0); }, true, {WM_SYSKEYDOWN}},
        {"F4 alone posted", [&] { PostMessage(hwnd, WM_KEYDOWN, VK_F4, 0); }, false, {WM_KEYDOWN}},
        {"WM_CLOSE posted to another window", [&] { PostMessage(other, WM_CLOSE, 0, 0); }, false, {WM_CLOSE}},
        {"the close box in SDL's queue", [&] { PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE); }, true, {WM_CLOSE}},
        {"another window's close box", [&] { PushWindowEvent(other, SDL_WINDOWEVENT_CLOSE); }, false, {WM_CLOSE}},
        {"a move in SDL's queue", [&] { PushWindowEvent(hwnd, SDL_WINDOWEVENT_MOVED, 30, 40); }, false, {}},
        {"Alt and F4 in SDL's queue",
         [&] {
             PushKey(hwnd, SDL_SCANCODE_RALT, true);
             PushKey(hwnd, SDL_SCANCODE_F4, true);
         },
         true,
         {WM_SYSKEYDOWN, WM_SYSKEYDOWN}},
        {"Alt let go before F4",
         [&] {
             PushKey(hwnd, SDL_SCANCODE_RALT, true);
             PushKey(hwnd, SDL_SCANCODE_RALT, false);
             PushKey(hwnd, SDL_SCANCODE_F4, true);
         },
         false,
         {WM_SYSKEYDOWN, WM_SYSKEYUP, WM_KEYDOWN}},
        {"Control, Alt and F4",
         [&] {
             PushKey(hwnd, SDL_SCANCODE_LCTRL, true);
             PushKey(hwnd, SDL_SCANCODE_RALT, true);
             PushKey(hwnd, SDL_SCANCODE_F4, true);
         },
         false,
         {WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN}},
        {"Alt and F4 on another window",
         [&] {
             PushKey(other, SDL_SCANCODE_RALT, true);
             PushKey(other, SDL_SCANCODE_F4, true);
         },
         false,
         {WM_SYSKEYDOWN, WM_SYSKEYDOWN}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Several rows press keys without releasing them; clearing the key states keeps one row's
        // held Alt or Control out of the next row.
        ResetKeyStates();
        row.wait();
        // The question is asked twice to show that asking leaves the request in place.
        EXPECT_EQ(row.asked, IsCloseRequested(hwnd));
        EXPECT_EQ(row.asked, IsCloseRequested(hwnd)) << "asked again";
        std::vector<uint32_t> taken;
        // Drain takes messages without dispatching them. Dispatching WM_CLOSE would run the
        // default handling and destroy hwnd before the next row.
        for (const MSG& message : Drain()) {
            taken.push_back(message.message);
        }
        EXPECT_EQ(row.taken, taken);
        // Once the loop has taken the messages, nothing is left to report.
        EXPECT_FALSE(IsCloseRequested(hwnd)) << "taken by the loop";
    }
    // A null handle never has a close request.
    EXPECT_FALSE(IsCloseRequested(nullptr));
}

} // namespace
} // namespace vordane::platform::test
