// Whole scenarios through the interpreter: positions, calls, macros, conditionals, loops and
// the messages of the control-flow tags, observed through the level-3 trace.
#include "tests/support/EngineTest.h"

#include <filesystem>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/PackWriter.h"

namespace vordane::test {

namespace {

const char* const kMacros =
    "*show\n"
    "[macrodel file=$who]\n"
    "[return]\n";

} // namespace

TEST_F(EngineTest, ScenarioAcrossFilesTracesEveryTagAtItsDepth)
{
    Write("main.iet",
          "[call file=sub.iet label=greet]\n"
          "[show who=$name]\n"
          "[if estimate=$flag]\n"
          "[macrodel file=a]\n"
          "[elseif estimate=1]\n"
          "[macrodel file=b]\n"
          "[else]\n"
          "[macrodel file=c]\n"
          "[/if]\n"
          "[jump label=end]\n"
          "[macrodel file=skipped]\n"
          "*end\n"
          "[macrodel file=done]\n");
    Write("sub.iet",
          "*greet\n"
          "[call label=deeper]\n"
          "[return]\n"
          "*deeper\n"
          "[macrodel file=insub]\n"
          "[return]\n");
    Write("macro.iet", kMacros);
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("name", "Alice");
    Frame(2000);

    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    const std::vector<std::string> expected = {
        "main.iet(1): call file=\"sub.iet\" label=\"greet\"",
        "  sub.iet(2): call label=\"deeper\"",
        "    sub.iet(5): macrodel file=\"insub\"",
        "    sub.iet(6): return",
        "  sub.iet(3): return",
        "main.iet(2): show who=\"$name\"(Alice)",
        "  macro.iet(2): macrodel file=\"$who\"(Alice)",
        "  macro.iet(3): return",
        "main.iet(3): if estimate=\"$flag\"(0)",
        "main.iet(5): elseif estimate=\"1\"",
        "main.iet(6): macrodel file=\"b\"",
        "main.iet(10): jump label=\"end\"",
        "main.iet(13): macrodel file=\"done\"",
    };
    EXPECT_EQ(expected, m_log);
}

TEST_F(EngineTest, ConditionsReadTheLeadingIntegerOfTheirEstimate)
{
    struct Case {
        const char* estimate;
        bool taken;
    };
    const Case cases[] = {
        {"estimate=0", false}, {"estimate=abc", false}, {"", false},
        {"estimate=1", true},  {"estimate=12abc", true}, {"estimate=-3", true},
    };
    for (const Case& c : cases) {
        m_log.clear();
        m_engine.reset();
        Write("main.iet", std::string("[if ") + c.estimate + "]\n[macrodel file=inside]\n[/if]\n");
        ASSERT_FALSE(Boot());
        Frame(2000);
        EXPECT_EQ(c.taken, !LogLinesWith("inside").empty()) << c.estimate;
    }
}

TEST_F(EngineTest, LoopRepeatsItsBodyWhileItsEstimateHolds)
{
    // The first pass adds a macro file whose "step" ends the game, so the second pass is the
    // last; with the estimate 0 the body never runs.
    Write("main.iet",
          "[loop estimate=$go]\n"
          "[step]\n"
          "[/loop]\n"
          "[macrodel file=after]\n");
    Write("macro.iet", "*step\n[macroadd file=last.iet]\n[return]\n");
    Write("last.iet", "*step\n[exit]\n");
    for (const int go : {1, 0}) {
        m_log.clear();
        m_engine.reset();
        ASSERT_FALSE(Boot());
        m_engine->GetVariables()->SetInt("go", go);
        Frame(2000);
        EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
        EXPECT_EQ(go == 1 ? 2u : 0u, LogLinesWith("step").size()) << LogText();
        EXPECT_EQ(go == 1 ? 0u : 1u, LogLinesWith("after").size()) << LogText();
    }
}

TEST_F(EngineTest, DollarParametersAreEvaluatedAsOftenAsTheirDollarSigns)
{
    struct Case {
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "file=\"plain\""},
        {"$1+2", "file=\"$1+2\"(3)"},
        {"$ref", "file=\"$ref\"(target)"},
        {"$$ref", "file=\"$$ref\"(42)"},
        {"$$", "file=\"$$\"()"},
        {"$1/0", "file=\"$1/0\"()"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        m_engine.reset();
        Write("main.iet", std::string("[macrodel file=") + c.value + "]\n");
        ASSERT_FALSE(Boot());
        m_engine->GetVariables()->SetText("ref", "target");
        m_engine->GetVariables()->SetInt("target", 42);
        Frame(2000);
        ASSERT_EQ(1u, m_log.size()) << c.value;
        EXPECT_EQ(std::string("main.iet(1): macrodel ") + c.shown, m_log[0]);
    }
}

TEST_F(EngineTest, MacroParametersLiveInTheMacrosOwnScope)
{
    Write("main.iet",
          "[show who=$outer]\n"
          "[macrodel file=$who]\n");
    Write("macro.iet",
          "*show\n"
          "[inner]\n"
          "[macrodel file=$who]\n"
          "[return]\n"
          "*inner\n"
          "[macrodel file=$who]\n"
          "[return]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("outer", "first");
    Frame(2000);
    const std::vector<std::string> expected = {
        "main.iet(1): show who=\"$outer\"(first)",
        "  macro.iet(2): inner",
        // The inner macro has its own, empty scope above the outer one: the name is looked up
        // in the innermost scope, then in the main table, where reading creates it as 0.
        "    macro.iet(6): macrodel file=\"$who\"(0)",
        "    macro.iet(7): return",
        "  macro.iet(3): macrodel file=\"$who\"(first)",
        "  macro.iet(4): return",
        "main.iet(2): macrodel file=\"$who\"(0)",
    };
    EXPECT_EQ(expected, m_log);
}

TEST_F(EngineTest, NewestMacroFileWinsAndRemovedFilesAreNotSearched)
{
    Write("main.iet",
          "[greet]\n"
          "[macroadd file=extra.iet]\n"
          "[macroadd file=extra.iet]\n"
          "[greet]\n"
          "[macrodel file=extra.iet]\n"
          "[greet]\n"
          "[macrodel file=macro.iet]\n"
          "[greet]\n"
          "[macroadd]\n"
          "[greet]\n"
          "[exit]\n"
          "*greet\n"
          "[macrodel file=from-main]\n"
          "[return]\n");
    Write("macro.iet", "*greet\n[macrodel file=from-macro]\n[return]\n");
    Write("extra.iet", "*greet\n[macrodel file=from-extra]\n[return]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    std::vector<std::string> reached;
    for (const std::string& line : m_log) {
        const std::size_t from = line.find("from-");
        if (from != std::string::npos) {
            reached.push_back(line.substr(from, line.find('"', from) - from));
        }
    }
    // Added twice, extra.iet is one entry: one macrodel removes it. Without any macro file the
    // tag is unknown; the empty name searches the current script.
    EXPECT_EQ((std::vector<std::string>{"from-macro", "from-extra", "from-macro", "from-main"}), reached);
    EXPECT_EQ(1u, LogLinesWith("main.iet(8): [greet] 未知のタグ、または未定義のマクロです。").size()) << LogText();
}

TEST_F(EngineTest, ScriptErrorsAreLoggedAndTheGameGoesOn)
{
    Write("main.iet",
          "[nosuchtag a=1]\n"
          "[jump label=missing]\n"
          "[call file=nofile.iet label=x]\n"
          "[tag data=\"font,size\"]\n"
          "[splay file=bgm]\n"
          "[macrodel file=reached]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    Frame(2000);
    const std::vector<std::string> expected = {
        "main.iet(1): [nosuchtag] 未知のタグ、または未定義のマクロです。",
        "main.iet(2): [jump file=\"\" label=\"missing\"] 指定された場所は見つかりません。",
        "main.iet(3): [call file=\"nofile.iet\" label=\"x\"] 指定された場所は見つかりません。",
        "main.iet(4): パラメータが不正です。",
        "main.iet(5): [splay file=\"bgm\"] 指定されたファイルは見つからないか、非対応形式です。",
    };
    EXPECT_EQ(expected, m_log);
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    EXPECT_TRUE(m_engine->GetCallStack().empty()) << "a failed call leaves no position behind";
}

// A one-word English line is a line tag: its message and its trace name its own line, not the
// next one, whose error has a number of its own.
TEST_F(EngineTest, ALineTagIsReportedAtItsOwnLine)
{
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        m_log.clear();
        m_engine.reset();
        Write("main.iet", std::string("[macrodel file=first]") + end + "Yes" + end + "[nosuchtag]" + end);
        ASSERT_FALSE(Boot());
        Frame(2000);
        const std::vector<std::string> expected = {
            "main.iet(1): macrodel file=\"first\"",
            "main.iet(2): Yes",
            "main.iet(2): [Yes] 未知のタグ、または未定義のマクロです。",
            "main.iet(3): nosuchtag",
            "main.iet(3): [nosuchtag] 未知のタグ、または未定義のマクロです。",
        };
        EXPECT_EQ(expected, LogLinesWith("main.iet(")) << LogText();
    }
}

TEST_F(EngineTest, TagTagBuildsABlockFromItsCommaList)
{
    struct Case {
        const char* data;
        const char* traced;
    };
    const Case cases[] = {
        // The script's own escape takes one backslash: the tag sees "a\,b".
        {"macrodel,file,a\\\\,b", "main.iet(1): macrodel file=\"a,b\""},
        {"macrodel,file,x,file,y", "main.iet(1): macrodel file=\"y\""},
        {"macrodel,file,$name", "main.iet(1): macrodel file=\"$name\"(Bob)"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        m_log.clear();
        m_engine.reset();
        Write("main.iet", std::string("[tag data=\"") + c.data + "\"]\n");
        ASSERT_FALSE(Boot());
        m_engine->GetVariables()->SetText("name", "Bob");
        Frame(2000);
        // The built block tells the place of the [tag] that built it.
        ASSERT_EQ(c.traced ? 2u : 1u, m_log.size()) << c.data << "\n" << LogText();
        if (c.traced) {
            EXPECT_EQ(c.traced, m_log[1]) << c.data;
        }
    }
}

TEST_F(EngineTest, TraceNeverShowsSecrets)
{
    Write("main.iet", "[macrodel file=f pass=open password=$pw key=k]\n[var key=abc name=n]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("pw", "hunter2");
    Frame(2000);
    ASSERT_GE(m_log.size(), 2u);
    EXPECT_EQ("main.iet(1): macrodel file=\"f\" key=\"k\" pass=\"***\" password=\"***\"(***)", m_log[0]);
    EXPECT_EQ("main.iet(2): var key=\"***\" name=\"n\"", m_log[1]);
    EXPECT_EQ(std::string::npos, LogText().find("hunter2"));
}

TEST_F(EngineTest, EndOfScriptReturnsToTheCallerAndEndsTheGameAtTheTop)
{
    Write("main.iet", "[call file=sub.iet]\n[macrodel file=back]\n");
    // sub.iet has no [return]: running off its end returns like one.
    Write("sub.iet", "[macrodel file=sub]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    EXPECT_EQ(1u, LogLinesWith("  sub.iet(1): macrodel file=\"sub\"").size()) << LogText();
    EXPECT_EQ(1u, LogLinesWith("main.iet(2): macrodel file=\"back\"").size()) << LogText();
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
}

TEST_F(EngineTest, NegativeBlockIndexCountsAsPastTheEnd)
{
    Write("main.iet", "[macrodel file=a]\n[macrodel file=b]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetCaret().m_index = -1;
    Frame(2000);
    EXPECT_TRUE(m_log.empty()) << LogText();
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
}

// The game's own [callnative]: a plug-in of the game folder answers, by its methods alone (never its
// "Delete" under any name), and a module that no file of the disk stands for is logged with the name
// the engine looked for: one that only the pack holds (libraries are never read from a pack) or
// that lacks its ".so". A module outside the game, a method the plug-in lacks and a library that is
// no plug-in give an empty result without a word, and the game goes on.
TEST_F(EngineTest, CallNativeStoresThePluginsTextFromTheGameDirectoryOnly)
{
    std::filesystem::copy_file(ECHO_PLUGIN, m_directory + "/echo.so");
    std::filesystem::create_directories(m_directory + "/plugin");
    std::filesystem::copy_file(ECHO_PLUGIN, m_directory + "/plugin/tide.so");
    std::filesystem::copy_file(ECHO_PLUGIN_WITHOUT_DELETE, m_directory + "/bundled.so");
    Write("root.pfs",
          BuildPack(PackFormat::Pf2,
                    {{"packed.so", ReadFile(ECHO_PLUGIN)}, {"plugin\\packed.so", ReadFile(ECHO_PLUGIN)}}));
    struct Case {
        const char* module;
        const char* method;
        const char* result;
        bool missing;
    };
    const Case cases[] = {
        {"echo.dll", "Echo", "echo:hi", false},
        {"plugin/tide.so", "Echo", "echo:hi", false},
        {"echo.so", "Repeat", "echo:hi", false},
        {"echo.dll", "Missing", "", false},
        {"echo.so", "Delete", "", false},
        {"echo.so", "Release", "", false},
        {"echo.so", "Forget", "", false},
        {"echo.so", "Drop", "", false},
        {"bundled.so", "Echo", "", false},
        {"/lib/x86_64-linux-gnu/libc.so.6", "getenv", "", false},
        {"packed.so", "Echo", "", true},
        {"plugin/packed.so", "Echo", "", true},
        {"plugin/tide", "Echo", "", true},
        // Found only along the library search path, never in the game directory.
        {"libc.so.6", "getenv", "", true},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        script += std::string("[callnative module=\"") + cases[i].module + "\" method=" + cases[i].method +
            " param=hi result=r" + std::to_string(i) + "]\n";
    }
    script += "[var name=after data=1]\n";
    Write("main.iet", script);
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("r3", "old");
    Frame(2000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string what = std::string(c.module) + " " + c.method;
        ASSERT_NE(nullptr, m_engine->GetVariables()->Find("r" + std::to_string(i))) << what;
        EXPECT_EQ(c.result, m_engine->GetVariables()->GetText("r" + std::to_string(i))) << what;
        const std::string line = "main.iet(" + std::to_string(i + 1) + "): [callnative module=\"" + c.module +
            "\"] 指定されたファイルは見つかりません。";
        EXPECT_EQ(c.missing ? 1u : 0u, LogLinesWith(line).size()) << what << "\n" << LogText();
    }
    EXPECT_EQ("1", m_engine->GetVariables()->GetText("after"));
}

// A script that loops without ever waiting must not hold the window for good: after a second
// of running on the engine's clock the frame ends (the window draws and reads its messages) and
// the script goes on in the next frame. A script that reaches its wait sooner runs as before.
TEST_F(EngineTest, AScriptThatNeverWaitsEndsItsFrameAfterASecond)
{
    struct Case {
        const char* what;
        std::string script;
        uint32_t ticksInFirstFrame;
        CVordane::STATUS status;
    };
    std::string shortScript;
    for (int i = 0; i < 99; ++i) {
        shortScript += "[tick]\n";
    }
    const Case cases[] = {
        {"endless loop", "*loop\n[tick]\n[jump label=loop]\n", 100, CVordane::STATUS_RUN},
        {"99 ticks, then a wait", shortScript + "[stop]\n", 99, CVordane::STATUS_STOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.reset();
        Write("main.iet", c.script);
        MakeEngine();
        uint32_t ticks = 0;
        // Each tick is 10 ms of work on the engine's clock.
        platform::VirtualClock& clock = *m_clock;
        EngineTestAccess::Tags(*m_engine)["tick"] = [&ticks, &clock](CScriptBlock&, bool) {
            ++ticks;
            clock.Advance(10);
        };
        ASSERT_FALSE(m_engine->Boot());
        m_engine->SetDebugMode(0);  // no trace of a thousand blocks
        Frame(m_clock->Now());
        EXPECT_EQ(c.ticksInFirstFrame, ticks);
        EXPECT_EQ(c.status, m_engine->GetStatus());
        Frame(m_clock->Now());
        EXPECT_EQ(c.status == CVordane::STATUS_RUN ? 2 * c.ticksInFirstFrame : c.ticksInFirstFrame, ticks)
            << "the next frame goes on where the last one ended";
    }
}

// Calls nest as deep as an honest game takes them: a recursive macro or [call] some hundreds deep
// comes all the way back. One that calls itself for ever, and two event handlers that start each
// other before they return, stop at the bound: the call past it is logged with the file and line
// of its block and skipped, every open call returns, and the game goes on to its end. Past the
// bound a call that a [jump] left gives way to the new one, once logged with the place of the
// call that pushed it out: a menu that jumps back calls on, and a recursion that jumps in its body
// loses its first calls.
TEST_F(EngineTest, CallsNestHundredsDeepAndStopAtTheBoundWithAMessage)
{
    const std::string kTooDeep = "呼び出しの入れ子が1000段を超えるため、無視します。";
    const std::string kGivesWay =
        "呼び出しの入れ子が1000段を超えるため、[jump]で抜けた一番古い呼び出しには戻れなくなります。";
    const std::string macros = "*down\n"
                               "[if estimate=\"$n>0\"]\n"
                               "[down n=\"$n-1\"]\n"
                               "[/if]\n"
                               "[var name=t.back data=\"$t.back+1\"]\n"
                               "[return]\n"
                               "*self\n"
                               "[self]\n"
                               "[var name=t.back data=\"$t.back+1\"]\n"
                               "[return]\n"
                               "*bounce\n"
                               "[var name=t.left data=\"$t.left-1\"]\n"
                               "[if estimate=\"$t.left>0\"]\n"
                               "[exec command=skip]\n"
                               "[/if]\n"
                               "[var name=t.back data=\"$t.back+1\"]\n"
                               "[return]\n"
                               "*leave\n"
                               "[jump file=main.iet label=loop]\n";
    // A loop that leaves a call by [jump] 5000 times (a menu that jumps back), then calls, runs
    // a macro and returns.
    const auto leftByJump = [](const std::string& leave) {
        return "*loop\n[if estimate=\"$t.n>=5000\"]\n[jump label=done]\n[/if]\n[var name=t.n data=\"$t.n+1\"]\n" +
               leave + "*done\n[down n=3]\n[call label=sub]\n[exit]\n*sub\n[var name=t.back data=\"$t.back+1\"]\n[return]\n";
    };
    const struct {
        const char* what;
        std::string script;
        int back;                         // returns that ran
        std::vector<std::string> refused; // where each call past the bound stood
        const char* gaveWay;              // where the call stood that a left call gave way to; null: none
    } cases[] = {
        {"a macro 500 deep", "[down n=500]\n[exit]\n", 501, {}, nullptr},
        {"a call 999 deep",
         "[call label=rec]\n[exit]\n*rec\n[var name=t.d data=\"$t.d+1\"]\n[if estimate=\"$t.d<999\"]\n"
         "[call label=rec]\n[/if]\n[var name=t.back data=\"$t.back+1\"]\n[return]\n",
         999,
         {},
         nullptr},
        {"handlers that start each other 400 times",
         "[skip unread=1]\n[setoncommandskipin handler=bounce]\n[setoncommandskipout handler=bounce]\n"
         "[var name=t.left data=400]\n[exec command=skip]\n[exit]\n",
         400,
         {},
         nullptr},
        {"a [call] left by a [jump] 5000 times",
         leftByJump("[call label=menu]\n*menu\n[jump label=loop]\n"),
         5,
         {},
         "main.iet(6): [call] "},
        {"a macro left by a [jump] 5000 times", leftByJump("[leave]\n"), 5, {}, "main.iet(6): [leave] "},
        {"an event's call left by a [jump] 2500 times",
         "[skip unread=1]\n[setoncommandskipin label=menu call=1]\n" +
             leftByJump("[exec command=skip]\n*menu\n[jump label=loop]\n"),
         5,
         {},
         "main.iet(2): [setoncommandskipin] "},
        // Without its count it would run for ever, each new call taking the place of the oldest.
        {"a recursion that jumps in its body",
         "[call label=r]\n[exit]\n*r\n[var name=t.d data=\"$t.d+1\"]\n[if estimate=\"$t.d>=3000\"]\n[exit]\n[/if]\n"
         "[jump label=r2]\n*r2\n[call label=r]\n[return]\n",
         0,
         {},
         "main.iet(10): [call] "},
        // Its first 200 calls are gone: the 1001st [return] finds no call open and ends the game.
        {"a recursion 1200 deep that jumps in its body, then unwinds",
         "[call label=rec]\n[var name=t.back data=-1]\n[exit]\n*rec\n[var name=t.d data=\"$t.d+1\"]\n"
         "[jump label=body]\n*body\n[if estimate=\"$t.d<1200\"]\n[call label=rec]\n[/if]\n"
         "[var name=t.back data=\"$t.back+1\"]\n[return]\n",
         1001,
         {},
         "main.iet(9): [call] "},
        {"the game's Lua queueing 2000 calls",
         "[lua]\nfunction queue(lua) for i = 1, 2000 do lua:enqueueTag({\"call\", label = \"sub\"}) end end\n[/lua]\n"
         "[calllua function=queue]\n[exit]\n*sub\n[var name=t.back data=\"$t.back+1\"]\n[return]\n",
         2000,
         {},
         nullptr},
        {"a macro that calls itself", "[self]\n[exit]\n", 1000, {"macro.iet(8): [self] "}, nullptr},
        {"a call that calls itself",
         "[call label=rec]\n[exit]\n*rec\n[call label=rec]\n[var name=t.back data=\"$t.back+1\"]\n[return]\n",
         1000,
         {"main.iet(4): [call] "},
         nullptr},
        {"handlers that start each other",
         "[setoncommandskipin handler=exec command=skip]\n[setoncommandskipout handler=exec command=skip]\n"
         "[exec command=skip]\n[exit]\n",
         // The unread [exit] ends the skip that the first round left on, which starts the second.
         0,
         {"main.iet(1): [setoncommandskipin] ", "main.iet(2): [setoncommandskipout] "},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.reset();
        m_log.clear();
        // What the rows before read: an unread block ends the skip.
        std::filesystem::remove(m_saveDirectory + "/saveg.dat");
        Write("main.iet", c.script);
        Write("macro.iet", macros);
        ASSERT_FALSE(Boot());
        m_engine->SetDebugLevel(1);
        RunFrames(100);
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_EXIT);
        EXPECT_EQ(m_engine->GetVariables()->GetInt("t.back"), c.back);
        const std::vector<std::string> refusals = LogLinesWith(kTooDeep);
        ASSERT_EQ(refusals.size(), c.refused.size()) << LogText();
        for (size_t i = 0; i < refusals.size(); ++i) {
            EXPECT_NE(refusals[i].find(c.refused[i] + kTooDeep), std::string::npos) << refusals[i];
        }
        const std::vector<std::string> gaveWay = LogLinesWith(kGivesWay);
        if (c.gaveWay == nullptr) {
            EXPECT_EQ(gaveWay.size(), 0u) << LogText();
        } else {
            ASSERT_EQ(gaveWay.size(), 1u) << "once in a run, however often" << LogText().substr(0, 4000);
            EXPECT_NE(gaveWay[0].find(c.gaveWay + kGivesWay), std::string::npos) << gaveWay[0];
        }
        EXPECT_EQ(LogLinesWith("未知のタグ").size(), 0u) << LogText();
    }
}

// Calls that a jump left, brought back by a slot, give way to the calls the game makes after the
// load, as they did before it was saved. The log told of it when it first happened, and only then.
TEST_F(EngineTest, CallsLeftByAJumpGiveWayAfterALoadToo)
{
    Write("main.iet", "*loop\n[if estimate=\"$t.n>=1500\"]\n[jump label=done]\n[/if]\n[var name=t.n data=\"$t.n+1\"]\n"
                      "[call label=menu]\n*menu\n[jump label=loop]\n*done\n[stop]\n"
                      "*sub\n[var name=t.back data=\"$t.back+1\"]\n[return]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_EQ(m_engine->GetCallStack().size(), CVordane::kMaxCallDepth);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", false));
    Tag("reset", {});
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
    EXPECT_EQ(m_engine->GetCallStack().size(), CVordane::kMaxCallDepth);
    Tag("call", {{"label", "sub"}});
    Frame();
    EXPECT_EQ(m_engine->GetVariables()->GetInt("t.back"), 1);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_TRUE(LogLinesWith("無視します").empty()) << LogText();
    const std::vector<std::string> gaveWay = LogLinesWith("呼び出しの入れ子");
    ASSERT_EQ(gaveWay.size(), 1u) << LogText();
    EXPECT_NE(
        gaveWay[0].find("main.iet(6): [call] 呼び出しの入れ子が1000段を超えるため、[jump]で抜けた一番古い呼び出し"),
        std::string::npos)
        << gaveWay[0];
}

// A slot may hold a queue as long as a save file takes, of calls, calls to nowhere and tags the game
// does not know. Each block runs once, in the order of the queue, every call with the rest of the
// queue waiting for its return; a call that finds no label leaves the queue as it was; then the
// script goes on.
TEST_F(EngineTest, ALongQueueOfASlotRunsEachBlockInOrder)
{
    // a and b leave a trace of the order they ran in.
    Write("main.iet",
          "[var name=t.after data=1]\n[stop]\n"
          "*a\n[var name=t.x data=\"$(t.x*3+1)%1000003\"]\n[return]\n"
          "*b\n[var name=t.x data=\"$(t.x*3+2)%1000003\"]\n[return]\n");
    Write("macro.iet", "*other\n[return]\n");
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    constexpr int kBlocks = 20000;
    CVordane::CCaret& caret = m_engine->GetCaret();
    int64_t x = 0;
    int unknown = 0;
    int nowhere = 0;
    for (int i = 0; i < kBlocks; ++i) {
        CScriptBlock block;
        switch (i % 5) {
        case 0:
        case 3:
            block = CScriptBlock("call", "label", "a", i + 1);
            x = (x * 3 + 1) % 1000003;
            break;
        case 1:
            block = CScriptBlock("call", "label", "b", i + 1);
            x = (x * 3 + 2) % 1000003;
            break;
        case 2:
            block = CScriptBlock("zz", i + 1);
            ++unknown;
            break;
        default:
            block = CScriptBlock("call", "label", "nowhere", i + 1);
            ++nowhere;
            break;
        }
        caret.m_queue.push_back(block);
    }
    ASSERT_FALSE(m_engine->GetSaveData()->Save("long.dat", false));
    m_engine.reset();
    ASSERT_FALSE(Boot());
    m_engine->SetDebugLevel(1);
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("long.dat"));
    ASSERT_EQ(m_engine->GetCaret().m_queue.size(), static_cast<size_t>(kBlocks));
    RunFrames(10);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    EXPECT_TRUE(m_engine->GetCaret().m_queue.empty());
    EXPECT_TRUE(m_engine->GetCallStack().empty());
    EXPECT_EQ(m_engine->GetVariables()->GetInt("t.x"), x) << "each call ran once, in the order of the queue";
    EXPECT_EQ(m_engine->GetVariables()->GetInt("t.after"), 1) << "and then the script";
    // The blocks that did not call are logged in the order of the queue, by the slot and their lines.
    const std::vector<std::string> unknownLines = LogLinesWith("[zz] 未知のタグ");
    const std::vector<std::string> nowhereLines = LogLinesWith("label=\"nowhere\"] 指定された場所は見つかりません。");
    ASSERT_EQ(unknownLines.size(), static_cast<size_t>(unknown));
    ASSERT_EQ(nowhereLines.size(), static_cast<size_t>(nowhere));
    for (int i = 0; i < unknown; ++i) {
        EXPECT_NE(unknownLines[i].find("long.dat(" + std::to_string(5 * i + 3) + "): [zz] "), std::string::npos)
            << unknownLines[i];
    }
    for (int i = 0; i < nowhere; ++i) {
        EXPECT_NE(nowhereLines[i].find("long.dat(" + std::to_string(5 * i + 5) + "): [call "), std::string::npos)
            << nowhereLines[i];
    }
}

// A run of the interpreter looks for a missing macro file once, however many unknown tags it meets;
// a macro file that the game writes with [file], or that appears before the next frame, is found.
TEST_F(EngineTest, AMacroFileThatAppearsIsFound)
{
    const std::string macros = "*greet\n[var name=t.g data=\"$t.g+1\"]\n[return]\n";
    const struct {
        const char* what;
        std::string script;
        bool writeBetweenFrames;
    } cases[] = {
        {"written by [file]", "[greet]\n[greet]\n[file command=copy src=m.txt dst=macro.iet]\n[greet]\n[stop]\n",
         false},
        {"there in the next frame", "[greet]\n[greet]\n[wait time=100]\n[greet]\n[stop]\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.reset();
        m_log.clear();
        std::filesystem::remove(m_directory + "/macro.iet");
        Write("m.txt", macros);
        Write("main.iet", c.script);
        ASSERT_FALSE(Boot());
        m_engine->SetDebugLevel(1);
        Frame();
        if (c.writeBetweenFrames) {
            Write("macro.iet", macros);
        }
        RunFrames(20);
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
        EXPECT_EQ(m_engine->GetVariables()->GetInt("t.g"), 1);
        EXPECT_EQ(LogLinesWith("[greet] 未知のタグ").size(), 2u) << LogText();
    }
}

TEST_F(EngineTest, TagTableHoldsEveryNameOfTheEngine)
{
    MakeEngine();
    const CVordane::TagTable& table = m_engine->GetTagTable();
    EXPECT_EQ(141u, table.size());
    for (const char* name : {"\vgoto", "tag", "reset", "uidel", "@", "/font", "linkenable", "/chgmsg", "exec", "animedel",
                             "setonclick", "delonsoundfinish", "savess", "sfadein", "sestop", "/voice", "vibrate",
                             "elseif", "loop", "httppost", "macroadd", "macrodel"}) {
        EXPECT_EQ(1u, table.count(name)) << name;
    }
    EXPECT_EQ(0u, table.count("else")) << "compiled away by the parser";
}

} // namespace vordane::test
