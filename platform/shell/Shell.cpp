/*
 * Maps Windows shell folder numbers onto the current user's XDG directories, and opens web
 * addresses with the desktop opener in a child process. Every folder path starts from the home
 * directory: HOME when it is absolute, otherwise the password database. From there it comes from
 * an XDG base variable or a line of user-dirs.dirs under the config directory, with a fixed
 * fallback below home. OpenUrl checks the target with IsWebAddress before anything starts, then
 * hands an argument vector to the launcher set by SetProcessLauncher, or to RunProcess without
 * waiting when none is set. RunProcess spawns without a shell and either waits for the exit status
 * or leaves a detached thread to reap the child.
 */
#include "platform/shell/Shell.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp, so the child gets this process's environment as it stands at the spawn.
extern char** environ;

namespace vordane {
namespace platform {

namespace {

// Empty until SetProcessLauncher stores one; OpenUrl tests it and falls back to RunProcess while
// it is empty.
ProcessLauncher g_launcher;

// The value only when it starts with "/"; an unset or empty variable gives "", because an empty
// value's first byte is the terminator.
std::string EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value == nullptr || value[0] != '/') {
        return std::string();
    }
    return value;
}

// Removes every trailing "/" but keeps a lone "/": "/home/u//" becomes "/home/u", and "/" stays
// "/".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// An absolute HOME wins, otherwise the home field of this user's password entry, again only when
// absolute. "" when neither gives one, which GetSpecialFolderPath turns into "" for every folder.
std::string HomeDirectory()
{
    std::string home = EnvironmentPath("HOME");
    if (!home.empty()) {
        return WithoutTrailingSlash(home);
    }
    struct passwd entry;
    struct passwd* result = nullptr;
    // getpwuid_r fails rather than truncating when the entry does not fit this buffer; that case
    // also ends in "".
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return WithoutTrailingSlash(result->pw_dir);
    }
    return std::string();
}

// The variable's absolute value without trailing slashes, else home plus the fallback: with
// XDG_DATA_HOME unset and home "/home/u", "/.local/share" gives "/home/u/.local/share".
std::string BaseDirectory(const char* variable, const std::string& home, const char* fallback)
{
    std::string path = EnvironmentPath(variable);
    return path.empty() ? home + fallback : WithoutTrailingSlash(path);
}

// A user directory from user-dirs.dirs (lines such as XDG_DOCUMENTS_DIR="$HOME/Documents");
// the fallback when the file does not name it.
std::string UserDirectory(const std::string& key, const std::string& home, const std::string& fallback)
{
    std::ifstream file(BaseDirectory("XDG_CONFIG_HOME", home, "/.config") + "/user-dirs.dirs");
    std::string line;
    std::string found;
    // Every line is read, so when a key appears more than once the last usable value wins.
    while (std::getline(file, line)) {
        const std::string prefix = key + "=\"";
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
            continue;
        }
        // The bytes between the quotes, taken as they are with no unescaping.
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // $HOME is replaced only as a whole path part: "$HOME/Music" gives home + "/Music".
        // "$HOMEX" is neither expanded nor absolute, so it is ignored.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            found = home + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }
    }
    // A key that is never found, or found only with relative values, gives the fallback.
    return found.empty() ? fallback : WithoutTrailingSlash(found);
}

} // namespace

std::string GetSpecialFolderPath(int folder)
{
    const std::string home = HomeDirectory();
    if (home.empty()) {
        return std::string();
    }
    // Several numbers share one directory; the common folders are answered with the current user's
    // directories.
    switch (folder) {
    case kFolderDesktop:
    case kFolderDesktopDirectory:
    case kFolderCommonDesktopDirectory:
        return UserDirectory("XDG_DESKTOP_DIR", home, home + "/Desktop");
    case kFolderPersonal:
    case kFolderCommonDocuments:
        // Documents, music, videos, pictures and templates fall back to home itself, while the
        // desktop falls back to home + "/Desktop".
        return UserDirectory("XDG_DOCUMENTS_DIR", home, home);
    case kFolderMyMusic:
        return UserDirectory("XDG_MUSIC_DIR", home, home);
    case kFolderMyVideo:
        return UserDirectory("XDG_VIDEOS_DIR", home, home);
    case kFolderMyPictures:
        return UserDirectory("XDG_PICTURES_DIR", home, home);
    case kFolderTemplates:
        return UserDirectory("XDG_TEMPLATES_DIR", home, home);
    case kFolderAppData:
    case kFolderLocalAppData:
    case kFolderCommonAppData:
        return BaseDirectory("XDG_DATA_HOME", home, "/.local/share");
    case kFolderFonts:
        return BaseDirectory("XDG_DATA_HOME", home, "/.local/share") + "/fonts";
    case kFolderInternetCache:
        return BaseDirectory("XDG_CACHE_HOME", home, "/.cache");
    case kFolderProfile:
        return home;
    default:
        return std::string();
    }
}

bool IsWebAddress(const std::string& target)
{
    auto startsWithIgnoringCase = [&target](const char* prefix) {
        size_t i = 0;
        for (; prefix[i] != '\0'; ++i) {
            if (i >= target.size()) {
                return false;
            }
            char c = target[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    if (!startsWithIgnoringCase("http://") && !startsWithIgnoringCase("https://")) {
        return false;
    }
    // Control bytes have no place in an address and could confuse the opener's own scripts.
    for (unsigned char c : target) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

int RunProcess(const std::vector<std::string>& argv, bool wait)
{
    // An empty vector or empty program name fails before anything is spawned.
    if (argv.empty() || argv[0].empty()) {
        return -1;
    }
    // The pointers lead into argv's strings, which outlive the spawn; posix_spawnp takes a
    // null-terminated array of non-const pointers.
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    // The child starts with no blocked signals and default handlers, whatever this process set.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return -1;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the defaults above take effect only with these two flags set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // No file actions: the child inherits every descriptor not marked close-on-exec. A name
    // without "/" is searched on PATH.
    const int error = posix_spawnp(&pid, arguments[0], nullptr, &attributes, arguments.data(), environ);
    // The attributes are released whether or not the spawn succeeded.
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return -1;
    }

    if (!wait) {
        // The thread holds only the pid and retries waitpid when a signal interrupts it, so the
        // ended child is reaped without blocking the caller.
        std::thread([pid]() {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
        return 0;
    }
    int status = 0;
    pid_t waited;
    // Retried only while interrupted; any other failure leaves waited at -1.
    while ((waited = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
    }
    // A wait that failed, or a child ended by a signal, gives -1, the same as a failed start.
    if (waited != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void SetProcessLauncher(const ProcessLauncher& launcher)
{
    g_launcher = launcher;
}

int OpenUrl(const std::string& utf8Target)
{
    // Checked before any launcher runs, so a replaced launcher never sees a target that is not a
    // web address either.
    if (!IsWebAddress(utf8Target)) {
        return kShellAccessDenied;
    }
    const std::vector<std::string> argv = {"xdg-open", utf8Target};
    // A set launcher replaces RunProcess entirely; its 0 means started, and any other value
    // becomes kShellFileNotFound.
    const int started = g_launcher ? g_launcher(argv) : RunProcess(argv, false);
    return started == 0 ? kShellOk : kShellFileNotFound;
}

} // namespace platform
} // namespace vordane
