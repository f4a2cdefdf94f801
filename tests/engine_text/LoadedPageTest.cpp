// A loaded page looks as play left it. Each character animation reads the value it starts from off
// the character when it is made, so entries of one list that animate the same value add up: in
// play, N entries of alpha -3 leave the text 3 x (N - 1) darker. The load starts the page's
// animations again where play started them and runs them out, and the page comes back pixel for
// pixel, whatever the entries, values and screen, from a slot or the automatic save, saved while
// they ran or after, with the show and hide lists and the back log's page view alike.
#include "tests/engine_text/TextTagFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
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
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto play = [&c, this](const std::string& lists) {
            StartOver(lists + c.page + "[stop]\n", c.width, c.height);
            for (int i = 0; i < c.waits; ++i) {
                RunOut();
                Click();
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
