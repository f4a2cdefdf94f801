#include "tests/platform_window/PlatformWindowFixture.h"

namespace vordane::platform::test {
namespace {

TEST_F(PlatformWindowTest, QuitComesAfterEveryMessagePostedBeforeIt)
{
    const HWND hwnd = MakeWindow();
    ASSERT_FALSE(PostMessage(hwnd, WM_USER, 1, 0));
    PostQuitMessage(3);
    ASSERT_FALSE(PostMessage(nullptr, WM_USER + 1, 2, 0));

    MSG message{};
    ASSERT_TRUE(PeekMessage(message, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(GetMessage(message));
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_EQ(message.hwnd, nullptr);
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
    EXPECT_FALSE(PeekMessage(message, PM_NOREMOVE)) << "letters come from SDL's text input";
}

TEST_F(PlatformWindowTest, SentMessagesReturnTheProceduresResult)
{
    const HWND hwnd = MakeWindow();
    Reaction() = [](HWND, uint32_t message, WPARAM wParam, LPARAM) -> LRESULT {
        return message == WM_USER ? static_cast<LRESULT>(wParam * 2) : 0;
    };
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
    EXPECT_TRUE(Messages(WM_USER + 1).empty());
}

} // namespace
} // namespace vordane::platform::test
