#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/graphics/CLayerSet.h"
#include "tests/graphics/LayerFixtures.h"

namespace vordane {
namespace {

using test::LayerTest;
using test::MakeSurface;
using Names = std::vector<std::string>;

// A display object that writes its name into a shared log in each pass.
class CNamed : public CDisplayObject {
public:
    CNamed(std::string name, Names* updates, Names* draws)
        : m_name(std::move(name)), m_updates(updates), m_draws(draws)
    {
    }
    void UpdateSelf(const CMatrix2D&, float, int32_t) override { m_updates->push_back(m_name); }
    void DrawSelf(const CMatrix2D&, float, int32_t) override { m_draws->push_back(m_name); }

private:
    std::string m_name;
    Names* m_updates;
    Names* m_draws;
};

class LayerSetTest : public testing::Test {
protected:
    std::shared_ptr<CLayerSet> Named(const std::string& name)
    {
        return std::make_shared<CLayerSet>(
            std::shared_ptr<IDisplayObject>(std::make_shared<CNamed>(name, &updates, &draws)));
    }
    void Frame()
    {
        updates.clear();
        draws.clear();
        root.Update(CMatrix2D(), 255.0f);
        root.Draw(CMatrix2D(), 255.0f);
    }

    CLayerSet root;
    Names updates, draws;
};

TEST(SLessNumberString, NumbersByValueOtherNamesByBytes)
{
    const CLayerSet::SLessNumberString less;
    const std::pair<const char*, const char*> ordered[] = {
        {"2", "10"}, {"-1", "0"}, {"10", "1a"}, {"B", "a"}, {"", "a"},
        {"-5", "-"}, {"99999999999", "x"}, {"a", "ab"}, {"9", "\x82\xa0"},
    };
    for (const auto& p : ordered) {
        EXPECT_TRUE(less(p.first, p.second)) << p.first << " < " << p.second;
        EXPECT_FALSE(less(p.second, p.first)) << p.second << " < " << p.first;
    }
    // Same value, same name.
    const std::pair<const char*, const char*> same[] = {
        {"01", "1"}, {"", "0"}, {"-", "-0"}, {"2147483647", "99999999999"}};
    for (const auto& p : same) {
        EXPECT_FALSE(less(p.first, p.second)) << p.first;
        EXPECT_FALSE(less(p.second, p.first)) << p.first;
    }
}

// std::map needs a strict weak ordering; checked over every triple of a mixed set of names.
TEST(SLessNumberString, IsAStrictWeakOrdering)
{
    const CLayerSet::SLessNumberString less;
    const Names names = {"",  "-",   "0",  "00", "1",  "01", "1a", "2",   "10", "-1",
                         "-a", "--1", "a",  "B",  "b1", "#",  " 3", "3 ", "\xE3\x81\x82",
                         "-2147483648", "-99999999999"};
    const auto equivalent = [&](const std::string& a, const std::string& b) {
        return !less(a, b) && !less(b, a);
    };
    for (const auto& a : names) {
        EXPECT_FALSE(less(a, a)) << a;
        for (const auto& b : names)
            for (const auto& c : names) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a << " < " << b << " < " << c;
                }
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c)) << a << " ~ " << b << " ~ " << c;
                }
            }
    }
}

TEST_F(LayerSetTest, ChildrenDrawAscendingAndUpdateDescending)
{
    for (const char* name : {"2", "10", "1", "bg"})
        root.SetChild(name, Named(name));
    root.Flip();
    Frame();
    EXPECT_EQ((Names{"1", "2", "10", "bg"}), draws);
    EXPECT_EQ((Names{"bg", "10", "2", "1"}), updates);
    EXPECT_EQ(root.FindChild("1"), root.FindChild("01"));
}

TEST_F(LayerSetTest, EditsShowOnlyAfterFlip)
{
    root.SetChild("a", Named("a"));
    EXPECT_NE(nullptr, root.FindChild("a"));  // found on the edited page at once
    Frame();
    EXPECT_TRUE(draws.empty());
    root.Flip();
    Frame();
    EXPECT_EQ(Names{"a"}, draws);

    root.SetChild("a", nullptr);
    EXPECT_EQ(nullptr, root.FindChild("a"));
    Frame();
    EXPECT_EQ(Names{"a"}, draws);  // still on screen
    root.Flip();
    Frame();
    EXPECT_TRUE(draws.empty());
}

TEST_F(LayerSetTest, DottedPathsMakeContainersOnTheWay)
{
    root.SetChild("a.b", nullptr);
    EXPECT_EQ(nullptr, root.FindChild("a"));  // removing makes nothing

    root.SetChild("a.b", Named("b"));
    auto a = root.FindChild("a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(CLayerSet::KIND_CONTAINER, a->GetKind());
    EXPECT_NE(nullptr, root.FindChild("a.b"));

    a->SetChild("0", Named("zero"));
    EXPECT_EQ(a->FindChild("0"), root.FindChild("a."));  // the empty name is the number 0

    root.SetChild("img", std::make_shared<CLayerSet>(std::shared_ptr<ILayer>()));
    root.SetChild("img.x", Named("x"));  // not a container: nothing changes
    EXPECT_EQ(nullptr, root.FindChild("img.x"));
    EXPECT_EQ(nullptr, root.FindChild("missing.x"));
}

TEST_F(LayerSetTest, PathsAreCutAtADotThatNoCharacterSwallows)
{
    // UTF-8 "あ" (E3 81 82): 0x82 would claim the dot as a Shift_JIS trail byte; it cannot be one.
    root.SetChild("\xE3\x81\x82.b", Named("b"));
    auto outer = root.FindChild("\xE3\x81\x82");
    ASSERT_NE(nullptr, outer);
    EXPECT_EQ(CLayerSet::KIND_CONTAINER, outer->GetKind());
    EXPECT_NE(nullptr, outer->FindChild("b"));
    // A real Shift_JIS name ("ア", 83 41) keeps both its bytes.
    root.SetChild("\x83\x41.c", Named("c"));
    EXPECT_NE(nullptr, root.FindChild("\x83\x41.c"));
}

TEST_F(LayerSetTest, BackDisplayIsCopiedOnceAndShownAfterFlip)
{
    auto node = std::make_shared<CLayerSet>();
    root.SetChild("n", node);
    root.Flip();
    const auto shared = node->GetBackDisplay();  // both pages hold one object
    const auto back = node->PrepareBackDisplay();
    EXPECT_NE(shared, back);
    EXPECT_EQ(back, node->GetBackDisplay());
    EXPECT_EQ(back, node->PrepareBackDisplay());  // no second copy

    back->SetAlpha(10);
    EXPECT_EQ(255, node->GetAlpha());  // the shown page is unchanged
    node->SetX(7);                      // the node's own setters change both pages
    EXPECT_EQ(7, node->GetX());
    EXPECT_EQ(7, back->GetX());
    root.Flip();
    EXPECT_EQ(10, node->GetAlpha());
    EXPECT_EQ(back, node->GetBackDisplay());  // shared again after the flip
    EXPECT_NE(back, node->PrepareBackDisplay());
}

TEST_F(LayerSetTest, FlipVisitsBackChildrenOfUnsplitNodes)
{
    auto a = std::make_shared<CLayerSet>();
    root.SetChild("a", a);
    root.Flip();
    auto child = Named("c");
    a->SetChild("c", child);  // only a's page changes; root's pages are still shared
    root.Flip();
    Frame();
    EXPECT_EQ(Names{"c"}, draws);
}

TEST_F(LayerSetTest, ContainerIgnoresImageLayerOperations)
{
    root.SetImage(MakeSurface(2, 2, ISurface::PIXEL_BITS_32, 0));
    root.SetDraggable(true);
    root.SetEventHandler(ILayer::EVENT_CLICK, [] {});
    EXPECT_EQ(nullptr, root.GetImage());
    EXPECT_FALSE(root.IsDraggable());
    EXPECT_FALSE(root.GetEventHandler(ILayer::EVENT_CLICK));
    EXPECT_EQ(0, root.GetColorKey());
}

TEST_F(LayerSetTest, CloneOfAContainerDrawsItsOwnChildren)
{
    root.SetChild("a", Named("a"));
    root.Flip();
    std::unique_ptr<IDisplayObject> copy(root.Clone(true));
    {
        CLayerSet source;  // a copy outliving its source must not call back into it
        source.SetChild("s", Named("s"));
        source.Flip();
        std::unique_ptr<IDisplayObject> orphan(source.Clone(true));
        copy.swap(orphan);
    }
    updates.clear();
    draws.clear();
    copy->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(Names{"s"}, draws);
}

// Handlers run inside the update pass and may change the tree under it.
TEST_F(LayerSetTest, HandlersMayEraseLayersAndFlipDuringTheWalk)
{
    test::CFakeInput input;
    ILayerInput::SetInstance(&input);
    auto renderer = std::make_shared<CNullRenderer>();
    int clicks = 0;
    for (const char* name : {"1", "2", "3"}) {
        auto layer = std::make_shared<CLayer>(renderer);
        layer->SetImage(MakeSurface(10, 10, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
        layer->SetEventHandler(ILayer::EVENT_CLICK, [this, &clicks] {
            ++clicks;
            root.SetChild("1", nullptr);
            root.SetChild("2", nullptr);
            root.SetChild("3", nullptr);
            root.Flip();  // drops the nodes and the layer that is running
        });
        root.SetChild(name, std::make_shared<CLayerSet>(std::shared_ptr<ILayer>(layer)));
    }
    root.Flip();
    input.MoveTo(5, 5);
    input.Press();
    root.Update(CMatrix2D(), 255.0f);
    // Every layer of the walk was still visited, and the tree is empty afterwards.
    EXPECT_EQ(3, clicks);
    EXPECT_TRUE(root.GetFrontChildren().empty());
    ILayerInput::SetInstance(nullptr);
}

TEST_F(LayerTest, ImageLayerNodeChangesBothPages)
{
    auto layer = MakeLayer(MakeSurface(4, 4, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
    auto node = std::make_shared<CLayerSet>(std::shared_ptr<ILayer>(layer));
    auto back = std::dynamic_pointer_cast<ILayer>(node->PrepareBackDisplay());
    ASSERT_NE(nullptr, back);
    ASSERT_NE(std::static_pointer_cast<ILayer>(layer), back);
    EXPECT_EQ(layer->GetImage(), back->GetImage());  // the copy shares the image

    node->SetClickableThreshold(9);
    EXPECT_EQ(9, layer->GetClickableThreshold());
    EXPECT_EQ(9, back->GetClickableThreshold());
    back->SetColorKey(0x123456);
    EXPECT_EQ(0, node->GetColorKey());
    node->Flip();
    EXPECT_EQ(0x123456, node->GetColorKey());
}

TEST_F(LayerTest, DragOfASplitNodeRaisesDraginOnceAndMovesBothPages)
{
    auto layer = MakeLayer(MakeSurface(4, 4, ISurface::PIXEL_BITS_32, 0xFFFFFFFF));
    layer->SetX(10);
    layer->SetY(10);
    auto node = std::make_shared<CLayerSet>(std::shared_ptr<ILayer>(layer));
    int dragins = 0;
    int dragouts = 0;
    node->SetEventHandler(ILayer::EVENT_DRAGIN, [&dragins] { ++dragins; });
    node->SetEventHandler(ILayer::EVENT_DRAGOUT, [&dragouts] { ++dragouts; });
    node->SetDraggable(true);
    // The edited page holds its own copy, placed elsewhere.
    auto back = std::dynamic_pointer_cast<ILayer>(node->PrepareBackDisplay());
    ASSERT_TRUE(back);
    back->SetX(20);

    input.MoveTo(12, 12);
    input.Press();
    node->BeginDrag();
    EXPECT_EQ(1, dragins);
    EXPECT_TRUE(back->IsEventEnabled(ILayer::EVENT_DRAGIN));

    // Both pages follow the mouse from where each was.
    input.Hold();
    input.MoveTo(17, 14);
    node->Update(CMatrix2D(), 255.0f);
    node->UpdateBack(CMatrix2D(), 255.0f);
    EXPECT_EQ(15, layer->GetX());
    EXPECT_EQ(12, layer->GetY());
    EXPECT_EQ(25, back->GetX());
    EXPECT_EQ(12, back->GetY());

    // Shown after a flip, the edited layer carries the drag on, and ends it once.
    node->Flip();
    input.MoveTo(18, 14);
    node->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(26, node->GetX());
    input.Release();
    node->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(1, dragouts);
    EXPECT_EQ(1, dragins);
    node->BeginDrag();
    EXPECT_EQ(2, dragins);
}

} // namespace
} // namespace vordane
