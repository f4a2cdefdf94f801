// What a save may write over: only a save file of the kind it writes, and only in the folder it
// checked before its onSave hook and its state ran.
#include "tests/save/SaveDataFixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vordane::test {
namespace {

bool HasLogLine(const CFakeHost& host, const std::string& text)
{
    for (const std::string& line : host.log) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A fake engine whose onSave hook runs a step of the test.
class CHookedHost : public CFakeHost {
public:
    bool CallLuaFunction(HOOK hook, const std::string& name, const std::map<std::string, std::string>& params,
                         std::string& error) override
    {
        if (duringHook) {
            duringHook();
        }
        return CFakeHost::CallLuaFunction(hook, name, params, error);
    }

    std::function<void()> duringHook;
};

const char* const kNotASaveFile = "1:セーブデータではないファイルには上書きできません file:";
const char* const kReplacedDamaged = "2:壊れているか種類の違うセーブデータを置き換えました file:";

TEST_F(SaveDataTest, ASaveReplacesOnlyASaveFileOfItsKind)
{
    m_host.hooks[ISaveDataHost::HOOK_ON_SAVE] = "onSave";
    const struct {
        const char* what;
        std::string name;
        bool exists;
        std::string bytes; // of the file there before
        bool saved;
    } cases[] = {
        {"a first save makes the file", "slot1.dat", false, "", true},
        {"the game's own earlier save of the slot", "slot2.dat", true, MakeFile('S', 1000, "earlier"), true},
        {"an earlier slot of another version", "slot3.dat", true, MakeFile('S', 1099, ""), true},
        {"the automatic save over its own", "autosave.dat", true, MakeFile('S', 1000, ""), true},
        {"global data", "global.dat", true, MakeFile('G', 1000, ""), false},
        {"system data", "system.dat", true, MakeFile('X', 1000, ""), false},
        {"a script", "main.iet", true, "[jump target=*start]\n", false},
        {"an empty file", "empty.dat", true, "", true},
        {"a header cut short", "cut.dat", true, "BOW", false},
        {"the automatic save over another file", "autosave.dat", true, "notes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists) {
            WriteRaw(c.name, c.bytes);
        }
        m_host.log.clear();
        m_host.events.clear();
        EXPECT_EQ(m_saveData->Save(c.name, true), !c.saved);
        if (c.saved) {
            EXPECT_EQ(ReadRaw(c.name).substr(0, 4), "BOWS");
            EXPECT_TRUE(m_host.log.empty());
            EXPECT_EQ(m_host.events, std::vector<std::string>{"onSave(" + c.name + ")"});
        } else {
            EXPECT_EQ(ReadRaw(c.name), c.bytes);
            EXPECT_EQ(m_host.log, std::vector<std::string>{kNotASaveFile + c.name});
            EXPECT_TRUE(m_host.events.empty()) << "a save that cannot happen runs no hook";
        }
    }
    EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"autosave.dat", "cut.dat", "empty.dat", "global.dat",
                                                              "main.iet", "slot1.dat", "slot2.dat", "slot3.dat",
                                                              "system.dat"}));
}

// The global and system data are the engine's own files: whatever save file stands under their
// names without reading whole as theirs gives way to their data, and says so; a file that is no
// save file at all stays, as under any other name.
TEST_F(SaveDataTest, GlobalAndSystemDataReplaceADamagedFileOfTheirsButNoOtherFile)
{
    m_host.variables->SetText("g.flag", "1");
    m_host.variables->SetText("s.volume", "300");
    m_host.alreadyRead = {{"main.iet", {1, 2, 3}}};
    m_saveData->SaveSystemData(true);
    const std::string goodGlobal = ReadRaw("saveg.dat");
    const std::string goodSystem = ReadRaw("system.dat");
    ASSERT_GT(goodGlobal.size(), 16u);
    ASSERT_GT(goodSystem.size(), 16u);
    const struct {
        const char* what;
        std::string global; // the bytes under "saveg.dat"; those under "system.dat" are as alike
        std::string system;
        bool replaced;
        bool damaged;
    } cases[] = {
        {"their own earlier data", goodGlobal, goodSystem, true, false},
        {"empty", "", "", true, true},
        {"cut inside the header", "BO", "BO", true, true},
        {"cut after the kind", "BOWG", "BOWX", true, true},
        {"cut in the archive", goodGlobal.substr(0, goodGlobal.size() - 3), goodSystem.substr(0, goodSystem.size() - 3),
         true, true},
        {"a version of another layout", MakeFile('G', 1100, goodGlobal.substr(8)),
         MakeFile('X', 1100, goodSystem.substr(8)), true, true},
        {"the other's kind", goodSystem, goodGlobal, true, true},
        {"a slot", MakeFile('S', 1000, ""), MakeFile('S', 1000, ""), true, true},
        {"a kind of its own", MakeFile('L', 1000, ""), MakeFile('L', 1000, ""), true, true},
        {"a script", "[jump target=*start]\n", "[jump target=*start]\n", false, false},
        {"notes", "B-side tracks", "B-side tracks", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw("saveg.dat", c.global);
        WriteRaw("system.dat", c.system);
        m_host.log.clear();
        m_host.variables->SetSystemDirty(true);
        m_saveData->SaveSystemData(true);
        for (const char* name : {"saveg.dat", "system.dat"}) {
            const bool global = std::string(name) == "saveg.dat";
            if (c.replaced) {
                EXPECT_EQ(ReadRaw(name), global ? goodGlobal : goodSystem) << name;
                EXPECT_FALSE(m_saveData->Load(name, global ? CSaveData::KIND_GLOBAL : CSaveData::KIND_SYSTEM)) << name;
            } else {
                EXPECT_EQ(ReadRaw(name), global ? c.global : c.system) << name;
            }
            const std::string message = c.replaced ? kReplacedDamaged : kNotASaveFile;
            EXPECT_EQ(HasLogLine(m_host, message + name), !c.replaced || c.damaged) << name;
        }
        EXPECT_EQ(m_host.log.size(), c.replaced && !c.damaged ? 0u : 2u);
        // Tried again at the next store only when a file stayed.
        EXPECT_EQ(m_host.variables->IsSystemDirty(), !c.replaced);
        EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"saveg.dat", "system.dat"}));
    }

    // Under a slot's name, global data is another kind's file: a save does not take its place.
    WriteRaw("slot.dat", goodGlobal);
    EXPECT_TRUE(m_saveData->Save("slot.dat", true));
    EXPECT_EQ(ReadRaw("slot.dat"), goodGlobal);
}

TEST_F(SaveDataTest, ALinkInTheSlotsPlaceIsReplacedNeverFollowed)
{
    const TempDir outside("slot-link-outside");
    const std::string victim = outside.Write("victim.dat", MakeFile('S', 1000, "someone else's"));
    fs::create_symlink(victim, PathOf("slot.dat"));
    EXPECT_FALSE(m_saveData->Save("slot.dat", true));
    EXPECT_FALSE(fs::is_symlink(PathOf("slot.dat")));
    EXPECT_EQ(ReadRaw("slot.dat").substr(0, 4), "BOWS");
    EXPECT_EQ(ReadFile(victim), MakeFile('S', 1000, "someone else's"));
}

TEST_F(SaveDataTest, ASaveWritesIntoTheFolderItCheckedWhenItIsSwappedForALinkMeanwhile)
{
    const TempDir outside("save-race-outside");
    fs::create_directory(PathOf("slots"));
    CHookedHost host;
    host.hooks[ISaveDataHost::HOOK_ON_SAVE] = "onSave";
    // Between the check and the write: the hook and the engine state run there.
    host.duringHook = [&] {
        fs::rename(PathOf("slots"), PathOf("moved"));
        fs::create_directory_symlink(outside.Path(), PathOf("slots"));
    };
    CSaveData saveData(host);
    EXPECT_FALSE(saveData.Save("slots/a.dat", true));
    EXPECT_EQ(ReadRaw("moved/a.dat").substr(0, 4), "BOWS");
    EXPECT_FALSE(outside.Exists("a.dat"));

    // Folders through a link are refused before anything runs.
    host.duringHook = nullptr;
    host.events.clear();
    EXPECT_TRUE(saveData.Save("slots/b.dat", true));
    EXPECT_TRUE(saveData.Save("slots/new/b.dat", true));
    EXPECT_TRUE(host.events.empty());
    EXPECT_FALSE(outside.Exists("b.dat"));
    EXPECT_FALSE(outside.Exists("new"));
}

} // namespace
} // namespace vordane::test
