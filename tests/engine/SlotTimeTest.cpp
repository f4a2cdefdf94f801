// What a stranger's slot costs in the engine's own time. On a machine that writes fresh memory
// slowly a byte costs far more than the work bound counts: slots under 1 MB kept the player waiting
// 12 to 46 s with texts of a big variable, looping tweens and key handlers that keep a note, [lyprop]
// blocks of 400 expressions, and calls of the game's Lua. Here that machine is one whose clock moves
// by the work charged to the slot alone, 64 KiB a millisecond, read by the slot's budget: its blocks
// stop once the slot's time is spent (2 s at once, then 150 ms of each second), the log names the
// block cut, and the game goes on. Beside them, an honest slot loads whole on the same machine, and
// the game's own work and Lua are never timed.
#include "tests/support/EngineTest.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/SlotBlock.h"

namespace vordane::test {

namespace {

const char* const kOverTime = "セーブデータからの処理が時間の上限（一度に 2000 ミリ秒、毎秒 150 ミリ秒分）";
const char* const kOverWork = "セーブデータからの処理が上限（一度に ";

// The game's fast-forward: from its first [stop] on, it switches the skip on and off until t.n
// reaches 2000, then goes on. Its layer "t" moves when a handler says so.
const char* const kFastForward = "[skip unread=1]\n[lyc id=t width=8 height=8 color=FF0000]\n[stop]\n"
                                 "*ff\n[exec command=skip]\n[var name=t.n data=\"$t.n+1\"]\n"
                                 "[if estimate=\"$t.n<2000\"]\n[jump label=ff]\n[/if]\n"
                                 "[macroadd file=goes-on]\n[stop]\n";

// The game's macro "again", which a slot names as the handler of the skip's end: it does what is
// given, starts the skip again and counts its runs.
std::string AgainMacro(const std::string& body)
{
    return "*again\n" + body + "[exec command=skip]\n[var name=t.again data=\"$t.again+1\"]\n[return]\n";
}

// The game's Lua: keep() keeps what it is handed, spin() loops n times and notes that it ended. The
// others note what they got in t.done: trim() the text without its spaces, search() where the
// pattern is, rep() the length of a text of n characters, gsub() of one of n thousand, concat() of
// n copies of 1 MB, and work() what the worker made as the Lua was read gives for n rounds. The
// game saves on closing, and setup() names saved() its hook then, which countSaves() counts; busy()
// runs for ever when it saves so.
const char* const kMain =
    "[lua]\n"
    "kept = {}\n"
    "function keep(lua, t) kept[#kept + 1] = t.data end\n"
    "function spin(lua, t)\n"
    "  local x = 0\n"
    "  for i = 1, tonumber(t.n) do x = x + i end\n"
    "  lua:tag({'var', name = 't.spun', data = '1'})\n"
    "end\n"
    "function done(lua, value) lua:tag({'var', name = 't.done', data = tostring(value)}) end\n"
    "function trim(lua, t) done(lua, string.match(t.s, '^%s*(.-)%s*$')) end\n"
    "function search(lua, t) done(lua, string.find(t.s, t.p)) end\n"
    "function rep(lua, t) done(lua, #string.rep('x', tonumber(t.n))) end\n"
    "function gsub(lua, t) done(lua, #string.gsub(string.rep('x', tonumber(t.n)), 'x', string.rep('y', 1000))) end\n"
    "function concat(lua, t)\n"
    "  local piece, parts = string.rep('x', 1000000), {}\n"
    "  for i = 1, tonumber(t.n) do parts[i] = piece end\n"
    "  done(lua, #table.concat(parts))\n"
    "end\n"
    "worker = coroutine.wrap(function(n)\n"
    "  while true do local x = 0 for i = 1, tonumber(n) do x = x + i end n = coroutine.yield(x) end\n"
    "end)\n"
    "function work(lua, t) done(lua, string.format('%d', worker(t.n))) end\n"
    "saves = 0\n"
    "function saved(lua) saves = saves + 1 end\n"
    "function busy(lua, t) if t.file == 'autosave.dat' then spin(lua, {n = '20000000000'}) end end\n"
    "function setup(lua) lua:setEventHandler({onSave = 'saved'}) end\n"
    "function countSaves(lua) done(lua, saves) end\n"
    "[/lua]\n"
    "[autosave allow=1]\n"
    "[stop]\n[macroadd file=goes-on]\n[stop]\n";

// A clock that moves only by the work charged to the budget, kUnitsPerMs units a millisecond; on a
// machine that writes fresh memory slowly, also by every kUnitsPerMs bytes more that the slot's
// blocks hold. The budget reads it before each charge and after its last, so it sees every charge
// before a frame refills what is left.
class CSlowMachine {
public:
    static constexpr uint64_t kUnitsPerMs = 64 * 1024;

    explicit CSlowMachine(const CWorkBudget& work, const CMemoryBudget* memory = nullptr)
        : m_work(work),
          m_left(work.GetLeft()),
          m_memory(memory),
          m_held(memory != nullptr ? memory->GetHeld() : 0)
    {
    }

    uint32_t Now()
    {
        ++m_reads;
        const uint64_t left = m_work.GetLeft();
        m_spent += left < m_left ? m_left - left : 0;
        m_left = left;
        if (m_memory != nullptr) {
            const uint64_t held = m_memory->GetHeld();
            m_spent += held > m_held ? held - m_held : 0;
            m_held = held;
        }
        return uint32_t(m_spent / kUnitsPerMs);
    }
    int Reads() const { return m_reads; }

private:
    const CWorkBudget& m_work;
    uint64_t m_left;
    const CMemoryBudget* m_memory;
    uint64_t m_held;
    uint64_t m_spent = 0;
    int m_reads = 0;
};

// The text of a variable of the slot: 256 KiB, and a note of 512 KiB.
std::string Text(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes) {
        text += "abcdefghijklmnop";
    }
    return text;
}

// A 320 x 240 game over a software stage on the slow machine.
class SlotTimeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CDynamicVariables::GetInstance()->SetInt("ini.Width", 320);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", 240);
        // The log of errors alone: the trace would copy every text of the slot again.
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
        m_screen = std::make_shared<FrameRenderer>(320, 240);
        Write("main.iet", kMain);
    }

    void Start()
    {
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot());
        Frame(m_now + 2000);
        m_slow = std::make_shared<CSlowMachine>(m_engine->GetSaveWork(),
                                                m_slowMemory ? &m_engine->GetSaveBudget() : nullptr);
        const std::shared_ptr<CSlowMachine> slow = m_slow;
        m_engine->GetSaveWork().SetClock([slow] { return slow->Now(); });
    }

    // The game at its first [stop] as craft leaves it is saved as "shared"; a new run of the game
    // on the slow machine loads it, a stranger's slot: Load's result.
    bool Share(const std::function<void(CVordane&)>& craft)
    {
        Start();
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        Start();
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }

    bool GoesOn() const
    {
        return m_engine->GetStatus() == CVordane::STATUS_STOP && !m_engine->GetMacroFiles().empty() &&
            m_engine->GetMacroFiles().back() == "goes-on";
    }

    // Whether the machine writes fresh memory slowly too.
    bool m_slowMemory = false;
    std::shared_ptr<CSlowMachine> m_slow;
};

void Queue(CVordane& engine, int count, const std::function<CScriptBlock(int)>& make)
{
    for (int i = 0; i < count; ++i) {
        engine.GetCaret().m_queue.push_back(make(i));
    }
}

} // namespace

TEST_F(SlotTimeTest, OnASlowMachineASlotsBlocksStopWithinSecondsAndTheGameGoesOn)
{
    const std::string big = Text(256 * 1024);
    const std::string note = Text(512 * 1024);
    const auto layer = [](CVordane& e) {
        e.GetCaret().m_queue.push_back(
            Block("lyc", {{"id", "a"}, {"width", "8"}, {"height", "8"}, {"color", "FF0000"}}));
    };
    struct Row {
        const char* what;
        std::function<void(CVordane&)> craft;
        // The tag the line about the time names.
        const char* cut;
    };
    const Row rows[] = {
        {"3000 [ruby text=$f.a]",
         [](CVordane& e) { Queue(e, 3000, [](int) {
                               return Block("ruby", {{"text", "$f.a"}});
                           }); }, "ruby"},
        {"3000 [print data=$f.a+f.a+f.a]",
         [](CVordane& e) { Queue(e, 3000, [](int) {
                               return Block("print", {{"data", "$f.a+f.a+f.a"}});
                           }); }, "print"},
        {"300 looping [lytween] that keep a note",
         [&](CVordane& e) {
             layer(e);
             Queue(e, 300, [](int) {
                 return Block("lytween",
                              {{"id", "a"},
                               {"param", "left"},
                               {"from", "0"},
                               {"to", "10"},
                               {"time", "100"},
                               {"loop", "-1"},
                               {"note", "$f.n"}});
             });
         },
         "lytween"},
        {"20 [lyprop] of 400 expressions",
         [&](CVordane& e) {
             layer(e);
             Queue(e, 20, [](int) {
                 std::map<std::string, std::string> params = {{"id", "a"}};
                 for (int p = 0; p < 400; ++p) {
                     params["p" + std::to_string(p)] = "$f.a+f.a";
                 }
                 return Block("lyprop", params);
             });
         },
         "lyprop"},
        {"400 [setonpush] that keep a note",
         [](CVordane& e) {
             Queue(e, 400, [](int i) {
                 return Block(
                     "setonpush",
                     {{"key", std::to_string(32 + i % 200)}, {"handler", "var"}, {"name", "t.k"}, {"data", "$f.n"}});
             });
         },
         "setonpush"},
        {"400 calls of the game's keep()",
         [](CVordane& e) {
             Queue(e, 400, [](int) { return Block("calllua", {{"function", "keep"}, {"data", "$f.a"}}); });
         },
         "calllua"},
        // The game's own loop, run for the slot: its steps stop it, with the call's error.
        {"a call of the game's spin() of 200 million steps",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "spin"}, {"n", "200000000"}}));
         },
         "Lua"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetVariables()->SetText("f.a", big);
            e.GetVariables()->SetText("f.n", note);
            row.craft(e);
        }));
        // The player waits for the load and the frame that runs the queue: the burst, and the last
        // charge past it.
        const uint32_t start = m_slow->Now();
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
        EXPECT_LE(m_slow->Now() - start, 2000u + 100u);
        // Then no frame waits more than a fifth of a second.
        for (int frame = 0; frame < 60; ++frame) {
            const uint32_t before = m_slow->Now();
            if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT) {
                m_engine->SetStatus(CVordane::STATUS_RUN);
            }
            Frame();
            EXPECT_LE(m_slow->Now() - before, 200u) << frame;
        }
        // The clock says so once, naming the block it cut; the blocks left when the time was spent
        // do not run, and the stops of the frames after, as the clock keeps stopping, add no line.
        const std::vector<std::string> cuts = LogLinesWith(kOverTime);
        ASSERT_EQ(1u, cuts.size()) << LogText().substr(0, 4000);
        EXPECT_EQ(0u, cuts.front().find("shared(7): [" + std::string(row.cut) + "] ")) << cuts.front();
        if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT) {
            m_engine->SetStatus(CVordane::STATUS_RUN);
        }
        Frame(m_now + 3000);
        EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
        EXPECT_TRUE(GoesOn());
    }
}

// The honest twins on the same machine: a slot of what an ordinary game shows (a page of text of a
// big variable, layers, a looping tween, a key handler, a call of its Lua) loads whole and runs its
// queue without a word about the time; and the game's own blocks and Lua, doing all the slot above
// asked for, are never timed: the clock is not even read.
TEST_F(SlotTimeTest, AnHonestSlotLoadsWholeOnTheSlowMachineAndTheGamesOwnWorkIsNeverTimed)
{
    ASSERT_FALSE(Share([](CVordane& e) {
        e.GetVariables()->SetText("f.a", Text(16 * 1024));
        e.GetCaret().m_queue.push_back(Block("print", {{"data", "$f.a"}}));
        for (int i = 0; i < 4; ++i) {
            e.GetCaret().m_queue.push_back(Block(
                "lyc", {{"id", "l" + std::to_string(i)}, {"width", "320"}, {"height", "240"}, {"color", "336699"}}));
        }
        e.GetCaret().m_queue.push_back(
            Block("lytween",
                  {{"id", "l0"}, {"param", "left"}, {"from", "0"}, {"to", "10"}, {"time", "100"}, {"loop", "-1"}}));
        e.GetCaret().m_queue.push_back(
            Block("setonpush", {{"key", "32"}, {"handler", "var"}, {"name", "t.k"}, {"data", "1"}}));
        e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "spin"}, {"n", "1000"}}));
        e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.after"}, {"data", "1"}}));
    })) << LogText();
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame();
    Frame(m_now + 3000);
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.spun"));
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.after"));
    EXPECT_TRUE(GoesOn()) << LogText();
    EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();

    // The game's own work, far past the slot's time, in its own play on the same machine, slow to
    // write fresh memory too: the string library and coroutines, uncapped.
    m_slowMemory = true;
    Start();
    const int reads = m_slow->Reads();
    m_engine->GetVariables()->SetText("f.a", Text(256 * 1024));
    for (int i = 0; i < 300; ++i) {
        Tag("print", {{"data", "$f.a+f.a+f.a"}});
        Tag("rp", {});
    }
    Tag("calllua", {{"function", "spin"}, {"n", "20000000"}});
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.spun"));
    const std::string spaced = "a" + std::string(3000, ' ') + "b";
    Tag("calllua", {{"function", "trim"}, {"s", " " + spaced + " "}});
    EXPECT_EQ(spaced, m_engine->GetVariables()->GetText("t.done"));
    Tag("calllua", {{"function", "rep"}, {"n", "150000000"}});
    EXPECT_EQ("150000000", m_engine->GetVariables()->GetText("t.done"));
    Tag("calllua", {{"function", "work"}, {"n", "20000000"}});
    EXPECT_EQ("200000010000000", m_engine->GetVariables()->GetText("t.done"));
    EXPECT_EQ(reads, m_slow->Reads());
    EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
}

// The game's Lua run for a stranger's slot on a machine slow to write fresh memory too, however it
// spends its time: in one match of the string library (the trim helper on a text of 100,000 spaces,
// a pattern of 200,000 "a?" that nested once per item until the C stack overflowed, 84 bytes of
// pattern that backtrack through 2^28 ways), in one call that builds 400 MB, or in a worker the game
// made as its Lua was read. Each call ends within the slot's time with its one line, and the game
// goes on. Beside each, an honest slot that makes the same call with what an honest game hands it
// loads whole and gets what the game's own play gets.
TEST_F(SlotTimeTest, TheGamesLuaRunForASlotStopsWithinItsTimeHoweverItSpendsIt)
{
    const auto times = [](const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += piece;
        }
        return text;
    };
    struct Row {
        const char* what;
        std::map<std::string, std::string> params;
        // The bound whose line stops it.
        const char* line;
        // What an honest slot hands the same function, and the t.done it gets.
        std::map<std::string, std::string> honest;
        const char* done;
    };
    const Row rows[] = {
        {"the trim helper on 'a', 100,000 spaces, 'b'",
         {{"function", "trim"}, {"s", "a" + std::string(100000, ' ') + "b"}},
         kOverTime,
         {{"function", "trim"}, {"s", "  a line  "}},
         "a line"},
        // Deeper than any pattern a game writes: the work bound's line, at once.
        {"a pattern of 200,000 'a?'",
         {{"function", "search"},
          {"s", std::string(200000, 'a')},
          {"p", times("a?", 200000) + std::string(200000, 'a')}},
         kOverWork,
         {{"function", "search"}, {"s", "page 12 of 40"}, {"p", "%d+"}},
         "6"},
        {"an 84-byte pattern that backtracks",
         {{"function", "search"}, {"s", std::string(28, 'a')}, {"p", times("a?", 28) + std::string(28, 'a')}},
         kOverTime,
         {{"function", "search"}, {"s", std::string(8, 'a')}, {"p", times("a?", 8) + std::string(8, 'a')}},
         "1"},
        {"string.rep of 400 MB",
         {{"function", "rep"}, {"n", "400000000"}},
         kOverTime,
         {{"function", "rep"}, {"n", "1000000"}},
         "1000000"},
        {"string.gsub of 400 MB",
         {{"function", "gsub"}, {"n", "400000"}},
         kOverTime,
         {{"function", "gsub"}, {"n", "1000"}},
         "1000000"},
        {"table.concat of 400 MB",
         {{"function", "concat"}, {"n", "400"}},
         kOverTime,
         {{"function", "concat"}, {"n", "4"}},
         "4000000"},
        {"the worker for 20 billion rounds",
         {{"function", "work"}, {"n", "20000000000"}},
         kOverTime,
         {{"function", "work"}, {"n", "1000"}},
         "500500"},
    };
    m_slowMemory = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(Share([&](CVordane& e) { e.GetCaret().m_queue.push_back(Block("calllua", row.honest)); }));
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
        Frame(m_now + 3000);
        EXPECT_EQ(row.done, m_engine->GetVariables()->GetText("t.done"));
        EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
        EXPECT_TRUE(GoesOn());

        ASSERT_FALSE(Share([&](CVordane& e) { e.GetCaret().m_queue.push_back(Block("calllua", row.params)); }));
        // The slot's time, and at most the last piece a call built before it looked at the clock.
        const uint32_t start = m_slow->Now();
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
        EXPECT_LE(m_slow->Now() - start, 2000u + 1000u);
        const std::vector<std::string> lines = LogLinesWith("上限");
        ASSERT_EQ(1u, lines.size()) << LogText();
        EXPECT_EQ(0u, lines.front().find(std::string("shared(7): [Lua] ") + row.line)) << lines.front();
        Frame(m_now + 3000);
        EXPECT_EQ("", m_engine->GetVariables()->GetText("t.done"));
        EXPECT_TRUE(GoesOn());
    }
}

// The player closes the window a second into a stranger's slot whose calls of the game's Lua would
// run for minutes, and which named the game's busy() as the hook of the save made on closing. The
// window answers a close between frames (CMainWindow: WM_CLOSE, then WM_DESTROY, which saves on
// exit and quits): the frame under way ends within the slot's time, and the save on exit runs the
// slot's hook within it too, so the engine ends within seconds of the request. Beside it, an honest
// slot, then the close: the game's own hook saves as ever, and is not timed.
TEST_F(SlotTimeTest, ClosingTheWindowDuringASlotsLuaEndsTheEngineWithinSeconds)
{
    for (const bool stranger : {true, false}) {
        SCOPED_TRACE(stranger ? "a stranger's slot" : "an honest slot");
        std::filesystem::remove(m_saveDirectory + "/autosave.dat");
        ASSERT_FALSE(Share([&](CVordane& e) {
            if (stranger) {
                e.HookName(CVordane::HOOK_SAVE) = "busy";
                e.GetCaret().m_queue.push_back(
                    Block("calllua", {{"function", "trim"}, {"s", "a" + std::string(100000, ' ') + "b"}}));
                e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "work"}, {"n", "20000000000"}}));
            } else {
                e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "trim"}, {"s", "  a line  "}}));
            }
        }));
        if (!stranger) {
            // The game names its own hook in its own play.
            Tag("calllua", {{"function", "setup"}});
        }
        const uint32_t start = m_slow->Now();
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
        // The close, a second in, is answered here.
        const uint32_t closed = std::max(m_slow->Now(), start + 1000);
        m_engine->AutoSaveOnExit();
        EXPECT_LE(m_slow->Now(), closed + 2000u);
        EXPECT_TRUE(Exists("save/autosave.dat"));
        if (stranger) {
            EXPECT_EQ(1u, LogLinesWith(std::string("shared(7): [Lua] ") + kOverTime).size()) << LogText();
            EXPECT_EQ(1u, LogLinesWith("[Lua] onSave busy: ").size()) << LogText();
            EXPECT_EQ("", m_engine->GetVariables()->GetText("t.spun"));
        } else {
            EXPECT_EQ("a line", m_engine->GetVariables()->GetText("t.done"));
            Tag("calllua", {{"function", "countSaves"}});
            EXPECT_EQ("1", m_engine->GetVariables()->GetText("t.done"));
            EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
        }
    }
}

// The player closes the window a second into a stranger's slot, on the slow machine, before the
// slot's time is spent: whatever the slot's blocks run then (a call of the game's Lua, or thousands
// of lines of a big text) stops at the next look at the clock, within a tenth of a second, with
// one line that says why, and the save on exit is written as the window closes. The game's
// own call at the slot's position, which no bound of the slot's stops, looks for the close as it
// runs and stops too. From the player's own slot the close is never asked about while its calls
// run to their end.
TEST_F(SlotTimeTest, ACloseThePlayerAsksForStopsWhatAStrangersSlotRunsWithinAFewLooks)
{
    const char* const kClosing = "ウィンドウを閉じるため、セーブデータからの処理をやめます。";
    const char* const kClosingLua = "[Lua] ウィンドウを閉じるため、Lua の実行をやめます。";
    // The game's own call of spin() for the f.n of the slot at the slot's position.
    std::string main = kMain;
    main.replace(main.rfind("[stop]\n[macroadd"), 7, "[stop]\n[calllua function=spin n=$f.n]\n");
    Write("main.iet", main);
    struct Row {
        const char* what;
        // Crafts the slot: a stranger's, or the player's own asking what the game's own play may.
        std::function<void(CVordane&, bool own)> craft;
        // The close is asked for from this time of the slow machine on, or at this ask.
        uint32_t closeAt;
        int closeAsk;
        // The line, and the tag it names.
        const char* line;
        const char* cut;
        // Whether the game's own call at the slot's position, of a few rounds, ended.
        int32_t spun;
    };
    const Row rows[] = {
        {"a call of the game's spin() of 20 billion rounds",
         [](CVordane& e, bool own) {
             e.GetVariables()->SetText("f.n", "1");
             e.GetCaret().m_queue.push_back(
                 Block("calllua", {{"function", "spin"}, {"n", own ? "20000000" : "20000000000"}}));
         },
         1000, 0, kClosing, "Lua", 1},
        {"3000 [print data=$f.a+f.a+f.a]",
         [](CVordane& e, bool own) {
             e.GetVariables()->SetText("f.n", "1");
             e.GetVariables()->SetText("f.a", Text(own ? 16 : 256 * 1024));
             Queue(e, 3000, [](int) { return Block("print", {{"data", "$f.a+f.a+f.a"}}); });
         },
         1000, 0, kClosing, "print", 1},
        {"the game's own call at the slot's position for 200 million rounds",
         [](CVordane& e, bool own) { e.GetVariables()->SetText("f.n", own ? "20000000" : "200000000"); }, 0, 3,
         kClosingLua, nullptr, 0},
    };
    for (const bool own : {false, true}) {
        if (own) {
            UsePlayerData();
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (own ? ", the player's own slot" : ""));
            std::filesystem::remove(m_saveDirectory + "/autosave.dat");
            ASSERT_FALSE(Share([&](CVordane& e) { row.craft(e, own); }));
            ASSERT_EQ(!own, m_engine->IsStrangersPlaythrough());
            int asks = 0;
            uint32_t closed = 0;
            bool asked = false;
            m_engine->SetCloseQuery([&] {
                ++asks;
                const uint32_t now = m_slow->Now();
                asked = asked || (row.closeAsk != 0 ? asks >= row.closeAsk : now >= row.closeAt);
                closed = asked && closed == 0 ? now : closed;
                return asked;
            });
            m_engine->SetStatus(CVordane::STATUS_RUN);
            Frame();
            if (own) {
                // Its pages of text wait for clicks.
                for (int frame = 0; frame < 10000 && !GoesOn(); ++frame) {
                    if (m_engine->GetStatus() == CVordane::STATUS_CLICK_WAIT) {
                        m_engine->SetStatus(CVordane::STATUS_RUN);
                    }
                    Frame();
                }
                EXPECT_EQ(0, asks);
                EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.spun"));
                EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
                EXPECT_TRUE(GoesOn());
                EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
                EXPECT_TRUE(LogLinesWith("閉じる").empty()) << LogText();
                continue;
            }
            ASSERT_TRUE(asked) << LogText().substr(0, 4000);
            if (row.closeAsk == 0) {
                // Seen at the first look after the close, once the piece of work under way was
                // charged, long before the slot's 2 s were spent; nothing of the slot's ran after
                // that piece.
                EXPECT_LE(closed, row.closeAt + CWorkBudget::kCloseLookMs + 50);
                EXPECT_LE(m_slow->Now(), closed + 50);
            } else {
                EXPECT_EQ(row.closeAsk, asks);
            }
            const std::vector<std::string> lines = LogLinesWith("閉じる");
            ASSERT_EQ(1u, lines.size()) << LogText().substr(0, 4000);
            EXPECT_NE(std::string::npos, lines.front().find(row.line)) << lines.front();
            if (row.cut != nullptr) {
                EXPECT_EQ(0u, lines.front().find("shared(7): [" + std::string(row.cut) + "] ")) << lines.front();
            }
            EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText().substr(0, 4000);
            EXPECT_EQ(row.spun, m_engine->GetVariables()->GetInt("t.spun"));
            // The window takes the request and closes: the save on exit is written.
            m_engine->SetCloseQuery([] { return false; });
            m_engine->AutoSaveOnExit();
            EXPECT_TRUE(Exists("save/autosave.dat"));
        }
    }
}

// A slot's handler of the skip's end starts the skip again (the game's macro "again"), and the
// game's own code ends the skip over and over: its fast-forward, 2000 rounds in one frame, or the
// player's key once a frame for ten seconds. On the slow machine the slot's time is spent after some
// hundred handlers; every handler after it is stopped as it starts, and the clock's line is told
// once, not for each (such a loop logged it 771,798 times in 10 s): never again while the clock
// keeps stopping them. Once it has stopped none for a second and stops a handler again, one line
// more; a slot loaded meanwhile tells its own first stop. The game goes on. From the player's own
// slot every handler runs, without a line.
TEST_F(SlotTimeTest, ASlotsHandlersStartedWithoutEndTellTheClocksLineOnceWhileTheTimeStaysSpent)
{
    Write("main.iet", kFastForward);
    Write("macro.iet", AgainMacro(""));
    struct Row {
        const char* what;
        // Drives the loop; how many times the skip was switched.
        std::function<int()> loop;
    };
    const Row rows[] = {
        {"the game's fast-forward",
         [this] {
             m_engine->SetStatus(CVordane::STATUS_RUN);
             Frame();
             return 2000;
         }},
        {"the player's key once a frame",
         [this] {
             const int frames = 625;
             for (int frame = 0; frame < frames; ++frame) {
                 Tag("exec", {{"command", "skip"}});
                 Frame();
             }
             // One round of the game's fast-forward, to its end.
             m_engine->GetVariables()->SetText("t.n", "2000");
             m_engine->SetStatus(CVordane::STATUS_RUN);
             Frame();
             return frames + 1;
         }},
    };
    for (const bool own : {false, true}) {
        if (own) {
            UsePlayerData();
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (own ? ", the player's own slot" : ""));
            ASSERT_FALSE(Share([](CVordane& e) {
                e.GetVariables()->SetText("f.n", Text(512 * 1024));
                e.EngineEvent(CVordane::EVENT_COMMANDSKIP_OUT) =
                    Block("setoncommandskipout", {{"handler", "again"}, {"note", "$f.n"}});
            }));
            ASSERT_EQ(!own, m_engine->IsStrangersPlaythrough());
            // Every switch after the first ends a skip that the handler before started again.
            const int switches = row.loop();
            EXPECT_TRUE(GoesOn()) << LogText();
            if (own) {
                EXPECT_EQ(switches - 1, m_engine->GetVariables()->GetInt("t.again"));
                EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
                continue;
            }
            EXPECT_LT(m_engine->GetVariables()->GetInt("t.again"), 200);
            const std::vector<std::string> lines = LogLinesWith(kOverTime);
            ASSERT_EQ(1u, lines.size()) << LogText().substr(0, 4000);
            // The handler's macro, where the time ran out.
            EXPECT_NE(std::string::npos, lines.front().find("macro.iet(2): [exec] ")) << lines.front();
            // A second without a stop, and the loop again.
            Frame(m_now + 1000);
            m_engine->GetVariables()->SetText("t.n", "0");
            Tag("jump", {{"label", "ff"}});
            m_engine->SetStatus(CVordane::STATUS_RUN);
            Frame();
            EXPECT_EQ(2u, LogLinesWith(kOverTime).size()) << LogText().substr(0, 4000);
            EXPECT_TRUE(GoesOn()) << LogText().substr(0, 4000);
            // A slot loaded meanwhile tells its own first stop, the time still spent.
            ASSERT_FALSE(m_engine->GetSaveData()->Load("shared"));
            m_engine->SetStatus(CVordane::STATUS_RUN);
            Frame();
            EXPECT_EQ(3u, LogLinesWith(kOverTime).size()) << LogText().substr(0, 4000);
            EXPECT_TRUE(GoesOn()) << LogText().substr(0, 4000);
        }
    }
}

// The same loop meets each other bound a slot's blocks have, with the game's clock standing still:
// the work, once 64 tweens have taken it (the memory bound lowered to 256 KiB, which lets the slot
// work 1 MiB at once); the memory, lowered below a picture of 3000 x 1000; what the next save may
// keep, past a copy of a 5 MiB text; the area the layers draw, past 32 screens of layers. Each
// bound says so once, as it keeps stopping the handlers after it, and the game goes on. From the
// player's own slot every handler does what it was given, without a line.
TEST_F(SlotTimeTest, ASlotsHandlersStartedWithoutEndTellEachOtherBoundOnce)
{
    Write("main.iet", kFastForward);
    struct Row {
        const char* what;
        // What the handler does besides, and the line of the bound it meets.
        const char* body;
        const char* line;
        // How much the handler did, in the player's own play all of it.
        std::function<bool(int runs)> didAll;
        // The memory bound, lowered; 0 keeps the game's.
        uint64_t memory;
    };
    const Row rows[] = {
        {"the work", "[lytween id=t param=left from=0 to=1 time=100000]\n", "セーブデータからの処理が上限（",
         [this](int runs) {
             const auto layer = std::dynamic_pointer_cast<CVordaneLayer>(Stage().m_rootLayer->FindChild("t"));
             return layer && layer->GetTweenCount() == std::size_t(runs);
         },
         256 * 1024},
        {"the memory", "[lyc id=m width=3000 height=1000 color=FF0000]\n", "メモリの上限（",
         [this](int) { return Stage().m_rootLayer->FindChild("m") != nullptr; }, 8 * 1024 * 1024},
        {"what the next save keeps", "[var name=f.copy data=$t.big]\n", "次のセーブに残せる上限（",
         [this](int) { return m_engine->GetVariables()->GetText("f.copy").size() == 5 * 1024 * 1024; }, 0},
        {"the area the layers draw", "[lyc id=$t.again width=320 height=240 color=FF0000]\n", "描く面積が上限（",
         [this](int runs) {
             for (int run = 0; run < runs; ++run) {
                 if (!Stage().m_rootLayer->FindChild(std::to_string(run))) {
                     return false;
                 }
             }
             return true;
         },
         0},
    };
    const int rounds = 100;
    for (const bool own : {false, true}) {
        if (own) {
            UsePlayerData();
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (own ? ", the player's own slot" : ""));
            Write("macro.iet", AgainMacro(row.body));
            ASSERT_FALSE(Share([](CVordane& e) {
                e.EngineEvent(CVordane::EVENT_COMMANDSKIP_OUT) = Block("setoncommandskipout", {{"handler", "again"}});
            }));
            ASSERT_EQ(!own, m_engine->IsStrangersPlaythrough());
            m_engine->GetSaveWork().SetClock([] { return 0u; });
            if (row.memory != 0) {
                m_engine->GetSaveBudget().SetBound(row.memory);
            }
            m_engine->GetVariables()->SetText("t.big", Text(5 * 1024 * 1024));
            m_engine->GetVariables()->SetText("t.n", std::to_string(2000 - rounds));
            m_engine->SetStatus(CVordane::STATUS_RUN);
            Frame();
            EXPECT_TRUE(GoesOn()) << LogText().substr(0, 4000);
            // Every switch after the first ends a skip that the handler before started again.
            const int runs = rounds - 1;
            const std::vector<std::string> lines = LogLinesWith(row.line);
            if (own) {
                EXPECT_EQ(runs, m_engine->GetVariables()->GetInt("t.again"));
                EXPECT_TRUE(row.didAll(runs));
                EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText().substr(0, 4000);
            } else {
                EXPECT_FALSE(row.didAll(runs));
                ASSERT_EQ(1u, lines.size()) << LogText().substr(0, 4000);
                EXPECT_NE(std::string::npos, lines.front().find("macro.iet(2): [")) << lines.front();
            }
        }
    }
}

} // namespace vordane::test
