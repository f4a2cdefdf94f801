#include "projects/vordane/main/StartUp.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "classes/common/file/CFile.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/input/CInput.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/charset/Charset.h"
#include "platform/os/Folder.h"
#include "platform/os/Path.h"
#include "platform/os/ProgramPath.h"
#include "platform/window/Window.h"
#include "projects/vordane/app/CMainWindow.h"
#include "projects/vordane/main/SystemIni.h"
#include "projects/vordane/save/CGuestPlay.h"

namespace vordane {

namespace fs = std::filesystem;

namespace {

const char* const kCaption = "起動エラー";
// The shell folder number of the per-user application data.
const int32_t kApplicationDataFolder = 26;
// The engine's own folder in the per-user data folder; the leading dot keeps it apart from the
// folders games choose for their saves there.
const char* const kPlayerDataFolder = ".vordane";
const char* const kWindowFailure =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";
const char* const kNoGameDirectory = "ゲームフォルダが見つかりません。\n\nゲームフォルダ: ";

bool IsSwitchStart(char c)
{
    return c == '/' || c == '-';
}

// Opens and closes the file as a plain file (no packs). True on failure.
bool OpenFails(const std::string& path)
{
    CFile file;
    if (file.Open(path.c_str())) {
        return true;
    }
    file.Close();
    return false;
}

// No trailing separator except for the root.
std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The game directory named by the first positional argument, absolute; "" when none is named.
std::string NamedGameDirectory(const std::map<std::string, std::string>& arguments)
{
    const auto first = arguments.find("0");
    if (first == arguments.end() || first->second.empty()) {
        return std::string();
    }
    return WithoutTrailingSeparator(platform::MakeAbsolutePath(first->second));
}

// The program's path without the extension of its file name (dots in directories never count).
std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return path;
    }
    return path.substr(0, dot);
}

void ChooseRootPack(const std::string& programPath, const std::string& gameDirectory)
{
    // A pack may be appended to the program file itself.
    CPackFile::SetRootPackPath(programPath);
    const std::string named = WithoutExtension(programPath) + ".pfs";
    if (!OpenFails(named)) {
        CPackFile::SetRootPackPath(named);
        return;
    }
    const std::string root = gameDirectory + (gameDirectory == "/" ? "" : "/") + "root.pfs";
    if (!OpenFails(root)) {
        CPackFile::SetRootPackPath(root);
    }
}

int32_t CharsetKind(const std::string& charset)
{
    return ToLowerMultibyte(charset) == "utf-8" ? 2 : 0;
}

// Whether a file can be made in the directory, which is made first with every missing parent.
// The probe has a name of its own, created exclusively, so no player's file is ever touched.
bool IsWritableDirectory(const std::string& directory)
{
    platform::HeldFolder folder;
    return platform::MakeFolder(directory, folder) == platform::FOLDER_OPENED && platform::CanCreateFileIn(folder);
}

// The save directory, made with every missing parent. An empty "ini.SavePath" is the game
// directory itself; a special folder that cannot be resolved counts as the game directory,
// never as the root of the file system. A directory that cannot be written (a read-only game
// folder, a name that is a file) would lose every save without a word: the saves then go to
// the per-user data folder, as "SAVEPATH_CSIDL=26" would place them, and the refused
// directory is kept in "SaveDataPathRefused" for the engine to log.
std::string ChooseSaveDirectory(CDynamicVariables* settings, const std::string& gameDirectory)
{
    const std::string savePath = settings->GetString("ini.SavePath");
    const std::string relative = platform::ConvertFileNameToNative(platform::ToNativePath(savePath));
    std::string directory = gameDirectory;
    if (!savePath.empty()) {
        const int32_t folder = settings->GetInt("ini.SavePathCSIDL");
        std::string base = folder < 0 ? std::string() : GetSpecialFolderPath(folder);
        if (base.empty()) {
            base = gameDirectory;
        }
        const std::string separator = !relative.empty() && relative[0] == '/' ? "" : "/";
        directory = WithoutTrailingSeparator(WithoutTrailingSeparator(base) + separator + relative);
    }
    if (IsWritableDirectory(directory)) {
        return directory;
    }
    const std::string userData = GetSpecialFolderPath(kApplicationDataFolder);
    if (userData.empty()) {
        return directory;
    }
    std::string name = relative;
    while (!name.empty() && name[0] == '/') {
        name.erase(0, 1);
    }
    if (name.empty()) {
        // The game directory itself was refused: its own name keeps the games apart.
        name = fs::path(gameDirectory).filename().string();
    }
    const std::string fallback = WithoutTrailingSeparator(WithoutTrailingSeparator(userData) + "/" + name);
    if (fallback == directory || !IsWritableDirectory(fallback)) {
        return directory;
    }
    settings->SetString("SaveDataPathRefused", directory);
    return fallback;
}

// Launchers and terminals keep stderr, so the text goes there too, whether or not a box was seen.
void ReportStartupFailure(const std::string& text)
{
    platform::MessageBoxLogged(nullptr, text.c_str(), kCaption, platform::MB_OK | platform::MB_ICONERROR);
}

void ReleaseSingletons()
{
    CDynamicVariables::ReleaseInstance();
    CInput::ReleaseInstance();
    CTimer::ReleaseInstance();
    ClearTweenRegistry();
    platform::ShutdownWindowing();
}

} // namespace

void ParseCommandLine(const char* commandLine, std::map<std::string, std::string>& arguments)
{
    const char* p = commandLine != nullptr ? commandLine : "";
    int32_t position = 0;
    while (*p != '\0') {
        std::string key;
        std::string value;
        bool stored = false;
        while (*p == ' ') {
            ++p;
        }
        if (IsSwitchStart(*p)) {
            ++p;
            while (*p != '\0' && *p != ' ') {
                key.push_back(*p++);
            }
            if (*p == ' ') {
                while (*p == ' ') {
                    ++p;
                }
                if (IsSwitchStart(*p)) {
                    arguments[key] = std::string();
                    stored = true;
                }
            }
        } else {
            key = IntToString(position++);
        }
        if (!stored) {
            char closing = ' ';
            if (*p == '"' || *p == '\'') {
                closing = *p++;
            }
            while (*p != '\0' && *p != closing) {
                value.push_back(*p++);
            }
            if (*p == closing) {
                ++p;
                while (*p == ' ') {
                    ++p;
                }
            }
            arguments[key] = value;
        }
    }
}

std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] != nullptr ? argv[i] : "";
        std::error_code error;
        // An absolute path of more than one part is no switch, whether or not it exists: start-up
        // says so when it names no game folder.
        const bool isPath = word.size() > 1 && word[0] == '/' && word.find('/', 1) != std::string::npos;
        const bool needsQuotes = word.empty() || word.find(' ') != std::string::npos || word[0] == '"' ||
            word[0] == '\'' || (IsSwitchStart(word[0]) && (isPath || fs::is_directory(word, error)));
        if (!line.empty()) {
            line += ' ';
        }
        if (!needsQuotes) {
            line += word;
        } else {
            // A word holding both quote characters cannot be written whole: the parser cuts it
            // at its first single quote.
            const char quote = word.find('"') == std::string::npos ? '"' : '\'';
            line += quote + word + quote;
        }
    }
    return line;
}

std::string IntToString(int32_t value)
{
    return std::to_string(value);
}

std::string MakeBootFailureReport()
{
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    const std::string rootPack = CPackFile::GetRootPackPath();
    std::string report = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + rootPack;
    report += OpenFails(rootPack) ? " <NG>" : " <OK>";
    report += "\nパッチファイル状況: ";
    for (int32_t n = 0; n <= 999; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", static_cast<int>(n));
        if (!OpenFails(rootPack + suffix)) {
            report += IntToString(n) + " ";
        }
    }
    report += "\nホームディレクトリ: " + settings->GetString("GameDataPath");
    report += "\nセーブディレクトリ: " + settings->GetString("SaveDataPath");
    // The boot name is game text; the box and the terminal take UTF-8.
    report += "\n起動スクリプトパス: "
              + platform::GameTextToUtf8(settings->GetString("ini.Boot"), CharsetKind(settings->GetString("ini.Charset")));
    report += "\n";
    return report;
}

int RunProgram(int argc, const char* const* argv)
{
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    std::map<std::string, std::string> arguments;
    ParseCommandLine(JoinCommandLine(argc, argv).c_str(), arguments);
    settings->SetStringMap("ApplicationArguments", arguments);

    const std::string programPath = platform::GetProgramPath(argc > 0 ? argv[0] : nullptr);
    std::string gameDirectory = NamedGameDirectory(arguments);
    std::error_code error;
    if (gameDirectory.empty()) {
        gameDirectory = WithoutTrailingSeparator(fs::current_path(error).string());
    } else if (!fs::is_directory(gameDirectory, error)) {
        // Playing whatever the current directory holds instead would hide the mistake.
        ReportStartupFailure(kNoGameDirectory + gameDirectory);
        ReleaseSingletons();
        return 1;
    }
    settings->SetString("ApplicationPath", programPath);
    settings->SetString("GameDataPath", gameDirectory);
    // Relative names are the game directory's from here on; the process never changes directory.
    platform::SetBaseDirectory(gameDirectory);
    // The player's own data of the engine, shared by every game: the key that seals their slots,
    // and under which what a stranger's playthrough made is known from the first file read on.
    const std::string userData = GetSpecialFolderPath(kApplicationDataFolder);
    if (!userData.empty()) {
        settings->SetString("PlayerDataPath", WithoutTrailingSeparator(userData) + "/" + kPlayerDataFolder);
    }
    // What a stranger's playthrough made stands where the game looks, in this run or an earlier one.
    CGuestPlay::PassOverGuestFiles();

    ChooseRootPack(programPath, gameDirectory);
    LoadSystemIni();
    const int32_t charsetKind = CharsetKind(settings->GetString("ini.Charset"));
    platform::SetFileNameCharsetKind(charsetKind);

    if (settings->GetBool("ini.ScreenSaver")) {
        // Preview ("p") draws nothing; without the run switch ("s") only the title is shown.
        if (arguments.count("p") != 0 || arguments.count("P") != 0) {
            ReleaseSingletons();
            return 0;
        }
        if (arguments.count("s") == 0 && arguments.count("S") == 0) {
            const std::string title = platform::GameTextToUtf8(settings->GetString("ini.ScreenSaverTitle"), charsetKind);
            platform::MessageBox(nullptr, title.c_str(), "", platform::MB_OK);
            ReleaseSingletons();
            return 0;
        }
    }

    settings->SetString("SaveDataPath", ChooseSaveDirectory(settings, gameDirectory));

    uint32_t style = platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
    if (settings->GetBool("ini.Frameless")) {
        style = platform::WS_POPUP;
    } else if (settings->GetBool("ini.Resizable")) {
        style = platform::WS_OVERLAPPEDWINDOW;
    }

    int status = 0;
    auto window = std::make_unique<CMainWindow>();
    if (window->Create(CWindow::kCentered, CWindow::kCentered, settings->GetInt("ini.Width"),
                       settings->GetInt("ini.Height"), nullptr, "Vordane", "", style, platform::SW_SHOWNORMAL,
                       nullptr)) {
        if (window->GetHwnd() == nullptr) {
            ReportStartupFailure(kWindowFailure);
        } else if (window->HasBootFailed()) {
            ReportStartupFailure(MakeBootFailureReport());
        }
        // Otherwise the window could not show the game, and its notice said so: the boot script
        // was never read and is no part of the failure.
        // Launchers and scripts learn from the exit status that the game did not start.
        status = 1;
    } else {
        window->Run();
    }
    window.reset();
    ReleaseSingletons();
    return status;
}

} // namespace vordane
