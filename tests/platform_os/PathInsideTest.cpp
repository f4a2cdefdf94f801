/*
 * Checks two guards against leaving a directory. StaysInside answers whether a path lies in a
 * given directory. ResolvePathInside turns a game name into a path under a folder, or gives ""
 * when the name would lead out. Each test builds a temporary tree with links pointing in and out,
 * then runs a table of cases through the function.
 */
#include "platform/os/PathInside.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform = vordane::platform;
namespace fs = std::filesystem;

namespace {

TEST(StaysInside, FollowsLinksOfTheExistingPartAndRefusesDotsInTheRest)
{
    vordane::test::TempDir root("inside");
    vordane::test::TempDir elsewhere("elsewhere");
    // game is a real directory under root. "out" leads to a second temporary directory, "in" leads
    // back to game/sub, and root/alias points at game itself, so each kind of link is met.
    const std::string game = root.PathOf("game");
    fs::create_directories(game + "/sub");
    fs::create_directory_symlink(elsewhere.Path(), game + "/out");
    fs::create_directory_symlink(game + "/sub", game + "/in");
    fs::create_directory_symlink(game, root.PathOf("alias"));

    struct Case {
        std::string path;
        bool inside;
    };
    // The leading part that exists is resolved through links before it is compared. The rest, not
    // made yet, is judged as written, so a "." or ".." there refuses the path.
    const Case cases[] = {
        {game, true},
        {game + "/sub", true},
        {game + "/sub/new/file.txt", true},      // not made yet
        {game + "/in/file.txt", true},           // a link that stays inside
        {game + "/out/file.txt", false},         // a link that leads out
        {game + "/out", false},
        {game + "/new/../../x", false},          // dots in the part not made yet
        {game + "/new/./x", false},
        {game + "/../game/sub", true},           // the existing part is resolved
        {game + "/sub/../../elsewhere", false},
        {game + "x/file", false},                // a neighbour whose name begins the same
        {root.PathOf("alias") + "/sub/f", true}, // the directory reached through a link
        {"sub/file", false},                     // relative
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::StaysInside(game, c.path), c.inside) << c.path;
    }
    EXPECT_FALSE(platform::StaysInside(root.PathOf("missing"), game + "/sub")) << "a directory that is not there";
}

TEST(ResolvePathInside, RefusesNamesThatLeadOutThroughALinkOfTheFolder)
{
    vordane::test::TempDir root("resolve");
    vordane::test::TempDir elsewhere("resolve-elsewhere");
    const std::string saves = root.PathOf("saves");
    fs::create_directories(saves + "/Sub");
    fs::create_directory_symlink(elsewhere.Path(), saves + "/out");
    fs::create_directory_symlink(saves + "/Sub", saves + "/in");

    struct Case {
        std::string name;
        std::string path; // "" for refused
    };
    // Backslashes act as separators, and an existing component is matched without regard to case:
    // "sub" gives the real "Sub", while "new" keeps its spelling. A link that stays inside is kept
    // by its own name, "in", not replaced by its target.
    const Case cases[] = {
        {"slot.dat", saves + "/slot.dat"},
        {"sub\\new\\slot.dat", saves + "/Sub/new/slot.dat"},
        {"in/slot.dat", saves + "/in/slot.dat"},
        {"out/slot.dat", ""},
        {"out\\new\\slot.dat", ""},
        {"out", ""},
        {"../slot.dat", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ResolvePathInside(saves, c.name), c.path) << c.name;
    }
    EXPECT_EQ(platform::ResolvePathInside(root.PathOf("missing"), "slot.dat"), "") << "a folder that is not there";
}

} // namespace
