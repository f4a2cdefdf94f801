#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/text_layer/TextLayerFixtures.h"

namespace vordane::test {
namespace {

typedef CTextLayer::CTweenInfo CTweenInfo;

class TweenTest : public TextLayerTest {
protected:
    static CTweenInfo Fade(uint32_t time, uint32_t delay)
    {
        CTweenInfo info;
        info.param = CTweenInfo::PARAM_ALPHA;
        info.diff = -255;
        info.time = time;
        info.delay = delay;
        return info;
    }

    std::vector<int32_t> Alphas(const CTextLayer& layer)
    {
        std::vector<int32_t> alphas;
        for (const auto* c : BodyChars(layer))
            alphas.push_back(c->GetAlpha());
        return alphas;
    }

    // The tweens that the characters and blocks of the page and of the fading page hold.
    static std::set<int32_t> HeldTweens(const CTextLayer& layer)
    {
        std::set<int32_t> held;
        for (const auto* lines : {&layer.GetLines(), &layer.GetFadingLines()}) {
            for (const auto& line : *lines) {
                for (const auto& block : line->GetBlocks())
                    Hold(held, *block);
            }
        }
        return held;
    }

    // The tweens of a block, of its characters and ruby characters.
    static void Hold(std::set<int32_t>& held, const CTextLayer::COneBlock& block)
    {
        held.insert(block.GetHeldTweens().begin(), block.GetHeldTweens().end());
        for (const auto* row : {&block.GetBodyChars(), &block.GetRubyChars()}) {
            for (const auto& c : *row)
                held.insert(c->GetHeldTweens().begin(), c->GetHeldTweens().end());
        }
    }

    // Tweens of the layer still registered that nothing on its pages holds: each writes into
    // text that is gone.
    static size_t StrayTweens(const CTextLayer& layer)
    {
        const std::set<int32_t> held = HeldTweens(layer);
        size_t stray = 0;
        for (const auto* ids : {&layer.GetInTweens(), &layer.GetOutTweens()}) {
            for (int32_t id : *ids)
                stray += IsTweenActive(id) && held.count(id) == 0 ? 1 : 0;
        }
        return stray;
    }

    // Runs frames at now + each offset and returns the alphas after the last one.
    std::vector<int32_t> AlphasAt(CTextLayer& layer, uint32_t start, uint32_t offset)
    {
        clock.Set(start + offset);
        Frame(layer);
        return Alphas(layer);
    }
};

TEST_F(TweenTest, FiveCharactersFadeInOneAfterAnother)
{
    auto layer = MakeLayer(240);
    layer->Print(Repeat(kA, 5).c_str());
    layer->StartTweens({Fade(300, 50)}, true);
    EXPECT_EQ(Alphas(*layer), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(layer->IsTweenFinished());

    const uint32_t start = clock.Now();
    Frame(*layer);
    // Character k starts k x 50 ms late and takes 300 ms.
    const std::vector<int32_t> at150 = AlphasAt(*layer, start, 150);
    const int32_t expected150[] = {127, 85, 42, 0, 0};
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(at150[k], expected150[k], 1) << k;
    const std::vector<int32_t> at350 = AlphasAt(*layer, start, 350);
    EXPECT_EQ(at350[0], 255);
    EXPECT_NEAR(at350[4], 127, 1);
    EXPECT_EQ(AlphasAt(*layer, start, 500), (std::vector<int32_t>{255, 255, 255, 255, 255}));
    EXPECT_TRUE(layer->IsTweenFinished());
}

TEST_F(TweenTest, ContinuingAnimatesOnlyTheNewTextWithoutDelay)
{
    auto layer = MakeLayer(240);
    layer->Print(Repeat(kA, 3).c_str());
    layer->StartTweens({Fade(100, 50)}, true);
    layer->FinishTweens();
    EXPECT_EQ(Alphas(*layer), (std::vector<int32_t>{255, 255, 255}));
    EXPECT_EQ(layer->GetTweenStart(), 3);

    layer->Print(Repeat(kI, 2).c_str());
    layer->StartTweens({Fade(100, 50)}, true);
    EXPECT_EQ(layer->GetInTweens().size(), 2u);
    const uint32_t start = clock.Now();
    Frame(*layer);
    EXPECT_EQ(AlphasAt(*layer, start, 100), (std::vector<int32_t>{255, 255, 255, 255, 127}));

    // Without continuing, the whole page animates again.
    layer->FinishTweens();
    layer->StartTweens({Fade(100, 50)}, false);
    EXPECT_EQ(layer->GetInTweens().size(), 5u);
}

// Each entry starts from what the entries before it set, so entries of one value add up: where
// the page ends depends on which tween writes last. Finished at once (a click), or run out without
// being made (SettleTweens, as a loaded page is rebuilt), every character, ruby character and
// block stands where running the tweens out leaves it, whatever the order of their times.
TEST_F(TweenTest, FinishedOrSettledTweensLeaveThePageWhereRunningThemOutDoes)
{
    const auto alpha = [](int32_t diff, uint32_t time, uint32_t delay) {
        CTweenInfo info = Fade(time, delay);
        info.diff = diff;
        return info;
    };
    CTweenInfo left = alpha(6, 100, 30);
    left.param = CTweenInfo::PARAM_X;
    CTweenInfo entireLeft = left;
    entireLeft.entire = true;
    CTweenInfo swing = alpha(-30, 50, 0);
    swing.yoyo = 1;
    CTweenInfo leave = alpha(-100, 100, 10);
    leave.out = true;
    CTweenInfo dealt = alpha(-3, 100, 20);
    dealt.randomdelay = true;
    CTweenInfo turn = alpha(15, 80, 10);
    turn.param = CTweenInfo::PARAM_ROTATE;
    CTweenInfo wider = alpha(-6554, 120, 5);
    wider.param = CTweenInfo::PARAM_XSCALE;
    struct Case {
        const char* what;
        std::vector<CTweenInfo> list;
        // The first character's alpha once they have ended.
        int32_t alpha;
    };
    const Case cases[] = {
        {"two of one length: the later one ends last", {alpha(-3, 100, 10), alpha(-3, 100, 10)}, 252},
        {"the shorter first: the longer ends last", {alpha(-3, 100, 0), alpha(-60, 400, 0)}, 252},
        {"the longer first: it ends last", {alpha(-60, 400, 0), alpha(-3, 100, 0)}, 255},
        {"three with delays", {alpha(-3, 100, 10), alpha(-5, 50, 40), alpha(-7, 300, 0)}, 247},
        {"of characters and blocks", {left, entireLeft, left, alpha(-3, 100, 10), entireLeft}, 255},
        {"a yoyo that ends turned back", {alpha(-3, 100, 0), swing}, 222},
        {"leaving ones", {leave, leave}, 155},
        {"dealt at random", {dealt, dealt, dealt}, 249},
        {"of turns and scales", {turn, wider, turn, wider, alpha(-3, 100, 10)}, 255},
    };
    // Three squares, a word, a square, a unit of two squares under three ruby characters, and a
    // character without a glyph, which takes its position all the same.
    const auto page = [this] {
        auto layer = MakeLayer(240);
        layer->GetProperty().rubysize = 8;
        layer->Print((Repeat(kA, 3) + "ab" + kI).c_str());
        layer->AddText(Repeat(kA, 2), Repeat(kI, 3));
        layer->Print("~");
        return layer;
    };
    const auto values = [](const CTextLayer& layer) {
        std::vector<int32_t> values;
        for (const auto& line : layer.GetLines()) {
            for (const auto& block : line->GetBlocks()) {
                for (const IDisplayObject* object : {static_cast<const IDisplayObject*>(block.get())}) {
                    values.insert(
                        values.end(),
                        {object->GetX(), object->GetY(), object->GetAlpha(), object->GetXScale(), object->GetRotate()});
                }
                for (const auto* row : {&block->GetBodyChars(), &block->GetRubyChars()}) {
                    for (const auto& c : *row) {
                        values.insert(values.end(),
                                      {c->GetX(), c->GetY(), c->GetAlpha(), c->GetXScale(), c->GetRotate()});
                    }
                }
            }
        }
        return values;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto runOut = page();
        runOut->StartTweens(c.list, true);
        const uint32_t start = clock.Now();
        for (uint32_t t = 0; t <= 1000; t += 16) {
            clock.Set(start + t);
            Frame(*runOut);
        }
        ASSERT_TRUE(runOut->IsTweenFinished());
        EXPECT_EQ(c.alpha, BodyChars(*runOut).front()->GetAlpha());

        auto clicked = page();
        clicked->StartTweens(c.list, true);
        Frame(*clicked);
        clicked->FinishTweens();
        EXPECT_EQ(values(*runOut), values(*clicked));

        auto settled = page();
        settled->SettleTweens(c.list, true);
        EXPECT_TRUE(settled->GetInTweens().empty());
        EXPECT_EQ(settled->GetPrintedCount(), settled->GetTweenStart());
        EXPECT_EQ(values(*runOut), values(*settled));
    }
}

// Text printed while a list's tweens run lays the whole page out anew: the tweens still running go
// on writing over that layout, those that had ended leave their values to it. Settled again over
// the new layout with how long they had run when it came, the list leaves the earlier text where
// running it out that way does, character by character, and the text printed after alone.
TEST_F(TweenTest, TweensSettledAsTheyRanAtALayoutLeaveTheTextAsRunningThemOverItDoes)
{
    CTweenInfo dim = Fade(100, 40);
    dim.diff = -60;
    CTweenInfo left = Fade(300, 0);
    left.param = CTweenInfo::PARAM_X;
    left.diff = 8;
    // Character k's dims last 40k + 100 ms, its moves 300 ms.
    const std::vector<CTweenInfo> list = {dim, dim, left, left};
    const auto values = [](const CTextLayer& layer) {
        std::vector<int32_t> values;
        for (const auto* c : BodyChars(layer))
            values.insert(values.end(), {c->GetX(), c->GetAlpha()});
        return values;
    };
    // When the layout came, in ms after the tweens' first frame.
    for (const uint32_t at : {0u, 60u, 99u, 100u, 139u, 180u, 299u, 300u, 600u}) {
        SCOPED_TRACE(at);
        auto ran = MakeLayer(240);
        ran->Print(Repeat(kA, 5).c_str());
        ran->StartTweens(list, true);
        const uint32_t start = clock.Now();
        Frame(*ran);
        clock.Set(start + at);
        Frame(*ran);
        ran->Print(Repeat(kI, 3).c_str());
        for (uint32_t t = at; t <= at + 1000; t += 16) {
            clock.Set(start + t);
            Frame(*ran);
        }
        ASSERT_TRUE(ran->IsTweenFinished());

        auto settled = MakeLayer(240);
        settled->Print(Repeat(kA, 5).c_str());
        settled->SettleTweens(list, true);
        settled->Print(Repeat(kI, 3).c_str());
        settled->SettleRunningTweens(list, 0, 5, at + 1);
        EXPECT_EQ(values(*ran), values(*settled));
        EXPECT_EQ(5, settled->GetTweenStart());
    }
}

TEST_F(TweenTest, RandomDelaysDealEveryPositionOnce)
{
    auto layer = MakeLayer(240);
    layer->Print(Repeat(kA, 6).c_str());
    CTweenInfo info = Fade(1, 100);
    info.randomdelay = true;
    layer->StartTweens({info}, true);
    const uint32_t start = clock.Now();
    Frame(*layer);
    std::vector<int32_t> shownAt(6, -1);
    for (int32_t step = 0; step < 6; ++step) {
        const std::vector<int32_t> alphas = AlphasAt(*layer, start, uint32_t(step) * 100 + 1);
        int32_t newlyShown = 0;
        for (size_t k = 0; k < 6; ++k) {
            if (alphas[k] == 255 && shownAt[k] < 0) {
                shownAt[k] = step;
                ++newlyShown;
            }
        }
        EXPECT_EQ(newlyShown, 1) << "step " << step;
    }
    EXPECT_EQ(std::set<int32_t>(shownAt.begin(), shownAt.end()).size(), 6u);
}

TEST_F(TweenTest, EntireTweenMovesBlocksByTheCharactersBeforeThem)
{
    auto layer = MakeLayer(240);
    layer->Print((std::string(kA) + "xy" + kI).c_str());
    CTweenInfo info;
    info.param = CTweenInfo::PARAM_X;
    info.entire = true;
    info.diff = 100;
    info.time = 1;
    info.delay = 100;
    layer->StartTweens({info}, true);
    const auto& blocks = layer->GetLines()[0]->GetBlocks();
    const auto xs = [&] {
        std::vector<int32_t> x;
        for (const auto& b : blocks)
            x.push_back(b->GetX());
        return x;
    };
    EXPECT_EQ(xs(), (std::vector<int32_t>{100, 124, 148}));
    const uint32_t start = clock.Now();
    Frame(*layer);
    clock.Set(start + 1);
    Frame(*layer);
    EXPECT_EQ(xs(), (std::vector<int32_t>{0, 124, 148}));
    clock.Set(start + 101);
    Frame(*layer);
    EXPECT_EQ(xs(), (std::vector<int32_t>{0, 24, 148}));
    clock.Set(start + 301);
    Frame(*layer);
    EXPECT_EQ(xs(), (std::vector<int32_t>{0, 24, 48}));
}

TEST_F(TweenTest, RubyCharactersAreSpreadOverTheirBase)
{
    auto layer = MakeLayer(240);
    layer->GetProperty().rubysize = 8;
    layer->AddText(Repeat(kA, 2), Repeat(kI, 4));
    std::deque<int32_t> chars;
    std::deque<float> rubies;
    std::deque<int32_t> blocks;
    layer->CollectTweenTargets(0, chars, rubies, blocks);
    EXPECT_EQ(chars, (std::deque<int32_t>{0, 1}));
    EXPECT_EQ(rubies, (std::deque<float>{0.0f, 0.5f, 1.0f, 1.5f}));

    layer->StartTweens({Fade(1, 100)}, true);
    const auto& ruby = layer->GetLines()[0]->GetBlocks()[0]->GetRubyChars();
    const uint32_t start = clock.Now();
    Frame(*layer);
    clock.Set(start + 51);
    Frame(*layer);
    // Delays 0, 50, 100, 150: the first two are visible.
    EXPECT_EQ(ruby[1]->GetAlpha(), 255);
    EXPECT_EQ(ruby[2]->GetAlpha(), 0);
}

TEST_F(TweenTest, TargetsSkipCharactersWithoutGlyphsButKeepTheirPositions)
{
    auto layer = MakeLayer(240);
    layer->Print("a~b");
    layer->StartTweens({Fade(1, 100)}, true);
    EXPECT_EQ(layer->GetInTweens().size(), 2u);
    const uint32_t start = clock.Now();
    Frame(*layer);
    EXPECT_EQ(AlphasAt(*layer, start, 101), (std::vector<int32_t>{255, 255, 0}));
    EXPECT_EQ(AlphasAt(*layer, start, 201), (std::vector<int32_t>{255, 255, 255}));
}

TEST_F(TweenTest, UnsetParameterMakesNoTweens)
{
    auto layer = MakeLayer(240);
    layer->Print(kA);
    layer->StartTweens({CTweenInfo()}, true);
    EXPECT_TRUE(layer->GetInTweens().empty());
    EXPECT_TRUE(layer->IsTweenFinished());
    // The start still moves, so the next wait animates nothing old.
    EXPECT_EQ(layer->GetTweenStart(), 1);
    layer->StartTweens({}, true);
    EXPECT_EQ(layer->GetTweenStart(), 1);
}

TEST_F(TweenTest, SecondTweenOfTheSameValueStartsWhereTheFirstLeftIt)
{
    auto layer = MakeLayer(240);
    layer->Print(kA);
    CTweenInfo up;
    up.param = CTweenInfo::PARAM_Y;
    up.diff = 10;
    up.time = 100;
    layer->StartTweens({up, up}, true);
    // Each in-tween puts the character at its start at once: 0 + 10, then 10 + 10.
    EXPECT_EQ(BodyChars(*layer)[0]->GetY(), 20);
    const uint32_t start = clock.Now();
    Frame(*layer);
    clock.Set(start + 100);
    Frame(*layer);
    EXPECT_EQ(BodyChars(*layer)[0]->GetY(), 10);
    layer->ResetTweens();
    layer->Layout();
    EXPECT_EQ(BodyChars(*layer)[0]->GetY(), 0);
}

TEST_F(TweenTest, IndentBlockTakesPartOnlyFromThePageStart)
{
    auto layer = MakeLayer(240);
    layer->SetIndent({{kOpen, kClose}}, false);
    layer->Print((std::string(kOpen) + kA).c_str());
    layer->NewLine();
    CTweenInfo info = Fade(1, 0);
    info.entire = true;
    layer->StartTweens({info}, false);
    EXPECT_EQ(layer->GetInTweens().size(), 3u);  // two blocks and the indent block
    layer->FinishTweens();
    layer->Print(kI);
    layer->StartTweens({info}, true);
    EXPECT_EQ(layer->GetInTweens().size(), 1u);
}

TEST_F(TweenTest, TheTweensOfADroppedBlockEndWithIt)
{
    // Text printed 200 wide in 24-pixel characters starts a long fade-in; then the area becomes
    // 10 wide and the characters 12 pixels high, and the block the next text moves no longer fits
    // any line: it is dropped while its tweens run, and they must not write into it afterwards.
    struct Case {
        const char* label;
        std::string text, ruby; // the block placed last before the change, with its ruby
        bool entire;            // one tween for the whole block
        bool linkable;
        const char* next; // printed after the change; null: the page overflows and ends instead
        std::string dropped;
    };
    const Case cases[] = {
        {"bracket carried to the next line", "(", "", false, false, "x", "("},
        {"bracket under ruby carried", "(", "r", false, false, "x", "("},
        {"block pulled down by a closing bracket", "c", "", false, false, ")", "c"},
        {"bracket faded as a whole", "(", "", true, false, "x", "("},
        {"bracket of a link", "(", "", false, true, "x", "("},
        {"bracket kept for the next page", "(", "", false, false, nullptr, "("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t height = c.next != nullptr ? 480 : 24;
        std::unique_ptr<CTextLayer> layer =
            c.linkable ? std::unique_ptr<CTextLayer>(MakeLinkable(200, height)) : MakeLayer(200, height);
        if (auto* linkable = dynamic_cast<CLinkableTextLayer*>(layer.get()))
            linkable->BeginLink([] {});
        layer->GetProperty().rubysize = uint8_t(c.ruby.empty() ? 0 : 8);
        layer->Print("ab ");
        layer->AddText(c.text, c.ruby);
        CTweenInfo fade = Fade(100000, 0);
        fade.entire = c.entire;
        layer->StartTweens({fade}, true);
        std::set<int32_t> doomed;
        Hold(doomed, *layer->GetLines()[0]->GetBlocks().back());
        ASSERT_FALSE(doomed.empty());
        clock.Advance(16);
        Frame(*layer);

        CTextLayer::CProperty& p = layer->GetProperty();
        if (c.next == nullptr) {
            p.width = 44;
            ASSERT_EQ(layer->Print("xyz"), -2);
        }
        p.width = 10;
        p.size = 12;
        if (c.next != nullptr)
            layer->Print(c.next);
        else
            layer->Clear();
        ASSERT_EQ(layer->TakeDroppedTexts(), std::vector<std::string>{c.dropped});
        clock.Advance(16);
        Frame(*layer);
        for (int32_t id : doomed)
            EXPECT_FALSE(IsTweenActive(id)) << id;
        EXPECT_EQ(StrayTweens(*layer), 0u);
        if (c.next != nullptr) {
            // The text that stays fades in on, and a click still shows it whole.
            EXPECT_FALSE(layer->IsTweenFinished());
            layer->FinishTweens();
            EXPECT_EQ(Alphas(*layer).front(), 255);
        }
    }
}

TEST_F(TweenTest, NoTweenOutlivesTheTextItMoves)
{
    // Every road by which a page's characters go while their tweens run; a copy of the layer
    // (the back log's) shares none of them, so deleting it leaves the layer's tweens running.
    struct Case {
        const char* label;
        std::function<void(std::unique_ptr<CTextLayer>&)> end;
        bool running; // the tweens started go on
    };
    const std::vector<CTweenInfo> out = {Fade(100000, 10)};
    const Case cases[] = {
        {"page ended at once", [](std::unique_ptr<CTextLayer>& layer) { layer->Clear(); }, false},
        {"fading page ended by the next page end",
         [&out](std::unique_ptr<CTextLayer>& layer) {
             layer->Clear(out);
             layer->Print(kI);
             layer->Clear(out);
         },
         false},
        {"layer deleted", [](std::unique_ptr<CTextLayer>& layer) { layer.reset(); }, false},
        {"copy of the layer deleted",
         [](std::unique_ptr<CTextLayer>& layer) { std::unique_ptr<IDisplayObject>(layer->Clone(true)).reset(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = MakeLayer(240);
        layer->Print(Repeat(kA, 3).c_str());
        layer->StartTweens({Fade(100000, 10)}, true);
        const std::set<int32_t> started = HeldTweens(*layer);
        ASSERT_EQ(started.size(), 3u);
        clock.Advance(16);
        Frame(*layer);
        c.end(layer);
        clock.Advance(16);
        UpdateTweens(clock.Now());
        for (int32_t id : started)
            EXPECT_EQ(IsTweenActive(id), c.running) << id;
        if (layer) {
            EXPECT_EQ(StrayTweens(*layer), 0u);
            Frame(*layer);
        }
    }
}

} // namespace
} // namespace vordane::test
