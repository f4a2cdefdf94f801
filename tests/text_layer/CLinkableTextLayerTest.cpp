/*
 * Drives CLinkableTextLayer through the TextLayerTest fixture's fake clock and mouse input to
 * check its clickable links. BeginLink opens a link: characters printed after it get a highlight
 * and join the link, until EndLink, a frame or Clear closes it. Each test moves the mouse,
 * presses, advances the clock and runs frames. It then checks hover, highlight alpha fading in and
 * out, click callbacks and enabling. Further tests cover how line breaking, dropped blocks and
 * Clone change which characters a link holds.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/text_layer/TextLayerFixtures.h"

namespace vordane::test {
namespace {

typedef CLinkableTextLayer::CLinkableOneChar LinkChar;

// Adds helpers that read body characters as link characters and drive the fixture's mouse and
// clock.
class LinkTest : public TextLayerTest {
protected:
    static const LinkChar* CharOf(const CTextLayer& layer, size_t index)
    {
        // Yields null when the character at index is not a CLinkableOneChar; at throws when index
        // is past the end.
        return dynamic_cast<const LinkChar*>(BodyChars(layer).at(index));
    }

    void MoveTo(int32_t x, int32_t y) { input.mouse = CPoint(x, y); }

    // A frame after time has passed.
    void FrameAfter(IDisplayObject& layer, uint32_t ms)
    {
        // The clock is advanced before the frame so that the frame's updates see the later time.
        clock.Advance(ms);
        Frame(layer);
    }
};

TEST_F(LinkTest, OnlyCharactersPrintedInsideALinkGetHighlights)
{
    auto layer = MakeLinkable(240);
    layer->Print(kA);
    layer->BeginLink([] {});
    layer->Print("a~");
    // Setting rubysize before AddText gives the ruby characters an 8-pixel-high highlight, which
    // is checked at the end.
    layer->GetProperty().rubysize = 8;
    layer->AddText(kI, Repeat(kA, 2));
    layer->EndLink();
    layer->Print(kA);

    // Body character 1 is the half-width 'a', so its highlight is 12 wide and 24 tall, starts at
    // alpha 0 and is drawn in add mode.
    EXPECT_FALSE(CharOf(*layer, 0)->GetHighlight());
    const auto& highlight = CharOf(*layer, 1)->GetHighlight();
    ASSERT_TRUE(highlight);
    EXPECT_EQ(highlight->GetWidth(), 12);
    EXPECT_EQ(highlight->GetHeight(), 24);
    EXPECT_EQ(highlight->GetAlpha(), 0);
    EXPECT_EQ(highlight->GetLayerMode(), IDisplayObject::LAYERMODE_ADD);
    // A character without a glyph has nothing to light or hit.
    EXPECT_FALSE(CharOf(*layer, 2)->GetHighlight());
    // Character 4 is the kA printed after EndLink, outside the link.
    EXPECT_FALSE(CharOf(*layer, 4)->GetHighlight());

    // Body characters join first, then the ruby of the same block.
    ASSERT_EQ(layer->GetLinks().size(), 1u);
    const auto& chars = layer->GetLinks()[0]->GetChars();
    std::vector<int32_t> sequence;
    for (const LinkChar* c : chars)
        sequence.push_back(c->GetSequence());
    // Sequences 1 to 5 are 'a', '~', the base kI and its two ruby characters, so the '~' joins the
    // link even though it has no highlight.
    EXPECT_EQ(sequence, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // Block 3 of the first line is the kI block that carries the ruby.
    const auto& rubyHighlight = layer->GetLines()[0]->GetBlocks()[3]->GetRubyChars()[0];
    const auto* ruby = dynamic_cast<const LinkChar*>(rubyHighlight.get());
    ASSERT_TRUE(ruby && ruby->GetHighlight());
    EXPECT_EQ(ruby->GetHighlight()->GetHeight(), 8);
}

TEST_F(LinkTest, HoverLightsTheWholeLinkAndLeavingLetsTheGlowRunOut)
{
    auto layer = MakeLinkable(240);
    layer->BeginLink([] {});
    layer->Print(Repeat(kA, 3).c_str());
    layer->EndLink();
    Frame(*layer);

    MoveTo(5, 5);
    Frame(*layer);  // the highlight sees the mouse, the link starts the glow
    ASSERT_TRUE(layer->GetLinks()[0]->IsHover());
    Frame(*layer);  // the glow's clock starts at its first update
    // The last character's tween id is kept to check that moving inside the link does not restart
    // the glow and that leaving ends it.
    const int32_t tween = CharOf(*layer, 2)->GetHighlightTween();
    EXPECT_NE(tween, 0);
    // The expected alphas trace a glow that rises to 128 over 500 ms and falls again: 64 at 250
    // ms, 128 at 500 ms and 64 at 750 ms.
    FrameAfter(*layer, 250);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(CharOf(*layer, k)->GetHighlight()->GetAlpha(), 64, 1) << k;
    FrameAfter(*layer, 250);
    EXPECT_EQ(CharOf(*layer, 0)->GetHighlight()->GetAlpha(), 128);
    FrameAfter(*layer, 250);
    EXPECT_NEAR(CharOf(*layer, 0)->GetHighlight()->GetAlpha(), 64, 1);  // on its way back

    // Moving within the link keeps the glow running.
    MoveTo(30, 5);
    Frame(*layer);
    EXPECT_EQ(CharOf(*layer, 2)->GetHighlightTween(), tween);

    MoveTo(200, 200);
    Frame(*layer);
    EXPECT_FALSE(layer->GetLinks()[0]->IsHover());
    // 600 ms after the mouse leaves, the highlight is back at 0 and the tween is no longer active.
    FrameAfter(*layer, 600);
    EXPECT_EQ(CharOf(*layer, 0)->GetHighlight()->GetAlpha(), 0);
    EXPECT_FALSE(IsTweenActive(tween));
}

TEST_F(LinkTest, ClickDisablesEveryLinkAndCallsBackOnce)
{
    auto layer = MakeLinkable(240);
    std::vector<std::string> calls;
    layer->BeginLink([&] { calls.push_back("first"); });
    layer->Print(kA);
    layer->NewLine();
    layer->BeginLink([&] { calls.push_back("second"); });
    layer->Print(kI);
    layer->EndLink();

    // (5, 5) is over the first link's character; the second link sits on the next line.
    MoveTo(5, 5);
    Frame(*layer);
    FrameAfter(*layer, 100);
    // The press is held over two frames, and the callback still runs only once.
    input.pressed = true;
    Frame(*layer);
    Frame(*layer);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    for (size_t k = 0; k < 2; ++k) {
        // After the click, every highlight, including the second link's, is dark and has no click
        // handler.
        EXPECT_EQ(CharOf(*layer, k)->GetHighlight()->GetAlpha(), 0) << k;
        EXPECT_FALSE(CharOf(*layer, k)->GetHighlight()->GetEventHandler(ILayer::EVENT_CLICK)) << k;
    }

    // The other choice is deaf too until the links are enabled again.
    MoveTo(5, 30);
    Frame(*layer);
    EXPECT_EQ(calls.size(), 1u);
    // After EnableLinks, a release followed by a new press over the second link fires its
    // callback.
    layer->EnableLinks();
    input.pressed = false;
    Frame(*layer);
    input.pressed = true;
    Frame(*layer);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(LinkTest, DisableLinksDarkensALitLinkAtOnce)
{
    auto layer = MakeLinkable(240);
    layer->BeginLink([] {});
    layer->Print(kA);
    MoveTo(5, 5);
    Frame(*layer);
    Frame(*layer);
    FrameAfter(*layer, 250);
    ASSERT_GT(CharOf(*layer, 0)->GetHighlight()->GetAlpha(), 0);
    // DisableLinks drops the alpha within the same call, not on the next frame, and later frames
    // keep it at 0.
    layer->DisableLinks();
    EXPECT_EQ(CharOf(*layer, 0)->GetHighlight()->GetAlpha(), 0);
    FrameAfter(*layer, 100);
    EXPECT_EQ(CharOf(*layer, 0)->GetHighlight()->GetAlpha(), 0);
    EXPECT_FALSE(layer->GetLinks()[0]->IsHover());
}

TEST_F(LinkTest, BlocksMovedByLineBreakingJoinTheLinkOnce)
{
    struct Case {
        const char* label;
        bool hung;
        std::string text;
    };
    const Case cases[] = {
        {"carried bracket", true, Repeat(kA, 3) + kOpen + kI},
        {"pulled down", false, Repeat(kA, 4) + kClose},
    };
    // In each case line breaking moves a block after its characters joined the link. The link must
    // hold each printed character exactly once: its size matches Print's count, and a set of its
    // pointers finds no duplicates.
    for (const Case& c : cases) {
        auto layer = MakeLinkable();
        layer->GetProperty().hung = c.hung;
        layer->BeginLink([] {});
        const int32_t printed = layer->Print(c.text.c_str());
        const auto& chars = layer->GetLinks()[0]->GetChars();
        EXPECT_EQ(int32_t(chars.size()), printed) << c.label;
        EXPECT_EQ(std::set<const LinkChar*>(chars.begin(), chars.end()).size(), chars.size()) << c.label;
    }
}

TEST_F(LinkTest, ABlockDroppedForANarrowedAreaLeavesItsLink)
{
    auto layer = MakeLinkable(200);
    layer->BeginLink([] {});
    layer->Print("ab (");
    layer->EndLink();
    // The bracket is carried to the next line, where it no longer fits.
    layer->GetProperty().width = 10;
    layer->GetProperty().size = 12;
    layer->Print("x");
    ASSERT_EQ(layer->TakeDroppedTexts(), (std::vector<std::string>{"("}));

    // The dropped '(' leaves the link, which keeps only the first three body characters, 'a', 'b'
    // and the space, and still reacts to hover.
    const auto& chars = layer->GetLinks()[0]->GetChars();
    const std::vector<const CTextLayer::COneChar*> onPage = BodyChars(*layer);
    const std::vector<const CTextLayer::COneChar*> linked(chars.begin(), chars.end());
    EXPECT_EQ(linked, std::vector<const CTextLayer::COneChar*>(onPage.begin(), onPage.begin() + 3));
    MoveTo(5, 5);
    Frame(*layer);
    EXPECT_TRUE(layer->GetLinks()[0]->IsHover());
}

TEST_F(LinkTest, LayoutClosesTheLinkAndClearDropsThem)
{
    auto layer = MakeLinkable(96, 24);
    layer->BeginLink([] {});
    layer->Print(kA);
    // Running a frame closes the open link, so the kI printed next joins nothing.
    Frame(*layer);
    EXPECT_FALSE(layer->IsLinkOpen());
    layer->Print(kI);
    EXPECT_EQ(layer->GetLinks()[0]->GetChars().size(), 1u);

    // A page break inside a link: the new page has neither links nor an open link.
    layer->BeginLink([] {});
    // A return of -2 means the page filled up while the link was open.
    EXPECT_EQ(layer->Print(Repeat(kA, 4).c_str()), -2);
    layer->Clear();
    EXPECT_TRUE(layer->GetLinks().empty());
    EXPECT_FALSE(layer->IsLinkOpen());
    layer->Print(kA);
    EXPECT_FALSE(CharOf(*layer, 0)->GetHighlight());
}

TEST_F(LinkTest, CloneCarriesWorkingLinksAndLeavesTheSourceWithout)
{
    auto layer = MakeLinkable(240);
    int32_t clicks = 0;
    layer->BeginLink([&] { ++clicks; });
    layer->Print(Repeat(kA, 2).c_str());
    layer->SetLinkEnabled(false);

    // Clone(true) moves the links to the copy. The source is left with none and no open link,
    // while the copy keeps the open link and the disabled flag, and its link points at the copy's
    // own characters.
    std::unique_ptr<IDisplayObject> made(layer->Clone(true));
    auto* copy = dynamic_cast<CLinkableTextLayer*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(layer->GetLinks().empty());
    EXPECT_FALSE(layer->IsLinkOpen());
    EXPECT_TRUE(copy->IsLinkOpen());
    EXPECT_FALSE(copy->IsLinkEnabled());
    ASSERT_EQ(copy->GetLinks().size(), 1u);
    EXPECT_EQ(copy->GetLinks()[0]->GetChars()[0], CharOf(*copy, 0));

    // Text printed into the copy while its link is open joins that link.
    copy->Print(kI);
    EXPECT_EQ(copy->GetLinks()[0]->GetChars().size(), 3u);

    // The source is destroyed before hovering and clicking, so the copy's link and callback must
    // work on their own.
    layer.reset();
    MoveTo(5, 5);
    Frame(*copy);
    EXPECT_TRUE(copy->GetLinks()[0]->IsHover());
    input.pressed = true;
    Frame(*copy);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace vordane::test
