// What a slot's blocks pay for beyond the pixels they make: each kind of [lyedit] by the passes it
// makes over the pixels (a turned picture blended in also pays for its drawn copy), a change of
// the window's mode at a fixed large price, and the area the layers they make draw each frame,
// bounded in all, a layer turned or scaled counting by what drawing it costs. Beside each, the
// game's own blocks doing the same without any bound.
#include "tests/support/EngineTest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/layer/CAnimationLayer.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/Surfaces.h"

namespace vordane::test {

namespace {

const char* const kOverWork = "セーブデータからの処理が上限";
const char* const kOverArea = "セーブデータから作るレイヤーの描く面積が上限（画面 32 枚分）";

// A game over a stage whose screen is width x height; software unless told.
class SlotEditsTest : public EngineTest {
protected:
    void Start(int32_t width, int32_t height, bool software = true)
    {
        m_engine.reset();
        Write("main.iet", "[stop]\n[stop]\n");
        CDynamicVariables::GetInstance()->SetInt("ini.Width", width);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", height);
        m_screen = std::make_shared<FrameRenderer>(width, height);
        m_engine = std::make_unique<CVordane>(
            nullptr, std::make_shared<CStage>(nullptr, CStage::RendererList{MakeEntry(m_screen, software)}));
        m_engine->SetLogOutput([this](const std::string& line) {
            m_log.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0)));
        });
        ASSERT_FALSE(m_engine->Boot());
        Frame(m_now + 2000);
        // A slot from elsewhere is loaded: the blocks it brings run in a stranger's playthrough.
        ASSERT_FALSE(m_engine->GetSaveData()->Save("elsewhere", true));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("elsewhere"));
        ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
        m_log.clear();
    }

    // Runs a block as a slot's queue holds it (line 7 of the slot), under the slot's budgets.
    void Saved(const char* tag, const std::map<std::string, std::string>& params)
    {
        CScriptBlock block(tag, 7);
        block.GetParams().insert(params.begin(), params.end());
        block.SetFromSaveFile(true);
        block.SetSourceFile("shared");
        m_engine->ExecuteTag(block, false);
    }

    std::shared_ptr<CLayerSet> Layer(const std::string& id) { return Stage().m_rootLayer->FindChild(id); }
    std::size_t Made(const std::string& prefix, int count)
    {
        std::size_t made = 0;
        for (int i = 0; i < count; ++i) {
            made += Layer(prefix + std::to_string(i)) ? 1 : 0;
        }
        return made;
    }
};

} // namespace

// Each kind of edit of a 256 x 256 layer pays its copy's new pixels, the copy, and the pass of its
// mode; a blend pays for blending the source's pixels, five times as much for a turned, scaled or
// clipped source, which is mixed into its drawn copy first. A picture larger than the layer pays
// only for what the layer can show. Past what is left the edit is refused before anything is
// copied, the layer as it was.
TEST_F(SlotEditsTest, EachKindOfEditPaysForThePassesItMakesOverThePixels)
{
    const uint64_t bytes = 256 * 256 * 4;
    struct Case {
        const char* what;
        std::map<std::string, std::string> edit;
        // Properties of the source layer "s" (a 128 x 128 picture), for a blend.
        std::map<std::string, std::string> source;
        int32_t sourceSide;
        uint64_t units;
    };
    const uint64_t pass = CWorkBudget::kPassUnitsPerByte;
    const uint64_t blend = CWorkBudget::kBlendUnitsPerByte;
    const uint64_t resample = CWorkBudget::kResampleUnitsPerByte;
    const uint64_t source = 128 * 128 * 4;
    const Case cases[] = {
        {"negative", {{"mode", "negative"}}, {}, 128, bytes + 2 * pass * bytes},
        {"add", {{"mode", "add"}, {"color", "10203040"}}, {}, 128, bytes + 2 * pass * bytes},
        {"multiply", {{"mode", "multiply"}, {"color", "808080"}}, {}, 128, bytes + 2 * pass * bytes},
        {"a mode it does not know: the copy alone", {{"mode", "swirl"}}, {}, 128, bytes + pass * bytes},
        {"blend of a source only moved", {{"mode", "blend"}, {"src", "s"}}, {{"left", "10"}}, 128,
         bytes + pass * bytes + blend * source},
        {"blend of a turned source", {{"mode", "blend"}, {"src", "s"}}, {{"rotate", "30"}}, 128,
         bytes + pass * bytes + (blend + resample) * source},
        {"blend of a clipped source", {{"mode", "blend"}, {"src", "s"}},
         {{"clip", "0,0,64,64"}}, 128,
         bytes + pass * bytes + (blend + resample) * source},
        {"blend of a turned source larger than the layer", {{"mode", "blend"}, {"src", "s"}}, {{"rotate", "30"}},
         1024, bytes + pass * bytes + (blend + resample) * bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(320, 240);
        Tag("lyc", {{"id", "a"}, {"width", "256"}, {"height", "256"}, {"color", "FF336699"}});
        const std::string side = std::to_string(c.sourceSide);
        Tag("lyc", {{"id", "s"}, {"width", side}, {"height", side}, {"color", "FF00FF00"}});
        std::map<std::string, std::string> properties = c.source;
        properties["id"] = "s";
        Tag("lyprop", properties);
        std::map<std::string, std::string> edit = c.edit;
        edit["id"] = "a";

        CWorkBudget& work = m_engine->GetSaveWork();
        const uint64_t before = work.GetLeft();
        Saved("lyedit", edit);
        // A drawn copy's own new pixels are paid as it is made, besides.
        if (c.units - bytes - pass * bytes > blend * source) {
            EXPECT_GE(before - work.GetLeft(), c.units) << LogText();
            EXPECT_LE(before - work.GetLeft(), 2 * c.units) << LogText();
        } else {
            EXPECT_EQ(c.units, before - work.GetLeft()) << LogText();
        }
        EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();

        // With one unit too few left the edit does nothing, and its line says so.
        ASSERT_LE(c.units - 1, work.GetCapacity());
        work.SetLimits(c.units - 1, 0);
        Tag("lyc", {{"id", "a"}, {"width", "256"}, {"height", "256"}, {"color", "FF336699"}});
        const std::shared_ptr<ISurface> image = Layer("a")->GetImage();
        m_log.clear();
        Saved("lyedit", edit);
        EXPECT_EQ(image, Layer("a")->GetImage());
        EXPECT_EQ(0xFF336699u, Layer("a")->GetImage()->GetPixel(CPoint(5, 5)));
        EXPECT_EQ(1u, LogLinesWith("shared(7): [lyedit] " + std::string(kOverWork)).size()) << LogText();
    }
}

// The game's own 300 negative edits of a picture of many colours, with the slots' budget spent:
// every one is made, and the pixels are those of one negative (an odd count), alpha kept.
TEST_F(SlotEditsTest, TheGamesOwnEditsAreNotLimitedAndGiveExactPixels)
{
    Start(320, 240);
    auto picture = std::make_shared<CSurface>();
    ASSERT_FALSE(picture->Init(97, 61, ISurface::PIXEL_BITS_32, 0));
    for (int32_t y = 0; y < 61; ++y) {
        uint8_t* row = picture->GetLine(y);
        for (int32_t i = 0; i < 97 * 4; ++i) {
            row[i] = uint8_t(i * 7 + y * 13);
        }
    }
    WritePng("picture.png", *picture);
    Tag("lyc", {{"id", "a"}, {"file", "picture.png"}});
    const std::shared_ptr<ISurface> original = Layer("a")->GetImage();
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 61; ++y) {
        for (int32_t x = 0; x < 97; ++x) {
            before.push_back(original->GetPixel(CPoint(x, y)));
        }
    }
    m_engine->GetSaveWork().SetLimits(0, 0);
    for (int i = 0; i < 301; ++i) {
        Tag("lyedit", {{"id", "a"}, {"mode", "negative"}});
    }
    const std::shared_ptr<ISurface> edited = Layer("a")->GetImage();
    ASSERT_NE(original, edited);
    for (int32_t y = 0; y < 61; ++y) {
        for (int32_t x = 0; x < 97; ++x) {
            ASSERT_EQ(before[size_t(y * 97 + x)] ^ 0x00FFFFFFu, edited->GetPixel(CPoint(x, y))) << x << ", " << y;
        }
    }
    EXPECT_EQ(301u, m_engine->GetSaveData()->GetLayerRecords()["a"].size() - 1);
    EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();
}

// A slot's 1001 switches to and from full screen: each costs kModeChangeUnits, so a full budget
// (a 1280 x 720 game's, 2 GiB) pays for four and the rest are refused, the first saying so: the
// budget stays spent for the others. The game's own 1001 switches, with the slots' budget spent,
// are all made.
TEST_F(SlotEditsTest, ASlotsModeChangesStopAfterAFewAndTheGamesOwnAllHappen)
{
    Start(1280, 720, false);
    int switches = 0;
    m_engine->SetFullScreenSwitch([&switches] { ++switches; });
    const CWorkBudget& work = m_engine->GetSaveWork();
    const uint64_t affordable = work.GetCapacity() / CWorkBudget::kModeChangeUnits;
    ASSERT_GE(affordable, 1u);
    for (int i = 0; i < 1001; ++i) {
        Saved("exec", {{"command", "fullscreen"}});
    }
    EXPECT_EQ(int(affordable), switches);
    EXPECT_EQ(1u, LogLinesWith("shared(7): [exec] " + std::string(kOverWork)).size()) << LogText();
    // The frames earn one more in time.
    Frame(m_now + uint32_t(1000 * CWorkBudget::kModeChangeUnits / work.GetPerSecond()) + 16);
    Saved("exec", {{"command", "fullscreen"}});
    EXPECT_EQ(int(affordable) + 1, switches);

    m_engine->GetSaveWork().SetLimits(0, 0);
    switches = 0;
    m_log.clear();
    for (int i = 0; i < 1001; ++i) {
        Tag("exec", {{"command", "fullscreen"}});
    }
    EXPECT_EQ(1001, switches);
    EXPECT_TRUE(LogLinesWith(kOverWork).empty()) << LogText();
}

// 500 layers of the game's own full-screen picture, which the cache holds once: a slot's blocks,
// queued or replayed from its records, get 32 screens of them, and each layer past that is refused,
// the first with one line naming it (the bound stays full for the others); a layer deleted gives
// its area back, and a second later the bound tells its next stop again. Layers larger than the
// screen count as a screen, smaller ones by their size. The game's own 500 layers are all made.
TEST_F(SlotEditsTest, TheAreaASlotsLayersDrawIsBoundedAndTheGamesOwnLayersAreNot)
{
    struct Case {
        const char* what;
        bool replay;
    };
    for (const Case c : {Case{"queued", false}, Case{"replayed", true}}) {
        SCOPED_TRACE(c.what);
        Start(1280, 720);
        WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
        if (c.replay) {
            for (int i = 0; i < 500; ++i) {
                const std::string id = "l" + std::to_string(i);
                CScriptBlock layer("lyc", 7);
                layer.GetParams()["id"] = id;
                layer.GetParams()["file"] = "bg.png";
                m_engine->GetSaveData()->GetLayerRecords()[id].push_back(layer);
            }
            ASSERT_FALSE(m_engine->GetSaveData()->Save("shared", true));
            Start(1280, 720);
            ASSERT_FALSE(m_engine->GetSaveData()->Load("shared")) << LogText();
        } else {
            for (int i = 0; i < 500; ++i) {
                Saved("lyc", {{"id", "l" + std::to_string(i)}, {"file", "bg.png"}});
            }
        }
        EXPECT_EQ(32u, Made("l", 500));
        const std::vector<std::string> refused = LogLinesWith(kOverArea);
        ASSERT_EQ(1u, refused.size()) << LogText();
        EXPECT_NE(std::string::npos, refused.front().find("[lyc id=\"l")) << refused.front();
        EXPECT_EQ(uint64_t(32) * 1280 * 720, m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld());
        Frame();
    }

    // Deleted layers give their area back; a small layer takes only its own.
    int deleted = 0;
    for (int i = 0; i < 500 && deleted < 3; ++i) {
        if (Layer("l" + std::to_string(i))) {
            Saved("lydel", {{"id", "l" + std::to_string(i)}});
            ++deleted;
        }
    }
    // The shown page lets go of them at the next flip.
    Tag("flip", {});
    Frame();
    EXPECT_EQ(uint64_t(29) * 1280 * 720, m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld());
    Frame(m_now + 1000);
    m_log.clear();
    Saved("lyc", {{"id", "huge"}, {"width", "4000"}, {"height", "4000"}, {"color", "FF0000"}});
    Saved("lyc", {{"id", "again"}, {"file", "bg.png"}});
    for (int i = 0; i < 5; ++i) {
        Saved("lyc", {{"id", "small" + std::to_string(i)}, {"width", "640"}, {"height", "720"}, {"color", "FF0000"}});
    }
    EXPECT_TRUE(Layer("huge"));
    EXPECT_TRUE(Layer("again"));
    EXPECT_EQ(2u, Made("small", 5));
    const std::vector<std::string> refused = LogLinesWith(kOverArea);
    ASSERT_EQ(1u, refused.size()) << LogText();
    EXPECT_NE(std::string::npos, refused.front().find("[lyc id=\"small2\"]")) << refused.front();

    // The game's own.
    Start(1280, 720);
    WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
    for (int i = 0; i < 500; ++i) {
        Tag("lyc", {{"id", "l" + std::to_string(i)}, {"file", "bg.png"}});
    }
    EXPECT_EQ(500u, Made("l", 500));
    EXPECT_EQ(0u, m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld());
    EXPECT_TRUE(LogLinesWith(kOverArea).empty()) << LogText();
    Frame();
}

namespace {

const char* const kNotChanged = "を超えるため、このレイヤーを変えません。";

// A looping turn of a layer, a whole turn in four seconds.
const std::map<std::string, std::string> kTurning = {
    {"param", "rotate"}, {"from", "0"}, {"to", "360"}, {"time", "4000"}, {"loop", "-1"}};

// Whether the layer shows turned, scaled or mirrored, or a frame of its animation does.
bool Reshaped(const std::shared_ptr<CLayerSet>& node)
{
    const auto shaped = [](const IDisplayObject& shown) {
        return shown.GetRotate() != 0 || shown.GetXScale() != 0x10000 || shown.GetYScale() != 0x10000 ||
            shown.GetReverseX() || shown.GetReverseY();
    };
    if (!node || shaped(*node)) {
        return node != nullptr;
    }
    auto* animation =
        dynamic_cast<CAnimationLayer*>(std::static_pointer_cast<CVordaneLayer>(node)->GetShownDisplay().get());
    if (animation != nullptr) {
        for (const auto& frame : animation->GetFrames()) {
            if (frame.second && shaped(*frame.second)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// A layer turned, scaled or mirrored is drawn anew from its picture each time it changes, some
// six times the work of a plain copy: a slot's such layer counts six times the box it covers, cut
// to the screen, from the block that shapes it. Of 32 layers of the game's full-screen picture
// (or of a quarter of it, shown twice its size) that a slot shapes one after the other, five are
// shaped, as many plain ones fill what is left, and every layer past the bound has one block
// refused with the line naming it; a layer that only grows wider counts its wider box; tweens
// started once all 32 are made are all refused. The same blocks in the game's own play shape all 32.
TEST_F(SlotEditsTest, ASlotsTurnedOrScaledLayersCountByWhatDrawingThemCosts)
{
    typedef std::vector<std::pair<std::string, std::map<std::string, std::string>>> Blocks;
    struct Case {
        const char* what;
        // The blocks of every layer in turn ("id" added), then the later ones of every layer.
        Blocks first;
        Blocks later;
        std::size_t made;
        std::size_t shaped;
    };
    const Case cases[] = {
        {"turning", {{"lyc", {{"file", "bg.png"}}}, {"lytween", kTurning}}, {}, 7, 5},
        {"turning in a tween set",
         {{"lyc", {{"file", "bg.png"}}}, {"tweenset", {}}, {"lytween", kTurning}, {"/tweenset", {}}},
         {},
         7,
         5},
        {"turned by [lyprop]", {{"lyc", {{"file", "bg.png"}}}, {"lyprop", {{"rotate", "30"}}}}, {}, 7, 5},
        {"mirrored", {{"lyc", {{"file", "bg.png"}}}, {"lyprop", {{"reversex", "1"}}}}, {}, 7, 5},
        {"scaled by [lyprop]",
         {{"lyc", {{"file", "quarter.png"}}}, {"lyprop", {{"xscale", "200"}, {"yscale", "200"}}}},
         {},
         13,
         5},
        // Twice as wide at most and half again as the easing may overshoot: half a screen's box.
        {"growing",
         {{"lyc", {{"file", "quarter.png"}}},
          {"lytween", {{"param", "xscale"}, {"from", "100"}, {"to", "200"}, {"time", "4000"}, {"loop", "-1"}}}},
         {},
         18,
         10},
        {"an animation of scaled frames",
         {{"anime", {{"mode", "init"}, {"file", "quarter.png"}, {"xscale", "200"}, {"yscale", "200"}}}},
         {},
         5,
         5},
        {"an animation given a scaled frame",
         {{"anime", {{"mode", "init"}, {"file", "quarter.png"}}},
          {"anime", {{"mode", "add"}, {"file", "quarter.png"}, {"time", "100"}, {"xscale", "200"}, {"yscale", "200"}}}},
         {},
         13,
         5},
        {"turning once all are made", {{"lyc", {{"file", "bg.png"}}}}, {{"lytween", kTurning}}, 32, 0},
    };
    for (const Case& c : cases) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (own ? ", the game's own" : ", a slot's"));
            Start(1280, 720);
            WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
            WritePng("quarter.png", *SolidSurface(640, 360, 0xFF993366u));
            for (const Blocks* blocks : {&c.first, &c.later}) {
                for (int i = 0; i < 32; ++i) {
                    for (const auto& block : *blocks) {
                        std::map<std::string, std::string> params = block.second;
                        params["id"] = "l" + std::to_string(i);
                        own ? Tag(block.first, params) : Saved(block.first.c_str(), params);
                    }
                }
            }
            Tag("flip", {});
            RunFrames(30);
            std::size_t shaped = 0;
            for (int i = 0; i < 32; ++i) {
                shaped += Reshaped(Layer("l" + std::to_string(i))) ? 1 : 0;
            }
            const CMemoryBudget& area = m_engine->GetSavedBlockRun().GetDrawnArea();
            if (own) {
                EXPECT_EQ(32u, Made("l", 32));
                EXPECT_EQ(32u, shaped);
                EXPECT_EQ(0u, area.GetHeld());
                EXPECT_TRUE(LogLinesWith(kOverArea).empty()) << LogText();
                continue;
            }
            EXPECT_EQ(c.made, Made("l", 32));
            EXPECT_EQ(c.shaped, shaped);
            EXPECT_LE(area.GetHeld(), area.GetBound());
            const std::vector<std::string> refused = LogLinesWith(kOverArea);
            // Told once, at the first block the bound stopped.
            ASSERT_EQ(1u, refused.size()) << LogText();
            EXPECT_EQ(0u, refused.front().find("shared(7): [")) << refused.front();
            EXPECT_NE(std::string::npos, refused.front().find(" id=\"l")) << refused.front();
        }
    }
}

// A slot's records of 32 turning layers: the load makes every layer before it starts the tweens
// it keeps, so the layers fill the bound and every turn is refused with its line. An honest page
// of a few turned characters over the game's background (one of them swaying for ever), its window
// and a scaled, mirrored icon loads whole from a slot from elsewhere.
TEST_F(SlotEditsTest, ASlotsRecordsOfTurningLayersAreBoundedAndAnHonestPageLoadsWhole)
{
    Start(1280, 720);
    WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
    for (int i = 0; i < 32; ++i) {
        const std::string id = "l" + std::to_string(i);
        Tag("lyc", {{"id", id}, {"file", "bg.png"}});
        Tag("lytween", {{"id", id}, {"param", "rotate"}, {"from", "0"}, {"to", "360"}, {"time", "4000"}, {"loop", "-1"}});
    }
    ASSERT_FALSE(m_engine->GetSaveData()->Save("shared", true));
    Start(1280, 720);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("shared")) << LogText();
    RunFrames(30);
    std::size_t turning = 0;
    for (int i = 0; i < 32; ++i) {
        turning += Reshaped(Layer("l" + std::to_string(i))) ? 1 : 0;
    }
    EXPECT_EQ(32u, Made("l", 32));
    EXPECT_EQ(0u, turning);
    // Told once, at the first turn refused.
    EXPECT_EQ(1u, LogLinesWith(kOverArea).size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith(kNotChanged).size()) << LogText();

    // The honest page.
    Start(1280, 720);
    WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
    WritePng("character.png", *SolidSurface(400, 700, 0xFF808080u));
    WritePng("window.png", *SolidSurface(1200, 200, 0x80000000u));
    WritePng("icon.png", *SolidSurface(64, 64, 0xFFFFFFFFu));
    Tag("lyc", {{"id", "0"}, {"file", "bg.png"}});
    const char* const turns[] = {"-4", "3", "6"};
    for (int i = 0; i < 3; ++i) {
        const std::string id = "c" + std::to_string(i);
        Tag("lyc", {{"id", id}, {"file", "character.png"}});
        Tag("lyprop", {{"id", id}, {"left", std::to_string(40 + 420 * i)}, {"top", "20"}, {"rotate", turns[i]}});
    }
    Tag("lytween", {{"id", "c1"}, {"param", "rotate"}, {"from", "-3"}, {"to", "3"}, {"time", "1000"}, {"yoyo", "-1"}});
    Tag("lyc", {{"id", "w"}, {"file", "window.png"}});
    Tag("lyprop", {{"id", "w"}, {"left", "40"}, {"top", "500"}});
    Tag("lyc", {{"id", "icon"}, {"file", "icon.png"}});
    Tag("lyprop", {{"id", "icon"}, {"xscale", "150"}, {"yscale", "150"}, {"reversex", "1"}});
    Tag("flip", {});
    ASSERT_FALSE(m_engine->GetSaveData()->Save("page", true));
    Start(1280, 720);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("page")) << LogText();
    RunFrames(30);
    for (const char* id : {"0", "c0", "c1", "c2", "w", "icon"}) {
        EXPECT_TRUE(Layer(id)) << id;
    }
    EXPECT_EQ(-4, Layer("c0")->GetRotate());
    EXPECT_NE(3, Layer("c1")->GetRotate());
    EXPECT_EQ(6, Layer("c2")->GetRotate());
    EXPECT_GT(m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld(), 0u);
    EXPECT_TRUE(LogLinesWith(kOverArea).empty()) << LogText();
}

// A node turns every layer under it: a slot's turn of a container of eight full-screen layers,
// or of the whole tree, is refused; of five it turns them, and a layer placed under it then
// counts as turning while one beside it counts plain; a deleted layer gives its share back. The
// game's own container of eight turns.
TEST_F(SlotEditsTest, ANodeAboveALayerTurnsIt)
{
    Start(1280, 720);
    WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
    for (int i = 0; i < 8; ++i) {
        Saved("lyc", {{"id", "g.l" + std::to_string(i)}, {"file", "bg.png"}});
    }
    std::map<std::string, std::string> turn = kTurning;
    turn["id"] = "g";
    Saved("lytween", turn);
    Saved("lyprop", {{"id", "!"}, {"rotate", "10"}});
    Tag("flip", {});
    RunFrames(30);
    EXPECT_EQ(0, Layer("g")->GetRotate());
    EXPECT_EQ(0, Stage().m_rootLayer->GetRotate());
    // Both are refused; the bound says so at the first.
    const std::vector<std::string> refused = LogLinesWith(kNotChanged);
    ASSERT_EQ(1u, refused.size()) << LogText();
    EXPECT_EQ(0u, refused[0].find("shared(7): [lytween id=\"g\"] ")) << refused[0];
    CMemoryBudget& area = m_engine->GetSavedBlockRun().GetDrawnArea();
    const uint64_t screen = 1280 * 720;
    EXPECT_EQ(8 * screen, area.GetHeld());

    for (int i = 5; i < 8; ++i) {
        Saved("lydel", {{"id", "g.l" + std::to_string(i)}});
    }
    Tag("flip", {});
    Frame();
    m_log.clear();
    Saved("lytween", turn);
    // More than a second: the bound, quiet meanwhile, tells its next stop again.
    RunFrames(70);
    EXPECT_NE(0, Layer("g")->GetRotate());
    EXPECT_EQ(30 * screen, area.GetHeld());
    Saved("lyc", {{"id", "g.l5"}, {"file", "bg.png"}});
    Saved("lyc", {{"id", "beside"}, {"file", "bg.png"}});
    EXPECT_FALSE(Layer("g.l5"));
    EXPECT_TRUE(Layer("beside"));
    EXPECT_EQ(1u, LogLinesWith(kOverArea).size()) << LogText();
    Saved("lydel", {{"id", "g.l0"}});
    Tag("flip", {});
    Frame();
    EXPECT_EQ(25 * screen, area.GetHeld());

    // The game's own.
    Start(1280, 720);
    WritePng("bg.png", *SolidSurface(1280, 720, 0xFF336699u));
    for (int i = 0; i < 8; ++i) {
        Tag("lyc", {{"id", "g.l" + std::to_string(i)}, {"file", "bg.png"}});
    }
    Tag("lytween", turn);
    RunFrames(30);
    EXPECT_NE(0, Layer("g")->GetRotate());
    EXPECT_EQ(0u, m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld());
    EXPECT_TRUE(LogLinesWith(kOverArea).empty()) << LogText();
}

// What a slot keeps of a layer gone after a blend read it is made again apart from the tree, under
// the slot's bounds as the tree's layers are, from its [lyc] to the last blend that reads it. A
// turned stamp blended into the background and deleted comes back from a slot from elsewhere pixel
// for pixel, the stamp nowhere. A slot whose 64 full-screen stamps all stood at once, then were
// each blended in, then all deleted, has them made up to the area its layers may draw, with the
// bound's line once: the blends past it draw nothing, and none of the stamps stays. A stamp whose
// picture the game no longer has is told as [lyc] tells it and draws nothing. The game's own play
// made all of them.
TEST_F(SlotEditsTest, AGoneLayerASlotKeepsIsMadeApartUnderTheSlotsBounds)
{
    const auto pixels = [this](const std::string& id) {
        std::vector<uint32_t> all;
        const std::shared_ptr<ISurface> image = Layer(id) ? Layer(id)->GetImage() : nullptr;
        for (int32_t y = 0; image && y < image->GetHeight(); ++y) {
            for (int32_t x = 0; x < image->GetWidth(); ++x) {
                all.push_back(image->GetPixel(CPoint(x, y)));
            }
        }
        return all;
    };
    const std::map<std::string, std::string> background = {
        {"id", "a"}, {"width", "1280"}, {"height", "720"}, {"color", "FF102030"}};
    Start(1280, 720);
    WritePng("stamp.png", *SolidSurface(200, 100, 0xC0F08040u));
    Tag("lyc", background);
    const std::vector<uint32_t> plain = pixels("a");
    Tag("lyc", {{"id", "b"}, {"file", "stamp.png"}});
    Tag("lyprop", {{"id", "b"}, {"left", "300"}, {"top", "200"}, {"rotate", "15"}});
    Tag("lyedit", {{"id", "a"}, {"mode", "blend"}, {"src", "b"}});
    Tag("lydel", {{"id", "b"}});
    const std::vector<uint32_t> stamped = pixels("a");
    ASSERT_NE(plain, stamped);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("page", true));
    Start(1280, 720);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("page")) << LogText();
    EXPECT_TRUE(stamped == pixels("a"));
    EXPECT_FALSE(Layer("b"));
    EXPECT_EQ(1280u * 720u, m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld());
    EXPECT_TRUE(LogLinesWith(kOverArea).empty()) << LogText();
    // The game without the stamp's picture.
    std::filesystem::remove(m_directory + "/stamp.png");
    Start(1280, 720);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("page")) << LogText();
    EXPECT_TRUE(plain == pixels("a"));
    EXPECT_EQ(1u, LogLinesWith("[lyc file=\"stamp.png\"] 指定されたファイルは見つからないか、非対応形式です。").size())
        << LogText();

    // 64 full-screen stamps standing at once.
    Start(1280, 720);
    Tag("lyc", background);
    for (int i = 0; i < 64; ++i) {
        Tag("lyc",
            {{"id", "g" + std::to_string(i)},
             {"width", "1280"},
             {"height", "720"},
             {"color", i % 2 == 0 ? "10FF0000" : "1000FF00"}});
    }
    for (int i = 0; i < 64; ++i) {
        Tag("lyedit", {{"id", "a"}, {"mode", "blend"}, {"src", "g" + std::to_string(i)}});
    }
    const std::vector<uint32_t> all = pixels("a");
    for (int i = 0; i < 64; ++i) {
        Tag("lydel", {{"id", "g" + std::to_string(i)}});
    }
    EXPECT_EQ(64u, m_engine->GetSaveData()->GetGoneLayers().size());
    EXPECT_TRUE(LogLinesWith(kOverArea).empty()) << LogText();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("stamps", true));
    Start(1280, 720);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("stamps")) << LogText();
    EXPECT_EQ(1u, LogLinesWith(kOverArea).size()) << LogText();
    EXPECT_FALSE(all == pixels("a"));
    EXPECT_FALSE(plain == pixels("a"));
    EXPECT_EQ(0u, Made("g", 64));
    EXPECT_EQ(1280u * 720u, m_engine->GetSavedBlockRun().GetDrawnArea().GetHeld());
}

// In a stranger's playthrough a blend's record, and what a stamp its blocks made leaves behind when
// it goes (its record, kept for the blend that read it), are charged to what the slot's blocks may
// leave for the next save. With that bound reached a slot's blend is not made and a stamp it
// deletes leaves nothing, each with the bound's line; the game's own blocks do both.
TEST_F(SlotEditsTest, WhatAStrangersBlendAndStampLeaveIsChargedToWhatTheSlotMayLeave)
{
    const char* const kOverKept = "セーブデータから作る変数や記録が次のセーブに残せる上限";
    Start(320, 240);
    CMemoryBudget& kept = m_engine->GetSaveData()->GetKeptBudget();
    const std::map<std::string, std::string> blend = {{"id", "a"}, {"mode", "blend"}, {"src", "b"}};
    const std::map<std::string, std::string> stamp = {
        {"id", "b"}, {"width", "16"}, {"height", "16"}, {"color", "FFFF0000"}};
    Saved("lyc", {{"id", "a"}, {"width", "64"}, {"height", "64"}, {"color", "FF000000"}});
    Saved("lyc", stamp);
    uint64_t held = kept.GetHeld();
    Saved("lyedit", blend);
    EXPECT_GT(kept.GetHeld(), held);
    held = kept.GetHeld();
    Saved("lydel", {{"id", "b"}});
    EXPECT_EQ(1u, m_engine->GetSaveData()->GetGoneLayers().size());
    EXPECT_GT(kept.GetHeld(), held);

    kept.SetBound(kept.GetHeld());
    Saved("lyc", stamp);
    const std::shared_ptr<ISurface> image = Layer("a")->GetImage();
    Saved("lyedit", blend);
    EXPECT_EQ(image, Layer("a")->GetImage());
    EXPECT_EQ(1u, LogLinesWith("shared(7): [lyedit] " + std::string(kOverKept)).size()) << LogText();
    // The game's own blend reads the slot's stamp; the slot deletes it.
    Tag("lyedit", blend);
    EXPECT_NE(image, Layer("a")->GetImage());
    m_log.clear();
    RunFrames(70);
    Saved("lydel", {{"id", "b"}});
    EXPECT_FALSE(Layer("b"));
    EXPECT_EQ(1u, m_engine->GetSaveData()->GetGoneLayers().size());
    EXPECT_EQ(1u, LogLinesWith("shared(7): [lydel] " + std::string(kOverKept)).size()) << LogText();

    // The game's own.
    Tag("lyc", stamp);
    Tag("lyedit", blend);
    Tag("lydel", {{"id", "b"}});
    EXPECT_EQ(2u, m_engine->GetSaveData()->GetGoneLayers().size());
}

} // namespace vordane::test
