// The sample game (examples/sample) played by the real program without a display, as "make run"
// plays it there: the game must end its waits and choices by itself, exit with 0, log no script
// error and leave the screenshots it takes, showing what its script built. A second suite plays
// it twice in one copy, so that the second run starts from the global data the first one wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CSurface.h"
#include "tests/support/GameRun.h"
#include "tests/support/Surfaces.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
using test::GameRun;

const int32_t kWidth = 800;
const int32_t kHeight = 600;
// The software and the GL renderer round blends differently.
const int32_t kTolerance = 3;
// The shots of a run that takes the first choice, as the game names them.
const std::vector<std::string> kShots = {"01-title", "02-dusk", "03-speech", "04-english",
                                         "05-choice", "06-night", "07-end"};
// Tags the sample uses that the engine does not offer yet; using one is logged, not fatal.
const std::set<std::string> kTagsNotYetAvailable = {};

struct Rgb {
    int32_t r, g, b;
};

Rgb PixelAt(const std::shared_ptr<CSurface>& surface, int32_t x, int32_t y)
{
    const uint32_t pixel = surface->GetPixel(CPoint(x, y));
    return {int32_t((pixel >> 16) & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t(pixel & 0xFF)};
}

// The night scene's colour for a pixel of the dusk picture: [lyedit mode=multiply color=485494]
// multiplies each channel by the colour's byte and divides by 256.
Rgb Night(const Rgb& dusk)
{
    return Rgb{dusk.r * 0x48 >> 8, dusk.g * 0x54 >> 8, dusk.b * 0x94 >> 8};
}

uint32_t AlphaAt(const std::shared_ptr<CSurface>& surface, int32_t x, int32_t y)
{
    return surface->GetPixel(CPoint(x, y)) >> 24;
}

::testing::AssertionResult Near(const Rgb& actual, const Rgb& expected)
{
    if (std::abs(actual.r - expected.r) <= kTolerance && std::abs(actual.g - expected.g) <= kTolerance
        && std::abs(actual.b - expected.b) <= kTolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << actual.r << "," << actual.g << "," << actual.b
                                         << "), expected (" << expected.r << "," << expected.g << ","
                                         << expected.b << ")";
}

// Pixels of the message text (a light colour) inside the rectangle.
int32_t TextPixels(const std::shared_ptr<CSurface>& shot, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    int32_t count = 0;
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            const Rgb p = PixelAt(shot, x, y);
            count += (p.r >= 0xD0 && p.g >= 0xD0 && p.b >= 0xC0) ? 1 : 0;
        }
    }
    return count;
}

// The mean x of the pixels in the bird's flight band that differ clearly from the scene without
// the bird, or -1 when the bird is out of sight.
int32_t BirdX(const std::shared_ptr<CSurface>& shot, const std::function<Rgb(int32_t, int32_t)>& scene)
{
    int64_t sum = 0;
    int64_t count = 0;
    for (int32_t y = 100; y < 210; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const Rgb a = PixelAt(shot, x, y);
            const Rgb b = scene(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) {
                sum += x;
                ++count;
            }
        }
    }
    return count == 0 ? -1 : int32_t(sum / count);
}

// The variable map of a global ("G", field 2) or system ("X", field 1) data file.
std::unordered_map<std::string, std::string> SavedVariables(const std::string& bytes, int32_t field)
{
    std::unordered_map<std::string, std::string> variables;
    if (bytes.size() < 8) {
        return variables;
    }
    CSerializer archive;
    if (!archive.Open(std::make_shared<CMemory>(bytes.data() + 8, int32_t(bytes.size() - 8)))) {
        archive.Read(variables, field);
    }
    return variables;
}

std::string Header(char kind)
{
    // "BOW", the kind, version 1000 little-endian.
    return std::string("BOW") + kind + std::string("\xE8\x03\x00\x00", 4);
}

// Errors and warnings of the scenario, each logged on a line of its own: only the uses of tags
// that are not offered yet.
void ExpectNoScriptErrors(const GameRun::Result& run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& line : test::Lines(run.out)) {
        bool pending = false;
        for (const std::string& tag : kTagsNotYetAvailable) {
            const std::string unknown = ": [" + tag + "] 未知のタグ、または未定義のマクロです。";
            pending = pending || line.find(unknown) != std::string::npos;
        }
        EXPECT_TRUE(pending) << line;
    }
}

// A copy of the sample with its errors and warnings logged, played headless with its save
// folder inside the copy.
class SamplePlay {
public:
    SamplePlay() : m_game("")
    {
        fs::copy(VORDANE_SAMPLE, m_game.Dir(), fs::copy_options::recursive);
        m_game.Write("system.ini", m_game.Read("system.ini") + "\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n");
    }

    GameRun::Result Run() const
    {
        return m_game.Run({}, {"XDG_DATA_HOME=" + (m_game.Dir() / "data").string()});
    }

    fs::path SaveDir() const { return m_game.Dir() / "data" / "vordane-sample"; }
    std::string ReadSaved(const std::string& name) const { return m_game.Read("data/vordane-sample/" + name); }
    std::shared_ptr<CSurface> Shot(const std::string& name) const
    {
        return test::LoadPng((SaveDir() / "shots" / (name + ".png")).string());
    }
    std::shared_ptr<CSurface> Picture(const std::string& name) const
    {
        return test::LoadPng((m_game.Dir() / "image" / name).string());
    }

private:
    GameRun m_game;
};

// One play, shared by the tests of the suite.
class SampleGame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_play = new SamplePlay();
        s_run = s_play->Run();
    }
    static void TearDownTestSuite()
    {
        delete s_play;
        s_play = nullptr;
    }

    static SamplePlay* s_play;
    static GameRun::Result s_run;
};

SamplePlay* SampleGame::s_play = nullptr;
GameRun::Result SampleGame::s_run;

TEST_F(SampleGame, PlaysToItsEndByItselfWithoutScriptErrors)
{
    ExpectNoScriptErrors(s_run);
}

TEST_F(SampleGame, TakesItsScreenshotsAlongTheFirstChoice)
{
    for (const std::string& name : kShots) {
        SCOPED_TRACE(name);
        const std::shared_ptr<CSurface> shot = s_play->Shot(name);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->GetWidth(), kWidth);
        EXPECT_EQ(shot->GetHeight(), kHeight);
    }
    // The other branch of the choice never ran.
    EXPECT_FALSE(fs::exists(s_play->SaveDir() / "shots" / "06-town.png"));
}

TEST_F(SampleGame, ScreenshotsShowTheScenesTheScriptBuilt)
{
    const auto title = s_play->Picture("title.png");
    const auto dusk = s_play->Picture("dusk.png");
    const auto window = s_play->Picture("window.png");
    ASSERT_TRUE(title && dusk && window);
    // The window picture stands at (20, 416) and is drawn over the scene with its alpha.
    const auto underWindow = [&](const Rgb& below, int32_t x, int32_t y) {
        const Rgb w = PixelAt(window, x - 20, y - 416);
        const int32_t a = int32_t(AlphaAt(window, x - 20, y - 416));
        return Rgb{(w.r * a + below.r * (255 - a)) / 255, (w.g * a + below.g * (255 - a)) / 255,
                   (w.b * a + below.b * (255 - a)) / 255};
    };
    struct Case {
        const char* shot;
        int32_t x, y;
        Rgb expected;
    };
    const Case cases[] = {
        {"01-title", 40, 560, PixelAt(title, 40, 560)},
        {"02-dusk", 100, 300, PixelAt(dusk, 100, 300)},
        {"02-dusk", 400, 560, underWindow(PixelAt(dusk, 400, 560), 400, 560)},
        // The window's border, left and top.
        {"02-dusk", 21, 500, underWindow(PixelAt(dusk, 21, 500), 21, 500)},
        {"02-dusk", 400, 417, underWindow(PixelAt(dusk, 400, 417), 400, 417)},
        // The rule transition has ended on the darkened picture.
        {"06-night", 100, 300, Night(PixelAt(dusk, 100, 300))},
        {"06-night", 400, 560, underWindow(Night(PixelAt(dusk, 400, 560)), 400, 560)},
        // The title picture again, with the window hidden.
        {"07-end", 40, 560, PixelAt(title, 40, 560)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shot) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        const std::shared_ptr<CSurface> shot = s_play->Shot(c.shot);
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(Near(PixelAt(shot, c.x, c.y), c.expected));
    }
}

TEST_F(SampleGame, TextStandsOnTheLinesOfItsPage)
{
    // The text area starts at (56, 436); a line with its ruby row is 36 pixels high.
    struct Case {
        const char* shot;
        int32_t lines;
    };
    const Case cases[] = {{"02-dusk", 2}, {"03-speech", 2}, {"04-english", 3}, {"05-choice", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        const std::shared_ptr<CSurface> shot = s_play->Shot(c.shot);
        ASSERT_NE(shot, nullptr);
        for (int32_t line = 0; line < 4; ++line) {
            const int32_t top = 436 + line * 36;
            const int32_t pixels = TextPixels(shot, 56, top, 744, top + 36);
            if (line < c.lines) {
                EXPECT_GT(pixels, 150) << "line " << line;
            } else {
                EXPECT_EQ(pixels, 0) << "line " << line;
            }
        }
    }
}

TEST_F(SampleGame, TheBirdFliesAcrossTheSky)
{
    const auto dusk = s_play->Picture("dusk.png");
    ASSERT_NE(dusk, nullptr);
    std::set<int32_t> positions;
    for (const char* name : {"02-dusk", "03-speech", "04-english", "05-choice"}) {
        const std::shared_ptr<CSurface> shot = s_play->Shot(name);
        ASSERT_NE(shot, nullptr) << name;
        positions.insert(BirdX(shot, [&](int32_t x, int32_t y) { return PixelAt(dusk, x, y); }));
    }
    // Seconds apart, the animation shows the bird elsewhere (one lap takes 6 seconds).
    EXPECT_GE(positions.size(), 2u);
    // The night scene has none.
    const std::shared_ptr<CSurface> night = s_play->Shot("06-night");
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(BirdX(night, [&](int32_t x, int32_t y) { return Night(PixelAt(dusk, x, y)); }), -1);
}

TEST(SampleGameRestart, StartsAgainFromTheGlobalDataItWrote)
{
    const SamplePlay play;
    const GameRun::Result first = play.Run();
    const std::string globalAfterFirst = play.ReadSaved("saveg.dat");
    const GameRun::Result second = play.Run();
    ExpectNoScriptErrors(first);
    ExpectNoScriptErrors(second);

    const std::string global = play.ReadSaved("saveg.dat");
    const std::string system = play.ReadSaved("system.dat");
    ASSERT_GE(global.size(), 8u);
    ASSERT_GE(system.size(), 8u);
    EXPECT_EQ(global.substr(0, 8), Header('G'));
    EXPECT_EQ(system.substr(0, 8), Header('X'));
    auto globals = SavedVariables(global, 2);
    EXPECT_EQ(globals.count("g.plays"), 1u);
    EXPECT_EQ(SavedVariables(system, 1).count("s.engineversion"), 1u);
    // Each start adds one to the count it read, and the end marks the game as seen.
    EXPECT_EQ(SavedVariables(globalAfterFirst, 2)["g.plays"], "1");
    EXPECT_EQ(globals["g.plays"], "2");
    EXPECT_EQ(globals["g.cleared"], "1");
}

} // namespace
} // namespace vordane
