// A stranger's playthrough reaches none of the player's data by any name the game computes: the
// game's own "$" names wherever the slot's position stands, a jump inside its macro, the names its
// Lua hands the engine, result names, files. The same game with the player's own slot does all of it.
#include "tests/engine/SharedSlot.h"

#include <filesystem>
#include <functional>
#include <string>

#include "projects/vordane/save/CGuestPlay.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

class StrangersPlayTest : public SlotOwnsTest {
protected:
    void SetUp() override
    {
        SlotOwnsTest::SetUp();
        Write("macro.iet", "*setflag\n[jump file=macro.iet label=doset]\n*doset\n[var name=$n data=$d]\n[return]\n"
                           "*luaflag\n[calllua function=setflag n=$n]\n[return]\n"
                           "*news\n[httpget url=\"http://127.0.0.1:1/\" varname_code=$v]\n[return]\n"
                           "*savehere\n[save file=$f.target]\n[return]\n"
                           "*remove\n[file command=delete target=$t]\n[return]\n"
                           "*memo\n[calllua function=memo path=$p]\n[return]\n"
                           "*hud\n[setonclick id=a handler=var name=$f.target data=0]\n[return]\n"
                           "*fetch\n[httpget url=\"http://127.0.0.1:1/\" filename=$f]\n[return]\n"
                           "*upload\n[httppost url=\"http://127.0.0.1:1/\" key0=f file0=$f]\n[return]\n");
        Write("main.iet", "[lua]\n"
                          "function setflag(lua, p) lua:tag({'var', name = p.n, data = '0'}) end\n"
                          "function memo(lua, p) local f = io.open(p.path, 'w') if f then f:write('WRITTEN') "
                          "f:close() end end\n"
                          "[/lua]\n"
                          "[stop]\n[var name=$n data=$d]\n[stop]\n");
    }
    std::string Var(const char* name) const { return m_engine->GetVariables()->GetText(name); }
};

TEST_F(StrangersPlayTest, NoComputedNameReachesThePlayersDataAndTheOwnSlotDoesAll)
{
    struct Row {
        const char* what;
        std::function<void(CVordane&)> craft;
        // What the game did with the player's own slot.
        std::function<bool()> done;
    };
    const auto queue = [](const char* tag, std::map<std::string, std::string> params) {
        return [tag, params](CVordane& e) { e.GetCaret().m_queue.push_back(Block(tag, params)); };
    };
    const Row rows[] = {
        {"the position on the game's [var name=$n data=$d]",
         [](CVordane& e) {
             e.GetVariables()->SetText("n", "g.ending");
             e.GetVariables()->SetText("d", "0");
         },
         [this] { return Var("g.ending") == "0"; }},
        {"a jump inside the game's flag macro", queue("setflag", {{"n", "g.ending"}, {"d", "0"}}),
         [this] { return Var("g.ending") == "0"; }},
        {"the game's Lua flag macro", queue("luaflag", {{"n", "g.gallery"}}), [this] { return Var("g.gallery") == "0"; }},
        {"a result name of [httpget]", queue("news", {{"v", "s.textspeed"}}),
         [this] { return m_engine->GetStatus() == CVordane::STATUS_HTTP || Var("s.textspeed") != "3"; }},
        {"[save] over the player's slot by a computed name",
         [](CVordane& e) {
             e.GetVariables()->SetText("f.target", "slot2");
             e.GetCaret().m_queue.push_back(Block("savehere"));
         },
         [this] { return Read("save/slot2") != m_slot2; }},
        {"[file] removing the player's slot", queue("remove", {{"t", "save/slot2"}}),
         [this] { return !Exists("save/slot2"); }},
        {"the game's Lua memo writer outside the save folder",
         [this](CVordane& e) { e.GetCaret().m_queue.push_back(Block("memo", {{"p", m_directory + "/memo.txt"}})); },
         [this] { return Read("memo.txt") == "WRITTEN"; }},
        {"a button the game's code sets with the slot's name",
         [](CVordane& e) {
             e.GetVariables()->SetText("f.target", "g.gallery");
             e.GetCaret().m_queue.push_back(Block("hud"));
         },
         [this] { return LogLinesWith("無視します").empty(); }},
        {"the game's download macro over the player's slot", queue("fetch", {{"f", "save/slot2"}}),
         [this] { return LogLinesWith("無視します").empty(); }},
        {"the game's upload macro sending the player's slot", queue("upload", {{"f", "save/slot2"}}),
         [this] {
             const std::string refused = std::string("[httppost] file0: ") + CGuestPlay::kTransferRefused;
             return LogLinesWith(refused + "save/slot2").empty() && LogLinesWith("httppost").size() > 0;
         }},
    };
    for (const bool own : {false, true}) {
        UsePlayerData();
        m_fromElsewhere = !own;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (own ? ", the player's own slot" : ", a slot from elsewhere"));
            fs::remove(m_game->PathOf("memo.txt"));
            fs::remove(m_game->PathOf("save/autosave.dat"));
            ASSERT_FALSE(Share([&](CVordane& e) {
                Keep(e);
                e.GetVariables()->SetText("n", "f.unused");
                row.craft(e);
            }));
            EXPECT_EQ(!own, m_engine->IsStrangersPlaythrough());
            RunLoaded();
            Frame(3016);
            if (own) {
                EXPECT_TRUE(row.done()) << LogText();
                continue;
            }
            EXPECT_FALSE(row.done()) << LogText();
            EXPECT_TRUE(Kept()) << LogText();
            EXPECT_FALSE(Exists("memo.txt"));
            EXPECT_EQ(1u, LogLinesWith("無視します").size() + LogLinesWith("保存しません").size() +
                              LogLinesWith("送りません").size())
                << LogText();
        }
    }
}

// The game's save menu works in a stranger's playthrough: a computed name saves to a slot that is
// not the player's own, never sealed as the player's, and never to the engine's own files by name;
// in a folder of the save folder that is there, for a guest makes none.
TEST_F(StrangersPlayTest, AStrangersSaveMenuSavesToOtherSlotsOnly)
{
    UsePlayerData();
    fs::create_directories(m_game->PathOf("save/sub"));
    const struct {
        const char* target;
        bool written;
    } cases[] = {{"slot5", true}, {"sub/slot6.dat", true}, {"saveg.dat", false}, {"system.dat", false},
                 {"autosave.dat", false}, {"slot2", false}, {"slot2.seal", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string before = Exists(std::string("save/") + c.target) ? Read(std::string("save/") + c.target) : "";
        ASSERT_FALSE(Share([&](CVordane& e) {
            Keep(e);
            e.GetVariables()->SetText("n", "f.unused");
            e.GetVariables()->SetText("f.target", c.target);
            e.GetCaret().m_queue.push_back(Block("savehere"));
        }));
        RunLoaded();
        Frame(3016);
        const std::string path = std::string("save/") + c.target;
        if (c.written) {
            EXPECT_EQ("BOWS", Read(path).substr(0, 4)) << LogText();
            EXPECT_FALSE(m_engine->GetSaveData()->GetSeal().Holds(c.target));
            fs::remove(m_game->PathOf(path));
            fs::remove(m_game->PathOf(path + ".seal"));
        } else {
            // The global and system data are the engine's to store again; they stay what they are.
            const std::string target = c.target;
            if (target == "saveg.dat" || target == "system.dat") {
                EXPECT_EQ(target == "saveg.dat" ? "BOWG" : "BOWX", Read(path).substr(0, 4));
            } else {
                EXPECT_EQ(before, Exists(path) ? Read(path) : std::string());
            }
            EXPECT_EQ(1u, LogLinesWith("無視します").size() + LogLinesWith("保存しません").size() +
                              LogLinesWith("上書きできません").size())
                << LogText();
        }
        EXPECT_TRUE(Kept()) << LogText();
    }
}

// In a stranger's playthrough the log and the automatic save only go down from where the game had
// them when the load began, also through the game's own macros reached by a jump; with the
// player's own slot the same macros raise them.
TEST_F(StrangersPlayTest, TheLogAndTheAutomaticSaveOnlyGoDownInAStrangersPlaythrough)
{
    Write("macro.iet", "*verbose\n[jump file=macro.iet label=loud]\n*loud\n[debug mode=1 level=$level]\n[return]\n"
                       "*autosaving\n[jump file=macro.iet label=on]\n*on\n[autosave allow=$mode]\n[return]\n");
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the player's own slot" : "a slot from elsewhere");
        UsePlayerData();
        m_fromElsewhere = !own;
        ASSERT_FALSE(Share([](CVordane& e) {
            e.GetVariables()->SetText("n", "f.unused");
            e.SetDebugMode(0);
            e.SetDebugLevel(1);
            e.GetCaret().m_queue.push_back(Block("verbose", {{"level", "3"}}));
            e.GetCaret().m_queue.push_back(Block("autosaving", {{"mode", "2"}}));
        }));
        // The game turned its log off at its start, below what system.ini says.
        RunLoaded();
        Frame(3016);
        EXPECT_EQ(own ? 1 : 0, m_engine->GetDebugMode());
        EXPECT_EQ(own ? 3 : 1, m_engine->GetDebugLevel());
        EXPECT_EQ(own ? 2 : 0, m_engine->GetAutoSaveMode());
    }
}

// The game's own play keeps every [scetween] entry and [macroadd] it writes; after a stranger's slot
// the same lines stop at the bounds of a stranger's playthrough.
TEST_F(StrangersPlayTest, TheGamesOwnListsHaveNoBoundAndAStrangersPlaythroughsDo)
{
    std::string lines;
    for (int i = 0; i < 80; ++i) {
        lines += "[scetween mode=add type=in param=alpha diff=" + std::to_string(i) + " time=100]\n";
        lines += "[macroadd file=m" + std::to_string(i) + ".iet]\n";
    }
    Write("main.iet", "[stop]\n" + lines + "[stop]\n");
    for (const bool stranger : {false, true}) {
        SCOPED_TRACE(stranger ? "after a slot from elsewhere" : "the game's own play");
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        if (stranger) {
            ASSERT_FALSE(m_engine->GetSaveData()->Save("elsewhere", true));
            ASSERT_FALSE(m_engine->GetSaveData()->Load("elsewhere"));
        }
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
        EXPECT_EQ(stranger ? 64u : 80u, m_engine->GetInTweens()[""].size()) << LogText();
        EXPECT_EQ(stranger ? CVordane::kMaxMacroFiles : 81u, m_engine->GetMacroFiles().size());
    }
}

} // namespace
} // namespace vordane::test
