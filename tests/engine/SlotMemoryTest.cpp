// What a slot's blocks make, its replayed records and queued blocks and the handlers it set, is
// bounded all together while it lives: a slot whose records ask for more than the bound is refused
// as damaged before anything is built, other blocks stop at the bound with a line in the log, an
// allocation that fails ends only the block that caused it, and the game goes on. The game's own
// screens, music and effects come back from its slots as they were, and its own blocks are never
// limited.
#include "tests/support/EngineTest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/native/stage/CStage.h"
#include "platform/fonts/SystemFace.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/image/ImageWriters.h"
#include "tests/support/Surfaces.h"
#include "tests/support/WaveFile.h"

namespace vordane::test {

namespace {

const char* const kOverBound = "セーブデータから作るものがメモリの上限（";
const char* const kOutOfMemory = "メモリが足りないため、このブロックの実行をやめます。";
const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません file:shared";

// A block as a slot holds it, on line 7.
CScriptBlock Block(const char* tag, const std::map<std::string, std::string>& params = {})
{
    CScriptBlock made(tag, 7);
    made.GetParams().insert(params.begin(), params.end());
    return made;
}

// Ten seconds of 16-bit mono sound at 8000 Hz as a WAVE file: 160,000 bytes of samples, which a
// sound played once holds twice.
std::string Wave()
{
    std::vector<int16_t> samples(80000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i % 100 * 300);
    }
    return WaveFile(samples);
}

// Memory surfaces that fail as an allocation does when the program has no memory left: Init
// throws for pixels beyond a count.
class CExhaustedSurface : public CSurface {
public:
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override
    {
        if (int64_t(width) * height > kMostPixels) {
            throw std::bad_alloc();
        }
        return CSurface::Init(width, height, bits, flags);
    }
    static constexpr int64_t kMostPixels = 1024 * 1024;
};

class CExhaustedFactory : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> Create() override { return std::make_shared<CExhaustedSurface>(); }
};

// A 320 x 240 game over a software stage: a picture, a movie and a sound of its own.
class SlotMemoryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CDynamicVariables::GetInstance()->SetInt("ini.Width", 320);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", 240);
        m_screen = std::make_shared<FrameRenderer>(320, 240);
        Write("main.iet", "[stop]\n[macroadd file=goes-on]\n[stop]\n");
        WritePng("pic.png", *SolidSurface(64, 64, 0xFF00FF00));
        Write("tune.wav", Wave());
        const std::vector<uint8_t> movie = WriteMja(10, false, {{SolidJpeg(64, 48, 0, 0, 255), {}}});
        Write("clip.mja", std::string(movie.begin(), movie.end()));
    }

    // A new run of the game to its first [stop], over surfaces of the factory when one is given.
    void Start(std::shared_ptr<ISurfaceFactory> surfaces = nullptr)
    {
        m_engine.reset();
        MakeEngine(true, std::move(surfaces));
        ASSERT_FALSE(m_engine->Boot());
        Frame(2000);
    }

    // The game at its first [stop] as craft leaves it is saved as "shared"; a new run of the game
    // loads it, with the save budget's bound lowered to bound when one is given: Load's result.
    bool Share(const std::function<void(CVordane&)>& craft, uint64_t bound = 0,
               std::shared_ptr<ISurfaceFactory> surfaces = nullptr)
    {
        Start();
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        Start(std::move(surfaces));
        if (bound != 0) {
            m_engine->GetSaveBudget().SetBound(bound);
        }
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }

    // The loaded position runs its queue and then the script on.
    void RunLoaded()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
    }

    bool GoesOn() const
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && !m_engine->GetMacroFiles().empty() &&
            m_engine->GetMacroFiles().back() == "goes-on";
    }

    std::shared_ptr<CLayerSet> Layer(const std::string& name) { return Stage().m_rootLayer->FindChild(name); }

    std::size_t LayersMade(const char* prefix, int count)
    {
        std::size_t made = 0;
        for (int i = 0; i < count; ++i) {
            made += Layer(prefix + std::to_string(i)) ? 1 : 0;
        }
        return made;
    }

    std::size_t ChannelsPlaying()
    {
        std::size_t playing = 0;
        for (const auto& channel : m_engine->GetEffectChannels()) {
            playing += m_engine->GetEffectManager()->IsPlaying(channel.second) != 0 ? 1 : 0;
        }
        return playing;
    }
};

} // namespace

// Hostile slots of a few KB whose queued blocks, layer records and pages would build many times the
// bound: each stops at the bound, the log names the block that reached it (or, for what the replay
// makes itself, says so without a place), the queue goes on after it and so does the game. The
// bound is lowered to suit the game's small picture, sound and movie.
TEST_F(SlotMemoryTest, WhatASlotBuildsStopsAtTheBoundAndTheGameGoesOn)
{
    const std::unique_ptr<platform::SystemFace> face = platform::SystemFace::Create("", 24, false, false);
    ASSERT_TRUE(face);
    const uint64_t faceBytes = face->GetFileSize();
    const uint64_t mib = 1024 * 1024;
    const int count = 100;
    // Where the slot holds the blocks: queued at its position, as records of the layers they name,
    // on the page of the message layer "", or each on the page of a message layer "m<n>" of its own.
    enum WHERE { QUEUED, LAYER_RECORDS, PAGE_RECORDS, PAGES_OF_LAYERS };
    struct Case {
        const char* what;
        // The blocks of one of count.
        std::function<std::vector<CScriptBlock>(const std::string& n)> blocks;
        WHERE where;
        uint64_t bound;
        // How many of count were made; null when that cannot be told from outside.
        std::function<std::size_t()> made;
        // How the first line about the bound begins when the replay itself reached it: "".
        const char* place = nullptr;
    };
    const Case cases[] = {
        {"[seplay] on many channels",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{Block("seplay", {{"id", "ch" + n}, {"file", "tune.wav"}})};
         },
         QUEUED, mib, [this] { return ChannelsPlaying(); }},
        {"[voice] of many ids",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{Block("voice", {{"id", "v" + n}, {"file", "tune.wav"}})};
         },
         QUEUED, mib, [this] { return ChannelsPlaying(); }},
        {"[slider]s of the game's picture",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{Block("slider",
                                                    {{"id", "s" + n},
                                                     {"x", "0"},
                                                     {"y", "0"},
                                                     {"width", "64"},
                                                     {"background_path", "pic.png"},
                                                     {"controller_path", "pic.png"},
                                                     {"var_name", "t.v"},
                                                     {"var_min", "0"},
                                                     {"var_max", "10"}})};
         },
         QUEUED, mib, [this] { return Stage().m_uiObjects.size(); }},
        {"[video id] layers of the game's movie",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{Block("video", {{"id", "v" + n}, {"file", "clip.mja"}})};
         },
         QUEUED, mib, [this] { return LayersMade("v", count); }},
        {"colour layers",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{
                 Block("lyc", {{"id", "l" + n}, {"width", "256"}, {"height", "256"}, {"color", "FF0000"}})};
         },
         QUEUED, mib, [this] { return LayersMade("l", count); }},
        {"layers of a pixel by the thousand",
         [](const std::string& n) {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 10; ++i) {
                 const std::string id = "p" + std::to_string(std::stoi(n) * 10 + i);
                 blocks.push_back(Block("lyc", {{"id", id}, {"width", "1"}, {"height", "1"}, {"color", "FF0000"}}));
             }
             return blocks;
         },
         QUEUED, 256 * 1024, [this] { return LayersMade("p", 10 * count) / 10; }},
        {"message layers with a font of a large area",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{Block("chgmsg", {{"id", "m" + n}}),
                                              Block("font", {{"width", "8192"}, {"height", "8192"}}),
                                              Block("print", {{"data", "\x82\xa0"}})};
         },
         QUEUED, faceBytes * 2 + 4 * mib, nullptr},
        {"message layers by the thousand",
         [](const std::string& n) {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 10; ++i) {
                 blocks.push_back(Block("chgmsg", {{"id", "m" + n + "." + std::to_string(i)}, {"stack", "0"}}));
             }
             return blocks;
         },
         QUEUED, mib, [this] { return Stage().m_messageLayers.size() / 10; }},
        {"a page of text in a font of a large area",
         [](const std::string& n) {
             std::vector<CScriptBlock> blocks;
             if (n == "0") {
                 blocks.push_back(Block("font", {{"width", "8192"}, {"height", "8192"}, {"size", "8"}}));
             }
             std::string text;
             for (int i = 0; i < 40; ++i) {
                 text += "\x82\xa0";
             }
             blocks.push_back(Block("print", {{"data", text}}));
             return blocks;
         },
         PAGE_RECORDS, faceBytes + 4 * mib, nullptr},
        {"pages of a hundred message layers", [](const std::string&) { return std::vector<CScriptBlock>{Block("rt")}; },
         PAGES_OF_LAYERS, mib, [this] { return Stage().m_messageLayers.size(); }, ""},
        {"layer records of the game's picture, each edited into a copy of its own",
         [](const std::string& n) {
             return std::vector<CScriptBlock>{Block("lyc", {{"id", "e" + n}, {"file", "pic.png"}}),
                                              Block("lyedit", {{"id", "e" + n}, {"mode", "negative"}})};
         },
         LAYER_RECORDS, mib, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Share(
            [&](CVordane& e) {
                for (int i = 0; i < count; ++i) {
                    for (const CScriptBlock& block : c.blocks(std::to_string(i))) {
                        switch (c.where) {
                        case QUEUED:
                            e.GetCaret().m_queue.push_back(block);
                            break;
                        case LAYER_RECORDS:
                            e.GetSaveData()->GetLayerRecords()[block.GetParams().at("id")].push_back(block);
                            break;
                        case PAGE_RECORDS:
                            e.GetSaveData()->GetPageTags()[std::string()].push_back(block);
                            break;
                        case PAGES_OF_LAYERS:
                            e.GetSaveData()->GetPageTags()["m" + std::to_string(i)].push_back(block);
                            break;
                        }
                    }
                }
                e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
            },
            c.bound))
            << LogText();
        RunLoaded();
        const std::vector<std::string> stops = LogLinesWith(kOverBound);
        ASSERT_FALSE(stops.empty()) << LogText();
        const std::string place =
            c.place != nullptr ? c.place : "shared(7): [" + c.blocks("0").back().GetTagName() + "] ";
        EXPECT_EQ(0u, stops.front().find(place + kOverBound)) << stops.front();
        if (c.made) {
            EXPECT_GT(c.made(), 0u);
            EXPECT_LT(c.made(), std::size_t(count));
        }
        // The queue ran to its last block, which sets a variable unless the bound is reached.
        EXPECT_TRUE(m_engine->GetCaret().m_queue.empty()) << LogText();
        EXPECT_TRUE(GoesOn()) << LogText();
    }
}

// A slot of a few KB whose layer records ask for eight colour layers of 8192 x 8192 (2 GiB): the sizes
// are there before anything is built, so the slot is refused with the bound's own line (it is not
// damaged) and the running game stays as it was.
TEST_F(SlotMemoryTest, ASlotWhoseLayerRecordsAskForMoreThanTheBoundIsRefusedAtTheBound)
{
    ASSERT_TRUE(Share([](CVordane& e) {
        for (int i = 0; i < 8; ++i) {
            e.GetSaveData()->GetLayerRecords()["huge" + std::to_string(i)].push_back(Block(
                "lyc",
                {{"id", "huge" + std::to_string(i)}, {"width", "8192"}, {"height", "8192"}, {"color", "FFFFFF"}}));
        }
    }));
    EXPECT_LT(Read("save/shared").size(), 8192u);
    EXPECT_EQ(std::vector<std::string>{std::string(kOverBound) + "512 MiB）を超えるため、超えた分は作りません。"},
              LogLinesWith(kOverBound))
        << LogText();
    EXPECT_TRUE(LogLinesWith(kDamaged).empty()) << LogText();
    EXPECT_FALSE(Layer("huge0"));
    EXPECT_EQ(0u, m_engine->GetSaveBudget().GetHeld());
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame(3000);
    EXPECT_TRUE(GoesOn()) << LogText();
}

// An allocation that fails while a slot's block runs, or while its records are replayed, ends
// that block alone: the log says so, and the queue and the game go on.
TEST_F(SlotMemoryTest, AnAllocationASlotCausesThatFailsEndsOnlyItsBlock)
{
    const CScriptBlock huge =
        Block("lyc", {{"id", "huge"}, {"width", "2048"}, {"height", "2048"}, {"color", "FFFFFF"}});
    ASSERT_FALSE(Share(
        [&](CVordane& e) {
            e.GetSaveData()->GetLayerRecords()["huge"].push_back(huge);
            e.GetSaveData()->GetLayerRecords()["small"].push_back(
                Block("lyc", {{"id", "small"}, {"width", "16"}, {"height", "16"}, {"color", "FFFFFF"}}));
            e.GetCaret().m_queue.push_back(huge);
            e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
        },
        0, std::make_shared<CExhaustedFactory>()))
        << LogText();
    const std::string failed = "shared(7): [lyc] " + std::string(kOutOfMemory);
    EXPECT_EQ(1u, LogLinesWith(failed).size()) << LogText();
    EXPECT_TRUE(Layer("small"));
    RunLoaded();
    EXPECT_EQ(2u, LogLinesWith(failed).size()) << LogText();
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.after"));
    EXPECT_TRUE(GoesOn()) << LogText();
}

// The honest twins. A 4096 x 4096 colour layer of the game's own in a 320 x 240 game, its music,
// its looping effect and the text of its message layers come back from its slot as they were; the
// game's own blocks make what they like, the bound reached or not; and a handler the slot brought
// back that makes a layer at every event counts only the layer that lives, however often it runs.
TEST_F(SlotMemoryTest, TheGamesOwnScreenAndSoundComeBackAndItsOwnBlocksAreNotLimited)
{
    ASSERT_FALSE(Share([this](CVordane&) {
        Tag("lyc", {{"id", "big"}, {"width", "4096"}, {"height", "4096"}, {"color", "336699"}});
        Tag("splay", {{"file", "tune.wav"}});
        Tag("seplay", {{"id", "rain"}, {"file", "tune.wav"}, {"loop", "1"}});
        // A page of text in each of a few message layers, a name box among them.
        for (const char* name : {"", "name", "choice"}) {
            Tag("chgmsg", {{"id", name}});
            Tag("print", {{"data", "\x82\xa0\x82\xa2\x82\xa4"}});
        }
    })) << LogText();
    for (const char* name : {"", "name", "choice"}) {
        ASSERT_EQ(1u, Stage().m_messageLayers.count(name)) << name;
        EXPECT_GT(Stage().m_messageLayers[name].textLayer->GetTextWidth(), 0) << name;
    }
    ASSERT_TRUE(Layer("big"));
    ASSERT_TRUE(Layer("big")->GetImage());
    EXPECT_EQ(4096, Layer("big")->GetImage()->GetWidth());
    EXPECT_EQ(ISoundPlayer::STATE_LOOP, m_engine->GetMusicManager()->IsPlaying(m_engine->GetMusicSoundId()));
    ASSERT_EQ(1u, m_engine->GetEffectChannels().count("rain"));
    EXPECT_EQ(ISoundPlayer::STATE_LOOP, m_engine->GetEffectManager()->IsPlaying(m_engine->GetEffectChannels()["rain"]));
    EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText();

    // The bound is reached: the slot's layer alone takes more. The game's own layers are made all the same.
    m_engine->GetSaveBudget().SetBound(1024 * 1024);
    Tag("lyc", {{"id", "own"}, {"width", "4096"}, {"height", "4096"}, {"color", "000000"}});
    ASSERT_TRUE(Layer("own"));
    EXPECT_EQ(4096, Layer("own")->GetImage()->GetWidth());

    // A slot's handler makes a layer of 1 MiB at each change of the automatic mode, 50 times, within
    // a bound of 4 MiB: each replaces the one before.
    ASSERT_FALSE(Share(
        [](CVordane& e) {
            e.SetAutoModeAllowed(true);
            e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) =
                Block("setonautomodein",
                      {{"handler", "lyc"}, {"id", "bg"}, {"width", "512"}, {"height", "512"}, {"color", "FF0000"}});
        },
        4 * 1024 * 1024))
        << LogText();
    for (int i = 0; i < 50; ++i) {
        m_engine->SetAutoMode(true, false);
        Frame();
        ASSERT_TRUE(Layer("bg")) << i << "\n" << LogText();
        m_engine->SetAutoMode(false, false);
        Frame();
    }
    EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
    EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), 2u * 1024 * 1024);
}

} // namespace vordane::test
