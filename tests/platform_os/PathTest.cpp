#include "platform/os/Path.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform = vordane::platform;
namespace fs = std::filesystem;

namespace {

struct NativeCase {
    std::string scriptName;
    std::string expected;
};

TEST(ToNativePath, TurnsBackslashesIntoSlashesWithoutSplittingDoubleByteCharacters)
{
    const std::vector<NativeCase> cases = {
        {"", ""},
        {"bgm\\title.ogg", "bgm/title.ogg"},
        {"a/b\\c", "a/b/c"},
        {"\\root.pfs", "/root.pfs"},
        {"dir\\\\x", "dir//x"},
        // 0x95 0x5C and 0x83 0x5C are single characters whose trail byte is "\".
        {"\x95\x5C\\bg.png", "\x95\x5C/bg.png"},
        {"img\\\x83\x5C\x83\x5C\\a", "img/\x83\x5C\x83\x5C/a"},
        {"\xE0\x5C\\\xFC\x5C", "\xE0\x5C/\xFC\x5C"},
        // A character's trail byte is never a lead byte: the "\" after two 0x81 bytes stands alone.
        {"\x81\x81\\x", "\x81\x81/x"},
        // A lead byte without a valid trail byte stands alone.
        {"\x95\x7F\\x", "\x95\x7F/x"},
        {"\x95" "0\\x", "\x95" "0/x"},
        {"x\x95", "x\x95"},
        // Bytes outside the lead ranges never pair.
        {"\xA0\\\x80\\\xFD\\", "\xA0/\x80/\xFD/"},
        // Native absolute paths extended by the engine with "\\" + name.
        {"/home/u/a\\b", "/home/u/a/b"},
        {"/g/\xE3\x81\x82\\root.pfs", "/g/\xE3\x81\x82/root.pfs"},
    };
    for (const NativeCase& c : cases) {
        EXPECT_EQ(platform::ToNativePath(c.scriptName), c.expected) << "name: " << c.scriptName;
    }
}

class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sjisDir = platform::ConvertFileNameToNative("\x95\x5C");
        fs::create_directories(m_dir / "Data" / "BG");
        fs::create_directories(m_dir / m_sjisDir);
        Write("Data/BG/Title.PNG", "title");
        Write("Data/readme", "readme");
        Write("Dup.txt", "upper");
        Write("dup.TXT", "lower");
        Write(m_sjisDir + "/a.txt", "sjis");
        platform::SetBaseDirectory(m_dir.string());
    }

    void TearDown() override
    {
        platform::SetBaseDirectory(std::string());
    }

    void Write(const std::string& name, const std::string& bytes) { m_temp.Write(name, bytes); }

    std::string Base() const
    {
        return m_dir.string() + "/";
    }

    static std::string ReadWhole(const std::string& scriptName)
    {
        FILE* stream = platform::OpenGameFileForRead(scriptName);
        if (stream == nullptr) {
            return "<no file>";
        }
        char buffer[64];
        const size_t size = fread(buffer, 1, sizeof buffer, stream);
        fclose(stream);
        return std::string(buffer, size);
    }

    vordane::test::TempDir m_temp{"path"};
    const fs::path m_dir{m_temp.Path()};
    std::string m_sjisDir;
};

} // namespace

TEST_F(PathTest, ResolvesScriptNamesIgnoringCase)
{
    struct ResolveCase {
        std::string scriptName;
        std::string resolved;  // under the base directory
        std::string contents;
    };
    const std::vector<ResolveCase> cases = {
        {"Data\\BG\\Title.PNG", "Data/BG/Title.PNG", "title"},
        {"data\\bg\\title.png", "Data/BG/Title.PNG", "title"},
        {"DATA/bg\\TITLE.png", "Data/BG/Title.PNG", "title"},
        {"data\\\\Readme", "Data/readme", "readme"},
        {"\x95\x5C\\A.TXT", m_sjisDir + "/a.txt", "sjis"},
        // Of several matches the byte-wise smallest wins, whatever the directory order.
        {"DUP.TXT", "Dup.txt", "upper"},
        {"dup.TXT", "dup.TXT", "lower"},
        // Missing parts are kept as written: the best path, matched as far as it goes.
        {"data\\bg\\Missing.png", "Data/BG/Missing.png", "<no file>"},
        {"NoDir\\Title.PNG", "NoDir/Title.PNG", "<no file>"},
        {"Data\\Readme\\x", "Data/readme/x", "<no file>"},
        // Directories and special names are not files.
        {"data\\BG", "Data/BG", "<no file>"},
        {"Data\\..\\dup.TXT", "Data/../dup.TXT", "lower"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE("name: " + c.scriptName);
        EXPECT_EQ(platform::ResolveExistingPath(c.scriptName), Base() + c.resolved);
        EXPECT_EQ(ReadWhole(c.scriptName), c.contents);
    }
}

TEST_F(PathTest, BaseDirectoryWithTrailingSlash)
{
    platform::SetBaseDirectory(Base());
    EXPECT_EQ(platform::ResolveExistingPath("data\\bg\\title.png"), Base() + "Data/BG/Title.PNG");
    EXPECT_EQ(ReadWhole("data\\bg\\title.png"), "title");
}

TEST_F(PathTest, RootedAndAbsoluteNames)
{
    // A script name starting with "\" is rooted, like a name on the current drive.
    std::string rooted = Base() + "data/bg/title.png";
    std::replace(rooted.begin(), rooted.end(), '/', '\\');
    EXPECT_EQ(platform::ResolveExistingPath(rooted), Base() + "Data/BG/Title.PNG");
    EXPECT_EQ(ReadWhole(rooted), "title");

    // A native absolute path is used as it is.
    EXPECT_EQ(platform::ResolveExistingPath(Base() + "Data/BG/Title.PNG"), Base() + "Data/BG/Title.PNG");
    EXPECT_EQ(ReadWhole(Base() + "Data/BG/Title.PNG"), "title");
    EXPECT_EQ(platform::ResolveExistingPath(Base() + "data/bg/title.png"), Base() + "data/bg/title.png");
    EXPECT_EQ(ReadWhole(Base() + "data/bg/title.png"), "<no file>");
}

TEST_F(PathTest, OpenRefusesWhatIsNotARegularFile)
{
    EXPECT_EQ(ReadWhole(""), "<no file>");  // the base directory itself
    EXPECT_EQ(ReadWhole("Data"), "<no file>");
    // An embedded zero would otherwise open "Dup.txt".
    EXPECT_EQ(ReadWhole(std::string("Dup.txt\0.png", 12)), "<no file>");
    EXPECT_EQ(ReadWhole("/dev/null"), "<no file>");
    EXPECT_EQ(ReadWhole("\x95"), "<no file>");
}

TEST_F(PathTest, GameCharsetNamesBecomeUtf8OnDisk)
{
    // "ソ" is 0x83 0x5C in Shift_JIS: its trail byte must not become a separator.
    EXPECT_EQ(platform::ConvertFileNameToNative("\x83\x5C"), "\xE3\x82\xBD");
    fs::create_directories(m_dir / "\xE3\x82\xBD");
    Write("\xE3\x82\xBD/\xE3\x81\x82.txt", "kana");
    EXPECT_EQ(ReadWhole("\x83\x5C\\\x82\xA0.txt"), "kana");

    // In a UTF-8 game "あ" (E3 81 82) followed by "\" is a character and a separator, never a pair.
    platform::SetFileNameCharsetKind(2);
    EXPECT_EQ(platform::ToNativePath("\xE3\x81\x82\\x"), "\xE3\x81\x82/x");
    EXPECT_EQ(ReadWhole("\xE3\x82\xBD\\\xE3\x81\x82.TXT"), "kana");
    platform::SetFileNameCharsetKind(0);
}
