// A loaded page looks as play left it. Each character animation reads the value it starts from off
// the character when it is made, so entries of one list that animate the same value add up: in
// play, N entries of alpha -3 leave the text 3 x (N - 1) darker. The load starts the page's
// animations again where play started them and runs them out, and the page comes back pixel for
// pixel, whatever the entries, values and screen, from a slot or the automatic save, saved while
// they ran or after, with the show and hide lists and the back log's page view alike. Text printed
// while they run lays the whole page out anew: the animations still running go on writing over it,
// those that ended (or that a click finished) leave their characters where the layout puts them,
// and the load does the same. The layers of the screen come back as well, each edit having found
// its source as play had it.
#include "tests/engine_text/TextTagFixture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/EngineTestAccess.h"

namespace vordane::texttest {

namespace {

// count entries of one [scetween mode=add] line.
std::string Entries(int count, const std::string& entry)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "[scetween mode=add " + entry + "]\n";
    }
    return lines;
}

// count squares of the box font.
std::string Squares(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += SJIS_A;
    }
    return text;
}

// Two lines of text, the second shorter.
const std::string kTwoLines = Squares(12) + "[rt]" + Squares(7);

// A line printed in three phrases, each the gap in ms after the one before.
std::string Phrases(int gap)
{
    const std::string wait = "[wait time=" + std::to_string(gap) + "]";
    return Squares(4) + wait + Squares(4) + wait + Squares(4);
}

// A game whose slots are the player's own, over a screen of any size.
class LoadedPageTest : public TextTagTest {
protected:
    void SetUp() override
    {
        TextTagTest::SetUp();
        UsePlayerData();
    }

    // A new run of the game over a screen of the size, to its first wait.
    void StartOver(const std::string& script, int32_t width = 640, int32_t height = 480)
    {
        m_engine.reset();
        CDynamicVariables::GetInstance()->SetInt("ini.Width", width);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", height);
        m_screen = std::make_shared<test::FrameRenderer>(width, height);
        Start(script);
    }

    // Two seconds of frames: every animation of these pages has ended.
    void RunOut()
    {
        for (int i = 0; i < 125; ++i) {
            Frame();
        }
    }

    // The player hides the message window and shows it again, saving meanwhile when asked.
    void HideAndShow(bool saving)
    {
        RunOut();
        EngineTestAccess::HideRequest(*m_engine) = true;
        RunOut();
        ASSERT_EQ(CVordane::STATUS_HIDE, m_engine->GetStatus());
        if (saving) {
            ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
        }
        EngineTestAccess::LeaveHide(*m_engine);
    }

    // The slot loaded in a new run of the game, as the player's own, its animations run out.
    ::testing::AssertionResult Loaded(const std::string& slot)
    {
        if (Restart(slot)) {
            return ::testing::AssertionFailure() << "the load failed\n" << LogText();
        }
        if (m_engine->IsStrangersPlaythrough()) {
            return ::testing::AssertionFailure() << "the slot loaded as a stranger's\n" << LogText();
        }
        RunOut();
        return ::testing::AssertionSuccess();
    }
};

// The page in play, its animations ended, against the page after the load of the player's own slot.
// Each list also changes the page against the same page without animations (where it should), so
// that the load has something to keep.
TEST_F(LoadedPageTest, TheLoadedPageLooksAsPlayLeftIt)
{
    enum SAVED {
        // The player saves once the animations have ended.
        AT_REST,
        // The player saves as the last wait begins, its animations still to run.
        AS_THEY_BEGIN,
        // The automatic save of each click wait, and the program started again from it.
        AUTOMATICALLY,
        // The player saves while the message window is hidden, then shows it again.
        WHILE_HIDDEN,
    };
    struct Case {
        const char* what;
        std::string lists;
        // The page; it ends at [stop], after waits [@] that the player reads to the end and clicks.
        std::string page;
        int waits;
        SAVED saved;
        // Whether the animations leave the page other than it stands without them.
        bool changed;
        // What the player does once the page stands (null: nothing).
        std::function<void()> then;
        int32_t width = 640;
        int32_t height = 480;
        // How long the player reads before each click of the waits; a click that comes while
        // the text still comes in brings it in whole first, as the engine's click does.
        int readFor = 2000;
    };
    const std::string dim = "type=in param=alpha diff=-80 time=1500";
    const std::string alpha = "type=in param=alpha diff=-3 time=100 delay=10";
    const Case cases[] = {
        {"2 entries of alpha", Entries(2, alpha), kTwoLines, 0, AT_REST, true, nullptr},
        {"3 entries of alpha", Entries(3, alpha), kTwoLines, 0, AT_REST, true, nullptr},
        {"80 entries of alpha", Entries(80, alpha), kTwoLines, 0, AT_REST, true, nullptr},
        {"3 entries of left", Entries(3, "type=in param=left diff=4 time=100 delay=10"), kTwoLines, 0, AT_REST, true,
         nullptr},
        {"2 of yscale and 2 of rotate",
         Entries(2, "type=in param=yscale diff=-20 time=150") + Entries(2, "type=in param=rotate diff=10 time=150"),
         kTwoLines, 0, AT_REST, true, nullptr},
        {"2 of entirealpha and 2 of entiretop, with random delays",
         Entries(2, "type=in param=entirealpha diff=-40 time=100 delay=20 randomdelay=1") +
             Entries(2, "type=in param=entiretop diff=3 time=100"),
         kTwoLines, 0, AT_REST, true, nullptr},
        {"two waits on the page", Entries(2, alpha) + Entries(2, "type=in param=left diff=4 time=100"),
         Squares(5) + "[@]" + Squares(4) + "[rt]" + Squares(3), 1, AT_REST, true, nullptr},
        {"a 1280 x 720 game", Entries(2, alpha),
         "[font width=1280 height=720]" + Squares(50) + "[rt]" + Squares(50) + "[rt]" + Squares(30), 0, AT_REST, true,
         nullptr, 1280, 720},
        {"the restart from the automatic save", "[autosave allow=2]\n" + Entries(3, alpha),
         Squares(4) + "[@]" + kTwoLines, 1, AUTOMATICALLY, true, nullptr},
        {"saved as its animations begin", Entries(3, "type=in param=top diff=2 time=500 delay=20"), kTwoLines, 0,
         AS_THEY_BEGIN, true, nullptr},
        // The short entry starts the value off, the long one ends last: 3 darker, whether the
        // animations run out or a click ends them.
        {"a click while they run", Entries(1, alpha) + Entries(1, "type=in param=alpha diff=-60 time=400"), kTwoLines,
         0, AT_REST, true, [this] { MessageLayer().FinishTweens(); }},
        {"[scein] with 2 entries of show", Entries(2, "type=show param=alpha diff=-3 time=100"), kTwoLines + "[scein]",
         0, AT_REST, true, nullptr},
        {"[sceout] with 2 entries of hide", Entries(2, "type=hide param=alpha diff=-100 time=100"),
         kTwoLines + "[sceout]", 0, AT_REST, true, nullptr},
        // Showing the window again puts the page back whole before its show list (empty here).
        {"the message window hidden and shown again", Entries(2, alpha), kTwoLines, 0, AT_REST, false,
         [this] { HideAndShow(false); }},
        // A load is never hidden: the page comes back as the window shown again brings it.
        {"saved while the message window is hidden",
         Entries(2, alpha) + Entries(1, "type=hide param=alpha diff=-255 time=100"), kTwoLines, 0, WHILE_HIDDEN, false,
         [this] { HideAndShow(true); }},
        // Each phrase is laid out anew with the whole line while the tweens of those before still
        // run: they go on writing over it, and the whole line ends dimmed.
        {"three phrases 100 ms apart under 2 entries", Entries(2, dim), Phrases(100), 0, AT_REST, true, nullptr},
        {"three phrases, saved as the last comes in", Entries(2, dim), Phrases(100), 0, AS_THEY_BEGIN, true, nullptr},
        {"three phrases, the restart from the automatic save", "[autosave allow=2]\n" + Entries(2, dim),
         Phrases(100), 0, AUTOMATICALLY, true, nullptr},
        {"a [print] 100 ms after another under 2 entries of left",
         Entries(2, "type=in param=left diff=30 time=1500"), Squares(6) + "[wait time=100][print data=" + Squares(6) + "]",
         0, AT_REST, true, nullptr},
        {"three phrases under 1 entry", Entries(1, dim), Phrases(100), 0, AT_REST, false, nullptr},
        // Tweens that ended before the next phrase left the layout its values; so did those a
        // click finished. Character by character: the first of a phrase ends first.
        {"three phrases 2 s apart", Entries(2, dim), Phrases(2000), 0, AT_REST, true, nullptr},
        {"phrases 250 ms apart, the first characters' tweens ended",
         Entries(2, "type=in param=alpha diff=-80 time=200 delay=60"), Phrases(250), 0, AT_REST, true, nullptr},
        {"a click while the first phrase comes in", Entries(2, dim), Squares(4) + "[@]" + Squares(4), 1, AT_REST, true,
         nullptr, 640, 480, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto play = [&c, this](const std::string& lists) {
            StartOver(lists + c.page + "[stop]\n", c.width, c.height);
            for (int i = 0; i < c.waits; ++i) {
                for (int read = 0; read < c.readFor; read += 16) {
                    Frame();
                }
                if (!MessageLayer().IsTweenFinished()) {
                    MessageLayer().FinishTweens();
                }
                Click();
            }
            // Timed waits end by themselves.
            for (int i = 0; i < 500 && m_engine->GetStatus() == CVordane::STATUS_WAIT; ++i) {
                Frame();
            }
            ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << LogText();
        };
        play("");
        RunOut();
        const std::vector<uint32_t> plain = Capture();

        play(c.lists);
        if (c.saved == AS_THEY_BEGIN) {
            ASSERT_FALSE(MessageLayer().IsTweenFinished());
            ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
        }
        if (c.then) {
            c.then();
        }
        RunOut();
        if (c.saved == AT_REST) {
            ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
        }
        const std::vector<uint32_t> inPlay = Capture();
        EXPECT_NE(c.changed, SameScreen(plain, inPlay));

        ASSERT_TRUE(Loaded(c.saved == AUTOMATICALLY ? "autosave.dat" : "slot1"));
        EXPECT_TRUE(SameScreen(inPlay, Capture()));
        // A second load of the same slot is the same again.
        ASSERT_TRUE(Loaded(c.saved == AUTOMATICALLY ? "autosave.dat" : "slot1"));
        EXPECT_TRUE(SameScreen(inPlay, Capture()));
    }
}

// A loaded page comes into view with the game's own show list, as [scein] shows it in play: two
// entries of one value leave it dimmed.
TEST_F(LoadedPageTest, TheLoadedPageComesIntoViewAsAShowInPlayBringsIt)
{
    const std::string page = Entries(2, "type=show param=alpha diff=-3 time=100") + kTwoLines;
    StartOver(page + "[stop]\n");
    RunOut();
    const std::vector<uint32_t> plain = Capture();
    StartOver(page + "[scein][stop]\n");
    RunOut();
    const std::vector<uint32_t> shown = Capture();
    EXPECT_FALSE(SameScreen(plain, shown));
    StartOver(page + "[stop]\n");
    RunOut();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    ASSERT_TRUE(Loaded("slot1"));
    EXPECT_TRUE(SameScreen(shown, Capture()));
}

// An edit reads its source as play has it at that moment: a blend draws the source with the
// properties it has then. The load replays the layer records in the order play made them, so each
// edit finds its source as play had it, whatever the layers are called and whatever changes the
// source after the edit: its picture edited, the stamp deleted (the usual end of a stamp), its name
// made anew, a tween on it half run, a chain of stamps each deleted. The screen comes back pixel
// for pixel, from the slot and from the automatic save, and again from a slot saved after a load.
// Each row's edits change its screen.
TEST_F(LoadedPageTest, EveryEditSeesItsSourceAsPlayHadIt)
{
    // A picture of the size whose pixels all differ from their neighbours', with alpha when asked.
    const auto picture = [this](const std::string& name, int32_t width, int32_t height, bool alpha) {
        CSurface surface;
        ASSERT_FALSE(surface.Init(width, height, alpha ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_24, 0));
        surface.Lock();
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = surface.GetLine(y);
            for (int32_t x = 0; x < width; ++x) {
                row[4 * x] = uint8_t(x / 5);
                row[4 * x + 1] = uint8_t(y / 3);
                row[4 * x + 2] = uint8_t((x + y) / 8);
                row[4 * x + 3] = alpha ? uint8_t(x * y) : 0xFF;
            }
        }
        surface.Unlock();
        WritePng(name, surface);
    };
    picture("bg.png", 1280, 720, false);
    picture("face.png", 200, 400, true);
    // b turned, then blended into the target, then hidden.
    const auto turned = [](const std::string& target) {
        return "[lyc id=" + target + " width=400 height=300 color=FF204060]\n"
               "[lyc id=b width=160 height=120 color=80C08040]\n"
               "[lyprop id=b left=60 top=40 rotate=20]\n"
               "[lyedit id=" + target + " mode=blend src=b]\n"
               "[lyprop id=b visible=0]\n";
    };
    std::string blends = "[lyc id=a width=640 height=480 color=FF102030]\n"
                         "[lyc id=b width=200 height=100 color=10F0C080][lyprop id=b left=220 top=190]\n";
    for (int i = 0; i < 600; ++i) {
        blends += "[lyprop id=b rotate=" + std::to_string(i * 7 % 360) + " visible=1]"
                  "[lyedit id=a mode=blend src=b][lyprop id=b visible=0]\n";
    }
    // A game's screen: a background lit by a faint turned light made yellower first, pictures,
    // clouds, a window with a rule blended in, buttons, a fading mark; text over it all.
    std::string game =
        "[lyc id=bg file=bg.png]\n"
        "[lyc id=sky.c1 width=300 height=80 color=60FFFFFF][lyprop id=sky.c1 left=100 top=40]\n"
        "[lyc id=sky.c2 width=200 height=60 color=40FFFFFF][lyprop id=sky.c2 left=600 top=80]\n"
        "[lyc id=sky.c3 width=250 height=70 color=50F0F0FF][lyprop id=sky.c3 left=900 top=20]\n"
        "[lyc id=chara.a file=face.png][lyprop id=chara.a left=200 top=300]\n"
        "[lyc id=chara.b file=face.png][lyprop id=chara.b left=800 top=300 reversex=1 alpha=200]\n"
        "[lyc id=light width=320 height=110 color=10FFE000][lyprop id=light left=400 top=200 rotate=15]\n"
        "[lyedit id=light mode=multiply color=FFFFFF]\n"
        "[lyedit id=bg mode=blend src=light][lyprop id=light visible=0]\n"
        "[lyc id=window width=1200 height=200 color=A0000020][lyprop id=window left=40 top=500]\n"
        "[lyc id=rule width=1200 height=8 color=FFC0A060][lyprop id=rule alpha=128]\n"
        "[lyedit id=window mode=blend src=rule][lyprop id=rule visible=0]\n";
    for (int i = 1; i <= 5; ++i) {
        game += "[lyc id=ui.b" + std::to_string(i) + " width=100 height=30 color=80304050][lyprop id=ui.b" +
                std::to_string(i) + " left=" + std::to_string(520 + 120 * i) + " top=660]\n";
    }
    game += "[lyedit id=ui.b1 mode=add color=00101010][lyedit id=chara.a mode=multiply color=FFF0E0]\n"
            "[lyc id=mark width=64 height=64 color=FFFF8040][lyprop id=mark left=10 top=10]\n"
            "[lytween id=mark param=alpha from=0 to=180 time=300]\n"
            "[trans type=1 time=300]\n"
            "[font left=60 top=520 width=1160 height=180]" + Squares(10) + "[@]\n"
            "[lyprop id=chara.a alpha=220][lyedit id=bg mode=blend src=chara.b][lyprop id=chara.b left=820][flip]\n" +
            Squares(5);
    // A turned stamp blended into the target, the usual way to stamp; what follows changes the stamp.
    const std::string target = "[lyc id=a width=400 height=300 color=FF204060]\n";
    const std::string stamp = "[lyc id=b width=160 height=120 color=80C08040][lyprop id=b left=60 top=40 rotate=20]\n";
    const std::string blend = "[lyedit id=a mode=blend src=b]\n";
    const std::string other = "[lyc id=b width=90 height=200 color=FF30A0F0][lyprop id=b left=250 top=20]\n";
    struct Case {
        const char* what;
        std::string script;
        // The clicks the game waits for.
        int waits;
        int32_t width = 640;
        int32_t height = 480;
    };
    const Case cases[] = {
        {"a blend from a turned layer", turned("a"), 0},
        {"the same, the target named after the source", turned("z"), 0},
        {"a page of 600 such blends", blends, 0},
        {"a 1280 x 720 game of 17 layers", game, 1, 1280, 720},
        {"the stamp's picture edited after the blend", target + stamp + blend + "[lyedit id=b mode=negative]\n", 0},
        {"the stamp deleted after the blend", target + stamp + blend + "[lydel id=b]\n", 0},
        {"the stamp's name made anew by [lydel] and [lyc]", target + stamp + blend + "[lydel id=b]" + other, 0},
        {"the stamp's name made anew by a second [lyc]", target + stamp + blend + other, 0},
        {"the new stamp blended too, then deleted",
         target + stamp + blend + "[lydel id=b]" + other + blend + "[lydel id=b]\n", 0},
        {"a blend while the stamp's tween runs",
         target + stamp + "[lytween id=b param=left from=0 to=240 time=1000][wait time=400]" + blend, 0},
        {"a blend while the stamp fades in, the stamp deleted at the tween's end",
         target + stamp + "[lytween id=b param=alpha from=0 to=255 time=1000 delete=1][wait time=300]" + blend +
             "[wait time=800][flip]\n",
         0},
        {"a chain of stamps, each deleted after its blend",
         target + stamp +
             "[lyc id=c width=50 height=50 color=FFFF0000][lyprop id=c left=20 top=20]"
             "[lyedit id=b mode=blend src=c][lydel id=c]" +
             blend + "[lydel id=b]\n",
         0},
        {"a stamp blended into itself, then into the target, then deleted",
         target + stamp + "[lyprop id=b left=30][lyedit id=b mode=blend src=b]" + blend + "[lydel id=b]\n", 0},
        {"the target deleted after a blend from it, its name made anew",
         target + stamp + blend +
             "[lyc id=z width=300 height=200 color=FF000000][lyedit id=z mode=blend src=a]"
             "[lydel id=a][lyc id=a width=20 height=20 color=FFFFFFFF]\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto play = [&c, this](const std::string& script) {
            StartOver("[autosave allow=2]\n" + script + "[flip][stop]\n", c.width, c.height);
            for (int i = 0; i < c.waits; ++i) {
                RunOut();
                Click();
            }
            RunOut();
            ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << LogText();
        };
        play(std::regex_replace(c.script, std::regex("\\[lyedit[^\\]]*\\]"), ""));
        const std::vector<uint32_t> unedited = Capture();
        play(c.script);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
        const std::vector<uint32_t> inPlay = Capture();
        EXPECT_FALSE(SameScreen(unedited, inPlay));
        for (const char* slot : {"slot1", "slot1", "autosave.dat"}) {
            SCOPED_TRACE(slot);
            ASSERT_TRUE(Loaded(slot));
            EXPECT_TRUE(SameScreen(inPlay, Capture())) << LogText();
            if (std::string(slot) == "slot1") {
                ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
            }
        }
    }
}

// A slot whose layer records do not say in what order play made them (written before they did, or
// changed from outside, as here) replays them layer by layer in name order, as such a slot always
// loaded. A blend's record keeps what it read of its source, and draws it as play did; one written
// before records kept it sees b before b's properties.
TEST_F(LoadedPageTest, ASlotWithoutTheOrderOfItsLayerRecordsLoadsAsBefore)
{
    const std::string layers = "[lyc id=a width=400 height=300 color=FF204060]\n"
                               "[lyc id=b width=160 height=120 color=80C08040]\n";
    const std::string edit = "[lyedit id=a mode=blend src=b]\n";
    const std::string properties = "[lyprop id=b left=60 top=40 rotate=20 alpha=250]\n";
    StartOver(layers + edit + properties + "[flip][stop]\n");
    RunOut();
    const std::vector<uint32_t> asBefore = Capture();
    StartOver(layers + properties + edit + "[flip][stop]\n");
    RunOut();
    const std::vector<uint32_t> inPlay = Capture();
    EXPECT_FALSE(SameScreen(asBefore, inPlay));
    // A record put in from outside: the slot cannot say where play made it.
    const auto putIn = [this] {
        std::vector<CScriptBlock>& b = m_engine->GetSaveData()->GetLayerRecords()["b"];
        ASSERT_EQ(2u, b.size());
        b.push_back(b[1]);
    };
    putIn();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    ASSERT_TRUE(Loaded("slot1"));
    EXPECT_TRUE(SameScreen(inPlay, Capture()));
    // The same slot as it was written before a blend's record kept what it read.
    std::vector<CScriptBlock>& a = m_engine->GetSaveData()->GetLayerRecords()["a"];
    ASSERT_EQ(2u, a.size());
    CScriptBlock::ParamMap& kept = a[1].GetParams();
    ASSERT_EQ(1u, kept.erase("\vsrc"));
    m_engine->GetSaveData()->GetLayerRecords()["b"].pop_back();
    putIn();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));
    ASSERT_TRUE(Loaded("slot1"));
    EXPECT_TRUE(SameScreen(asBefore, Capture()));
}

// The back log's page view replays a page from its tags with its own lists: after a load it shows
// the page as it did in play, with entries that add up.
TEST_F(LoadedPageTest, TheBackLogsPageViewShowsAPageAsBeforeTheLoad)
{
    const auto view = [this] {
        EngineTestAccess::BacklogRequest(*m_engine) = true;
        RunOut();
        EXPECT_EQ(CVordane::STATUS_BACKLOG, m_engine->GetStatus()) << LogText();
        return Capture();
    };
    StartOver("[writebacklog mode=1]\n[chgmsg id=backlog][fontinit][/chgmsg]\n" +
              Entries(2, "type=backlog_down_in param=alpha diff=-3 time=100 delay=10") +
              Entries(2, "type=backlog_down_in param=left diff=5 time=100") + kTwoLines + "[rp]\n" + Squares(2) +
              "[stop]\n");
    ASSERT_EQ(1u, m_engine->GetBackLog()->GetPages().size());
    const std::vector<uint32_t> inPlay = view();
    EngineTestAccess::CloseBackLog(*m_engine);
    RunOut();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1", true));

    ASSERT_TRUE(Loaded("slot1"));
    EXPECT_TRUE(SameScreen(inPlay, view()));
}

} // namespace
} // namespace vordane::texttest
