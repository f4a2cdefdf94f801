// The player's data folder is judged by what the system finds, never by a name: a file of it opened
// through a link, a ".." or a hard link made elsewhere is its own, and so is a change that would
// remove, move or replace it; its neighbours, the game's files and a folder kept beside it are not.
#include "platform/os/PrivateFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

} // namespace
