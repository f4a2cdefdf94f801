// The game's reads of loose files pass over a file the teller in force knows as a guest's, as if it
// were not there, whatever road the name takes to the disk (a script name, its letter case matched
// first, or a native path); the reads of the save folder, by a script name or a native path, and a
// file's time, read it as it stands. Beside each, a file of the game's own opens as ever, and with
// no teller in force nothing is passed over.
#include "platform/os/FileTime.h"
#include "platform/os/GuestFiles.h"
#include "platform/os/Path.h"
#include "tests/support/KnownGuestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace platform = vordane::platform;
using vordane::test::KnownGuestFiles;
using vordane::test::TempDir;

namespace {

class GuestFileReadTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_game.Write("image/made.png", "the guest's");
        m_game.Write("image/own.png", "the game's");
        platform::SetBaseDirectory(m_game.Path());
    }
    void TearDown() override { platform::SetBaseDirectory(std::string()); }

    // What the stream holds; "<none>" for no stream.
    static std::string Drain(FILE* stream)
    {
        if (stream == nullptr) {
            return "<none>";
        }
        char buffer[64];
        const size_t size = std::fread(buffer, 1, sizeof buffer, stream);
        std::fclose(stream);
        return std::string(buffer, size);
    }

    TempDir m_game{"guest-read"};
};

TEST_F(GuestFileReadTest, TheGamesReadsPassOverAGuestsFileAndSaveReadsDoNot)
{
    const struct {
        const char* what;
        std::function<std::string(GuestFileReadTest&, const std::string& leaf)> read;
        bool passesOver;
    } roads[] = {
        {"a script name", [](GuestFileReadTest&, const std::string& leaf) {
             return Drain(platform::OpenGameFileForRead("image\\" + leaf));
         }, true},
        {"a script name in another letter case", [](GuestFileReadTest&, const std::string& leaf) {
             std::string upper = leaf;
             for (char& c : upper) {
                 c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
             }
             return Drain(platform::OpenGameFileForRead("IMAGE\\" + upper));
         }, true},
        {"a native path", [](GuestFileReadTest& t, const std::string& leaf) {
             return Drain(platform::OpenNativeGameFileForRead(t.m_game.PathOf("image/" + leaf)));
         }, true},
        {"a save file", [](GuestFileReadTest&, const std::string& leaf) {
             return Drain(platform::OpenSaveFileForRead("IMAGE\\" + leaf));
         }, false},
        {"a save file at a native path", [](GuestFileReadTest& t, const std::string& leaf) {
             return Drain(platform::OpenNativeSaveFileForRead(t.m_game.PathOf("image/" + leaf)));
         }, false},
        {"a file's time", [](GuestFileReadTest& t, const std::string& leaf) {
             int64_t seconds = 0;
             std::tm local{};
             return platform::GetFileModificationTime(t.m_game.PathOf("image/" + leaf), seconds, local)
                 ? std::string("<none>")
                 : t.m_game.Read("image/" + leaf);
         }, false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        {
            const KnownGuestFiles guests({"made.png"});
            EXPECT_EQ(road.read(*this, "made.png"), road.passesOver ? "<none>" : "the guest's");
            EXPECT_EQ(road.read(*this, "own.png"), "the game's");
        }
        EXPECT_EQ(road.read(*this, "made.png"), "the guest's");
    }
}

TEST_F(GuestFileReadTest, APathIsToldByItsFolderAndItsLastPart)
{
    KnownGuestFiles guests({"made.png"});
    EXPECT_TRUE(platform::IsGuestFile(m_game.PathOf("image/made.png")));
    EXPECT_FALSE(platform::IsGuestFile(m_game.PathOf("image/own.png")));
    // A folder that is not there holds nothing of anyone's.
    EXPECT_FALSE(platform::IsGuestFile(m_game.PathOf("none/made.png")));
    EXPECT_FALSE(platform::IsGuestFileAt(-1, "made.png"));
}

} // namespace
