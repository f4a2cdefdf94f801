// The variables and texts a shared slot's blocks make are charged: their memory to the save
// budget, and what the next save would write of them (variables, page records, back-log pages) to
// its much smaller kept budget. A slot of a few KB that doubles, copies, explodes or repeats a text
// stops at the bounds with one line per stopped block, the game goes on, and the player's next
// save is written and loads back. The game's own text, lists and pages are never limited.
#include "tests/support/EngineTest.h"
#include "tests/support/SlotBlock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CFontProperty.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

namespace {

const char* const kOverBound = "セーブデータから作るものがメモリの上限（";
const char* const kOverKept = "セーブデータから作る変数や記録が次のセーブに残せる上限（";
const char* const kOverWork = "セーブデータからの処理が上限（";
const uint64_t kMiB = 1024 * 1024;

// A 320 x 240 game over a software stage that stops at its first block and, once it goes on,
// adds a macro file and stops again.
class SlotTextTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CDynamicVariables::GetInstance()->SetInt("ini.Width", 320);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", 240);
        // Errors alone: the trace of every tag would copy texts of MiBs into the log.
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
        m_screen = std::make_shared<FrameRenderer>(320, 240);
        Write("main.iet", "[stop]\n[macroadd file=goes-on]\n[stop]\n");
    }

    void Start()
    {
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot());
        Frame(2000);
    }

    // The game at its first [stop] as craft leaves it is saved as "shared"; a new run of the game
    // loads it, with the memory bound lowered to bound when one is given: Load's result.
    bool Share(const std::function<void(CVordane&)>& craft, uint64_t bound = 0)
    {
        Start();
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        Start();
        if (bound != 0) {
            m_engine->GetSaveBudget().SetBound(bound);
        }
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }

    void RunLoaded()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
    }

    bool GoesOn() const
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && !m_engine->GetMacroFiles().empty() &&
            m_engine->GetMacroFiles().back() == "goes-on";
    }

    CVordaneVariables& Variables() { return *m_engine->GetVariables(); }
    CMemoryBudget& Kept() { return m_engine->GetSaveData()->GetKeptBudget(); }
    std::size_t TextSize(const std::string& name) { return Variables().GetText(name).size(); }
    bool Has(const std::string& name) { return Variables().Find(name) != nullptr; }

    // The player saves the game as it stands and loads that save again: both must succeed.
    void SaveAndLoadAgain()
    {
        ASSERT_FALSE(m_engine->GetSaveData()->Save("next", true)) << LogText();
        EXPECT_LT(Read("save/next").size(), std::size_t(CSaveData::kMaxFileSize));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("next")) << LogText();
    }
};

// Blocks that set name to a text of one byte doubled rounds times.
std::vector<CScriptBlock> Doubled(const std::string& name, int rounds, const char* first = "x")
{
    std::vector<CScriptBlock> blocks{Block("var", {{"name", name}, {"data", first}})};
    for (int i = 0; i < rounds; ++i) {
        blocks.push_back(Block("var", {{"name", name}, {"data", "$" + name + "+" + name}}));
    }
    return blocks;
}

} // namespace

// The worst slots of each kind. Each runs its queue to the end: what it makes stops at a bound
// (the memory bound lowered where the slot works in memory alone, so the test stays small), the
// bound says so once in the log, nothing is half made, the queue and the game go on, and what the
// slot leaves fits the player's next save.
TEST_F(SlotTextTest, WhatASlotsBlocksMakeOfTextStopsAtTheBoundsAndTheNextSaveIsWritten)
{
    struct Case {
        const char* what;
        // The slot's own variables (kept by the slot), and the blocks queued at its position.
        std::map<std::string, std::string> variables;
        std::function<std::vector<CScriptBlock>()> queue;
        uint64_t bound;
        // The bound's message, and how many blocks stopped, from what was made.
        const char* message;
        std::function<std::size_t()> stopped;
        // What must not be there: nothing of a refused array is made.
        std::vector<std::string> absent;
    };
    const std::string note = "$f.a+f.a+f.a+f.a+f.a";
    const Case cases[] = {
        {"a kept variable doubled and copied",
         {},
         [] {
             std::vector<CScriptBlock> blocks = Doubled("f.a", 23);
             for (int i = 0; i < 200; ++i) {
                 blocks.push_back(Block("var", {{"name", "f.b" + std::to_string(i)}, {"data", "$f.a"}}));
             }
             return blocks;
         },
         0,
         kOverKept,
         [this] {
             std::size_t copies = 0;
             for (int i = 0; i < 200; ++i) {
                 copies += Has("f.b" + std::to_string(i)) ? 1 : 0;
             }
             std::size_t doublings = 0;
             while ((std::size_t(1) << doublings) < TextSize("f.a")) {
                 ++doublings;
             }
             return (23 - doublings) + (200 - copies);
         },
         {}},
        {"a temporary variable doubled and copied",
         {},
         [] {
             std::vector<CScriptBlock> blocks = Doubled("t.a", 22);
             for (int i = 0; i < 200; ++i) {
                 blocks.push_back(Block("var", {{"name", "t.b" + std::to_string(i)}, {"data", "$t.a"}}));
             }
             return blocks;
         },
         48 * kMiB,
         kOverBound,
         [this] {
             std::size_t copies = 0;
             for (int i = 0; i < 200; ++i) {
                 copies += Has("t.b" + std::to_string(i)) ? 1 : 0;
             }
             EXPECT_EQ(std::size_t(4) * kMiB, TextSize("t.a"));
             return 200 - copies;
         },
         {}},
        {"two million pieces exploded from a temporary text",
         {},
         [] {
             std::vector<CScriptBlock> blocks = Doubled("t.a", 21, ",");
             blocks.push_back(Block("var", {{"name", "t.p"}, {"system", "explode"}, {"source", "$t.a"}}));
             return blocks;
         },
         64 * kMiB,
         kOverBound,
         [] { return std::size_t(1); },
         {"t.p.size", "t.p.0", "t.p.1"}},
        {"three hundred thousand kept pieces",
         {{"f.a", std::string(100000, ',')}},
         [] {
             return std::vector<CScriptBlock>{
                 Block("var", {{"name", "f.p"}, {"system", "explode"}, {"source", "$f.a+f.a+f.a"}})};
         },
         0,
         kOverKept,
         [] { return std::size_t(1); },
         {"f.p.size", "f.p.0", "f.p.1"}},
        {"link notes of half a MiB on a hundred back-log pages",
         {{"f.a", std::string(100000, 'n')}},
         [&note] {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 100; ++i) {
                 blocks.push_back(Block("link", {{"note", note}, {"label", "*x"}}));
                 blocks.push_back(Block("print", {{"data", "y"}}));
                 blocks.push_back(Block("/link"));
                 blocks.push_back(Block("rp"));
             }
             return blocks;
         },
         0,
         kOverKept,
         [this] {
             std::size_t notes = 0;
             for (const CBackLog::TagList& page : m_engine->GetBackLog()->GetTagLists()) {
                 for (const CScriptBlock& block : page) {
                     notes += block.GetTagName() == "link" ? 1 : 0;
                 }
             }
             EXPECT_GT(notes, 0u);
             EXPECT_EQ(100u, m_engine->GetBackLog()->GetPages().size());
             return 100 - notes;
         },
         {}},
        {"prints of half a MiB in an open ruby",
         {{"f.a", std::string(100000, 'r')}},
         [&note] {
             std::vector<CScriptBlock> blocks{Block("ruby", {{"text", "r"}})};
             for (int i = 0; i < 150; ++i) {
                 blocks.push_back(Block("print", {{"data", note}}));
             }
             return blocks;
         },
         0,
         kOverKept,
         [this] {
             std::size_t prints = 0;
             for (const CScriptBlock& block : m_engine->GetSaveData()->GetPageTags()[std::string()]) {
                 prints += block.GetTagName() == "print" ? 1 : 0;
             }
             EXPECT_GT(prints, 0u);
             return 150 - prints;
         },
         {}},
        {"prohibit texts of half a MiB on a hundred message layers",
         {{"f.a", std::string(100000, 'h')}},
         [&note] {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 100; ++i) {
                 blocks.push_back(Block("chgmsg", {{"id", "m" + std::to_string(i)}, {"stack", "0"}}));
                 blocks.push_back(Block("prohibit", {{"head", note}}));
             }
             return blocks;
         },
         0,
         kOverKept,
         [this] {
             // Each is kept twice: on its page and as the page's last [prohibit].
             const std::size_t kept = m_engine->GetSaveData()->GetPageProhibit().size();
             EXPECT_GT(kept, 0u);
             return 100 - kept;
         },
         {}},
        {"a copy of 3 MiB in a slot of 14 MiB, which leaves room for 2 MiB",
         {{"f.a", std::string(11 * kMiB, 'a')}, {"f.s", std::string(3 * kMiB, 's')}},
         [] { return std::vector<CScriptBlock>{Block("var", {{"name", "f.c"}, {"data", "$f.s"}})}; },
         0,
         kOverKept,
         [] { return std::size_t(1); },
         {"f.c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The next save is a new slot, as a stranger's playthrough may make: the one a case before
        // saved is not this playthrough's to write over.
        std::filesystem::remove(m_saveDirectory + "/next");
        std::filesystem::remove(m_saveDirectory + "/next.seal");
        ASSERT_FALSE(Share(
            [&](CVordane& e) {
                for (const auto& variable : c.variables) {
                    e.GetVariables()->SetText(variable.first, variable.second);
                }
                for (const CScriptBlock& block : c.queue()) {
                    e.GetCaret().m_queue.push_back(block);
                }
                e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
            },
            c.bound))
            << LogText();
        RunLoaded();
        const uint64_t bound = m_engine->GetSaveBudget().GetBound();
        EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), bound);
        EXPECT_LE(Kept().GetHeld(), Kept().GetBound());
        // Blocks stopped at the case's bound, or at the bound of the work that the text of their
        // expressions takes: each bound says so once, at the first block it stopped, as it stays
        // spent for the others.
        EXPECT_GT(c.stopped(), 0u);
        const std::vector<std::string> lines = LogLinesWith(c.message);
        ASSERT_EQ(1u, lines.size()) << LogText().substr(0, 4000);
        EXPECT_LE(LogLinesWith(kOverWork).size(), 1u) << LogText().substr(0, 4000);
        EXPECT_EQ(0u, lines.front().find("shared(7): [")) << lines.front();
        for (const std::string& name : c.absent) {
            EXPECT_FALSE(Has(name)) << name;
        }
        EXPECT_EQ(1, Variables().GetInt("t.after")) << LogText().substr(0, 4000);
        EXPECT_TRUE(GoesOn()) << LogText().substr(0, 4000);
        SaveAndLoadAgain();
    }
}

// What a slot's blocks record on a page stays charged when the game's own [rp] hands the page to
// the back log, until the back log lets the page go: a slot cannot fill the page again and again
// at each of the game's page ends. The pages the game itself writes are never charged.
TEST_F(SlotTextTest, APagesChargesGoWithItToTheBackLogWhateverEndsThePage)
{
    ASSERT_FALSE(Share([](CVordane& e) {
        e.GetVariables()->SetText("f.a", std::string(100000, 'p'));
        e.GetCaret().m_queue.push_back(
            Block("link", {{"label", "*x"}, {"note", "$f.a+f.a+f.a+f.a+f.a+f.a+f.a+f.a+f.a+f.a"}}));
        e.GetCaret().m_queue.push_back(Block("print", {{"data", "p"}}));
        e.GetCaret().m_queue.push_back(Block("/link"));
    })) << LogText();
    RunLoaded();
    const uint64_t memory = m_engine->GetSaveBudget().GetHeld();
    const uint64_t page = Kept().GetHeld();
    EXPECT_GT(page, 1000000u);
    Tag("rp", {});
    EXPECT_EQ(page, Kept().GetHeld());
    ASSERT_EQ(1u, m_engine->GetBackLog()->GetPages().size());
    // The game's own pages push it out, charging nothing.
    for (int i = 0; i <= int(CBackLog::kPageLimit); ++i) {
        Tag("print", {{"data", "own"}});
        Tag("rp", {});
        if (i < int(CBackLog::kPageLimit)) {
            ASSERT_EQ(page, Kept().GetHeld()) << i;
        }
    }
    EXPECT_EQ(0u, Kept().GetHeld());
    // The record and the link's copy gave their memory back; the font the slot's text opened
    // stays charged.
    EXPECT_LE(m_engine->GetSaveBudget().GetHeld() + 2 * 1000000, memory);
    EXPECT_TRUE(LogLinesWith(kOverKept).empty()) << LogText();
}

// A font is copied into the font state of every back-log page it is in force on. A slot whose
// [font] names a face of half a MiB, or whose page-start font holds one, would weigh that on a
// hundred pages of every save after it: a face longer than any font's name is not taken, and the
// next save stays small. The game's own face comes back from its save.
TEST_F(SlotTextTest, AFaceLongerThanAnyFontsNameIsNotTakenFromASlot)
{
    const std::string face(512 * 1024, 'f');
    ASSERT_FALSE(Share([&face](CVordane& e) {
        e.GetSaveData()->GetPageStartFonts()["m"].assign(1, CFontProperty(0));
        e.GetSaveData()->GetPageStartFonts()["m"].back().face = face;
        e.GetVariables()->SetText("f.a", std::string(100000, 'f'));
        e.GetCaret().m_queue.push_back(Block("font", {{"face", "$f.a+f.a+f.a+f.a+f.a"}, {"rubyface", face}}));
        for (int i = 0; i < 100; ++i) {
            e.GetCaret().m_queue.push_back(Block("print", {{"data", "y"}}));
            e.GetCaret().m_queue.push_back(Block("rp"));
        }
    })) << LogText();
    RunLoaded();
    EXPECT_TRUE(GoesOn()) << LogText();
    ASSERT_EQ(100u, m_engine->GetBackLog()->GetPages().size());
    for (const CBackLog::FontState& fonts : m_engine->GetBackLog()->GetFontStates()) {
        for (const CFontProperty& font : fonts) {
            EXPECT_LE(font.face.size(), CFontProperty::kMaxFaceBytes);
            EXPECT_LE(font.rubyface.size(), CFontProperty::kMaxFaceBytes);
        }
    }
    for (const CFontProperty& font : m_engine->GetSaveData()->GetPageStartFonts()["m"]) {
        EXPECT_LE(font.face.size(), CFontProperty::kMaxFaceBytes);
    }
    // The [font] record itself stays, charged, on its page.
    SaveAndLoadAgain();
    EXPECT_LT(Read("save/next").size(), std::size_t(CSaveData::kKeptBound));

    Tag("font", {{"face", "Own Face"}, {"rubyface", "Own Ruby Face"}});
    Tag("print", {{"data", "own"}});
    Tag("rp", {});
    SaveAndLoadAgain();
    const CFontProperty& own = m_engine->GetSaveData()->GetPageStartFonts()[std::string()].back();
    EXPECT_EQ("Own Face", own.face);
    EXPECT_EQ("Own Ruby Face", own.rubyface);
}

// A slot's page records of a ruby with text enough for more than the bound: the replay gathers
// the base text up to the bound, says so once, and the game goes on.
TEST_F(SlotTextTest, TheReplayOfASlotsRubyGathersItsBaseUpToTheBound)
{
    ASSERT_FALSE(Share(
        [](CVordane& e) {
            std::vector<CScriptBlock>& page = e.GetSaveData()->GetPageTags()[std::string()];
            page.push_back(Block("ruby", {{"text", "r"}}));
            for (int i = 0; i < 40; ++i) {
                page.push_back(Block("print", {{"data", std::string(100000, 'b')}}));
            }
            page.push_back(Block("/ruby"));
        },
        2 * kMiB))
        << LogText();
    // The first print past the bound says so; the prints after it, and the [/ruby] whose base the
    // text layer has no room for, meet the bound still reached.
    const std::vector<std::string> lines = LogLinesWith(kOverBound);
    ASSERT_EQ(1u, lines.size()) << LogText();
    EXPECT_EQ(0u, lines.front().find("shared(7): [print] ")) << lines.front();
    EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), 2 * kMiB);
    RunLoaded();
    EXPECT_TRUE(GoesOn()) << LogText();
}

// An expression pays for every text it builds or compares on the way, not for its result alone: a
// slot of 1000 blocks whose "$f.a+f.a+f.a == f.b" each built 12 MiB of its 2 MiB variable to keep one
// byte held the game for minutes. Past its work the evaluation stops before it copies anything more,
// the block does nothing, the first such says so, and the queue and the game go on. (The bound is lowered to
// 64 MiB, which lets a slot work 256 MiB at once, so that the test stays small.) The game's own 100
// such expressions are evaluated whole and pay nothing, however low the bounds.
TEST_F(SlotTextTest, AnExpressionPaysForTheTextItBuildsOnTheWay)
{
    const int blocks = 1000;
    const std::string expression = "$f.a+f.a+f.a == f.b";
    ASSERT_FALSE(Share(
        [&](CVordane& e) {
            e.GetVariables()->SetText("f.a", std::string(2 * kMiB, 'a'));
            e.GetVariables()->SetText("f.b", "b");
            for (int i = 0; i < blocks; ++i) {
                e.GetCaret().m_queue.push_back(
                    Block("var", {{"name", "t.r" + std::to_string(i)}, {"data", expression}}));
            }
            e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
        },
        64 * kMiB))
        << LogText();
    RunLoaded();
    int evaluated = 0;
    for (int i = 0; i < blocks; ++i) {
        const std::string name = "t.r" + std::to_string(i);
        if (Has(name)) {
            EXPECT_EQ("0", Variables().GetText(name)) << name;
            ++evaluated;
        }
    }
    // Each costs 32 MiB of work: some eight fit what a slot may do at once.
    EXPECT_GT(evaluated, 0);
    EXPECT_LE(evaluated, 10);
    const std::vector<std::string> lines = LogLinesWith(kOverWork);
    ASSERT_EQ(1u, lines.size()) << LogText().substr(0, 4000);
    EXPECT_EQ(0u, lines.front().find("shared(7): [var] ")) << lines.front();
    EXPECT_TRUE(LogLinesWith("式が大きすぎる").empty()) << LogText().substr(0, 4000);
    EXPECT_EQ(1, Variables().GetInt("t.after"));
    EXPECT_TRUE(GoesOn()) << LogText().substr(0, 4000);

    Start();
    m_log.clear();
    m_engine->GetSaveBudget().SetBound(1024);
    m_engine->SetDebugMode(0);
    Variables().SetText("f.a", std::string(256 * 1024, 'a'));
    Variables().SetText("f.b", "b");
    Variables().SetText("f.c", std::string(3 * 256 * 1024, 'a'));
    for (int i = 0; i < 100; ++i) {
        Tag("var", {{"name", "t.r" + std::to_string(i)}, {"data", i % 2 == 0 ? expression : "$f.a+f.a+f.a == f.c"}});
        EXPECT_EQ(i % 2 == 0 ? "0" : "1", Variables().GetText("t.r" + std::to_string(i))) << i;
    }
    EXPECT_EQ(0u, m_engine->GetSaveWork().GetRefusals());
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText().substr(0, 4000);
}

// The honest twins: the game's own blocks make 160 MiB of text, explode a long list and write
// pages with links and ruby, and nothing of it is charged, however low the bounds; its slots keep
// those pages and large but ordinary text, load back with their queued blocks, and save again.
TEST_F(SlotTextTest, TheGamesOwnTextListsAndPagesAreNotLimitedAndItsSlotsSaveAgain)
{
    Start();
    m_engine->GetSaveBudget().SetBound(1024);
    Kept().SetBound(1024);
    // Without the trace, which would copy each text twice more.
    m_engine->SetDebugMode(0);
    Tag("var", {{"name", "big"}, {"data", std::string(16 * kMiB - 16, 'g')}});
    for (int i = 0; i < 9; ++i) {
        Tag("var", {{"name", "t.copy" + std::to_string(i)}, {"data", "$big"}});
    }
    EXPECT_EQ(16 * kMiB - 16, TextSize("t.copy8"));
    for (int i = 0; i < 9; ++i) {
        Tag("var", {{"name", "t.copy" + std::to_string(i)}, {"data", "0"}});
    }
    Tag("var", {{"name", "big"}, {"data", "0"}});
    m_engine->SetDebugMode(1);
    std::string list;
    for (int i = 0; i < 100000; ++i) {
        list += std::to_string(i) + ",";
    }
    Tag("var", {{"name", "list"}, {"system", "explode"}, {"source", list}});
    EXPECT_EQ(100001, Variables().GetInt("list.size"));
    EXPECT_EQ("99999", Variables().GetText("list.99999"));
    Tag("var", {{"name", "list"}, {"system", "delete"}});
    // Pages of links and ruby, enough to fill the back log.
    for (int i = 0; i < 120; ++i) {
        Tag("link", {{"label", "*x"}, {"note", std::string(2000, 'l')}});
        Tag("print", {{"data", "link " + std::to_string(i)}});
        Tag("/link", {});
        Tag("ruby", {{"text", "r"}});
        Tag("print", {{"data", "base"}});
        Tag("/ruby", {});
        Tag("rp", {});
    }
    Tag("print", {{"data", "the page the game saves on"}});
    Tag("var", {{"name", "essay"}, {"data", std::string(kMiB, 'e')}});
    // The page break an overflow leaves queued, as the game saves at its click wait.
    m_engine->GetCaret().m_queue.push_back(CScriptBlock("rp", 0));
    m_engine->GetCaret().m_queue.push_back(CScriptBlock("print", "data", "rest of the page", 0));
    EXPECT_EQ(0u, m_engine->GetSaveBudget().GetHeld());
    EXPECT_EQ(0u, Kept().GetHeld());
    EXPECT_EQ(0u, m_engine->GetSaveBudget().GetRefusals());
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText().substr(0, 4000);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("own", true)) << LogText();

    Start();
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("own")) << LogText();
    EXPECT_EQ(std::size_t(CBackLog::kPageLimit + 1), m_engine->GetBackLog()->GetPages().size());
    EXPECT_EQ(kMiB, TextSize("essay"));
    RunLoaded();
    EXPECT_EQ("rest of the page", m_engine->GetSaveData()->GetPageTags()[std::string()].at(0).GetParams().at("data"));
    EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText().substr(0, 4000);
    EXPECT_TRUE(LogLinesWith(kOverKept).empty()) << LogText().substr(0, 4000);
    SaveAndLoadAgain();
    EXPECT_EQ(std::size_t(CBackLog::kPageLimit + 1), m_engine->GetBackLog()->GetPages().size());
    std::size_t links = 0;
    for (const CBackLog::TagList& page : m_engine->GetBackLog()->GetTagLists()) {
        for (const CScriptBlock& block : page) {
            links += block.GetTagName() == "link" ? 1 : 0;
        }
    }
    EXPECT_EQ(std::size_t(CBackLog::kPageLimit), links);
}

} // namespace vordane::test
