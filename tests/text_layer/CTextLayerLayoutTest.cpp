#include <string>
#include <utility>
#include <vector>

#include "tests/text_layer/TextLayerFixtures.h"

namespace vordane::test {
namespace {

typedef CTextLayer::CProperty P;
typedef std::vector<std::vector<int32_t>> Lines;

class LayoutTest : public TextLayerTest {};

TEST_F(LayoutTest, TextIsCutIntoWordsCharactersAndSingleBytes)
{
    auto layer = MakeLayer(20000);
    EXPECT_EQ(layer->Print("abc def"), 7);
    EXPECT_EQ(LineWidths(*layer), (Lines{{36, 12, 36}}));

    layer->Clear();
    EXPECT_EQ(layer->Print(std::string(1500, 'q').c_str()), 1500);
    EXPECT_EQ(LineWidths(*layer), (Lines{{1023 * 12, 477 * 12}}));

    // A lead byte pairs only with a byte that can follow it; a cut character stands alone.
    layer->Clear();
    EXPECT_EQ(layer->Print("\x82\xa0" "7\x82\n\x82"), 4);
    EXPECT_EQ(LineWidths(*layer), (Lines{{24, 12, 12}, {12}}));
}

TEST_F(LayoutTest, BrokenUtf8NeverSwallowsTheTextAfterIt)
{
    auto layer = MakeLayer(400);
    layer->SetCharset(2);
    // あ, then a character cut short by "a", then a stray continuation byte.
    EXPECT_EQ(layer->Print("\xe3\x81\x82\xe3\x81" "a\x80"), 4);
    const auto& blocks = layer->GetLines()[0]->GetBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0]->GetWidth(), 24);
    EXPECT_EQ(blocks[2]->GetWidth(), 12);
}

TEST_F(LayoutTest, WidthAndHeightLimitsAreExact)
{
    struct Case {
        int32_t width, height;
        bool oneUnit;
        int32_t result;
        int32_t printed;
    };
    const Case cases[] = {
        {96, 480, true, 4, 4},    // a unit exactly as wide as the area fits
        {95, 480, true, -1, 0},   // one pixel more is too wide
        {96, 48, false, 8, 8},    // the second line's bottom reaches the height
        {96, 47, false, -2, 4},   // one pixel less overflows at the fifth character
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(c.width, c.height);
        const std::string text = Repeat(kA, c.oneUnit ? 4 : 8);
        const char* rest = nullptr;
        const int32_t result = c.oneUnit ? layer->AddText(text, "") : layer->Print(text.c_str(), &rest);
        EXPECT_EQ(result, c.result) << c.width << "x" << c.height;
        EXPECT_EQ(layer->GetPrintedCount(), c.printed) << c.width << "x" << c.height;
        if (c.result == -2) {
            EXPECT_EQ(rest, text.c_str() + 8);
        }
    }
}

TEST_F(LayoutTest, HeadProhibitedCharacterHangsOrPullsTheLastBlockDown)
{
    const std::string text = Repeat(kA, 4) + kClose + kI;
    auto hanging = MakeLayer();
    hanging->Print(text.c_str());
    EXPECT_EQ(LineSequences(*hanging), (Lines{{0, 1, 2, 3, 4}, {5}}));
    EXPECT_EQ(hanging->GetLines()[0]->GetLineWidth(), 120);

    auto pulling = MakeLayer();
    pulling->GetProperty().hung = false;
    pulling->Print(text.c_str());
    EXPECT_EQ(LineSequences(*pulling), (Lines{{0, 1, 2}, {3, 4, 5}}));

    // Nothing to pull from a line of one block: the bracket simply begins the line.
    auto single = MakeLayer();
    single->GetProperty().hung = false;
    single->AddText(Repeat(kA, 4), "");
    single->Print(kClose);
    EXPECT_EQ(LineSequences(*single), (Lines{{0, 1, 2, 3}, {4}}));
}

TEST_F(LayoutTest, FootProhibitedBlocksGoDownWithTheBlockThatDidNotFit)
{
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {Repeat(kA, 3) + kOpen + kI, {{0, 1, 2}, {3, 4}}},
        {Repeat(kA, 2) + kOpen + kOpen + kI, {{0, 1}, {2, 3, 4}}},
        {std::string(kOpen) + "abcdefgh", {{0}, {1, 2, 3, 4, 5, 6, 7, 8}}},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer();
        layer->Print(c.text.c_str());
        EXPECT_EQ(LineSequences(*layer), c.lines) << c.text;
    }
}

TEST_F(LayoutTest, ExplicitLineBreakLiftsProhibitionUnlessAnIndentIsOpen)
{
    auto plain = MakeLayer();
    plain->Print((std::string(kA) + "\n" + kComma).c_str());
    EXPECT_EQ(LineSequences(*plain), (Lines{{0}, {1}}));

    auto indented = MakeLayer();
    indented->SetIndent({{kOpen, kClose}}, false);
    indented->Print((std::string(kOpen) + kA + "\n" + kComma).c_str());
    EXPECT_EQ(LineSequences(*indented), (Lines{{0, 1, 2}, {}}));
    EXPECT_EQ(LineWidths(*indented), (Lines{{24, 24, 24}, {-24}}));
}

TEST_F(LayoutTest, RubyAndBaseAreSpreadOverTheWiderRow)
{
    struct Case {
        const char* label;
        std::string base, ruby;
        int32_t rubysize, kerning;
        int32_t width;
        std::vector<int32_t> bodyX, rubyX;
    };
    const Case cases[] = {
        // One base character under wider ruby: half the difference on each side.
        {"wide ruby", kA, Repeat(kI, 4), 8, 0, 32, {4}, {0, 8, 16, 24}},
        {"two bases", Repeat(kA, 2), Repeat(kI, 6), 12, 0, 72, {8, 40}, {0, 12, 24, 36, 48, 60}},
        // Ruby narrower than its base: gaps of 80 / 3 = 26.67 pixels, floored.
        {"narrow ruby", Repeat(kA, 4), Repeat(kI, 2), 8, 0, 96, {0, 24, 48, 72}, {26, 61}},
        // The kerning after the last base character is not part of its net width.
        {"kerning", kA, Repeat(kI, 2), 12, 4, 28, {0}, {0, 12}},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(400);
        layer->GetProperty().rubysize = uint8_t(c.rubysize);
        layer->GetProperty().kerning = c.kerning;
        layer->AddText(c.base, c.ruby);
        const auto& block = layer->GetLines()[0]->GetBlocks().at(0);
        EXPECT_EQ(block->GetWidth(), c.width) << c.label;
        std::vector<int32_t> bodyX, rubyX;
        for (const auto& ch : block->GetBodyChars())
            bodyX.push_back(ch->GetPosX());
        for (const auto& ch : block->GetRubyChars())
            rubyX.push_back(ch->GetPosX());
        EXPECT_EQ(bodyX, c.bodyX) << c.label;
        EXPECT_EQ(rubyX, c.rubyX) << c.label;
    }
}

TEST_F(LayoutTest, RowsStackWithSpacingShadowAndOutline)
{
    struct Case {
        uint32_t style;
        int32_t height, bodyY;
    };
    const Case cases[] = {
        {0, 38, 13},
        {P::STYLE_SHADOW, 40, 14},
        {P::STYLE_OUTLINE, 42, 15},
        {P::STYLE_SHADOW | P::STYLE_OUTLINE, 44, 16},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer(400);
        P& p = layer->GetProperty();
        p.spacetop = 2;
        p.rubysize = 8;
        p.spacemiddle = 3;
        p.spacebottom = 1;
        p.style = c.style;
        layer->AddText(kA, kI);
        const auto& block = layer->GetLines()[0]->GetBlocks().at(0);
        EXPECT_EQ(block->GetHeight(), c.height) << c.style;
        EXPECT_EQ(block->GetBodyChars().at(0)->GetPosY(), c.bodyY) << c.style;
        EXPECT_EQ(block->GetRubyChars().at(0)->GetPosY(), 2) << c.style;
        // An empty line is as tall as a row of text.
        layer->NewLine();
        layer->NewLine();
        EXPECT_EQ(layer->GetLines()[1]->GetLineHeight(), c.height) << c.style;
    }
}

TEST_F(LayoutTest, AlignmentPlacesBlocksOnTheLine)
{
    struct Case {
        P::ALIGN align;
        const char* text;
        std::vector<int32_t> x;
    };
    const Case cases[] = {
        {P::ALIGN_LEFT, "a.b", {0, 12, 24}},
        {P::ALIGN_CENTER, "a", {42}},
        {P::ALIGN_RIGHT, "a.b", {60, 72, 84}},
        {P::ALIGN_EQUALIZE, "a.b", {0, 42, 84}},
        {P::ALIGN_EQUALIZE, "a", {0}},
        {P::ALIGN_EQUALIZE, "a.", {0, 84}},
    };
    for (const Case& c : cases) {
        auto layer = MakeLayer();
        layer->GetProperty().align = c.align;
        layer->Print(c.text);
        layer->Layout();
        std::vector<int32_t> x;
        for (const auto& block : layer->GetLines()[0]->GetBlocks())
            x.push_back(block->GetPosX());
        EXPECT_EQ(x, c.x) << c.align << " " << c.text;
    }
}

TEST_F(LayoutTest, LayoutStacksLinesAndSetsTheCommonPivot)
{
    auto layer = MakeLayer();
    P& p = layer->GetProperty();
    p.left = 10;
    p.top = 20;
    p.entireanchorx = 999;
    layer->Print((Repeat(kA, 4) + "ab").c_str());
    layer->Layout();
    const auto& lines = layer->GetLines();
    EXPECT_EQ(lines[0]->GetX(), 10);
    EXPECT_EQ(lines[0]->GetY(), 20);
    EXPECT_EQ(lines[1]->GetY(), 44);
    EXPECT_EQ(p.entireanchorx, 48);
    EXPECT_EQ(p.entireanchory, 24);
    // Lines turn about the text origin, blocks about the common pivot.
    EXPECT_EQ(lines[1]->GetAnchorX(), 0);
    EXPECT_EQ(lines[1]->GetAnchorY(), -24);
    const auto& second = lines[1]->GetBlocks()[0];
    EXPECT_EQ(second->GetX(), 0);
    EXPECT_EQ(second->GetAnchorX(), 48);
    EXPECT_EQ(second->GetAnchorY(), 0);

    p.anchorcenter = false;
    p.entireanchorx = 7;
    layer->ResetTweens();
    layer->Layout();
    EXPECT_EQ(p.entireanchorx, 7);
    EXPECT_EQ(second->GetAnchorX(), 7);
}

TEST_F(LayoutTest, CentredPivotFollowsTheAlignment)
{
    const std::pair<P::ALIGN, int32_t> cases[] = {
        {P::ALIGN_LEFT, 12}, {P::ALIGN_CENTER, 48}, {P::ALIGN_RIGHT, 84}, {P::ALIGN_EQUALIZE, 48}};
    for (const auto& c : cases) {
        auto layer = MakeLayer();
        layer->GetProperty().align = c.first;
        layer->Print("ab");
        layer->Layout();
        EXPECT_EQ(layer->GetProperty().entireanchorx, c.second) << c.first;
        EXPECT_EQ(layer->GetProperty().entireanchory, 12) << c.first;
    }
}

TEST_F(LayoutTest, VerticalTurnsOnlyLinesFinishedWhileItIsOn)
{
    auto layer = MakeLayer();
    layer->Print(kA);
    layer->NewLine();
    layer->GetProperty().vertical = true;
    layer->Print(kA);
    layer->NewLine();
    layer->GetProperty().vertical = false;
    layer->Print(kA);
    layer->Layout();
    const auto& lines = layer->GetLines();
    EXPECT_EQ(lines[0]->GetRotate(), 0);
    EXPECT_EQ(lines[1]->GetRotate(), 90);
    EXPECT_EQ(lines[2]->GetRotate(), 0);
}

TEST_F(LayoutTest, IndentKeepsWrappedLinesUnderTheOpenerAcrossPages)
{
    auto layer = MakeLayer(240);
    layer->SetIndent({{kOpen, kClose}}, false);
    layer->Print((Repeat(kA, 3) + kOpen + Repeat(kA, 8)).c_str());
    layer->NewLine();
    EXPECT_EQ(LineWidths(*layer), (Lines{{24, 24, 24, 24, 24, 24, 24, 24, 24, 24}, {-96, 24, 24}, {-96}}));
    EXPECT_EQ(layer->GetIndentDepth(), 1u);

    layer->Clear();
    EXPECT_EQ(LineWidths(*layer), (Lines{{-96}}));
    layer->Print(kClose);
    layer->NewLine();
    EXPECT_EQ(layer->GetIndentDepth(), 0u);
    EXPECT_EQ(LineWidths(*layer), (Lines{{-96, 24}, {}}));
}

TEST_F(LayoutTest, NestingDecidesWhetherAnInnerOpenerIndentsAgain)
{
    for (bool nest : {false, true}) {
        auto layer = MakeLayer(240);
        layer->SetIndent({{kOpen, kClose}}, nest);
        layer->Print((std::string(kOpen) + kA + kOpen).c_str());
        EXPECT_EQ(layer->GetIndentDepth(), nest ? 2u : 1u);
        layer->Print(kClose);
        EXPECT_EQ(layer->GetIndentDepth(), nest ? 1u : 0u);
    }
}

TEST_F(LayoutTest, IndentIsGivenUpWhenTheBlockCannotFollowIt)
{
    auto layer = MakeLayer();
    layer->SetIndent({{kOpen, kClose}}, false);
    layer->Print((Repeat(kA, 2) + kOpen).c_str());
    layer->AddText(Repeat(kA, 2), "");
    // The opener goes down with the block (line-end rule); the indent is dropped.
    EXPECT_EQ(layer->GetIndentDepth(), 0u);
    EXPECT_EQ(LineWidths(*layer), (Lines{{24, 24}, {24, 48}}));
}

TEST_F(LayoutTest, ProhibitionSetsFallBackToTheDefaultsOfTheCharset)
{
    auto layer = MakeLayer();
    layer->SetProhibit({}, {"("});
    EXPECT_EQ(layer->GetHeadSet().count(kClose), 1u);
    EXPECT_EQ(layer->GetFootSet(), CTextLayer::CharSet{"("});

    layer->SetCharset(2);
    EXPECT_EQ(layer->GetHeadSet().count("\xe3\x80\x81"), 1u);  // 、 in UTF-8
    EXPECT_EQ(layer->GetHeadSet().count(kComma), 0u);
    EXPECT_EQ(layer->GetFootSet().count("\xe3\x80\x8c"), 1u);  // 「 in UTF-8
    EXPECT_EQ(fontRenderer->GetCharset(), 2);

    layer->SetCharset(1);
    EXPECT_EQ(layer->GetHeadSet().size(), 10u);
    EXPECT_EQ(layer->GetFootSet().size(), 3u);
}

TEST_F(LayoutTest, CarriedTextThatOverflowsOpensTheNextPage)
{
    auto layer = MakeLayer(96, 24);
    const std::string text = Repeat(kA, 3) + kOpen + kI;
    const char* rest = nullptr;
    EXPECT_EQ(layer->Print(text.c_str(), &rest), -2);
    EXPECT_EQ(rest, text.c_str() + 8);
    EXPECT_EQ(LineSequences(*layer)[0], (std::vector<int32_t>{0, 1, 2}));

    layer->Clear();
    EXPECT_EQ(LineSequences(*layer), (Lines{{0}}));
    EXPECT_EQ(layer->Print(rest), 2);
    EXPECT_EQ(LineSequences(*layer), (Lines{{0, 1}}));
    EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetFlags() & CTextLayer::COneBlock::FLAG_FOOT,
              CTextLayer::COneBlock::FLAG_FOOT);
}

TEST_F(LayoutTest, OpenIndentDoesNotBounceACarriedBlockDownThePage)
{
    auto layer = MakeLayer();
    layer->SetIndent({{kOpen, kClose}}, false);
    // The indent is 72 wide; the second line is the indent and a bracket, a full line.
    layer->Print((Repeat(kA, 2) + kOpen + kI).c_str());
    layer->Print(kOpen);
    EXPECT_EQ(LineWidths(*layer), (Lines{{24, 24, 24, 24}, {-72, 24}}));
    EXPECT_EQ(layer->Print(kI), 6);
    EXPECT_EQ(LineWidths(*layer), (Lines{{24, 24, 24, 24}, {-72, 24}, {-72, 24}}));
}

TEST_F(LayoutTest, PulledBlockThatCannotGoLowerStaysWhereItWas)
{
    // A tall ruby block ends the first line; the bracket after it would pull it onto a line
    // that has no room for its height.
    auto layer = MakeLayer(96, 60);
    layer->GetProperty().hung = false;
    layer->Print(Repeat(kA, 3).c_str());
    layer->GetProperty().rubysize = 10;
    layer->AddText(kA, kI);
    layer->GetProperty().rubysize = 0;
    EXPECT_EQ(layer->Print(kClose), 6);
    EXPECT_EQ(LineSequences(*layer), (Lines{{0, 1, 2, 3}, {5}}));
}

// The text of each line, its blocks' texts joined.
std::vector<std::string> LineTexts(const CTextLayer& layer)
{
    std::vector<std::string> lines;
    for (const auto& line : layer.GetLines()) {
        std::string text;
        for (const auto& block : line->GetBlocks())
            text += block->GetText();
        lines.push_back(text);
    }
    return lines;
}

TEST_F(LayoutTest, PlacedTextThatANarrowedAreaNoLongerHoldsIsDroppedAndThePageGoesOn)
{
    // Text printed at width 200 in 24-pixel characters; then the area becomes 10 wide and the
    // characters 12 pixels high (6 wide), so that every block printed before is too wide.
    struct Case {
        const char* label;
        int32_t height;
        std::string text, ruby;  // the block placed last before the change, with its ruby
        const char* next;        // printed after the change; null: the page ends instead
        std::vector<std::string> lines, dropped;
    };
    const Case cases[] = {
        {"bracket carried to the next line", 480, "(", "", "x", {"ab ", "x"}, {"("}},
        {"bracket under ruby carried", 480, "(", "r", "x", {"ab ", "x"}, {"("}},
        {"block pulled down by a closing bracket", 480, "c", "", ")", {"ab ", ")"}, {"c"}},
        // The bracket would pass the bottom with "x": it waits for the next page.
        {"bracket kept for the next page", 24, "(", "", nullptr, {""}, {"("}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = MakeLayer(200, c.height);
        layer->GetProperty().rubysize = uint8_t(c.ruby.empty() ? 0 : 8);
        layer->Print("ab ");
        layer->AddText(c.text, c.ruby);
        P& p = layer->GetProperty();
        if (c.next == nullptr) {
            p.width = 44;
            ASSERT_EQ(layer->Print("xyz"), -2);
        }
        p.width = 10;
        p.size = 12;
        if (c.next != nullptr) {
            const int32_t printed = layer->Print(c.next);
            EXPECT_EQ(printed, layer->GetPrintedCount());
        } else {
            layer->Clear();
        }
        EXPECT_EQ(LineTexts(*layer), c.lines);
        EXPECT_EQ(layer->TakeDroppedTexts(), c.dropped);
        EXPECT_TRUE(layer->TakeDroppedTexts().empty()) << "taken once";
    }
}

TEST_F(LayoutTest, PullingEndsWhereABlockOrALineWouldMoveAgain)
{
    // Under an open indent, a run of line-start-prohibited characters: each wrap hangs one on
    // the full line above, the next one pulls that line down, and the line it fills wraps again.
    struct Case {
        const char* label;
        int32_t count;
        Lines lines;
    };
    const Case cases[] = {
        // The fifth comma pulls the hanging one and those before it down; the line they fill
        // wraps and hangs its last comma back, which has moved once already: the fifth begins
        // the next line.
        {"one pull", 5, {{24}, {-24, 24, 24, 24, 24}, {-24, 24}}},
        {"a page of them", 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = MakeLayer(100, INT32_MAX);
        layer->SetIndent({{kOpen, kClose}}, false);
        const std::string text = kOpen + Repeat("\x81\x42", c.count);  // 「 and 。
        EXPECT_EQ(layer->Print(text.c_str()), c.count + 1);
        EXPECT_EQ(BodyChars(*layer).size(), size_t(c.count + 1)) << "nothing is lost";
        if (!c.lines.empty()) {
            EXPECT_EQ(LineWidths(*layer), c.lines);
        }
        EXPECT_TRUE(layer->TakeDroppedTexts().empty());
    }
}

} // namespace
} // namespace vordane::test
