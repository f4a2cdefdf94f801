// The media layer on videos of our own making: what opens and what is refused, pictures that
// follow the sound's play cursor (the mixer pulled by hand) or the millisecond clock, the end
// reported once every stream has finished, and damaged files that end without harm.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/media/MediaGraph.h"
#include "platform/media/MediaLibrary.h"
#include "platform/os/Path.h"
#include "tests/support/GameFolder.h"
#include "tests/support/KnownGuestFiles.h"
#include "tests/support/TempDir.h"
#include "tests/video_fixtures/Fixtures.h"
#include "tests/video_fixtures/ManualSound.h"

namespace vordane::platform {
namespace {

constexpr uint32_t kRate = 8000;

// The fixture's bytes are read whole so that tests can write them under any name, or cut and spoil
// them first.
std::string FixtureBytes(const std::string& name) { return test::ReadFile(test::VideoPath(name)); }

// Each test gets a game folder named "media" holding three fixture videos, a sound device mixed by
// hand, and no graph until Open makes one. Tests drive playback by pulling sound from m_sound and
// calling Update, then read pictures and events back from m_graph.
class MediaGraphTest : public ::testing::Test {
protected:
    // All three fixtures are written under their own names, which is what Open looks them up by.
    void SetUp() override
    {
        m_game.Write("colours.avi", FixtureBytes("colours.avi"));
        m_game.Write("silent.mkv", FixtureBytes("silent.mkv"));
        m_game.Write("tone.mkv", FixtureBytes("tone.mkv"));
    }
    // The graph is released here, before any member of the fixture is destroyed.
    void TearDown() override { m_graph.reset(); }

    // The sound device mixed by hand at kRate, or one that cannot be opened.
    void SimulateDevice(bool fails)
    {
        // The graph goes before the device, so no graph is left standing while the device it was
        // opened with is replaced.
        m_graph.reset();
        m_sound.reset();
        m_sound = std::make_unique<test::ManualSound>(kRate, fails);
    }
    std::vector<int16_t> Pull(uint32_t ms) { return m_sound->Pull(ms); }
    // A graph takes one file only (RenderFile on it again is refused), so every Open makes a new
    // graph and drops the one before.
    MediaResult Open(const std::string& name)
    {
        m_graph = std::make_unique<MediaGraph>();
        return m_graph->RenderFile(name);
    }
    // The colour at the centre of the picture due, converted at 32 x 18; -2 without a picture.
    int Shown(const std::vector<uint32_t>& colours)
    {
        // 32 by 18 pixels of 4 bytes each, with 32 * 4 = 128 bytes to a row; a nonzero result from
        // CopyPicture means no picture could be copied.
        std::vector<uint8_t> pixels(32 * 18 * 4);
        if (m_graph->CopyPicture(pixels.data(), 32 * 4, 32, 18))
            return -2;
        // The centre pixel sits at row 9, column 16: byte (9 * 32 + 16) * 4 = 1216. Its bytes are
        // read as blue, green, red, then alpha, which must be opaque. The three colour bytes are
        // packed as 0xRRGGBB before the nearest colour in the list is chosen.
        const uint8_t* p = &pixels[(9 * 32 + 16) * 4];
        EXPECT_EQ(p[3], 255);
        return test::NearestColour(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], colours);
    }
    int32_t NextEvent()
    {
        int32_t code = 0;
        // A failing GetEvent means no event is waiting, and it reads as 0, so the playback loops
        // can run until they see a nonzero code.
        return MediaFailed(m_graph->GetEvent(&code)) ? 0 : code;
    }

    test::GameFolder m_game{"media"};
    // The device is built at construction time with kRate and does not fail; SimulateDevice
    // replaces it when a test needs otherwise.
    std::unique_ptr<test::ManualSound> m_sound = std::make_unique<test::ManualSound>(kRate);
    std::unique_ptr<MediaGraph> m_graph;
};

TEST_F(MediaGraphTest, OpensThePictureAndTheSoundItFinds)
{
    // tone.mkv has no picture, so its aspect ratio is refused and x and y keep their zeros.
    const struct {
        const char* name;
        MediaResult opened;
        MediaResult aspect;
        int32_t x;
        int32_t y;
        bool sound;
    } cases[] = {
        {"colours.avi", MEDIA_OK, MEDIA_OK, 16, 9, true},
        // 120 x 90 stored, pixels 4 : 3 wide: shown 16 : 9.
        {"silent.mkv", MEDIA_OK, MEDIA_OK, 16, 9, false},
        {"tone.mkv", MEDIA_OK, MEDIAERR_INVALIDCALL, 0, 0, true},
        // A script name: letter case forgiven.
        {"COLOURS.AVI", MEDIA_OK, MEDIA_OK, 16, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Open(c.name), c.opened);
        int32_t x = 0;
        int32_t y = 0;
        EXPECT_EQ(m_graph->GetPreferredAspectRatio(&x, &y), c.aspect);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m_graph->HasSound(), c.sound);
        EXPECT_EQ(m_graph->RenderFile(c.name), MEDIAERR_INVALIDCALL) << "one file per graph";
    }
}

// A video a guest made is none of the game's: it is missing, as if it were not there.
TEST_F(MediaGraphTest, AVideoAGuestMadeIsMissing)
{
    // The guest's file holds the very bytes of colours.avi, so only its listing as a guest's file
    // can make it missing, in either letter case.
    m_game.Write("made.avi", FixtureBytes("colours.avi"));
    const test::KnownGuestFiles guests({"made.avi"});
    EXPECT_EQ(Open("made.avi"), MEDIAERR_FILENOTFOUND);
    EXPECT_EQ(Open("MADE.AVI"), MEDIAERR_FILENOTFOUND);
    // The game's own file still opens, which shows the refusal is made by name and not by content.
    EXPECT_EQ(Open("colours.avi"), MEDIA_OK);
}

TEST_F(MediaGraphTest, ANameInTheGamesCharsetIsFoundOnDisk)
{
    // "動画\オープニング.avi" in Shift_JIS; on disk the name is UTF-8 with "/".
    m_game.Write("\xe5\x8b\x95\xe7\x94\xbb/\xe3\x82\xaa\xe3\x83\xbc\xe3\x83\x97\xe3\x83\x8b\xe3\x83\xb3\xe3\x82\xb0.avi",
                 FixtureBytes("colours.avi"));
    SetFileNameCharsetKind(0);
    EXPECT_EQ(Open("\x93\xae\x89\xe6\\\x83\x49\x81\x5b\x83\x76\x83\x6a\x83\x93\x83\x4f.avi"), MEDIA_OK);
}

TEST_F(MediaGraphTest, RefusesWhatIsNoVideoFileWithoutReachingTheNetwork)
{
    // A listener that would see any attempt to fetch a name over the network.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::string colours = FixtureBytes("colours.avi");
    // The file is 4096 copies of one byte: no container's signature.
    m_game.Write("random.avi", std::string(4096, '\x5a'));
    m_game.Write("empty.avi", "");
    m_game.Write("nocodec.avi", test::WithoutDecoders(colours));
    // Writing a file inside "folder.avi" makes "folder.avi" itself a folder.
    m_game.Write("folder.avi/inside", "x");
    m_game.Write("list.ffconcat", "ffconcat version 1.0\nfile 'colours.avi'\n");
    m_game.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://" + server +
                                  "/a.ts\n#EXTINF:1,\ncolours.avi\n#EXT-X-ENDLIST\n");
    // The length 44 is given because the header holds zero bytes, and a C string would end at the
    // first of them.
    m_game.Write("sound.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                                          "\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00"
                                          "data\x00\x00\x00\x00",
                                          44));
    ASSERT_EQ(mkfifo(m_game.PathOf("pipe.avi").c_str(), 0600), 0);
    const struct {
        std::string name;
        MediaResult result;
    } cases[] = {
        {"none.avi", MEDIAERR_FILENOTFOUND},
        {"", MEDIAERR_FILENOTFOUND},
        {"folder.avi", MEDIAERR_FILENOTFOUND},
        // Opening a FIFO would wait for a writer for ever.
        {"pipe.avi", MEDIAERR_FILENOTFOUND},
        {"http://" + server + "/colours.avi", MEDIAERR_FILENOTFOUND},
        {"tcp://" + server, MEDIAERR_FILENOTFOUND},
        {"concat:colours.avi|colours.avi", MEDIAERR_FILENOTFOUND},
        {"random.avi", MEDIAERR_UNKNOWNFORMAT},
        {"empty.avi", MEDIAERR_UNKNOWNFORMAT},
        // A container we read, but neither of its streams decodes.
        {"nocodec.avi", MEDIAERR_NOSTREAM},
        // Playlists would open other files and addresses; a plain sound file is no video.
        {"list.ffconcat", MEDIAERR_UNKNOWNFORMAT},
        {"list.m3u8", MEDIAERR_UNKNOWNFORMAT},
        {"sound.wav", MEDIAERR_UNKNOWNFORMAT},
    };
    // Each case also checks that Run is refused on a graph that holds no file. poll with a timeout
    // of 0 only looks at the listener and never waits; a result of 0 means no connection came.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(c.name), c.result);
        EXPECT_EQ(m_graph->Run(), MEDIAERR_INVALIDCALL);
        pollfd waiting{listener, POLLIN, 0};
        EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a connection reached the listener";
    }
    close(listener);
}

TEST_F(MediaGraphTest, WithoutFFmpegsLibrariesEveryVideoIsMissing)
{
    // The destructor puts back the built-in names even when an ASSERT leaves the test early, so no
    // later test runs without the libraries.
    struct RestoreNames {
        ~RestoreNames() { SetMediaLibraryNames({}); }
    } restore;
    const std::vector<std::string> builtIn = GetMediaLibraryNames();
    ASSERT_EQ(builtIn.size(), size_t(MEDIA_LIBRARY_COUNT));
    std::vector<std::vector<std::string>> namings;
    // Each naming replaces exactly one library with a name that cannot load, so every library's
    // absence is tried on its own: MEDIA_LIBRARY_COUNT namings, plus the one below.
    for (size_t i = 0; i < builtIn.size(); ++i) {
        namings.push_back(builtIn);
        namings.back()[i] = "libvordane-no-such-library.so.1";
    }
    // A library that loads but has none of the functions.
    namings.push_back(builtIn);
    namings.back()[MEDIA_LIBRARY_AVFORMAT] = "libm.so.6";
    for (const auto& names : namings) {
        SCOPED_TRACE(testing::PrintToString(names));
        SetMediaLibraryNames(names);
        // A missing library makes the video missing, not an unknown format, and leaves a graph on
        // which Run and the aspect ratio are both refused.
        EXPECT_EQ(Open("colours.avi"), MEDIAERR_FILENOTFOUND);
        EXPECT_EQ(m_graph->Run(), MEDIAERR_INVALIDCALL);
        int32_t x = 0;
        int32_t y = 0;
        EXPECT_EQ(m_graph->GetPreferredAspectRatio(&x, &y), MEDIAERR_INVALIDCALL);
    }
    SetMediaLibraryNames({});
    EXPECT_EQ(Open("colours.avi"), MEDIA_OK);
    EXPECT_EQ(m_graph->Run(), MEDIA_OK);
}

TEST_F(MediaGraphTest, PicturesFollowTheSoundThatIsPlayed)
{
    const test::SVideoSpec spec = test::ColoursVideo();
    ASSERT_EQ(Open("colours.avi"), MEDIA_OK);
    EXPECT_FALSE(m_graph->HasPicture());
    // Before Run there is no picture, so even a small 4 by 4 copy (row pitch 16) is refused.
    EXPECT_EQ(m_graph->CopyPicture(std::vector<uint8_t>(64).data(), 16, 4, 4), MEDIAERR_INVALIDCALL);
    ASSERT_EQ(m_graph->Run(), MEDIA_OK);
    EXPECT_EQ(Shown(spec.colours), 0) << "the first picture is due at once";

    // Without pulling sound the clock stands still, whatever the millisecond clock does.
    for (int i = 0; i < 5; ++i)
        m_graph->Update();
    EXPECT_EQ(m_graph->GetPictureNumber(), 1u);
    EXPECT_EQ(NextEvent(), 0);

    std::vector<int> shown;
    std::vector<int16_t> sound;
    int steps = 0;
    int32_t event = 0;
    // Each step pulls 16 ms of sound, at most 100 steps or 1.6 s, and stops at the first event. A
    // colour is recorded only when it differs from the last one, so a picture held over many steps
    // counts once.
    for (; steps < 100 && event == 0; ++steps) {
        const std::vector<int16_t> left = Pull(16);
        sound.insert(sound.end(), left.begin(), left.end());
        m_graph->Update();
        const int colour = Shown(spec.colours);
        if (shown.empty() || shown.back() != colour)
            shown.push_back(colour);
        event = NextEvent();
    }
    EXPECT_EQ(event, MEDIAEVENT_COMPLETE);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Ended when the 0.6 s of sound had been played, not earlier.
    EXPECT_GE(steps * 16, 600);
    EXPECT_LE(steps * 16, 600 + 2 * 16);
    // The tone reached the mixer sample for sample, then silence.
    const std::vector<int16_t> tone = test::ToneSamples(spec);
    ASSERT_GE(sound.size(), tone.size());
    // The tone must open the pulled sound exactly, and every sample after it must be silence.
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), sound.begin()));
    EXPECT_TRUE(std::all_of(sound.begin() + std::ptrdiff_t(tone.size()), sound.end(), [](int16_t s) { return s == 0; }));

    // The end is reported once, and nothing moves afterwards.
    EXPECT_EQ(NextEvent(), 0);
    const uint32_t last = m_graph->GetPictureNumber();
    Pull(200);
    m_graph->Update();
    EXPECT_EQ(NextEvent(), 0);
    EXPECT_EQ(m_graph->GetPictureNumber(), last);
    const std::vector<int16_t> after = Pull(100);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(MediaGraphTest, WithoutSoundThePicturesFollowTheMillisecondClock)
{
    const struct {
        const char* name;
        bool deviceFails;
        std::vector<uint32_t> colours;
        uint32_t endMs;
    } cases[] = {
        {"silent.mkv", false, test::SilentVideo().colours, 400},
        // A sound track without a device plays nowhere; the pictures go on by themselves.
        {"colours.avi", true, test::ColoursVideo().colours, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SimulateDevice is called for every case, so the "silent.mkv" case also starts from a
        // fresh device and no graph.
        SimulateDevice(c.deviceFails);
        // The virtual clock stands for the millisecond clock until the end of each case, when its
        // destruction puts the previous clock back.
        VirtualClock clock(5000);
        ASSERT_EQ(Open(c.name), MEDIA_OK);
        EXPECT_FALSE(m_graph->HasSound());
        ASSERT_EQ(m_graph->Run(), MEDIA_OK);
        std::vector<int> shown;
        uint32_t ms = 0;
        int32_t event = 0;
        // ms grows by 10 after each step, even the one that sees the event, so it ends at ten
        // times the number of steps: 40 steps for 400.
        for (; ms < 2000 && event == 0; ms += 10) {
            clock.Advance(10);
            m_graph->Update();
            const int colour = Shown(c.colours);
            if (shown.empty() || shown.back() != colour)
                shown.push_back(colour);
            event = NextEvent();
        }
        EXPECT_EQ(event, MEDIAEVENT_COMPLETE);
        EXPECT_EQ(ms, c.endMs);
        std::vector<int> order(c.colours.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        EXPECT_EQ(shown, order);
    }
}

TEST_F(MediaGraphTest, ASoundOnlyFileEndsWhenItsSoundHasPlayed)
{
    ASSERT_EQ(Open("tone.mkv"), MEDIA_OK);
    ASSERT_EQ(m_graph->Run(), MEDIA_OK);
    int steps = 0;
    int peak = 0;
    int32_t event = 0;
    for (; steps < 100 && event == 0; ++steps) {
        for (const int16_t s : Pull(16))
            peak = std::max(peak, std::abs(int(s)));
        m_graph->Update();
        event = NextEvent();
    }
    EXPECT_EQ(event, MEDIAEVENT_COMPLETE);
    EXPECT_FALSE(m_graph->HasPicture());
    // Ended near the tone's 300 ms, within two steps of 16 ms.
    EXPECT_NEAR(steps * 16, 300, 2 * 16);
    // Resampled from 16 kHz stereo: the tone is there at about its level.
    EXPECT_NEAR(peak, test::ToneOnly().amplitude, 1500);
}

TEST_F(MediaGraphTest, StopEndsPlaybackForGood)
{
    ASSERT_EQ(Open("colours.avi"), MEDIA_OK);
    ASSERT_EQ(m_graph->Run(), MEDIA_OK);
    Pull(100);
    m_graph->Update();
    EXPECT_EQ(m_graph->Stop(), MEDIA_OK);
    const uint32_t shown = m_graph->GetPictureNumber();
    // After Stop, 500 ms of pulled sound must be all silence, the picture number must not move, no
    // event may come, and Run is refused.
    std::vector<int16_t> after = Pull(500);
    m_graph->Update();
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(m_graph->GetPictureNumber(), shown);
    EXPECT_EQ(NextEvent(), 0);
    EXPECT_EQ(m_graph->Run(), MEDIAERR_INVALIDCALL);
}

TEST_F(MediaGraphTest, DamagedFilesEndWithoutHarm)
{
    const std::string good = FixtureBytes("colours.avi");
    ASSERT_GT(good.size(), 4000u);
    std::vector<std::pair<std::string, std::string>> files;
    // Cuts keep from 12 bytes up to 100 short of the whole file.
    for (const size_t keep : {size_t(12), size_t(200), good.size() / 3, good.size() / 2, good.size() - 100})
        files.push_back({"cut at " + std::to_string(keep), good.substr(0, keep)});
    for (const size_t at : {size_t(300), good.size() / 3, good.size() / 2, good.size() * 3 / 4}) {
        std::string damaged = good;
        // Each garbage run overwrites 512 bytes, or fewer at the file's end, with a fixed pattern,
        // so every run of the test spoils the same bytes.
        for (size_t i = at; i < std::min(damaged.size(), at + 512); ++i)
            damaged[i] = char((i * 97 + 13) & 0xFF);
        files.push_back({"garbage at " + std::to_string(at), damaged});
    }
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        m_game.Write("damaged.avi", file.second);
        const MediaResult opened = Open("damaged.avi");
        // A damaged file may be refused at opening, but only as an unknown format or as having no
        // stream.
        if (opened != MEDIA_OK) {
            EXPECT_TRUE(opened == MEDIAERR_UNKNOWNFORMAT || opened == MEDIAERR_NOSTREAM) << opened;
            continue;
        }
        ASSERT_EQ(m_graph->Run(), MEDIA_OK);
        int32_t event = 0;
        // Up to 200 steps, 3.2 s of sound, must end with completion or an abort. Shown is given no
        // colours, so it only converts the picture and checks the centre pixel is opaque.
        for (int steps = 0; steps < 200 && event == 0; ++steps) {
            Pull(16);
            m_graph->Update();
            if (m_graph->HasPicture())
                Shown({});
            event = NextEvent();
        }
        EXPECT_TRUE(event == MEDIAEVENT_COMPLETE || event == MEDIAEVENT_ERRORABORT) << event;
    }
}

} // namespace
} // namespace vordane::platform
