// The game's own code that a slot's block starts (a macro or label it calls, an event it sets) runs
// as the game wrote it, but for the slot: a name it was handed (a macro's parameter, a variable the
// slot restored, any expression) never names a variable of the global or system data, nor a file
// to write; its [debug] and [autosave] may only lower the game's; and what it builds is charged to
// the slot's budget. The game's own calls of the same code are untouched, and so is a fixed name
// the game wrote into its own code.
#include "tests/engine/SharedSlot.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "tests/support/WaveFile.h"

namespace vordane::test {

namespace {

const char* const kHandedVariable =
    "セーブデータのブロックが始めた処理では、渡された名前でグローバル変数とシステム変数を"
    "変えられないため、無視します。 name:";
const char* const kHandedFile =
    "セーブデータのブロックが始めた処理では、渡された名前のファイルに書き込めないため、無視します。 file:";
// The player's own thumbnail of slot2, beside it in the save folder.
const char* const kPlayersPicture = "\x89PNG\r\n\x1a\nthe player's thumbnail";
const char* const kOverBound = "セーブデータから作るものがメモリの上限（";

// The game's macros, as games write them: a flag, a gallery entry, a thumbnail, the log, the
// automatic save, each from what its caller gives; and a text speed and a quick save of fixed
// names.
const char* const kMacros = "*greet\n[var name=t.greeted data=1]\n[return]\n"                // 1-3
                            "*setflag\n[var name=$n data=$d]\n[return]\n"                    // 4-6
                            "*gallery\n[var name=\"$'g.cg_' + id\" data=1]\n[return]\n"      // 7-9
                            "*thumb\n[takess][savess file=$f]\n[return]\n"                   // 10-12
                            "*verbose\n[debug mode=1 level=$level]\n[return]\n"              // 13-15
                            "*textspeed\n[var name=s.textspeed data=$value]\n[return]\n"     // 16-18
                            "*quicksave\n[save file=quick]\n[return]\n"                      // 19-21
                            "*autosaving\n[autosave allow=$mode]\n[return]\n"                // 22-24
                            "*hud\n[setonautomodein handler=setflag n=$n d=$d]\n[return]\n"; // 25-27

// The game's script: three stops, then a label that writes what its caller's variables name.
const char* const kMain = "[stop]\n[stop]\n[stop]\n*apply\n[var name=$f.target data=$f.value]\n[return]\n";

class SlotStartsTest : public SlotOwnsTest {
protected:
    void SetUp() override
    {
        SlotOwnsTest::SetUp();
        Write("macro.iet", kMacros);
        Write("main.iet", kMain);
    }
};

} // namespace

// Each block a slot queues that starts the game's code with a name of the player's global or
// system data, or of the player's slot: refused at the game's block that would write it, logged
// once with the game's file and line and the name, and the player's data are as they were, also
// at the next start. What stays: code that writes a fixed name runs as written.
TEST_F(SlotStartsTest, ANameASlotHandsTheGamesCodeNeverReachesTheGlobalDataNorAFile)
{
    // The player's own slot2 is sealed; the shared slot comes from elsewhere. The game runs over a
    // stage, whose screen its thumbnail macro captures.
    UsePlayerData();
    m_withStage = true;
    struct Row {
        const char* what;
        std::vector<CScriptBlock> queue;
        // The refusal's line; empty: nothing is refused.
        std::string refused;
        std::function<void(CVordane&)> craft;
        // Whether the player's data stay as they were (false: the row changes them as written).
        bool keeps;
        std::function<bool()> ran;
    };
    const auto none = [](CVordane&) {};
    const auto yes = [] { return true; };
    const std::string setflag = std::string("macro.iet(5): [var] ") + kHandedVariable;
    const Row rows[] = {
        {"a macro's parameter",
         {Block("setflag", {{"n", "g.ending"}, {"d", ""}})},
         setflag + "g.ending",
         none,
         true,
         yes},
        {"the parameter as an expression",
         {Block("setflag", {{"n", "$'g.' + 'ending'"}, {"d", ""}})},
         setflag + "g.ending",
         none,
         true,
         yes},
        {"the call built by [tag]",
         {Block("tag", {{"data", "setflag,n,g.gallery,d,"}})},
         setflag + "g.gallery",
         none,
         true,
         yes},
        {"an event the slot set, after its block ended",
         {Block("setonautomodein", {{"handler", "setflag"}, {"n", "g.ending"}, {"d", ""}})},
         setflag + "g.ending",
         none,
         true,
         yes},
        {"an event the game's code set for the slot",
         {Block("hud", {{"n", "g.ending"}, {"d", ""}})},
         setflag + "g.ending",
         none,
         true,
         yes},
        {"a label called with the slot's variables",
         {Block("call", {{"label", "apply"}})},
         std::string("main.iet(5): [var] ") + kHandedVariable + "g.gallery",
         [](CVordane& e) {
             e.GetVariables()->SetText("f.target", "g.gallery");
             e.GetVariables()->SetText("f.value", "");
         },
         true,
         yes},
        {"the player's slot as a thumbnail",
         {Block("thumb", {{"f", "slot2"}})},
         std::string("macro.iet(11): [savess] ") + CGuestPlay::kFileRefused + "slot2.png",
         [this](CVordane&) { Write("save/slot2.png", kPlayersPicture); },
         true,
         [this] { return Read("save/slot2.png") == kPlayersPicture; }},
        {"the log turned up",
         {Block("verbose", {{"level", "3"}})},
         "",
         [](CVordane& e) { e.SetDebugLevel(2); },
         true,
         [this] { return m_engine->GetDebugLevel() == 2; }},
        {"the log turned on",
         {Block("verbose", {{"level", "3"}})},
         "",
         [](CVordane& e) { e.SetDebugMode(0); },
         true,
         [this] { return m_engine->GetDebugMode() == 0; }},
        {"the automatic save turned on",
         {Block("autosaving", {{"mode", "2"}})},
         "",
         none,
         true,
         [this] { return m_engine->GetAutoSaveMode() == 0; }},
        {"the slot's automatic save field",
         {},
         "",
         [](CVordane& e) { e.SetAutoSaveMode(2); },
         true,
         [this] { return m_engine->GetAutoSaveMode() == 0; }},
        // Fixed names the game wrote run as written: a slot's position may stand on any line of
        // the game anyway.
        {"a fixed name from a value",
         {Block("textspeed", {{"value", "77"}})},
         "",
         none,
         false,
         [this] { return m_engine->GetVariables()->GetText("s.textspeed") == "77"; }},
        {"a save to a fixed file", {Block("quicksave")}, "", none, true, [this] { return Exists("save/quick"); }},
        {"the slot's own variables",
         {Block("setflag", {{"n", "f.flag"}, {"d", "1"}})},
         "",
         none,
         true,
         [this] { return m_engine->GetVariables()->GetInt("f.flag") == 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(Share([&](CVordane& e) {
            Keep(e);
            e.SetAutoModeAllowed(true);
            row.craft(e);
            for (const CScriptBlock& block : row.queue) {
                e.GetCaret().m_queue.push_back(block);
            }
        }));
        RunLoaded();
        Frame(3016);
        EXPECT_TRUE(row.ran()) << LogText();
        if (row.keeps) {
            EXPECT_TRUE(Kept()) << LogText();
        }
        const std::vector<std::string> refusals = LogLinesWith("無視します");
        if (row.refused.empty()) {
            EXPECT_TRUE(refusals.empty()) << LogText();
        } else {
            ASSERT_EQ(1u, refusals.size()) << LogText();
            // Past the indentation of the calls.
            EXPECT_EQ(row.refused, refusals[0].substr(refusals[0].find_first_not_of(' ')));
        }
        // The player quits and starts again.
        m_engine->AutoSaveOnExit();
        m_engine.reset();
        ASSERT_FALSE(Boot());
        if (row.keeps) {
            EXPECT_TRUE(Kept()) << " at the next start";
        }
    }
}

// The twins: the game's own calls of the same code, from its script, work as before; so does a
// game's automatic save that it turned on, through a load of its own slot.
TEST_F(SlotStartsTest, TheGamesOwnCallsOfItsCodeWorkAsBefore)
{
    Write("main.iet",
          "[var name=f.target data=g.target]\n[var name=f.value data=5]\n"
          "[setflag n=g.ending d=8]\n[gallery id=3]\n[call label=apply]\n[verbose level=3]\n"
          "[hud n=g.hud d=1]\n[autosaving mode=2]\n[save file=own]\n[stop]\n[stop]\n"
          "*apply\n[var name=$f.target data=$f.value]\n[return]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    Frame(2000);
    m_engine->SetAutoModeAllowed(true);
    m_engine->SetAutoMode(true, false);
    Frame(2016);
    CVordaneVariables* variables = m_engine->GetVariables().get();
    EXPECT_EQ("8", variables->GetText("g.ending")) << LogText();
    EXPECT_EQ(1, variables->GetInt("g.cg_3"));
    EXPECT_EQ(5, variables->GetInt("g.target"));
    EXPECT_EQ(1, variables->GetInt("g.hud"));
    EXPECT_EQ(3, m_engine->GetDebugLevel());
    EXPECT_EQ(2, m_engine->GetAutoSaveMode());
    EXPECT_TRUE(LogLinesWith("無視します").empty()) << LogText();

    // Its own slot, loaded while its automatic save is on, keeps it on.
    ASSERT_FALSE(m_engine->GetSaveData()->Load("own"));
    EXPECT_EQ(2, m_engine->GetAutoSaveMode());
    RunLoaded();
    EXPECT_TRUE(Exists("save/autosave.dat"));
}

namespace {

// A 320 x 240 game over a software stage, with a macro that makes a 2048 x 2048 colour layer
// (16 MiB), a button whose handler does, and a macro that plays a sound on a channel.
class SlotStartsChargeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CDynamicVariables::GetInstance()->SetInt("ini.Width", 320);
        CDynamicVariables::GetInstance()->SetInt("ini.Height", 240);
        m_screen = std::make_shared<FrameRenderer>(320, 240);
        Write("macro.iet",
              "*big\n[lyc id=$id width=2048 height=2048 color=ff0000]\n[return]\n"
              "*hud\n[setonautomodein handler=big id=$id]\n[return]\n"
              "*se\n[seplay id=$ch file=$f]\n[return]\n");
        // Ten seconds, which a channel holds twice: 320,000 bytes.
        Write("tune.wav", WaveFile(std::vector<int16_t>(80000, 1000)));
    }

    // A new run of the game to its first [stop], its save bound lowered.
    void Start(uint64_t bound)
    {
        m_engine.reset();
        m_log.clear();
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot());
        m_engine->GetSaveBudget().SetBound(bound);
        Frame(2000);
        m_engine->SetAutoModeAllowed(true);
    }

    // The blocks run by the game itself, one after another, or queued in a slot that a new run of
    // the game loads and runs.
    void Run(const std::vector<CScriptBlock>& blocks, bool fromSlot, uint64_t bound)
    {
        Write("main.iet", "[stop]\n[stop]\n[stop]\n");
        Start(bound);
        for (const CScriptBlock& block : blocks) {
            if (fromSlot) {
                m_engine->GetCaret().m_queue.push_back(block);
            } else {
                m_engine->ExecuteTag(block, false);
                Frame();
            }
        }
        if (!fromSlot) {
            return;
        }
        ASSERT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        Start(bound);
        ASSERT_FALSE(m_engine->GetSaveData()->Load("shared"));
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
    }

    // The effect channels that play a sound now.
    int Playing()
    {
        int playing = 0;
        for (const auto& channel : m_engine->GetEffectChannels()) {
            playing += m_engine->GetEffectManager()->IsPlaying(channel.second) != 0 ? 1 : 0;
        }
        return playing;
    }

    int Layers(const std::vector<std::string>& ids)
    {
        int made = 0;
        for (const std::string& id : ids) {
            made += Stage().m_rootLayer->FindChild(id) ? 1 : 0;
        }
        return made;
    }
};

} // namespace

// What the game's code builds for a slot, a macro it queued or an event that code set, is charged
// to the slot's bound and stops there with the bound's line; the game's own calls of that code
// build it all.
TEST_F(SlotStartsChargeTest, WhatTheGamesCodeBuildsForASlotIsCharged)
{
    const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "f", "g", "h"};
    std::vector<CScriptBlock> blocks;
    for (const std::string& id : ids) {
        CScriptBlock block(id == "h" ? "hud" : "big", 7);
        block.GetParams()["id"] = id;
        blocks.push_back(block);
    }
    for (const bool fromSlot : {true, false}) {
        SCOPED_TRACE(fromSlot ? "queued by a slot" : "the game's own");
        Run(blocks, fromSlot, uint64_t(100) << 20);
        m_engine->SetAutoMode(true, false);
        Frame();
        Frame();
        if (fromSlot) {
            // 100 MiB hold five such layers besides the screen.
            EXPECT_GE(Layers(ids), 4) << LogText();
            EXPECT_LE(Layers(ids), 6) << LogText();
            EXPECT_EQ(0, Layers({"h"})) << LogText();
            EXPECT_FALSE(LogLinesWith(kOverBound).empty()) << LogText();
            EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), m_engine->GetSaveBudget().GetBound());
        } else {
            EXPECT_EQ(8, Layers(ids)) << LogText();
            EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
        }
    }
}

// A slot that queues the game's sound macro on a hundred channels stops at its bound; the game's
// own calls of the macro play on every channel they name.
TEST_F(SlotStartsChargeTest, TheGamesSoundMacroPlaysForASlotWithinItsBound)
{
    for (const int channels : {100, 12}) {
        const bool fromSlot = channels == 100;
        SCOPED_TRACE(fromSlot ? "queued by a slot" : "the game's own");
        std::vector<CScriptBlock> blocks;
        for (int i = 0; i < channels; ++i) {
            CScriptBlock block("se", 7);
            block.GetParams()["ch"] = "c" + std::to_string(i);
            block.GetParams()["f"] = "tune.wav";
            blocks.push_back(block);
        }
        Run(blocks, fromSlot, uint64_t(4) << 20);
        if (fromSlot) {
            // 4 MiB hold a dozen such channels.
            EXPECT_GE(Playing(), 10) << LogText();
            EXPECT_LE(Playing(), 13) << LogText();
            EXPECT_FALSE(LogLinesWith(kOverBound).empty()) << LogText();
            EXPECT_LE(m_engine->GetSaveBudget().GetHeld(), m_engine->GetSaveBudget().GetBound());
        } else {
            EXPECT_EQ(12, Playing()) << LogText();
            EXPECT_TRUE(LogLinesWith(kOverBound).empty()) << LogText();
        }
    }
}

} // namespace vordane::test
