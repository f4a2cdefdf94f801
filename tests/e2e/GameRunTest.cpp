#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Folder.h"
#include "projects/vordane/save/CSlotSeal.h"
#include "tests/support/GameRun.h"
#include "tests/support/PackWriter.h"
#include "tests/support/Surfaces.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
using test::GameRun;

const char* const kFailureCaption = "起動エラー: ";

// Where no message box can be shown, the window layer writes "caption: text" to stderr.
// Display variables as a desktop session has them: the offscreen driver still shows no box and
// starts no dialog helper, and the helper's complaints never mix into stderr.
const std::vector<std::string> kDesktopSession = {"DISPLAY=:4711", "WAYLAND_DISPLAY=vordane-no-such-display"};

// GL may round a colour a step or two; a pixel resampled from a shrunken window is far off.
testing::AssertionResult NearRgb(const char*, const char*, uint32_t expected, uint32_t actual)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int difference = int((expected >> shift) & 0xFFu) - int((actual >> shift) & 0xFFu);
        if (difference > 4 || difference < -4) {
            std::ostringstream text;
            text << std::hex << "0x" << actual << " is not 0x" << expected;
            return testing::AssertionFailure() << text.str();
        }
    }
    return testing::AssertionSuccess();
}

std::string BootReport(const std::string& rootPack, const std::string& patches, const std::string& home,
                       const std::string& save, const std::string& boot)
{
    return "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + rootPack + " <OK>" +
           "\nパッチファイル状況: " + patches + "\nホームディレクトリ: " + home + "\nセーブディレクトリ: " + save +
           "\n起動スクリプトパス: " + boot + "\n";
}

TEST(GameRun, AScenarioRunsToItsEndWithItsTraceAndItsErrors)
{
    GameRun game("flow");
    const GameRun::Result result = game.Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Two spaces per call depth, "file(line): " for script blocks, none for blocks made by
    // [tag] and Lua; secrets hidden; every error reported and the game goes on.
    EXPECT_EQ(result.out, R"(main.iet(3): greet name="Alice"
  macro.iet(3): mark engine="$s.engineversion"(1764) who="$name"(Alice)
    macro.iet(7): return
  macro.iet(4): return
main.iet(4): if estimate="$s.engineversion==1764"(1)
main.iet(5): mark branch="if"
  macro.iet(7): return
main.iet(11): if estimate="0"
main.iet(13): elseif estimate="$2*3==6"(1)
main.iet(14): mark branch="second"
  macro.iet(7): return
main.iet(18): countdown n="2"
  macro.iet(10): if estimate="$n>0"(1)
  macro.iet(11): mark n="$n"(2)
    macro.iet(7): return
  macro.iet(12): countdown n="$n-1"(1)
    macro.iet(10): if estimate="$n>0"(1)
    macro.iet(11): mark n="$n"(1)
      macro.iet(7): return
    macro.iet(12): countdown n="$n-1"(0)
      macro.iet(10): if estimate="$n>0"(0)
      macro.iet(14): return
    macro.iet(14): return
  macro.iet(14): return
main.iet(25): lua script=""
main.iet(26): loop estimate="1"
main.iet(27): calllua function="tick" limit="3"
main.iet(26): loop estimate="1"
main.iet(27): calllua function="tick" limit="3"
main.iet(26): loop estimate="1"
main.iet(27): calllua function="tick" limit="3"
jump label="looped"
main.iet(30): loop estimate="$0"(0)
main.iet(33): call file="sub.iet" label="work"
  sub.iet(4): [Lua] [string "..."]:2: unexpected symbol near '='
  sub.iet(6): mark in="sub" password="***"
    macro.iet(7): return
  sub.iet(7): return
main.iet(34): jump file="sub" label="tail"
sub.iet(10): tag data="mark,from,$s.engineversion"
sub.iet(10): mark from="$s.engineversion"(1764)
  macro.iet(7): return
sub.iet(11): tag data="mark,odd"
sub.iet(11): パラメータが不正です。
sub.iet(12): jump label="nowhere"
sub.iet(12): [jump file="" label="nowhere"] 指定された場所は見つかりません。
sub.iet(13): nosuch a="1"
sub.iet(13): [nosuch] 未知のタグ、または未定義のマクロです。
sub.iet(14): calllua function="missing.fn"
sub.iet(14): [Lua] 指定されたfunctionが見つかりません
sub.iet(15): mark last="1"
  macro.iet(7): return
)");
    // The end of the script is the end of the game: global and system data, no automatic save.
    EXPECT_TRUE(game.Exists("saveg.dat"));
    EXPECT_TRUE(game.Exists("system.dat"));
    EXPECT_FALSE(game.Exists("autosave.dat"));
}

TEST(GameRun, LuaHooksAndTheTagFilterAcrossAReset)
{
    GameRun game("lua");
    const GameRun::Result result = game.Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The filter drops [greet] (0.6 rounds to 1) but not [wave] (0.4) nor Lua's own [greet]; a
    // failing filter entry is logged and its tag runs. [reset] keeps the Lua state and the loaded
    // script (its [lua] block ran once); the broken frame hook runs once, is logged once and is
    // switched off for the rest of the fade.
    EXPECT_EQ(result.out, R"(boot 1, loaded 1 time(s)
at main.iet 2, nil
engine 1764, isDown nil false
block 1: calllua line 40 function=start, block -1: nil
main.iet(-1): [greet] 未知のタグ、または未定義のマクロです。
main.iet(42): [wave] 未知のタグ、または未定義のマクロです。
[Lua] TagFilter boom: filter failed
main.iet(43): [boom] 未知のタグ、または未定義のマクロです。
frame 1
frame 2
frame 3
bad hook call 1
[Lua] onEnterFrame bad: broken hook
boot 2, loaded 1 time(s)
)");
}

TEST(GameRun, SystemVariablesAndTheSaveDirectory)
{
    struct Case {
        const char* what;
        bool directoryArgument;  // the game directory given on the command line, not the current one
    };
    for (const Case& c : {Case{"current directory", false}, Case{"path argument", true}}) {
        SCOPED_TRACE(c.what);
        GameRun game("sysvars");
        game.Write("save/slot/dummy", "a player's file");
        GameRun elsewhere("");
        const std::string dir = game.Dir().string();
        const GameRun::Result result =
            c.directoryArgument ? elsewhere.Run({dir}) : game.Run();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "s.opengles2capable=0\ns.engineversion=1764\ns.minimumsupportversion=1103\n"
                              "s.savedataversion=1000\ns.datapath=" + dir + "\ns.savepath=" + dir + "/save/slot\n"
                              "s.status.automode=0\ns.status.commandskip=0\ns.status.controlskip=0\n"
                              "s.status.alreadyread=0\ns.builddate=Mon Apr 21 11:14:24 2014\ns.bgmvol=1000\n"
                              "s.sevol=1000\ns.automodewait=1000\ncopyright set\n");
        // [exit]: the global and system data in the save directory, no automatic save; the
        // directory is made without touching a player's file called "dummy".
        EXPECT_TRUE(game.Exists("save/slot/saveg.dat"));
        EXPECT_TRUE(game.Exists("save/slot/system.dat"));
        EXPECT_FALSE(game.Exists("save/slot/autosave.dat"));
        EXPECT_EQ(game.Read("save/slot/dummy"), "a player's file");
        EXPECT_FALSE(elsewhere.Exists("save"));
    }
}

TEST(GameRun, TheSaveDirectoryFollowsTheSpecialFolder)
{
    struct Case {
        const char* csidl;
        const char* expected;  // relative to the run's home, or to the game directory ("game/")
    };
    const Case cases[] = {
        {"26", ".local/share/Vordane Test/saves"},  // application data
        {"30000", "game/Vordane Test/saves"},       // no such folder: the game directory, never "/"
        {"-1", "game/Vordane Test/saves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csidl);
        GameRun game("");
        game.Write("system.ini", std::string("[WINDOWS]\nSAVEPATH=Vordane Test\\saves\nSAVEPATH_CSIDL=") + c.csidl +
                                     "\nCHARSET=utf-8\n");
        game.Write("main.iet", "[lua]\nio.write(CLua and 'ok' or '')\n[/lua]\n");
        // Whatever XDG_DATA_HOME the machine has, the run's home decides.
        const GameRun::Result result = game.Run();
        EXPECT_EQ(result.status, 0);
        const std::string expected = c.expected;
        const fs::path saves = expected.rfind("game/", 0) == 0 ? game.Dir() / expected.substr(5)
                                                               : game.Home() / expected;
        EXPECT_TRUE(fs::exists(saves / "system.dat")) << saves;
    }
}

TEST(GameRun, ABootFailureIsReportedWithExitStatusOne)
{
    GameRun game("");
    game.Write("system.ini", "[WINDOWS]\nBOOT=start\nSAVEPATH=save\n");
    const std::string pack = test::BuildPack(test::PackFormat::Pf1, {{"readme.txt", "no boot script here"}});
    for (const char* name : {"root.pfs", "root.pfs.000", "root.pfs.001", "root.pfs.005"}) {
        game.Write(name, pack);
    }
    const GameRun::Result result = game.Run({}, kDesktopSession);
    EXPECT_EQ(result.status, 1);
    const std::string dir = game.Dir().string();
    EXPECT_EQ(result.err, kFailureCaption + BootReport(dir + "/root.pfs", "0 1 5 ", dir, dir + "/save", "start") + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(game.HelpersStarted(), "");
}

// A game folder named on the command line that is no folder is a start-up failure naming it; the
// game in the current directory is not played in its place.
TEST(GameRun, AMissingGameFolderIsReportedWithExitStatusOne)
{
    GameRun game("");
    game.Write("main.iet", "[lua]\nio.write('ran')\n[/lua]\n");
    game.Write("notes.txt", "a file, not a folder");
    const std::string dir = game.Dir().string();
    struct Case {
        std::string argument;
        std::string reported;
    };
    const Case cases[] = {
        {"mygame", dir + "/mygame"},
        {dir + "/gone/mygame/", dir + "/gone/mygame"},
        {"notes.txt", dir + "/notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const GameRun::Result result = game.Run({c.argument}, kDesktopSession);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  kFailureCaption + std::string("ゲームフォルダが見つかりません。\n\nゲームフォルダ: ") + c.reported +
                      "\n");
        EXPECT_FALSE(game.Exists("saveg.dat"));
    }
    EXPECT_EQ(game.HelpersStarted(), "");
}

TEST(GameRun, TheRootPackIsNamedAfterTheProgramOrElseRootPfs)
{
    struct Case {
        bool named;  // novel.pfs beside the program link "novel"
        bool root;   // root.pfs in the game directory
        const char* expected;
    };
    const Case cases[] = {
        {true, true, "novel.pfs"},
        {false, true, "root.pfs"},
        {true, false, "novel.pfs"},
        {false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("novel.pfs ") + (c.named ? "yes" : "no") + ", root.pfs " + (c.root ? "yes" : "no"));
        GameRun game("");
        // A link named after the game: the program's own path, symbolic links kept, finds the pack.
        fs::create_symlink(VORDANE_BINARY, game.Dir() / "novel");
        auto packWith = [](const std::string& text) {
            return test::BuildPack(test::PackFormat::Pf2,
                                   {{"main.iet", "[lua]\nio.write('" + text + "')\n[/lua]\n"}});
        };
        if (c.named) {
            game.Write("novel.pfs", packWith("novel.pfs"));
        }
        if (c.root) {
            game.Write("root.pfs", packWith("root.pfs"));
        }
        const GameRun::Result result = game.Run({}, kDesktopSession, "./novel");
        if (*c.expected != '\0') {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, c.expected);
        } else {
            // Neither: the program file itself is the root pack, and it opens.
            const std::string dir = game.Dir().string();
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, kFailureCaption + BootReport(dir + "/novel", "", dir, dir, "main.iet") + "\n");
        }
        EXPECT_EQ(game.HelpersStarted(), "");
    }
}

// A game shipped as one program file: the pack appended to the Linux program, found by the
// 4-byte trailer that gives its start.
TEST(GameRun, APackAppendedToTheProgramIsFound)
{
    GameRun game("");
    std::ifstream in(VORDANE_BINARY, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty());
    const uint32_t base = static_cast<uint32_t>(program.size());
    const std::string pack = test::BuildPack(test::PackFormat::Pf2,
                                             {{"main.iet", "[lua]\nio.write('from the program')\n[/lua]\n"}}, base);
    game.Write("novel", program + pack + test::Word(base));
    fs::permissions(game.Dir() / "novel", fs::perms::owner_exec, fs::perm_options::add);
    const GameRun::Result result = game.Run({}, {}, "./novel");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "from the program");
}

// A save directory that cannot be made or written loses every save: the saves go to the
// per-user data folder instead, and the log says where.
TEST(GameRun, AnUnusableSaveDirectoryFallsBackToTheUserDataFolder)
{
    struct Case {
        const char* savePath;
        const char* directory;  // below the game directory, and below the user data folder
    };
    for (const Case& c : {Case{"save", "save"}, Case{"save\\slot", "save/slot"}}) {
        SCOPED_TRACE(c.savePath);
        GameRun game("");
        game.Write("save", "a file where the save directory should be");
        game.Write("system.ini", std::string("[WINDOWS]\nSAVEPATH=") + c.savePath +
                                     "\nDEBUG_MODE=1\nDEBUG_LEVEL=1\nCHARSET=utf-8\n");
        game.Write("main.iet", "[exit]\n");
        const GameRun::Result result = game.Run();
        EXPECT_EQ(result.status, 0);
        const fs::path saves = game.Home() / ".local/share" / c.directory;
        EXPECT_TRUE(fs::exists(saves / "system.dat")) << saves;
        EXPECT_EQ(game.Read("save"), "a file where the save directory should be");
        EXPECT_EQ(result.out, "セーブディレクトリ " + (game.Dir() / c.directory).string() + " に書き込めないため、" +
                                  saves.string() + " に保存します。\n");
    }
}

TEST(GameRun, ScreenSaverSwitches)
{
    struct Case {
        bool screenSaver;
        std::vector<std::string> arguments;
        const char* out;
        const char* err;
    };
    // "サンプル" in Shift_JIS, the game's default charset; the title box shows it as UTF-8.
    const Case cases[] = {
        {true, {"/p", "1234"}, "", ""},
        {true, {"/P", "1234"}, "", ""},
        {true, {"/c:1234"}, "", "サンプル\n"},
        {true, {}, "", "サンプル\n"},
        {true, {"/S"}, "ran", ""},
        {true, {"-s"}, "ran", ""},
        {false, {"/p", "1234"}, "ran", ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) {
            line += argument + " ";
        }
        SCOPED_TRACE(std::string(c.screenSaver ? "screen saver: " : "game: ") + line);
        GameRun game("");
        game.Write("system.ini", std::string("[WINDOWS]\nSCREEN_SAVER=") + (c.screenSaver ? "1" : "0") +
                                     "\nSCREEN_SAVER_TITLE=\x83\x54\x83\x93\x83\x76\x83\x8b\n");
        game.Write("main.iet", "[lua]\nio.write('ran')\n[/lua]\n");
        const GameRun::Result result = game.Run(c.arguments, kDesktopSession);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(game.HelpersStarted(), "");
    }
}

TEST(GameRun, WindowFailures)
{
    {
        SCOPED_TRACE("no display at all");
        GameRun game("");
        game.Write("main.iet", "[lua]\nio.write('ran')\n[/lua]\n");
        const GameRun::Result result = game.Run({}, {"SDL_VIDEODRIVER=none-such"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // SDL's own complaints may come first.
        const std::string report = std::string(kFailureCaption) +
                                   "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。\n";
        ASSERT_GE(result.err.size(), report.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - report.size()), report);
        EXPECT_EQ(game.HelpersStarted(), "");
    }
    {
        // SDL makes no window this large, desktop or not.
        SCOPED_TRACE("a window larger than any");
        GameRun game("");
        game.Write("system.ini", "[WINDOWS]\nWIDTH=100000\nHEIGHT=1000\nFORCE_SOFTWARE_RENDER=1\n");
        game.Write("main.iet", "[lua]\nio.write('ran')\n[/lua]\n");
        const GameRun::Result result = game.Run({}, kDesktopSession);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        const std::string report = std::string(kFailureCaption) +
            "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。\n";
        ASSERT_GE(result.err.size(), report.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - report.size()), report);
        EXPECT_EQ(result.err.find("起動スクリプト"), std::string::npos) << result.err;
    }
}

// Headless, as the guide advises for unattended runs, there is no desktop to fit: a game of any
// size and style plays at its own size. Its screenshot has the size of the game and the red pixel
// the game put in its far corner, which a shrunken window would have lost.
TEST(GameRun, HeadlessGamesOfAnySizeAreShownWhole)
{
    struct Case {
        const char* what;
        int width, height; // the screen the game gets
        const char* ini;   // WIDTH and HEIGHT are added
        bool softwareGl;   // GL also where only the processor draws it
    };
    const Case cases[] = {
        {"1280 x 720", 1280, 720, "", false},
        {"1280 x 720, GL", 1280, 720, "", true},
        {"1920 x 1080, resizable, side cut", 1920, 1080, "RESIZABLE=1\nSIDECUT=1\n", false},
        {"1920 x 1080, GL, fixed aspect ratio", 1920, 1080, "RESIZABLE=1\nFIXED_ASPECT_RATIO=1\n", true},
        {"1019 x 739, forced software", 1019, 739, "FORCE_SOFTWARE_RENDER=1\n", true},
        {"1019 x 739, frameless, GL", 1019, 739, "FRAMELESS=1\n", true},
        // As large as the screen: the nominal one of 1024 x 768.
        {"0 x 0, frameless", 1024, 768, "FRAMELESS=1\nWIDTH=0\nHEIGHT=0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun game("");
        std::string ini = std::string("[WINDOWS]\n") + c.ini;
        if (ini.find("WIDTH=") == std::string::npos) {
            ini += "WIDTH=" + std::to_string(c.width) + "\nHEIGHT=" + std::to_string(c.height) + "\n";
        }
        game.Write("system.ini", ini);
        game.Write("main.iet",
                   "[lyc id=bg color=0000FF width=" + std::to_string(c.width) + " height=" + std::to_string(c.height) +
                       "]\n[lyc id=corner color=FF0000 width=1 height=1]\n" + "[lyprop id=corner left=" +
                       std::to_string(c.width - 1) + " top=" + std::to_string(c.height - 1) +
                       "]\n[trans type=0]\n[takess]\n[savess file=shot]\n[exit]\n");
        const GameRun::Result result =
            game.Run({}, {c.softwareGl ? "VORDANE_ALLOW_SOFTWARE_GL=1" : "VORDANE_ALLOW_SOFTWARE_GL=0"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::shared_ptr<CSurface> shot = test::LoadPng((game.Dir() / "shot.png").string());
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->GetWidth(), c.width);
        ASSERT_EQ(shot->GetHeight(), c.height);
        EXPECT_PRED_FORMAT2(NearRgb, 0xFF0000u, test::PixelRgb(*shot, c.width - 1, c.height - 1));
        EXPECT_PRED_FORMAT2(NearRgb, 0x0000FFu, test::PixelRgb(*shot, c.width - 2, c.height - 2));
    }
}

TEST(GameRun, TheCharsetSettingSelectsUtf8OnlyWhenItSaysSo)
{
    struct Case {
        const char* charset;
        bool utf8;
    };
    const Case cases[] = {{"utf-8", true}, {"UTF-8", true}, {"Utf-8", true}, {"utf8", false}, {"", false},
                          {"Shift_JIS", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        GameRun game("");
        game.Write("system.ini", std::string("[WINDOWS]\nDEBUG_MODE=1\nDEBUG_LEVEL=3\nCHARSET=") + c.charset + "\n");
        game.Write("main.iet", "[mark text=\"日本\"]\n");
        const GameRun::Result result = game.Run();
        EXPECT_EQ(result.status, 0);
        // The log is converted from the game's charset: UTF-8 bytes read as Shift_JIS are other text.
        EXPECT_EQ(result.out.find("main.iet(1): mark text=\"日本\"\n") != std::string::npos, c.utf8) << result.out;
    }
}

TEST(GameRun, ABootNameWithoutItsExtensionIsFound)
{
    GameRun game("");
    game.Write("system.ini", "[WINDOWS]\nBOOT=start\nDEBUG_MODE=1\nDEBUG_LEVEL=3\n");
    game.Write("start.iet", "[lua]\nio.write('started\\n')\n[/lua]\n[here]\n");
    const GameRun::Result result = game.Run();
    EXPECT_EQ(result.status, 0);
    // The position names the stored script, so the trace and the errors show "start.iet".
    EXPECT_EQ(result.out, "started\nstart.iet(3): lua script=\"\"\nstart.iet(4): here\n"
                          "start.iet(4): [here] 未知のタグ、または未定義のマクロです。\n");
}

// What a stranger's playthrough made beside the game (a slot whose guest's seal holds under the
// player's key, or a file it was making) is none of the game's files from the program's first read
// on: the settings and the boot script come from the game's pack. A seal of the guest's form that
// holds for nothing (forged by a zip, coded under another player's key, or left beside a file
// changed since) hides nothing: the loose settings beside it are read, as with no seal at all.
TEST(GameRun, WhatAGuestMadeIsPassedOverFromTheFirstFileOn)
{
    GameRun game("");
    game.Write("root.pfs", test::BuildPack(test::PackFormat::Pf2,
                                           {{"main.iet", "[lua]\nio.write('packed main')\n[/lua]\n"},
                                            {"other.iet", "[lua]\nio.write('packed other')\n[/lua]\n"}}));
    const std::string settingsText = "[WINDOWS]\nBOOT=other.iet\n";
    const std::string mainText = "[lua]\nio.write('loose main')\n[/lua]\n";
    // What a guest makes is a slot: it begins as one (here with a line the settings' reader takes
    // for a key of no section, so that the settings that follow are read when it is not passed over).
    const std::string slotHead = "BOWS=1\n";
    // The program's player's data folder under its HOME, and another player's elsewhere.
    const std::string players = (game.Home() / ".local/share/.vordane").string();
    const std::string others = (game.Dir().parent_path() / "other/.vordane").string();
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    settings->SetString("GameDataPath", game.Dir().string());
    settings->SetString("SaveDataPath", game.Dir().string());
    platform::HeldFolder folder;
    ASSERT_EQ(platform::MakeFolder(game.Dir().string(), folder), platform::FOLDER_OPENED);
    // A guest's seal of the file's bytes (or, with pending, of its name alone, as while the guest
    // makes it) under the key of the player whose data folder is given.
    const auto guestSeal = [&](const std::string& playerData, const std::string& leaf, bool pending) {
        settings->SetString("PlayerDataPath", playerData);
        CSlotSeal seal([](int32_t, const std::string&) {});
        const bool failed = pending
            ? seal.MarkGuestFile(folder.GetDescriptor(), leaf)
            : seal.SealGuestFile(platform::PlaceBeside(folder.GetDescriptor(), leaf), {game.Read(leaf)});
        ASSERT_FALSE(failed) << leaf;
    };
    const struct {
        const char* what;
        std::function<void()> bring;
        const char* out;
    } rows[] = {
        {"slots a guest of this player's sealed",
         [&] {
             game.Write("system.ini", slotHead + settingsText);
             game.Write("main.iet", slotHead + mainText);
             guestSeal(players, "system.ini", false);
             guestSeal(players, "main.iet", false);
         },
         "packed main"},
        {"files a guest of this player's was making",
         [&] {
             guestSeal(players, "system.ini", true);
             guestSeal(players, "main.iet", true);
         },
         "packed main"},
        {"the game's own files", [] {}, "packed other"},
        {"beside forged seals: their form and 32 zero bytes",
         [&] {
             for (const char* leaf : {"system.ini", "main.iet"}) {
                 game.Write(std::string(leaf) + ".seal", std::string("VSG1") + std::string(32, '\0'));
             }
         },
         "packed other"},
        {"a slot another player's guest sealed",
         [&] {
             game.Write("system.ini", slotHead + settingsText);
             guestSeal(others, "system.ini", false);
         },
         "packed other"},
        {"a slot changed since a guest of this player's sealed it",
         [&] {
             game.Write("system.ini", slotHead + settingsText);
             guestSeal(players, "system.ini", false);
             game.Write("system.ini", slotHead + "\n" + settingsText);
         },
         "packed other"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        game.Write("system.ini", settingsText);
        game.Write("main.iet", mainText);
        fs::remove(game.Dir() / "system.ini.seal");
        fs::remove(game.Dir() / "main.iet.seal");
        row.bring();
        const GameRun::Result result = game.Run();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, row.out);
    }
    for (const char* name : {"GameDataPath", "SaveDataPath", "PlayerDataPath"}) {
        settings->SetString(name, "");
    }
}

} // namespace
} // namespace vordane
