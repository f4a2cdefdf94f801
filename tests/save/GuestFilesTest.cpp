// What a stranger's playthrough may change on the disk, judged by what stands in the place: it makes
// new slots and pictures, which its own seal marks, writes over and removes only those, and leaves
// everything else (the player's slots and their seals, a file a zip brought with a seal of the
// guest's kind that this player's engine did not code, links and folders) as it is. Outside such a
// playthrough nothing is judged.
#include "tests/save/SaveDataFixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "platform/os/GuestFiles.h"
#include "projects/vordane/save/CGuestPlay.h"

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
    // Its seal holds for no bytes yet: the guest writes over it only once the seal follows them.
    EXPECT_TRUE(guest.RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
    guest.MarkMade(Place("made.dat"), {slot});
    EXPECT_FALSE(guest.RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));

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

// Without a key of the player's, what a guest makes is known for as long as the program runs.
TEST_F(GuestFilesTest, WithoutThePlayersKeyAGuestKnowsWhatItMadeWhileTheProgramRuns)
{
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", "");
    m_saveData = std::make_unique<CSaveData>(m_host);
    CGuestPlay& guest = m_saveData->GetGuest();
    guest.Begin();
    ASSERT_FALSE(MakeAsGuest("made.dat", "guest slot", platform::WRITE_SLOT));
    EXPECT_FALSE(guest.RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
    guest.End();
    // Another run's key is another: its seal is nobody's then.
    m_saveData = std::make_unique<CSaveData>(m_host);
    m_saveData->GetGuest().Begin();
    EXPECT_TRUE(m_saveData->GetGuest().RefusesWrite(Place("made.dat"), platform::WRITE_SLOT));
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
