// [lyc], [lyprop], [lydel], [lydrag] and [flip]: the edited page, the images given back to the
// surface cache, the records that rebuild layers, and the messages of failures.
#include "tests/engine_layer/LayerTagFixture.h"

#include <functional>

#include "classes/common/geometry/CRect.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::layertest {

namespace {

// Expected after the tag both for a file that cannot be opened and for a refused mask, so the two
// expectations share one text.
const char* const kFileMessage = "指定されたファイルは見つからないか、非対応形式です。";

} // namespace

// Each case reuses id a, so every [lyc] replaces the layer of the case before. The anchor is half
// the size, 100/2 and 50/2.
TEST_F(LayerTagTest, PlainColourLayersTakeTheirFormatFromTheColourDigits)
{
    struct Case {
        const char* color;
        ISurface::PIXEL_BITS bits;
        // Six digits give a 24-bit image reported with alpha FF. Eight digits give 32 bits and
        // keep the given 0x80. Three digits are not shorthand: "F00" is the number 0xF00 with
        // alpha 0.
        uint32_t pixel;  // 0xAARRGGBB
    };
    const Case cases[] = {
        // Opaque: masks and transitions read the fourth byte as alpha.
        {"FF0000", ISurface::PIXEL_BITS_24, 0xFFFF0000u},
        {"80FF0000", ISurface::PIXEL_BITS_32, 0x80FF0000u},
        {"F00", ISurface::PIXEL_BITS_32, 0x00000F00u},
    };
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        Tag("lyc", {{"id", "a"}, {"width", "100"}, {"height", "50"}, {"color", c.color}});
        const auto node = Node("a");
        ASSERT_TRUE(node);
        const auto image = node->GetImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(100, image->GetWidth());
        EXPECT_EQ(50, image->GetHeight());
        EXPECT_EQ(c.bits, image->GetPixelBits());
        // The far corner, (99, 49), shows the fill covers the whole 100 by 50, not just the
        // origin.
        EXPECT_EQ(c.pixel, image->GetPixel(CPoint(99, 49)));
        EXPECT_EQ(50, node->GetAnchorX());
        EXPECT_EQ(25, node->GetAnchorY());
    }
}

TEST_F(LayerTagTest, LayerAppearsOnlyAfterFlipAtItsProperties)
{
    RunScript("[lyc id=a width=4 height=4 color=FF0000]\n[lyprop id=a left=100]\n");
    // After the script the layer lives only on the back page: the front has no children, yet
    // FindChild finds it.
    EXPECT_TRUE(Stage().m_rootLayer->GetFrontChildren().empty());
    ASSERT_TRUE(Node("a"));
    EXPECT_EQ(100, Node("a")->GetBackDisplay()->GetX());

    Tag("flip", {});
    ASSERT_EQ(1u, Stage().m_rootLayer->GetFrontChildren().count("a"));
    EXPECT_EQ(100, Node("a")->GetX());
    Draw();
    // Left 100 puts the 4-pixel red square at x 100 to 103, so x 99 keeps the black of an empty
    // frame.
    EXPECT_EQ(0xFF0000u, FrameRgb(100, 0));
    EXPECT_EQ(0u, FrameRgb(99, 0));
}

TEST_F(LayerTagTest, LayerWhoseImageFailsLeavesTheOldLayerInPlace)
{
    WritePng("rgb.png", *SolidSurface(4, 4, 0xFF00FF00u, ISurface::PIXEL_BITS_24));
    RunScript("[lyc id=a width=4 height=4 color=FF0000]\n"
              "[lyc id=a file=none.png]\n"
              "[lyc id=a width=-1 height=4 color=FF0000]\n"
              "[lyc id=a width=100000 height=100000 color=FF0000]\n"
              "[lyc id=a file=rgb.png mask=rgb.png]\n");
    const std::vector<std::string> expected = {
        std::string("main.iet(2): [lyc file=\"none.png\"] ") + kFileMessage,
        "main.iet(3): [lyc width=\"-1\" height=\"4\"] 不正なパラメータです。",
        "main.iet(4): [lyc width=\"100000\" height=\"100000\"] 不正なパラメータです。",
        std::string("main.iet(5): [lyc mask=\"rgb.png\"] ") + kFileMessage,
    };
    // Every log line with that full stop is collected, so any extra message also fails the
    // comparison.
    EXPECT_EQ(expected, LogLinesWith("。")) << LogText();
    ASSERT_TRUE(Node("a"));
    EXPECT_EQ(0x00FF0000u, Node("a")->GetImage()->GetPixel(CPoint(0, 0)) & 0x00FFFFFFu);
    // The image and the refused mask (the same file, counted twice) went back to the cache.
    EXPECT_EQ(0, Users("rgb.png"));
}

// A colour layer of no width or height is an empty layer, not a mistake: it takes properties,
// flips, and draws nothing however it is placed, turned, scaled or clipped.
TEST_F(LayerTagTest, AColourLayerWithoutSizeIsAnEmptyLayerThatDrawsNothing)
{
    // The background fills the whole 640 by 480 screen. The four empty layers get blend modes,
    // scales and clips that would show if anything were drawn. The save at the end checks that
    // capturing such a page still writes a file.
    RunScript("[lyc id=bg width=640 height=480 color=204060]\n"
              "[lyc id=none width=0 height=0 color=FF0000]\n"
              "[lyc id=alpha width=0 height=0 color=80FFFFFF]\n"
              "[lyc id=flat width=50 height=0 color=FFFFFF]\n"
              "[lyc id=thin width=0 height=50 color=FFFFFF]\n"
              "[lyprop id=none left=10 top=10 alpha=128]\n"
              "[lyprop id=alpha left=300 top=200 rotate=30 xscale=400 yscale=400 layermode=add]\n"
              "[lyprop id=flat left=100 top=100 rotate=45 xscale=300]\n"
              "[lyprop id=thin left=200 top=100 clip=0,0,20,20 layermode=screen]\n"
              "[flip]\n"
              "[takess]\n[savess file=shot width=64 height=48]\n");
    // An empty vector: none of these tags may log a message.
    EXPECT_EQ(std::vector<std::string>{}, LogLinesWith("。")) << LogText();
    const struct {
        const char* id;
        int32_t width, height, anchorX, anchorY;
    } layers[] = {{"none", 0, 0, 0, 0}, {"alpha", 0, 0, 0, 0}, {"flat", 50, 0, 25, 0}, {"thin", 0, 50, 0, 25}};
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.id);
        const auto node = Node(layer.id);
        ASSERT_TRUE(node);
        ASSERT_TRUE(node->GetImage());
        EXPECT_EQ(layer.width, node->GetImage()->GetWidth());
        EXPECT_EQ(layer.height, node->GetImage()->GetHeight());
        EXPECT_EQ(layer.anchorX, node->GetAnchorX());
        EXPECT_EQ(layer.anchorY, node->GetAnchorY());
    }
    Draw();
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            // Every pixel must keep the background colour, so neither the add nor the screen mode
            // blended anything in.
            ASSERT_EQ(0x204060u, FrameRgb(x, y)) << "at " << x << ", " << y;
        }
    }
    EXPECT_TRUE(Exists("save/shot.png"));
}

TEST_F(LayerTagTest, MaskIsKeptOnlyWhenTheLayerTakesIt)
{
    WritePng("image.png", *SolidSurface(4, 4, 0xFFFFFFFFu));
    WritePng("mask.png", *SolidSurface(4, 4, 0x80, ISurface::PIXEL_BITS_8));
    WritePng("small.png", *SolidSurface(2, 2, 0x80, ISurface::PIXEL_BITS_8));
    // Both layers use image.png. Only the 4 by 4 mask matches the 4 by 4 image; the 2 by 2 one
    // does not.
    RunScript("[lyc id=good file=image.png mask=mask.png]\n[lyc id=small file=image.png mask=small.png]\n");
    ASSERT_TRUE(Node("good"));
    EXPECT_TRUE(Node("good")->GetMask());
    // The kept mask counts one user. The refused small.png has been given back, so it counts none.
    EXPECT_EQ(1, Users("mask.png"));
    ASSERT_TRUE(Node("small"));
    EXPECT_FALSE(Node("small")->GetMask());
    EXPECT_EQ(0, Users("small.png"));
    EXPECT_EQ(2, Users("image.png"));
}

// Only a.b.c is asked for. The missing a and a.b on its path are made as containers, not as image
// layers.
TEST_F(LayerTagTest, DottedPathCreatesTheContainersOnTheWay)
{
    StartEngine();
    Tag("lyc", {{"id", "a.b.c"}, {"width", "2"}, {"height", "2"}, {"color", "FFFFFF"}});
    ASSERT_TRUE(Node("a"));
    ASSERT_TRUE(Node("a.b"));
    EXPECT_EQ(CLayerSet::KIND_CONTAINER, Node("a")->GetKind());
    EXPECT_EQ(CLayerSet::KIND_CONTAINER, Node("a.b")->GetKind());
    EXPECT_EQ(CLayerSet::KIND_IMAGE_LAYER, Node("a.b.c")->GetKind());
}

// A picture or an animation holds no layers: a layer made inside one is nowhere, and the log
// says so with the tag's place and id (level 1) instead of the [lyprop] after it failing to find
// it. A container with the picture as one of its layers holds both.
TEST_F(LayerTagTest, ALayerInsideAPictureIsLoggedAndMadeNowhere)
{
    // Raised before RunScript boots the engine, so the lines about nowhere layers are logged.
    CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
    WritePng("screen.png", *SolidSurface(8, 8, 0xFF0000FFu));
    WritePng("slot.png", *SolidSurface(4, 4, 0xFFFFFFFFu));
    RunScript("[lyc id=menu file=screen.png]\n"
              "[lyc id=menu.slot1 file=slot.png]\n"
              "[lyc id=menu.row.slot2 width=4 height=4 color=FF0000]\n"
              "[anime id=menu.bird mode=init file=slot.png]\n"
              "[anime id=walk mode=init file=slot.png]\n"
              "[lyc id=walk.shadow file=slot.png]\n"
              "[lyc id=box.bg file=screen.png]\n"
              "[lyc id=box.slot1 file=slot.png]\n"
              "[anime id=box.bird mode=init file=slot.png]\n");
    const std::string message = "画像やアニメーションのレイヤーの中にはレイヤーを作れないため、無視します。";
    const std::vector<std::string> expected = {
        "main.iet(2): [lyc id=\"menu.slot1\"] " + message,
        "main.iet(3): [lyc id=\"menu.row.slot2\"] " + message,
        "main.iet(4): [anime id=\"menu.bird\"] " + message,
        "main.iet(6): [lyc id=\"walk.shadow\"] " + message,
    };
    EXPECT_EQ(expected, LogLinesWith("main.iet(")) << LogText();

    const auto& records = m_engine->GetSaveData()->GetLayerRecords();
    for (const char* nowhere : {"menu.slot1", "menu.row", "menu.row.slot2", "menu.bird", "walk.shadow"}) {
        SCOPED_TRACE(nowhere);
        EXPECT_FALSE(Node(nowhere));
        EXPECT_EQ(0u, records.count(nowhere)) << "a save would make it nowhere again";
    }
    ASSERT_TRUE(Node("menu"));
    EXPECT_EQ(CLayerSet::KIND_IMAGE_LAYER, Node("menu")->GetKind());
    // The images of the layers made nowhere went back: only box.slot1 and the two animations hold slot.png.
    EXPECT_EQ(3, Users("slot.png"));

    ASSERT_TRUE(Node("box"));
    EXPECT_EQ(CLayerSet::KIND_CONTAINER, Node("box")->GetKind());
    for (const char* made : {"box.bg", "box.slot1", "box.bird"}) {
        SCOPED_TRACE(made);
        EXPECT_TRUE(Node(made));
        EXPECT_EQ(1u, records.count(made));
    }
}

TEST_F(LayerTagTest, EveryPropertyChangesTheEditedPageOnly)
{
    struct Case {
        const char* attribute;
        const char* value;
        std::function<int64_t(const IDisplayObject&)> get;
        int64_t expected;
    };
    // Packs the clip into one number: 1,2,3,4 gives 1*1000000 + 2*10000 + 3*100 + 4 = 1020304.
    // This stays distinct only while y, width and height are below 100.
    const auto clip = [](const IDisplayObject& d) {
        const IRect& r = d.GetClipRect();
        return int64_t(r.GetX()) * 1000000 + r.GetY() * 10000 + r.GetWidth() * 100 + r.GetHeight();
    };
    // Scales are 16.16 fixed point: 150 gives 1.5*65536 = 0x18000, and 33 gives 0.33*65536 =
    // 21626.88, cut to 21626. " -7px" shows leading spaces and a px suffix are accepted. A clip of
    // three numbers or an unknown mode leaves 0.
    const Case cases[] = {
        {"left", "100", [](const IDisplayObject& d) { return d.GetX(); }, 100},
        {"top", " -7px", [](const IDisplayObject& d) { return d.GetY(); }, -7},
        {"alpha", "128", [](const IDisplayObject& d) { return d.GetAlpha(); }, 128},
        {"anchorx", "3", [](const IDisplayObject& d) { return d.GetAnchorX(); }, 3},
        {"anchory", "4", [](const IDisplayObject& d) { return d.GetAnchorY(); }, 4},
        {"rotate", "45", [](const IDisplayObject& d) { return d.GetRotate(); }, 45},
        {"xscale", "150", [](const IDisplayObject& d) { return d.GetXScale(); }, 0x18000},
        {"xscale", "-50", [](const IDisplayObject& d) { return d.GetXScale(); }, -0x8000},
        {"yscale", "33", [](const IDisplayObject& d) { return d.GetYScale(); }, 21626},
        {"reversex", "1", [](const IDisplayObject& d) { return d.GetReverseX(); }, 1},
        {"reversey", "yes", [](const IDisplayObject& d) { return d.GetReverseY(); }, 1},
        {"visible", "0", [](const IDisplayObject& d) { return d.IsVisible(); }, 0},
        {"clip", "1,2,3,4", clip, 1020304},
        {"clip", "1,2,3", clip, 0},
        {"layermode", "add", [](const IDisplayObject& d) { return d.GetLayerMode(); }, 1},
        {"layermode", "multiply", [](const IDisplayObject& d) { return d.GetLayerMode(); }, 2},
        {"layermode", "screen", [](const IDisplayObject& d) { return d.GetLayerMode(); }, 4},
        {"layermode", "bogus", [](const IDisplayObject& d) { return d.GetLayerMode(); }, 0},
    };
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        // The layer is rebuilt and flipped for each case, so no earlier value carries over and
        // before reads the front page.
        Tag("lyc", {{"id", "a"}, {"width", "8"}, {"height", "8"}, {"color", "FFFFFF"}});
        Tag("flip", {});
        const auto node = Node("a");
        ASSERT_TRUE(node);
        const int64_t before = c.get(*node);
        Tag("lyprop", {{"id", "a"}, {c.attribute, c.value}});
        EXPECT_EQ(c.expected, c.get(*node->GetBackDisplay()));
        EXPECT_EQ(before, c.get(*node)) << "the shown page changed before the flip";
        Tag("flip", {});
        EXPECT_EQ(c.expected, c.get(*node));
    }
}

TEST_F(LayerTagTest, ImageLayerPropertiesReachBothPagesAtOnce)
{
    StartEngine();
    Tag("lyc", {{"id", "a"}, {"width", "8"}, {"height", "8"}, {"color", "FFFFFF"}});
    Tag("flip", {});
    // Unlike the properties above, these two reach both pages with no flip.
    Tag("lyprop", {{"id", "a"}, {"left", "5"}, {"clickablethreshold", "77"}, {"draggable", "1"}});
    const auto node = Node("a");
    // The back page is an IDisplayObject; the cast gives access to the ILayer getters for
    // threshold and dragging.
    const auto back = std::dynamic_pointer_cast<ILayer>(node->GetBackDisplay());
    ASSERT_TRUE(back);
    EXPECT_EQ(77, node->GetClickableThreshold());
    EXPECT_EQ(77, back->GetClickableThreshold());
    EXPECT_TRUE(node->IsDraggable());
    EXPECT_TRUE(back->IsDraggable());
    Tag("lyprop", {{"id", "a"}, {"draggable", "0"}});
    // Turning dragging off is also immediate on the shown page.
    EXPECT_FALSE(node->IsDraggable());
}

TEST_F(LayerTagTest, RootAndMessageLayersAreReachedBySpecialNames)
{
    // "!" names the root and "~" the message layer with the empty name. "~nothing" and a plain id
    // that was never made are both not found.
    RunScript("[lyprop id=! alpha=128]\n[lyprop id=~ left=10]\n[lyprop id=~nothing left=10]\n[lyprop id=none]\n");
    const auto root = Stage().m_rootLayer;
    // The root's alpha changes on the back page only; the shown page keeps 255.
    EXPECT_EQ(128, root->GetBackDisplay()->GetAlpha());
    EXPECT_EQ(255, root->GetAlpha());
    // The message layer moves at once, without a flip.
    EXPECT_EQ(10, Stage().m_messageLayers.at("").textLayer->GetX());
    const std::vector<std::string> expected = {
        "main.iet(3): [lyprop id=\"~nothing\"] 指定されたレイヤーが見つかりません。",
        "main.iet(4): [lyprop id=\"none\"] 指定されたレイヤーが見つかりません。",
    };
    EXPECT_EQ(expected, LogLinesWith("見つかりません")) << LogText();
    // Only the [lyprop] on "~" leaves a record under that key.
    EXPECT_EQ(1u, m_engine->GetSaveData()->GetLayerRecords().at("~").size());
}

TEST_F(LayerTagTest, RecordsFollowTheLayersAndReplayRecordsNothing)
{
    StartEngine();
    const std::map<std::string, std::string> white = {{"width", "8"}, {"height", "8"}, {"color", "FFFFFF"}};
    // The flag marks a replayed tag: replays build layers but must leave the records alone.
    const auto lyc = [&](const std::string& id, bool replay) {
        std::map<std::string, std::string> params = white;
        params["id"] = id;
        Tag("lyc", params, replay);
    };
    lyc("a.b", false);
    Tag("lyprop", {{"id", "a.b"}, {"left", "1"}, {"top", "2"}});
    Tag("lyprop", {{"id", "a.b"}, {"left", "3"}, {"alpha", "4"}});
    Tag("lyprop", {{"id", "a.b"}, {"rotate", "9"}}, true);
    lyc("a.c.d", false);
    lyc("z", true);
    lyc("keep", false);

    auto& records = m_engine->GetSaveData()->GetLayerRecords();
    ASSERT_EQ(2u, records.at("a.b").size());
    EXPECT_EQ("lyc", records.at("a.b")[0].GetTagName());
    // The two plain [lyprop]s merge into one record where the later left 3 wins and top 2 stays.
    // The replayed rotate is absent.
    const std::map<std::string, std::string> merged = {{"id", "a.b"}, {"left", "3"}, {"top", "2"}, {"alpha", "4"}};
    EXPECT_EQ(merged, records.at("a.b")[1].GetParams());
    // z was made during a replay, so it exists as a node yet has no record.
    EXPECT_EQ(0u, records.count("z"));
    EXPECT_TRUE(Node("z"));

    // A new [lyc] starts the layer's record afresh.
    lyc("a.b", false);
    EXPECT_EQ(1u, records.at("a.b").size());

    // Deleting a removes its whole subtree and the records of every descendant, while keep,
    // outside it, keeps its record.
    Tag("lydel", {{"id", "a"}});
    EXPECT_FALSE(Node("a"));
    EXPECT_FALSE(Node("a.c.d"));
    EXPECT_EQ(0u, records.count("a.b"));
    EXPECT_EQ(0u, records.count("a.c.d"));
    EXPECT_EQ(1u, records.count("keep"));
}

TEST_F(LayerTagTest, DeletingReportsTheSurfaceMemoryAndReleasesTheImage)
{
    WritePng("red.png", *SolidSurface(4, 4, 0xFFFF0000u));
    // Three removals report: the [lyc] clearing its id, [animedel] removing the layer, and [lydel]
    // of an id that is not there.
    RunScript("[lyc id=a file=red.png]\n[animedel id=a]\n[lydel id=nothing]\n");
    EXPECT_FALSE(Node("a"));
    EXPECT_EQ(0, Users("red.png"));
    const std::vector<std::string> active = LogLinesWith("Active(");
    const std::vector<std::string> cached = LogLinesWith("Cache (");
    // [lyc] removes what was at its id too, and each removal reports.
    ASSERT_EQ(3u, active.size()) << LogText();
    ASSERT_EQ(3u, cached.size());
    // In the second report, from [animedel], red.png has left the active list and shows up in the
    // cached one.
    EXPECT_EQ(std::string::npos, active[1].find("red.png"));
    EXPECT_NE(std::string::npos, cached[1].find("red.png, "));
}

TEST_F(LayerTagTest, DragStartsOnlyOnDraggableLayers)
{
    RunScript("[lyc id=a width=8 height=8 color=FFFFFF]\n[lydrag id=missing]\n");
    EXPECT_EQ(1u, LogLinesWith("main.iet(2): [lydrag id=\"missing\"] 指定されたレイヤーが見つかりません。").size())
        << LogText();
    int dragins = 0;
    Node("a")->SetEventHandler(ILayer::EVENT_DRAGIN, [&dragins]() { ++dragins; });
    Tag("lydrag", {{"id", "a"}});
    // a is not draggable yet, so [lydrag] does nothing.
    EXPECT_EQ(0, dragins);
    Tag("lyprop", {{"id", "a"}, {"draggable", "1"}});
    // The flip puts a, made without one in the script, on the shown page before the drag.
    Tag("flip", {});
    Tag("lydrag", {{"id", "a"}});
    EXPECT_EQ(1, dragins);
}

} // namespace vordane::layertest
