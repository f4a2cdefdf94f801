// A script is the file a name reaches, not the name: every spelling the engine accepts ("sub",
// "./sub.iet", "d1/../sub.iet", letter case the file system does not hold) leads to the one script
// stored, parsed once and its [lua] blocks run once. A slot that names one file in many ways, in its
// queue, its macro files or its position, costs one parse, as the game's own spellings do.
#include "tests/engine/SharedSlot.h"

#include <cstddef>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "tests/support/PackWriter.h"

namespace vordane::test {

namespace {

// A script that counts its loads (loads[mark] in the game's Lua state, which outlives every load,
// one more each time its [lua] runs) and the calls of its label "m" (the variable t.<mark>).
std::string Counting(const std::string& mark)
{
    return "[lua]\nloads = loads or {}\nloads['" + mark + "'] = (loads['" + mark + "'] or 0) + 1\n[/lua]\n" +
        "[stop]\n*m\n" + "[var name=t." + mark + " data=$t." + mark + "+1]\n[return]\n";
}

class ScriptSpellingTest : public SharedSlotTest {
protected:
    void SetUp() override
    {
        SharedSlotTest::SetUp();
        Write("sub.iet", Counting("sub"));
        Write("dir/inner.iet", Counting("inner"));
        Write("data.pfs", BuildPack(PackFormat::Pf1, {{"x.iet", Counting("packed")}}));
        Write("macro.iet", Counting("macro") + "*greet\n[var name=t.greeted data=$t.greeted+1]\n[return]\n");
    }

    // How many times the script's [lua] blocks ran in this run of the game: the count comes back as
    // the message of the chunk's error, the one text a chunk gives the engine.
    std::size_t Loads(const std::string& mark) const
    {
        if (!m_engine->LuaDoString("error(tostring(loads and loads['" + mark + "'] or 0), 0)")) {
            return 0;
        }
        return std::stoul(m_engine->GetLuaError());
    }
    int32_t Count(const std::string& mark) const { return m_engine->GetVariables()->GetInt("t." + mark); }
    // The stored scripts whose blocks count with the mark.
    std::size_t Stored(const std::string& mark) const
    {
        std::size_t stored = 0;
        for (const auto& script : m_engine->GetScripts()) {
            for (const CScriptBlock* block : script.second) {
                if (block->GetTagName() == "var" && block->GetParams().at("name") == "t." + mark) {
                    ++stored;
                    break;
                }
            }
        }
        return stored;
    }
};

} // namespace

// The game's own calls by every spelling of a file, loose in the folder, in a folder below and in a
// pack: each call runs its label, and the file is parsed and its Lua run once.
TEST_F(ScriptSpellingTest, EverySpellingOfTheGamesScriptReachesOneParse)
{
    struct File {
        const char* mark;
        std::vector<std::string> spellings;
    };
    const File files[] = {
        {"sub",
         {"sub", "sub.iet", "./sub.iet", "./sub", "d1/../sub.iet", "SUB.IET", "Sub", ".//sub.iet", m_directory + "/sub.iet",
          "sub/../sub.iet"}},
        {"inner", {"dir/inner.iet", "dir/inner", "dir/./inner.iet", "dir/../dir/inner.iet", "DIR/Inner.iet"}},
        {"packed", {"data/x.iet", "data/x", "./data/x.iet", "data/../data/x.iet", m_directory + "/data/x.iet"}},
    };
    for (const File& file : files) {
        std::string main;
        for (const std::string& spelling : file.spellings) {
            main += "[call file=\"" + spelling + "\" label=m]\n";
        }
        Write("main.iet", main + "[stop]\n");
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << file.mark << "\n" << LogText();
        EXPECT_EQ(static_cast<int32_t>(file.spellings.size()), Count(file.mark)) << file.mark << "\n" << LogText();
        EXPECT_EQ(1u, Stored(file.mark)) << file.mark;
        EXPECT_EQ(1u, Loads(file.mark)) << file.mark;
        EXPECT_TRUE(LogLinesWith("指定された場所は見つかりません").empty()) << file.mark << "\n" << LogText();
    }
}

// A slot names the game's script in a thousand ways: in its queue of calls, its macro files and its
// position. The script is parsed once whatever the slot holds, and the slot runs as the game's own
// spellings do.
TEST_F(ScriptSpellingTest, ASlotsManySpellingsOfOneScriptCostOneParse)
{
    const auto spelling = [](std::size_t n, const char* file) { return "d" + std::to_string(n) + "/../" + file; };
    struct Way {
        const char* what;
        std::function<void(CVordane&)> craft;
        // The script the spellings name, and the calls of its label that follow.
        const char* mark;
        int32_t calls;
    };
    const Way ways[] = {
        {"queued calls",
         [&](CVordane& e) {
             for (std::size_t n = 0; n < 1000; ++n) {
                 const char* file = n % 3 == 0 ? "sub.iet" : n % 3 == 1 ? "SUB.IET" : "./Sub";
                 e.GetCaret().m_queue.push_back(Block("call", {{"file", spelling(n, file)}, {"label", "m"}}));
             }
         },
         "sub", 1000},
        {"macro files",
         [&](CVordane& e) {
             for (std::size_t n = 1; n < CVordane::kMaxMacroFiles; ++n) {
                 e.GetMacroFiles().push_back(spelling(n, "macro.iet"));
             }
             for (int i = 0; i < 5; ++i) {
                 e.GetCaret().m_queue.push_back(Block("m"));
             }
         },
         "macro", 5},
        {"the position",
         [](CVordane& e) {
             e.GetCaret().m_file = "d1/../SUB.IET";
             e.GetCaret().m_index = 1;
             e.GetCaret().m_queue.push_back(Block("call", {{"file", "./sub"}, {"label", "m"}}));
         },
         "sub", 1},
    };
    for (const Way& way : ways) {
        // The game loads sub.iet itself before the slot names it again.
        Write("main.iet", "[call file=sub.iet label=m]\n[stop]\n[stop]\n");
        ASSERT_FALSE(Share(way.craft)) << way.what << "\n" << LogText();
        RunLoaded();
        EXPECT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus()) << way.what << "\n" << LogText();
        EXPECT_EQ(way.calls, Count(way.mark)) << way.what << "\n" << LogText();
        EXPECT_EQ(1u, Stored(way.mark)) << way.what;
        // Once in the run that loaded the slot, whatever the slot's spellings.
        EXPECT_EQ(1u, Loads(way.mark)) << way.what;
    }
}

} // namespace vordane::test
