// The back log on its own: which pages it keeps and how, how a page is printed again, the page
// view stepping through pages with its four tween lists, the scroll view following its y, and
// its stored form read back whole or refused when damaged.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classes/common/archive/CSerializer.h"
#include "classes/common/backlog/CBackLog.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/text_layer/TextLayerFixtures.h"

namespace vordane::test {
namespace {

// Short name for the text layer's tween record, which the back log's tween lists hold.
typedef CTextLayer::CTweenInfo CTweenInfo;

// Host that records every voice the back log plays and reports a screen area that tests may
// change.
class CFakeBackLogHost : public IBackLogHost {
public:
    void PlayVoice(const CScriptBlock& voice) override { voices.push_back(voice); }
    CRect GetScreenArea() override { return area; }

    std::vector<CScriptBlock> voices;
    // The scroll view tests take their view height from here: 240 unless a test sets 100.
    CRect area{0, 0, 320, 240};
};

// Builds a block with the given tag and copies each given parameter into its parameter map.
CScriptBlock Block(const std::string& tag, const std::map<std::string, std::string>& params = {})
{
    CScriptBlock block(tag, 1);
    for (const auto& param : params) {
        block.GetParams()[param.first] = param.second;
    }
    return block;
}

// A print block carrying its text under "data", the key the tests read it back by.
CScriptBlock Print(const std::string& text)
{
    return Block("print", {{"data", text}});
}

// A font told apart by its size.
CFontProperty Font(uint8_t size)
{
    CFontProperty font;
    // rubysize and width are fixed, so two fonts made here differ only by size.
    font.size = size;
    font.rubysize = 0;
    font.width = 96;
    return font;
}

// An alpha tween of -255 with time 100; the argument sets its out flag.
CTweenInfo Fade(bool out)
{
    CTweenInfo info;
    info.param = CTweenInfo::PARAM_ALPHA;
    info.diff = -255;
    info.time = 100;
    info.out = out;
    return info;
}

class BackLogTest : public TextLayerTest {
protected:
    void SetUp() override
    {
        TextLayerTest::SetUp();
        // Saved games register the tween records' writer; the back log's own form needs it too.
        static std::once_flag registered;
        // call_once keeps the registration to one per process, since the extension list is static
        // and SetUp runs for every test.
        std::call_once(registered, [] {
            CSerializer::RegisterExtension(std::make_shared<CSaveData::CTweenInfoSerializer>());
        });
        // The message layer that pages are taken from; MakeLinkable comes from the text layer
        // fixtures.
        message = Shared(MakeLinkable(96, 480));
        backLog = std::make_shared<CBackLog>(host, message);
    }

    // Moves a uniquely owned layer into a shared pointer, the form Open and ReplayPage take.
    static std::shared_ptr<CLinkableTextLayer> Shared(std::unique_ptr<CLinkableTextLayer> layer)
    {
        return std::shared_ptr<CLinkableTextLayer>(layer.release());
    }

    // A page of `lines` lines of four characters printed into the message layer and ended into
    // the back log, fonts kept.
    void AddPrintedPage(int32_t lines, const std::string& annotation = std::string())
    {
        // Cleared first, so the page holds only these lines.
        message->Clear();
        CBackLog::TagList tags;
        // The tags mirror what is printed: one print per line and an rt between lines, none after
        // the last, so two lines give print, rt, print.
        for (int32_t i = 0; i < lines; ++i) {
            tags.push_back(Print(Repeat(kA, 4)));
            message->Print(Repeat(kA, 4).c_str());
            if (i + 1 < lines) {
                tags.push_back(Block("rt"));
                message->NewLine();
            }
        }
        // Ends the page with a one-font start stack and its fonts kept.
        backLog->AddPage(message.get(), {Font(24)}, tags, true, annotation);
    }

    int32_t CharCount(const CTextLayer& layer) { return static_cast<int32_t>(BodyChars(layer).size()); }

    // One flag per page, true where the page has a layer built; the scroll view tests use it to
    // see which pages are shown.
    std::vector<bool> PageLayers() const
    {
        std::vector<bool> layers;
        for (const CBackLog::CPage& page : backLog->GetPages()) {
            layers.push_back(static_cast<bool>(page.m_layer));
        }
        return layers;
    }

    // Writes the back log under id 31 and copies the bytes out, so tests can cut or flip them.
    std::string SavedBytes(CBackLog& source)
    {
        CSerializer archive;
        archive.Write(source, 31);
        const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
        return std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size));
    }

    // Reads bytes written by SavedBytes into the back log; true when the archive refused them.
    static bool LoadBytes(const std::string& bytes, CBackLog& target)
    {
        // A fresh buffer the size of the bytes, filled with them.
        auto memory = std::make_shared<CMemory>(static_cast<int32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), memory->GetData());
        CSerializer archive;
        // Open returns true on failure, which counts as a refusal.
        if (archive.Open(memory)) {
            return true;
        }
        // Also true when id 31 is missing or reading it fails.
        return archive.Read(target, 31);
    }

    CFakeBackLogHost host;
    std::shared_ptr<CLinkableTextLayer> message;
    std::shared_ptr<CBackLog> backLog;
};

// ---- Pages ---------------------------------------------------------------------------------

TEST_F(BackLogTest, KeepsOnlyPagesWithTextAndAtMost101)
{
    // Only font and rt tags, with no printed text, so no page is kept.
    backLog->AddPage(message.get(), {Font(24)}, {Block("font", {{"size", "12"}}), Block("rt")}, true, "");
    EXPECT_TRUE(backLog->GetPages().empty());

    // 102 pages with texts 0 to 101: the last one drops the oldest, leaving 1 first and 101 last,
    // with its fonts and tags dropped alongside.
    for (int32_t i = 0; i < 102; ++i) {
        backLog->AddPage(message.get(), {Font(24)}, {Print(std::to_string(i))}, true, "");
    }
    ASSERT_EQ(101u, backLog->GetPages().size());
    EXPECT_EQ(101u, backLog->GetFontStates().size());
    ASSERT_EQ(101u, backLog->GetTagLists().size());
    EXPECT_EQ("1", backLog->GetTagLists().front().front().GetParams().at("data"));
    EXPECT_EQ("101", backLog->GetTagLists().back().front().GetParams().at("data"));
}

TEST_F(BackLogTest, APageKeepsTheFontsItNeeds)
{
    // Four fonts with 13 on top.
    const CBackLog::FontState start = {Font(10), Font(11), Font(12), Font(13)};
    struct Case {
        const char* what;
        bool includeFont;
        CBackLog::TagList tags;
        CBackLog::FontState startFonts;
        std::vector<std::string> storedTags;
        std::vector<int32_t> fontSizes;
    };
    // The stored stack is the top font plus one more below it for each [/font] on the page that
    // does not close a [font] opened there, as far as the stack goes: two unmatched closes keep
    // 11, 12, 13, one keeps 12, 13. With fonts left out, the font tags are dropped and no fonts
    // are stored.
    const Case cases[] = {
        {"fonts left out", false,
         {Block("fontinit"), Block("font", {{"size", "12"}}), Print("x"), Block("/font")}, start, {"print"}, {}},
        {"every font opened on the page", true, {Block("font"), Print("x"), Block("/font")}, start,
         {"font", "print", "/font"}, {13}},
        {"two fonts of earlier pages closed", true, {Block("/font"), Block("/font"), Print("x")}, start,
         {"/font", "/font", "print"}, {11, 12, 13}},
        {"a close that matches an open counts not", true,
         {Block("font"), Block("/font"), Block("/font"), Print("x")}, start, {"font", "/font", "/font", "print"},
         {12, 13}},
        {"a shorter page-start stack", true, {Block("/font"), Block("/font"), Print("x")}, {Font(10)},
         {"/font", "/font", "print"}, {10}},
        {"no page-start stack", true, {Print("x")}, {}, {"print"}, {}},
    };
    for (const Case& c : cases) {
        // Cleared so the front page is this case's page.
        backLog->Clear();
        backLog->AddPage(message.get(), c.startFonts, c.tags, c.includeFont, "");
        ASSERT_EQ(1u, backLog->GetPages().size()) << c.what;
        std::vector<std::string> stored;
        for (const CScriptBlock& block : backLog->GetTagLists().front()) {
            stored.push_back(block.GetTagName());
        }
        EXPECT_EQ(c.storedTags, stored) << c.what;
        std::vector<int32_t> sizes;
        for (const CFontProperty& font : backLog->GetFontStates().front()) {
            sizes.push_back(font.size);
        }
        EXPECT_EQ(c.fontSizes, sizes) << c.what;
    }
}

TEST_F(BackLogTest, TheAnnotationGoesWithThePageAndItsText)
{
    // The annotation goes on the page and into each print tag's parameters; the rt tag gets none.
    backLog->AddPage(message.get(), {}, {Print("a"), Block("rt"), Print("b")}, true, "chapter 1");
    ASSERT_EQ(1u, backLog->GetPages().size());
    EXPECT_EQ("chapter 1", backLog->GetPages().front().m_annotation);
    const CBackLog::TagList& tags = backLog->GetTagLists().front();
    EXPECT_EQ("chapter 1", tags[0].GetParams().at("annotation"));
    EXPECT_EQ(0u, tags[1].GetParams().count("annotation"));
    EXPECT_EQ("chapter 1", tags[2].GetParams().at("annotation"));
}

TEST_F(BackLogTest, ThePageBoxIsTheTextsAreaWhereverTheLayerStands)
{
    // The layer's offsets and position are all moved away from zero, yet the box still starts at
    // 0, 0.
    message->GetProperty().left = 10;
    message->GetProperty().top = 20;
    message->SetX(100);
    message->SetY(200);
    // Two characters, then one on a new line: two lines spanning 0 to 47 in y, so GetHeight gives
    // 48, one more than the box's max y.
    message->Print((std::string(kA) + kA).c_str());
    message->NewLine();
    message->Print(kA);
    backLog->AddPage(message.get(), {}, {Print(kA)}, true, "");
    const CBackLog::CPage& page = backLog->GetPages().front();
    EXPECT_FLOAT_EQ(0.0f, page.m_box.min_corner().x());
    EXPECT_FLOAT_EQ(0.0f, page.m_box.min_corner().y());
    // Blocks add their own rectangle at their place within their place, so the box can be wider
    // than the text; its height is the text's.
    EXPECT_GE(page.m_box.max_corner().x(), 47.0f);
    EXPECT_FLOAT_EQ(47.0f, page.m_box.max_corner().y());
    EXPECT_EQ(48, page.GetHeight());
}

// ---- Printing a page again -----------------------------------------------------------------

TEST_F(BackLogTest, AnExcludedFontKeepsTheTextButItsCloseStillPops)
{
    auto layer = Shared(MakeLinkable(240));
    // Start font 24, then [font size=12] and an excluded [font size=16] whose size is not applied,
    // so the first two characters stay at 12; the first close pops the excluded font and the
    // second returns to 24.
    backLog->ReplayPage(layer, {Font(24)},
                        {Block("font", {{"size", "12"}}), Block("font", {{"size", "16"}, {"exclude_backlog", "1"}}),
                         Print(kA), Block("/font"), Print(kA), Block("/font"), Print(kA)},
                        false);
    layer->Layout();
    std::vector<int32_t> positions;
    for (const auto& block : layer->GetLines().front()->GetBlocks()) {
        positions.push_back(block->GetPosX());
    }
    // 12, 12, then the bottom font's 24 again: the second close reached it.
    EXPECT_EQ((std::vector<int32_t>{0, 12, 24}), positions);
    EXPECT_EQ(24, layer->GetProperty().size);
}

TEST_F(BackLogTest, AFontInitSetsTheFontItWasKeptWith)
{
    // A fontinit kept with its font: face, ruby face, size 12 and top 40.
    const CScriptBlock kept = Block("fontinit", {{"face", "box"}, {"rubyface", "box"}, {"size", "12"}, {"top", "40"}});
    struct Case {
        const char* what;
        CScriptBlock fontInit;
        bool scrollView;
        int32_t size;
        int32_t top;
        std::string face;
    };
    const Case cases[] = {
        // The stack it leaves is its font alone: the [/font] after it goes back to it.
        {"kept with the font it set", kept, false, 12, 40, "box"},
        {"in the scroll view, with its text at the top", kept, true, 12, 0, "box"},
        // Older saves recorded it bare: it changes nothing, and the [/font] goes back to 16.
        {"recorded without its font", Block("fontinit"), false, 16, 0, Font(24).face},
    };
    for (const Case& c : cases) {
        auto layer = Shared(MakeLinkable(240));
        // Stack 24 and 16, then the case's fontinit, [font size=20], text, a close and more text;
        // the properties read afterwards are the font the close went back to.
        backLog->ReplayPage(layer, {Font(24)},
                            {Block("font", {{"size", "16"}}), c.fontInit, Block("font", {{"size", "20"}}), Print(kA),
                             Block("/font"), Print(kA)},
                            c.scrollView);
        EXPECT_EQ(c.size, layer->GetProperty().size) << c.what;
        EXPECT_EQ(c.top, layer->GetProperty().top) << c.what;
        EXPECT_EQ(c.face, layer->GetProperty().face) << c.what;
    }
}

TEST_F(BackLogTest, RubyIsPrintedAsOneUnitAndTheScrollViewKeepsTextAtTheTop)
{
    auto layer = Shared(MakeLinkable(240));
    CFontProperty lowered = Font(24);
    lowered.rubysize = 12;
    lowered.top = 50;
    // The start font has top 50 and a later tag asks for top 30; in the scroll view both give way
    // to 0.
    backLog->ReplayPage(layer, {lowered},
                        {Block("ruby", {{"text", kI}}), Print(kA), Print(kA), Block("/ruby"),
                         Block("font", {{"top", "30"}})},
                        true);
    // The two characters inside the ruby come out as one block with one ruby character over it.
    ASSERT_EQ(1u, layer->GetLines().size());
    const auto& blocks = layer->GetLines().front()->GetBlocks();
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(2u, blocks.front()->GetBodyChars().size());
    EXPECT_EQ(1u, blocks.front()->GetRubyChars().size());
    EXPECT_EQ(0, layer->GetProperty().top);
}

TEST_F(BackLogTest, AVoiceLinkPlaysTheVoiceAgainAndStaysClickable)
{
    auto layer = Shared(MakeLinkable(240));
    const CScriptBlock voice = Block("voice", {{"id", "voice"}, {"file", "v01"}});
    // Only the character between voice and /voice becomes the link.
    backLog->ReplayPage(layer, {Font(24)}, {voice, Print(kA), Block("/voice"), Print(kI)}, false);
    ASSERT_EQ(1u, layer->GetLinks().size());
    EXPECT_EQ(1u, layer->GetLinks().front()->GetChars().size());

    input.mouse = CPoint(5, 5);
    Frame(*layer);
    // A press frame, then a release frame, make one click; each click adds one played voice with
    // the stored file, so a second click works like the first.
    for (int click = 1; click <= 2; ++click) {
        input.pressed = true;
        Frame(*layer);
        input.pressed = false;
        Frame(*layer);
        ASSERT_EQ(static_cast<size_t>(click), host.voices.size());
        EXPECT_EQ("v01", host.voices.back().GetParams().at("file"));
    }
}

// ---- The page view -------------------------------------------------------------------------

TEST_F(BackLogTest, ThePageViewStepsThroughThePagesWithItsTweens)
{
    // Open returns true when it cannot show anything: here there are no pages, and below the
    // display is null.
    EXPECT_TRUE(backLog->Open(message)) << "no pages";
    // Page i holds i + 1 characters.
    for (int32_t i = 0; i < 3; ++i) {
        backLog->AddPage(message.get(), {Font(24)}, {Print(Repeat(kA, i + 1))}, true, "");
    }
    EXPECT_TRUE(backLog->Open(nullptr));
    // Each of the four lists gets a fade whose out flag matches the list's second flag.
    backLog->GetTweenList(false, false).push_back(Fade(false));
    backLog->GetTweenList(false, true).push_back(Fade(true));
    backLog->GetTweenList(true, false).push_back(Fade(false));
    backLog->GetTweenList(true, true).push_back(Fade(true));

    auto display = Shared(MakeLinkable(240));
    // Opening shows the newest page, index 2 with three characters, fading in from alpha 0.
    ASSERT_FALSE(backLog->Open(display));
    EXPECT_EQ(2, backLog->GetDisplayedPageMin());
    EXPECT_EQ(3, CharCount(*display));
    EXPECT_FALSE(display->IsTweenFinished()) << "the newest page comes in";
    EXPECT_EQ(0, BodyChars(*display).front()->GetAlpha());

    // Scroll(true, false) steps one page older and returns false while the view stays open, even
    // at the oldest page, where it stays put.
    EXPECT_FALSE(backLog->Scroll(true, false));
    EXPECT_EQ(1, backLog->GetDisplayedPageMin());
    EXPECT_EQ(2, CharCount(*display));
    EXPECT_FALSE(display->IsOutTweenFinished()) << "the newer page leaves downwards";
    EXPECT_FALSE(display->IsTweenFinished());

    EXPECT_FALSE(backLog->Scroll(true, false));
    EXPECT_FALSE(backLog->Scroll(true, false)) << "the oldest page goes no further";
    EXPECT_EQ(0, backLog->GetDisplayedPageMin());
    EXPECT_EQ(1, CharCount(*display));

    // Scroll(false, true) steps newer; past the newest page it returns true and ends the view,
    // while Scroll(false, false) there returns false.
    EXPECT_FALSE(backLog->Scroll(false, true));
    EXPECT_FALSE(backLog->Scroll(false, true));
    EXPECT_EQ(2, backLog->GetDisplayedPageMin());
    EXPECT_EQ(3, CharCount(*display));
    EXPECT_TRUE(backLog->Scroll(false, true)) << "newer than the newest ends the view";
    EXPECT_EQ(2, backLog->GetDisplayedPageMin());
    EXPECT_FALSE(backLog->Scroll(false, false));

    // Close empties the display but leaves its lines fading out; Scroll returns true once the view
    // is closed.
    backLog->Close();
    EXPECT_EQ(-1, backLog->GetDisplayedPageMin());
    EXPECT_EQ(0, CharCount(*display)) << "the page left with the up-out tweens";
    EXPECT_FALSE(display->GetFadingLines().empty());
    EXPECT_TRUE(backLog->Scroll(true, false)) << "closed";
}

TEST_F(BackLogTest, PagesClearedUnderAnOpenPageViewEndIt)
{
    AddPrintedPage(1);
    AddPrintedPage(1);
    auto display = Shared(MakeLinkable(240));
    ASSERT_FALSE(backLog->Open(display));
    // Clearing the pages under an open view makes either scroll return true, and Close still
    // resets the index to -1.
    backLog->Clear();
    EXPECT_TRUE(backLog->Scroll(true, false));
    EXPECT_TRUE(backLog->Scroll(false, true));
    backLog->Close();
    EXPECT_EQ(-1, backLog->GetDisplayedPageMin());
}

// ---- The scroll view -----------------------------------------------------------------------

class ScrollViewTest : public BackLogTest {
protected:
    // Five pages of four lines (96 pixels each), stacked from 10 with 4 between and 6 below:
    // tops 10, 110, 210, 310, 410 and a content height of 516.
    void SetUp() override
    {
        BackLogTest::SetUp();
        for (int32_t i = 0; i < 5; ++i) {
            AddPrintedPage(4);
        }
        backLog->SetMarginTop(10);
        backLog->SetMarginMiddle(4);
        backLog->SetMarginBottom(6);
    }

    // One frame of the scroll view: Update, then Draw, both with an identity matrix.
    void Step()
    {
        backLog->Update(CMatrix2D(), 255.0f);
        backLog->Draw(CMatrix2D(), 255.0f);
    }

    // Each page's top in content coordinates, as the last Update laid them out.
    std::vector<int32_t> Offsets() const
    {
        std::vector<int32_t> offsets;
        for (const CBackLog::CPage& page : backLog->GetPages()) {
            offsets.push_back(page.m_y);
        }
        return offsets;
    }

    std::pair<int32_t, int32_t> Range() const
    {
        return {backLog->GetDisplayedPageMin(), backLog->GetDisplayedPageMax()};
    }
};

TEST_F(ScrollViewTest, StartsWithTheNewestPageAtTheBottomAndFollowsItsY)
{
    // A view 100 high: y starts at the scroll max, 100 - 516 = -416, so content from 416 down is
    // on screen; that is page 4 at 410, while page 3 at 310, 96 high, ends before 416.
    host.area = CRect(0, 0, 320, 100);
    // Before the first Step, no page is displayed.
    EXPECT_EQ((std::pair<int32_t, int32_t>{-1, -1}), Range());
    Step();
    EXPECT_EQ((std::vector<int32_t>{10, 110, 210, 310, 410}), Offsets());
    EXPECT_EQ(100 - 516, backLog->GetScrollMax());
    EXPECT_EQ(-416, backLog->GetY());
    EXPECT_EQ((std::pair<int32_t, int32_t>{4, 4}), Range());
    EXPECT_EQ((std::vector<bool>{false, false, false, false, true}), PageLayers());

    // Jumping to the top in one frame shows the oldest page and lets the newest one go.
    backLog->SetY(0);
    // The view covers 0 to 100, which holds only page 0 at 10; page 1 starts at 110.
    Step();
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 0}), Range());
    EXPECT_EQ((std::vector<bool>{true, false, false, false, false}), PageLayers());

    // Half-way, two pages share the screen.
    backLog->SetY(-150);
    // At y -150 the view covers 150 to 250: the end of page 1, which starts at 110, and the start
    // of page 2 at 210.
    Step();
    EXPECT_EQ((std::pair<int32_t, int32_t>{1, 2}), Range());
    EXPECT_EQ((std::vector<bool>{false, true, true, false, false}), PageLayers());

    // SetY clamps to the range from the scroll max, -416, up to 0.
    backLog->SetY(-10000);
    EXPECT_EQ(-416, backLog->GetY());
    backLog->SetY(500);
    EXPECT_EQ(0, backLog->GetY());
}

TEST_F(ScrollViewTest, DrawsThePagesWhereTheyLie)
{
    // With the default view 240 high, y starts at 240 - 516.
    Step();
    EXPECT_EQ(240 - 516, backLog->GetY());
    backLog->SetY(0);
    // Cleared so that only this frame's pixels count; the mask compares the low 24 bits only.
    target->Clear();
    Step();
    // The oldest page's first character from (0, 10), nothing in the top margin.
    EXPECT_NE(0u, target->GetPixel(CPoint(5, 15)) & 0xFFFFFFu);
    EXPECT_EQ(0u, target->GetPixel(CPoint(5, 5)) & 0xFFFFFFu);
    // The third page begins at 210.
    EXPECT_NE(0u, target->GetPixel(CPoint(5, 215)) & 0xFFFFFFu);
    // 207 falls in the 4-pixel gap after page 1, which covers 110 up to 206.
    EXPECT_EQ(0u, target->GetPixel(CPoint(5, 207)) & 0xFFFFFFu);
}

TEST_F(ScrollViewTest, ContentNoTallerThanTheViewDoesNotScroll)
{
    backLog->Clear();
    AddPrintedPage(4);
    AddPrintedPage(4);
    Step();
    // Two pages make a content height of 216, less than the 240 view, so the scroll max is +24 and
    // y stays 0 whatever SetY asks.
    EXPECT_EQ(240 - 216, backLog->GetScrollMax());
    EXPECT_EQ(0, backLog->GetY());
    backLog->SetY(-50);
    EXPECT_EQ(0, backLog->GetY());
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 1}), Range());
}

TEST_F(ScrollViewTest, PagesThatGoWhileShownLeaveNoViewBehind)
{
    host.area = CRect(0, 0, 320, 100);
    Step();
    // The oldest pages dropped by new ones: the range keeps naming the same pages.
    for (int32_t i = 0; i < 96; ++i) {
        // 96 one-line pages bring the count to 101 without dropping any, so the range is
        // unchanged.
        AddPrintedPage(1);
    }
    ASSERT_EQ(101u, backLog->GetPages().size());
    EXPECT_EQ((std::pair<int32_t, int32_t>{4, 4}), Range());
    // Each further page drops the oldest, and the range shifts down by one to keep naming the same
    // page: 4 becomes 2.
    AddPrintedPage(1);
    AddPrintedPage(1);
    EXPECT_EQ((std::pair<int32_t, int32_t>{2, 2}), Range());
    Step();

    backLog->Clear();
    EXPECT_EQ((std::pair<int32_t, int32_t>{-1, -1}), Range());
    Step();
    // ResetView returns true when there is nothing to show.
    EXPECT_TRUE(backLog->ResetView()) << "nothing to show";
    AddPrintedPage(4);
    Step();
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 0}), Range());

    // Close releases the page layers and resets the range and the scroll max.
    backLog->Close();
    EXPECT_EQ((std::pair<int32_t, int32_t>{-1, -1}), Range());
    EXPECT_EQ((std::vector<bool>{false}), PageLayers());
    EXPECT_EQ(0, backLog->GetScrollMax());
}

// ---- The stored form ------------------------------------------------------------------------

// Reads a page record by its field ids.
class CPageProbe : public ISerializable {
public:
    void Save(CSerializer*) override {}
    // Reads the four box floats from ids 0 to 3 and the annotation from id 4.
    void Load(CSerializer* archive) override
    {
        for (int32_t id = 0; id < 4; ++id) {
            archive->Read(box[id], id);
        }
        archive->Read(annotation, 4);
    }
    // -1 marks a field that was never found.
    float box[4] = {-1, -1, -1, -1};
    std::string annotation;
};

// Writes a page record of its own values, possibly unusable ones.
class CPageWriter : public ISerializable {
public:
    // Writes only the box, with no annotation, so tests can store any float, NaN and infinity
    // included.
    void Save(CSerializer* archive) override
    {
        for (int32_t id = 0; id < 4; ++id) {
            archive->Write(box[id], id);
        }
    }
    void Load(CSerializer*) override {}
    float box[4] = {0, 0, 0, 0};
};

TEST_F(BackLogTest, TheStoredFormKeepsPagesFontsTagsAndTweenLists)
{
    // First page: two lines, annotated "first". Second page: two start fonts and one unmatched
    // close, so both fonts are kept.
    AddPrintedPage(2, "first");
    backLog->AddPage(message.get(), {Font(20), Font(30)}, {Block("/font"), Print("b")}, true, "");
    backLog->GetTweenList(false, false).push_back(Fade(false));
    backLog->GetTweenList(true, true).push_back(Fade(true));
    // A delay on the tween checks that fields beyond param and out come through.
    backLog->GetTweenList(true, true).back().delay = 7;
    const std::string bytes = SavedBytes(*backLog);

    // Loading needs no message layer.
    CBackLog loaded(host, nullptr);
    ASSERT_FALSE(LoadBytes(bytes, loaded));
    ASSERT_FALSE(loaded.IsLoadDamaged());
    ASSERT_EQ(2u, loaded.GetPages().size());
    EXPECT_EQ("first", loaded.GetPages()[0].m_annotation);
    EXPECT_EQ(backLog->GetPages()[0].GetHeight(), loaded.GetPages()[0].GetHeight());
    ASSERT_EQ(2u, loaded.GetFontStates()[1].size());
    EXPECT_EQ(20, loaded.GetFontStates()[1][0].size);
    EXPECT_EQ("/font", loaded.GetTagLists()[1][0].GetTagName());
    EXPECT_EQ("b", loaded.GetTagLists()[1][1].GetParams().at("data"));
    ASSERT_EQ(1u, loaded.GetTweenList(false, false).size());
    EXPECT_EQ(CTweenInfo::PARAM_ALPHA, loaded.GetTweenList(false, false)[0].param);
    EXPECT_TRUE(loaded.GetTweenList(false, true).empty());
    ASSERT_EQ(1u, loaded.GetTweenList(true, true).size());
    EXPECT_EQ(7u, loaded.GetTweenList(true, true)[0].delay);
    EXPECT_TRUE(loaded.GetTweenList(true, true)[0].out);

    // The pages under field 7, each a record of its box (fields 0 to 3) and annotation (4).
    auto memory = std::make_shared<CMemory>(static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), memory->GetData());
    struct CRecordProbe : public ISerializable {
        void Save(CSerializer*) override {}
        void Load(CSerializer* archive) override
        {
            // Pages go under 7, fonts under 1, tags under 2 and the four tween lists under 3 to 6;
            // BeginReadField returns false when the field is present, so the two empty tween lists
            // are written too.
            pagesRead = !archive->Read(pages, 7);
            fontsPresent = !archive->BeginReadField(1, false);
            tagsPresent = !archive->BeginReadField(2, false);
            for (int32_t id = 3; id <= 6; ++id) {
                listsPresent += archive->BeginReadField(id, false) ? 0 : 1;
            }
        }
        std::vector<CPageProbe> pages;
        bool pagesRead = false;
        bool fontsPresent = false;
        bool tagsPresent = false;
        int32_t listsPresent = 0;
    } probe;
    CSerializer again;
    ASSERT_FALSE(again.Open(memory));
    ASSERT_FALSE(again.Read(probe, 31));
    ASSERT_TRUE(probe.pagesRead);
    ASSERT_EQ(2u, probe.pages.size());
    const CBackLog::FloatBox& box = backLog->GetPages()[0].m_box;
    EXPECT_FLOAT_EQ(box.min_corner().x(), probe.pages[0].box[0]);
    EXPECT_FLOAT_EQ(box.min_corner().y(), probe.pages[0].box[1]);
    EXPECT_FLOAT_EQ(box.max_corner().x(), probe.pages[0].box[2]);
    // Two lines of 24 end at 47, as in the page box test.
    EXPECT_FLOAT_EQ(47.0f, probe.pages[0].box[3]);
    EXPECT_EQ("first", probe.pages[0].annotation);
    EXPECT_TRUE(probe.fontsPresent);
    EXPECT_TRUE(probe.tagsPresent);
    EXPECT_EQ(4, probe.listsPresent);
}

TEST_F(BackLogTest, DamagedOrMismatchedStoredFormsChangeNothing)
{
    AddPrintedPage(2, "kept");
    backLog->GetTweenList(false, false).push_back(Fade(false));
    const std::string bytes = SavedBytes(*backLog);

    // Every truncation and every changed byte either reads whole or is refused.
    for (size_t size = 0; size <= bytes.size(); ++size) {
        CBackLog loaded(host, nullptr);
        const bool refused = LoadBytes(bytes.substr(0, size), loaded) || loaded.IsLoadDamaged();
        if (!refused) {
            EXPECT_EQ(loaded.GetPages().size(), loaded.GetTagLists().size()) << size;
            EXPECT_EQ(loaded.GetPages().size(), loaded.GetFontStates().size()) << size;
        } else {
            EXPECT_TRUE(loaded.GetPages().empty()) << size;
        }
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // XOR with 0xFF changes every bit of one byte; accepted loads must still keep the three
        // counts in step and no height negative.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        CBackLog loaded(host, nullptr);
        if (!LoadBytes(damaged, loaded) && !loaded.IsLoadDamaged()) {
            EXPECT_EQ(loaded.GetPages().size(), loaded.GetTagLists().size()) << at;
            EXPECT_EQ(loaded.GetPages().size(), loaded.GetFontStates().size()) << at;
            for (const CBackLog::CPage& page : loaded.GetPages()) {
                EXPECT_GE(page.GetHeight(), 0) << at;
            }
        }
    }

    // Two pages but one tag list: refused, the back log keeps what it had.
    struct CMismatched : public ISerializable {
        void Save(CSerializer* archive) override
        {
            // Two pages and two font states, but only one tag list.
            archive->Write(std::vector<CPageWriter>(2), 7);
            archive->Write(std::vector<std::vector<CFontProperty>>(2), 1);
            archive->Write(std::vector<std::vector<CScriptBlock>>(1), 2);
        }
        void Load(CSerializer*) override {}
    } mismatched;
    CSerializer archive;
    archive.Write(mismatched, 31);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    const std::string mismatchedBytes(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size));
    // The archive reads fine, so LoadBytes returns false, but IsLoadDamaged is set and the page
    // loaded earlier stays.
    ASSERT_FALSE(LoadBytes(mismatchedBytes, *backLog));
    EXPECT_TRUE(backLog->IsLoadDamaged());
    ASSERT_EQ(1u, backLog->GetPages().size());
    EXPECT_EQ("kept", backLog->GetPages()[0].m_annotation);
}

TEST_F(BackLogTest, UnusableBoxValuesReadAsUsableOnes)
{
    struct CPages : public ISerializable {
        void Save(CSerializer* archive) override
        {
            std::vector<CPageWriter> pages(3);
            // Page 0 has a NaN max x and an infinite max y, page 1 a min y far above its max y,
            // and page 2 a max y far past the coordinate limit.
            pages[0].box[2] = std::numeric_limits<float>::quiet_NaN();
            pages[0].box[3] = std::numeric_limits<float>::infinity();
            pages[1].box[1] = 5.0e30f;
            pages[1].box[3] = -5.0e30f;
            pages[2].box[3] = 3.0e38f;
            archive->Write(pages, 7);
            archive->Write(std::vector<std::vector<CFontProperty>>(3), 1);
            archive->Write(std::vector<std::vector<CScriptBlock>>(3), 2);
        }
        void Load(CSerializer*) override {}
    } pages;
    CSerializer archive;
    archive.Write(pages, 31);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    CBackLog loaded(host, nullptr);
    ASSERT_FALSE(LoadBytes(std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size)),
                           loaded));
    ASSERT_FALSE(loaded.IsLoadDamaged());
    ASSERT_EQ(3u, loaded.GetPages().size());
    EXPECT_EQ(1, loaded.GetPages()[0].GetHeight()) << "not a number reads as 0";
    // Page 1's min y above its max y gives height 0, not a negative one.
    EXPECT_EQ(0, loaded.GetPages()[1].GetHeight());
    // The huge max y comes out as kCoordinateLimit + 1, the height of a box reaching the limit
    // from 0.
    EXPECT_EQ(static_cast<int32_t>(CBackLog::kCoordinateLimit) + 1, loaded.GetPages()[2].GetHeight());
}

} // namespace
} // namespace vordane::test
