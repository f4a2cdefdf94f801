// What a save may write over: only a save file of the kind it writes, and only in the folder it
// checked before its onSave hook and its state ran.
#include "tests/save/SaveDataFixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vordane::test {
namespace {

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
const char* const kSetAside = "2:セーブデータではないファイルを別の名前で残しました file:";
const char* const kStoredInItsPlace = "2:セーブデータではないファイルがあった場所にセーブデータを保存しました file:";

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
    // Without a home folder nothing is sealed, which the first save says once.
    const std::string noHome =
        "1:ホームのフォルダが見つからず、プレイヤーの鍵を置けないため、スロットに印を付けません。"
        "どのスロットも他所から来たものとして遊びます。";
    bool first = true;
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
            EXPECT_EQ(m_host.log, first ? std::vector<std::string>{noHome} : std::vector<std::string>());
            first = false;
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
// names without reading as theirs gives way to their data, and says so. Any other file there is
// set aside under a name of its own first, so that nothing is lost and the data are stored.
// Each file is read first, as a boot does: that read is what tells a store that an archive is cut.
TEST_F(SaveDataTest, GlobalAndSystemDataReplaceADamagedFileOfTheirsAndSetAnyOtherAside)
{
    m_host.variables->SetText("g.flag", "1");
    m_host.variables->SetText("s.volume", "300");
    m_host.alreadyRead = {{"main.iet", {1, 2, 3}}};
    m_saveData->SaveSystemData(true);
    const std::string goodGlobal = ReadRaw("saveg.dat");
    const std::string goodSystem = ReadRaw("system.dat");
    ASSERT_GT(goodGlobal.size(), 16u);
    ASSERT_GT(goodSystem.size(), 16u);
    enum OUTCOME { SILENT, DAMAGED, SET_ASIDE };
    const struct {
        const char* what;
        std::string global; // the bytes under "saveg.dat"; those under "system.dat" are as alike
        std::string system;
        OUTCOME outcome;
    } cases[] = {
        {"their own earlier data", goodGlobal, goodSystem, SILENT},
        {"header only", MakeFile('G', 1000, ""), MakeFile('X', 1000, ""), SILENT},
        {"empty", "", "", DAMAGED},
        {"cut inside the header", "BO", "BO", DAMAGED},
        {"cut after the kind", "BOWG", "BOWX", DAMAGED},
        {"cut in the archive", goodGlobal.substr(0, goodGlobal.size() - 3), goodSystem.substr(0, goodSystem.size() - 3),
         DAMAGED},
        {"damaged in the archive", goodGlobal.substr(0, 8) + std::string(goodGlobal.size() - 8, '\xFF'),
         goodSystem.substr(0, 8) + std::string(goodSystem.size() - 8, '\xFF'), DAMAGED},
        {"a version of another layout", MakeFile('G', 1100, goodGlobal.substr(8)),
         MakeFile('X', 1100, goodSystem.substr(8)), DAMAGED},
        {"the other's kind", goodSystem, goodGlobal, DAMAGED},
        {"a slot", MakeFile('S', 1000, ""), MakeFile('S', 1000, ""), DAMAGED},
        {"a kind of its own", MakeFile('L', 1000, ""), MakeFile('L', 1000, ""), DAMAGED},
        {"zeroed", std::string(4096, '\0'), std::string(4096, '\0'), SET_ASIDE},
        {"damaged in its first byte", "X" + goodGlobal.substr(1), "X" + goodSystem.substr(1), SET_ASIDE},
        {"a script", "[jump target=*start]\n", "[jump target=*start]\n", SET_ASIDE},
        {"notes", "B-side tracks", "B-side tracks", SET_ASIDE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw("saveg.dat", c.global);
        WriteRaw("system.dat", c.system);
        m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL);
        m_saveData->Load("system.dat", CSaveData::KIND_SYSTEM);
        m_host.log.clear();
        m_host.variables->SetSystemDirty(true);
        m_saveData->SaveSystemData(true);
        std::vector<std::string> log;
        for (const char* name : {"saveg.dat", "system.dat"}) {
            const bool global = std::string(name) == "saveg.dat";
            const std::string aside = std::string(name) + ".unknown";
            EXPECT_EQ(ReadRaw(name), global ? goodGlobal : goodSystem) << name;
            EXPECT_FALSE(m_saveData->Load(name, global ? CSaveData::KIND_GLOBAL : CSaveData::KIND_SYSTEM)) << name;
            if (c.outcome == DAMAGED) {
                log.push_back(kReplacedDamaged + std::string(name));
            } else if (c.outcome == SET_ASIDE) {
                log.push_back(kSetAside + std::string(name) + "->" + aside);
                log.push_back(kStoredInItsPlace + std::string(name));
                EXPECT_EQ(ReadRaw(aside), global ? c.global : c.system) << name;
                fs::remove(PathOf(aside));
            }
        }
        EXPECT_EQ(m_host.log, log);
        EXPECT_FALSE(m_host.variables->IsSystemDirty());
        EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"saveg.dat", "system.dat"}));
    }

    // Names already in use are never replaced: the next free one is taken.
    WriteRaw("saveg.dat", "notes");
    WriteRaw("saveg.dat.unknown", "earlier notes");
    fs::create_directory(PathOf("saveg.dat.unknown2"));
    m_host.log.clear();
    m_saveData->SaveSystemData(true);
    EXPECT_EQ(ReadRaw("saveg.dat"), goodGlobal);
    EXPECT_EQ(ReadRaw("saveg.dat.unknown"), "earlier notes");
    EXPECT_TRUE(fs::is_directory(PathOf("saveg.dat.unknown2")));
    EXPECT_EQ(ReadRaw("saveg.dat.unknown3"), "notes");
    EXPECT_EQ(m_host.log,
              (std::vector<std::string>{kSetAside + std::string("saveg.dat->saveg.dat.unknown3"),
                                        kStoredInItsPlace + std::string("saveg.dat")}));

    // Under a slot's name, global data is another kind's file: a save does not take its place,
    // nor sets any file aside.
    WriteRaw("slot.dat", goodGlobal);
    WriteRaw("notes.dat", "notes");
    EXPECT_TRUE(m_saveData->Save("slot.dat", true));
    EXPECT_TRUE(m_saveData->Save("notes.dat", true));
    EXPECT_EQ(ReadRaw("slot.dat"), goodGlobal);
    EXPECT_EQ(ReadRaw("notes.dat"), "notes");
    EXPECT_FALSE(Exists("slot.dat.unknown"));
    EXPECT_FALSE(Exists("notes.dat.unknown"));
}

// A store judges the engine's own files by their header, their size and what the engine's last
// read of them found, never by reading them whole again: a file found damaged is reported by the
// next store alone, and one written by the engine is its own from then on.
TEST_F(SaveDataTest, AStoreKnowsTheEnginesOwnFilesFromTheirLastReadWithoutReadingThemAgain)
{
    m_host.variables->SetText("g.flag", "1");
    m_saveData->SaveSystemData(true);
    const std::string good = ReadRaw("saveg.dat");
    const std::string cut = good.substr(0, good.size() - 3);
    const std::vector<std::string> reported = {kReplacedDamaged + std::string("saveg.dat")};

    WriteRaw("saveg.dat", cut);
    EXPECT_TRUE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    m_host.log.clear();
    m_saveData->SaveSystemData(true);
    m_saveData->SaveSystemData(true);
    EXPECT_EQ(m_host.log, reported);
    EXPECT_EQ(ReadRaw("saveg.dat"), good);

    // Cut after the engine last read it: the store, which reads only the header, replaces it
    // without a word.
    WriteRaw("saveg.dat", cut);
    m_host.log.clear();
    m_saveData->SaveSystemData(true);
    EXPECT_EQ(ReadRaw("saveg.dat"), good);
    EXPECT_TRUE(m_host.log.empty());

    // Only the reads of the file itself count: not a missing file, nor global data read from
    // another name.
    WriteRaw("other.dat", cut);
    fs::remove(PathOf("saveg.dat"));
    EXPECT_TRUE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    EXPECT_TRUE(m_saveData->Load("other.dat", CSaveData::KIND_GLOBAL));
    WriteRaw("saveg.dat", cut);
    m_host.log.clear();
    m_saveData->SaveSystemData(true);
    EXPECT_TRUE(m_host.log.empty());

    // A read that succeeds takes back what a failed one found.
    WriteRaw("saveg.dat", cut);
    EXPECT_TRUE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    WriteRaw("saveg.dat", good);
    EXPECT_FALSE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    m_host.log.clear();
    m_saveData->SaveSystemData(true);
    EXPECT_TRUE(m_host.log.empty());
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

// A slot that came open to every account does not stay so once the player saves over it; one kept
// private stays private, and the global and system data keep theirs too.
TEST_F(SaveDataTest, ASaveOverASlotKeepsItsPermissionsWithinWhatANewFileGets)
{
    const struct {
        const char* name;
        char kind; // 'S': saved by [save]; the global and system data by their store
        int before;
        fs::perms after;
    } cases[] = {
        {"shared.dat", 'S', 0666, fs::perms(0644)},  {"copied.dat", 'S', 0777, fs::perms(0644)},
        {"private.dat", 'S', 0600, fs::perms(0600)}, {"plain.dat", 'S', 0644, fs::perms(0644)},
        {"saveg.dat", 'G', 0600, fs::perms(0600)},   {"system.dat", 'X', 0666, fs::perms(0644)},
    };
    for (const auto& c : cases) {
        WriteRaw(c.name, MakeFile(c.kind, 1000, ""));
        fs::permissions(PathOf(c.name), fs::perms(c.before));
    }
    const mode_t saved = umask(022);
    for (const auto& c : cases) {
        if (c.kind == 'S') {
            EXPECT_FALSE(m_saveData->Save(c.name, true)) << c.name;
        }
    }
    m_saveData->SaveSystemData(true);
    umask(saved);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::status(PathOf(c.name)).permissions(), c.after) << c.name;
    }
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

// What no load would read is never written: the file it would replace stays, and the log says
// so. A state just within the largest size is written and reads back.
TEST_F(SaveDataTest, NothingLargerThanALoadReadsIsWritten)
{
    const std::string tooLarge = "1:セーブデータが大きすぎるため、保存できません file:";
    m_host.engineText = "saved first";
    ASSERT_FALSE(m_saveData->Save("slot.dat", true));
    m_host.variables->SetText("g.name", "stored first");
    m_saveData->SaveSystemData(true);
    const std::string slot = ReadRaw("slot.dat");
    const std::string global = ReadRaw("saveg.dat");

    m_host.engineText = std::string(CSaveData::kMaxFileSize, 'x');
    m_host.log.clear();
    EXPECT_TRUE(m_saveData->Save("slot.dat", true));
    EXPECT_EQ(ReadRaw("slot.dat"), slot);
    EXPECT_EQ(m_host.log, std::vector<std::string>{tooLarge + std::string("slot.dat")});

    m_host.engineText = std::string(CSaveData::kMaxFileSize - 1024, 'y');
    EXPECT_FALSE(m_saveData->Save("slot.dat", true));
    m_host.engineText.clear();
    ASSERT_FALSE(m_saveData->Load("slot.dat"));
    EXPECT_EQ(m_host.engineText, std::string(CSaveData::kMaxFileSize - 1024, 'y'));

    // The global data keep their last file, and are tried again at the next store.
    m_host.variables->SetText("g.name", std::string(CSaveData::kMaxFileSize, 'z'));
    m_host.log.clear();
    m_saveData->SaveSystemData(false);
    EXPECT_EQ(ReadRaw("saveg.dat"), global);
    EXPECT_TRUE(m_host.variables->IsSystemDirty());
    EXPECT_EQ(m_host.log, std::vector<std::string>{tooLarge + std::string("saveg.dat")});
    EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"saveg.dat", "slot.dat", "system.dat"}));
}

} // namespace
} // namespace vordane::test
