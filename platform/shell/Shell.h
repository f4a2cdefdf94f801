#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vordane {
namespace platform {

// Windows shell folder numbers (CSIDL) that games put into "system.ini". The numbers are
// part of the game data and keep their Windows values.
enum SpecialFolder {
    kFolderDesktop = 0x0000,
    kFolderPersonal = 0x0005,          // "My Documents"
    kFolderMyMusic = 0x000D,
    kFolderMyVideo = 0x000E,
    kFolderDesktopDirectory = 0x0010,
    kFolderFonts = 0x0014,
    kFolderTemplates = 0x0015,
    kFolderCommonDesktopDirectory = 0x0019,
    kFolderAppData = 0x001A,
    kFolderLocalAppData = 0x001C,
    kFolderInternetCache = 0x0020,
    kFolderCommonAppData = 0x0023,
    kFolderMyPictures = 0x0027,
    kFolderProfile = 0x0028,
    kFolderCommonDocuments = 0x002E,
};

// The directory standing for a shell folder number, as a native (UTF-8) path without a
// trailing "/": XDG base and user directories of the current user. "" when the number has
// no counterpart here or the home directory is unknown.
std::string GetSpecialFolderPath(int folder);

// Whether the target is an address that may be handed to the desktop's opener:
// "http://" or "https://" (scheme in any letter case) and nothing that could start a program.
bool IsWebAddress(const std::string& target);

// Results of OpenUrl in the shell's own numbering: above 32 is success.
enum ShellResult {
    kShellOutOfResources = 0,
    kShellFileNotFound = 2,
    kShellAccessDenied = 5,
    kShellOk = 42,
};

// Opens a web address with "xdg-open", passed as one argument and never through a shell.
// Any target that is not a web address is refused (kShellAccessDenied) without starting
// anything. The opener runs detached; its exit is reaped in the background.
int OpenUrl(const std::string& utf8Target);

// Starts argv[0] (looked up on PATH) with the given arguments, without a shell. With wait
// true, blocks until it ends and returns its exit status (-1 when it could not start or did
// not exit normally); with wait false returns 0 once started (-1 when it could not start)
// and reaps the child in the background.
int RunProcess(const std::vector<std::string>& argv, bool wait);

// The function OpenUrl starts its opener with (RunProcess without waiting by default).
// Tests replace it; an empty function restores the default.
typedef std::function<int(const std::vector<std::string>& argv)> ProcessLauncher;
void SetProcessLauncher(const ProcessLauncher& launcher);

} // namespace platform
} // namespace vordane
