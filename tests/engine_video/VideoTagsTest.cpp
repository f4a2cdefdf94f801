// [video]: a full-screen video played headless to its end or skipped as its skip mode allows,
// with the engine waiting meanwhile, and MJA movies played in layers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/video/CVideo.h"
#include "classes/native/window/CWindow.h"
#include "platform/media/MediaLibrary.h"
#include "platform/window/Window.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/image/ImageWriters.h"
#include "tests/support/EngineTest.h"
#include "tests/support/PackWriter.h"
#include "tests/support/Surfaces.h"
#include "tests/video_fixtures/Fixtures.h"
#include "tests/video_fixtures/ManualSound.h"

namespace vordane::test {
namespace {

// The game window as the engine sees it: the video's notices are its messages.
class GameWindow : public CWindow {
public:
    explicit GameWindow(platform::HWND hwnd) : m_hwnd(hwnd) { platform::SetProp(hwnd, "core", this); }
    ~GameWindow() override { platform::RemoveProp(m_hwnd, "core"); }
    platform::HWND GetHwnd() const override { return m_hwnd; }

private:
    platform::HWND m_hwnd;
};

// An engine over a software screen of 640 x 480, in a real (offscreen) window that takes the
// player's keys and the video's notices. Each step mixes the sound of its milliseconds by hand,
// takes the window's messages and runs one frame, drawn.
class VideoTagsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        static bool registered = false;
        if (!registered) {
            platform::WNDCLASS windowClass{};
            windowClass.lpfnWndProc = &CWindow::WindowProc;
            windowClass.lpszClassName = "VideoTagsTest";
            ASSERT_FALSE(platform::RegisterClass(windowClass));
            registered = true;
        }
        m_hwnd = platform::CreateWindow("VideoTagsTest", "", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 640,
                                        480, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        m_window = std::make_unique<GameWindow>(m_hwnd);
        m_input = CInput::CreateInstance(m_hwnd);
        Write("colours.avi", ReadFile(VideoPath("colours.avi")));
        Pump();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        CInput::ReleaseInstance();
        m_window.reset();
        platform::DestroyWindow(m_hwnd);
    }

    void Start(const std::string& scenario)
    {
        m_engine.reset();
        Write("main.iet", scenario);
        auto stage = std::make_shared<CStage>(m_window.get(), CStage::RendererList{MakeEntry(m_screen, true)});
        m_engine = std::make_unique<CVordane>(m_window.get(), stage);
        m_engine->SetLogOutput([this](const std::string& line) {
            m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
        });
        ASSERT_FALSE(m_engine->Boot());
        m_engine->GetVariables()->SetInt("s.clickskip", 0);
        Step();
    }
    void Pump()
    {
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }
    void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
        event.key.keysym.scancode = scancode;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    // How the main loop ends a frame: drawn, left undrawn while skipping (deferred), or not
    // drawn at all because it is late.
    enum class Ending { DRAWN, DEFERRED, LATE };
    // 16 ms of sound, the window's messages, the input, a frame and its ending (chosen once the
    // frame has run); the left side of the sound mixed.
    std::vector<int16_t> Step(const std::function<Ending()>& ending = [] { return Ending::DRAWN; })
    {
        const std::vector<int16_t> sound = m_sound.Pull(16);
        Pump();
        m_input->Update(m_now + 16);
        Frame(m_now + 16);
        const Ending end = ending();
        if (end == Ending::DRAWN)
            m_engine->Draw();
        else if (end == Ending::DEFERRED)
            Stage().DeferRender();
        return sound;
    }
    bool Playing() { return Stage().m_video->IsPlaying(); }
    bool Waiting() { return m_engine->GetStatus() == CVordane::STATUS_VIDEO; }
    bool WentOn() { return !LogLinesWith("after").empty(); }
    int ClickSkip() { return m_engine->GetVariables()->GetInt("s.clickskip"); }

    platform::HWND m_hwnd = nullptr;
    std::unique_ptr<GameWindow> m_window;
    CInput* m_input = nullptr;
    ManualSound m_sound;
};

TEST_F(VideoTagsTest, PlaysToItsEndAloneOnTheScreenWithItsSoundThenTheScriptGoesOn)
{
    WritePng("bg.png", *SolidSurface(640, 480, 0xFFFFFFFFu));
    Start("[lyc id=bg file=bg.png]\n[flip]\n[video file=colours.avi]\n[macrodel file=after]\n[stop]\n");
    const std::vector<uint32_t> colours = ColoursVideo().colours;
    // 16 : 9 in 640 x 480: 640 / 1.7777778 = 359.99999, so 359 rows from row 60.
    const CVideo::SPlacement place = Stage().m_video->GetPlacement();
    EXPECT_EQ(place.top, 60);
    EXPECT_EQ(place.height, 359);

    std::vector<int> shown;
    int peak = 0;
    int frames = 0;
    for (; frames < 100 && Playing(); ++frames) {
        ASSERT_TRUE(Waiting());
        ASSERT_FALSE(WentOn());
        for (const int16_t sample : Step())
            peak = std::max(peak, std::abs(int(sample)));
        const int colour = NearestColour(m_screen->Rgb(320, 240), colours);
        if (Playing() && (shown.empty() || shown.back() != colour))
            shown.push_back(colour);
        if (Playing()) {
            // Nothing of the layer tree: black bars around the picture.
            EXPECT_EQ(m_screen->Rgb(320, 20), 0u) << frames;
            EXPECT_EQ(m_screen->Rgb(320, 460), 0u) << frames;
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_NEAR(frames * 16, 600, 3 * 16);
    EXPECT_NEAR(peak, ColoursVideo().amplitude, 200);
    // The wait sees the end at the next frame and the script goes on; the layer tree is back.
    Step();
    EXPECT_TRUE(WentOn()) << LogText();
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_EQ(ClickSkip(), 0);
    EXPECT_EQ(m_screen->Rgb(320, 20), 0xFEFEFEu);
    // A video is never recorded for a save.
    EXPECT_TRUE(m_engine->GetSaveData()->GetLayerRecords().count("") == 0);
}

// A screenshot taken as the script goes on after a video holds the video's last picture, however
// the main loop ended the frames: each drawn; while skipping, one drawn a display period and the
// others deferred; or the frame in which the video ended late (closing a video takes a while).
TEST_F(VideoTagsTest, AScreenshotRightAfterTheVideoHoldsItsLastPicture)
{
    const std::vector<uint32_t> colours = ColoursVideo().colours;
    const struct {
        const char* loop;
        bool skipping;
        std::function<Ending(int frame, bool playing)> ending;
    } cases[] = {
        {"every frame drawn", false, [](int, bool) { return Ending::DRAWN; }},
        {"skipping", true, [](int frame, bool) { return frame % 3 == 0 ? Ending::DRAWN : Ending::DEFERRED; }},
        {"the last frame late", false, [](int, bool playing) { return playing ? Ending::DRAWN : Ending::LATE; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        m_log.clear();
        Start("[lyc id=bg width=640 height=480 color=0000FF]\n[flip]\n[video file=colours.avi skip=0]\n[takess]\n"
              "[macrodel file=after]\n[stop]\n");
        if (c.skipping) {
            EngineTestAccess::SkipUnreadAllowed(*m_engine) = true;
            m_engine->SetCommandSkip(true, true);
        }
        for (int frame = 0; frame < 100 && !WentOn(); ++frame)
            Step([&] { return c.ending(frame, Playing()); });
        ASSERT_TRUE(WentOn()) << LogText();
        ASSERT_EQ(640, Stage().m_capturedScreen->GetWidth());
        EXPECT_EQ(5, NearestColour(PixelRgb(*Stage().m_capturedScreen, 320, 240), colours))
            << std::hex << PixelRgb(*Stage().m_capturedScreen, 320, 240);
        // The next frame drawn gives the screen back to the layers.
        Step();
        EXPECT_EQ(0x0000FFu, m_screen->Rgb(320, 240));
        m_engine.reset();
    }
}

// A loaded game never plays a full-screen video again: not when the replay meets one, and not
// from a slot that recorded one (from any path) among a layer's tags, though the slot may keep it.
TEST_F(VideoTagsTest, AFullScreenVideoIsNeverReplayed)
{
    Start("[stop]\n");
    Tag("video", {{"file", "colours.avi"}}, true);
    Step();
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(Waiting());

    m_engine->GetSaveData()->GetLayerRecords()["bg"] = {CScriptBlock("video", "file", m_directory + "/colours.avi", 3)};
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    Start("[stop]\n");
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1"));
    Step();
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(Waiting());
}

TEST_F(VideoTagsTest, TheSkipModeSaysWhatEndsTheVideo)
{
    const struct {
        const char* skip;       // the attribute, null when absent
        SDL_Scancode key;       // Enter: decide; Escape: right click; Ctrl: control skip
        bool held;              // the key stays down (control skip)
        bool ends;
    } cases[] = {
        {"0", SDL_SCANCODE_RETURN, false, false},
        {"0", SDL_SCANCODE_ESCAPE, false, false},
        {"0", SDL_SCANCODE_LCTRL, true, false},
        {nullptr, SDL_SCANCODE_RETURN, false, true},
        {"1", SDL_SCANCODE_RETURN, false, true},
        {"1", SDL_SCANCODE_LCTRL, true, true},
        {"1", SDL_SCANCODE_ESCAPE, false, false},
        {"2", SDL_SCANCODE_RETURN, false, false},
        {"2", SDL_SCANCODE_ESCAPE, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "skip=" << (c.skip ? c.skip : "(none)") << " key " << int(c.key));
        m_log.clear();
        Start(std::string("[video file=colours.avi") + (c.skip ? std::string(" skip=") + c.skip : "") +
              "]\n[macrodel file=after]\n[stop]\n");
        Step();
        ASSERT_TRUE(Playing());
        Key(c.key, true);
        Step();
        if (!c.held)
            Key(c.key, false);
        Step();
        Key(c.key, false);
        Step();
        EXPECT_EQ(Playing(), !c.ends);
        EXPECT_EQ(Waiting(), !c.ends);
        EXPECT_EQ(WentOn(), c.ends);
        EXPECT_EQ(ClickSkip(), c.ends ? 1 : 0);
        m_engine.reset();
    }
}

TEST_F(VideoTagsTest, AVideoThatCannotPlayEndsTheWaitOnTheNextFrame)
{
    Write("broken.avi", std::string(5000, '\x33'));
    const std::string colours = ReadFile(VideoPath("colours.avi"));
    Write("cut.avi", colours.substr(0, 120));
    Write("nocodec.avi", WithoutDecoders(colours));
    // Opens, then fails on reading its pictures: the failure closes it as the end would.
    Write("half.avi", colours.substr(0, colours.size() / 2));
    // A machine without FFmpeg's libraries: the media layer is pointed at a name that does not exist.
    std::vector<std::string> withoutLibraries = platform::GetMediaLibraryNames();
    withoutLibraries[platform::MEDIA_LIBRARY_AVCODEC] = "libvordane-no-such-library.so.1";
    struct RestoreNames {
        ~RestoreNames() { platform::SetMediaLibraryNames({}); }
    } restore;
    const struct {
        const char* tag;
        bool opens;
        bool librariesMissing;
        const char* logged; // the name of a file reported missing; null for none
    } cases[] = {
        {"[video file=none.avi skip=0]", false, false, "none.avi"},
        {"[video file=broken.avi skip=0]", false, false, nullptr},
        {"[video file=cut.avi skip=0]", false, false, nullptr},
        {"[video file=nocodec.avi skip=0]", false, false, nullptr},
        {"[video skip=0]", false, false, ""},
        {"[video file=half.avi skip=0]", true, false, nullptr},
        {"[video file=colours.avi skip=0]", false, true, nullptr},
    };
    for (const auto& c : cases) {
        const std::string tag = c.tag;
        SCOPED_TRACE(tag + (c.librariesMissing ? " without FFmpeg" : ""));
        platform::SetMediaLibraryNames(c.librariesMissing ? withoutLibraries : std::vector<std::string>());
        m_log.clear();
        Start(tag + "\n[macrodel file=after]\n[stop]\n");
        EXPECT_TRUE(Waiting());
        EXPECT_EQ(Playing(), c.opens);
        // The next frame leaves the wait; the script goes on from the frame after.
        Step();
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_RUN);
        Step();
        EXPECT_TRUE(WentOn()) << LogText();
        // A missing file is the author's to mend and is reported; a file that is there but does
        // not play is not: the player's machine may lack FFmpeg.
        const std::vector<std::string> reported = {std::string("main.iet(1): [video file=\"") +
                                                   (c.logged ? c.logged : "") +
                                                   "\"] 指定されたファイルは見つかりません。"};
        EXPECT_EQ(LogLinesWith("。"), c.logged ? reported : std::vector<std::string>{}) << LogText();
        m_engine.reset();
    }
}

// A full-screen video is read from a loose file alone: one that is only in a pack is missing, and
// the log says so with the script's file and line as for a movie in a layer. The loose one plays.
TEST_F(VideoTagsTest, AVideoOnlyInAPackIsReportedWhileALooseOnePlays)
{
    const std::string colours = ReadFile(VideoPath("colours.avi"));
    Write("root.pfs", BuildPack(PackFormat::Pf2, {{"movie\\packed.avi", colours}, {"packed.avi", colours}}));
    const struct {
        const char* file;
        bool plays;
    } cases[] = {
        {"colours.avi", true},
        {"movie/packed.avi", false},
        {"packed.avi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_log.clear();
        Start(std::string("\n[video file=") + c.file + " skip=0]\n[macrodel file=after]\n[stop]\n");
        EXPECT_EQ(Playing(), c.plays);
        const std::vector<std::string> reported = {std::string("main.iet(2): [video file=\"") + c.file +
                                                   "\"] 指定されたファイルは見つかりません。"};
        EXPECT_EQ(LogLinesWith("。"), c.plays ? std::vector<std::string>{} : reported) << LogText();
        m_engine.reset();
    }
}

// MJA movies in layers: no window needed.
class VideoLayerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::vector<SMjaFrame> frames;
        for (const uint8_t red : {60, 120, 180})
            frames.push_back({SolidJpeg(16, 8, red, 0, 0), {}});
        const std::vector<uint8_t> mja = WriteMja(10, false, frames);
        Write("movie/fire.mja", std::string(mja.begin(), mja.end()));
        Write("movie/bad.mja", "MJA\x01 not a movie");
        MakeEngine(true);
    }
    void Run(const std::string& scenario)
    {
        Write("main.iet", scenario);
        ASSERT_FALSE(Boot());
        Frame();
    }
    std::shared_ptr<CVordaneLayer> Node(const std::string& id)
    {
        return std::dynamic_pointer_cast<CVordaneLayer>(Stage().m_rootLayer->FindChild(id));
    }
    // Which of the movie's frames (red 60, 120, 180) the middle of a layer at (100, 100) shows.
    int ShownFrame()
    {
        m_engine->Draw();
        return int(((m_screen->Rgb(108, 104) >> 16) + 30) / 60) - 1;
    }
};

TEST_F(VideoLayerTest, AMovieFileFoundWithItsExtensionPlaysInALayer)
{
    Run("[lyc id=fx.anim color=0000FF width=4 height=4]\n"
        "[video id=fx.anim file=movie/fire loop=1]\n"
        "[lyprop id=fx.anim left=100 top=100]\n"
        "[flip]\n[stop]\n");
    const std::shared_ptr<CVordaneLayer> node = Node("fx.anim");
    ASSERT_TRUE(node) << LogText();
    EXPECT_TRUE(node->IsPlaying());
    EXPECT_EQ(node->GetWidth(), 16);
    EXPECT_EQ(node->GetAnchorX(), 8);
    EXPECT_EQ(node->GetAnchorY(), 4);
    // The frames follow the clock and start over.
    std::vector<int> shown;
    for (int i = 0; i < 16; ++i) {
        m_clock->Advance(50);
        const int frame = ShownFrame();
        if (shown.empty() || shown.back() != frame)
            shown.push_back(frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_TRUE(node->IsPlaying());
    // Its record rebuilds it: this block alone (the [lyprop] after it is kept apart).
    const auto& records = m_engine->GetSaveData()->GetLayerRecords().at("fx.anim");
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].GetTagName(), "video");
    EXPECT_EQ(records[0].GetParams().at("file"), "movie/fire");
    EXPECT_TRUE(LogLinesWith("。").empty()) << LogText();
}

TEST_F(VideoLayerTest, AMovieThatIsNotLoopedEndsTheWaitForIt)
{
    Run("[video id=fx file=movie/fire.mja]\n[flip]\n[wait video=fx]\n[macrodel file=after]\n[stop]\n");
    for (int i = 0; i < 10 && LogLinesWith("after").empty(); ++i) {
        m_engine->Draw();
        Frame(m_now + 100);
    }
    EXPECT_FALSE(Node("fx")->IsPlaying());
    EXPECT_EQ(LogLinesWith("after").size(), 1u) << LogText();
}

TEST_F(VideoLayerTest, MissingAndBrokenMoviesAreReportedAndLeaveTheLayerAlone)
{
    Run("[lyc id=fx color=00FF00 width=4 height=4]\n"
        "[video id=fx file=movie/none]\n"
        "[video id=fx file=movie/bad]\n"
        "[stop]\n");
    const std::vector<std::string> expected = {
        "main.iet(2): [video file=\"movie/none\"] 指定されたファイルは見つかりません。",
        "main.iet(3): [video file=\"movie/bad\"] 指定されたファイルは非対応形式です。",
    };
    EXPECT_EQ(LogLinesWith("。"), expected) << LogText();
    ASSERT_TRUE(Node("fx"));
    EXPECT_FALSE(Node("fx")->IsPlaying());
    EXPECT_EQ(m_engine->GetSaveData()->GetLayerRecords().at("fx")[0].GetTagName(), "lyc");
}

TEST_F(VideoLayerTest, ReplayingRebuildsTheMovieWithoutRecordingIt)
{
    Run("[stop]\n");
    Tag("video", {{"id", "fx"}, {"file", "movie/fire"}, {"loop", "1"}}, true);
    ASSERT_TRUE(Node("fx"));
    EXPECT_TRUE(Node("fx")->IsPlaying());
    EXPECT_EQ(m_engine->GetSaveData()->GetLayerRecords().count("fx"), 0u);
}

} // namespace
} // namespace vordane::test
