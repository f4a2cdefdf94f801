// The bound of what a slot builds meets no honest game: it follows the game's screen, a slot that
// passes the check before loading gets every layer its records state, whatever a load replaces and
// a picture nobody shows hold no charge, and a block stopped at the bound says so in one line.
#include "tests/engine/SharedSlot.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSimulation.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/image/ImageWriters.h"
#include "tests/support/Surfaces.h"
#include "tests/support/WaveFile.h"

namespace vordane::test {

namespace {

const uint64_t kMiB = 1024 * 1024;
const char* const kOverBound = "セーブデータから作るものがメモリの上限（";
const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません";

CScriptBlock ColourLayer(const std::string& id, int32_t width, int32_t height)
{
    return Block(
        "lyc", {{"id", id}, {"width", std::to_string(width)}, {"height", std::to_string(height)}, {"color", "336699"}});
}

// Surfaces over a MiB charge what a memory surface of their size charges and hold no pixels: a
// screen full of 4K layers is counted as it would be, without taking the memory of the machine
// that runs the test. Smaller ones (the glyphs' pages) are memory surfaces.
class CChargeOnlySurface : public CSurface {
public:
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
    {
        if (int64_t(width) * height <= 256 * 1024) {
            const bool failed = CSurface::Init(width, height, bits, flags);
            m_width = CSurface::GetWidth();
            m_height = CSurface::GetHeight();
            return failed;
        }
        m_width = 0;
        m_height = 0;
        if (CSurface::Init(0, 0, bits, flags) || width < 0 || height < 0 ||
            ChargePixels(int64_t(width) * height * GetBytesPerPixel())) {
            return true;
        }
        m_width = width;
        m_height = height;
        return false;
    }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetPitch() const override { return m_width * GetBytesPerPixel(); }
    int32_t GetSize() const override { return m_width * m_height * GetBytesPerPixel(); }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class CChargeOnlyFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> Create() override { return std::make_shared<CChargeOnlySurface>(); }
};

// One second of 16-bit mono sound at 8000 Hz as a WAVE file, which a sound played once holds
// twice (its buffer and the copy that fills it).
std::string Wave()
{
    return WaveFile(std::vector<int16_t>(8000, 0x1010));
}

// A game of the given screen over a software stage. Its script stops at once; the load a test
// makes runs there, or the game's own [load] of "slot2" half a second after it goes on.
class SaveBoundTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Sounds go on only as far as Mix pulls them, whatever the machine's speed.
        platform::AudioSimulation simulation;
        simulation.manualMix = true;
        simulation.manualRate = 8000;
        platform::SetAudioSimulation(simulation);
        EngineTest::SetUp();
        Screen(320, 240);
        Write("main.iet", "[stop]\n[wait time=500]\n[load file=slot2]\n[stop]\n[stop]\n");
        Write("tune.wav", Wave());
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        platform::SetAudioSimulation(platform::AudioSimulation());
    }

    // ms of every sound, then a frame.
    void Mix(uint32_t ms)
    {
        std::shared_ptr<platform::AudioDevice> device;
        ASSERT_EQ(platform::AUDIO_OK, platform::OpenAudioDevice(device));
        std::vector<int16_t> out(2 * 8 * size_t(ms));
        device->MixAudio(out.data(), 8 * ms);
        Frame();
    }

    void Screen(int32_t width, int32_t height)
    {
        CDynamicVariables::GetInstance()->SetInt("ini.Width", width);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", height);
        m_screen = std::make_shared<FrameRenderer>(width, height);
    }

    // A new run of the game to its first [stop].
    void Start()
    {
        m_engine.reset();
        MakeEngine(true, m_surfaces);
        ASSERT_FALSE(m_engine->Boot());
        Frame(2000);
    }

    // The game at its first [stop] as craft leaves it, saved under the name.
    void Save(const std::string& name, const std::function<void(CVordane&)>& craft)
    {
        Start();
        craft(*m_engine);
        ASSERT_FALSE(m_engine->GetSaveData()->Save(name, true));
    }

    // A new run of the game loads the slot, with the bound lowered when one is given: Load's result.
    bool LoadInNewRun(const std::string& name, uint64_t bound = 0)
    {
        Start();
        if (bound != 0) {
            m_engine->GetSaveBudget().SetBound(bound);
        }
        m_log.clear();
        return m_engine->GetSaveData()->Load(name);
    }

    // The loaded position runs its queue and then the script on, frames of 16 ms.
    void RunFor(uint32_t ms)
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        for (const uint32_t end = m_now + ms; m_now < end;) {
            Frame();
        }
    }

    std::size_t Made(const std::string& prefix, int count)
    {
        std::size_t made = 0;
        for (int i = 0; i < count; ++i) {
            made += Stage().m_rootLayer->FindChild(prefix + std::to_string(i)) ? 1 : 0;
        }
        return made;
    }

    uint64_t Held() { return m_engine->GetSaveBudget().GetHeld(); }

    std::shared_ptr<ISurfaceFactory> m_surfaces;
};

} // namespace

// The bound is 40 full screens of the game's size, 512 MiB at least: a 4K game's own save of 32
// full-screen colour layers with the text of three message layers loads whole (a fixed bound of
// 512 MiB called it damaged from 17 on), and so does a 1080p game's; a slot that states more than
// the bound is refused with the bound's own line, one that queues more stops at the bound of the
// area its layers draw.
TEST_F(SaveBoundTest, TheBoundFollowsTheGamesScreenSoThatItsOwnScreensComeBackWhole)
{
    const struct {
        int32_t width;
        int32_t height;
        uint64_t bound;
    } bounds[] = {
        {320, 240, 512 * kMiB},
        {1920, 1080, 512 * kMiB},
        {2560, 1440, 40 * 2560 * 1440 * 4},
        {3840, 2160, uint64_t(40) * 3840 * 2160 * 4},
        {0, -1, 512 * kMiB},
        // No screen is larger than the largest surface.
        {1 << 30, 1 << 30, 40 * uint64_t(CSurface::MAX_BYTES)},
    };
    for (const auto& c : bounds) {
        CDynamicVariables::GetInstance()->SetInt("ini.Width", c.width);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", c.height);
        EXPECT_EQ(c.bound, CVordane(nullptr, nullptr).GetSaveBudget().GetBound()) << c.width;
    }

    m_surfaces = std::make_shared<CChargeOnlyFactory>();
    const struct {
        const char* what;
        int32_t width;
        int32_t height;
    } games[] = {{"4K", 3840, 2160}, {"1080p", 1920, 1080}};
    for (const auto& c : games) {
        SCOPED_TRACE(c.what);
        Screen(c.width, c.height);
        Save("own", [&](CVordane&) {
            for (int i = 0; i < 32; ++i) {
                Tag("lyc",
                    {{"id", "l" + std::to_string(i)},
                     {"width", std::to_string(c.width)},
                     {"height", std::to_string(c.height)},
                     {"color", "336699"}});
            }
            for (const char* name : {"", "name", "choice"}) {
                Tag("chgmsg", {{"id", name}, {"layered", "1"}});
                Tag("print", {{"data", "\x82\xa0\x82\xa2\x82\xa4"}});
            }
        });
        ASSERT_FALSE(LoadInNewRun("own")) << LogText();
        EXPECT_EQ(32u, Made("l", 32));
        EXPECT_GT(Stage().m_messageLayers["choice"].textLayer->GetTextWidth(), 0);
        EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
    }

    // The hostile twins in the 4K game: 41 screens stated are refused at the bound, which the log
    // names (the slot is not damaged), 100 queued stop at it.
    Screen(3840, 2160);
    Save("stated", [](CVordane& e) {
        for (int i = 0; i < 41; ++i) {
            e.GetSaveData()->GetLayerRecords()["l" + std::to_string(i)].push_back(
                ColourLayer("l" + std::to_string(i), 3840, 2160));
        }
    });
    ASSERT_TRUE(LoadInNewRun("stated"));
    EXPECT_EQ(std::vector<std::string>{std::string(kOverBound) + "1265 MiB）を超えるため、超えた分は作りません。"},
              LogLinesWith(kOverBound))
        << LogText();
    EXPECT_TRUE(LogLinesWith(kDamaged).empty()) << LogText();
    EXPECT_EQ(0u, Made("l", 41));
    Save("queued", [](CVordane& e) {
        for (int i = 0; i < 100; ++i) {
            e.GetCaret().m_queue.push_back(ColourLayer("l" + std::to_string(i), 3840, 2160));
        }
    });
    ASSERT_FALSE(LoadInNewRun("queued"));
    RunFor(100);
    // The area such layers draw stops them first (32 screens), within the memory bound (39).
    EXPECT_EQ(32u, Made("l", 100));
    // The bound says so once, at the first block it stopped: the 67 after it add nothing.
    const std::vector<std::string> stops = LogLinesWith("描く面積が上限");
    ASSERT_EQ(1u, stops.size()) << LogText();
    EXPECT_EQ(0u, stops.front().find("queued(7): [lyc")) << stops.front();
    EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
    EXPECT_LE(Held(), m_engine->GetSaveBudget().GetBound());
}

// A stranger's [video] layers count in the area its layers draw, as pictures do, for as long as they
// live: of 100 looping movies of the whole screen 32 are made, the first block stopped says so, and
// one the slot deletes makes room for another (500 such layers kept a game at 4 frames a second).
// Beside it, the game's own 100 movies are not counted, its own slot of them loads them all, and a
// stranger's slot of a few movies brings them back.
TEST_F(SaveBoundTest, MoviesASlotStartsCountInTheAreaItsLayersDraw)
{
    const std::vector<uint8_t> movie =
        WriteMja(10, false, {{SolidJpeg(320, 240, 0, 0, 255), {}}, {SolidJpeg(320, 240, 255, 0, 0), {}}});
    Write("clip.mja", std::string(movie.begin(), movie.end()));
    const auto video = [](int i) {
        return Block("video", {{"id", "v" + std::to_string(i)}, {"file", "clip.mja"}, {"loop", "1"}});
    };
    Save("queued", [&](CVordane& e) {
        for (int i = 0; i < 100; ++i) {
            e.GetCaret().m_queue.push_back(video(i));
        }
        e.GetCaret().m_queue.push_back(Block("lydel", {{"id", "v0"}}));
        e.GetCaret().m_queue.push_back(Block("video", {{"id", "again"}, {"file", "clip.mja"}, {"loop", "1"}}));
    });
    ASSERT_FALSE(LoadInNewRun("queued")) << LogText();
    RunFor(100);
    EXPECT_EQ(31u, Made("v", 100));
    EXPECT_TRUE(Stage().m_rootLayer->FindChild("again")) << LogText();
    const std::vector<std::string> stops = LogLinesWith("描く面積が上限");
    ASSERT_EQ(1u, stops.size()) << LogText();
    EXPECT_EQ(0u, stops.front().find("queued(7): [video id=\"v32\"] ")) << stops.front();

    // The game's own movies, and its own slot of them.
    UsePlayerData();
    Save("own", [&](CVordane&) {
        for (int i = 0; i < 100; ++i) {
            Tag("video", video(i).GetParams());
        }
        EXPECT_EQ(100u, Made("v", 100));
    });
    ASSERT_FALSE(LoadInNewRun("own")) << LogText();
    EXPECT_EQ(100u, Made("v", 100));
    EXPECT_TRUE(LogLinesWith("描く面積が上限").empty()) << LogText();
    // A stranger's slot of the few movies an honest game shows.
    Save("few", [&](CVordane&) {
        for (int i = 0; i < 3; ++i) {
            Tag("video", video(i).GetParams());
        }
    });
    std::filesystem::remove(m_saveDirectory + "/few.seal");
    ASSERT_FALSE(LoadInNewRun("few")) << LogText();
    EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    EXPECT_EQ(3u, Made("v", 3));
    EXPECT_TRUE(LogLinesWith("描く面積が上限").empty()) << LogText();
}

// Turning layers a slot's queue starts count six screens each: of 32 layers of the game's
// full-screen picture, each turning for ever, five turn and two more show, every other one refused
// with the line; the player's own slot of the same 32 comes back whole, all of them turning.
TEST_F(SaveBoundTest, TurningLayersASlotStartsCountByWhatDrawingThemCosts)
{
    Screen(1280, 720);
    WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
    const auto blocks = [](int i) {
        const std::string id = "t" + std::to_string(i);
        return std::vector<CScriptBlock>{
            Block("lyc", {{"id", id}, {"file", "bg.png"}}),
            Block("lytween",
                  {{"id", id}, {"param", "rotate"}, {"from", "0"}, {"to", "360"}, {"time", "4000"}, {"loop", "-1"}})};
    };
    const auto turning = [this]() {
        std::size_t count = 0;
        for (int i = 0; i < 32; ++i) {
            const std::shared_ptr<CLayerSet> node = Stage().m_rootLayer->FindChild("t" + std::to_string(i));
            count += node && node->GetRotate() != 0 ? 1 : 0;
        }
        return count;
    };
    Save("queued", [&](CVordane& e) {
        for (int i = 0; i < 32; ++i) {
            for (const CScriptBlock& block : blocks(i)) {
                e.GetCaret().m_queue.push_back(block);
            }
        }
    });
    ASSERT_FALSE(LoadInNewRun("queued")) << LogText();
    RunFor(500);
    EXPECT_EQ(7u, Made("t", 32));
    EXPECT_EQ(5u, turning());
    // The bound says so once, at the first block it stopped, as it stays reached for the others.
    EXPECT_EQ(1u, LogLinesWith("描く面積が上限").size()) << LogText();

    UsePlayerData();
    Save("own", [&](CVordane&) {
        for (int i = 0; i < 32; ++i) {
            for (const CScriptBlock& block : blocks(i)) {
                Tag(block.GetTagName(), block.GetParams());
            }
        }
    });
    ASSERT_FALSE(LoadInNewRun("own")) << LogText();
    RunFor(500);
    EXPECT_EQ(32u, Made("t", 32));
    EXPECT_EQ(32u, turning());
    EXPECT_TRUE(LogLinesWith("描く面積が上限").empty()) << LogText();
}

// The check before loading counts what the replay charges for the layers the records state (the
// pixels, a node each, the copy an edit makes, the message layers kept in the tree): a slot that
// passes gets all of them, whatever its pages then take, and one that would not is refused with the
// bound's line before anything is built, the running game as it was. Eight colour layers of 4096 x 4096 in a 320 x 240
// game (512 MiB of pixels, the bound) used to pass a check of the pixels alone and then lose the
// eighth with "不正なパラメータです。".
TEST_F(SaveBoundTest, ASlotGetsEveryLayerItsRecordsStateOrIsRefusedBeforeAnythingIsBuilt)
{
    const int32_t side = 256;
    const uint64_t layer = uint64_t(side) * side * 4 + 2048;
    struct Case {
        const char* what;
        int layers;
        int32_t side;
        uint64_t bound;
        // Each of pages message layers gets a page of text.
        int pages;
        // Message layers the slot keeps in the layer tree.
        int layered;
        bool edit;
        bool refused;
    };
    const Case cases[] = {
        {"as many as fit", 15, side, 4 * kMiB, 0, 0, false, false},
        {"one more", 16, side, 4 * kMiB, 0, 0, false, true},
        {"as many as fit, pages taking the rest", 15, side, 4 * kMiB, 100, 0, false, false},
        {"an edit's copy on top", 14, side, 4 * kMiB, 0, 0, true, false},
        {"an edit's copy past the bound", 15, side, 4 * kMiB, 0, 0, true, true},
        {"message layers kept in the tree", 15, side, 15 * layer + 2 * 16384, 0, 2, false, false},
        {"one message layer past the bound", 15, side, 15 * layer + 2 * 16384, 0, 3, false, true},
        {"seven of 4096 x 4096 at the game's own bound", 7, 4096, 0, 1, 0, false, false},
        {"eight of 4096 x 4096 at the game's own bound", 8, 4096, 0, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_surfaces = nullptr;
        Save("slot", [&](CVordane& e) {
            for (int i = 0; i < c.pages; ++i) {
                Tag("chgmsg", {{"id", "m" + std::to_string(i)}});
                Tag("print", {{"data", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8"}});
            }
            for (int i = 0; i < c.layered; ++i) {
                Tag("chgmsg", {{"id", "kept" + std::to_string(i)}, {"layered", "1"}});
            }
            for (int i = 0; i < c.layers; ++i) {
                e.GetSaveData()->GetLayerRecords()["l" + std::to_string(i)].push_back(
                    ColourLayer("l" + std::to_string(i), c.side, c.side));
            }
            if (c.edit) {
                e.GetSaveData()->GetLayerRecords()["l0"].push_back(
                    Block("lyedit", {{"id", "l0"}, {"mode", "negative"}}));
            }
        });
        // The game runs with a layer of its own when the slot is loaded.
        m_surfaces = c.side > side ? std::make_shared<CChargeOnlyFactory>() : nullptr;
        Start();
        Tag("lyc", {{"id", "own"}, {"width", "16"}, {"height", "16"}, {"color", "000000"}});
        if (c.bound != 0) {
            m_engine->GetSaveBudget().SetBound(c.bound);
        }
        m_log.clear();
        EXPECT_EQ(c.refused, m_engine->GetSaveData()->Load("slot")) << LogText();
        EXPECT_TRUE(LogLinesWith(kDamaged).empty()) << LogText();
        EXPECT_TRUE(LogLinesWith("不正なパラメータです").empty()) << LogText();
        if (c.refused) {
            EXPECT_EQ(1u, LogLinesWith(kOverBound).size()) << LogText();
            EXPECT_EQ(0u, Made("l", c.layers));
            EXPECT_TRUE(Stage().m_rootLayer->FindChild("own"));
            EXPECT_EQ(0u, Held());
            continue;
        }
        EXPECT_EQ(std::size_t(c.layers), Made("l", c.layers)) << LogText();
        // The edit made its copy, the negative of the colour.
        if (c.edit) {
            EXPECT_EQ(0xCC9966u, Stage().m_rootLayer->FindChild("l0")->GetImage()->GetPixel(CPoint(0, 0)) & 0xFFFFFFu)
                << LogText();
        }
        // Past the layers the pages stop at the bound.
        EXPECT_EQ(c.pages > 10, !LogLinesWith(kOverBound).empty()) << LogText();
        EXPECT_LE(Held(), m_engine->GetSaveBudget().GetBound());
    }
}

// The player's own slot, whose layer needs nearly the whole bound, loaded by the game half a
// second after another slot: whatever that one built (sounds still playing, layers) goes with the
// load before the player's records replay. The frame that polled the sounds used to keep the old
// managers, and their players with them, until it ended.
TEST_F(SaveBoundTest, WhatALoadReplacesGivesItsChargeBackBeforeTheReplay)
{
    const uint64_t bound = kMiB;
    Save("slot2",
         [](CVordane& e) { e.GetSaveData()->GetLayerRecords()["big"].push_back(ColourLayer("big", 500, 500)); });
    const struct {
        const char* what;
        std::function<CScriptBlock(const std::string& n)> block;
    } cases[] = {
        {"a slot's effects stopped at the bound",
         [](const std::string& n) {
             return Block("seplay", {{"id", "ch" + n}, {"file", "tune.wav"}});
         }},
        {"its voices",
         [](const std::string& n) {
             return Block("voice", {{"id", "v" + n}, {"file", "tune.wav"}});
         }},
        {"its looping effects",
         [](const std::string& n) {
             return Block("seplay", {{"id", "ch" + n}, {"file", "tune.wav"}, {"loop", "1"}});
         }},
        {"its layers", [](const std::string& n) { return ColourLayer("l" + n, 64, 64); }},
        {"an empty slot", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Save("before", [&](CVordane& e) {
            for (int i = 0; c.block && i < 100; ++i) {
                e.GetCaret().m_queue.push_back(c.block(std::to_string(i)));
            }
        });
        ASSERT_FALSE(LoadInNewRun("before", bound));
        RunFor(100);
        EXPECT_EQ(c.block != nullptr, !LogLinesWith(kOverBound).empty()) << LogText();
        m_log.clear();
        RunFor(600);
        ASSERT_EQ(1u, LogLinesWith("load file=\"slot2\"").size()) << LogText();
        EXPECT_TRUE(Stage().m_rootLayer->FindChild("big")) << LogText();
        EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
        EXPECT_EQ(500u * 500 * 4 + 2048, Held());
    }
}

// A sound's charge goes when the sound ends: one played once that has played out, a loop faded
// out; a loop that plays on keeps it. The player's slot loaded twelve seconds after a slot's
// ten-second effects had ended used to lose its picture, the charge coming back only at the next
// load of a sound.
TEST_F(SaveBoundTest, ASoundThatEndedHoldsNoCharge)
{
    const struct {
        const char* what;
        std::vector<CScriptBlock> blocks;
        bool ends;
    } cases[] = {
        {"an effect played once", {Block("seplay", {{"id", "x"}, {"file", "tune.wav"}})}, true},
        {"a voice", {Block("voice", {{"id", "x"}, {"file", "tune.wav"}})}, true},
        {"a loop faded out",
         {Block("seplay", {{"id", "x"}, {"file", "tune.wav"}, {"loop", "1"}}),
          Block("sefadeout", {{"id", "x"}, {"time", "200"}})},
         true},
        {"a loop", {Block("seplay", {{"id", "x"}, {"file", "tune.wav"}, {"loop", "1"}})}, false},
        {"music played once", {Block("splay", {{"file", "tune.wav"}, {"loop", "0"}})}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Save("slot", [&](CVordane& e) {
            for (const CScriptBlock& block : c.blocks) {
                e.GetCaret().m_queue.push_back(block);
            }
        });
        ASSERT_FALSE(LoadInNewRun("slot"));
        RunFor(16);
        EXPECT_GT(Held(), 0u) << LogText();
        for (int i = 0; i < 200; ++i) {
            Mix(16);
        }
        // What stays is at most the page record a [voice] keeps, a few hundred bytes; a sound
        // holds its 160,000 bytes twice.
        EXPECT_EQ(c.ends, Held() < 1024) << Held();
    }
}

// A picture that the surface cache keeps while nobody shows it holds no charge, and is charged
// again when a slot's block shows it. Three saves of three pictures each, loaded in turn in one run
// of a game that keeps pictures (SURFACE_CACHE_SIZE) within a bound that holds one save's: each
// comes back whole (the pictures of the saves before used to keep their charges in the cache).
// The hostile twin: a slot that shows the pictures the cache keeps stops at the bound.
TEST_F(SaveBoundTest, APictureNobodyShowsHoldsNoChargeAndOneShownAgainIsChargedAgain)
{
    CDynamicVariables::GetInstance()->SetInt("ini.SurfaceCacheSize", 1500000000);
    for (int i = 0; i < 9; ++i) {
        WritePng("p" + std::to_string(i) + ".png", *SolidSurface(256, 256, 0xFF000000u + uint32_t(i)));
    }
    const uint64_t picture = 256 * 256 * 4 + 2048;
    for (int save = 0; save < 3; ++save) {
        Save(std::string(1, char('A' + save)), [save](CVordane& e) {
            for (int i = 0; i < 3; ++i) {
                const std::string file = "p" + std::to_string(save * 3 + i) + ".png";
                e.GetSaveData()->GetLayerRecords()["l" + std::to_string(i)].push_back(
                    Block("lyc", {{"id", "l" + std::to_string(i)}, {"file", file}}));
            }
        });
    }
    Start();
    m_engine->GetSaveBudget().SetBound(4 * picture);
    for (const char* name : {"A", "B", "C", "A"}) {
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load(name)) << name;
        EXPECT_EQ(3u, Made("l", 3)) << name << "\n" << LogText();
        EXPECT_EQ(3 * picture, Held()) << name;
        EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
    }
    EXPECT_EQ(6u, Stage().m_surfaceCache->GetCachedSurfaces().size());

    // The game showed p0 to p2 and let them go: the cache keeps them. A slot shows them again.
    Save("shows", [](CVordane& e) {
        for (int i = 0; i < 3; ++i) {
            e.GetCaret().m_queue.push_back(
                Block("lyc", {{"id", "s" + std::to_string(i)}, {"file", "p" + std::to_string(i) + ".png"}}));
        }
    });
    Start();
    for (int i = 0; i < 3; ++i) {
        Tag("lyc", {{"id", "g"}, {"file", "p" + std::to_string(i) + ".png"}});
    }
    Tag("lydel", {{"id", "g"}});
    ASSERT_EQ(3u, Stage().m_surfaceCache->GetCachedSurfaces().size());
    m_engine->GetSaveBudget().SetBound(2 * picture);
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("shows"));
    RunFor(16);
    EXPECT_EQ(2u, Made("s", 3)) << LogText();
    EXPECT_EQ(1u, LogLinesWith(std::string("shows(7): [lyc] ") + kOverBound).size()) << LogText();
    // Past the bound the picture stays in the cache, for the game to show.
    Tag("lyc", {{"id", "own"}, {"file", "p2.png"}});
    EXPECT_TRUE(Stage().m_rootLayer->FindChild("own"));
    EXPECT_EQ(2 * picture, Held());
}

// A block stopped at the bound logs the bound's line and no reason of its own, where the engine
// used to add "不正なパラメータです。" for [lyc], that the file is missing for [seplay] and [voice],
// and "パラメータが不足しているか、間違っています。" for [slider]. The honest twin: the same tags
// that fail for a reason of their own log that reason, and nothing of the bound.
TEST_F(SaveBoundTest, ABlockStoppedAtTheBoundLogsTheBoundsLineAlone)
{
    WritePng("pic.png", *SolidSurface(64, 64, 0xFF00FF00));
    const std::vector<uint8_t> movie = WriteMja(10, false, {{SolidJpeg(64, 48, 0, 0, 255), {}}});
    Write("clip.mja", std::string(movie.begin(), movie.end()));
    const std::map<std::string, std::string> slider = {{"id", "s"},
                                                       {"x", "0"},
                                                       {"y", "0"},
                                                       {"width", "64"},
                                                       {"var_name", "t.v"},
                                                       {"var_min", "0"},
                                                       {"var_max", "10"},
                                                       {"background_path", "pic.png"},
                                                       {"controller_path", "pic.png"}};
    std::map<std::string, std::string> badSlider = slider;
    badSlider["background_path"] = "missing.png";
    // The bound refuses the block itself; an edit's copy, after the picture layer the slot's
    // records make.
    const struct {
        CScriptBlock atBound;
        CScriptBlock failing;
        const char* reason;
        uint64_t bound = 1024;
    } cases[] = {
        {ColourLayer("l", 64, 64), ColourLayer("l", -1, 64), "不正なパラメータです。"},
        {Block("lyc", {{"id", "l"}, {"file", "pic.png"}}), Block("lyc", {{"id", "l"}, {"file", "missing.png"}}),
         "missing.png"},
        {Block("anime", {{"id", "a"}, {"mode", "init"}, {"file", "pic.png"}}),
         Block("anime", {{"id", "a"}, {"mode", "init"}, {"file", "missing.png"}}), "missing.png"},
        {Block("lyedit", {{"id", "own"}, {"mode", "negative"}}),
         Block("lyedit", {{"id", "none"}, {"mode", "negative"}}), "none", 64 * 64 * 4 + 2048 + 1024},
        {Block("seplay", {{"id", "x"}, {"file", "tune.wav"}}), Block("seplay", {{"id", "x"}, {"file", "missing"}}),
         "指定されたファイルは見つからないか、非対応形式です。"},
        {Block("voice", {{"id", "x"}, {"file", "tune.wav"}}), Block("voice", {{"id", "x"}, {"file", "missing"}}),
         "指定されたファイルは見つからないか、非対応形式です。"},
        {Block("splay", {{"file", "tune.wav"}}), Block("splay", {{"file", "missing"}}),
         "指定されたファイルは見つからないか、非対応形式です。"},
        {Block("slider", slider), Block("slider", badSlider), "パラメータが不足しているか、間違っています。"},
        {Block("video", {{"id", "v"}, {"file", "clip.mja"}}), Block("video", {{"id", "v"}, {"file", "missing.mja"}}),
         "missing.mja"},
    };
    for (const auto& c : cases) {
        for (const bool atBound : {true, false}) {
            const CScriptBlock& block = atBound ? c.atBound : c.failing;
            SCOPED_TRACE(block.GetTagName() + (atBound ? " at the bound" : " failing"));
            Save("slot", [&](CVordane& e) {
                if (block.GetTagName() == "lyedit") {
                    e.GetSaveData()->GetLayerRecords()["own"].push_back(
                        Block("lyc", {{"id", "own"}, {"file", "pic.png"}}));
                }
                e.GetCaret().m_queue.push_back(block);
                e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
            });
            ASSERT_FALSE(LoadInNewRun("slot", atBound ? c.bound : 0)) << LogText();
            RunFor(16);
            const std::vector<std::string> lines = LogLinesWith("slot(7): [");
            ASSERT_EQ(1u, lines.size()) << LogText();
            const std::string tag = "slot(7): [" + block.GetTagName();
            EXPECT_EQ(0u, lines.front().find(atBound ? tag + "] " + kOverBound : tag)) << lines.front();
            if (!atBound) {
                EXPECT_NE(std::string::npos, lines.front().find(c.reason)) << lines.front();
            }
            EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.after"));
        }
    }
}

} // namespace vordane::test
