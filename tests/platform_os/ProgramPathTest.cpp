/*
 * Checks how GetProgramPath turns the name a program was invoked by into an absolute path. A bare
 * name is looked up along PATH, and a name with a slash is made absolute. When nothing fits, the
 * running file named by /proc/self/exe is given instead. Each test sets its own PATH and puts the
 * caller's back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/os/ProgramPath.h"

namespace vordane::platform {
namespace {

namespace fs = std::filesystem;

// Folders on a PATH of the test's own: "first" holds a directory named "game" (not a program),
// "second" the file "game", and "other" a link "novel" to it.
class ProgramPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // The folder's name takes two random numbers, so runs sharing one temporary directory do
        // not meet.
        m_dir = fs::temp_directory_path() / ("vordane-program-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir / "first" / "game");
        fs::create_directories(m_dir / "second");
        fs::create_directories(m_dir / "other");
        // The file only needs to exist as something other than a directory; nothing here sets its
        // execute bit.
        std::ofstream((m_dir / "second" / "game").string()) << "#!/bin/sh\n";
        fs::create_symlink(m_dir / "second" / "game", m_dir / "other" / "novel");
        // The absence of PATH is noted as well as its value, so TearDown unsets an unset PATH
        // instead of leaving it empty.
        const char* path = std::getenv("PATH");
        m_hadPath = path != nullptr;
        m_oldPath = m_hadPath ? path : "";
    }

    void TearDown() override
    {
        if (m_hadPath) {
            setenv("PATH", m_oldPath.c_str(), 1);
        } else {
            unsetenv("PATH");
        }
        // The error_code form does not throw, so a cleanup that fails cannot break TearDown.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string In(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    bool m_hadPath = false;
    std::string m_oldPath;
};

TEST_F(ProgramPathTest, ABareNameIsFoundOnThePathAsTheShellFoundIt)
{
    struct Case {
        const char* what;
        std::string path;
        const char* invoked;
        std::string expected;
    };
    // The fallback expected in several cases is the target of the /proc/self/exe link.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // For the absolute name "/somewhere/./novel", the "." is dropped even though no such file
    // exists.
    const Case cases[] = {
        {"a directory of that name is skipped", In("first") + ":" + In("second"), "game", In("second/game")},
        {"a link keeps its own name", In("first") + ":" + In("other"), "novel", In("other/novel")},
        {"nothing on the path: the running file", In("first"), "game", self},
        {"an empty path: the running file", "", "game", self},
        {"no name at all: the running file", In("second"), "", self},
        {"an absolute name is kept", In("second"), "/somewhere/./novel", "/somewhere/novel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(GetProgramPath(c.invoked), c.expected);
    }
    // A null name falls back to the running file, as an empty one does.
    EXPECT_EQ(GetProgramPath(nullptr), self);
}

TEST_F(ProgramPathTest, ARelativeNameIsMadeAbsoluteWithoutDotComponents)
{
    const fs::path current = fs::current_path();
    // "." components are dropped but ".." is kept as written, so "a/../b/." becomes current/a/../b
    // and not current/b.
    EXPECT_EQ(GetProgramPath("./games/./novel"), (current / "games" / "novel").string());
    EXPECT_EQ(MakeAbsolutePath("a/../b/."), (current / "a" / ".." / "b").string());
}

} // namespace
} // namespace vordane::platform
