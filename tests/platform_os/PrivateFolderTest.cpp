// The player's data folder is judged by what the system finds, never by a name: a file of it opened
// through a link, a ".." or a hard link made elsewhere is its own, and so is a change that would
// remove, move or replace it; its neighbours, the game's files and a folder kept beside it are not.
#include "platform/os/PrivateFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace platform = vordane::platform;
namespace fs = std::filesystem;
using vordane::test::TempDir;

namespace {

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root.Write("home/.vordane/slot-seal.key", "key");
        m_root.Write("home/.vordane/deeper/kept", "kept");
        m_root.Write("home/.vordane-beside/file", "beside");
        m_root.Write("home/game/save/memo.txt", "memo");
        m_root.Write("elsewhere/file", "elsewhere");
        fs::create_hard_link(m_root.PathOf("home/.vordane/slot-seal.key"), m_root.PathOf("elsewhere/hard"));
        fs::create_symlink(m_root.PathOf("home/.vordane/slot-seal.key"), m_root.PathOf("home/game/save/to-key"));
        fs::create_directory_symlink(m_root.PathOf("home/.vordane"), m_root.PathOf("home/game/save/to-folder"));
    }

    std::string Player() const { return m_root.PathOf("home/.vordane"); }

    TempDir m_root{"private"};
};

TEST_F(PrivateFolderTest, WhatIsOpenedIsJudgedByWhatItIsWhateverTheName)
{
    const struct {
        std::string path;
        bool held;
    } cases[] = {
        {Player() + "/slot-seal.key", true},
        {Player(), true},
        {Player() + "/deeper/kept", true},
        {m_root.PathOf("home/game/save/to-key"), true},
        {m_root.PathOf("home/game/save/to-folder/slot-seal.key"), true},
        {m_root.PathOf("home/game/save/../../.vordane/slot-seal.key"), true},
        {m_root.PathOf("elsewhere/hard"), true},
        {m_root.PathOf("home/game/save/memo.txt"), false},
        {m_root.PathOf("home/.vordane-beside/file"), false},
        {m_root.PathOf("home"), false},
        {m_root.PathOf("elsewhere/file"), false},
    };
    const platform::PrivateFolder player(Player());
    const platform::PrivateFolder none("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FILE* file = std::fopen(c.path.c_str(), "r");
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.held, player.Holds(file));
        EXPECT_FALSE(none.Holds(file));
        std::fclose(file);
    }
    EXPECT_FALSE(player.Holds(static_cast<FILE*>(nullptr)));
}

TEST_F(PrivateFolderTest, AChangeIsGuardedWhereverItWouldReachTheFolder)
{
    const struct {
        std::string path;
        bool guarded;
    } cases[] = {
        {Player() + "/slot-seal.key", true},
        {Player() + "/new", true},
        {Player() + "/deeper/kept", true},
        {m_root.PathOf("home/game/save/to-folder/new"), true},
        // The folder itself, or one it lies in, moved or removed.
        {Player(), true},
        {m_root.PathOf("home"), true},
        // A name elsewhere is not the folder's, even a hard link to its file: that name alone goes.
        {m_root.PathOf("elsewhere/hard"), false},
        {m_root.PathOf("home/game/save/to-key"), false},
        {m_root.PathOf("home/game/save/memo.txt"), false},
        {m_root.PathOf("home/.vordane-beside/file"), false},
        {m_root.PathOf("home/.vordane-beside"), false},
    };
    const platform::PrivateFolder player(Player());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::FilePlace place;
        int error = 0;
        ASSERT_FALSE(platform::OpenPlaceOf(c.path, false, place, error)) << error;
        EXPECT_EQ(c.guarded, player.Guards(place));
        EXPECT_FALSE(platform::PrivateFolder("").Guards(place));
    }

    // Not made yet: nothing may be put where it would be made, which would pass for the player's own.
    const platform::PrivateFolder missing(m_root.PathOf("home/.later/deeper"));
    for (const auto& c :
         {std::make_pair(m_root.PathOf("home/.later"), true), std::make_pair(m_root.PathOf("home/.other"), false),
          std::make_pair(m_root.PathOf("home/game/save/.later"), false)}) {
        SCOPED_TRACE(c.first);
        platform::FilePlace place;
        int error = 0;
        ASSERT_FALSE(platform::OpenPlaceOf(c.first, false, place, error)) << error;
        EXPECT_EQ(c.second, missing.Guards(place));
    }
}

// What the folder holds is looked through once and kept while its folders stand as they were. Each
// change below comes after the first question, with every folder last changed long before (so that
// what was kept is trusted): a file made in it or in a folder of it, the folder put elsewhere and
// another in its place, the folder gone, and a change whose time of change was put back; every one
// is seen at the next question. Beside each, a file elsewhere stays the game's.
TEST_F(PrivateFolderTest, WhatTheFolderHoldsIsSeenAgainAfterEveryChange)
{
    const auto age = [](const std::string& folder) {
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    const auto holds = [](const platform::PrivateFolder& folder, const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "r");
        EXPECT_NE(nullptr, file) << path;
        const bool held = folder.Holds(file);
        if (file != nullptr) {
            std::fclose(file);
        }
        return held;
    };
    const auto guards = [](const platform::PrivateFolder& folder, const std::string& path) {
        platform::FilePlace place;
        int error = 0;
        EXPECT_FALSE(platform::OpenPlaceOf(path, false, place, error)) << path;
        return folder.Guards(place);
    };
    const struct {
        const char* what;
        // Where the row's folder is made (its ".vordane").
        const char* label;
        // Changes the folder (at the path given); the path of a file then held, and one then guarded.
        std::function<void(const std::string&)> change;
        std::string held;
        std::string guarded;
    } rows[] = {
        {"a file made in it, hard linked elsewhere", "made",
         [this](const std::string& folder) {
             m_root.Write("made/.vordane/new.key", "new");
             fs::create_hard_link(folder + "/new.key", m_root.PathOf("made/hard"));
         },
         m_root.PathOf("made/hard"), m_root.PathOf("made/.vordane/new.key")},
        {"a file made in a folder of it", "deep",
         [this](const std::string& folder) {
             m_root.Write("deep/.vordane/deeper/new", "new");
             fs::create_hard_link(folder + "/deeper/new", m_root.PathOf("deep/hard"));
         },
         m_root.PathOf("deep/hard"), m_root.PathOf("deep/.vordane/deeper/new")},
        {"another folder in its place, made long ago", "moved",
         [this, &age](const std::string& folder) {
             fs::rename(folder, m_root.PathOf("moved/away"));
             m_root.Write("moved/.vordane/other.key", "other");
             age(folder);
         },
         m_root.PathOf("moved/.vordane/other.key"), m_root.PathOf("moved/.vordane/x")},
        {"its time of change put back", "back",
         [this](const std::string& folder) {
             const auto before = fs::last_write_time(folder);
             m_root.Write("back/.vordane/new.key", "new");
             fs::create_hard_link(folder + "/new.key", m_root.PathOf("back/hard"));
             fs::last_write_time(folder, before);
         },
         m_root.PathOf("back/hard"), m_root.PathOf("back/.vordane/new.key")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string label = row.label;
        const std::string folder = m_root.PathOf(label + "/.vordane");
        m_root.Write(label + "/.vordane/slot-seal.key", "key");
        m_root.Write(label + "/.vordane/deeper/kept", "kept");
        m_root.Write(label + "/elsewhere", "elsewhere");
        age(folder + "/deeper");
        age(folder);
        const platform::PrivateFolder player(folder);
        EXPECT_TRUE(holds(player, folder + "/slot-seal.key"));
        EXPECT_FALSE(holds(player, m_root.PathOf(label + "/elsewhere")));
        row.change(folder);
        EXPECT_TRUE(holds(player, row.held));
        EXPECT_TRUE(guards(player, row.guarded));
        EXPECT_FALSE(holds(player, m_root.PathOf(label + "/elsewhere")));
        EXPECT_FALSE(guards(player, m_root.PathOf(label + "/elsewhere")));
    }

    // Gone: what it held is no longer its own, and a folder put where it would be made is.
    const std::string folder = m_root.PathOf("gone/.vordane");
    m_root.Write("gone/.vordane/slot-seal.key", "key");
    age(folder);
    const platform::PrivateFolder player(folder);
    EXPECT_TRUE(holds(player, folder + "/slot-seal.key"));
    fs::rename(folder, m_root.PathOf("gone/moved"));
    EXPECT_FALSE(holds(player, m_root.PathOf("gone/moved/slot-seal.key")));
    EXPECT_TRUE(guards(player, folder));
}

} // namespace
