// The macro files: [macroadd] and [macrodel] of the game's own work as ever (the newest file is
// searched first), without a bound; a stranger's slot brings a list within one or is refused with
// that bound's line, and whatever it queues cannot grow the list past it. A macro file the game's
// code writes is found by the very next line.
#include "tests/engine/SharedSlot.h"

#include <cstddef>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"

namespace vordane::test {

namespace {

const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません";
const char* const kPastBound = "マクロファイルは64個までのため、それより多いセーブデータは読み込めません file:shared";
const char* const kListFull = "マクロファイルは64個までのため、追加しません。 file:";
const char* const kUnknown = "未知のタグ、または未定義のマクロです。";

// The name the list of the slot that CutMacroFiles patches holds alone.
const char* const kCutName = "cut-short.iet";

// The list's count, stored in front of its one name's length, made far larger than the file holds.
void CutMacroFiles(std::string& file)
{
    const std::size_t name = file.find(kCutName);
    ASSERT_NE(std::string::npos, name);
    ASSERT_GE(name, 8u);
    file.replace(name - 8, 4, std::string("\x00\x00\x00\x10", 4));
}

// A macro file whose macro "who" tells the file (t.who) and counts its calls (t.calls).
std::string Who(const std::string& name)
{
    return "*who\n[var name=t.who data=" + name + "]\n[var name=t.calls data=$t.calls+1]\n[return]\n";
}

class MacroFilesTest : public SharedSlotTest {
protected:
    void SetUp() override
    {
        SharedSlotTest::SetUp();
        Write("macro.iet", Who("macro") + "*greet\n[var name=t.greeted data=1]\n[return]\n");
        Write("first.iet", Who("first"));
        Write("second.iet", Who("second"));
    }

    std::string Text(const char* name) const { return m_engine->GetVariables()->GetText(name); }

    // The game runs its main.iet to its first [stop].
    void Run(const std::string& main)
    {
        Write("main.iet", main);
        m_engine.reset();
        m_log.clear();
        ASSERT_FALSE(Boot());
        Frame(2000);
    }
};

} // namespace

// The game's own [macroadd] and [macrodel], each step followed by [who]: the newest file is searched
// first, spellings of one file are two entries that reach one script, a removed file is no longer
// searched, and "macro.iet" can go too.
TEST_F(MacroFilesTest, TheGamesOwnMacroFilesAreSearchedNewestFirst)
{
    struct Step {
        const char* tag;
        const char* file;
        // Who answers [who] then ("" when nobody does), and the list.
        const char* who;
        std::vector<std::string> files;
    };
    const Step steps[] = {
        {"macroadd", "first", "first", {"macro.iet", "first"}},
        {"macroadd", "second.iet", "second", {"macro.iet", "first", "second.iet"}},
        {"macroadd", "./first.iet", "first", {"macro.iet", "first", "second.iet", "./first.iet"}},
        {"macroadd", "first", "first", {"macro.iet", "first", "second.iet", "./first.iet"}},
        {"macrodel", "./first.iet", "second", {"macro.iet", "first", "second.iet"}},
        {"macrodel", "second.iet", "first", {"macro.iet", "first"}},
        {"macrodel", "first", "macro", {"macro.iet"}},
        {"macrodel", "macro.iet", "", {}},
        {"macroadd", "gone.iet", "", {"gone.iet"}},
        {"macroadd", "second", "second", {"gone.iet", "second"}},
    };
    std::string main;
    for (const Step& step : steps) {
        main += std::string("[") + step.tag + " file=\"" + step.file + "\"]\n[var name=t.who data=\"\"]\n[who]\n[stop]\n";
    }
    Run(main);
    for (const Step& step : steps) {
        const std::string what = std::string(step.tag) + " " + step.file;
        EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << what << "\n" << LogText();
        EXPECT_EQ(step.who, Text("t.who")) << what << "\n" << LogText();
        EXPECT_EQ(step.files, m_engine->GetMacroFiles()) << what;
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
    }
    // Each script was parsed once, however many entries named it.
    EXPECT_EQ(1u, m_engine->GetScripts().count("first.iet"));
    EXPECT_EQ(0u, m_engine->GetScripts().count("./first.iet"));
    EXPECT_EQ(2u, LogLinesWith(kUnknown).size()) << LogText();
}

// The game's own list has no bound: all its files are added and searched, newest first.
TEST_F(MacroFilesTest, TheGamesOwnMacroaddHasNoBound)
{
    std::string main;
    for (std::size_t n = 1; n < CVordane::kMaxMacroFiles + 6; ++n) {
        main += "[macroadd file=m" + std::to_string(n) + ".iet]\n";
    }
    main += "[macroadd file=m1.iet]\n[macroadd file=first]\n[macrodel file=m5.iet]\n[macroadd file=first]\n[who]\n[stop]\n";
    Run(main);
    const std::vector<std::string>& files = m_engine->GetMacroFiles();
    ASSERT_EQ(CVordane::kMaxMacroFiles + 6, files.size());
    EXPECT_EQ("first", files.back());
    EXPECT_EQ("first", Text("t.who")) << LogText();
    EXPECT_TRUE(LogLinesWith(kListFull).empty()) << LogText();
}

// A slot's list within the bound loads and is searched as the game's own; one longer than the
// engine ever holds is refused with the bound's own line before any of it is built, whatever its
// names, and a list cut short is damaged. A slot
// that queues [macroadd]s stops at the bound, each refusal logged with its place, and goes on.
TEST_F(MacroFilesTest, ASlotsMacroFilesStayWithinTheBound)
{
    const auto names = [](std::size_t count, const std::string& file) {
        std::vector<std::string> list(1, "macro.iet");
        for (std::size_t n = 1; n < count; ++n) {
            list.push_back(file.empty() ? "missing" + std::to_string(n) + ".iet" : "d" + std::to_string(n) + "/../" + file);
        }
        return list;
    };
    struct Case {
        const char* what;
        std::vector<std::string> files;
        // The line the refused load logs; none when it loads.
        const char* refused;
        // Who answers the slot's [who].
        const char* who;
    };
    const Case cases[] = {
        {"the game's own list", {"macro.iet", "first", "second.iet"}, nullptr, "second"},
        {"missing names up to the bound", names(CVordane::kMaxMacroFiles, ""), nullptr, "macro"},
        {"spellings up to the bound", names(CVordane::kMaxMacroFiles, "first.iet"), nullptr, "first"},
        {"missing names past the bound", names(CVordane::kMaxMacroFiles + 1, ""), kPastBound, ""},
        {"spellings past the bound", names(CVordane::kMaxMacroFiles + 1, "first.iet"), kPastBound, ""},
        {"a great many names", names(200000, ""), kPastBound, ""},
        // The field's count says more names than its bytes hold.
        {"a list cut short", {kCutName}, kDamaged, ""},
    };
    for (const Case& c : cases) {
        const bool failed = Share(
            [&c](CVordane& e) {
                e.GetMacroFiles() = c.files;
                e.GetCaret().m_queue.push_back(Block("who"));
            },
            c.refused == kDamaged ? CutMacroFiles : nullptr);
        EXPECT_EQ(c.refused != nullptr, failed) << c.what;
        if (c.refused != nullptr) {
            // One line tells why, and only it.
            const std::vector<std::string> refusals = LogLinesWith("読み込めません");
            ASSERT_EQ(1u, refusals.size()) << c.what << "\n" << LogText();
            EXPECT_NE(std::string::npos, refusals.front().find(c.refused)) << c.what << "\n" << refusals.front();
            EXPECT_EQ(std::vector<std::string>{"macro.iet"}, m_engine->GetMacroFiles()) << c.what;
            continue;
        }
        EXPECT_EQ(c.files, m_engine->GetMacroFiles()) << c.what;
        RunLoaded();
        EXPECT_EQ(c.who, Text("t.who")) << c.what << "\n" << LogText();
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.calls")) << c.what;
    }

    // Queued [macroadd]s, the game's macro after them.
    ASSERT_FALSE(Share([](CVordane& e) {
        for (int n = 0; n < 1000; ++n) {
            e.GetCaret().m_queue.push_back(Block("macroadd", {{"file", "q" + std::to_string(n) + ".iet"}}));
        }
        e.GetCaret().m_queue.push_back(Block("greet"));
    }));
    RunLoaded();
    EXPECT_EQ(CVordane::kMaxMacroFiles, m_engine->GetMacroFiles().size());
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.greeted")) << LogText();
    const std::vector<std::string> refused = LogLinesWith(kListFull);
    EXPECT_EQ(1000u - (CVordane::kMaxMacroFiles - 1), refused.size());
    EXPECT_NE(std::string::npos, refused.front().find("shared(7): [macroadd] ")) << refused.front();
}

// A macro file's [lua] block that adds another macro file while the first macro call searches the
// list: the search goes on over the list as it now is, and finds the macro in the new file.
TEST_F(MacroFilesTest, AMacroFileThatAddsAnotherWhileItLoads)
{
    Write("macro.iet", "[lua]\nengine:tag({'macroadd', file = 'first'})\n[/lua]\n*greet\n[return]\n");
    Run("[lua]\nfunction keep(lua) engine = lua end\n[/lua]\n[calllua function=keep]\n[who]\n[who]\n[stop]\n");
    EXPECT_EQ("first", Text("t.who")) << LogText();
    EXPECT_EQ(2, m_engine->GetVariables()->GetInt("t.calls")) << LogText();
    EXPECT_EQ((std::vector<std::string>{"macro.iet", "first"}), m_engine->GetMacroFiles());
    EXPECT_TRUE(LogLinesWith(kUnknown).empty()) << LogText();
}

// The game's code writes a macro file that a macro call has just missed, and calls into it on the
// next line: its [calllua], the [lua] of a script it loads, [file]. A slot from elsewhere that has
// the game's Lua write it writes nothing in the game folder, and the macro stays unknown.
TEST_F(MacroFilesTest, AMacroFileTheGameWritesIsFoundByTheNextLine)
{
    const std::string write = "local f = io.open([[" + m_directory + "/made.iet]], 'w') f:write([[" + Who("made") + "]]) f:close()";
    Write("writer.iet", "[lua]\n" + write + "\n[/lua]\n[return]\n");
    Write("source.txt", Who("made"));
    const std::string lua = "[lua]\nfunction make() " + write + " end\n[/lua]\n[macrodel file=macro.iet]\n";
    struct Way {
        const char* what;
        const char* writes;
    };
    const Way ways[] = {
        {"[calllua]", "[calllua function=make]"},
        {"a script's [lua]", "[call file=writer.iet]"},
        {"[file]", "[file command=copy src=source.txt dst=made.iet]"},
    };
    for (const Way& way : ways) {
        std::filesystem::remove(m_game->PathOf("made.iet"));
        Run(lua + "[macroadd file=made.iet]\n[who]\n" + way.writes + "\n[who]\n[stop]\n");
        EXPECT_EQ("made", Text("t.who")) << way.what << "\n" << LogText();
        EXPECT_EQ(1u, LogLinesWith(kUnknown).size()) << way.what << "\n" << LogText();
    }

    std::filesystem::remove(m_game->PathOf("made.iet"));
    Write("main.iet", lua + "[macroadd file=made.iet]\n[stop]\n[stop]\n[who]\n[stop]\n");
    ASSERT_FALSE(Share([](CVordane& e) {
        e.GetCaret().m_queue.push_back(Block("who"));
        e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "make"}}));
        e.GetCaret().m_queue.push_back(Block("who"));
    }));
    RunLoaded();
    EXPECT_FALSE(Exists("made.iet"));
    EXPECT_EQ(1u, LogLinesWith("[Lua] 他所から来たスロットを遊ぶ間は").size()) << LogText();
    EXPECT_EQ(2u, LogLinesWith(kUnknown).size()) << LogText();
    // The game's own [who] of its next frame.
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame();
    EXPECT_EQ("", Text("t.who")) << LogText();
}

} // namespace vordane::test
