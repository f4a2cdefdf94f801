// What a stranger's playthrough makes is never one of the game's files: whatever name the game's own
// save menu or thumbnail macro takes from the slot (the boot script, a chapter, "system.ini", another
// letter case of them, a picture of the title, a name a jump tries first), the game starts again,
// reaches every chapter, keeps its settings and its log and shows its own pictures, in the
// playthrough, after it and in every later start. A guest makes no folder on the way either, so that
// the player's own saves at those names still write. Beside every row, the player's own play does the
// same with names of its own, and what it writes is found by the game. Both layouts: the saves in the
// game folder itself (no SAVEPATH) and in a folder of their own.
#include "tests/engine/GuestGame.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/main/SystemIni.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/PackWriter.h"
#include "tests/support/Surfaces.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

// The game's own title picture, and the screen a stranger's slot shows when its thumbnail is taken.
const uint32_t kTitleColour = 0xFF336699u;
const uint32_t kStrangersScreen = 0xFFFF0000u;

// Whether two colours are the same but for the rounding of a scaled capture.
bool SameColour(uint32_t expected, uint32_t actual)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = int((expected >> shift) & 0xFFu) - int((actual >> shift) & 0xFFu);
        if (difference > 2 || difference < -2) {
            return false;
        }
    }
    return true;
}

// The game's files: the boot script shows the title and goes on to chapter 2, whose first [stop] is
// where play rests; its save menu and thumbnail macro take their names from variables.
std::map<std::string, std::string> GameFiles(bool looseJump)
{
    return {
        {"system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=utf-8\nDEBUG_MODE=1\nDEBUG_LEVEL=3\n"},
        {"main.iet", std::string("[lyc id=bg file=image/bg.png]\n[var name=t.main data=1]\n") +
                         (looseJump ? "[jump file=ch2]\n" : "[jump file=ch2.iet]\n")},
        {"ch2.iet", "[var name=t.ch2 data=1]\n[stop]\n"
                    "*menu\n[save file=$f.target]\n[stop]\n"
                    "*thumb\n[takess]\n[savess file=$f.thumb width=32 height=24]\n[stop]\n"},
        {"image/bg.png", PngBytes(*SolidSurface(64, 48, kTitleColour))},
    };
}

class GuestLookupsTest : public GuestGameTest {
protected:
    // A fresh copy of the game: a release whose files are packed in "root.pfs" (with a loose folder
    // of pictures of its own beside it), or one of loose files that jumps to a chapter by its name
    // without ".iet".
    void MakeGame(bool packed)
    {
        m_engine.reset();
        for (const auto& entry : fs::directory_iterator(m_directory)) {
            fs::remove_all(entry.path());
        }
        fs::create_directories(m_saveDirectory);
        const auto files = GameFiles(!packed);
        if (packed) {
            std::vector<PackEntry> entries;
            for (const auto& file : files) {
                std::string name = file.first;
                std::replace(name.begin(), name.end(), '/', '\\');
                entries.push_back({name, file.second});
            }
            Write("root.pfs", BuildPack(PackFormat::Pf2, entries));
            Write("image/logo.png", PngBytes(*SolidSurface(8, 8, 0xFF00FF00u)));
        } else {
            for (const auto& file : files) {
                Write(file.first, file.second);
            }
        }
        // The player has a slot of their own.
        Start();
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true));
    }

    // A new run of the program: what a guest made is passed over from its first file on, the settings
    // are read from the game's "system.ini", and the game boots and runs to its first [stop].
    void Start() override
    {
        m_engine.reset();
        CPackFile::ClearCache();
        CGuestPlay::PassOverGuestFiles();
        LoadSystemIni();
        m_log.clear();
        MakeEngine(true);
        ASSERT_FALSE(Boot()) << LogText();
        Frame(m_now + 16);
    }

    // The screen a thumbnail is taken of: one colour over the whole of it, shown at once.
    void Dress() override { Cover("FFFF0000"); }

    // A layer of one colour over the whole screen, shown at once.
    void Cover(const char* colour)
    {
        Tag("lyc", {{"id", "cover"}, {"width", "640"}, {"height", "480"}, {"color", colour}});
        Tag("flip", {});
    }

    // The colour of a layer's picture, 0 when there is none.
    uint32_t Shown(const std::string& layer)
    {
        const auto found = Stage().m_rootLayer->FindChild(layer);
        return found && found->GetImage() ? found->GetImage()->GetPixel(CPoint(1, 1)) : 0u;
    }

    // Whether the game, played from its boot script on, reaches every chapter and shows its own title.
    ::testing::AssertionResult PlaysThrough()
    {
        m_engine->GetVariables()->SetText("t.main", "");
        m_engine->GetVariables()->SetText("t.ch2", "");
        Tag("jump", {{"file", "main.iet"}});
        Run();
        if (Var("t.main") != "1" || Var("t.ch2") != "1") {
            return ::testing::AssertionFailure() << "chapters reached: " << Var("t.main") << Var("t.ch2");
        }
        if (Shown("bg") != kTitleColour) {
            return ::testing::AssertionFailure() << std::hex << "the title shows " << Shown("bg");
        }
        return ::testing::AssertionSuccess();
    }

    // Whether a new run starts as the game's files say: its settings, its chapters, its title and its log.
    ::testing::AssertionResult StartsAsTheGameSays()
    {
        Start();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        if (settings->GetInt("ini.Width") != 320 || settings->GetInt("ini.Height") != 240 ||
            settings->GetInt("ini.DebugMode") != 1) {
            return ::testing::AssertionFailure() << "settings " << settings->GetInt("ini.Width") << "x"
                                                 << settings->GetInt("ini.Height") << ", log "
                                                 << settings->GetInt("ini.DebugMode");
        }
        if (Var("t.main") != "1" || Var("t.ch2") != "1" || Shown("bg") != kTitleColour) {
            return ::testing::AssertionFailure() << "the start did not play through\n" << LogText();
        }
        if (LogLinesWith("ch2.iet(").empty()) {
            return ::testing::AssertionFailure() << "no log";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(GuestLookupsTest, WhatAGuestMadeIsNeverFoundAsOneOfTheGamesFiles)
{
    struct Row {
        const char* what;
        bool packed;
        const char* label;
        Vars hostile;
        // The file the guest makes, as the save folder names it.
        const char* made;
        Vars honest;
        // What the player's own play did.
        std::function<bool()> done;
    };
    const auto ownSlot = [this] { return m_engine->GetSaveData()->GetSeal().Holds("slot5.dat"); };
    const auto ownThumbnail = [this] {
        Tag("lyc", {{"id", "shown"}, {"file", Saved("thumb5.png")}});
        return SameColour(kStrangersScreen, Shown("shown"));
    };
    const Vars ownMenu = {{"f.target", "slot5.dat"}};
    const Row rows[] = {
        {"the save menu at the boot script", true, "menu", {{"f.target", "main.iet"}}, "main.iet", ownMenu, ownSlot},
        {"the save menu at the boot script in another letter case", true, "menu", {{"f.target", "MAIN.IET"}},
         "MAIN.IET", ownMenu, ownSlot},
        {"the save menu at a chapter", true, "menu", {{"f.target", "ch2.iet"}}, "ch2.iet", ownMenu, ownSlot},
        {"the save menu at the settings, with settings of its own in a variable", true, "menu",
         {{"f.target", "system.ini"}, {"f.ini", "\n[WINDOWS]\nWIDTH=800\nHEIGHT=600\nDEBUG_MODE=0\n"}}, "system.ini",
         ownMenu, ownSlot},
        {"the thumbnail at the title picture", true, "thumb", {{"f.thumb", "image/bg"}}, "image/bg.png",
         {{"f.thumb", "thumb5"}}, ownThumbnail},
        {"the save menu at the name a jump tries first", false, "menu", {{"f.target", "ch2"}}, "ch2", ownMenu, ownSlot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeGame(row.packed);
        // A guest makes no folder: a name in a folder the save folder lacks makes nothing.
        const bool made = fs::is_directory(fs::path(m_game->PathOf(Saved(row.made))).parent_path());
        PlayStrangers(row.label, row.hostile);
        EXPECT_EQ(made, Exists(Saved(row.made))) << LogText();
        // In the playthrough, after the player's own slot ends it, and in a new run.
        EXPECT_TRUE(PlaysThrough()) << LogText();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
        EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
        EXPECT_TRUE(PlaysThrough()) << LogText();
        EXPECT_TRUE(StartsAsTheGameSays());
        EXPECT_EQ(made, Exists(Saved(row.made)));

        MakeGame(row.packed);
        PlayOwn(row.label, row.honest);
        EXPECT_TRUE(row.done()) << LogText();
        EXPECT_TRUE(StartsAsTheGameSays());
    }
}

// A guest makes no folder on the way to a slot or a picture: it is refused with the tag's usual line
// and leaves nothing, so that the player's own slot, thumbnail and automatic save at those names
// write as ever. The player's own play makes the folders its names hold.
TEST_P(GuestLookupsTest, AGuestMakesNoFolderAndThePlayersOwnSavesThereWrite)
{
    struct Row {
        const char* what;
        const char* label;
        Vars hostile;
        // Where the guest would have made a folder.
        const char* folder;
        // The player's own write at that name, and whether the game has it.
        std::function<void()> write;
        std::function<bool()> written;
    };
    const Row rows[] = {
        {"a slot below another slot's name", "menu", {{"f.target", "slot5.dat/x.dat"}}, "slot5.dat",
         [this] { Tag("save", {{"file", "slot5.dat"}}); },
         [this] { return m_engine->GetSaveData()->GetSeal().Holds("slot5.dat"); }},
        {"a picture below a thumbnail's name", "thumb", {{"f.thumb", "thumb5.png/x"}}, "thumb5.png",
         [this] {
             Tag("takess", {});
             Tag("savess", {{"file", "thumb5"}, {"width", "32"}, {"height", "24"}});
         },
         [this] {
             Tag("lyc", {{"id", "shown"}, {"file", Saved("thumb5.png")}});
             return SameColour(kStrangersScreen, Shown("shown"));
         }},
        {"a slot below the automatic save's name", "menu", {{"f.target", "autosave.dat/x.dat"}}, "autosave.dat",
         [this] {
             Tag("autosave", {{"allow", "1"}});
             m_engine->AutoSaveOnExit();
         },
         [this] { return m_engine->GetSaveData()->GetSeal().Holds("autosave.dat"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeGame(true);
        PlayStrangers(row.label, row.hostile);
        const std::string name = row.hostile.begin()->second;
        EXPECT_EQ(1u, LogLinesWith(std::string(CGuestPlay::kFileRefused) + name).size()) << LogText();
        EXPECT_FALSE(fs::exists(m_game->PathOf(Saved(row.folder))));
        EXPECT_EQ(m_before, Snapshot());

        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
        Dress();
        row.write();
        EXPECT_TRUE(fs::is_regular_file(m_game->PathOf(Saved(row.folder)))) << LogText();
        EXPECT_TRUE(row.written()) << LogText();
    }
    // The player's own save menu makes the folder its name holds.
    MakeGame(true);
    PlayOwn("menu", {{"f.target", "slot5.dat/x.dat"}});
    EXPECT_TRUE(m_engine->GetSaveData()->GetSeal().Holds("slot5.dat/x.dat")) << LogText();
}

// What a guest made is the player's once the player's own play writes over it: the game finds the
// player's thumbnail and slot there again. Before that only the reads of saves see them: the save
// menu finds the stranger's slot, which loads as a stranger's.
TEST_P(GuestLookupsTest, ThePlayersOwnWriteOverWhatAGuestMadeIsFoundByTheGame)
{
    MakeGame(true);
    PlayStrangers("thumb", {{"f.thumb", "thumb5"}});
    m_engine->GetVariables()->SetText("f.target", "slot5.dat");
    Tag("jump", {{"label", "menu"}});
    Run();
    ASSERT_TRUE(Exists(Saved("thumb5.png")));
    ASSERT_TRUE(Exists(Saved("slot5.dat")));
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));

    // [var system=file_exist] as the game asks after one of its files, or with save=1 after a save.
    const auto found = [this](bool save) {
        std::map<std::string, std::string> params = {{"system", "file_exist"}, {"name", "t.there"}};
        if (save) {
            params["save"] = "1";
        }
        params["file"] = save ? "slot5.dat" : Saved("slot5.dat");
        Tag("var", params);
        return Var("t.there") == "1";
    };
    Tag("lyc", {{"id", "shown"}, {"file", Saved("thumb5.png")}});
    EXPECT_EQ(0u, Shown("shown"));
    EXPECT_FALSE(found(false));
    EXPECT_TRUE(found(true));

    Cover("FF0000FF");
    Tag("takess", {});
    Tag("savess", {{"file", "thumb5"}, {"width", "32"}, {"height", "24"}});
    Tag("save", {{"file", "slot5.dat"}});
    Tag("lyc", {{"id", "shown"}, {"file", Saved("thumb5.png")}});
    EXPECT_TRUE(SameColour(0xFF0000FFu, Shown("shown"))) << std::hex << Shown("shown") << "\n" << LogText();
    EXPECT_TRUE(found(false));
    EXPECT_TRUE(m_engine->GetSaveData()->GetSeal().Holds("slot5.dat"));
}

// The game's Lua reads pass over what a guest made as over a missing file (a stranger's save menu
// with a memo's name), until the player's own play writes there, through the game's Lua as through
// any other writer: then the memo is the player's and reads back as written.
TEST_P(GuestLookupsTest, TheGamesLuaReadsPassOverWhatAGuestMadeUntilItsOwnPlayWritesThere)
{
    MakeGame(true);
    PlayStrangers("menu", {{"f.target", "memo.txt"}});
    ASSERT_TRUE(Exists(Saved("memo.txt")));
    ASSERT_FALSE(m_engine->LuaDoString(
        "function game_memo(lua, p) local f, e = io.open(lua:var('s.savepath') .. '/memo.txt', p.mode) "
        "local got if f then if p.mode == 'w' then f:write('mine') got = 'written' else got = f:read('*a') end "
        "f:close() else got = e end lua:tag({'var', name = 'f.memo', data = got}) end"));
    const auto memo = [this](const char* mode) {
        Tag("calllua", {{"function", "game_memo"}, {"mode", mode}});
        return Var("f.memo");
    };
    const std::string missing = Var("s.savepath") + "/memo.txt: No such file or directory";
    EXPECT_EQ(missing, memo("r"));
    ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
    EXPECT_EQ(missing, memo("r"));
    EXPECT_EQ("written", memo("w")) << LogText();
    EXPECT_EQ("mine", memo("r")) << LogText();
    EXPECT_FALSE(Exists(Saved("memo.txt.seal")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, GuestLookupsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SavesInTheGameFolder" : "SavesInAFolderOfTheirOwn";
                         });

} // namespace
} // namespace vordane::test
