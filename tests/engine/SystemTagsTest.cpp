// The system and interface tags in a headless game with a real main window: debug output, the
// dialog in its own window, text entry, the window title, the browser, keys, the cursor, saves
// and loads, the save server, sliders and file copies.
#include "tests/support/EngineTest.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "classes/common/pack/FileTagPath.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/window/CWindow.h"
#include "platform/input/Input.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "platform/shell/Shell.h"
#include "platform/window/Window.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/support/PackWriter.h"
#include "tests/support/Surfaces.h"
#include "tests/support/TempDir.h"

namespace vordane::test {

namespace {

// 確認 and あ in Shift_JIS.
const char* const kKakuninSjis = "\x8a\x6d\x94\x46";
const char* const kASjis = "\x82\xa0";

// Adds a real main window and the input singleton to EngineTest, so tags that reach windows, keys,
// the cursor or dialog boxes have a host. Each test then boots its own engine through Start, and
// InputFrame drives messages, input and the engine in the order the main window does.
class SystemTagsTest : public EngineTest {
protected:
    // Creates a shown 640×480 main window and binds the CInput singleton to its handle with scale
    // 1 and no offset, so a position in the window is the same position in the game. The final
    // Pump lets the window handle its creation messages before any frame runs.
    void SetUp() override
    {
        EngineTest::SetUp();
        m_main = std::make_unique<CWindow>();
        // Like Boot, Create returns false when it succeeds, so ASSERT_FALSE stops the test on a
        // window that could not be made.
        ASSERT_FALSE(m_main->Create(0, 0, 640, 480, nullptr, "SystemTagsMain", "game", platform::WS_OVERLAPPEDWINDOW,
                                    platform::SW_SHOW, nullptr));
        m_hwnd = m_main->GetHwnd();
        m_input = CInput::CreateInstance(m_hwnd);
        m_input->SetScale(1.0f);
        m_input->SetOffset(0.0f, 0.0f);
        Pump();
    }

    void TearDown() override
    {
        // The base tears the engine down first, while the window it draws into and the input it
        // reads still exist. The launcher and message-box hooks some tests install are then
        // cleared and the key states reset, so none of them carries into the next test; the
        // windowing layer goes last.
        EngineTest::TearDown();
        m_main.reset();
        CInput::ReleaseInstance();
        platform::SetProcessLauncher(nullptr);
        platform::SetMessageBoxHook(nullptr);
        platform::ResetKeyStates();
        platform::ShutdownWindowing();
    }

    // The engine of the main window, over a software stage; booted with the scenario.
    void Start(const std::string& scenario, bool utf8 = true)
    {
        // Errors only: the trace of every tag would stand between the lines the tests look for.
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
        // An empty charset leaves the game out of UTF-8; the Shift_JIS tests pass false to get
        // this.
        CDynamicVariables::GetInstance()->SetString("ini.Charset", utf8 ? "utf-8" : "");
        Write("main.iet", scenario);
        // A single software renderer draws into m_screen, which is what lets the slider test read
        // the knob's pixels back.
        const std::shared_ptr<CStage> stage =
            std::make_shared<CStage>(nullptr, CStage::RendererList{MakeEntry(m_screen, true)});
        m_engine = std::make_unique<CVordane>(m_main.get(), stage);
        // Drops one trailing newline, so log lines compare equal to expectations written without
        // it; the empty check keeps back() off an empty string.
        m_engine->SetLogOutput([this](const std::string& line) {
            m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
        });
        ASSERT_FALSE(m_engine->Boot());
    }

    // Drains the message queue without blocking and stops at WM_QUIT without dispatching it.
    static void Pump()
    {
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE) && message.message != platform::WM_QUIT) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }

    // A frame as the main window runs it: messages, input (not during a dialog), the engine.
    void InputFrame()
    {
        Pump();
        // Sixteen milliseconds a frame. The clock is set before input and the engine run, so both
        // see the same time.
        m_now += 16;
        m_clock->Set(m_now);
        if (m_engine->GetStatus() != CVordane::STATUS_DIALOG) {
            m_input->Update(m_now);
        }
        Frame(m_now);
    }

    // Addresses the event to the SDL id of the given window, which is how keys reach a dialog box
    // rather than the main window. SDL_PushEvent returns 1 only when the event was queued.
    static void Key(platform::HWND hwnd, SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(hwnd));
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    // SDL_strlcpy cuts the text to the event's fixed buffer and always ends it with a terminator.
    static void Type(platform::HWND hwnd, const std::string& utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(platform::GetSdlWindow(hwnd));
        SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    // The press and the release each get their own frame, so the engine sees a key go down and
    // then come up.
    void Tap(platform::HWND hwnd, SDL_Scancode scancode)
    {
        Key(hwnd, scancode, true);
        InputFrame();
        Key(hwnd, scancode, false);
        InputFrame();
    }

    // Valid only after Start has made the engine.
    CVordaneVariables& Variables() { return *m_engine->GetVariables(); }

    std::unique_ptr<CWindow> m_main;
    platform::HWND m_hwnd = nullptr;
    // Not owned: the singleton is released by CInput::ReleaseInstance in TearDown.
    CInput* m_input = nullptr;
};

TEST_F(SystemTagsTest, DebugPrintWritesItsDataAtItsLevelAndDebugSetsBoth)
{
    // Start set ini.DebugLevel to 1, so the level-2 line is left out while the default-level line
    // is written.
    Start("[debugprint data=hello]\n[debugprint level=2 data=hidden]\n[stop]\n");
    InputFrame();
    // Lines run from the scenario carry their line number; lines issued through Tag carry (0), as
    // the next check shows.
    EXPECT_EQ(LogLinesWith("hello"), std::vector<std::string>{"main.iet(1): debugprint hello"});
    EXPECT_TRUE(LogLinesWith("hidden").empty());
    // Only the level moves to 2; the mode stays at 1.
    Tag("debug", {{"level", "2"}});
    EXPECT_EQ(m_engine->GetDebugMode(), 1) << "the level alone changes";
    Tag("debugprint", {{"level", "2"}, {"data", "shown"}});
    EXPECT_EQ(LogLinesWith("shown"), std::vector<std::string>{"main.iet(0): debugprint shown"});
    EXPECT_FALSE(m_engine->GetDebuggerChannel()) << "only mode 2 opens the debugger channel";
    Tag("debug", {{"mode", "2"}});
    const auto channel = m_engine->GetDebuggerChannel();
    EXPECT_TRUE(channel);
    // Asking for mode 2 again returns the channel already open, the same pointer as before.
    Tag("debug", {{"mode", "2"}});
    EXPECT_EQ(m_engine->GetDebuggerChannel(), channel) << "opened once";
    // Mode 0 keeps level 2 but silences every [debugprint].
    Tag("debug", {{"mode", "0"}});
    EXPECT_EQ(m_engine->GetDebugLevel(), 2);
    Tag("debugprint", {{"data", "silent"}});
    EXPECT_TRUE(LogLinesWith("silent").empty()) << "nothing is written while the debug mode is off";
}

TEST_F(SystemTagsTest, DebugReloadReadsTheScriptsAgainAndSaysSo)
{
    Start("[stop]\n[debugprint data=old]\n");
    InputFrame();
    std::string caption;
    std::string text;
    // The hook records the caption and message and answers IDOK, so no real box waits for a click.
    platform::SetMessageBoxHook([&](platform::HWND, const std::string& message, const std::string& title, uint32_t) {
        text = message;
        caption = title;
        return platform::IDOK;
    });
    Write("main.iet", "[stop]\n[debugprint data=edited]\n");
    Tag("debugreload", {});
    EXPECT_EQ(caption, "デバッグ");
    EXPECT_EQ(text, "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                    "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。");
    // Index 1 is the second line of main.iet, the [debugprint], which now holds the edited data.
    EXPECT_EQ(m_engine->GetScripts().at("main.iet")[1]->GetParams().at("data"), "edited");
}

TEST_F(SystemTagsTest, ADialogAsksInItsOwnWindowWhileTheGameWaits)
{
    // A Shift_JIS game: the box shows UTF-8, the variables get Shift_JIS back.
    Start(std::string("[dialog title=") + kKakuninSjis +
              " message=name? varname=answer textfield=name textfieldsize=4]\n[debugprint data=after]\n[stop]\n",
          false);
    InputFrame();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_DIALOG);
    // The box is a separate top-level window, in the foreground instead of the game.
    const platform::HWND box = platform::GetForegroundWindow();
    ASSERT_NE(box, m_hwnd);
    ASSERT_NE(box, nullptr);
    char title[64] = {};
    platform::GetWindowText(box, title, sizeof title);
    EXPECT_STREQ(title, "確認");

    // Six characters typed, one of them three UTF-8 bytes; textfieldsize=4 keeps a, あ, b and c.
    Type(box, "a\xE3\x81\x82" "bcde");
    m_clock->Set(m_now + 500);
    Key(box, SDL_SCANCODE_RETURN, true);
    Key(box, SDL_SCANCODE_RETURN, false);
    InputFrame();
    // Enter answers 1.
    EXPECT_EQ(Variables().GetInt("answer"), 1);
    EXPECT_EQ(Variables().GetText("name"), std::string("a") + kASjis + "bc") << "four characters, あ counting once";
    // The frame after the answer runs the next line, the [debugprint].
    InputFrame();
    EXPECT_EQ(LogLinesWith("debugprint after").size(), 1u);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
}

TEST_F(SystemTagsTest, EscapeAnswersNoughtAndAMessageBoxSetsNothing)
{
    Start("[dialog title=t message=m varname=answer]\n[dialog title=t message=plain]\n[stop]\n");
    // Setting 7 first shows that Escape writes 0 rather than leaving the variable alone.
    Variables().SetInt("answer", 7);
    InputFrame();
    const platform::HWND box = platform::GetForegroundWindow();
    m_clock->Set(m_now + 500);
    Key(box, SDL_SCANCODE_ESCAPE, true);
    InputFrame();
    EXPECT_EQ(Variables().GetInt("answer"), 0);

    InputFrame();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_DIALOG);
    const platform::HWND second = platform::GetForegroundWindow();
    m_clock->Set(m_now + 500);
    Key(second, SDL_SCANCODE_RETURN, true);
    InputFrame();
    // One frame closes the second box and the next runs on to [stop]. The plain box has no
    // varname, so answer keeps the 0 left by Escape.
    InputFrame();
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_EQ(Variables().GetInt("answer"), 0);
}

TEST_F(SystemTagsTest, ADialogThatCannotOpenLeavesNoWaitBehind)
{
    // A frame hook asks for a box every frame; while one is open no other can be.
    Start("[lua]\nfunction again(lua) lua:tag({\"dialog\", title=\"t\", message=\"again\"}) end\n[/lua]\n"
          "[dialog title=t message=m varname=answer]\n[debugprint data=after]\n[stop]\n");
    InputFrame();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_DIALOG);
    const platform::HWND box = platform::GetForegroundWindow();
    // From here every frame calls Lua's again, which issues a [dialog] while the first box is
    // still open.
    m_engine->HookName(CVordane::HOOK_ENTER_FRAME) = "again";
    InputFrame();
    InputFrame();
    // Cleared before the answer, so no new box is asked for once the first one closes.
    m_engine->HookName(CVordane::HOOK_ENTER_FRAME).clear();
    m_clock->Set(m_now + 500);
    Key(box, SDL_SCANCODE_RETURN, true);
    InputFrame();
    InputFrame();
    EXPECT_EQ(Variables().GetInt("answer"), 1);
    EXPECT_EQ(LogLinesWith("debugprint after").size(), 1u) << "no wait of the refused boxes is left";
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
}

TEST_F(SystemTagsTest, TextEntryInTheMessageLayerFollowsTheTypedText)
{
    Start("[ime varname=name default=ab]\n[debugprint data=entered]\n[stop]\n");
    InputFrame();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
    // default=ab is written to the variable only at the first change, so it is still empty here.
    EXPECT_EQ(Variables().GetText("name"), "") << "set at the first change only";
    // The typed c follows the default, which gives abc.
    Type(m_hwnd, "c");
    InputFrame();
    EXPECT_EQ(Variables().GetText("name"), "abc");
    Key(m_hwnd, SDL_SCANCODE_RETURN, true);
    InputFrame();
    // The second frame runs the line after the [ime].
    InputFrame();
    EXPECT_EQ(LogLinesWith("debugprint entered").size(), 1u);
    // The entry is gone: typing changes nothing any more.
    Type(m_hwnd, "d");
    InputFrame();
    EXPECT_EQ(Variables().GetText("name"), "abc");
}

TEST_F(SystemTagsTest, ATextFieldIsPlacedOverTheGameAndGoesAfterEnter)
{
    Start("[ime type=field left=10 top=20 width=200 height=24 varname=name]\n[debugprint data=entered]\n[stop]\n");
    InputFrame();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_WAIT);
    // A single child window holds the field.
    ASSERT_EQ(platform::GetChildWindows(m_hwnd).size(), 1u);
    // Put back to running so the second field can be issued while the first one still waits.
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Tag("ime", {{"type", "field"}, {"left", "30"}, {"top", "40"}, {"width", "100"}, {"height", "20"},
                {"varname", "name"}, {"default", "x"}});
    const std::vector<platform::HWND> hosts = platform::GetChildWindows(m_hwnd);
    ASSERT_EQ(hosts.size(), 1u) << "the second field replaced the first";
    // Both client origins are taken in screen coordinates; their difference is the field's place
    // in the game, here left=30 and top=40.
    platform::POINT origin{0, 0};
    platform::POINT game{0, 0};
    platform::ClientToScreen(hosts[0], origin);
    platform::ClientToScreen(m_hwnd, game);
    EXPECT_EQ(origin.x - game.x, 30);
    EXPECT_EQ(origin.y - game.y, 40);
    Type(m_hwnd, "y");
    Type(m_hwnd, "z");
    InputFrame();
    // y and z arrive in one frame. Each character reports the text before it, so after z the
    // variable holds x plus y.
    EXPECT_EQ(Variables().GetText("name"), "xy") << "each character reports the text before it";
    m_clock->Set(m_now + 1001);
    Key(m_hwnd, SDL_SCANCODE_RETURN, true);
    InputFrame();
    // Enter writes the whole text, xyz.
    EXPECT_EQ(Variables().GetText("name"), "xyz");
    InputFrame();
    EXPECT_EQ(LogLinesWith("debugprint entered").size(), 1u);
    EXPECT_TRUE(platform::GetChildWindows(m_hwnd).empty());
}

// Plain EngineTest has no main window, so the field has nothing to sit in. The test checks that
// the game still goes on to [stop] and prints after exactly once.
TEST_F(EngineTest, ATextFieldThatCannotBeMadeLeavesNoWaitBehind)
{
    // No game window to hold the field.
    Write("main.iet", "[ime type=field left=0 top=0 width=100 height=20 varname=name]\n[debugprint data=after]\n"
                      "[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_EQ(LogLinesWith("debugprint after").size(), 1u);
}

TEST_F(SystemTagsTest, TheCaptionBecomesTheWindowTitle)
{
    // The caption is given in Shift_JIS and read back from the window as UTF-8.
    Start(std::string("[caption data=") + kKakuninSjis + "]\n[stop]\n", false);
    InputFrame();
    char title[64] = {};
    platform::GetWindowText(m_hwnd, title, sizeof title);
    EXPECT_STREQ(title, "確認");
}

TEST_F(SystemTagsTest, OnlyWebAddressesReachTheBrowser)
{
    std::vector<std::vector<std::string>> started;
    // Records each launch and returns 0 without starting a process; the URL is the last argument.
    platform::SetProcessLauncher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return 0;
    });
    Start("[openbrowser url=\"https://example.com/a?b=c\"]\n[openbrowser url=\"file:///etc/passwd\"]\n"
          "[openbrowser url=\"-x http://example.com\"]\n[openbrowser url=\"HTTP://example.com\"]\n[stop]\n");
    InputFrame();
    // Two of the four addresses are launched: the https one and the upper-case HTTP one. The file:
    // address and the one that begins with -x are not.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].back(), "https://example.com/a?b=c");
    EXPECT_EQ(started[1].back(), "HTTP://example.com");
}

TEST_F(SystemTagsTest, KeyConfigBindsTheRoleAnew)
{
    Start("[keyconfig keys=1,13]\n[keyconfig role=0 keys=65,32]\n[stop]\n");
    InputFrame();
    // Without role the tag only logs the error, its parameters quoted as the engine echoes them.
    EXPECT_EQ(LogLinesWith("roleパラメータ"),
              std::vector<std::string>{"main.iet(1): [keyconfig keys=\"1,13\"] roleパラメータが必要です。"});
    // Presses, reads the decide role, then releases and updates again, so each probe starts with
    // every key up.
    const auto decides = [&](SDL_Scancode key) {
        Key(m_hwnd, key, true);
        Pump();
        m_input->Update(m_now += 16);
        const bool decided = m_engine->GetKeyConfig()->IsDecide(CVordane::ACTION_DECIDE);
        Key(m_hwnd, key, false);
        Pump();
        m_input->Update(m_now += 16);
        return decided;
    };
    // Role 0 now holds only its new list, so Return no longer decides.
    EXPECT_FALSE(decides(SDL_SCANCODE_RETURN)) << "the old keys are gone";
    EXPECT_TRUE(decides(SDL_SCANCODE_A));
    EXPECT_TRUE(decides(SDL_SCANCODE_SPACE));
    // A role given with no keys is left with none bound.
    Tag("keyconfig", {{"role", "0"}});
    EXPECT_FALSE(decides(SDL_SCANCODE_A)) << "a role without keys";
}

TEST_F(SystemTagsTest, MouseMovesTheCursorOnlyWithBothCoordinates)
{
    Start("[mouse left=10]\n[stop]\n");
    platform::SetCursorPos(300, 300);
    InputFrame();
    platform::POINT cursor{0, 0};
    platform::GetCursorPos(cursor);
    // left without top leaves the cursor where it was.
    EXPECT_EQ(cursor.x, 300);
    Tag("mouse", {{"left", "10"}, {"top", "20"}});
    platform::POINT game{0, 0};
    platform::ClientToScreen(m_hwnd, game);
    platform::GetCursorPos(cursor);
    // Coordinates are relative to the client origin of the game window.
    EXPECT_EQ(cursor.x, game.x + 10);
    EXPECT_EQ(cursor.y, game.y + 20);
}

TEST_F(SystemTagsTest, AutosaveTakesOnlyItsThreeModes)
{
    Start("[stop]\n");
    struct Case {
        std::map<std::string, std::string> params;
        int32_t mode;
    };
    // Each odd value (3, none, x) comes right after a row that expects the same mode. So these
    // rows hold whether the tag keeps the old mode or maps the value onto it.
    const Case cases[] = {{{{"allow", "2"}}, 2}, {{{"allow", "3"}}, 2}, {{}, 2}, {{{"allow", "1"}}, 1},
                          {{{"allow", "x"}}, 1}, {{{"allow", "0"}}, 0}};
    for (const Case& c : cases) {
        Tag("autosave", c.params);
        EXPECT_EQ(m_engine->GetAutoSaveMode(), c.mode);
    }
}

TEST_F(SystemTagsTest, RclickAllowsTheRightClickScriptAndNamesIt)
{
    Write("menu.iet", "[debugprint data=menu]\n[stop]\n");
    Start("[rclick allow=0 file=menu.iet]\n[stop]\n");
    InputFrame();
    EXPECT_FALSE(EngineTestAccess::RclickAllowed(*m_engine));
    // Escape is the key that calls the right-click script here; with allow=0 the script does not
    // run.
    Tap(m_hwnd, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(LogLinesWith("debugprint menu").empty());

    // [rclick] with no parameters allows it again.
    Tag("rclick", {});
    EXPECT_TRUE(EngineTestAccess::RclickAllowed(*m_engine));
    Tap(m_hwnd, SDL_SCANCODE_ESCAPE);
    // The two leading spaces show the script was called one level deeper than main.iet.
    EXPECT_EQ(LogLinesWith("debugprint menu"), std::vector<std::string>{"  menu.iet(1): debugprint menu"})
        << "called: one level deeper";
}

TEST_F(SystemTagsTest, ASaveLoadsBackFromTheScenario)
{
    Start("[save file=slot1.dat]\n[debugprint data=saved]\n[stop]\n*again\n[load file=slot1.dat]\n[stop]\n");
    // 5 is stored in slot1.dat; the 9 set later is overwritten by the load.
    Variables().SetInt("score", 5);
    InputFrame();
    ASSERT_EQ(LogLinesWith("debugprint saved").size(), 1u);
    EXPECT_TRUE(Exists("save/slot1.dat"));
    // A save with a file also writes the global and system data.
    EXPECT_TRUE(Exists("save/saveg.dat"));
    EXPECT_TRUE(Exists("save/system.dat"));

    Variables().SetInt("score", 9);
    ASSERT_FALSE(m_engine->Jump("main.iet", "again"));
    m_engine->SetStatus(CVordane::STATUS_RUN);
    InputFrame();
    EXPECT_EQ(Variables().GetInt("score"), 5);
    // The load resumes after the [save], so saved is printed a second time.
    EXPECT_EQ(LogLinesWith("debugprint saved").size(), 2u) << "the game goes on from the save";
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
}

TEST_F(SystemTagsTest, ALoadRevealsTheScreenWithItsTransitionOnlyWhenItLoaded)
{
    Start("[save file=slot1.dat]\n[stop]\n");
    InputFrame();
    m_log.clear();
    // missing.dat does not exist, so the load fails and the status stays STOP.
    Tag("load", {{"file", "missing.dat"}, {"type", "1"}, {"time", "500"}});
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP) << "a failed load runs no transition";
    Tag("load", {{"file", "slot1.dat"}, {"type", "1"}, {"time", "500"}});
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_TRANSITION);
}

TEST_F(SystemTagsTest, SaveWithoutAFileWritesOnlyTheGlobalAndSystemData)
{
    Start("[save]\n[stop]\n");
    InputFrame();
    std::vector<std::string> names;
    // Lists the save folder after a [save] that names no file.
    for (const auto& entry : std::filesystem::directory_iterator(m_saveDirectory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"saveg.dat", "system.dat"}));
}

TEST_F(SystemTagsTest, ADamagedSlotKeepsTheGameRunningAsItWas)
{
    Start("[save file=good.dat]\n[stop]\n[load file=bad.dat]\n[debugprint data=goes-on]\n[stop]\n");
    InputFrame();
    std::string slot = Read("save/good.dat");
    // More than 40 bytes, so half the file still holds the whole header.
    ASSERT_GT(slot.size(), 40u);
    // The header stays whole; the archive behind it is cut short.
    Write("save/bad.dat", slot.substr(0, slot.size() / 2));
    Variables().SetInt("score", 3);
    m_engine->SetStatus(CVordane::STATUS_RUN);
    InputFrame();
    EXPECT_EQ(LogLinesWith("debugprint goes-on").size(), 1u);
    // The failed load leaves the variables and the caret as they were.
    EXPECT_EQ(Variables().GetInt("score"), 3);
    EXPECT_EQ(m_engine->GetCaret().m_file, "main.iet");
}

TEST_F(SystemTagsTest, AFailedSynchronisationIsLoggedIntoTheResult)
{
    Write("save/slot1.dat", "local");
    // The request to the server fails, and the failure text goes into s.result.
    Start("[unison server=\"http://127.0.0.1:1/save\" appname=game id=me pass=secret file=slot1.dat]\n[stop]\n");
    Variables().SetText("s.result", "before");
    InputFrame();
    const std::string result = Variables().GetText("s.result");
    EXPECT_NE(result, "before");
    EXPECT_FALSE(result.empty());
    // The logged line is exactly the text written to s.result.
    EXPECT_EQ(LogLinesWith("[unison] "), std::vector<std::string>{"main.iet(1): [unison] " + result});
    // The password given to [unison] appears nowhere in the log.
    EXPECT_EQ(LogText().find("secret"), std::string::npos);
}

TEST_F(SystemTagsTest, SlidersAreMadeReplacedAndDeleted)
{
    WritePng("track.png", *SolidSurface(100, 10, 0xFF808080u));
    WritePng("knob.png", *SolidSurface(10, 10, 0xFFFFFFFFu));
    // Without width the tag only logs the parameter error and makes no control.
    Start("[slider id=s x=5 y=6 background_path=track.png controller_path=knob.png var_name=v var_max=10]\n[stop]\n");
    InputFrame();
    EXPECT_EQ(LogLinesWith("[slider]"), std::vector<std::string>{
                                            "main.iet(1): [slider] パラメータが不足しているか、間違っています。"});
    EXPECT_TRUE(Stage().m_uiObjects.empty());

    const std::map<std::string, std::string> slider = {{"id", "s"},
                                                       {"width", "100"},
                                                       {"background_path", "track.png"},
                                                       {"controller_path", "knob.png"},
                                                       {"var_name", "v"},
                                                       {"var_max", "10"}};
    Tag("slider", slider);
    ASSERT_EQ(Stage().m_uiObjects.size(), 1u);
    const IDisplayObject* first = Stage().m_uiObjects.at("s");
    // The same id again leaves one control under that id, but a new object.
    Tag("slider", slider);
    ASSERT_EQ(Stage().m_uiObjects.size(), 1u);
    EXPECT_NE(Stage().m_uiObjects.at("s"), first) << "the same id replaces the control";
    // An unknown id deletes nothing.
    Tag("uidel", {{"id", "other"}});
    EXPECT_EQ(Stage().m_uiObjects.size(), 1u);
    Tag("uidel", {{"id", "s"}});
    EXPECT_TRUE(Stage().m_uiObjects.empty());
}

// The knob is placed from the variable when the [slider] runs, and only then: a script that sets
// the variable moves it by issuing the [slider] again.
TEST_F(SystemTagsTest, ASlidersKnobFollowsItsVariableOnlyWhenTheSliderIsIssuedAgain)
{
    WritePng("track.png", *SolidSurface(100, 10, 0xFF808080u));
    WritePng("knob.png", *SolidSurface(10, 10, 0xFFFFFFFFu));
    const std::string slider =
        "[slider id=volume x=0 y=0 width=100 background_path=track.png controller_path=knob.png var_name=v "
        "var_min=0 var_max=90]\n";
    Start("[var name=v data=0]\n" + slider + "[stop]\n");
    // The knob's left edge: the track runs 90 pixels, one a step. The white knob stands out of
    // the grey track (the blend leaves 0xFE of 0xFF).
    const auto knob = [this]() {
        // Draws, then scans row 5 for the first pixel whose red byte is above 0xC0: the white knob
        // stands out against the 0x80 grey track.
        m_engine->Draw();
        for (int32_t x = 0; x < 100; ++x) {
            if ((m_screen->Rgb(x, 5) >> 16) > 0xC0u) {
                return x;
            }
        }
        return -1;
    };
    InputFrame();
    EXPECT_EQ(knob(), 0);
    Tag("var", {{"name", "v"}, {"data", "60"}});
    InputFrame();
    // [var] alone does not redraw the knob.
    EXPECT_EQ(knob(), 0) << "the variable alone moves nothing";
    EXPECT_EQ(Variables().GetInt("v"), 60);
    Tag("slider", {{"id", "volume"}, {"x", "0"}, {"y", "0"}, {"width", "100"}, {"background_path", "track.png"},
                   {"controller_path", "knob.png"}, {"var_name", "v"}, {"var_min", "0"}, {"var_max", "90"}});
    InputFrame();
    // 60 of 0..90, over the 90 pixels the track runs, puts the knob's left edge at pixel 60.
    EXPECT_EQ(knob(), 60);
    EXPECT_EQ(Variables().GetInt("v"), 60) << "issuing it again keeps the value";
}

TEST_F(SystemTagsTest, FileCopiesAndDeletesStayInsideTheGameAndSaveFolders)
{
    // Three million bytes in a pattern that does not repeat with a short period, so a truncated or
    // shifted copy reads back different.
    std::string big(3000000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 1000);
    }
    // The pack names its entry with a backslash, as the copy's src does.
    Write("root.pfs", BuildPack(PackFormat::Pf2, {{"data\\big.bin", big}}));
    Write("loose.txt", "loose");
    Write("empty.txt", "");
    Write("save/old.dat", "old");
    Start("[stop]\n");
    // A file beside the game folder, named after it, so it cannot collide with another test's
    // file.
    const std::string outside =
        (std::filesystem::path(m_directory).parent_path() /
         ("outside-" + std::filesystem::path(m_directory).filename().string() + ".txt"))
            .string();
    std::filesystem::create_directory(m_game->PathOf("dir"));
    // A link inside the game folder that leads to the system's temporary folder.
    std::filesystem::create_symlink(std::filesystem::temp_directory_path(), m_game->PathOf("link"));
    // A link that leads back inside is passed by no write either.
    std::filesystem::create_directory_symlink(m_game->PathOf("dir"), m_game->PathOf("inlink"));
    Write("dir/kept.txt", "kept");

    const std::string outsideMessage = "[file] ゲームのフォルダとセーブのフォルダの外のファイルは扱えません（\"..\"は使えません）。";
    struct Case {
        std::map<std::string, std::string> params;
        std::string message;  // the log line after "main.iet(0): ", "" for none
    };
    const Case cases[] = {
        {{{"command", "copy"}, {"src", "data\\big.bin"}, {"dst", "copies/big.bin"}}, ""},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", m_saveDirectory + "/sub/loose.txt"}}, ""},
        {{{"command", "copy"}, {"src", "empty.txt"}, {"dst", "empty-copy.txt"}}, ""},
        {{{"command", "copy"}, {"src", "missing.txt"}, {"dst", "x.txt"}}, "ファイルが見つかりません。"},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", "dir"}}, "書き込み先ファイルが作成できません。"},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", "../outside.txt"}}, outsideMessage},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", outside}}, outsideMessage},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", "link/escaped.txt"}}, outsideMessage},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", "inlink/x.txt"}}, outsideMessage},
        {{{"command", "copy"}, {"src", "loose.txt"}, {"dst", "dir/new/deeper.txt"}}, ""},
        {{{"command", "delete"}, {"target", "inlink/kept.txt"}}, outsideMessage},
        {{{"command", "delete"}, {"target", "missing-folder/x.txt"}}, ""},
        {{{"command", "copy"}, {"src", "/etc/hostname"}, {"dst", "host.txt"}}, outsideMessage},
        {{{"command", "copy"}, {"src", "..\\engine\\loose.txt"}, {"dst", "y.txt"}}, outsideMessage},
        {{{"command", "delete"}, {"target", "../outside.txt"}}, outsideMessage},
        {{{"command", "delete"}, {"target", m_saveDirectory + "/old.dat"}}, ""},
        {{{"command", "delete"}, {"target", "never-there.txt"}}, ""},
        {{{"command", "move"}, {"src", "loose.txt"}, {"dst", "moved.txt"}}, ""},
    };
    for (const Case& c : cases) {
        m_log.clear();
        Tag("file", c.params);
        // Labels each failure with the command and its destination.
        const std::string what = c.params.at("command") + " " + (c.params.count("dst") ? c.params.at("dst") : "");
        if (c.message.empty()) {
            EXPECT_TRUE(m_log.empty()) << what << ": " << LogText();
        } else {
            // A refused command writes exactly one line, its message.
            EXPECT_EQ(m_log, std::vector<std::string>{"main.iet(0): " + c.message}) << what;
        }
    }
    // Compared with == so that a failure does not print three megabytes.
    EXPECT_TRUE(Read("copies/big.bin") == big);
    EXPECT_EQ(Read("save/sub/loose.txt"), "loose");
    EXPECT_TRUE(Exists("empty-copy.txt"));
    EXPECT_EQ(Read("empty-copy.txt"), "");
    EXPECT_FALSE(Exists("save/old.dat"));
    // The move case logged nothing, and moved.txt is not there afterwards.
    EXPECT_FALSE(Exists("moved.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "escaped.txt"));
    EXPECT_FALSE(Exists("host.txt"));
    EXPECT_FALSE(Exists("dir/x.txt"));
    EXPECT_EQ(Read("dir/kept.txt"), "kept");
    EXPECT_EQ(Read("dir/new/deeper.txt"), "loose");
}

TEST_F(SystemTagsTest, AFileTagWritesAndRemovesThroughTheFolderItsCheckOpened)
{
    const TempDir outside("file-tag-outside");
    outside.Write("x.txt", "the other file");
    Start("[stop]\n");
    Write("sub/x.txt", "old");
    Write("save/sub/x.txt", "old");
    struct Case {
        std::string name;
        std::string folder; // the folder it lies in, inside the game folder
    };
    const Case written[] = {{"sub/x.txt", "sub"}, {m_saveDirectory + "/sub/x.txt", "save/sub"}};
    for (const Case& c : written) {
        SCOPED_TRACE(c.name);
        platform::FilePlace place;
        // Resolves the name and opens the folder that holds it; the returned place keeps that
        // folder.
        ASSERT_EQ(PlaceForFileTag(c.name, false, place), platform::FOLDER_OPENED);
        // The folder moves away and a link to the outside takes its place after the check.
        std::filesystem::rename(m_game->PathOf(c.folder), m_game->PathOf(c.folder + "-moved"));
        std::filesystem::create_directory_symlink(outside.Path(), m_game->PathOf(c.folder));
        EXPECT_FALSE(platform::WriteFileAtomically(place, {"new"}));
        // The write lands in the folder the check opened, now under its new name, and not in the
        // linked one.
        EXPECT_EQ(Read(c.folder + "-moved/x.txt"), "new");
        EXPECT_FALSE(platform::RemoveFileAt(place));
        EXPECT_FALSE(Exists(c.folder + "-moved/x.txt"));
        // Resolving the name again goes through the link and is refused.
        EXPECT_EQ(PlaceForFileTag(c.name, false, place), platform::FOLDER_REFUSED) << "now through a link";
    }
    EXPECT_EQ(outside.Read("x.txt"), "the other file");
}

// Where the saves share the game folder, a file there that is no save may be one of the game's: a
// save never replaces it. A folder of the saves' own holds none of the game's files: such a file is
// set aside under a name of its own and the save written.
TEST_F(SystemTagsTest, SavesReplaceOnlySaveFilesOfTheirKind)
{
    const std::string refused = "セーブデータではないファイルには上書きできません file:";
    const std::string setAside = "セーブデータではないファイルを別の名前で残しました file:";
    for (const bool ownFolder : {false, true}) {
        SCOPED_TRACE(ownFolder ? "the saves in a folder of their own" : "the saves in the game folder");
        // Dropping the engine lets Start boot a new one that reads the SaveDataPath set next.
        m_engine.reset();
        m_log.clear();
        const std::string folder = ownFolder ? "save/" : "";
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", ownFolder ? m_saveDirectory : m_directory);
        // Clears files and set-aside copies left by the previous round.
        for (const char* leaf : {"notes.txt", "autosave.dat", "empty.dat", "slot1.dat"}) {
            std::filesystem::remove(m_game->PathOf(folder + leaf));
            std::filesystem::remove(m_game->PathOf(folder + leaf + ".unknown"));
        }
        Write(folder + "notes.txt", "the player's notes");
        Write(folder + "autosave.dat", "not a save");
        // An empty file is no one's save: a save takes its place.
        Write(folder + "empty.dat", "");
        // allow=2 makes [stop] write autosave.dat. slot1.dat is saved twice to show a save
        // replaces a save of its own kind.
        Start("[autosave allow=2]\n[save file=notes.txt]\n[save file=slot1.dat]\n[save file=slot1.dat]\n"
              "[save file=empty.dat]\n[stop]\n");
        InputFrame();
        EXPECT_EQ(Read(folder + "slot1.dat").substr(0, 4), "BOWS");
        EXPECT_EQ(Read(folder + "empty.dat").substr(0, 4), "BOWS");
        if (ownFolder) {
            EXPECT_EQ(Read("save/notes.txt").substr(0, 4), "BOWS");
            EXPECT_EQ(Read("save/autosave.dat").substr(0, 4), "BOWS") << "the automatic save at [stop]";
            // In the saves' own folder the file that was there is kept under its name plus
            // .unknown.
            EXPECT_EQ(Read("save/notes.txt.unknown"), "the player's notes");
            EXPECT_EQ(Read("save/autosave.dat.unknown"), "not a save");
            EXPECT_TRUE(LogLinesWith(refused).empty()) << LogText();
        } else {
            EXPECT_EQ(Read("notes.txt"), "the player's notes");
            EXPECT_EQ(Read("autosave.dat"), "not a save") << "the automatic save at [stop]";
            // In the game folder each non-save is refused with one line: notes.txt from [save],
            // autosave.dat from [stop].
            EXPECT_EQ(LogLinesWith(refused),
                      (std::vector<std::string>{refused + "notes.txt", refused + "autosave.dat"}));
            EXPECT_TRUE(LogLinesWith(setAside).empty()) << LogText();
        }
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    }
}

TEST_F(SystemTagsTest, ACopyReplacesALinkInTheDestinationsPlaceAndNeverEmptiesItsOwnSource)
{
    const TempDir outside("copy-outside");
    // Larger than what the reader's buffer takes in at the open.
    const std::string loose(100000, 'l');
    const std::string mixed(100000, 'm');
    Write("loose.txt", loose);
    Write("Mixed.txt", mixed);
    Start("[stop]\n");
    // A link to nowhere yet: followed, it would make the file outside the game folder.
    std::filesystem::create_symlink(outside.PathOf("planted.txt"), m_game->PathOf("dangling.txt"));
    const struct {
        std::string src;
        std::string dst;
        std::string file; // the file that holds the copy
        std::string bytes;
    } cases[] = {
        {"loose.txt", "dangling.txt", "dangling.txt", loose},
        {"loose.txt", "loose.txt", "loose.txt", loose},
        {"Mixed.txt", "MIXED.TXT", "Mixed.txt", mixed},
        {"mixed.txt", m_directory + "/Mixed.txt", "Mixed.txt", mixed},
    };
    for (const auto& c : cases) {
        m_log.clear();
        Tag("file", {{"command", "copy"}, {"src", c.src}, {"dst", c.dst}});
        EXPECT_TRUE(m_log.empty()) << c.dst << ": " << LogText();
        EXPECT_TRUE(Read(c.file) == c.bytes) << c.src << " to " << c.dst;
    }
    EXPECT_FALSE(std::filesystem::is_symlink(m_game->PathOf("dangling.txt")));
    EXPECT_FALSE(outside.Exists("planted.txt"));
    EXPECT_FALSE(Exists("MIXED.TXT"));
}

TEST_F(SystemTagsTest, SavesScreenshotsAndDownloadsNeverWriteThroughALinkOutOfTheSaveFolder)
{
    const TempDir outside("save-outside");
    // A slot body that starts with the same four letters as the saves written here.
    std::string slot = "BOW";
    slot += 'S';
    slot += std::string("\xE8\x03\0\0", 4);
    TestHttpServer server([&slot](const TestHttpServer::Request& request) {
        // The info request gets OK and a number; every other request gets the slot body.
        if (request.target.find("mode=info") != std::string::npos) {
            return TestHttpServer::Respond(200, "OK,2000000000");
        }
        return TestHttpServer::Respond(200, slot);
    });
    Start("[stop]\n");
    GiveServersRealTime();
    // save/out leads outside the game folder, while save/in is a real folder.
    std::filesystem::create_directory_symlink(outside.Path(), m_game->PathOf("save/out"));
    std::filesystem::create_directory(m_game->PathOf("save/in"));
    InputFrame();
    Tag("takess", {});
    for (const std::string folder : {"in", "out"}) {
        SCOPED_TRACE(folder);
        Tag("save", {{"file", folder + "/slot.dat"}});
        Tag("save", {{"file", folder + "/new/slot.dat"}});
        Tag("savess", {{"file", folder + "/shot"}, {"width", "8"}, {"height", "6"}});
        Tag("unison",
            {{"server", server.Url("/save")},
             {"appname", "game"},
             {"id", "me"},
             {"pass", "p"},
             {"file", folder + "\\down.dat"}});
    }
    // Each kind of write reached the real folder and nothing went through the link.
    for (const char* name : {"slot.dat", "new/slot.dat", "shot.png", "down.dat"}) {
        EXPECT_TRUE(Exists(std::string("save/in/") + name)) << name << ": written where no link leads out";
        EXPECT_FALSE(outside.Exists(name)) << name;
    }
    // The download holds the body the server sent.
    EXPECT_EQ(Read("save/in/down.dat"), slot);
    EXPECT_FALSE(outside.Exists("new"));
}

TEST_F(SystemTagsTest, AnEntryCutShortInItsPackIsNotCopiedAndTheGameGoesOn)
{
    const std::string pack = BuildPack(PackFormat::Pf2, {{"cut.bin", std::string(5000, 'c')}});
    // Both cuts fall inside the 5000-byte entry's data: 1000 bytes short and 4999 bytes short.
    for (const size_t keep : {pack.size() - 1000, pack.size() - 4999}) {
        Write("root.pfs", pack.substr(0, keep));
        // clear_cache runs first, so each round reads the newly cut pack instead of the one
        // before.
        Start("[file command=clear_cache]\n[file command=copy src=cut.bin dst=copy.bin]\n[debugprint data=goes-on]\n"
              "[stop]\n");
        InputFrame();
        EXPECT_EQ(LogLinesWith("main.iet(2)"), std::vector<std::string>{"main.iet(2): ファイルが見つかりません。"})
            << keep;
        EXPECT_FALSE(Exists("copy.bin"));
        EXPECT_EQ(LogLinesWith("goes-on").size(), 1u);
        m_log.clear();
    }
}

TEST_F(SystemTagsTest, ClearCacheSeesANewPack)
{
    Write("root.pfs", BuildPack(PackFormat::Pf2, {{"a.txt", "first"}}));
    Start("[stop]\n");
    // This copy reads the first pack; without clear_cache the second copy would not see the new
    // one.
    Tag("file", {{"command", "copy"}, {"src", "a.txt"}, {"dst", "one.txt"}});
    Write("root.pfs", BuildPack(PackFormat::Pf2, {{"a.txt", "second"}}));
    Tag("file", {{"command", "clear_cache"}});
    Tag("file", {{"command", "copy"}, {"src", "a.txt"}, {"dst", "two.txt"}});
    EXPECT_EQ(Read("one.txt"), "first");
    EXPECT_EQ(Read("two.txt"), "second");
}

} // namespace
} // namespace vordane::test
