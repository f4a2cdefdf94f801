/*
 * Tests how CStage starts. It checks which entry of a RendererList becomes the active renderer and
 * which factories it keeps, how arguments, settings and the GPU rasteriser shape the list
 * MakeRenderers builds, and the default state. It also checks that a stage without a working
 * renderer ignores every call. Further tests cover message layers moving into and out of the layer
 * tree, and RemoveLayers on dotted names. Removals on the edited back page show on the front page
 * only after EndTransition flips. The rest cover the surface cache listing around such a flip and
 * the stopping of remembered tweens on destruction.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"
#include "platform/gpu/GpuSimulation.h"
#include "tests/native_stage/StageFixtures.h"

namespace vordane::stagetest {
namespace {

class StageConstruction : public testing::Test {
protected:
    // Every test starts from a 200 x 150 stage size unless it resets the settings itself.
    void SetUp() override { ResetStageSettings(200, 150); }
    // Clears tweens registered during a test so they cannot fire in the next one.
    void TearDown() override { ClearTweenRegistry(); }

    // A working 320 x 240 renderer; its size is the window size used when the stage size settings
    // are zero.
    std::shared_ptr<FrameRenderer> frame = std::make_shared<FrameRenderer>(320, 240);
};

TEST_F(StageConstruction, StartsTheFirstRendererThatCanAndKeepsItsFactories)
{
    // When the first entry fails to start, the stage falls back to the second, software entry, so
    // index 1 is active and m_software is set.
    for (const bool hardwareFails : {false, true}) {
        auto hardware = std::make_shared<FrameRenderer>(320, 240, hardwareFails);
        const CStage::RendererList list = {MakeEntry(hardware, false), MakeEntry(frame, true)};
        CStage stage(nullptr, list);
        const size_t active = hardwareFails ? 1 : 0;
        EXPECT_EQ(list[active].renderer, stage.m_renderer->GetRenderer());
        EXPECT_EQ(list[active].layerFactory, stage.m_layerFactory);
        EXPECT_EQ(list[active].surfaceFactory, stage.m_surfaceFactory);
        EXPECT_EQ(hardwareFails, stage.m_software);
        // GetRenderer hands out the same wrapper the stage holds.
        EXPECT_EQ(stage.m_renderer, stage.GetRenderer());
    }
}

TEST_F(StageConstruction, SoftwareSwitchesAndSoftwareGlLeaveOnlySoftwareRenderers)
{
    // Five cases; only the all-false one leaves hardware in play.
    struct {
        bool fsr;
        bool forced;
        bool softwareGl;
    } const cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                       {true, true, false},   {false, false, true}};
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fsr << c.forced << c.softwareGl);
        // The "fsr" argument is the switch tested here, next to the ordinary "0" entry.
        settings->SetStringMap("ApplicationArguments",
                               c.fsr ? CDynamicVariables::StringMap{{"fsr", ""}, {"0", "game"}}
                                     : CDynamicVariables::StringMap{{"0", "game"}});
        settings->SetBool("ini.ForceSoftwareRender", c.forced);
        platform::SetGpuRasteriser(c.softwareGl ? platform::GPURASTERISER_SOFTWARE
                                                : platform::GPURASTERISER_HARDWARE);
        const bool triesHardware = CStage::TriesHardwareRenderer();
        const CStage::RendererList list = CStage::MakeRenderers();
        // Reset before the assertions, so a failing ASSERT cannot leave the forced rasteriser set
        // for later tests.
        platform::SetGpuRasteriser(platform::GPURASTERISER_DETECT);
        ASSERT_FALSE(list.empty());
        EXPECT_TRUE(list.back().software) << "the software renderer always comes last";
        const bool softwareOnly = c.fsr || c.forced || c.softwareGl;
        EXPECT_EQ(!softwareOnly, triesHardware);
        // Hardware and software when hardware is allowed, otherwise the software renderer alone.
        EXPECT_EQ(softwareOnly ? 1u : 2u, list.size());
        EXPECT_EQ(!softwareOnly, !list.front().software);
    }
}

TEST_F(StageConstruction, StartsWithItsDefaults)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    EXPECT_EQ(200, stage.GetWidth());
    EXPECT_EQ(150, stage.GetHeight());
    // Construction makes exactly one message layer, named "", detached, and makes it current.
    ASSERT_EQ(1u, stage.m_messageLayers.size());
    const auto& entry = *stage.m_messageLayers.begin();
    EXPECT_EQ("", entry.first);
    EXPECT_FALSE(entry.second.attached);
    EXPECT_EQ(entry.second.textLayer, stage.m_currentMessageLayer);
    EXPECT_TRUE(stage.m_rootLayer->GetBackChildren().empty());
    EXPECT_EQ(CStage::TRANSITION_NONE, stage.m_transitionMode);
    EXPECT_EQ(0, stage.m_threshold);
    EXPECT_EQ(32, stage.m_vague);
    EXPECT_TRUE(stage.m_recapture);
    EXPECT_EQ(2, stage.m_clearCount);
    EXPECT_EQ(0, stage.m_charset);
    // Zero width means no screen has been captured yet.
    EXPECT_EQ(0, stage.m_capturedScreen->GetWidth());
    EXPECT_FALSE(stage.m_sidePicture);
    EXPECT_TRUE(stage.m_software);

    // The transition image has the stage size in 24 bits; the mask and rule surfaces have the
    // stage size in 8 bits.
    const std::shared_ptr<ISurface> image = stage.m_transitionLayer->GetImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(200, image->GetWidth());
    EXPECT_EQ(150, image->GetHeight());
    EXPECT_EQ(ISurface::PIXEL_BITS_24, image->GetPixelBits());
    EXPECT_EQ(ISurface::PIXEL_BITS_8, stage.m_maskSurface->GetPixelBits());
    EXPECT_EQ(200, stage.m_maskSurface->GetWidth());
    EXPECT_EQ(ISurface::PIXEL_BITS_8, stage.m_ruleSurface->GetPixelBits());
    EXPECT_EQ(150, stage.m_ruleSurface->GetHeight());
    EXPECT_EQ(stage.m_sideBarSurface, stage.m_sideBar1->GetImage());
    EXPECT_EQ(stage.m_sideBarSurface, stage.m_sideBar2->GetImage());
}

TEST_F(StageConstruction, ZeroSizeSettingsTakeTheWindowSize)
{
    // Overrides the fixture's 200 x 150 with zeros, so size comes from the 320 x 240 renderer and
    // the scale stays 1.
    ResetStageSettings(0, 0);
    CStage stage(nullptr, {MakeEntry(frame, true)});
    EXPECT_EQ(320, stage.GetWidth());
    EXPECT_EQ(240, stage.GetHeight());
    EXPECT_EQ(320, stage.m_transitionLayer->GetImage()->GetWidth());
    EXPECT_FLOAT_EQ(1.0f, stage.m_screenScale);
}

TEST_F(StageConstruction, WithoutAStartedRendererTheStageStaysEmptyAndHarmless)
{
    auto broken = std::make_shared<FrameRenderer>(320, 240, true);
    // Only a failing entry, so nothing starts: no factories, no root layer and no software flag.
    CStage stage(nullptr, {MakeEntry(broken, false)});
    EXPECT_FALSE(stage.m_layerFactory);
    EXPECT_FALSE(stage.m_rootLayer);
    EXPECT_FALSE(stage.m_software);
    std::vector<std::string> names;
    // Each call below must return without effect and without touching the missing layers.
    stage.ChangeMessageLayer("msg", 1);
    stage.RemoveLayers("a", &names);
    stage.Update();
    stage.Render();
    stage.EndTransition();
    stage.OnResize();
    stage.TakeScreenShot();
    EXPECT_FALSE(stage.CaptureScreen(10, 10));
    EXPECT_FALSE(stage.m_currentMessageLayer);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(0, broken->starts);
}

TEST_F(StageConstruction, MessageLayersMoveIntoAndOutOfTheTree)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    // Mode 0 creates or selects a layer without attaching it.
    stage.ChangeMessageLayer("msg", 0);
    const std::shared_ptr<CLinkableTextLayer> first = stage.m_currentMessageLayer;
    EXPECT_FALSE(stage.m_messageLayers["msg"].attached);
    EXPECT_FALSE(stage.m_rootLayer->FindChild("msg"));

    // Into the tree: the same text object, shown by a node on both pages.
    stage.ChangeMessageLayer("msg", 1);
    EXPECT_EQ(first, stage.m_currentMessageLayer);
    EXPECT_TRUE(stage.m_messageLayers["msg"].attached);
    const std::shared_ptr<CLayerSet> node = stage.m_rootLayer->FindChild("msg");
    ASSERT_TRUE(node);
    EXPECT_EQ(CLayerSet::KIND_DISPLAY_OBJECT, node->GetKind());
    EXPECT_EQ(first, node->GetBackDisplay());
    EXPECT_EQ(first, node->PrepareBackDisplay()) << "no back buffer: both pages are the text layer";

    // Mode 0 never touches the tree.
    stage.ChangeMessageLayer("", 0);
    stage.ChangeMessageLayer("msg", 0);
    EXPECT_EQ(node, stage.m_rootLayer->FindChild("msg"));
    EXPECT_EQ(first, stage.m_currentMessageLayer);

    // Out of the tree: the node goes, the text continues in a copy.
    stage.ChangeMessageLayer("msg", -1);
    EXPECT_FALSE(stage.m_rootLayer->FindChild("msg"));
    EXPECT_FALSE(stage.m_messageLayers["msg"].attached);
    ASSERT_TRUE(stage.m_currentMessageLayer);
    EXPECT_NE(first, stage.m_currentMessageLayer);
    EXPECT_EQ(stage.m_messageLayers["msg"].textLayer, stage.m_currentMessageLayer);

    // Taking out a layer that is already out makes no copy.
    const std::shared_ptr<CLinkableTextLayer> second = stage.m_currentMessageLayer;
    stage.ChangeMessageLayer("msg", -1);
    EXPECT_EQ(second, stage.m_currentMessageLayer);

    // A new layer with a positive mode starts in the tree; moving it in again re-makes its node.
    stage.ChangeMessageLayer("top", 1);
    EXPECT_TRUE(stage.m_messageLayers["top"].attached);
    const std::shared_ptr<CLayerSet> topNode = stage.m_rootLayer->FindChild("top");
    ASSERT_TRUE(topNode);
    // Attaching an attached layer again replaces its node, while the same text layer stays shown.
    stage.ChangeMessageLayer("top", 1);
    EXPECT_TRUE(stage.m_messageLayers["top"].attached);
    EXPECT_NE(topNode, stage.m_rootLayer->FindChild("top"));
    EXPECT_EQ(stage.m_currentMessageLayer, stage.m_rootLayer->FindChild("top")->GetBackDisplay());
    // Three layers remain: "", "msg" and "top".
    EXPECT_EQ(3u, stage.m_messageLayers.size());
}

TEST_F(StageConstruction, NewMessageLayersTakeTheCharset)
{
    CStage stage(nullptr, {MakeEntry(frame, true)});
    // m_charset is applied only to layers created after it is set; "" was made at construction and
    // keeps 0.
    stage.m_charset = 2;
    stage.ChangeMessageLayer("utf8", 0);
    EXPECT_EQ(2, stage.m_currentMessageLayer->GetCharset());
    stage.ChangeMessageLayer("", 0);
    EXPECT_EQ(0, stage.m_currentMessageLayer->GetCharset());
}

class StageRemoveLayers : public StageConstruction {
protected:
    void SetUp() override
    {
        StageConstruction::SetUp();
        stage = std::make_unique<CStage>(nullptr, CStage::RendererList{MakeEntry(frame, true)});
        // Dotted names make SetChild build the inner nodes "a" and "a.c" as well.
        for (const char* name : {"a.b", "a.c.d", "e"})
            stage->m_rootLayer->SetChild(name, ImageNode(*stage, SolidSurface(4, 4, kRed)));
        // Flips the pages so the front page also holds the tree.
        stage->EndTransition();
    }

    std::vector<std::string> Remove(const std::string& name)
    {
        std::vector<std::string> names;
        stage->RemoveLayers(name, &names);
        // Sorted because the tests do not fix the order in which RemoveLayers reports names.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<CStage> stage;
};

TEST_F(StageRemoveLayers, RemovesTheSubtreeFromTheEditedPage)
{
    // Removing "a" reports the node and every descendant.
    EXPECT_EQ((std::vector<std::string>{"a", "a.b", "a.c", "a.c.d"}), Remove("a"));
    EXPECT_FALSE(stage->m_rootLayer->FindChild("a"));
    EXPECT_TRUE(stage->m_rootLayer->FindChild("e"));
    EXPECT_EQ(1u, stage->m_rootLayer->GetFrontChildren().count("a")) << "shown until the flip";
    stage->EndTransition();
    EXPECT_EQ(0u, stage->m_rootLayer->GetFrontChildren().count("a"));

    // A missing child under an existing node reports nothing.
    EXPECT_EQ((std::vector<std::string>{}), Remove("e.x"));
    // A null names pointer is accepted.
    stage->RemoveLayers("e", nullptr);
    EXPECT_FALSE(stage->m_rootLayer->FindChild("e"));
}

TEST_F(StageRemoveLayers, MissingNamesRemoveAndCreateNothing)
{
    EXPECT_TRUE(Remove("x.y.z").empty());
    EXPECT_FALSE(stage->m_rootLayer->FindChild("x"));
    EXPECT_TRUE(Remove("a.zz").empty());
    EXPECT_TRUE(stage->m_rootLayer->FindChild("a.b"));
    EXPECT_TRUE(Remove("").empty()) << "the empty name is the name of one node, not of the tree";
    // Only "a" and "e" remain at the top of the back page.
    EXPECT_EQ(2u, stage->m_rootLayer->GetBackChildren().size());
}

TEST_F(StageRemoveLayers, EmptyNameReportsOnlyTheNodeOfThatName)
{
    // The default message layer, put into the tree, is the node named "".
    stage->ChangeMessageLayer("", 1);
    EXPECT_EQ((std::vector<std::string>{""}), Remove(""));
    EXPECT_TRUE(stage->m_rootLayer->FindChild("a.b"));
    EXPECT_TRUE(stage->m_rootLayer->FindChild("e"));
}

TEST_F(StageConstruction, SurfaceCacheListingAfterALayerDelete)
{
    // Two 512 x 256 RGBA images of half a megabyte each, a budget that keeps both.
    CDynamicVariables::GetInstance()->SetInt("ini.SurfaceCacheSize", 10 * 1024 * 1024);
    TempDir dir;
    // Each image is 512 × 256 × 4 bytes, exactly 0.5 MB, which gives the 1.0 and 0.5 figures in
    // the listings below.
    const std::string a = dir.Write("a.png", PngBytes(*SolidSurface(512, 256, 0x80FF0000u)));
    const std::string b = dir.Write("b.png", PngBytes(*SolidSurface(512, 256, 0x8000FF00u)));
    CStage stage(nullptr, {MakeEntry(frame, true)});
    for (const auto& name : {std::pair<const char*, std::string>{"first", a}, {"second", b}}) {
        std::shared_ptr<ISurface> image = stage.m_surfaceCache->Get(name.second);
        ASSERT_TRUE(image);
        ASSERT_EQ(ISurface::PIXEL_BITS_32, image->GetPixelBits());
        stage.m_rootLayer->SetChild(name.first, ImageNode(stage, image));
    }
    stage.EndTransition();
    // ListSurfaces(false) lists surfaces in use, ListSurfaces(true) lists cached ones that are
    // unused; each path is followed by ", ".
    EXPECT_EQ("Active(1.000000MB): " + a + ", " + b + ", ", stage.ListSurfaces(false));
    EXPECT_EQ("Cache (0.000000MB): ", stage.ListSurfaces(true));

    std::vector<std::string> names;
    stage.RemoveLayers("first", &names);
    EXPECT_EQ(std::vector<std::string>{"first"}, names);
    // Still on the shown page, so still in use until the flip.
    EXPECT_EQ("Active(1.000000MB): " + a + ", " + b + ", ", stage.ListSurfaces(false));
    stage.EndTransition();
    // After the flip "first" is gone from both pages, so its image moves from the active list into
    // the cache.
    EXPECT_EQ("Active(0.500000MB): " + b + ", ", stage.ListSurfaces(false));
    EXPECT_EQ("Cache (0.500000MB): " + a + ", ", stage.ListSurfaces(true));
}

TEST_F(StageConstruction, DestructionStopsTheRememberedMessageLayerTweens)
{
    // The tween lasts 1000 ms, so the 5000 ms advance below would finish it if it were still
    // registered.
    platform::VirtualClock clock(1000);
    int values = 0;
    bool finished = false;
    auto stage = std::make_unique<CStage>(nullptr, CStage::RendererList{MakeEntry(frame, true)});
    auto* tween = new TTween<int>([&values](int) { ++values; }, 0, 100, 1000, 0);
    tween->SetOnFinish([&finished] { finished = true; });
    const int32_t id = RegisterTween(tween);
    // One update starts the tween before it is remembered by the stage.
    UpdateTweens(clock.Now());
    // Remembered under the default message layer "", whose tweens the destructor stops.
    stage->m_messageLayerTweens[""].Add(id);
    stage.reset();

    // Counted after destruction; any later callback or finish would show that the tween kept
    // running.
    const int before = values;
    clock.Advance(5000);
    UpdateTweens(clock.Now());
    EXPECT_EQ(before, values);
    EXPECT_FALSE(finished);
}

} // namespace
} // namespace vordane::stagetest
