/*
 * Checks LoadSystemIni against a table of the keys of system.ini, each with its stored name, type,
 * default and one sample value, written into a temporary game folder. The fixture releases the
 * CDynamicVariables singleton before and after every test, and LoadWindowsSection releases it
 * again before each load, so every load starts from a new store. The tests cover defaults, number
 * and empty-value rules, which section counts, charsets, a byte-order mark, and reading from
 * packs.
 */
#include "projects/vordane/main/SystemIni.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "tests/support/GameFolder.h"
#include "tests/support/PackWriter.h"

#include <gtest/gtest.h>

#include <string>

using vordane::CDynamicVariables;
using vordane::CPackFile;
using vordane::LoadSystemIni;
using vordane::test::BuildPack;
using vordane::test::PackFormat;

namespace {

// Picks which getter StoredAsText uses for a key.
enum class Type { Int, Bool, String };

struct KeyCase {
    const char* key;
    const char* name;
    Type type;
    const char* defaultValue; // as text: "800", "1"/"0", or the string
    const char* line;         // the value written after "KEY="
    const char* expected;     // the stored value for that line, as text
};

// The 19 keys of "system.ini" with their defaults and one value each.
const KeyCase kKeys[] = {
    {"WIDTH", "ini.Width", Type::Int, "800", "1024", "1024"},
    {"HEIGHT", "ini.Height", Type::Int, "600", "720", "720"},
    {"SIDECUT", "ini.SideCut", Type::Bool, "0", "1", "1"},
    {"SIDE_PICTURE", "ini.SidePicture", Type::String, "", "side.png", "side.png"},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", Type::Int, "0", "256", "256"},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", Type::Int, "0", "64", "64"},
    {"BOOT", "ini.Boot", Type::String, "main.iet", "first.iet", "first.iet"},
    {"CHARSET", "ini.Charset", Type::String, "Shift_JIS", "utf-8", "utf-8"},
    {"DEBUG_MODE", "ini.DebugMode", Type::Int, "0", "2", "2"},
    {"DEBUG_LEVEL", "ini.DebugLevel", Type::Int, "0", "3", "3"},
    {"DEBUG_SERVER", "ini.DebugServer", Type::Int, "0", "8080", "8080"},
    {"SCREEN_SAVER", "ini.ScreenSaver", Type::Bool, "0", "1", "1"},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", Type::String, "", "My Saver", "My Saver"},
    {"SAVEPATH", "ini.SavePath", Type::String, "", "save", "save"},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", Type::Int, "-1", "5", "5"},
    {"FRAMELESS", "ini.Frameless", Type::Bool, "0", "1", "1"},
    {"RESIZABLE", "ini.Resizable", Type::Bool, "0", "7", "1"},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", Type::Bool, "0", "1", "1"},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", Type::Bool, "0", "1", "1"},
};

// Reads a stored value back in the table's text form, so one string comparison serves every type.
// A bool prints as "1" or "0", which is why RESIZABLE=7 expects "1".
std::string StoredAsText(const KeyCase& key)
{
    CDynamicVariables* store = CDynamicVariables::GetInstance();
    switch (key.type) {
    case Type::Int:
        return std::to_string(store->GetInt(key.name));
    case Type::Bool:
        return store->GetBool(key.name) ? "1" : "0";
    default:
        return store->GetString(key.name);
    }
}

class SystemIniTest : public ::testing::Test {
protected:
    // The store is a process-wide singleton, so values from one test would otherwise reach the
    // next.
    void SetUp() override { CDynamicVariables::ReleaseInstance(); }
    void TearDown() override { CDynamicVariables::ReleaseInstance(); }

    void Put(const std::string& name, const std::string& bytes) const { m_game.Write(name, bytes); }

    // Loads a system.ini holding the given lines under [WINDOWS].
    void LoadWindowsSection(const std::string& lines)
    {
        Put("system.ini", "[WINDOWS]\r\n" + lines);
        // Without this, each pass of a loop that calls this would read from the store the previous
        // pass filled.
        CDynamicVariables::ReleaseInstance();
        LoadSystemIni();
    }

    vordane::test::GameFolder m_game{"ini"};
};

TEST_F(SystemIniTest, MissingFileGivesEveryDefault)
{
    LoadSystemIni();
    for (const KeyCase& key : kKeys) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(StoredAsText(key), key.defaultValue);
    }
    // Only the presence of OpenGLES2Capable is checked, not its value; the load sets it even when
    // there is no file.
    bool capable = true;
    EXPECT_TRUE(CDynamicVariables::GetInstance()->TryGetBool("OpenGLES2Capable", capable));
}

TEST_F(SystemIniTest, EveryKeyIsReadIntoItsName)
{
    std::string lines;
    for (const KeyCase& key : kKeys) {
        lines += std::string(key.key) + "=" + key.line + "\r\n";
    }
    LoadWindowsSection(lines);
    for (const KeyCase& key : kKeys) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(StoredAsText(key), key.expected);
    }
}

TEST_F(SystemIniTest, EachKeyAloneChangesOnlyItsOwnName)
{
    for (const KeyCase& changed : kKeys) {
        SCOPED_TRACE(changed.key);
        LoadWindowsSection(std::string(changed.key) + "=" + changed.line + "\r\n");
        for (const KeyCase& key : kKeys) {
            // Comparing addresses picks out the one row that was written; every other key must
            // still show its default, so a value leaking into another name fails here.
            EXPECT_EQ(StoredAsText(key), &key == &changed ? key.expected : key.defaultValue) << key.key;
        }
    }
}

TEST_F(SystemIniTest, ValuesFollowTheNumberAndEmptyRules)
{
    struct Case {
        const char* line;
        const char* name;
        Type type;
        const char* expected;
    };
    // Worked rules: "1024px" reads up to the first non-digit, giving 1024; an empty value keeps
    // the default 800, while "abc" gives 0; an overflow clamps to 2147483647; a bool takes only
    // numbers, so "true" is 0 and "2" is 1; strings are trimmed; and a lowercase key is not
    // matched.
    const Case cases[] = {
        {"WIDTH=1024px", "ini.Width", Type::Int, "1024"},
        {"WIDTH=", "ini.Width", Type::Int, "800"},
        {"WIDTH= -5", "ini.Width", Type::Int, "-5"},
        {"WIDTH=abc", "ini.Width", Type::Int, "0"},
        {"WIDTH=99999999999", "ini.Width", Type::Int, "2147483647"},
        {"SCREEN_SAVER=true", "ini.ScreenSaver", Type::Bool, "0"},
        {"SCREEN_SAVER=yes", "ini.ScreenSaver", Type::Bool, "0"},
        {"SCREEN_SAVER=1", "ini.ScreenSaver", Type::Bool, "1"},
        {"SCREEN_SAVER=2", "ini.ScreenSaver", Type::Bool, "1"},
        {"BOOT=", "ini.Boot", Type::String, ""},
        {"BOOT= start.iet ", "ini.Boot", Type::String, "start.iet"},
        {"SAVEPATH_CSIDL=", "ini.SavePathCSIDL", Type::Int, "-1"},
        {"width=1024", "ini.Width", Type::Int, "800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoadWindowsSection(std::string(c.line) + "\r\n");
        // StoredAsText reads only name and type, so the other fields are left blank.
        EXPECT_EQ(StoredAsText({"", c.name, c.type, "", "", ""}), c.expected);
    }
}

TEST_F(SystemIniTest, OnlyTheWindowsSectionCounts)
{
    // A key before any section, a key in another section, a lowercase section name and a padded
    // section name each leave WIDTH at its default of 800.
    const char* texts[] = {
        "WIDTH=1024\r\n[WINDOWS]\r\n",
        "[OTHER]\r\nWIDTH=1024\r\n",
        "[windows]\r\nWIDTH=1024\r\n",
        "[ WINDOWS ]\r\nWIDTH=1024\r\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Put("system.ini", text);
        CDynamicVariables::ReleaseInstance();
        LoadSystemIni();
        EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 800);
    }
}

TEST_F(SystemIniTest, DefaultsReplaceEarlierValues)
{
    // Values set before the load show that the load writes defaults over what the store already
    // held.
    CDynamicVariables::GetInstance()->SetInt("ini.Width", 5);
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "old.iet");
    LoadSystemIni();
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 800);
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetString("ini.Boot"), "main.iet");
}

TEST_F(SystemIniTest, Utf8ValueAtLineEndKeepsTheNextLine)
{
    // "日本語" in UTF-8 ends on a Shift_JIS lead byte.
    LoadWindowsSection("SCREEN_SAVER_TITLE=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\nSAVEPATH=save\r\n");
    // The SAVEPATH check below shows the line still ends at its CR LF even though the value ends
    // on a lead byte.
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetString("ini.ScreenSaverTitle"),
              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetString("ini.SavePath"), "save");
}

TEST_F(SystemIniTest, AUtf8GameFileIsReadAsUtf8)
{
    // "画像" ends in 0x8F, which Shift_JIS pairs with the "]" after it: every following line
    // then joins the section's name, [WINDOWS] included.
    const std::string other = "[\xE7\x94\xBB\xE5\x83\x8F]\r\nx=1\r\n";
    struct Case {
        const char* charset;
        int32_t width;
    };
    // CHARSET sits after the broken section yet still decides how that section is read: either
    // spelling of utf-8 keeps [WINDOWS] apart, giving 640, while Shift_JIS swallows it into the
    // first section's name, leaving 800.
    for (const Case& c : {Case{"utf-8", 640}, Case{"UTF-8", 640}, Case{"Shift_JIS", 800}}) {
        SCOPED_TRACE(c.charset);
        Put("system.ini", other + "[WINDOWS]\r\nCHARSET=" + c.charset + "\r\nWIDTH=640\r\n");
        CDynamicVariables::ReleaseInstance();
        LoadSystemIni();
        EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), c.width);
    }
}

// Editors on other systems begin a UTF-8 file with a byte-order mark: it must not cost the file
// its first section, whatever charset the file names.
TEST_F(SystemIniTest, AByteOrderMarkKeepsTheFirstSection)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string text;
        const char* charset;
    };
    const Case cases[] = {
        {"UTF-8 game", mark + "[WINDOWS]\r\nCHARSET=utf-8\r\nWIDTH=640\r\n", "utf-8"},
        {"Shift_JIS game", mark + "[WINDOWS]\r\nWIDTH=640\r\n", "Shift_JIS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("system.ini", c.text);
        CDynamicVariables::ReleaseInstance();
        LoadSystemIni();
        EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 640);
        // The stored charset is what the file names, or the default Shift_JIS; the mark itself
        // does not change it.
        EXPECT_EQ(CDynamicVariables::GetInstance()->GetString("ini.Charset"), c.charset);
    }
    // A file that is only the mark, or the mark cut short, leaves the defaults.
    for (const std::string& text : {mark, mark.substr(0, 2)}) {
        Put("system.ini", text);
        CDynamicVariables::ReleaseInstance();
        LoadSystemIni();
        // Both texts end before any section starts, so every key stays at its default.
        EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 800);
    }
}

TEST_F(SystemIniTest, ReadFromThePackWhenNoLooseFileExists)
{
    // root.pfs.000 (width 1280, no height) wins over root.pfs (640 by 480), and height falls to
    // the default 600, so values are not merged across packs.
    Put("root.pfs", BuildPack(PackFormat::Pf2, {{"system.ini", "[WINDOWS]\r\nWIDTH=640\r\nHEIGHT=480"}}));
    Put("root.pfs.000", BuildPack(PackFormat::Pf0, {{"system.ini", "[WINDOWS]\r\nWIDTH=1280\r\n"}}));
    LoadSystemIni();
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 1280);
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Height"), 600);

    // A loose file then replaces the packs entirely: width goes back to 800 even though both packs
    // hold a width.
    Put("system.ini", "[WINDOWS]\r\nHEIGHT=300\r\n");
    CDynamicVariables::ReleaseInstance();
    LoadSystemIni();
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Width"), 800);
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("ini.Height"), 300);
}

} // namespace
