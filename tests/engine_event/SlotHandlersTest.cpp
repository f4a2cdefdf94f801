// What a shared slot's blocks keep in events (buttons, layer events, engine events, key handlers)
// and tweens is charged while it lives: its memory to the save budget, and what the next save writes
// of it to the kept budget. A slot that queues hundreds of handlers with notes of MiBs stops at the
// bounds, a line per stopped block, the game goes on and the player's next save is written; what
// the game replaces or removes gives its charge back. The game's own are never charged.
#include "tests/engine_event/EventFixture.h"
#include "tests/support/SlotBlock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::eventtest {

namespace {

using test::Block;

const char* const kOverBound = "セーブデータから作るものがメモリの上限（";
const char* const kOverKept = "セーブデータから作る変数や記録が次のセーブに残せる上限（";
const char* const kOverWork = "セーブデータからの処理が上限（";
const std::size_t kNote = 256 * 1024;

// A game with a button "a" that stops at once and, once it goes on, sets t.goes and stops again.
// The slots a test shares are saved at that first stop.
class SlotHandlersTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        // Errors alone: the trace of every tag would copy notes of MiBs into the log.
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
    }

    void StartGame()
    {
        m_engine.reset();
        Start("[lyc id=a width=100 height=100 color=FFFF0000]\n[flip]\n[stop]\n[var name=t.goes data=1]\n[stop]\n");
    }

    // The game at its first stop as craft leaves it, saved as "shared", loaded by a new run of the
    // game: Load's result.
    bool Share(const std::function<void(CVordane&)>& craft)
    {
        StartGame();
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true)) << LogText();
        StartGame();
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }

    void RunLoaded()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(m_now + 3000);
    }

    bool GoesOn()
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && m_engine->GetVariables()->GetInt("t.goes") == 1;
    }

    CMemoryBudget& Kept() { return m_engine->GetSaveData()->GetKeptBudget(); }
    uint64_t Held() { return m_engine->GetSaveBudget().GetHeld(); }

    // The records of the tag on layer "a".
    std::size_t RecordsOf(const std::string& tag)
    {
        std::size_t count = 0;
        for (const CScriptBlock& block : m_engine->GetSaveData()->GetLayerRecords()["a"]) {
            count += block.GetTagName() == tag ? 1 : 0;
        }
        return count;
    }

    std::size_t EngineEventsSet()
    {
        std::size_t set = 0;
        for (int32_t event = 0; event < CVordane::EVENT_COUNT; ++event) {
            set += m_engine->EngineEvent(static_cast<CVordane::ENGINE_EVENT>(event)).GetTagName().empty() ? 0 : 1;
        }
        return set;
    }

    // The player saves the game as it stands and loads that save again: both must succeed.
    void SaveAndLoadAgain()
    {
        ASSERT_FALSE(m_engine->GetSaveData()->Save("next", true)) << LogText().substr(0, 4000);
        EXPECT_LT(Read("save/next").size(), std::size_t(CSaveData::kMaxFileSize));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("next")) << LogText().substr(0, 4000);
    }
};

const char* const kEngineEventTags[CVordane::EVENT_COUNT] = {
    "setonautomodein",    "setonautomodeout",    "setoncommandskipin", "setoncommandskipout",
    "setoncontrolskipin", "setoncontrolskipout", "setonhidein",        "setonhideout",
    "setonbacklogin",     "setonbacklogout",     "setondirchg",
};

const char* const kLayerEventTypes[] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};

} // namespace

// The worst slots of each kind: each block a note of the slot's 256 KiB variable, or twice that
// built by its expression. A few fit what the next save may take; every other block stops at the
// bound of what it leaves (or at the work bound of its expression), which says so once, the queue
// and the game go on, and the next save is written and loads back. These slots used to hold the engine for
// seconds, take GiBs, and leave a state no save could write.
TEST_F(SlotHandlersTest, WhatASlotsHandlersKeepStopsAtTheBoundsAndTheNextSaveIsWritten)
{
    const std::string twice = "$f.a+f.a";
    const std::string note = "$f.a";
    struct Case {
        const char* what;
        std::function<std::vector<CScriptBlock>()> queue;
        // How many of the blocks left what they set.
        std::function<std::size_t()> made;
    };
    const Case cases[] = {
        {"400 buttons on one layer",
         [&] {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 400; ++i) {
                 blocks.push_back(Block("setonclick", {{"id", "a"}, {"handler", "debugprint"}, {"data", twice}}));
             }
             return blocks;
         },
         [this] { return RecordsOf("setonclick"); }},
        {"200 handlers cleared on one layer",
         [&] {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 200; ++i) {
                 blocks.push_back(Block("delonrollover", {{"id", "a"}, {"note", note}}));
             }
             return blocks;
         },
         [this] { return RecordsOf("delonrollover"); }},
        {"layer events set and disabled",
         [&] {
             std::vector<CScriptBlock> blocks;
             for (const char* type : kLayerEventTypes) {
                 blocks.push_back(Block(
                     "lyevent",
                     {{"id", "a"}, {"type", type}, {"mode", "init"}, {"handler", "debugprint"}, {"note", twice}}));
                 blocks.push_back(
                     Block("lyevent", {{"id", "a"}, {"type", type}, {"mode", "disable"}, {"note", twice}}));
             }
             return blocks;
         },
         [this] { return RecordsOf("lyevent"); }},
        {"300 tweens that never end",
         [&] {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 300; ++i) {
                 blocks.push_back(Block("lytween",
                                        {{"id", "a"},
                                         {"param", "left"},
                                         {"from", "0"},
                                         {"to", "10"},
                                         {"time", "1000"},
                                         {"loop", "-1"},
                                         {"note", note}}));
             }
             return blocks;
         },
         [this] { return RecordsOf("lytween"); }},
        {"400 key handlers",
         [&] {
             std::vector<CScriptBlock> blocks;
             for (int i = 0; i < 400; ++i) {
                 blocks.push_back(
                     Block("setonpush", {{"key", std::to_string(i)}, {"handler", "debugprint"}, {"note", note}}));
             }
             return blocks;
         },
         [this] { return m_engine->GetKeyPushHandlers().size(); }},
        {"every engine event",
         [&] {
             std::vector<CScriptBlock> blocks;
             for (const char* tag : kEngineEventTags) {
                 blocks.push_back(Block(tag, {{"handler", "debugprint"}, {"note", twice}}));
             }
             return blocks;
         },
         [this] { return EngineEventsSet(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The next save is a new slot, as a stranger's playthrough may make: the one a case before
        // saved is not this playthrough's to write over.
        std::filesystem::remove(m_saveDirectory + "/next");
        std::filesystem::remove(m_saveDirectory + "/next.seal");
        const std::vector<CScriptBlock> queue = c.queue();
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetText("f.a", std::string(kNote, 'n'));
            for (const CScriptBlock& block : queue) {
                e.GetCaret().m_queue.push_back(block);
            }
        })) << LogText().substr(0, 4000);
        RunLoaded();
        EXPECT_TRUE(GoesOn()) << LogText().substr(0, 4000);
        const std::size_t made = c.made();
        EXPECT_GT(made, 0u);
        EXPECT_LT(made, queue.size());
        EXPECT_LE(Kept().GetHeld(), Kept().GetBound());
        EXPECT_LE(Held(), m_engine->GetSaveBudget().GetBound());
        // The bound says so once, with the place of the first block it stopped: it stays reached for
        // the others.
        const std::vector<std::string> lines = LogLinesWith(kOverKept);
        ASSERT_EQ(1u, lines.size()) << LogText().substr(0, 4000);
        EXPECT_EQ(0u, lines.front().find("shared(7): [")) << lines.front();
        EXPECT_LE(LogLinesWith(kOverWork).size(), 1u) << LogText().substr(0, 4000);
        SaveAndLoadAgain();
    }
}

// What a slot's handler or tween holds goes back when the game replaces or removes it, whatever
// removes it: a slot cannot fill the bounds once and keep them filled past the game's own changes.
TEST_F(SlotHandlersTest, WhatTheGameReplacesOrRemovesGivesItsChargeBack)
{
    const std::map<std::string, std::string> tween = {{"id", "a"},     {"param", "left"}, {"from", "0"},
                                                      {"to", "10"},    {"time", "1000"},  {"loop", "-1"},
                                                      {"note", "$f.a"}};
    struct Case {
        const char* what;
        CScriptBlock slots;
        const char* tag;
        std::map<std::string, std::string> params;
    };
    const Case cases[] = {
        {"a button, its layer deleted",
         Block("setonclick", {{"id", "a"}, {"handler", "debugprint"}, {"note", "$f.a"}}),
         "lydel",
         {{"id", "a"}}},
        {"a layer event, reset",
         Block("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "init"}, {"note", "$f.a"}}),
         "lyevent",
         {{"id", "a"}, {"type", "click"}, {"mode", "reset"}}},
        {"a layer event disabled, enabled",
         Block("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "disable"}, {"note", "$f.a"}}),
         "lyevent",
         {{"id", "a"}, {"type", "click"}, {"mode", "enable"}}},
        {"a tween that never ends, deleted", Block("lytween", tween), "lytweendel", {{"id", "a"}}},
        {"a tween that never ends, its layer deleted", Block("lytween", tween), "lydel", {{"id", "a"}}},
        {"a key handler, deleted",
         Block("setonpush", {{"key", "5"}, {"handler", "debugprint"}, {"note", "$f.a"}}),
         "delonpush",
         {{"key", "5"}}},
        {"a key handler, replaced",
         Block("setonpush", {{"key", "5"}, {"handler", "debugprint"}, {"note", "$f.a"}}),
         "setonpush",
         {{"key", "5"}, {"handler", "debugprint"}}},
        {"an engine event, deleted",
         Block("setonhidein", {{"handler", "debugprint"}, {"note", "$f.a"}}),
         "delonhidein",
         {}},
        {"an engine event, replaced",
         Block("setonhidein", {{"handler", "debugprint"}, {"note", "$f.a"}}),
         "setonhidein",
         {{"handler", "debugprint"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetText("f.a", std::string(kNote, 'n'));
            e.GetCaret().m_queue.push_back(c.slots);
        })) << LogText();
        const uint64_t before = Held();
        RunLoaded();
        ASSERT_TRUE(GoesOn()) << LogText();
        EXPECT_GT(Kept().GetHeld(), kNote);
        EXPECT_GT(Held(), before + kNote);
        Tag(c.tag, c.params);
        // The shown page lets its copy of a deleted layer go at the next flip.
        Tag("flip", {});
        EXPECT_EQ(0u, Kept().GetHeld());
        EXPECT_LE(Held(), before);
        EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText();
    }
}

// The honest twins: the game's own button, layer events, tweens that never end, 200 key handlers and
// engine events, with notes of a MiB, are set whatever the bounds, charge nothing, work, and come
// back with its slot.
TEST_F(SlotHandlersTest, TheGamesOwnHandlersAndTweensAreNotChargedAndComeBackWithItsSlot)
{
    StartGame();
    m_engine->GetSaveBudget().SetBound(1024);
    Kept().SetBound(1024);
    const std::string note(1024 * 1024, 'o');
    Tag("setonclick", {{"id", "a"}, {"handler", "var"}, {"name", "t.clicked"}, {"data", "1"}, {"note", note}});
    Tag("lyevent", {{"id", "a"}, {"type", "rollover"}, {"mode", "init"}, {"handler", "debugprint"}, {"note", note}});
    Tag("lyevent", {{"id", "a"}, {"type", "drag"}, {"mode", "disable"}, {"note", note}});
    Tag("lytween",
        {{"id", "a"},
         {"param", "alpha"},
         {"from", "255"},
         {"to", "254"},
         {"time", "1000"},
         {"loop", "-1"},
         {"note", note}});
    for (int key = 0; key < 200; ++key) {
        Tag("setonpush", {{"key", std::to_string(key)}, {"handler", "debugprint"}, {"note", std::string(4096, 'k')}});
    }
    for (const char* tag : kEngineEventTags) {
        Tag(tag, {{"handler", "debugprint"}, {"note", note}});
    }
    EXPECT_EQ(0u, Held());
    EXPECT_EQ(0u, Kept().GetHeld());
    EXPECT_EQ(0u, m_engine->GetSaveBudget().GetRefusals());
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText().substr(0, 4000);
    const auto check = [this] {
        EXPECT_EQ(1u, RecordsOf("setonclick"));
        EXPECT_EQ(2u, RecordsOf("lyevent"));
        EXPECT_EQ(1u, RecordsOf("lytween"));
        EXPECT_EQ(200u, m_engine->GetKeyPushHandlers().size());
        EXPECT_EQ(std::size_t(CVordane::EVENT_COUNT), EngineEventsSet());
        m_engine->GetVariables()->SetText("t.clicked", "0");
        Click(50, 50);
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.clicked")) << LogText().substr(0, 4000);
    };
    check();
    ASSERT_FALSE(m_engine->GetSaveData()->Save("own", true)) << LogText();

    StartGame();
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("own")) << LogText().substr(0, 4000);
    Frame();
    check();
    EXPECT_TRUE(LogLinesWith("セーブデータ").empty()) << LogText().substr(0, 4000);
}

} // namespace vordane::eventtest
