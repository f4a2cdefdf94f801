// CVordaneVariables::SetFileUpdateTime: a file's time formatted by a pattern.
#include "classes/common/script/CVordaneVariables.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using vordane::CVordaneVariables;

namespace {

// 2009-03-05 14:07:09, as local calendar fields.
std::tm March5th2009()
{
    std::tm time{};
    time.tm_year = 109;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    return time;
}

TEST(FileUpdateTime, PatternsTakeLongFormsElseShortForms)
{
    CVordaneVariables variables;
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
        variables.SetFileUpdateTime("t.time", March5th2009(), c.pattern);
        EXPECT_EQ(variables.GetText("t.time"), c.text);
    }
}

TEST(FileUpdateTime, ShiftJisTrailBytesAreNoLetters)
{
    // "Ｅ" is 82 64, its trail byte a "d".
    CVordaneVariables variables;
    variables.SetCharsetKind(0);
    variables.SetFileUpdateTime("t.time", March5th2009(), "\x82\x64:d");
    EXPECT_EQ(variables.GetText("t.time"), "\x82\x64:5");
}

TEST(FileUpdateTime, GlobalResultIsSavedWithTheGlobalData)
{
    CVordaneVariables variables;
    variables.SetSystemDirty(false);
    variables.SetFileUpdateTime("g.time", March5th2009(), "yyyy");
    EXPECT_EQ(variables.GetInt("g.time"), 2009);
    EXPECT_TRUE(variables.IsSystemDirty());
}

} // namespace
