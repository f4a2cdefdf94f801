#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/window/Window.h"
#include "projects/vordane/main/StartUp.h"
#include "tests/support/GameFolder.h"
#include "tests/support/PackWriter.h"
#include "tests/support/StderrFile.h"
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

// The program run in this process, with every message box replaced by a hook that sees what
// stderr held when the box opened. Headless: the boxes are only the hook's.
class StartUpFailures : public ::testing::Test {
protected:
    struct Box {
        std::string line;      // "caption: text\n", as stderr shows it
        std::string errBefore; // stderr when the box opened
    };

    void TearDown() override
    {
        platform::SetMessageBoxHook(nullptr);
        platform::SimulateDesktop(0, 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    // RunProgram started as program, with the words as its command line; its exit status.
    int Run(const std::vector<std::string>& words, const std::string& program = "vordane")
    {
        m_boxes.clear();
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& word : words) {
            argv.push_back(word.c_str());
        }
        test::StderrFile err;
        platform::SetMessageBoxHook([&](platform::HWND, const std::string& text, const std::string& caption, uint32_t) {
            m_boxes.push_back({caption + (caption.empty() ? "" : ": ") + text + "\n", err.Text()});
            return platform::IDOK;
        });
        const int status = RunProgram(static_cast<int>(argv.size()), argv.data());
        m_err = err.Text();
        return status;
    }

    void Write(const std::string& name, const std::string& bytes) const { m_game.Write(name, bytes); }

    // Each box's text was on stderr, once, before the box opened, and stderr ends with the
    // boxes' texts in order (SDL may complain before them).
    void ExpectEachBoxOnStderrFirst(const std::vector<std::string>& lines) const
    {
        std::vector<std::string> shown;
        std::string all;
        for (const Box& box : m_boxes) {
            shown.push_back(box.line);
            all += box.line;
            EXPECT_GE(box.errBefore.size(), box.line.size());
            EXPECT_EQ(box.errBefore.substr(box.errBefore.size() - std::min(box.errBefore.size(), box.line.size())),
                      box.line);
        }
        EXPECT_EQ(shown, lines);
        ASSERT_GE(m_err.size(), all.size()) << m_err;
        EXPECT_EQ(m_err.substr(m_err.size() - all.size()), all);
        for (const std::string& line : lines) {
            EXPECT_EQ(m_err.find(line), m_err.rfind(line)) << "twice on stderr: " << line;
        }
    }

    test::GameFolder m_game{"startup"};
    const std::string m_dir{m_game.Path()};
    std::vector<Box> m_boxes;
    std::string m_err;
};

TEST_F(StartUpFailures, EveryFailureReachesStderrOnceBeforeItsBox)
{
    const std::string caption = "起動エラー: ";
    const std::string windowFailure =
        caption + "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。\n";
    {
        SCOPED_TRACE("no such game folder");
        EXPECT_EQ(Run({m_dir + "/gone"}), 1);
        ExpectEachBoxOnStderrFirst(
            {caption + "ゲームフォルダが見つかりません。\n\nゲームフォルダ: " + m_dir + "/gone\n"});
    }
    {
        SCOPED_TRACE("no boot script");
        EXPECT_EQ(Run({m_dir}), 1);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].line.rfind(caption + "起動スクリプトの読み込みに失敗しました。", 0), 0u)
            << m_boxes[0].line;
        ExpectEachBoxOnStderrFirst({m_boxes[0].line});
    }
    Write("main.iet", "[exit]\n");
    Write("system.ini", "[WINDOWS]\nWIDTH=1024\nHEIGHT=768\nFORCE_SOFTWARE_RENDER=1\n");
    {
        // On a desktop of the screen's own size the frame does not fit: the window has to shrink,
        // which the software renderer cannot show. Its notice says so, and nothing blames the
        // boot script, which was never read.
        SCOPED_TRACE("software renderer, window as large as the desktop");
        platform::SimulateDesktop(1024, 768);
        EXPECT_EQ(Run({m_dir}), 1);
        ExpectEachBoxOnStderrFirst({"デスクトップ解像度が不足しているため起動できません。\n"});
        EXPECT_EQ(m_err.find("起動スクリプト"), std::string::npos) << m_err;
        platform::SimulateDesktop(0, 0);
    }
    {
        SCOPED_TRACE("the same game without a desktop");
        EXPECT_EQ(Run({m_dir}), 0);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(m_err, "");
    }
    {
        SCOPED_TRACE("no window");
        Write("system.ini", "");
        setenv("SDL_VIDEODRIVER", "none-such", 1);
        EXPECT_EQ(Run({m_dir}), 1);
        ExpectEachBoxOnStderrFirst({windowFailure});
    }
}

// The root pack appended to the program: "pf1" to "pf3" count their positions from the file's
// start. A pack whose positions count from its own start would read the program's own bytes as its
// scripts: it is refused, and the game does not start. Its patch volumes are named after the
// program file, extension and all.
TEST_F(StartUpFailures, APackAppendedToTheProgram)
{
    using test::PackFormat;
    const std::string caption = "起動エラー: ";
    Write("system.ini", "[WINDOWS]\nFORCE_SOFTWARE_RENDER=1\n");
    const std::vector<test::PackEntry> game = {{"main.iet", "[exit]\n"}};
    const uint32_t base = 256;
    const struct {
        const char* what;
        PackFormat format;
        bool fromTheFile;
        const char* program; // the program file's name
        const char* volume;  // a patch volume beside it holding the boot script; null for none
        int status;
    } cases[] = {
        {"pf2, positions from the file", PackFormat::Pf2, true, "novel", nullptr, 0},
        {"pf1, positions from the pack", PackFormat::Pf1, false, "novel", nullptr, 1},
        {"pf2, positions from the pack", PackFormat::Pf2, false, "novel", nullptr, 1},
        {"pf3, positions from the pack", PackFormat::Pf3, false, "novel", nullptr, 1},
        {"a volume named after the program file", PackFormat::Pf2, true, "harbourlights.bin", "harbourlights.bin.000",
         0},
        {"a volume named without the extension", PackFormat::Pf2, true, "harbourlights.bin", "harbourlights.000", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir folder("program");
        const std::string program = folder.Path() + "/" + c.program;
        const std::vector<test::PackEntry> packed =
            c.volume == nullptr ? game : std::vector<test::PackEntry>{{"readme.txt", "patched below"}};
        folder.Write(c.program,
                     test::AppendToElfImage(test::BuildPack(c.format, packed, c.fromTheFile ? base : 0), base));
        if (c.volume != nullptr) {
            folder.Write(c.volume, test::BuildPack(PackFormat::Pf0, game));
        }
        CPackFile::ClearCache();
        EXPECT_EQ(Run({m_dir}, program), c.status);
        if (c.status == 0) {
            EXPECT_TRUE(m_boxes.empty());
            continue;
        }
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].line.rfind(caption + "起動スクリプトの読み込みに失敗しました。", 0), 0u)
            << m_boxes[0].line;
        EXPECT_NE(m_boxes[0].line.find("パックファイルパス: " + program + " <OK>"), std::string::npos)
            << m_boxes[0].line;
    }
}

} // namespace
} // namespace vordane
