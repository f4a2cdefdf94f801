// What a slot's blocks pay for beyond the pixels they make: each kind of [lyedit] by the passes it
// makes over the pixels (a turned picture blended in also pays for its drawn copy), a change of
// the window's mode at a fixed large price, and the area the layers they make draw each frame,
// bounded in all. Beside each, the game's own blocks doing the same without any bound.
#include "tests/support/EngineTest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/graphics/CSurface.h"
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

} // namespace vordane::test
