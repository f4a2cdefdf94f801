#include "tests/save/SaveDataFixture.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <unordered_map>

#include <sys/resource.h>

#include "classes/common/archive/CSerializer.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/WriteJudge.h"

namespace fs = std::filesystem;

namespace vordane::test {
namespace {

typedef std::unordered_map<std::string, std::string> TextMap;

std::string SystemArchive(const std::string& name, const std::string& value)
{
    return SaveDataTest::ArchiveBytes([&](CSerializer& archive) { archive.Write(TextMap{{name, value}}, 1); });
}

bool HasLogLine(const CFakeHost& host, const std::string& text)
{
    for (const std::string& line : host.log) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(SaveDataTest, EveryFileBeginsWithBowItsKindAndVersion1000)
{
    m_saveData->SaveSystemData(true);
    ASSERT_FALSE(m_saveData->Save("slot.dat", true));
    EXPECT_EQ(ReadRaw("saveg.dat").substr(0, 8), std::string("BOWG\xE8\x03\0\0", 8));
    EXPECT_EQ(ReadRaw("system.dat").substr(0, 8), std::string("BOWX\xE8\x03\0\0", 8));
    EXPECT_EQ(ReadRaw("slot.dat").substr(0, 8), std::string("BOWS\xE8\x03\0\0", 8));
}

TEST_F(SaveDataTest, GlobalAndSystemFilesHoldTheirVariablesAndTheReadRecordUnderTheirFields)
{
    CVordaneVariables& variables = m_host.GetVariables();
    variables.SetText("g.name", "Aoi");
    variables.SetInt("s.bgmvol", 700);
    variables.SetInt("slotvar", 5);
    variables.SetInt("t.temp", 6);
    m_host.alreadyRead = {{"main.iet", {0, 3, 7}}, {"sub.iet", {}}};
    m_saveData->SaveSystemData(true);

    CSerializer global;
    ASSERT_FALSE(OpenArchive(ReadRaw("saveg.dat"), global));
    ISaveDataHost::ReadMap read;
    ASSERT_FALSE(global.Read(read, 1));
    EXPECT_EQ(read, m_host.alreadyRead);
    TextMap globals;
    ASSERT_FALSE(global.Read(globals, 2));
    EXPECT_EQ(globals, (TextMap{{"g.name", "Aoi"}}));

    CSerializer system;
    ASSERT_FALSE(OpenArchive(ReadRaw("system.dat"), system));
    TextMap systems;
    ASSERT_FALSE(system.Read(systems, 1));
    EXPECT_EQ(systems, (TextMap{{"s.bgmvol", "700"}}));
    TextMap none;
    EXPECT_TRUE(system.Read(none, 2));
}

TEST_F(SaveDataTest, VersionsFrom1000To1099AreAcceptedAndOtherStartsRefused)
{
    const std::string archive = SystemArchive("s.probe", "1");
    struct Case {
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {MakeFile('X', 1000, archive), true},
        {MakeFile('X', 1099, archive), true},
        {MakeFile('X', 1050, archive), true},
        {MakeFile('X', 999, archive), false},
        {MakeFile('X', 1100, archive), false},
        {MakeFile('X', -1000, archive), false},
        {MakeFile('X', 0, archive), false},
        {MakeFile('X', 10000, archive), false},
        {"BOX" + MakeFile('X', 1000, archive).substr(3), false},
        {"bow" + MakeFile('X', 1000, archive).substr(3), false},
        {"XBOW" + MakeFile('X', 1000, archive).substr(3), false},
        {"", false},
        {"BOW", false},
        {std::string("BOWX\xE8\x03\0", 7), false},
        // The header alone is an archive without fields: accepted, nothing read.
        {MakeFile('X', 1000, ""), true},
    };
    for (const Case& c : cases) {
        m_host.variables = std::make_shared<CVordaneVariables>();
        m_host.hooks[ISaveDataHost::HOOK_ON_LOAD] = "onLoad";
        m_host.events.clear();
        WriteRaw("probe.dat", c.bytes);
        const bool failed = m_saveData->Load("probe.dat", CSaveData::KIND_SYSTEM);
        EXPECT_EQ(failed, !c.accepted) << "file of " << c.bytes.size() << " bytes";
        const bool applied = m_host.variables->Find("s.probe") != nullptr;
        EXPECT_EQ(applied, c.accepted && c.bytes.size() > 8) << "file of " << c.bytes.size() << " bytes";
        EXPECT_EQ(m_host.events.size(), c.accepted ? 1u : 0u) << "the onLoad hook runs after a successful load only";
    }
    EXPECT_TRUE(m_saveData->Load("missing.dat"));
}

// A file is read only as the kind it is loaded for: [load] takes slots alone, and the boot the
// global and system data from their own files. Global data under a slot's name would set
// variables of every prefix, its "g." ones going on into "saveg.dat".
TEST_F(SaveDataTest, AFileIsReadOnlyAsTheKindItIsLoadedFor)
{
    const std::string globalArchive = ArchiveBytes([](CSerializer& archive) {
        archive.Write(ISaveDataHost::ReadMap{{"a.iet", {1, 2}}}, 1);
        archive.Write(TextMap{{"g.flag", "on"}}, 2);
    });
    const std::string slot =
        MakeFile('S', 1000, ArchiveBytes([](CSerializer& archive) { archive.Write(std::string("engine text"), 1); }));
    const std::string global = MakeFile('G', 1000, globalArchive);
    const std::string system = MakeFile('X', 1000, SystemArchive("s.volume", "300"));
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t kind;
        bool read;
    };
    const Case cases[] = {
        {"global data loaded as a slot", global, CSaveData::KIND_SLOT, false},
        {"system data loaded as a slot", system, CSaveData::KIND_SLOT, false},
        {"a kind of its own loaded as a slot", MakeFile('Z', 1000, globalArchive), CSaveData::KIND_SLOT, false},
        {"a slot loaded as the global data", slot, CSaveData::KIND_GLOBAL, false},
        {"global data loaded as the system data", global, CSaveData::KIND_SYSTEM, false},
        {"a slot", slot, CSaveData::KIND_SLOT, true},
        {"the global data", global, CSaveData::KIND_GLOBAL, true},
        {"the system data", system, CSaveData::KIND_SYSTEM, true},
    };
    for (const Case& c : cases) {
        // Alone in the directory: a slot would read the global and system files of earlier cases.
        for (const auto& entry : fs::directory_iterator(m_saveDirectory)) {
            fs::remove_all(entry.path());
        }
        m_host.variables = std::make_shared<CVordaneVariables>();
        m_host.alreadyRead = {{"old.iet", {9}}};
        m_host.hooks[ISaveDataHost::HOOK_ON_LOAD] = "onLoad";
        m_host.events.clear();
        WriteRaw("slot1", c.bytes);
        EXPECT_EQ(m_saveData->Load("slot1", c.kind), !c.read) << c.what;
        // Read or announced to the hook, nothing of a refused file is.
        EXPECT_EQ(m_host.events.empty(), !c.read) << c.what;
        const bool global = c.read && c.kind == CSaveData::KIND_GLOBAL;
        EXPECT_EQ(m_host.variables->Find("g.flag") != nullptr, global) << c.what;
        EXPECT_EQ(m_host.alreadyRead == (ISaveDataHost::ReadMap{{"a.iet", {1, 2}}}), global) << c.what;
        EXPECT_EQ(m_host.variables->Find("s.volume") != nullptr, c.read && c.kind == CSaveData::KIND_SYSTEM) << c.what;
        EXPECT_EQ(m_host.engineText == "engine text", c.read && c.kind == CSaveData::KIND_SLOT) << c.what;
        m_host.engineText.clear();
    }
}

TEST_F(SaveDataTest, StoringSystemDataWritesOnlyWhenForcedOrAGlobalVariableChanged)
{
    struct Case {
        bool force;
        bool changed;
        bool written;
    };
    const Case cases[] = {
        {false, false, false},
        {false, true, true},
        {true, false, true},
        {true, true, true},
    };
    for (const Case& c : cases) {
        fs::remove(PathOf("saveg.dat"));
        fs::remove(PathOf("system.dat"));
        m_host.variables = std::make_shared<CVordaneVariables>();
        // A system variable alone is no change of the global data.
        m_host.variables->SetInt("s.anything", 1);
        if (c.changed) {
            m_host.variables->SetInt("g.count", 1);
        }
        m_saveData->SaveSystemData(c.force);
        EXPECT_EQ(Exists("saveg.dat"), c.written) << "force " << c.force << " changed " << c.changed;
        EXPECT_EQ(Exists("system.dat"), c.written) << "force " << c.force << " changed " << c.changed;
        EXPECT_FALSE(m_host.variables->IsSystemDirty());
    }
}

TEST_F(SaveDataTest, GlobalAndSystemDataSurviveARestart)
{
    m_host.variables->SetText("g.ending", "true end");
    m_host.variables->SetInt("s.textspeed", 40);
    m_host.variables->SetInt("inslot", 1);
    m_host.variables->SetInt("t.scratch", 2);
    m_host.alreadyRead = {{"main.iet", {0, 1, 2}}, {"route\\a.iet", {15}}};
    m_saveData->SaveSystemData(false);
    m_saveData.reset();

    // A new program: a fresh engine and save data over the same directory, booting.
    CFakeHost restarted;
    CSaveData saveData(restarted);
    EXPECT_FALSE(saveData.Load("saveg.dat", CSaveData::KIND_GLOBAL));
    EXPECT_FALSE(saveData.Load("system.dat", CSaveData::KIND_SYSTEM));
    EXPECT_EQ(restarted.variables->GetText("g.ending"), "true end");
    EXPECT_EQ(restarted.variables->GetInt("s.textspeed"), 40);
    EXPECT_EQ(restarted.variables->Find("inslot"), nullptr);
    EXPECT_EQ(restarted.variables->Find("t.scratch"), nullptr);
    EXPECT_EQ(restarted.alreadyRead, m_host.alreadyRead);
    // Loading marks nothing changed: the next unforced store has nothing to write.
    EXPECT_FALSE(restarted.variables->IsSystemDirty());
}

// Each file brings back the variables of its own prefix alone and keeps the rest of the store;
// a crafted file's others (the slot's, "t." ones, the other file's) are set nowhere, and the log
// says which they were. The same when a slot's load reads the two files again, which is also how
// a global or system file that [unison] took whole from a server is read.
TEST_F(SaveDataTest, GlobalAndSystemDataBringBackOnlyTheirOwnVariables)
{
    const struct {
        const char* file;
        uint8_t kind;
        int32_t field;
        TextMap entries;
        std::set<std::string> brought;
        const char* leftOut; // the end of the level-2 line; null: none
    } cases[] = {
        {"saveg.dat", CSaveData::KIND_GLOBAL, 2, {{"g.flag", "on"}, {"g.名前", "x"}}, {"g.flag", "g.名前"}, nullptr},
        {"system.dat", CSaveData::KIND_SYSTEM, 1, {{"s.volume", "300"}}, {"s.volume"}, nullptr},
        {"saveg.dat",
         CSaveData::KIND_GLOBAL,
         2,
         {{"g.flag", "on"}, {"slotvar", "1"}, {"t.x", "1"}, {"s.volume", "0"}},
         {"g.flag"},
         "saveg.dat name:s.volume slotvar t.x"},
        {"system.dat",
         CSaveData::KIND_SYSTEM,
         1,
         {{"s.volume", "300"}, {"slotvar", "1"}, {"t.x", "1"}, {"g.flag", "on"}},
         {"s.volume"},
         "system.dat name:g.flag slotvar t.x"},
    };
    const std::string leftOutLine = "2:セーブデータの種類に合わない変数を読み込みませんでした file:";
    // Without a home folder no key can be had, which the first slot read says once, and every slot
    // gives that reason.
    const char* const kNoHomeLine =
        "1:ホームのフォルダが見つからず、プレイヤーの鍵を置けないため、スロットに印を付けません。"
        "どのスロットも他所から来たものとして遊びます。";
    const char* const kStrangersSlotLine =
        "1:このスロットは他所から来たものとして、制限付きで遊びます（プレイヤーの鍵を用意"
        "できません（鍵のフォルダがないか、書き込めません）） file:";
    bool noHomeTold = false;
    for (const bool bySlot : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.file) + (bySlot ? " read with a slot" : "");
            for (const auto& entry : fs::directory_iterator(m_saveDirectory)) {
                fs::remove_all(entry.path());
            }
            const TextMap& entries = c.entries;
            const int32_t field = c.field;
            WriteRaw(c.file,
                     MakeFile(c.kind == CSaveData::KIND_GLOBAL ? 'G' : 'X', 1000,
                              ArchiveBytes([&](CSerializer& archive) { archive.Write(entries, field); })));
            WriteRaw("slot1", MakeFile('S', 1000, ""));
            m_host.variables = std::make_shared<CVordaneVariables>();
            m_host.variables->SetText("kept", "1");
            m_host.log.clear();
            ASSERT_FALSE(bySlot ? m_saveData->Load("slot1") : m_saveData->Load(c.file, c.kind)) << what;
            for (const auto& entry : c.entries) {
                const auto* value = m_host.variables->Find(entry.first);
                if (c.brought.count(entry.first) != 0) {
                    ASSERT_NE(value, nullptr) << what << ": " << entry.first;
                    EXPECT_EQ(m_host.variables->GetText(entry.first), entry.second) << what;
                } else {
                    EXPECT_EQ(value, nullptr) << what << ": " << entry.first;
                }
            }
            if (!bySlot) {
                EXPECT_EQ(m_host.variables->GetText("kept"), "1") << what;
            }
            std::vector<std::string> expected =
                c.leftOut != nullptr ? std::vector<std::string>{leftOutLine + c.leftOut} : std::vector<std::string>{};
            // A slot made anywhere but by this player's engine says whose it is.
            if (bySlot) {
                if (!noHomeTold) {
                    expected.insert(expected.begin(), kNoHomeLine);
                    noHomeTold = true;
                }
                expected.push_back(kStrangersSlotLine + std::string("slot1"));
            }
            EXPECT_EQ(m_host.log, expected) << what;
        }
    }
}

TEST_F(SaveDataTest, TruncatedOrCorruptedGlobalDataFailsAndChangesNothing)
{
    m_host.variables->SetText("g.a", "alpha");
    m_host.variables->SetText("g.b", "beta");
    m_host.alreadyRead = {{"main.iet", {1, 2, 3}}, {"b.iet", {4}}};
    m_saveData->SaveSystemData(true);
    const std::string good = ReadRaw("saveg.dat");
    ASSERT_GT(good.size(), 16u);

    auto fresh = [&] {
        m_host.variables = std::make_shared<CVordaneVariables>();
        m_host.variables->SetText("g.a", "untouched");
        m_host.alreadyRead = {{"x.iet", {0}}};
    };
    auto unchanged = [&] {
        return m_host.variables->GetText("g.a") == "untouched" && m_host.variables->Find("g.b") == nullptr
               && m_host.alreadyRead == ISaveDataHost::ReadMap{{"x.iet", {0}}};
    };

    // Every truncation but the bare header (a file without fields) cuts into the last field.
    for (size_t length = 0; length < good.size(); ++length) {
        fresh();
        WriteRaw("saveg.dat", good.substr(0, length));
        EXPECT_EQ(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL), length != 8) << "truncated to " << length;
        EXPECT_TRUE(unchanged()) << "truncated to " << length;
    }
    // Damaged bytes anywhere: refused with nothing changed, or read as a (different) valid file.
    for (size_t position = 0; position < good.size(); ++position) {
        for (const uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            std::string bad = good;
            bad[position] = static_cast<char>(value);
            fresh();
            WriteRaw("saveg.dat", bad);
            if (m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL)) {
                EXPECT_TRUE(unchanged()) << "byte " << position << " = " << int(value);
            }
        }
    }
    // A container count far beyond the bytes is refused without trying to make room for it.
    const std::string huge = MakeFile('G', 1000, ArchiveBytes([](CSerializer& archive) {
        archive.Write(int32_t(-1), 2);
    }));
    fresh();
    WriteRaw("saveg.dat", huge);
    EXPECT_TRUE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    EXPECT_TRUE(unchanged());
}

TEST_F(SaveDataTest, AFailedWriteKeepsTheOldFileLogsAndKeepsTheChangedFlag)
{
    m_host.variables->SetText("g.first", "1");
    m_saveData->SaveSystemData(true);
    const std::string before = ReadRaw("saveg.dat");

    // A disk that fills up in the middle of the write: the file size limit of the process.
    m_host.variables->SetText("g.big", std::string(64 * 1024, 'x'));
    ASSERT_TRUE(m_host.variables->IsSystemDirty());
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    m_saveData->SaveSystemData(false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(ReadRaw("saveg.dat"), before);
    EXPECT_TRUE(m_host.variables->IsSystemDirty());
    EXPECT_TRUE(HasLogLine(m_host, "1:セーブデータの書き込みに失敗しました file:saveg.dat"));
    EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"saveg.dat", "system.dat"}));

    // The next unforced store tries again.
    m_saveData->SaveSystemData(false);
    EXPECT_NE(ReadRaw("saveg.dat"), before);
    EXPECT_FALSE(m_host.variables->IsSystemDirty());
}

TEST_F(SaveDataTest, AFileThatCannotBeReplacedLeavesNoTemporaryBehind)
{
    // The final rename is refused, as a judge in force refuses it, once the bytes are written.
    class RefusingSlots : public platform::IWriteJudge {
    public:
        RefusingSlots() : m_before(platform::SetWriteJudge(this)) {}
        ~RefusingSlots() override { platform::SetWriteJudge(m_before); }
        bool RefusesWrite(int, const std::string&, platform::WRITE_PURPOSE purpose) override
        {
            return purpose == platform::WRITE_SLOT;
        }

    private:
        platform::IWriteJudge* m_before;
    };
    {
        RefusingSlots refusing;
        WriteRaw("slot", MakeFile('S', 1000, "before"));
        EXPECT_TRUE(m_saveData->Save("slot", true));
    }
    EXPECT_TRUE(HasLogLine(m_host, "1:セーブデータの書き込みに失敗しました file:slot"));
    EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"slot"}));
    EXPECT_EQ(ReadRaw("slot"), MakeFile('S', 1000, "before"));

    // No save directory at all: nothing is written anywhere.
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_root + "/missing");
    EXPECT_TRUE(m_saveData->Save("slot2", true));
    EXPECT_FALSE(fs::exists(m_root + "/missing"));
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", "relative/save");
    EXPECT_TRUE(m_saveData->Save("slot3", true));
}

TEST_F(SaveDataTest, SlotNamesThatLeaveTheSaveDirectoryAreRefusedAndLogged)
{
    const std::string outside = m_root + "/outside.dat";
    const std::string names[] = {
        outside,
        "../outside.dat",
        "..\\outside.dat",
        "sub/../../outside.dat",
        "sub\\..\\..\\outside.dat",
        "..",
        "\\outside.dat",
        "C:\\outside.dat",
        "c:outside.dat",
        "",
        std::string("a\0b", 3),
    };
    m_host.hooks[ISaveDataHost::HOOK_ON_SAVE] = "onSave";
    WriteRaw("../outside.dat", MakeFile('X', 1000, SystemArchive("s.leaked", "1")));
    for (const std::string& name : names) {
        m_host.log.clear();
        m_host.events.clear();
        EXPECT_TRUE(m_saveData->Save(name, true)) << name;
        EXPECT_TRUE(HasLogLine(m_host, "1:セーブデータのファイル名が不正です")) << name;
        EXPECT_TRUE(m_host.events.empty()) << "no onSave hook for " << name;
        m_host.log.clear();
        EXPECT_TRUE(m_saveData->Load(name)) << name;
        EXPECT_TRUE(HasLogLine(m_host, "1:セーブデータのファイル名が不正です")) << name;
    }
    EXPECT_EQ(m_host.variables->Find("s.leaked"), nullptr);
    EXPECT_EQ(ListSaveDirectory(), std::vector<std::string>{});
    EXPECT_EQ(ReadRaw("../outside.dat"), MakeFile('X', 1000, SystemArchive("s.leaked", "1")));
}

TEST_F(SaveDataTest, SlotNamesMayHoldSubDirectoriesWithEitherSeparator)
{
    m_host.engineText = "chapter two";
    EXPECT_FALSE(m_saveData->Save("slots/a/one.dat", true));
    EXPECT_FALSE(m_saveData->Save("slots\\b\\two.dat", true));
    EXPECT_FALSE(m_saveData->Save("...dat", true));
    EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"...dat", "slots", "slots/a", "slots/a/one.dat",
                                                              "slots/b", "slots/b/two.dat"}));
    m_host.engineText.clear();
    EXPECT_FALSE(m_saveData->Load("slots\\a\\one.dat"));
    EXPECT_EQ(m_host.engineText, "chapter two");
}

TEST_F(SaveDataTest, NamesMatchExistingFilesIgnoringLetterCase)
{
    m_host.engineText = "first";
    ASSERT_FALSE(m_saveData->Save("Slot1.DAT", true));
    m_host.engineText = "second";
    ASSERT_FALSE(m_saveData->Save("slot1.dat", true));
    EXPECT_EQ(ListSaveDirectory(), std::vector<std::string>{"Slot1.DAT"});
    m_host.engineText.clear();
    ASSERT_FALSE(m_saveData->Load("SLOT1.dat"));
    EXPECT_EQ(m_host.engineText, "second");
}

// A file larger than any save is refused before it is read, and the log says so: a slot, and the
// global and system data, which then give way at the next store as a damaged file of theirs
// does, while one that is no save file at all is set aside whole. A file of exactly the largest
// size is read.
TEST_F(SaveDataTest, AFileLargerThanAnySaveIsRefusedUnread)
{
    const std::string tooLarge = "1:セーブデータが大きすぎるため、読み込みません file:";
    const std::size_t overhead = MakeFile('X', 1000, SystemArchive("s.big", "")).size();
    const std::string largest =
        MakeFile('X', 1000, SystemArchive("s.big", std::string(CSaveData::kMaxFileSize - overhead, 'x')));
    ASSERT_EQ(largest.size(), static_cast<std::size_t>(CSaveData::kMaxFileSize));

    WriteRaw("system.dat", largest);
    EXPECT_FALSE(m_saveData->Load("system.dat", CSaveData::KIND_SYSTEM));
    EXPECT_EQ(m_host.variables->GetText("s.big").size(), CSaveData::kMaxFileSize - overhead);
    EXPECT_TRUE(m_host.log.empty());

    m_host.variables->SetText("s.big", "mine");
    WriteRaw("system.dat", largest + "x");
    EXPECT_TRUE(m_saveData->Load("system.dat", CSaveData::KIND_SYSTEM));
    EXPECT_EQ(m_host.variables->GetText("s.big"), "mine");
    EXPECT_EQ(m_host.log, std::vector<std::string>{tooLarge + std::string("system.dat")});

    // Zeros, as a disk may leave them: no save file at all.
    WriteRaw("saveg.dat", "");
    fs::resize_file(PathOf("saveg.dat"), CSaveData::kMaxFileSize + 1);
    EXPECT_TRUE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    WriteRaw("slot.dat", MakeFile('S', 1000, std::string(CSaveData::kMaxFileSize, '\0')));
    EXPECT_TRUE(m_saveData->Load("slot.dat"));
    EXPECT_EQ(m_host.log,
              (std::vector<std::string>{tooLarge + std::string("system.dat"), tooLarge + std::string("saveg.dat"),
                                        tooLarge + std::string("slot.dat")}));
    EXPECT_TRUE(m_host.events.empty());

    m_host.log.clear();
    m_saveData->SaveSystemData(true);
    EXPECT_EQ(ReadRaw("system.dat").substr(0, 4), "BOWX");
    EXPECT_LT(ReadRaw("system.dat").size(), 1024u);
    EXPECT_EQ(ReadRaw("saveg.dat").substr(0, 4), "BOWG");
    EXPECT_EQ(fs::file_size(PathOf("saveg.dat.unknown")), static_cast<uintmax_t>(CSaveData::kMaxFileSize + 1));
    // The engine's own data grown past what a load reads are not known to be damaged: kept.
    EXPECT_EQ(ReadRaw("system.dat.unknown"), largest + "x");
    EXPECT_EQ(m_host.log,
              (std::vector<std::string>{
                  "2:セーブデータではないファイルを別の名前で残しました file:saveg.dat->saveg.dat.unknown",
                  "2:セーブデータではないファイルがあった場所にセーブデータを保存しました file:saveg.dat",
                  "2:読み込めないほど大きいセーブデータを別の名前で残しました file:system.dat->system.dat.unknown"}));
}

} // namespace
} // namespace vordane::test
