// CVordaneVariables::SetFileUpdateTime: the file's time formatted by a pattern, the file taken
// in the save directory.
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <utime.h>

using vordane::CDynamicVariables;
using vordane::CVordaneVariables;
namespace fs = std::filesystem;
namespace platform = vordane::platform;

namespace {

// 2009-03-05 14:07:09 UTC.
const std::time_t kMarch5th2009 = 1236262029;

class FileUpdateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        m_zone = m_hadZone ? zone : "";
        setenv("TZ", "UTC", 1);
        tzset();

        m_root = fs::temp_directory_path() / ("vordane-file-time-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "game");
        fs::create_directories(m_root / "save" / "sub");
        m_previousBase = platform::GetBaseDirectory();
        platform::SetBaseDirectory((m_root / "game").string());
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", (m_root / "save").string());
    }

    void TearDown() override
    {
        platform::SetBaseDirectory(m_previousBase);
        CDynamicVariables::ReleaseInstance();
        fs::remove_all(m_root);
        if (m_hadZone) {
            setenv("TZ", m_zone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    void WriteFile(const fs::path& path, std::time_t when)
    {
        std::ofstream(path, std::ios::binary) << "x";
        utimbuf times{when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    fs::path m_root;
    std::string m_previousBase;
    bool m_hadZone = false;
    std::string m_zone;
    CVordaneVariables m_variables;
};

TEST_F(FileUpdateTimeTest, PatternsTakeLongFormsElseShortForms)
{
    WriteFile(m_root / "save" / "slot.dat", kMarch5th2009);
    const struct {
        std::string pattern;
        std::string text;
    } cases[] = {
        {"", "2009/03/05 14:07:09"},
        {"yy-M-d", "09-3-5"},
        {"yyyy.MM.dd h:m:s", "2009.03.05 14:7:9"},
        {"hh:mm:ss", "14:07:09"},
        // The long form present, the single letter stays.
        {"dd d", "05 d"},
        {"M/MM", "M/03"},
        // Letters of words are replaced too.
        {"date d", "5ate 5"},
        {"yyy", "09y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_FALSE(m_variables.SetFileUpdateTime("t.time", "slot.dat", c.pattern));
        EXPECT_EQ(m_variables.GetText("t.time"), c.text);
    }
}

TEST_F(FileUpdateTimeTest, ShiftJisTrailBytesAreNoLetters)
{
    // "Ｅ" is 82 64, its trail byte a "d".
    WriteFile(m_root / "save" / "slot.dat", kMarch5th2009);
    m_variables.SetCharsetKind(0);
    EXPECT_FALSE(m_variables.SetFileUpdateTime("t.time", "slot.dat", "\x82\x64:d"));
    EXPECT_EQ(m_variables.GetText("t.time"), "\x82\x64:5");
}

TEST_F(FileUpdateTimeTest, NamesAreTakenInTheSaveDirectory)
{
    WriteFile(m_root / "game" / "only-in-game.dat", kMarch5th2009);
    WriteFile(m_root / "save" / "sub" / "slot.dat", kMarch5th2009);
    m_variables.SetText("t.time", "before");

    EXPECT_TRUE(m_variables.SetFileUpdateTime("t.time", "only-in-game.dat", ""));
    EXPECT_TRUE(m_variables.SetFileUpdateTime("t.time", "missing.dat", ""));
    EXPECT_TRUE(m_variables.SetFileUpdateTime("t.time", "sub", ""));
    EXPECT_EQ(m_variables.GetText("t.time"), "before");

    EXPECT_FALSE(m_variables.SetFileUpdateTime("t.time", "sub\\slot.dat", "yyyy"));
    EXPECT_EQ(m_variables.GetText("t.time"), "2009");
    // Relative names are the game directory's again afterwards.
    EXPECT_EQ(platform::GetBaseDirectory(), (m_root / "game").string());
}

TEST_F(FileUpdateTimeTest, GlobalResultIsSavedWithTheGlobalData)
{
    WriteFile(m_root / "save" / "slot.dat", kMarch5th2009);
    m_variables.SetSystemDirty(false);
    EXPECT_FALSE(m_variables.SetFileUpdateTime("g.time", "slot.dat", "yyyy"));
    EXPECT_EQ(m_variables.GetInt("g.time"), 2009);
    EXPECT_TRUE(m_variables.IsSystemDirty());
}

} // namespace
