// The engine's log: which messages are written where, and in which form.
#include "tests/support/EngineTest.h"

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

TEST_F(EngineTest, LogWritesOnlyInItsModesUpToItsLevel)
{
    struct Case {
        int mode;
        int level;
        int message;
        bool written;
    };
    const Case cases[] = {
        {1, 1, 1, true}, {1, 1, 2, false}, {1, 1, 3, false}, {1, 1, 0, true},
        {1, 3, 3, true}, {0, 3, 1, false}, {3, 3, 1, false}, {-1, 3, 1, false},
    };
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    for (const Case& c : cases) {
        m_log.clear();
        m_engine->GetDebuggerText().clear();
        m_engine->SetDebugMode(c.mode);
        m_engine->SetDebugLevel(c.level);
        m_engine->LogMessage(c.message, "message %d", c.message);
        EXPECT_EQ(c.written, !m_log.empty()) << c.mode << "/" << c.level << "/" << c.message;
        EXPECT_TRUE(m_engine->GetDebuggerText().empty());
    }
}

TEST_F(EngineTest, DebuggerModeCollectsLinesAndKeepsOnlyTheNewest)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugMode(2);
    m_engine->LogMessage(1, "first");
    m_engine->LogMessage(1, "second");
    EXPECT_EQ("first\nsecond\n", m_engine->GetDebuggerText());
    EXPECT_TRUE(m_log.empty());

    // With no debugger attached the text is bounded; whole lines leave from the front.
    const std::string line(999, 'x');
    for (int i = 0; i < 3000; ++i) {
        m_engine->LogMessage(1, "%04d%s", i, line.c_str());
    }
    const std::string& text = m_engine->GetDebuggerText();
    EXPECT_LE(text.size(), 1u << 20);
    EXPECT_GE(text.size(), (1u << 19) - 1004);
    EXPECT_EQ('\n', text.back());
    EXPECT_EQ("2999", text.substr(text.size() - 1004, 4));
    EXPECT_EQ(0u, (text.size()) % 1004) << "only whole lines";
}

TEST_F(EngineTest, LogLinesAreIndentedByCallDepthCutAndConvertedToUtf8)
{
    Write("main.iet", "[exit]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetCallStack().resize(2);
    // Shift_JIS "あ" (the game's charset) reaches standard output as UTF-8.
    m_engine->LogMessage(1, "%s", "\x82\xA0");
    ASSERT_EQ(1u, m_log.size());
    EXPECT_EQ("    あ", m_log[0]);

    // However deep the calls, a line is indented by eight calls at most.
    for (const std::size_t depth : {std::size_t(8), std::size_t(9), CVordane::kMaxCallDepth}) {
        m_log.clear();
        m_engine->GetCallStack().resize(depth);
        m_engine->LogMessage(1, "deep");
        ASSERT_EQ(1u, m_log.size());
        EXPECT_EQ(std::string(16, ' ') + "deep", m_log[0]) << depth;
    }

    m_log.clear();
    m_engine->GetCallStack().clear();
    const std::string huge(20000, 'y');
    m_engine->LogMessage(1, "%s", huge.c_str());
    ASSERT_EQ(1u, m_log.size());
    EXPECT_EQ(std::string(10239, 'y'), m_log[0]);
}

// The log is the game's to switch on: a slot brings back its debug mode and level only where
// they write less than system.ini lets them, and turn on nothing it keeps off. The game's own
// slot loads as it was saved.
TEST_F(EngineTest, ASlotMayQuietenTheLogButNeverTurnItOnOrUp)
{
    struct Case {
        int iniMode, iniLevel;   // system.ini, and the game's modes when the load begins
        int slotMode, slotLevel; // what the game had set when it saved
        int mode, level;         // after the load
    };
    const Case cases[] = {
        {0, 0, 1, 3, 0, 0}, {0, 3, 2, 3, 0, 3}, {1, 1, 1, 3, 1, 1}, {1, 3, 2, 3, 1, 3},
        {2, 3, 1, 2, 1, 2}, {1, 3, 0, 3, 0, 3}, {1, 3, 1, 1, 1, 1}, {1, 3, 1, 3, 1, 3},
        // A mode that writes nothing but counts as on (F5, the trace of every tag) is a raise,
        // unless it is the game's own.
        {0, 0, 3, 3, 0, 0}, {0, 0, -1, 0, 0, 0}, {1, 3, -1, 3, 1, 3}, {2, 3, 3, 1, 2, 1}, {3, 3, 3, 3, 3, 3},
    };
    Write("main.iet", "[stop]\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iniMode << "/" << c.iniLevel << " " << c.slotMode << "/" << c.slotLevel);
        m_engine.reset();
        CDynamicVariables::GetInstance()->SetInt("ini.DebugMode", c.iniMode);
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", c.iniLevel);
        ASSERT_FALSE(Boot());
        Frame();
        m_engine->SetDebugMode(c.slotMode);
        m_engine->SetDebugLevel(c.slotLevel);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", false));
        // A new start of the game, with the modes of system.ini, loads the slot.
        m_engine.reset();
        ASSERT_FALSE(Boot());
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
        EXPECT_EQ(m_engine->GetDebugMode(), c.mode);
        EXPECT_EQ(m_engine->GetDebugLevel(), c.level);
    }
}

// The modes a stranger's slot may only lower are those the game has when the load begins: a game
// that turned its log off at its start keeps it off, whatever system.ini says.
TEST_F(EngineTest, AStrangersSlotLowersTheLogFromWhereTheGameHasItWhenTheLoadBegins)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Boot());
    Frame();
    m_engine->SetDebugMode(1);
    m_engine->SetDebugLevel(3);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", false));
    m_engine->SetDebugMode(0);
    m_engine->SetDebugLevel(1);
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
    EXPECT_EQ(m_engine->GetDebugMode(), 0);
    EXPECT_EQ(m_engine->GetDebugLevel(), 1);
}

TEST_F(EngineTest, ParserWarningsAreLoggedWithTheFileName)
{
    Write("main.iet", "[macrodel file=a]\n[/if]\n[exit]\n");
    CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
    ASSERT_FALSE(Boot());
    ASSERT_EQ(1u, m_log.size());
    EXPECT_EQ("main.iet(2): /if に対応する if が見つかりません。", m_log[0]);
}

TEST_F(EngineTest, AKeyIsMaskedInTheLogFromTheTagThatStoresIt)
{
    // A key stored before it is signed with, and one written out in the signing tag itself.
    const std::string stored = "a-signing-key-of-30-characters";
    const std::string written = "another-key-written-in-the-tag";
    Write("main.iet",
          "[var name=t.key data=" + stored + "]\n[var name=t.copy data=" + written +
              "]\n[var name=t.header data=\"Bearer $t.key\"]\n[debugprint data=$t.key]\n"
              "[lua]\nfunction boom(l) error(l:var('t.key')) end\n[/lua]\n[calllua function=boom]\n"
              "[var name=t.a system=hmac_sha1_base64 key=$t.key message=m]\n"
              "[var name=t.b system=hmac_sha1_base64 key=" +
              written + " message=m]\n[exit]\n");
    ASSERT_FALSE(Boot());
    RunFrames(2);
    const std::string log = LogText();
    EXPECT_NE(log.find("hmac_sha1_base64"), std::string::npos) << "the trace ran";
    EXPECT_EQ(log.find(stored), std::string::npos) << log;
    EXPECT_EQ(log.find(written), std::string::npos) << log;
    EXPECT_EQ(LogLinesWith("main.iet(1): var data=\"***\" name=\"t.key\"").size(), 1u) << log;
    EXPECT_EQ(LogLinesWith("main.iet(8): ***").size(), 1u) << "the Lua error, masked: " << log;
    EXPECT_EQ(m_engine->GetVariables()->GetText("t.key"), stored) << "only what is shown is masked";
}

} // namespace vordane::test
