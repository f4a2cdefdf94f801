// The character tween and back-log tags run by the engine: [scetween] filling the eight lists,
// [scein] and [sceout] on the whole page, the pages [rp] hands to the back log, [backloglayer]
// with its settings, queries and scroll view, and the page view the player opens, steps through
// and closes with keys and the wheel, voices included.
#include "tests/engine_text/TextTagFixture.h"

#include <SDL.h>


#include "classes/common/backlog/CBackLog.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/input/CInput.h"
#include "classes/native/stage/CStage.h"
#include "platform/window/Window.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/WaveFile.h"

namespace vordane::texttest {

namespace {

// The tween record type that every scene-effect list holds, used by the case table and the list
// lookups below.
typedef CTextLayer::CTweenInfo CTweenInfo;

// Adds lookups for the eight tween lists, the back log and the script variables to the text-tag
// fixture, and a reader of every shown character's alpha that the tests use to see what is on a
// layer.
class BackLogTagsTest : public TextTagTest {
protected:
    // Returns the live list that a [scetween] type names, so callers can read its size before and
    // after a tag. The four plain types pick the engine's list for the given message layer name.
    // Any other name falls through to the back log's lists, which belong to no layer.
    std::vector<CTweenInfo>& List(const std::string& type, const std::string& layer = std::string())
    {
        if (type == "in") {
            return m_engine->GetInTweens()[layer];
        }
        if (type == "out") {
            return m_engine->GetOutTweens()[layer];
        }
        if (type == "show") {
            return m_engine->GetShowTweens()[layer];
        }
        if (type == "hide") {
            return m_engine->GetHideTweens()[layer];
        }
        // For example, "backlog_up_out" has "_up_" and ends in "_out", so it gives (true, true),
        // and "backlog_down_in" gives (false, false). A name of four characters or fewer, such as
        // "xyz", can never count as out.
        const bool up = type.find("_up_") != std::string::npos;
        const bool out = type.size() > 4 && type.compare(type.size() - 4, 4, "_out") == 0;
        return m_engine->GetBackLog()->GetTweenList(up, out);
    }

    CBackLog& BackLog() { return *m_engine->GetBackLog(); }
    CVordaneVariables& Variables() { return *m_engine->GetVariables(); }

    // Walks lines, then blocks, then body characters in that order, so the first entry is the
    // first character printed. The vector's size is the number of characters on the layer, which
    // is what Shown() counts.
    std::vector<int32_t> Alphas(const CTextLayer& layer)
    {
        std::vector<int32_t> alphas;
        for (const auto& line : layer.GetLines()) {
            for (const auto& block : line->GetBlocks()) {
                for (const auto& c : block->GetBodyChars()) {
                    alphas.push_back(c->GetAlpha());
                }
            }
        }
        return alphas;
    }
};

} // namespace

// ---- [scetween], [scein], [sceout] -----------------------------------------------------------

TEST_F(BackLogTagsTest, SceTweenFillsTheListItsTypeNames)
{
    // The engine stops at once, so each Tag() below runs on its own and nothing else touches the
    // lists.
    Start("[stop]\n");
    // One [scetween] call and the fields its new entry must hold. The list is read back by name
    // through List().
    struct Case {
        std::map<std::string, std::string> params;
        const char* list;
        CTweenInfo::PARAM param;
        bool entire;
        int32_t ease;
        int32_t diff;
        uint32_t time;
        uint32_t delay;
        bool randomdelay;
        bool out;
    };
    // The expected numbers follow from the table. Scale diffs become 65536-based, so 150 gives 150
    // × 65536 / 100 = 98304, and 33 gives 21626 once the fraction is dropped. When both are given,
    // time=300 wins over msec=100, and msec alone sets the time, as 250 shows. A missing or
    // unknown ease gives 31, and an unknown param still adds an entry, with PARAM_NONE. Out is set
    // for out, hide and each *_out type.
    const Case cases[] = {
        {{{"type", "in"}, {"param", "xscale"}, {"diff", "150"}}, "in", CTweenInfo::PARAM_XSCALE, false, 31, 98304, 0, 0,
         false, false},
        {{{"type", "in"}, {"param", "entireyscale"}, {"diff", "33"}}, "in", CTweenInfo::PARAM_YSCALE, true, 31, 21626,
         0, 0, false, false},
        {{{"type", "out"}, {"param", "entirealpha"}, {"ease", "easeinout_bounce"}, {"diff", "-255"}, {"time", "300"},
          {"msec", "100"}, {"delay", "20"}, {"randomdelay", "1"}},
         "out", CTweenInfo::PARAM_ALPHA, true, 30, -255, 300, 20, true, true},
        {{{"type", "show"}, {"param", "top"}, {"ease", "easein_quad"}, {"diff", "-50"}, {"msec", "250"}}, "show",
         CTweenInfo::PARAM_Y, false, 1, -50, 250, 0, false, false},
        {{{"type", "hide"}, {"param", "rotate"}, {"ease", "none"}, {"diff", "90"}, {"randomdelay", "0"}}, "hide",
         CTweenInfo::PARAM_ROTATE, false, 0, 90, 0, 0, false, true},
        {{{"type", "backlog_down_in"}, {"param", "left"}, {"ease", "easeout_expo"}}, "backlog_down_in",
         CTweenInfo::PARAM_X, false, 14, 0, 0, 0, false, false},
        {{{"type", "backlog_down_out"}, {"param", "alpha"}}, "backlog_down_out", CTweenInfo::PARAM_ALPHA, false, 31, 0,
         0, 0, false, true},
        {{{"type", "backlog_up_in"}, {"param", "alpha"}}, "backlog_up_in", CTweenInfo::PARAM_ALPHA, false, 31, 0, 0,
         0, false, false},
        {{{"type", "backlog_up_out"}, {"param", "bogus"}, {"ease", "bogus"}}, "backlog_up_out",
         CTweenInfo::PARAM_NONE, false, 31, 0, 0, 0, false, true},
    };
    // Every case is sent with mode=add, the only mode that appends.
    for (const Case& c : cases) {
        std::map<std::string, std::string> params = c.params;
        params["mode"] = "add";
        // Measured first because two cases share the "in" list, so a fixed size would not hold.
        const size_t before = List(c.list).size();
        Tag("scetween", params);
        ASSERT_EQ(before + 1, List(c.list).size()) << c.list;
        const CTweenInfo& info = List(c.list).back();
        EXPECT_EQ(c.param, info.param) << c.list;
        EXPECT_EQ(c.entire, info.entire) << c.list;
        EXPECT_EQ(c.ease, info.ease) << c.list;
        EXPECT_EQ(c.diff, info.diff) << c.list;
        EXPECT_EQ(c.time, info.time) << c.list;
        EXPECT_EQ(c.delay, info.delay) << c.list;
        EXPECT_EQ(c.randomdelay, info.randomdelay) << c.list;
        EXPECT_EQ(c.out, info.out) << c.list;
        EXPECT_EQ(0, info.yoyo) << c.list;
    }

    // Neither an unknown type nor a mode other than add or init adds to "in", which keeps the two
    // entries from the table.
    Tag("scetween", {{"mode", "add"}, {"type", "xyz"}, {"param", "alpha"}});
    Tag("scetween", {{"mode", "other"}, {"type", "in"}, {"param", "alpha"}});
    EXPECT_EQ(2u, List("in").size());

    // The lists belong to the message layer that was current.
    Tag("chgmsg", {{"id", "other"}});
    // This entry lands in the list of the layer named "other", not in the list read by List("in").
    Tag("scetween", {{"mode", "add"}, {"type", "in"}, {"param", "alpha"}});
    Tag("/chgmsg", {});
    // [/chgmsg] has gone back to the earlier layer, so init empties only that layer's "in" list.
    // The "other" layer's list and the "out" list keep their entries.
    Tag("scetween", {{"mode", "init"}, {"type", "in"}});
    EXPECT_TRUE(List("in").empty());
    EXPECT_EQ(1u, List("in", "other").size());
    EXPECT_EQ(1u, List("out").size());
    // Init on one back-log list leaves its sibling untouched.
    Tag("scetween", {{"mode", "init"}, {"type", "backlog_up_out"}});
    EXPECT_TRUE(List("backlog_up_out").empty());
    EXPECT_EQ(1u, List("backlog_up_in").size());
}

TEST_F(BackLogTagsTest, SceOutHidesAndSceInShowsTheWholePage)
{
    // Both tweens fade alpha by 255 over 100 ms. The show tween waits 50 ms first, and the
    // characters visibly start one after another.
    Start("[scetween mode=add type=hide param=alpha diff=-255 time=100]\n"
          "[scetween mode=add type=show param=alpha diff=-255 time=100 delay=50]\n"
          SJIS_A SJIS_I SJIS_U "[@]\n"
          "[sceout]\n"
          "[stop]\n"
          "[scein]\n"
          "[stop]\n");
    // The click passes [@] and runs [sceout] up to the first [stop].
    Click();
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    // [sceout] has only started the tweens, so the alphas are still full until a frame runs.
    EXPECT_EQ((std::vector<int32_t>{255, 255, 255}), Alphas(MessageLayer())) << "the hide tweens start from the text";
    Frame();
    // 200 ms is well past the 100 ms tween, so every character has reached 0.
    Frame(m_now + 200);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), Alphas(MessageLayer()));
    // The page records keep the [sceout], and later the [scein], as tags of the page.
    EXPECT_EQ((std::vector<std::string>{"fontinit", "print", "sceout"}), PageTagNames());

    Click();
    // [scein] first sets each character back to 0 before its show tween runs.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), Alphas(MessageLayer())) << "every character starts hidden again";
    Frame();
    // At 90 ms, with the 50 ms delay, the first character is further along than the third.
    Frame(m_now + 90);
    const std::vector<int32_t> comingIn = Alphas(MessageLayer());
    EXPECT_GT(comingIn[0], comingIn[2]) << "one after another";
    Frame(m_now + 200);
    EXPECT_EQ((std::vector<int32_t>{255, 255, 255}), Alphas(MessageLayer()));
    EXPECT_EQ((std::vector<std::string>{"fontinit", "print", "sceout", "scein"}), PageTagNames());
}

// ---- Pages into the back log ---------------------------------------------------------------

TEST_F(BackLogTagsTest, PageEndsWriteTheirPagesAsTheSettingsSay)
{
    // Of the pages here, only three are written. The empty page and the one holding only [font]
    // and [rt] leave no entry, and backlog=0 skips "skipped". After [writebacklog], a plain [rp]
    // leaves "unwritten" out while backlog=1 still writes "forced", and after [writebacklog
    // mode=1] "plain" is written again. With includefont=0, the [font] around "plain" is not kept.
    Start("[&linetag allow=0]\n"
          "[rp]\n"
          "first[rp]\n"
          "[font size=12][rt][rp]\n"
          "skipped[rp backlog=0]\n"
          "[writebacklog]\n"
          "unwritten[rp]\n"
          "forced[rp backlog=1]\n"
          "[writebacklog mode=1]\n"
          "[stop]\n"
          "[backloglayer includefont=0]\n"
          "[font size=12]plain[/font][rp]\n"
          "[stop]\n");
    // This is the [stop] after [writebacklog mode=1]. The annotation set here goes onto the next
    // page written, and onto that page only.
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    Variables().SetText("s.backlog.annotation", "note");
    Click();
    std::vector<std::string> texts;
    for (const CBackLog::TagList& tags : BackLog().GetTagLists()) {
        std::string text;
        for (const CScriptBlock& block : tags) {
            text += "[" + block.GetTagName() + "]";
            if (block.GetTagName() == "print") {
                text += block.GetParams().at("data");
            }
        }
        texts.push_back(text);
    }
    EXPECT_EQ((std::vector<std::string>{"[print]first", "[print]forced", "[print]plain"}), texts);
    EXPECT_EQ("note", BackLog().GetPages().back().m_annotation);
    // The annotation is also carried as a parameter of the first tag in that page's list.
    EXPECT_EQ("note", BackLog().GetTagLists().back().front().GetParams().at("annotation"));
    EXPECT_EQ("", BackLog().GetPages().front().m_annotation);
    EXPECT_TRUE(PageTagNames().empty()) << "every page end empties the page records, written or not";

    // clear=0 keeps all three pages, and clear=1 drops them.
    Tag("backlog", {{"clear", "0"}});
    EXPECT_EQ(3u, BackLog().GetPages().size());
    Tag("backlog", {{"clear", "1"}});
    EXPECT_TRUE(BackLog().GetPages().empty());
}

TEST_F(BackLogTagsTest, BackLogLayerSetsQueriesAndBindsTheScrollView)
{
    Start("[&linetag allow=0]\n"
          "[rp]\n"
          "[backloglayer bind=1]\n"
          "[backloglayer get_page_size=size get_scroll_max=max]\n"
          "[stop]\n"
          "one[rt]two[rt]three[rp]\n"
          "four[rp]\n"
          "[backloglayer get_page_size=size page=-1 get_page_annotation=note get_page_offset=offset]\n"
          "[backloglayer set_margin_top=10 set_margin_middle=4 set_margin_bottom=6 bind=1]\n"
          "[flip]\n"
          "[stop]\n");
    // At the first [stop] only the empty page has ended, so there is no page to count and bind=1
    // places no layer.
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_EQ(0, Variables().GetInt("size"));
    EXPECT_EQ(nullptr, Stage().m_rootLayer->FindChild("backlog")) << "nothing to show, nothing placed";

    // "one two three" and "four" are the two pages, and page=-1 leaves both variables unset.
    Click();
    EXPECT_EQ(2, Variables().GetInt("size"));
    EXPECT_EQ(nullptr, Variables().Find("note")) << "page -1 is no page";
    EXPECT_EQ(nullptr, Variables().Find("offset"));
    ASSERT_NE(nullptr, Stage().m_rootLayer->FindChild("backlog"));
    // No frame has run since the bind, so no page counts as displayed yet.
    EXPECT_EQ(-1, BackLog().GetDisplayedPageMin());

    // The first frame lays the pages out: 10, 10 + 72 + 4; both fit on the screen.
    Frame();
    Tag("backloglayer", {{"page", "1"}, {"get_page_offset", "offset"}, {"get_page_annotation", "note"},
                         {"get_displayed_page_min", "min"}, {"get_displayed_page_max", "last"},
                         {"get_scroll_max", "max"}});
    // Page 1 starts after the top margin, page 0's three lines of 24 pixels and the middle margin:
    // 10 + 72 + 4 = 86.
    EXPECT_EQ(86, Variables().GetInt("offset"));
    EXPECT_EQ("", Variables().GetText("note"));
    EXPECT_EQ(0, Variables().GetInt("min"));
    EXPECT_EQ(1, Variables().GetInt("last"));
    // The middle margin also follows the last page, and then the bottom margin: 480 − 120 = 360.
    // The view is shorter than the screen, so the value is positive.
    EXPECT_EQ(480 - (10 + 72 + 4 + 24 + 4 + 6), Variables().GetInt("max"));
    EXPECT_TRUE(AnyInk(0, 10, 100, 80)) << "the first page at its place";

    // Shown pages are not cleared; once the view lets them go, they are.
    Tag("backloglayer", {{"clear", "1"}});
    // Both pages are on screen, so clear=1 keeps them.
    EXPECT_EQ(2u, BackLog().GetPages().size());
    Tag("backloglayer", {{"bind", "0"}});
    Tag("flip", {});
    EXPECT_EQ(nullptr, Stage().m_rootLayer->FindChild("backlog"));
    EXPECT_EQ(-1, BackLog().GetDisplayedPageMin());
    EXPECT_FALSE(AnyInk(0, 10, 100, 80));
    // The clear runs before get_page_size within the same tag, so the size reads 0.
    Tag("backloglayer", {{"clear", "1"}, {"get_page_size", "size"}});
    EXPECT_EQ(0, Variables().GetInt("size"));
}

TEST_F(BackLogTagsTest, TheScrollViewFollowsTheLayerPropertiesOfItsNode)
{
    // Six pages of four lines each, 4 × 24 = 96 pixels per page.
    std::string pages;
    for (int page = 0; page < 6; ++page) {
        pages += SJIS_A "[rt]" SJIS_A "[rt]" SJIS_A "[rt]" SJIS_A "[rp]\n";
    }
    // The leading [rp] ends an empty page, so exactly six pages are logged.
    Start("[rp]\n" + pages + "[backloglayer bind=1]\n[flip]\n[stop]\n");
    Frame();
    // Six pages of 96 pixels on a 480-pixel screen: the newest at the bottom.
    EXPECT_EQ(480 - 6 * 96, BackLog().GetScrollMax());
    // The view starts at its scroll max, 480 − 576 = −96, which puts the newest page at the
    // bottom.
    EXPECT_EQ(480 - 6 * 96, BackLog().GetY());
    EXPECT_EQ(5, BackLog().GetDisplayedPageMax());
    Tag("lyprop", {{"id", "backlog"}, {"top", "0"}});
    Frame();
    EXPECT_EQ(0, BackLog().GetY());
    EXPECT_EQ(0, BackLog().GetDisplayedPageMin());
    // With the top at 0, pages 0 to 4 fill pixels 0 to 480, so page 5 starts just off the screen.
    EXPECT_EQ(4, BackLog().GetDisplayedPageMax());
    Tag("lyprop", {{"id", "backlog"}, {"top", "-5000"}});
    // An out-of-range top is clamped to the scroll max at once, with no frame run.
    EXPECT_EQ(480 - 6 * 96, BackLog().GetY());
}

// ---- The page view -------------------------------------------------------------------------

class BackLogViewTest : public BackLogTagsTest {
protected:
    // Wheel messages go to CInput, with a positive notch of 120 in the high word of wParam meaning
    // up. They are handled only once an input instance exists, and all other messages go to the
    // default handler.
    static platform::LRESULT WindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                        platform::LPARAM lParam)
    {
        // As the main window does: a notch either way.
        CInput* input = CInput::GetInstance();
        if (message == platform::WM_MOUSEWHEEL && input != nullptr) {
            input->OnWheel(platform::HIWORD(wParam) == 120);
            return 0;
        }
        return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }

    // Gives CInput a real 640 × 480 window to read keys and the wheel from. It also writes the
    // voice file that the voice test plays, 8000 samples at level 1000.
    void SetUp() override
    {
        BackLogTagsTest::SetUp();
        platform::WNDCLASS windowClass{};
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.lpszClassName = "BackLogViewTest";
        ASSERT_FALSE(platform::RegisterClass(windowClass));
        m_hwnd = platform::CreateWindow("BackLogViewTest", "", platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE,
                                        100, 50, 640, 480, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        m_input = CInput::CreateInstance(m_hwnd);
        Write("voice/v01.wav", test::WaveFile(std::vector<int16_t>(8000, 1000)));
    }

    // The fixture's engine goes first, then the input, and the windowing last, the reverse of
    // set-up.
    void TearDown() override
    {
        BackLogTagsTest::TearDown();
        CInput::ReleaseInstance();
        platform::ShutdownWindowing();
    }

    // Drains the queue, which delivers queued wheel messages to WindowProc.
    void Pump()
    {
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }

    // A frame as the main window runs it: messages, input, tweens, engine.
    void InputFrame()
    {
        Pump();
        // Input is updated 16 ms ahead of the fixture's clock, one frame's worth.
        m_input->Update(m_now + 16);
        Frame();
    }

    // Pushes one notch to this window, +1 up and −1 down, then runs two input frames before the
    // caller checks the engine.
    void Wheel(bool up)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
        event.wheel.y = up ? 1 : -1;
        ASSERT_EQ(1, SDL_PushEvent(&event));
        InputFrame();
        InputFrame();
    }

    // A full keystroke: a press and a release, each followed by its own input frame.
    void Key(SDL_Scancode scancode)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(platform::GetSdlWindow(m_hwnd));
        event.key.keysym.scancode = scancode;
        ASSERT_EQ(1, SDL_PushEvent(&event));
        InputFrame();
        event.type = SDL_KEYUP;
        ASSERT_EQ(1, SDL_PushEvent(&event));
        InputFrame();
    }

    // The message layer named "backlog" is where the page view draws the page it shows.
    CLinkableTextLayer& BackLogLayer() { return *Stage().m_messageLayers.at("backlog").textLayer; }

    // The number of characters on the page view, 0 once it is closed.
    int32_t Shown() { return static_cast<int32_t>(Alphas(BackLogLayer()).size()); }

    platform::HWND m_hwnd = nullptr;
    CInput* m_input = nullptr;
};

TEST_F(BackLogViewTest, TheWheelAndKeysStepThroughThePagesAndClose)
{
    // Pages of one, two and three characters; the back log's message layer in the box font.
    Start("[chgmsg id=backlog][fontinit][/chgmsg]\n"
          "[rp]\n" SJIS_A "[rp]\n" SJIS_A SJIS_A "[rp]\n" SJIS_A SJIS_A SJIS_A "[rp]\n"
          SJIS_O "[@]\n"
          "[stop]\n");
    // The page with the last character waits at [@], so the earlier three pages are in the log.
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Wheel(true);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus()) << "the back log is not allowed";

    // Only with the back log allowed does the wheel open the view.
    EngineTestAccess::BackLogAllowed(*m_engine) = true;
    Wheel(true);
    ASSERT_EQ(CVordane::STATUS_BACKLOG, m_engine->GetStatus());
    EXPECT_EQ(3, Shown());
    // The view opens at the newest page, index 2, which holds three characters. The empty first
    // page is not counted.
    EXPECT_EQ(2, BackLog().GetDisplayedPageMin());
    Wheel(true);
    Wheel(true);
    EXPECT_EQ(1, Shown());
    Wheel(true);
    // A notch past the oldest page keeps it on screen.
    EXPECT_EQ(1, Shown()) << "the oldest page stays";
    Key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(2, Shown());
    Wheel(false);
    Wheel(false);
    // The first notch down steps from the two-character page to the newest page, and the second
    // goes past it and closes the view.
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus()) << "newer than the newest closes the view";
    EXPECT_EQ(-1, BackLog().GetDisplayedPageMin());

    Wheel(true);
    ASSERT_EQ(CVordane::STATUS_BACKLOG, m_engine->GetStatus());
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ(0, Shown());
}

// A log screen of the game's own: the scrolling back log is laid out in the frame after the
// transition that shows it, so its lowest top is read after that [trans] (in the line that binds
// it, it is still 0). Keys scroll it through a macro that reads where it stands, and it stops at
// both ends; a click on the screen's own picture closes it.
TEST_F(BackLogViewTest, ALogScreenReadsItsLowestTopAfterItsTransitionAndScrollsByKeys)
{
    // Six four-line pages of 96 pixels, as in the scroll-view test above.
    std::string pages;
    for (int page = 0; page < 6; ++page) {
        pages += SJIS_A "[rt]" SJIS_A "[rt]" SJIS_A "[rt]" SJIS_A "[rp]\n";
    }
    // Moves the back-log layer from its current top by the step that [setonpush] passes.
    Write("macro.iet",
          "*logscroll\n"
          "[var name=t.log system=get_layer_info id=backlog]\n"
          "[lyprop id=backlog top=\"$t.log.top + step\"]\n"
          "[return]\n");
    Start("[rp]\n" + pages +
          "[backlog allow=1]\n"
          "[scetween mode=add type=hide param=alpha diff=-255 time=100]\n" SJIS_O "[@]\n"
          "[call label=logscreen]\n"
          "[stop]\n"
          "*logscreen\n"
          "[sceout]\n"
          "[lyc id=1000 width=640 height=480 color=000000]\n"
          "[backloglayer set_margin_top=20 set_margin_middle=16 bind=1 get_scroll_max=t.early]\n"
          "[trans type=1 time=300]\n"
          "[backloglayer get_scroll_max=t.bottom]\n"
          "[setonpush key=33 handler=logscroll step=60]\n"
          "[setonpush key=34 handler=logscroll step=-60]\n"
          "[setonclick id=1000 label=logclose]\n"
          "[stop]\n"
          "*logclose\n"
          "[delonpush key=33]\n"
          "[delonpush key=34]\n"
          "[backloglayer bind=0]\n"
          "[lydel id=1000]\n"
          "[trans type=1 time=300]\n"
          "[scein]\n"
          "[return]\n");
    // The page with the hide tween waits at [@]. Its click runs the call into the log screen.
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Click();
    // Frames are run until the 300 ms transition is over and the script rests at the [stop] under
    // the click handler.
    for (int frame = 0; frame < 60 && m_engine->GetStatus() != CVordane::STATUS_STOP; ++frame) {
        InputFrame();
    }
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());

    // Six pages of 96 pixels, each with the middle margin after it, on a 480-pixel screen: the
    // newest at the bottom.
    const int32_t bottom = 480 - (20 + 6 * (96 + 16));
    EXPECT_EQ(0, Variables().GetInt("t.early"));
    EXPECT_EQ(bottom, Variables().GetInt("t.bottom"));
    EXPECT_EQ(bottom, BackLog().GetY());
    EXPECT_EQ(5, BackLog().GetDisplayedPageMax());
    // [sceout] faded the page's one character to 0 before the log screen showed.
    EXPECT_EQ(std::vector<int32_t>{0}, Alphas(MessageLayer())) << "the page went by its hide animation";

    // Key 33 is page up and key 34 is page down, as Windows virtual-key codes. From −212, three
    // page-ups give −152, −92 and −32. A fourth would reach 28, so it stops at 0. Coming down,
    // −180 − 60 = −240 stops at −212.
    const struct {
        SDL_Scancode key;
        int32_t top;
    } steps[] = {
        {SDL_SCANCODE_PAGEUP, bottom + 60},
        {SDL_SCANCODE_PAGEUP, bottom + 120},
        {SDL_SCANCODE_PAGEUP, bottom + 180},
        {SDL_SCANCODE_PAGEUP, 0},
        {SDL_SCANCODE_PAGEUP, 0},
        {SDL_SCANCODE_PAGEDOWN, -60},
        {SDL_SCANCODE_PAGEDOWN, -120},
        {SDL_SCANCODE_PAGEDOWN, -180},
        {SDL_SCANCODE_PAGEDOWN, bottom},
        {SDL_SCANCODE_PAGEDOWN, bottom},
    };
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(step.top, BackLog().GetY()) << "after the key " << step.key;
        ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    }

    // A press on the full-screen picture of layer 1000 runs *logclose. Its transition takes more
    // frames, so the loop waits for the [stop] after [return].
    m_mouse.mouse = CPoint(10, 460);
    m_mouse.pressed = true;
    InputFrame();
    m_mouse.pressed = false;
    for (int frame = 0; frame < 60 && m_engine->GetStatus() != CVordane::STATUS_STOP; ++frame) {
        InputFrame();
    }
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_EQ(nullptr, Stage().m_rootLayer->FindChild("backlog"));
    EXPECT_EQ(nullptr, Stage().m_rootLayer->FindChild("1000"));
    // [scein] brought the hidden page back to full alpha.
    EXPECT_EQ(std::vector<int32_t>{255}, Alphas(MessageLayer()));
}

TEST_F(BackLogViewTest, AVoiceLinkOfAShownPagePlaysTheVoiceAgain)
{
    // The voice tags make the first two characters of the page a link that replays v01.
    Start("[chgmsg id=backlog][fontinit][/chgmsg]\n"
          "[rp]\n"
          "[voice id=voice file=voice/v01 loop=1]" SJIS_A SJIS_I "[/voice]" SJIS_U "[rp]\n"
          "[stop]\n");
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    // The channel value of the voice as it was first played, kept so each replay can be compared
    // with it.
    const int32_t spoken = m_engine->GetEffectChannels().at("voice");
    EngineTestAccess::BackLogAllowed(*m_engine) = true;
    Wheel(true);
    ASSERT_EQ(CVordane::STATUS_BACKLOG, m_engine->GetStatus());
    ASSERT_EQ(1u, BackLogLayer().GetLinks().size());

    // The mouse is placed over the linked characters, and a frame runs before the presses.
    m_mouse.mouse = CPoint(30, 10);
    Frame();
    // Each press and release starts the voice again, which changes the channel value each time.
    for (int click = 0; click < 2; ++click) {
        const int32_t before = m_engine->GetEffectChannels().at("voice");
        m_mouse.pressed = true;
        Frame();
        m_mouse.pressed = false;
        Frame();
        EXPECT_NE(before, m_engine->GetEffectChannels().at("voice")) << "click " << click;
    }
    EXPECT_NE(spoken, m_engine->GetEffectChannels().at("voice"));
    // Playing the voice leaves the page view open.
    EXPECT_EQ(CVordane::STATUS_BACKLOG, m_engine->GetStatus());
}

} // namespace vordane::texttest
