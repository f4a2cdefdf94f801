// Folders below a root reached one part at a time, never through a symbolic link, and held open:
// what is written, read or removed through the place stays in the folder that was checked.
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform = vordane::platform;
namespace fs = std::filesystem;
using vordane::test::ReadFile;
using vordane::test::TempDir;

namespace {

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_game.Write("Sub/Inside.txt", "inside");
        m_game.Write("file", "a file where a folder goes");
        fs::create_directory_symlink(m_game.PathOf("Sub"), m_game.PathOf("link-in"));
        fs::create_directory_symlink(m_outside.Path(), m_game.PathOf("link-out"));
        m_outside.Write("x.txt", "the other file");
    }

    // The folder that held the place is now elsewhere, and a link to outside stands in its path.
    void SwapForALink(const std::string& folder) const
    {
        fs::rename(m_game.PathOf(folder), m_game.PathOf(folder + "-moved"));
        fs::create_directory_symlink(m_outside.Path(), m_game.PathOf(folder));
    }

    TempDir m_game{"folder-game"};
    TempDir m_outside{"folder-outside"};
};

TEST_F(FolderTest, PlacesAreReachedPartByPartWithoutFollowingALink)
{
    const struct {
        std::string name;
        bool create;
        platform::FOLDER_RESULT result;
        std::string path; // where the place's file would be, for the opened ones
    } cases[] = {
        {"Sub/new.txt", false, platform::FOLDER_OPENED, "Sub/new.txt"},
        {"sub/INSIDE.TXT", false, platform::FOLDER_OPENED, "Sub/Inside.txt"},
        {"./Sub//x.txt", false, platform::FOLDER_OPENED, "Sub/x.txt"},
        {"top.txt", false, platform::FOLDER_OPENED, "top.txt"},
        {"made/deeper/x.txt", true, platform::FOLDER_OPENED, "made/deeper/x.txt"},
        {"missing/x.txt", false, platform::FOLDER_FAILED, ""},
        {"file/x.txt", true, platform::FOLDER_FAILED, ""},
        {"Sub/", false, platform::FOLDER_FAILED, ""},
        {"", false, platform::FOLDER_FAILED, ""},
        {"link-out/x.txt", false, platform::FOLDER_REFUSED, ""},
        {"link-out/new/x.txt", true, platform::FOLDER_REFUSED, ""},
        // A link that stays inside is a link all the same.
        {"link-in/x.txt", false, platform::FOLDER_REFUSED, ""},
        {"LINK-IN/x.txt", false, platform::FOLDER_REFUSED, ""},
        {"../x.txt", false, platform::FOLDER_REFUSED, ""},
        {"Sub/../../x.txt", true, platform::FOLDER_REFUSED, ""},
        {"Sub/..", false, platform::FOLDER_REFUSED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), c.name, c.create, place), c.result);
        EXPECT_EQ(place.IsOpen(), c.result == platform::FOLDER_OPENED);
        if (place.IsOpen()) {
            EXPECT_FALSE(platform::WriteFileAtomically(place, {"written"}));
            EXPECT_EQ(m_game.Read(c.path), "written");
        }
    }
    EXPECT_FALSE(m_game.Exists("missing"));
    EXPECT_EQ(ReadFile(m_outside.PathOf("x.txt")), "the other file");
    EXPECT_FALSE(m_outside.Exists("new"));
    platform::FilePlace place;
    EXPECT_EQ(platform::OpenPlaceBelow(m_game.PathOf("not-there"), "x.txt", true, place), platform::FOLDER_FAILED);
    EXPECT_FALSE(m_game.Exists("not-there"));
}

TEST_F(FolderTest, WritesReadsAndRemovalsStayInTheFolderOpenedWhenItIsSwappedForALinkMeanwhile)
{
    m_game.Write("a/x.txt", "old");
    m_game.Write("b/x.txt", "old");
    m_game.Write("c/x.txt", "BOWS");
    m_game.Write("d/x.txt", "old");
    platform::FilePlace a;
    platform::FilePlace b;
    platform::FilePlace c;
    platform::FilePlace d;
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), "a/x.txt", false, a), platform::FOLDER_OPENED);
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), "b/x.txt", false, b), platform::FOLDER_OPENED);
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), "c/x.txt", false, c), platform::FOLDER_OPENED);
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), "d/x.txt", false, d), platform::FOLDER_OPENED);
    for (const char* folder : {"a", "b", "c", "d"}) {
        SwapForALink(folder);
    }

    EXPECT_FALSE(platform::WriteFileAtomically(a, {"replaced"}));
    FILE* stream = platform::OpenFileForWriteAt(b);
    ASSERT_NE(stream, nullptr);
    std::fputs("streamed", stream);
    std::fclose(stream);
    std::string head;
    EXPECT_EQ(platform::InspectPlace(c, 4, head), platform::ENTRY_FILE);
    EXPECT_EQ(head, "BOWS");
    EXPECT_FALSE(platform::RemoveFileAt(d));

    EXPECT_EQ(m_game.Read("a-moved/x.txt"), "replaced");
    EXPECT_EQ(m_game.Read("b-moved/x.txt"), "streamed");
    EXPECT_FALSE(m_game.Exists("d-moved/x.txt"));
    EXPECT_EQ(ReadFile(m_outside.PathOf("x.txt")), "the other file");
}

TEST_F(FolderTest, WhatStandsInAPlaceIsToldWithoutFollowingALink)
{
    m_game.Write("short.dat", "BO");
    m_game.Write("empty.dat", "");
    fs::create_symlink(m_outside.PathOf("x.txt"), m_game.PathOf("to-outside"));
    const struct {
        const char* name;
        platform::ENTRY_KIND kind;
        const char* head;
        int64_t size;
    } cases[] = {
        {"Sub/Inside.txt", platform::ENTRY_FILE, "insi", 6},
        {"short.dat", platform::ENTRY_FILE, "BO", 2},
        {"empty.dat", platform::ENTRY_FILE, "", 0},
        {"to-outside", platform::ENTRY_LINK, "", -1},
        {"Sub", platform::ENTRY_DIRECTORY, "", -1},
        {"none.dat", platform::ENTRY_MISSING, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), c.name, false, place), platform::FOLDER_OPENED);
        std::string head = "stale";
        int64_t size = 99;
        EXPECT_EQ(platform::InspectPlace(place, 4, head, &size), c.kind);
        EXPECT_EQ(head, c.head);
        EXPECT_EQ(size, c.size);
    }
    // Asked for everything, a file larger than one read comes whole.
    const std::string large(300000, 'L');
    m_game.Write("large.dat", large);
    platform::FilePlace place;
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), "large.dat", false, place), platform::FOLDER_OPENED);
    std::string whole;
    EXPECT_EQ(platform::InspectPlace(place, SIZE_MAX, whole), platform::ENTRY_FILE);
    EXPECT_TRUE(whole == large) << whole.size();
}

// A file set aside under a new name never takes the place of anything already there, and a link
// is renamed itself, never followed.
TEST_F(FolderTest, ARenameWithoutReplacingMovesOnlyToAFreeName)
{
    m_game.Write("Sub/taken.txt", "taken");
    fs::create_symlink(m_outside.PathOf("x.txt"), m_game.PathOf("Sub/link"));
    const struct {
        const char* from;
        std::string to;
        bool failed;
        bool taken;
    } cases[] = {
        {"Inside.txt", "Inside.txt.aside", false, false},
        {"Inside.txt.aside", "taken.txt", true, true},
        {"Inside.txt.aside", "link", true, true},
        {"Inside.txt.aside", "../out.txt", true, false},
        {"Inside.txt.aside", "", true, false},
        {"Inside.txt.aside", "..", true, false},
        {"Inside.txt.aside", std::string("a\0b", 3), true, false},
        {"missing.txt", "missing.aside", true, false},
        {"link", "link.aside", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("Sub"), c.from, false, place), platform::FOLDER_OPENED);
        bool taken = !c.taken;
        EXPECT_EQ(platform::RenameWithoutReplacingAt(place, c.to, taken), c.failed);
        EXPECT_EQ(taken, c.taken);
    }
    EXPECT_EQ(m_game.Read("Sub/Inside.txt.aside"), "inside");
    EXPECT_EQ(m_game.Read("Sub/taken.txt"), "taken");
    EXPECT_FALSE(m_game.Exists("Sub/Inside.txt"));
    EXPECT_FALSE(m_game.Exists("out.txt"));
    EXPECT_TRUE(fs::is_symlink(m_game.PathOf("Sub/link.aside")));
    EXPECT_EQ(ReadFile(m_outside.PathOf("x.txt")), "the other file");
}

TEST_F(FolderTest, MakeFolderFollowsTheCallersOwnPathAndMakesTheRestAsWritten)
{
    // The existing part may pass a link (a home folder kept elsewhere, say); what is made below it
    // keeps the letter case it was asked for.
    fs::create_directory(m_game.PathOf("sub"));
    const struct {
        std::string path;
        platform::FOLDER_RESULT result;
        std::string made; // inside the game folder, "" for none
    } cases[] = {
        {m_game.PathOf("link-in/Saves/slot"), platform::FOLDER_OPENED, "Sub/Saves/slot"},
        {m_game.PathOf("Sub"), platform::FOLDER_OPENED, "Sub"},
        {m_game.PathOf("SUB/new") + "/", platform::FOLDER_OPENED, "SUB/new"},
        {m_game.PathOf("file/below"), platform::FOLDER_FAILED, ""},
        {m_game.PathOf("Sub/Inside.txt"), platform::FOLDER_FAILED, ""},
        {"", platform::FOLDER_FAILED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::HeldFolder folder;
        ASSERT_EQ(platform::MakeFolder(c.path, folder), c.result);
        EXPECT_EQ(folder.IsOpen(), c.result == platform::FOLDER_OPENED);
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(m_game.PathOf(c.made)));
            EXPECT_TRUE(platform::CanCreateFileIn(folder));
        }
    }
    EXPECT_FALSE(fs::exists(m_game.PathOf("sub/new")));
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(m_game.PathOf("Sub/Saves/slot")));
}

// Native names (a game's Lua) are matched as written: a name of another letter case is another
// file, as every other reader of the name finds it.
TEST_F(FolderTest, AnExactPlaceKeepsTheLetterCaseAsWritten)
{
    platform::FilePlace place;
    EXPECT_EQ(platform::OpenPlaceBelow(m_game.Path(), "sub/Inside.txt", false, place, true), platform::FOLDER_FAILED);
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.Path(), "Sub/INSIDE.TXT", false, place, true), platform::FOLDER_OPENED);
    EXPECT_EQ(place.leaf, "INSIDE.TXT");
    EXPECT_EQ(platform::OpenPlaceBelow(m_game.Path(), "link-in/x.txt", false, place, true), platform::FOLDER_REFUSED);
}

// A file opened in a place as fopen opens it for each mode, but never through a link standing
// there: a new file replaces the link for "w", every other mode fails on it and leaves it and its
// target as they were.
TEST_F(FolderTest, AFileOpensAsItsModeSaysAndNeverThroughALinkInItsPlace)
{
    enum STANDING { FILE_OLD, NOTHING, LINK_OUT, DANGLING, FOLDER };
    const struct {
        const char* mode;
        STANDING standing;
        int error;         // 0: opened
        const char* after; // the place's file after "new" is written, or the read; null: as it was
    } cases[] = {
        {"w", FILE_OLD, 0, "new"},         {"wb", NOTHING, 0, "new"},        {"w+", LINK_OUT, 0, "new"},
        {"w", DANGLING, 0, "new"},         {"a", FILE_OLD, 0, "oldnew"},     {"ab", NOTHING, 0, "new"},
        {"a+", LINK_OUT, ELOOP, nullptr},  {"a", DANGLING, ELOOP, nullptr},  {"r+", FILE_OLD, 0, "new"},
        {"r+b", LINK_OUT, ELOOP, nullptr}, {"r+", NOTHING, ENOENT, nullptr}, {"r", FILE_OLD, 0, "old"},
        {"r", LINK_OUT, ELOOP, nullptr},   {"w", FOLDER, EISDIR, nullptr},   {"wx", FILE_OLD, EINVAL, nullptr},
        {"", FILE_OLD, EINVAL, nullptr},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.standing));
        const std::string leaf = "place" + std::to_string(++round);
        const std::string path = m_game.PathOf("Sub/" + leaf);
        switch (c.standing) {
        case FILE_OLD:
            m_game.Write("Sub/" + leaf, "old");
            break;
        case LINK_OUT:
            fs::create_symlink(m_outside.PathOf("x.txt"), path);
            break;
        case DANGLING:
            fs::create_symlink(m_outside.PathOf("made-" + leaf), path);
            break;
        case FOLDER:
            fs::create_directory(path);
            break;
        default:
            break;
        }
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("Sub"), leaf, false, place, true), platform::FOLDER_OPENED);
        int error = -1;
        FILE* stream = platform::OpenFileAt(place, c.mode, error);
        EXPECT_EQ(c.error, stream == nullptr ? error : 0);
        if (stream != nullptr) {
            if (c.mode[0] == 'r' && c.mode[1] == '\0') {
                char read[8] = {};
                EXPECT_EQ(3u, std::fread(read, 1, sizeof read - 1, stream));
                EXPECT_STREQ(c.after, read);
            } else {
                std::fputs("new", stream);
            }
            std::fclose(stream);
            EXPECT_FALSE(fs::is_symlink(path));
            EXPECT_EQ(m_game.Read("Sub/" + leaf), c.after);
        } else if (c.standing == LINK_OUT || c.standing == DANGLING) {
            EXPECT_TRUE(fs::is_symlink(path));
        } else if (c.standing == FILE_OLD) {
            EXPECT_EQ(m_game.Read("Sub/" + leaf), "old");
        }
        EXPECT_FALSE(m_outside.Exists("made-" + leaf));
    }
    EXPECT_EQ(ReadFile(m_outside.PathOf("x.txt")), "the other file");

    // A file the caller refuses once opened is closed untouched: "w" has not emptied it yet.
    m_game.Write("Sub/judged", "kept");
    platform::FilePlace place;
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("Sub"), "judged", false, place, true), platform::FOLDER_OPENED);
    int error = 0;
    int judged = -1;
    EXPECT_EQ(nullptr, platform::OpenFileAt(place, "w", error, [&judged](int descriptor) {
                  judged = descriptor;
                  return true;
              }));
    EXPECT_EQ(EACCES, error);
    EXPECT_GE(judged, 0);
    EXPECT_EQ(m_game.Read("Sub/judged"), "kept");
}

// Removing and renaming take what stands in the place, a link itself and never what it leads to,
// as the C library's remove and rename do; a place reached as the system finds it follows links
// on its way, and at its leaf only when asked.
TEST_F(FolderTest, RemovalsAndRenamesTakeALinkItselfAndPlacesOfPathsFollowLinksAsAsked)
{
    fs::create_symlink(m_outside.PathOf("x.txt"), m_game.PathOf("Sub/to-outside"));
    fs::create_directory(m_game.PathOf("Sub/empty"));
    m_game.Write("Sub/full/a", "a");
    m_game.Write("Sub/from.txt", "from");
    m_game.Write("Sub/over.txt", "over");
    const auto place = [this](const std::string& leaf) {
        platform::FilePlace opened;
        EXPECT_EQ(platform::OpenPlaceBelow(m_game.PathOf("Sub"), leaf, false, opened, true), platform::FOLDER_OPENED);
        return opened;
    };
    int error = 0;
    EXPECT_FALSE(platform::RemoveAt(place("to-outside"), error));
    EXPECT_FALSE(fs::is_symlink(m_game.PathOf("Sub/to-outside")));
    EXPECT_FALSE(platform::RemoveAt(place("empty"), error));
    EXPECT_FALSE(fs::exists(m_game.PathOf("Sub/empty")));
    EXPECT_TRUE(platform::RemoveAt(place("full"), error));
    EXPECT_EQ(ENOTEMPTY, error);
    EXPECT_TRUE(platform::RemoveAt(place("missing"), error));
    EXPECT_EQ(ENOENT, error);

    fs::create_symlink(m_outside.PathOf("x.txt"), m_game.PathOf("Sub/link"));
    EXPECT_FALSE(platform::RenameAt(place("link"), place("renamed-link"), error));
    EXPECT_TRUE(fs::is_symlink(m_game.PathOf("Sub/renamed-link")));
    EXPECT_FALSE(platform::RenameAt(place("from.txt"), place("over.txt"), error));
    EXPECT_EQ(m_game.Read("Sub/over.txt"), "from");
    EXPECT_TRUE(platform::RenameAt(place("from.txt"), place("again.txt"), error));
    EXPECT_EQ(ENOENT, error);
    EXPECT_EQ(ReadFile(m_outside.PathOf("x.txt")), "the other file");

    // Places of native paths, as fopen and remove would reach them.
    fs::create_symlink("x.txt", m_outside.PathOf("relative"));
    fs::create_symlink("made.txt", m_outside.PathOf("dangling"));
    fs::create_symlink("loop", m_outside.PathOf("loop"));
    const struct {
        std::string path;
        bool followLeafLinks;
        int error;
        std::string folder; // the place's folder, by a file written there
        const char* leaf;
    } cases[] = {
        {m_game.PathOf("link-out/x.txt"), true, 0, m_outside.Path(), "x.txt"},
        {m_game.PathOf("link-out/relative"), true, 0, m_outside.Path(), "x.txt"},
        {m_game.PathOf("link-out/relative"), false, 0, m_outside.Path(), "relative"},
        {m_game.PathOf("link-out/dangling"), true, 0, m_outside.Path(), "made.txt"},
        {m_game.PathOf("link-out/loop"), true, ELOOP, "", nullptr},
        {m_game.PathOf("missing/x.txt"), true, ENOENT, "", nullptr},
        {m_game.PathOf("Sub") + "/", true, EISDIR, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::FilePlace found;
        int failure = 0;
        EXPECT_EQ(c.error != 0, platform::OpenPlaceOf(c.path, c.followLeafLinks, found, failure));
        EXPECT_EQ(c.error, failure);
        if (c.error == 0) {
            EXPECT_EQ(c.leaf, found.leaf);
            platform::FilePlace probe;
            probe.folder = platform::HeldFolder(dup(found.folder.GetDescriptor()));
            probe.leaf = "probe";
            EXPECT_FALSE(platform::WriteFileAtomically(probe, {"p"}));
            EXPECT_EQ("p", ReadFile(c.folder + "/probe"));
            fs::remove(c.folder + "/probe");
        }
    }
}

// What is set aside takes the first free name of its series and never replaces anything.
TEST_F(FolderTest, ASetAsideTakesTheFirstFreeNameOfItsSeries)
{
    m_game.Write("Sub/a.unknown", "earlier");
    m_game.Write("Sub/a", "a");
    platform::FilePlace place;
    ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("Sub"), "a", false, place, true), platform::FOLDER_OPENED);
    std::string aside;
    EXPECT_FALSE(platform::RenameAsideAt(place, ".unknown", aside));
    EXPECT_EQ("a.unknown2", aside);
    EXPECT_EQ(m_game.Read("Sub/a.unknown"), "earlier");
    EXPECT_EQ(m_game.Read("Sub/a.unknown2"), "a");
    EXPECT_TRUE(platform::RenameAsideAt(place, ".unknown", aside)) << "nothing is left to set aside";
}

// No count of entries planted beside it stops a set-aside: with every numbered name taken (files, a
// folder, a dangling link), each thing goes to a name drawn at random, a new one each time, and
// nothing planted is touched.
TEST_F(FolderTest, NoCountOfNamesTakenAheadStopsASetAside)
{
    m_game.Write("Sub/a.unknown", "planted 1");
    for (int n = 2; n <= 100; ++n) {
        m_game.Write("Sub/a.unknown" + std::to_string(n), "planted " + std::to_string(n));
    }
    fs::remove(m_game.PathOf("Sub/a.unknown50"));
    fs::create_directory(m_game.PathOf("Sub/a.unknown50"));
    fs::remove(m_game.PathOf("Sub/a.unknown77"));
    fs::create_symlink(m_outside.PathOf("nowhere"), m_game.PathOf("Sub/a.unknown77"));
    std::string first;
    for (const char* content : {"first", "second"}) {
        SCOPED_TRACE(content);
        m_game.Write("Sub/a", content);
        platform::FilePlace place;
        ASSERT_EQ(platform::OpenPlaceBelow(m_game.PathOf("Sub"), "a", false, place, true), platform::FOLDER_OPENED);
        std::string aside;
        ASSERT_FALSE(platform::RenameAsideAt(place, ".unknown", aside));
        ASSERT_EQ(std::string("a.unknown-").size() + 16, aside.size()) << aside;
        EXPECT_EQ(0u, aside.find("a.unknown-"));
        EXPECT_EQ(std::string::npos, aside.find_first_not_of("0123456789abcdef", 10)) << aside;
        EXPECT_NE(first, aside);
        first = aside;
        EXPECT_EQ(m_game.Read("Sub/" + aside), content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_game.PathOf("Sub/a"))));
    }
    EXPECT_EQ(m_game.Read("Sub/a.unknown"), "planted 1");
    for (int n = 2; n <= 100; ++n) {
        if (n == 50) {
            EXPECT_TRUE(fs::is_directory(m_game.PathOf("Sub/a.unknown50")));
        } else if (n == 77) {
            EXPECT_TRUE(fs::is_symlink(m_game.PathOf("Sub/a.unknown77")));
        } else {
            EXPECT_EQ(m_game.Read("Sub/a.unknown" + std::to_string(n)), "planted " + std::to_string(n)) << n;
        }
    }
    EXPECT_FALSE(fs::exists(m_outside.PathOf("nowhere")));
}

} // namespace
