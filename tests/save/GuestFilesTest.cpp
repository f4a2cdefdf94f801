// What a stranger's playthrough may change on the disk, judged by what stands in the place: it makes
// new slots and pictures, which its own seal marks, writes over and removes only those, and leaves
// everything else (the player's slots and their seals, a file a zip brought with a seal of the
// guest's kind that this player's engine did not code, links and folders) as it is. Outside such a
// playthrough nothing is judged.
#include "tests/save/SaveDataFixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "classes/common/file/CFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "platform/os/GuestFiles.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "tests/support/OtherAccount.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

class GuestFilesTest : public SaveDataTest {
protected:
    void SetUp() override
    {
        SaveDataTest::SetUp();
        CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_root + "/player");
    }
    void TearDown() override
    {
        m_saveData->GetGuest().End();
        SaveDataTest::TearDown();
    }

    platform::FilePlace Place(const std::string& leaf)
    {
        platform::FilePlace place;
        EXPECT_EQ(platform::OpenPlaceBelow(m_saveDirectory, leaf, false, place), platform::FOLDER_OPENED);
        return place;
    }
    // Writes the bytes as the guest makes a file of the kind: judged, written, marked.
    bool MakeAsGuest(const std::string& leaf, const std::string& bytes, platform::WRITE_PURPOSE purpose)
    {
        CGuestPlay& guest = m_saveData->GetGuest();
        const platform::FilePlace place = Place(leaf);
        if (guest.RefusesWrite(place, purpose) || platform::WriteFileAtomically(place, {bytes}, purpose)) {
            return true;
        }
        guest.MarkMade(place, {bytes});
        return false;
    }
};

TEST_F(GuestFilesTest, AGuestChangesOnlyWhatItMade)
{
    CGuestPlay& guest = m_saveData->GetGuest();
    // The player's own sealed slot, and a picture of theirs.
    WriteRaw("own.dat", MakeFile('S', 1000, ""));
    ASSERT_FALSE(m_saveData->GetSeal().Seal("own.dat", {MakeFile('S', 1000, "")}));
    WriteRaw("picture.png", "the player's picture");
    fs::create_directory(PathOf("folder"));
    fs::create_symlink(PathOf("own.dat"), PathOf("link.dat"));
    fs::create_symlink(m_root + "/nowhere", PathOf("dangling.png"));

    guest.Begin();
    ASSERT_FALSE(MakeAsGuest("made.dat", "guest slot", platform::WRITE_SLOT));
    ASSERT_FALSE(MakeAsGuest("made.png", "guest picture", platform::WRITE_PICTURE));
    // A file the guest made and that was changed since, and one beside a copy of a guest's seal.
    ASSERT_FALSE(MakeAsGuest("changed.dat", "guest slot", platform::WRITE_SLOT));
    WriteRaw("changed.dat", "guest slot, changed");
    WriteRaw("forged.dat", "guest slot");
    fs::copy_file(PathOf("made.dat.seal"), PathOf("forged.dat.seal"));

    const struct {
        const char* leaf;
        platform::WRITE_PURPOSE purpose;
        bool refused;
    } rows[] = {
        {"new.dat", platform::WRITE_SLOT, false},
        {"new.png", platform::WRITE_PICTURE, false},
        {"new.txt", platform::WRITE_FILE, true},
        {"new.txt", platform::WRITE_RENAME, true},
        {"made.dat", platform::WRITE_SLOT, false},
        {"made.png", platform::WRITE_PICTURE, false},
        {"made.dat", platform::WRITE_REMOVE, false},
        {"made.dat", platform::WRITE_FILE, true},
        {"made.dat", platform::WRITE_RENAME, true},
        {"own.dat", platform::WRITE_SLOT, true},
        {"own.dat", platform::WRITE_REMOVE, true},
        {"own.dat.seal", platform::WRITE_SLOT, true},
        {"picture.png", platform::WRITE_PICTURE, true},
        {"picture.png", platform::WRITE_REMOVE, true},
        {"changed.dat", platform::WRITE_SLOT, true},
        {"forged.dat", platform::WRITE_SLOT, true},
        {"folder", platform::WRITE_SLOT, true},
        {"link.dat", platform::WRITE_SLOT, true},
        {"link.dat", platform::WRITE_REMOVE, true},
        {"dangling.png", platform::WRITE_PICTURE, true},
        // The engine's seal beside what it has just judged.
        {"own.dat.seal", platform::WRITE_SEAL, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.refused, guest.RefusesWrite(Place(row.leaf), row.purpose)) << row.leaf << " " << row.purpose;
    }
    // What the guest made plays as a stranger's, never as the player's own.
    EXPECT_EQ(CSlotSeal::SEAL_GUEST, m_saveData->GetSeal().Check("made.dat", "guest slot"));
    EXPECT_FALSE(m_saveData->GetSeal().Holds("made.dat"));

    // Outside a stranger's playthrough the player's play changes whatever it means to.
    guest.End();
    for (const auto& row : rows) {
        EXPECT_FALSE(guest.RefusesWrite(Place(row.leaf), row.purpose)) << row.leaf;
    }
    // And the next playthrough of this player knows what the last one made.
    guest.Begin();
    EXPECT_FALSE(guest.RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
    EXPECT_TRUE(guest.RefusesWrite(Place("own.dat"), platform::WRITE_SLOT));
}

// A guest's new file never stands unmarked: whatever writes it, its guest's seal stands beside its
// name before it takes its place, and where none can be written (a folder at the seal's name, which
// a guest may not move) the file is not made and nothing is left. The game's reads pass over it from
// then on, the reads of saves do not; and once the player's own play writes there, it is theirs
// and the game finds it again.
TEST_F(GuestFilesTest, AGuestsNewFileIsMarkedBeforeItStandsAndOnlyThePlayersOwnWriteUnmarksIt)
{
    CGuestPlay& guest = m_saveData->GetGuest();
    fs::create_directory(PathOf("blocked.dat.seal"));
    const auto gameFinds = [this](const std::string& leaf) {
        CFile file;
        return !file.Open(PathOf(leaf).c_str());
    };
    const auto saveReads = [this](const std::string& leaf) {
        CFile file;
        return !file.OpenSaveFile(PathOf(leaf));
    };

    const std::string slot = MakeFile('S', 1000, "");
    // The player's key is there before any stranger's slot loads: its load is checked with it.
    ASSERT_FALSE(m_saveData->Save("own.dat", true));
    guest.Begin();
    // Written by a road that never marks anything itself.
    ASSERT_FALSE(platform::WriteFileAtomically(Place("made.dat"), {slot}, platform::WRITE_SLOT));
    ASSERT_FALSE(platform::WriteFileAtomically(Place("made.png"), {"guest picture"}, platform::WRITE_PICTURE));
    for (const char* leaf : {"made.dat", "made.png"}) {
        SCOPED_TRACE(leaf);
        EXPECT_TRUE(platform::IsGuestFile(PathOf(leaf)));
        EXPECT_FALSE(gameFinds(leaf));
        EXPECT_TRUE(saveReads(leaf));
    }
    // Its seal holds for its name alone until it follows the bytes; the file is the guest's all the
    // same, and the guest may write over it.
    EXPECT_FALSE(guest.RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
    guest.MarkMade(Place("made.dat"), {slot});
    const std::string slotSeal = ReadRaw("made.dat.seal");
    // New bytes over its own file: marked for its name again before they stand there, so that if
    // the program ended before the seal followed them, the game would still pass over the file.
    ASSERT_FALSE(platform::WriteFileAtomically(Place("made.dat"), {slot + "more"}, platform::WRITE_SLOT));
    EXPECT_NE(slotSeal, ReadRaw("made.dat.seal"));
    EXPECT_TRUE(platform::IsGuestFile(PathOf("made.dat")));
    EXPECT_FALSE(gameFinds("made.dat"));
    guest.MarkMade(Place("made.dat"), {slot + "more"});
    EXPECT_TRUE(platform::IsGuestFile(PathOf("made.dat")));

    const std::vector<std::string> before = ListSaveDirectory();
    EXPECT_TRUE(guest.RefusesWrite(Place("blocked.dat"), platform::WRITE_SLOT));
    EXPECT_TRUE(platform::WriteFileAtomically(Place("blocked.dat"), {"guest slot"}, platform::WRITE_SLOT));
    EXPECT_EQ(before, ListSaveDirectory());
    // A seal written for a file that was not made after all goes again.
    EXPECT_FALSE(guest.RefusesWrite(Place("unmade.png"), platform::WRITE_PICTURE));
    guest.ForgetRemoved(Place("unmade.png"));
    EXPECT_EQ(before, ListSaveDirectory());

    guest.End();
    // The player's own picture over the guest's, and the player's own slot over the guest's.
    ASSERT_FALSE(platform::WriteFileAtomically(Place("made.png"), {"the player's picture"}, platform::WRITE_PICTURE));
    guest.MarkMade(Place("made.png"), {"the player's picture"});
    m_host.engineText = "the player's slot";
    ASSERT_FALSE(m_saveData->Save("made.dat", true));
    ASSERT_FALSE(m_saveData->Save("blocked.dat", true));
    for (const char* leaf : {"made.dat", "made.png", "blocked.dat"}) {
        SCOPED_TRACE(leaf);
        EXPECT_FALSE(platform::IsGuestFile(PathOf(leaf)));
        EXPECT_TRUE(gameFinds(leaf));
    }
    EXPECT_TRUE(m_saveData->GetSeal().Holds("made.dat"));
}

// Without a key of the player's, what a guest makes is known for as long as the program runs, by a
// key of the run that every engine of it shares: the next playthrough may write over it, and the
// game's reads pass over it.
TEST_F(GuestFilesTest, WithoutThePlayersKeyAGuestKnowsWhatItMadeWhileTheProgramRuns)
{
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", "");
    m_saveData = std::make_unique<CSaveData>(m_host);
    CGuestPlay& guest = m_saveData->GetGuest();
    guest.Begin();
    ASSERT_FALSE(MakeAsGuest("made.dat", MakeFile('S', 1000, ""), platform::WRITE_SLOT));
    EXPECT_FALSE(guest.RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
    guest.End();
    m_saveData = std::make_unique<CSaveData>(m_host);
    m_saveData->GetGuest().Begin();
    EXPECT_FALSE(m_saveData->GetGuest().RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
    m_saveData->GetGuest().End();
    EXPECT_TRUE(platform::IsGuestFile(PathOf("made.dat")));
    // A later run's key is another: its seal is nobody's then, and hides nothing.
    CSlotSeal::ForgetRunKey();
    m_saveData = std::make_unique<CSaveData>(m_host);
    EXPECT_FALSE(platform::IsGuestFile(PathOf("made.dat")));
    m_saveData->GetGuest().Begin();
    EXPECT_TRUE(m_saveData->GetGuest().RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
}

// A file is a guest's only where its guest's seal holds, under the player's key as it stands in
// their data folder, for its name and bytes, or for its name alone while the guest is making it:
// only then do the game's reads pass over it. A seal of that form which holds for nothing hides
// nothing, whatever it is: 32 zero bytes a zip adds, other bytes, a real seal copied beside another
// file, one left beside a file changed since, one a guest of another player coded, or one whose key
// the player no longer has or keeps open to others. The reads of the save folder see all of them.
// Asking never makes, sets aside or copies a key.
TEST_F(GuestFilesTest, AFileIsAGuestsOnlyWhereItsGuestsSealHoldsForItsBytes)
{
    // The player's own slot with its seal: the key is there before any stranger's slot loads.
    const std::string slot = MakeFile('S', 1000, "");
    const std::string picture = std::string("\x89PNG\r\n\x1a\n") + "guest picture";
    WriteRaw("own.dat", slot);
    ASSERT_FALSE(m_saveData->GetSeal().Seal("own.dat", {slot}));
    CGuestPlay& guest = m_saveData->GetGuest();
    guest.Begin();
    ASSERT_FALSE(MakeAsGuest("made.dat", slot, platform::WRITE_SLOT));
    ASSERT_FALSE(MakeAsGuest("made.png", picture, platform::WRITE_PICTURE));
    ASSERT_FALSE(MakeAsGuest("changed.dat", slot, platform::WRITE_SLOT));
    // Judged and marked, but not written yet.
    ASSERT_FALSE(guest.RefusesWrite(Place("making.png"), platform::WRITE_PICTURE));
    guest.End();
    WriteRaw("making.png", "half a picture");
    WriteRaw("changed.dat", slot + "changed since");
    // A guest makes slots and pictures alone: a seal of this player's guest coded for a text holds
    // for nothing the game reads.
    WriteRaw("text.dat", "a memo");
    guest.Begin();
    ASSERT_FALSE(m_saveData->GetSeal().SealGuestFile(Place("text.dat"), {"a memo"}));
    guest.End();
    const std::string guestForm = "VSG1";
    const struct {
        const char* leaf;
        std::string seal;
    } brought[] = {
        {"zeros.dat", guestForm + std::string(32, '\0')}, {"bytes.dat", guestForm + std::string(32, '\x5A')},
        {"copied.dat", ReadRaw("made.dat.seal")},         {"copiedmark.png", ReadRaw("making.png.seal")},
        {"short.dat", guestForm + std::string(31, '\0')},
    };
    for (const auto& file : brought) {
        WriteRaw(file.leaf, slot);
        WriteRaw(std::string(file.leaf) + ".seal", file.seal);
    }
    // A guest of another player, whose engine codes with their key.
    WriteRaw("other.dat", slot);
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_root + "/another");
    {
        CSlotSeal another([](int32_t, const std::string&) {});
        ASSERT_FALSE(another.SealGuestFile(Place("other.dat"), {slot}));
    }
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_root + "/player");

    const struct {
        const char* leaf;
        bool guests;
    } rows[] = {
        {"made.dat", true},     {"made.png", true},    {"making.png", true},      {"zeros.dat", false},
        {"bytes.dat", false},   {"copied.dat", false}, {"copiedmark.png", false}, {"short.dat", false},
        {"changed.dat", false}, {"other.dat", false},  {"own.dat", false},        {"text.dat", false},
    };
    const auto expect = [this](const char* leaf, bool guests) {
        SCOPED_TRACE(leaf);
        EXPECT_EQ(guests, platform::IsGuestFile(PathOf(leaf)));
        CFile game;
        EXPECT_EQ(guests, game.Open(PathOf(leaf).c_str()));
        CFile save;
        EXPECT_FALSE(save.OpenSaveFile(PathOf(leaf)));
        CFile saveNative;
        EXPECT_FALSE(saveNative.OpenNativeSaveFile(PathOf(leaf)));
    };
    for (const auto& row : rows) {
        expect(row.leaf, row.guests);
    }

    // The key as it stands in the player's data folder decides, and is never made or changed by a
    // read of the game's: gone, or open to others, it makes nothing a guest's.
    const std::string key = m_root + "/player/" + CSlotSeal::kKeyFile;
    const std::string former = m_root + "/player/" + CSlotSeal::kFormerKeyFile;
    const std::string kept = m_root + "/kept.key";
    fs::rename(key, kept);
    // The copy the engine left for an earlier engine when it made the key goes too.
    fs::remove(former);
    expect("made.dat", false);
    expect("making.png", false);
    EXPECT_FALSE(fs::exists(key));
    // Under the former name alone, as an earlier engine kept it: the engine would copy it, so it counts.
    fs::copy_file(kept, former);
    expect("made.dat", true);
    EXPECT_FALSE(fs::exists(key));
    fs::remove(former);
    fs::copy_file(kept, key);
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    expect("made.dat", false);
    EXPECT_TRUE(fs::exists(key));
    EXPECT_FALSE(fs::exists(key + ".old"));
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    expect("made.dat", true);
}

// The rows of AsAnOrdinaryUserASealItCannotReadOrTrustHidesNothing, run in a process of that user
// in its own folder: each failed row sets its bit of the result.
int OrdinaryUsersRows(const std::string& folder)
{
    // Only the user's own key may make a seal hold here.
    CSlotSeal::ForgetRunKey();
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("PlayerDataPath", folder + "/player");
    settings->SetString("GameDataPath", folder + "/save");
    settings->SetString("SaveDataPath", folder + "/save");
    fs::create_directory(folder + "/save");
    const std::string made = folder + "/save/made.dat";
    const std::string slot = "BOWS guest slot";
    std::ofstream(made, std::ios::binary) << slot;
    platform::FilePlace place;
    CSlotSeal seal([](int32_t, const std::string&) {});
    if (platform::OpenPlaceBelow(folder + "/save", "made.dat", false, place) != platform::FOLDER_OPENED ||
        seal.SealGuestFile(place, {slot})) {
        return 64;
    }
    const auto gameReads = [](const std::string& path) {
        CFile file;
        char byte = 0;
        return !file.Open(path.c_str()) && file.Read(&byte, 1) == 1;
    };
    int failed = 0;
    // The seal of the user's own key holds.
    failed |= platform::IsGuestFile(made) && !gameReads(made) ? 0 : 1;
    // A seal the user cannot read, as a zip that keeps modes restores it, tells nothing.
    ::chmod((made + ".seal").c_str(), 0);
    failed |= !platform::IsGuestFile(made) && gameReads(made) ? 0 : 2;
    ::chmod((made + ".seal").c_str(), 0644);
    // A forged seal of mode 000 beside the game's data hides none of it.
    const std::string data = folder + "/save/data.txt";
    std::ofstream(data, std::ios::binary) << "5";
    std::ofstream(data + ".seal", std::ios::binary) << "VSG1" << std::string(32, '\0');
    ::chmod((data + ".seal").c_str(), 0);
    failed |= !platform::IsGuestFile(data) && gameReads(data) ? 0 : 4;
    // A key the user keeps open to others is nobody's to trust.
    const std::string key = folder + "/player/" + CSlotSeal::kKeyFile;
    ::chmod(key.c_str(), 0640);
    failed |= !platform::IsGuestFile(made) ? 0 : 8;
    ::chmod(key.c_str(), 0600);
    failed |= platform::IsGuestFile(made) ? 0 : 16;
    return failed;
}

// As an ordinary user (modes that the administrator's processes ignore): a guest's seal under the
// user's own key holds, while a seal the user cannot read, and one under a key the user keeps open
// to others, hide nothing, a forged one of mode 000 beside the game's data file included.
TEST_F(GuestFilesTest, AsAnOrdinaryUserASealItCannotReadOrTrustHidesNothing)
{
    if (!CanBecomeOtherAccount()) {
        GTEST_SKIP() << kOtherAccountSkipReason;
    }
    const std::string folder = m_root + "/user";
    fs::create_directory(folder);
    ASSERT_EQ(0, ::chmod(m_root.c_str(), 0755));
    ASSERT_EQ(0, ::chown(folder.c_str(), kOtherAccount, kOtherAccount));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(BecomeOtherAccount() ? 128 : OrdinaryUsersRows(folder));
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the bits of the rows that failed";
}

// The global and system data a guest stores go to its copy, never to the files, and come back from
// the copy while it plays.
TEST_F(GuestFilesTest, TheGuestStoresTheGlobalAndSystemDataInItsCopy)
{
    m_host.variables->SetText("g.ending", "7");
    m_host.variables->SetText("s.textspeed", "30");
    m_saveData->SaveSystemData(true);
    const std::string global = ReadRaw("saveg.dat");
    const std::string system = ReadRaw("system.dat");

    m_saveData->GetGuest().Begin();
    m_host.variables->SetText("g.ending", "0");
    m_host.variables->SetText("s.textspeed", "1");
    m_saveData->SaveSystemData(true);
    EXPECT_EQ(global, ReadRaw("saveg.dat"));
    EXPECT_EQ(system, ReadRaw("system.dat"));
    m_host.variables->SetText("g.ending", "gone");
    ASSERT_FALSE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    EXPECT_EQ("0", m_host.variables->GetText("g.ending"));

    m_saveData->GetGuest().End();
    ASSERT_FALSE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    ASSERT_FALSE(m_saveData->Load("system.dat", CSaveData::KIND_SYSTEM));
    EXPECT_EQ("7", m_host.variables->GetText("g.ending"));
    EXPECT_EQ("30", m_host.variables->GetText("s.textspeed"));
}

} // namespace
} // namespace vordane::test
