#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/main/StartUp.h"
#include "tests/support/TempDir.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
typedef std::map<std::string, std::string> Arguments;

Arguments Parse(const char* line)
{
    Arguments arguments;
    ParseCommandLine(line, arguments);
    return arguments;
}

TEST(ParseCommandLine, FollowsTheSwitchAndPositionRules)
{
    struct Case {
        const char* line;
        Arguments expected;
    };
    const Case cases[] = {
        {"-w 640 /fsr x \"a b\" 'c'", {{"w", "640"}, {"fsr", "x"}, {"0", "a b"}, {"1", "c"}}},
        {"/fsr /s", {{"fsr", ""}, {"s", ""}}},
        {"/p 1234", {{"p", "1234"}}},
        {"/c:1234", {{"c:1234", ""}}},
        {"", {}},
        {"a  b", {{"0", "a"}, {"1", "b"}}},
        {"/w 1 /w 2", {{"w", "2"}}},                          // a later switch replaces the value
        {"/ x", {{"", "x"}}},                                 // an empty key
        {"/k \"a -b\" -t", {{"k", "a -b"}, {"t", ""}}},       // quoted values keep everything
        {"\"unclosed value", {{"0", "unclosed value"}}},
        {"/k\tv", {{"k\tv", ""}}},                            // only 0x20 separates
        {"x\"y z\"", {{"0", "x\"y"}, {"1", "z\""}}},          // a quote inside a word is a byte
        {"'' next", {{"0", ""}, {"1", "next"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Parse(c.line), c.expected);
    }
}

TEST(ParseCommandLine, ProgramArgumentsSurviveJoining)
{
    // The words a shell hands over come back as the parser's arguments.
    const char* argv[] = {"vordane", "-w", "640", "a b", "", "it's", "/fsr"};
    EXPECT_EQ(Parse(JoinCommandLine(7, argv).c_str()),
              (Arguments{{"w", "640"}, {"0", "a b"}, {"1", ""}, {"2", "it's"}, {"fsr", ""}}));

    // An absolute path of a directory is a positional argument (the game directory), not a switch,
    // and so is one that does not exist, which start-up then reports.
    const std::string temp = fs::temp_directory_path().string();
    const char* withPath[] = {"vordane", temp.c_str(), "/s"};
    EXPECT_EQ(Parse(JoinCommandLine(3, withPath).c_str()), (Arguments{{"0", temp}, {"s", ""}}));
    const char* withMissingPath[] = {"vordane", "/no/such/game", "/c:12"};
    EXPECT_EQ(Parse(JoinCommandLine(3, withMissingPath).c_str()), (Arguments{{"0", "/no/such/game"}, {"c:12", ""}}));
}

TEST(IntToString, WritesDecimal)
{
    EXPECT_EQ(IntToString(7), "7");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
}

class BootFailureReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("GameDataPath", m_dir.string());
        settings->SetString("SaveDataPath", (m_dir / "save").string());
        settings->SetString("ini.Boot", "start.iet");
        settings->SetString("ini.Charset", "Shift_JIS");
    }

    void TearDown() override
    {
        CPackFile::SetRootPackPath("root.pfs");
        CDynamicVariables::ReleaseInstance();
    }

    void Touch(const std::string& name) { std::ofstream((m_dir / name).string()) << "x"; }

    std::string Expected(const std::string& rootPack, const char* mark, const char* patches) const
    {
        return "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + rootPack + mark +
               "\nパッチファイル状況: " + patches + "\nホームディレクトリ: " + m_dir.string() +
               "\nセーブディレクトリ: " + (m_dir / "save").string() + "\n起動スクリプトパス: start.iet\n";
    }

    test::TempDir m_temp{"report"};
    const fs::path m_dir{m_temp.Path()};
};

TEST_F(BootFailureReport, ListsThePackItsVolumesAndTheDirectories)
{
    const std::string pack = (m_dir / "game.pfs").string();
    Touch("game.pfs");
    for (const char* volume : {"game.pfs.000", "game.pfs.001", "game.pfs.005", "game.pfs.05", "game.pfs.1000"}) {
        Touch(volume);
    }
    CPackFile::SetRootPackPath(pack);
    EXPECT_EQ(MakeBootFailureReport(), Expected(pack, " <OK>", "0 1 5 "));
}

TEST_F(BootFailureReport, MarksAPackThatDoesNotOpen)
{
    const std::string pack = (m_dir / "gone.pfs").string();
    CPackFile::SetRootPackPath(pack);
    EXPECT_EQ(MakeBootFailureReport(), Expected(pack, " <NG>", ""));
}

TEST_F(BootFailureReport, ShowsAShiftJisBootNameAsUtf8)
{
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "\x8a\x4a\x8e\x6e.iet");  // 開始.iet
    CPackFile::SetRootPackPath((m_dir / "gone.pfs").string());
    const std::string report = MakeBootFailureReport();
    EXPECT_NE(report.find("起動スクリプトパス: 開始.iet\n"), std::string::npos) << report;
}

} // namespace
} // namespace vordane
