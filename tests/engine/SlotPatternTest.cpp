// No pattern ends the engine. The game keeps its search box's last query in a variable and runs
// [calllua function=find pat=$f.query] over its text. A stranger's slot that resumes at that line
// with 200,000 "a?" as the query, or the player who types the same, ended the engine (SIGSEGV: Lua's
// own matcher recursed once per item until the C stack overflowed). Now the call fails with "pattern
// too complex", one line in the log, and the game goes on; the game's own pcall catches it; a
// stranger's own block with the query stops at the work bound as before. Beside each, the honest
// query finds what it finds.
#include "tests/engine/SharedSlot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::test {

namespace {

const uint64_t kMiB = 1024 * 1024;
const char* const kOverWork =
    "セーブデータからの処理が上限（一度に 64 MiB、毎秒 64 MiB 分）を超えるため、超えた分は行いません。";

// The game's text holds a long cry of "a"s, where each "a?" of a query matches and nests. find()
// notes where the query is found; careful() does the same under a pcall, and notes the error.
const char* const kMain = "[lua]\n"
                          "text = string.rep('a', 250000) .. 'h! cried the harbour master.'\n"
                          "function note(lua, value) lua:tag({'var', name = 't.found', data = tostring(value)}) end\n"
                          "function find(lua, t) note(lua, string.find(text, t.pat)) end\n"
                          "function careful(lua, t)\n"
                          "  local ok, at = pcall(string.find, text, t.pat)\n"
                          "  if ok then note(lua, at) else note(lua, 'error: ' .. at) end\n"
                          "end\n"
                          "[/lua]\n"
                          "[stop]\n"
                          "[jump label=rest]\n"
                          "*search\n"
                          "[calllua function=find pat=$f.query]\n"
                          "[calllua function=careful pat=$f.query]\n"
                          "[var name=t.after data=1]\n"
                          "*rest\n"
                          "[stop]\n";

// The search box's line in main.iet.
const int kSearchLine = 13;

std::string Times(const std::string& piece, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += piece;
    }
    return text;
}

class SlotPatternTest : public SharedSlotTest {
protected:
    void SetUp() override
    {
        SharedSlotTest::SetUp();
        Write("main.iet", kMain);
        CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 1);
    }

    // The slot as craft makes it, loaded by a new run of the game under a bound of 16 MiB; the
    // game then runs on to its next [stop].
    void ShareAndRun(const std::function<void(CVordane&)>& craft)
    {
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        craft(*m_engine);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        std::filesystem::remove(m_saveDirectory + "/shared.seal");
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        m_engine->GetSaveBudget().SetBound(16 * kMiB);
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("shared"));
        ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
        Run();
    }
    void Run()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(m_now + 16);
        Frame(m_now + 3000);
    }
    // Puts the caret on the search box's line, as a slot resumes there.
    static void AtSearch(CVordane& engine)
    {
        engine.GetCaret().m_index = engine.GetLabels().at("main.iet").at("search");
    }

    std::string Text(const char* name) const { return m_engine->GetVariables()->GetText(name); }
    bool WentOn() const { return m_engine->GetStatus() == CVordane::STATUS_STOP && Text("t.after") == "1"; }
};

} // namespace

TEST_F(SlotPatternTest, NoQueryEndsTheEngineInAStrangersSlotOrThePlayersOwnPlay)
{
    struct Query {
        const char* what;
        std::string query;
        // What find() notes: the place found, or nothing when the call failed.
        const char* found;
        // What careful() notes.
        const char* carefully;
    };
    const Query queries[] = {
        {"200,000 'a?'", Times("a?", 200000), "", "error: pattern too complex"},
        {"200,000 '%s*'", Times("%s*", 200000), "", "error: pattern too complex"},
        {"'harbour'", "harbour", "250014", "250014"},
        {"'a?h!'", "a?h!", "250000", "250000"},
        {"'%f[%a]harbour'", "%f[%a]harbour", "250014", "250014"},
    };
    const std::string failed =
        "main.iet(" + std::to_string(kSearchLine) + "): [Lua] " + "[string \"...\"]:4: pattern too complex";
    for (const Query& q : queries) {
        const bool fails = std::string(q.found).empty();
        const std::vector<std::string> lines = fails ? std::vector<std::string>{failed} : std::vector<std::string>{};

        // A stranger's slot resumes at the line with its query kept.
        {
            SCOPED_TRACE(std::string(q.what) + ", a stranger's slot");
            ShareAndRun([&](CVordane& e) {
                e.GetVariables()->SetText("f.query", q.query);
                AtSearch(e);
            });
            EXPECT_EQ(q.carefully, Text("t.found"));
            EXPECT_EQ(lines, LogLinesWith("[Lua]")) << LogText();
            EXPECT_TRUE(WentOn()) << LogText();
        }
        // The player types it in the game's own play.
        {
            SCOPED_TRACE(std::string(q.what) + ", typed by the player");
            m_engine.reset();
            ASSERT_FALSE(Boot());
            Frame(2000);
            m_log.clear();
            m_engine->GetVariables()->SetText("f.query", q.query);
            AtSearch(*m_engine);
            Run();
            EXPECT_EQ(q.carefully, Text("t.found"));
            EXPECT_EQ(lines, LogLinesWith("[Lua]")) << LogText();
            EXPECT_TRUE(WentOn()) << LogText();
            // find() alone, which notes before careful() would.
            m_log.clear();
            Tag("calllua", {{"function", "find"}, {"pat", q.query}});
            EXPECT_EQ(fails ? std::string(q.carefully) : q.found, Text("t.found"));
            EXPECT_EQ(fails ? 1u : 0u, LogLinesWith("pattern too complex").size()) << LogText();
        }
        // A stranger's own block with the query: stopped at the work bound, as before.
        {
            SCOPED_TRACE(std::string(q.what) + ", a stranger's block");
            ShareAndRun([&](CVordane& e) {
                e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "careful"}, {"pat", q.query}}));
            });
            if (fails) {
                EXPECT_EQ(std::vector<std::string>{std::string("shared(7): [Lua] ") + kOverWork}, LogLinesWith("[Lua]"))
                    << LogText();
                EXPECT_EQ("", Text("t.found"));
            } else {
                EXPECT_TRUE(LogLinesWith("[Lua]").empty()) << LogText();
                EXPECT_EQ(q.carefully, Text("t.found"));
            }
            EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
        }
    }
}

} // namespace vordane::test
