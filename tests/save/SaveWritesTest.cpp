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
    bool CallLuaFunction(const std::string& name, const std::map<std::string, std::string>& params,
                         std::string& error) override
    {
        if (duringHook) {
            duringHook();
        }
        return CFakeHost::CallLuaFunction(name, params, error);
    }

    std::function<void()> duringHook;
};

const char* const kNotASaveFile = "1:セーブデータではないファイルには上書きできません file:";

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
        {"an empty file", "empty.dat", true, "", false},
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

TEST_F(SaveDataTest, GlobalAndSystemDataReplaceOnlyTheirOwnKind)
{
    WriteRaw("saveg.dat", MakeFile('X', 1000, ""));
    m_host.variables->SetText("g.flag", "1");
    m_saveData->SaveSystemData(true);
    EXPECT_EQ(ReadRaw("saveg.dat"), MakeFile('X', 1000, ""));
    EXPECT_EQ(ReadRaw("system.dat").substr(0, 4), "BOWX");
    EXPECT_TRUE(HasLogLine(m_host, kNotASaveFile + std::string("saveg.dat")));
    EXPECT_TRUE(m_host.variables->IsSystemDirty()) << "tried again at the next store";

    fs::remove(PathOf("saveg.dat"));
    m_saveData->SaveSystemData(false);
    EXPECT_EQ(ReadRaw("saveg.dat").substr(0, 4), "BOWG");
    EXPECT_FALSE(m_host.variables->IsSystemDirty());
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
