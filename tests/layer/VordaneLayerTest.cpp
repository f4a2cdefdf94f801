/*
 * Tests CVordaneLayer, a node that holds a shown page and an edited back page, a tree of children
 * under dotted names, tween ids from the shared tween registry, and images taken from the surface
 * cache. Each test gets its own SLayerWorld, whose cache and layer factory build every node, image
 * and frame used here. Edits go to the back page until Flip, so many checks compare GetX or
 * GetImage on the shown page with GetBackDisplay. MovieLayer plays a CMja movie into a layer's
 * surface, drives it with a virtual clock and reads one byte back from the world's render target.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayer.h"
#include "classes/common/image/CMja.h"
#include "classes/common/layer/CAnimationLayer.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/tween/ITween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"
#include "tests/layer/LayerTestSupport.h"

namespace vordane {
namespace {

typedef std::shared_ptr<CVordaneLayer> Node;

class EngineLayers : public ::testing::Test {
protected:
    // The registry keeps tweens and ids between tests, so it is cleared on both sides of each
    // test.
    void SetUp() override { ClearTweenRegistry(); }
    void TearDown() override { ClearTweenRegistry(); }

    // Built from the cache alone and used here as a parent for SetChild.
    Node Container() { return std::make_shared<CVordaneLayer>(world.cache); }
    std::shared_ptr<ILayer> Layer(const char* image = nullptr)
    {
        // When an image is named, Get takes one cache reference for this layer, which the
        // image-release test expects the node to give back.
        std::shared_ptr<ILayer> layer = world.layerFactory->Create();
        if (image)
            layer->SetImage(world.cache->Get(image));
        return layer;
    }
    Node ImageNode(const char* image = nullptr)
    {
        return std::make_shared<CVordaneLayer>(world.cache, Layer(image));
    }

    // Per-test surface cache, loader, layer factory and render target.
    test::SLayerWorld world;
};

// Collected into a sorted set so comparisons ignore the map's order.
std::set<std::string> Keys(const CVordaneLayer::LayerMap& map)
{
    std::set<std::string> keys;
    for (const auto& entry : map)
        keys.insert(entry.first);
    return keys;
}

TEST_F(EngineLayers, CollectsTheEditedSubtreeUnderDottedNames)
{
    Node root = Container();
    Node ab = ImageNode();
    root->SetChild("a.b", ab);  // a is made on the way, as an engine container
    root->SetChild("a.c.d", ImageNode());
    root->SetChild("z", ImageNode());

    CVordaneLayer::LayerMap all;
    // An empty start name collects from the root down. The root itself gets no key, while the
    // intermediate containers "a" and "a.c" do.
    root->CollectAllLayers("", all);
    EXPECT_EQ((std::set<std::string>{"a", "a.b", "a.c", "a.c.d", "z"}), Keys(all));
    EXPECT_EQ(ab, all["a.b"]);

    CVordaneLayer::LayerMap under;
    root->CollectAllLayers("a.c", under);
    EXPECT_EQ((std::set<std::string>{"a.c", "a.c.d"}), Keys(under));

    CVordaneLayer::LayerMap prefixed;
    // The third argument is prepended to each key, so "a.c.d" becomes "root.a.c.d".
    root->CollectLayers("", prefixed, "root.");
    EXPECT_EQ(1u, prefixed.count("root.a.c.d"));

    CVordaneLayer::LayerMap none;
    root->CollectAllLayers("a.nothing", none);
    // z is an image node with no children, so a path below it resolves to nothing.
    root->CollectAllLayers("z.below", none);
    EXPECT_TRUE(none.empty());
}

// A tween that logs what happens to it and may run a handler when finished.
class CLogTween : public ITween {
public:
    CLogTween(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    // Reports ended only after Stop or Finish, which is what lets UpdateTweens drop the tween.
    bool Update(uint32_t) override { return m_ended; }
    void Stop() override
    {
        m_log->push_back(m_name + " stop");
        m_ended = true;
    }
    void Finish() override
    {
        m_log->push_back(m_name + " finish");
        // Set before the handler runs, so the tween already counts as ended if the handler
        // destroys the node that holds it.
        m_ended = true;
        if (onFinish)
            onFinish();
    }

    // Optional. The reentrancy test uses it to drop the last pointer to the node.
    std::function<void()> onFinish;

private:
    std::string m_name;
    // Not owned. The test's vector must outlive the tween.
    std::vector<std::string>* m_log;
    bool m_ended = false;
};

TEST_F(EngineLayers, StopsAndFinishesItsTweensInIdOrderOnce)
{
    std::vector<std::string> log;
    const int32_t first = RegisterTween(new CLogTween("first", &log));
    const int32_t second = RegisterTween(new CLogTween("second", &log));
    Node node = ImageNode();
    // Added as second, first, second. The log expects "first" ahead of "second" and "second" only
    // once, so finishing goes by id with duplicates merged, not by the order AddTween saw.
    node->AddTween(second);
    node->AddTween(first);
    node->AddTween(second);
    node->AddTween(9999);  // never registered: ignored
    EXPECT_TRUE(node->IsTweening());
    node->FinishTweens();
    EXPECT_EQ((std::vector<std::string>{"first finish", "second finish"}), log);
    // Neither a repeated FinishTweens nor StopTweens logs anything, so the node dropped the ids it
    // finished.
    node->FinishTweens();
    node->StopTweens();
    EXPECT_EQ(2u, log.size());

    // Ended tweens stay registered until the next update, and the node forgot them anyway.
    UpdateTweens(platform::NowMilliseconds());
    EXPECT_FALSE(IsTweenActive(first));
    const int32_t third = RegisterTween(new CLogTween("third", &log));
    node->AddTween(third);
    // Tweens still held at destruction are stopped, not finished.
    node.reset();  // destruction stops what is left
    EXPECT_EQ("third stop", log.back());
}

TEST_F(EngineLayers, AFinishHandlerMayDestroyTheNodeWhoseTweensItFinishes)
{
    std::vector<std::string> log;
    Node node = ImageNode();
    auto* a = new CLogTween("a", &log);
    auto* b = new CLogTween("b", &log);
    node->AddTween(RegisterTween(a));
    node->AddTween(RegisterTween(b));
    // The handler destroys the node in the middle of FinishTweens, yet b must still be finished
    // afterwards.
    a->onFinish = [&node] { node.reset(); };
    // Called through a raw pointer because the handler empties node during the call.
    CVordaneLayer* raw = node.get();
    raw->FinishTweens();
    EXPECT_FALSE(node);
    EXPECT_EQ((std::vector<std::string>{"a finish", "b finish"}), log);
}

TEST_F(EngineLayers, IsTweeningLooksAtTheEditedPageAndTheSubtree)
{
    std::vector<std::string> log;
    Node root = Container();
    Node child = ImageNode();
    root->SetChild("c", child);
    EXPECT_FALSE(root->IsTweening());
    child->AddTween(RegisterTween(new CLogTween("t", &log)));
    // A tween on a child makes its parent report tweening as well.
    EXPECT_TRUE(root->IsTweening());

    // Hidden on the edited page only: not tweening, though the tween runs and the screen shows it.
    child->PrepareBackDisplay()->SetVisible(false);
    // IsVisible reads the shown page, which is still visible.
    EXPECT_TRUE(child->IsVisible());
    EXPECT_FALSE(child->IsTweening());
    EXPECT_FALSE(root->IsTweening());
    child->Flip();
    child->SetVisible(true);
    // The root's own hidden edited page is enough to make it report false here.
    root->PrepareBackDisplay()->SetVisible(false);
    EXPECT_FALSE(root->IsTweening());
}

TEST_F(EngineLayers, SuspendedDraggingComesBackOnlyWhereItWas)
{
    Node root = Container();
    Node draggable = ImageNode();
    Node fixed = ImageNode();
    Node split = ImageNode();
    draggable->SetDraggable(true);
    split->SetDraggable(true);
    root->SetChild("d", draggable);
    root->SetChild("f", fixed);
    root->SetChild("g.s", split);
    // Two pages with different layers, both draggable.
    auto back = std::dynamic_pointer_cast<ILayer>(split->PrepareBackDisplay());
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->IsDraggable());

    // Suspending clears the flag on every draggable layer in the subtree, on both of split's
    // pages.
    root->SuspendDrag(true);
    EXPECT_FALSE(draggable->IsDraggable());
    EXPECT_FALSE(split->IsDraggable());
    EXPECT_FALSE(back->IsDraggable());
    root->SuspendDrag(false);
    EXPECT_TRUE(draggable->IsDraggable());
    // Resuming restores only layers that were draggable when suspended, so fixed stays false.
    EXPECT_FALSE(fixed->IsDraggable());
    EXPECT_TRUE(split->IsDraggable());
    EXPECT_TRUE(back->IsDraggable());
    // A second resume has nothing left to give back.
    draggable->SetDraggable(false);
    // The first resume forgot what it restored, so a flag cleared by hand stays cleared.
    root->SuspendDrag(false);
    EXPECT_FALSE(draggable->IsDraggable());
}

TEST_F(EngineLayers, SwitchingAnEventOnAContainerReachesEveryLayerOfBothPages)
{
    Node root = Container();
    Node shown = ImageNode();
    Node edited = ImageNode();
    root->SetChild("shown", shown);
    // After Flip, "shown" is on the shown page and "a.edited" is added to the edited page only.
    root->Flip();
    root->SetChild("a.edited", edited);  // only on the edited page so far
    root->SetEventEnabled(ILayer::EVENT_CLICK, false);
    EXPECT_FALSE(shown->IsEventEnabled(ILayer::EVENT_CLICK));
    EXPECT_FALSE(edited->IsEventEnabled(ILayer::EVENT_CLICK));
    // Only the named event is switched. Drag is untouched.
    EXPECT_TRUE(edited->IsEventEnabled(ILayer::EVENT_DRAG));
    root->SetEventEnabled(ILayer::EVENT_CLICK, true);
    EXPECT_TRUE(shown->IsEventEnabled(ILayer::EVENT_CLICK));
}

TEST_F(EngineLayers, PropertiesChangeTheEditedPageUnlessThereIsNoBackBuffer)
{
    Node image = ImageNode();
    // "left" sets x and "alpha" sets alpha, both on the back page only until Flip.
    image->ApplyProperties({{"left", "40"}, {"alpha", "10"}});
    EXPECT_EQ(0, image->GetX());
    EXPECT_EQ(40, image->GetBackDisplay()->GetX());
    image->Flip();
    EXPECT_EQ(40, image->GetX());
    EXPECT_EQ(10, image->GetAlpha());

    auto text = std::make_shared<CDisplayObject>();
    // With the third argument true, PrepareBackDisplay hands back the display object itself, so a
    // property shows at once.
    Node message = std::make_shared<CVordaneLayer>(world.cache, std::shared_ptr<IDisplayObject>(text), true);
    EXPECT_EQ(text, message->PrepareBackDisplay());
    message->ApplyProperties({{"top", "25"}});
    EXPECT_EQ(25, message->GetY());
    EXPECT_EQ(text, message->GetBackDisplay());
}

TEST_F(EngineLayers, DyingNodesGiveTheirPagesImagesBackToTheCache)
{
    CSurfaceManager& cache = *world.cache;
    const char* const image = "p_4x4";

    Node shared = ImageNode(image);
    ISurface* surface = shared->GetImage().get();
    shared.reset();
    // The node took the reference once and gave it back once.
    EXPECT_EQ(0, cache.GetRefCount(surface));

    // Pages split by an edit: two layers show the one surface the node got once. Another
    // layer showing the same file keeps its count when the node dies.
    Node split = ImageNode(image);
    surface = split->GetImage().get();
    Node other = ImageNode(image);
    split->ApplyProperties({{"left", "5"}});
    ASSERT_EQ(5, split->GetBackDisplay()->GetX());
    ASSERT_EQ(0, split->GetX());
    // Counts: one reference from split, which has two layers, plus one from other.
    EXPECT_EQ(2, cache.GetRefCount(surface));
    split.reset();
    EXPECT_EQ(1, cache.GetRefCount(surface));
    // Still active because other holds its reference.
    EXPECT_EQ(1u, cache.GetActiveSurfaces().count(image));
    other.reset();
    EXPECT_EQ(0, cache.GetRefCount(surface));

    // A back page given an image of its own gives back both.
    Node replaced = ImageNode(image);
    surface = replaced->GetImage().get();
    auto backLayer = std::dynamic_pointer_cast<ILayer>(replaced->PrepareBackDisplay());
    ASSERT_TRUE(backLayer);
    // This Get adds a reference of its own that the back layer holds, so both surfaces must drop
    // to zero.
    backLayer->SetImage(cache.Get("q_4x4"));
    ISurface* backSurface = backLayer->GetImage().get();
    replaced.reset();
    EXPECT_EQ(0, cache.GetRefCount(surface));
    EXPECT_EQ(0, cache.GetRefCount(backSurface));
    EXPECT_EQ(0u, cache.GetActiveSurfaces().size());

    // A container releases nothing itself; its child releases its own image when it dies.
    Node child = ImageNode(image);
    surface = child->GetImage().get();
    Node container = Container();
    container->SetChild("c", child);
    container.reset();
    // The container releases nothing, and the test's pointer keeps the child alive.
    EXPECT_EQ(1, cache.GetRefCount(surface));
    child.reset();
    EXPECT_EQ(0, cache.GetRefCount(surface));

    // An animation node releases the image of every frame that is an image layer: once per
    // frame, even when two frames show one file. The frames its split pages share go back
    // once; a frame added on the edited page only goes back too.
    auto animation = std::make_shared<CAnimationLayer>();
    std::shared_ptr<ILayer> f0 = Layer("f_2x2");
    std::shared_ptr<ILayer> f1 = Layer("g_2x2");
    std::shared_ptr<ILayer> f2 = Layer("f_2x2");
    animation->Start(f0);
    animation->AddFrame(f1, 100);
    animation->AddFrame(f2, 200);
    // A frame with no layer has no image to release.
    animation->AddFrame(nullptr, 300);
    Node animated = std::make_shared<CVordaneLayer>(world.cache, std::shared_ptr<IDisplayObject>(animation));
    Node keeper = ImageNode("g_2x2");
    auto edited = std::dynamic_pointer_cast<CAnimationLayer>(animated->PrepareBackDisplay());
    ASSERT_TRUE(edited);
    ASSERT_NE(animation, edited);
    std::shared_ptr<ILayer> f3 = Layer("h_2x2");
    edited->AddFrame(f3, 250);
    ISurface* const f = f0->GetImage().get();
    ISurface* const g = f1->GetImage().get();
    ISurface* const h = f3->GetImage().get();
    // f counts 2 from f0 and f2, and g counts 2 from f1 and keeper.
    ASSERT_EQ(2, cache.GetRefCount(f));
    ASSERT_EQ(2, cache.GetRefCount(g));
    animated.reset();
    EXPECT_EQ(0, cache.GetRefCount(f));
    // g keeps keeper's reference. f drops twice, once per frame, and h drops once, though only the
    // edited page held it.
    EXPECT_EQ(1, cache.GetRefCount(g));
    EXPECT_EQ(0, cache.GetRefCount(h));
    keeper.reset();
    EXPECT_EQ(0u, cache.GetActiveSurfaces().size());
    // p, q, f, g and h are all released and kept in the cache, five names.
    EXPECT_EQ(5u, cache.GetCachedSurfaces().size());
}

// ---- movies ----

class MovieLayer : public EngineLayers {
protected:
    // Three solid 8x8 frames with red bytes 40, 80 and 120. The movie draws into image, which the
    // layer shows, and the node plays movie through layer.
    void SetUp() override
    {
        EngineLayers::SetUp();
        std::vector<test::SMjaFrame> frames;
        for (int k = 0; k < 3; ++k)
            frames.push_back({test::SolidJpeg(8, 8, uint8_t(40 * (k + 1)), 0, 0), {}});
        movie = std::make_shared<CMja>();
        // Open reports success as false.
        ASSERT_FALSE(movie->Open(image, std::make_shared<test::CMemoryFile>(test::WriteMja(10, false, frames)), false));
        layer = world.layerFactory->Create();
        layer->SetImage(image);
        node = std::make_shared<CVordaneLayer>(world.cache, layer, movie);
    }
    // The red byte the frame leaves on screen, where every placement below covers.
    int Drawn(uint32_t ms)
    {
        clock.Advance(ms);
        world.target->Clear();
        node->Draw(CMatrix2D(), 255.0f);
        return world.target->GetLine(12)[12 * 4 + 2];
    }

    platform::VirtualClock clock{3000};
    std::shared_ptr<CSurface> image = std::make_shared<CSurface>();
    std::shared_ptr<CMja> movie;
    std::shared_ptr<ILayer> layer;
    Node node;
};

TEST_F(MovieLayer, EveryFrameReachesTheScreenEvenWhenTheLayerIsTransformed)
{
    const struct {
        const char* what;
        int32_t scale;
        int32_t rotate;
        bool mask;
    } cases[] = {
        {"plain", 0x10000, 0, false},
        {"scaled", 0x30000, 0, false},
        {"rotated", 0x30000, 90, false},
        {"masked", 0x30000, 0, true},
    };
    // JPEG rounding is allowed for by the tolerance of 3. Frames follow at 0, 100 and 200 ms, and
    // after the third the movie is no longer playing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Calling SetUp again builds a fresh movie, layer and node for each case. The world and
        // the clock carry over.
        SetUp();
        node->SetXScale(c.scale);
        node->SetYScale(c.scale);
        node->SetRotate(c.rotate);
        node->SetAnchorX(4);
        node->SetAnchorY(4);
        node->SetX(9);
        node->SetY(9);
        std::shared_ptr<CSurface> mask;
        if (c.mask) {
            mask = std::make_shared<CSurface>();
            mask->Init(8, 8, ISurface::PIXEL_BITS_8, 0);
            mask->Fill(255);
            layer->SetMask(mask);
        }
        EXPECT_TRUE(node->IsPlaying());
        EXPECT_NEAR(40, Drawn(0), 3);
        EXPECT_NEAR(80, Drawn(100), 3);
        EXPECT_NEAR(120, Drawn(100), 3);
        EXPECT_FALSE(node->IsPlaying());
        if (c.mask) {
            // Playing must leave the layer's mask as the one set here.
            EXPECT_EQ(mask, layer->GetMask());
        }
    }
}

} // namespace
} // namespace vordane
