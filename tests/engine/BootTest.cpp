// Boot and [reset]: what the engine reads from the settings, what it sets and what it keeps.
#include "tests/support/EngineTest.h"

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"

namespace vordane::test {

// Boot returns false on success. With a script that only exits, the test checks the fixed integers
// and paths set under "s.", then boots the same engine again after setting OpenGLES2Capable to see
// the flag reach s.opengles2capable.
TEST_F(EngineTest, BootSetsTheSystemVariables)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    const auto& variables = m_engine->GetVariables();
    const std::pair<const char*, int> integers[] = {
        {"s.engineversion", 1764}, {"s.minimumsupportversion", 1103}, {"s.savedataversion", 1000},
        {"s.bgmvol", 1000}, {"s.sevol", 1000}, {"s.automodewait", 1000}, {"s.opengles2capable", 0},
        {"s.status.automode", 0}, {"s.status.commandskip", 0}, {"s.status.controlskip", 0},
        {"s.status.alreadyread", 0},
    };
    for (const auto& entry : integers) {
        ASSERT_NE(nullptr, variables->Find(entry.first)) << entry.first;
        EXPECT_EQ(entry.second, variables->GetInt(entry.first)) << entry.first;
    }
    EXPECT_EQ(m_directory, variables->GetText("s.datapath"));
    EXPECT_EQ(m_saveDirectory, variables->GetText("s.savepath"));
    EXPECT_EQ("Mon Apr 21 11:14:24 2014", variables->GetText("s.builddate"));
    EXPECT_FALSE(variables->GetText("s.copyright").empty());

    CDynamicVariables::GetInstance()->SetBool("OpenGLES2Capable", true);
    ASSERT_FALSE(m_engine->Boot());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.opengles2capable"));
}

// Charset kind 2 is chosen only when the whole setting equals utf-8 in any letter case; "utf8", an
// empty value and "utf-8 " with a trailing blank all fall back to 0. The engine is made once and
// booted again for each case, so each boot reads ini.Charset afresh.
TEST_F(EngineTest, CharsetIsUtf8OnlyForUtf8InAnyLetterCase)
{
    Write("main.iet", "[exit]\n");
    const std::pair<const char*, int> cases[] = {
        {"utf-8", 2}, {"UTF-8", 2}, {"Utf-8", 2}, {"utf8", 0}, {"", 0}, {"shift_jis", 0}, {"utf-8 ", 0},
    };
    MakeEngine();
    for (const auto& c : cases) {
        CDynamicVariables::GetInstance()->SetString("ini.Charset", c.first);
        ASSERT_FALSE(m_engine->Boot());
        EXPECT_EQ(c.second, m_engine->GetCharset()) << c.first;
        EXPECT_EQ(c.second, m_engine->GetVariables()->GetCharsetKind()) << c.first;
    }
}

// Only ports from 1024 to 49151 are kept; any other value gives port 0 and no debug server. 65536
// + 2000 = 67536 is judged as a whole number, so it is out of range and refused.
TEST_F(EngineTest, DebugServerPortIsCheckedOnItsWholeValue)
{
    Write("main.iet", "[exit]\n");
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {1023, 0}, {1024, 1024}, {49151, 49151}, {49152, 0}, {-1, 0},
        // Its low 16 bits would be 2000, inside the range.
        {65536 + 2000, 0},
    };
    MakeEngine();
    for (const auto& c : cases) {
        CDynamicVariables::GetInstance()->SetInt("ini.DebugServer", c.first);
        ASSERT_FALSE(m_engine->Boot());
        EXPECT_EQ(c.second, m_engine->GetDebugServerPort()) << c.first;
        EXPECT_EQ(c.second != 0, m_engine->GetDebugServer() != nullptr) << c.first;
    }
}

// No file named just "main" is written, so main.iet is taken instead; the single log line at frame
// 2000 shows its block ran once.
TEST_F(EngineTest, BootNameWithoutExtensionRunsTheStoredScript)
{
    Write("main.iet", "[macrodel file=ran]\n");
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main");
    ASSERT_FALSE(Boot());
    EXPECT_EQ("main.iet", m_engine->GetCaret().m_file);
    Frame(2000);
    EXPECT_EQ(1u, LogLinesWith("main.iet(1): macrodel file=\"ran\"").size()) << LogText();
}

// With both files present the exact name is opened, and only the plain script's log line appears.
TEST_F(EngineTest, PlainNameWinsOverTheNameWithExtension)
{
    Write("start", "[macrodel file=plain]\n");
    Write("start.iet", "[macrodel file=extension]\n");
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "start");
    ASSERT_FALSE(Boot());
    EXPECT_EQ("start", m_engine->GetCaret().m_file);
    Frame(2000);
    EXPECT_EQ(1u, LogLinesWith("plain").size()) << LogText();
}

// Boot returns true when its script is missing.
TEST_F(EngineTest, BootFailsWithoutItsScript)
{
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "missing.iet");
    EXPECT_TRUE(Boot());
    EXPECT_TRUE(m_log.empty()) << "the main window reports it, not the log";
}

// On the first pass $again is unset, so the [if] body is skipped and [reset] starts a transition;
// the variables set before frame 2000 show which scopes survive it.
TEST_F(EngineTest, ResetKeepsScriptsReadMarksAndSavedVariables)
{
    Write("main.iet",
          "[if estimate=$again]\n"
          "[exit]\n"
          "[/if]\n"
          "[reset]\n");
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    const CScriptBlock* firstBlock = m_engine->GetScripts().at("main.iet")[0];
    auto& variables = *m_engine->GetVariables();
    variables.SetInt("g.global", 5);
    variables.SetInt("s.system", 6);
    variables.SetInt("s.bgmvol", 300);
    variables.SetInt("slot", 7);
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_TRANSITION, m_engine->GetStatus());

    // Everything but the global and system data is gone; the scripts were not parsed again.
    auto& after = *m_engine->GetVariables();
    EXPECT_EQ(5, after.GetInt("g.global"));
    EXPECT_EQ(6, after.GetInt("s.system"));
    EXPECT_EQ(300, after.GetInt("s.bgmvol"));
    EXPECT_EQ(1764, after.GetInt("s.engineversion"));
    EXPECT_EQ(nullptr, m_engine->GetVariables()->Find("slot"));
    EXPECT_EQ(firstBlock, m_engine->GetScripts().at("main.iet")[0]);
    // The read marks recorded before the reset, indices 0 and 2 of main.iet, are still there
    // afterwards.
    EXPECT_EQ((std::set<int32_t>{0, 2}), m_engine->GetAlreadyRead().at("main.iet"));
    EXPECT_EQ(0, m_engine->GetCaret().m_index);
    EXPECT_EQ(CStage::TRANSITION_FADE, m_engine->GetStage()->m_transitionMode);

    // The fade's second counts from its first frame; then the game runs from the start again.
    Frame(2016);
    // At 3000 only 984 ms have passed since the fade's first frame at 2016, so the transition is
    // still running; by 3100 it has been 1084 ms and the fade is over.
    Frame(3000);
    EXPECT_EQ(CVordane::STATUS_TRANSITION, m_engine->GetStatus());
    // Set now so that the rerun of main.iet at 3116 takes the [exit] branch.
    m_engine->GetVariables()->SetInt("again", 1);
    Frame(3100);
    EXPECT_EQ(CStage::TRANSITION_NONE, m_engine->GetStage()->m_transitionMode);
    Frame(3116);
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
}

// A "back to title" macro: [reset] inside a macro call. Its local scope goes with the call
// stack, so its parameter no longer shadows the real variable, and a second reset stacks
// nothing.
TEST_F(EngineTest, ResetInsideAMacroLeavesNoLocalScope)
{
    Write("main.iet", "[title who=parameter]\n");
    Write("macro.iet", "*title\n[reset]\n[return]\n");
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    // Each round runs one macro call up to its [reset], at frame 2000 in round one and 4000 in
    // round two, with skipping turned off so the fade is still running when it is checked.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        m_engine->SetCommandSkip(false, false);
        Frame(2000 * round);
        ASSERT_EQ(CVordane::STATUS_TRANSITION, m_engine->GetStatus());
        EXPECT_TRUE(m_engine->GetCallStack().empty());
        EXPECT_EQ(nullptr, m_engine->GetVariables()->GetTopScope());
        m_engine->GetVariables()->SetText("who", "real");
        EXPECT_EQ("real", m_engine->GetVariables()->GetText("who"));
        // Cut the fade short: the game starts again and calls the macro once more.
        m_engine->SetCommandSkip(true, true);
        Frame(2000 * round + 16);
    }
}

// With command skip turned on during the fade, the single frame at 2016 ends it: the engine is
// back in STATUS_RUN, s.clickskip reads 1 and the screen tween is 0.
TEST_F(EngineTest, SkippingCutsTheResetFadeShort)
{
    Write("main.iet", "[reset]\n");
    MakeEngine(true);
    ASSERT_FALSE(m_engine->Boot());
    Frame(2000);
    ASSERT_EQ(CVordane::STATUS_TRANSITION, m_engine->GetStatus());
    m_engine->SetCommandSkip(true, false);
    Frame(2016);
    EXPECT_EQ(CVordane::STATUS_RUN, m_engine->GetStatus());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("s.clickskip"));
    EXPECT_EQ(CStage::TRANSITION_NONE, m_engine->GetStage()->m_transitionMode);
    EXPECT_EQ(0, EngineTestAccess::ScreenTween(*m_engine));
}

} // namespace vordane::test
