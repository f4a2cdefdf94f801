#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/Shell.h"
#include "tests/support/TempDir.h"

extern "C" char** environ;

namespace vordane {
namespace test {

// A fixture game copied into a fresh temporary directory, and runs of the real program in it.
//
// A run sees nothing of the machine's desktop: the display, XDG and SDL variables are removed,
// SDL runs on its offscreen and dummy drivers, GL on Mesa's software rasteriser, HOME is a fresh
// folder, and the dialog and opener helpers found on PATH are stand-ins that only record that
// they were started (HelpersStarted), whatever the machine has installed. The test program
// defines VORDANE_BINARY, the program's path.
class GameRun {
public:
    struct Result {
        int status;  // the exit status; -1 when the program did not end normally
        std::string out;
        std::string err;
        uint64_t milliseconds; // how long the run took on the real clock

        // How many times the run may have told a line that the engine tells once, and again only
        // after its cause was quiet for a second of the frames' clock (a bound's line): once, and
        // once more for each whole second the run took. The frames' clock is the real one, and on
        // a busy machine one slow frame makes such a second: the count of these lines depends on
        // the machine's speed, this bound does not.
        std::size_t MostTellings() const { return 1 + std::size_t(milliseconds / 1000); }
    };

    // Copies tests/fixtures/e2e/<fixture> (nothing for an empty name).
    explicit GameRun(const std::string& fixture) : m_temp("e2e"), m_root(m_temp.Path()), m_dir(m_root / "game")
    {
        std::filesystem::create_directories(m_dir);
        std::filesystem::create_directories(m_root / "home");
        std::filesystem::create_directories(m_root / "bin");
        for (const char* helper : {"zenity", "kdialog", "xmessage", "xdg-open"}) {
            const std::filesystem::path path = m_root / "bin" / helper;
            std::ofstream(path.string()) << "#!/bin/sh\necho \"$0 $*\" >>\"" << HelperLog().string()
                                         << "\"\necho \"(" << helper
                                         << "): Gtk-WARNING **: cannot open display:\" >&2\nexit 1\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        if (!fixture.empty()) {
            std::filesystem::copy(std::filesystem::path(VORDANE_FIXTURES) / "e2e" / fixture, m_dir,
                                  std::filesystem::copy_options::recursive);
        }
    }

    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }
    // The HOME of the runs.
    std::filesystem::path Home() const { return m_root / "home"; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = m_dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path.string(), std::ios::binary) << bytes;
    }

    std::string Read(const std::string& name) const { return ReadFile((m_dir / name).string()); }

    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

    // "helper arguments" lines of every stand-in helper the runs started.
    std::string HelpersStarted() const { return ReadFile(HelperLog().string()); }

    // Runs the program (or another command) with the arguments, in the game directory, headless,
    // for at most a minute. environment holds "NAME=value" and "-u", "NAME" entries, applied
    // after the pinned ones.
    Result Run(const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {},
               const std::string& program = VORDANE_BINARY) const
    {
        const std::string out = (m_root / "stdout").string();
        const std::string err = (m_root / "stderr").string();
        std::vector<std::string> command = {
            "sh", "-c", "cd \"$1\" || exit 97; out=$2; err=$3; shift 3; exec \"$@\" >\"$out\" 2>\"$err\"", "sh",
            m_dir.string(), out, err, "env"};
        // env takes its "-u NAME" options before the assignments, which win from left to right.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.rfind("XDG_", 0) == 0
                || name.rfind("SDL_", 0) == 0) {
                command.push_back("-u");
                command.push_back(name);
            }
        }
        const char* path = std::getenv("PATH");
        std::vector<std::string> assignments = {
            "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1",
            "__EGL_VENDOR_LIBRARY_FILENAMES=/usr/share/glvnd/egl_vendor.d/50_mesa.json",
            "HOME=" + Home().string(),
            "PATH=" + (m_root / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
        for (size_t i = 0; i < environment.size(); ++i) {
            if (environment[i] == "-u" && i + 1 < environment.size()) {
                command.push_back(environment[i]);
                command.push_back(environment[++i]);
            } else {
                assignments.push_back(environment[i]);
            }
        }
        command.insert(command.end(), assignments.begin(), assignments.end());
        command.push_back("timeout");
        command.push_back("60");
        command.push_back(program);
        command.insert(command.end(), arguments.begin(), arguments.end());
        Result result;
        const auto start = std::chrono::steady_clock::now();
        result.status = platform::RunProcess(command, true);
        result.milliseconds = uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return result;
    }

private:
    std::filesystem::path HelperLog() const { return m_root / "helpers.log"; }

    TempDir m_temp;
    std::filesystem::path m_root;
    std::filesystem::path m_dir;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace test
} // namespace vordane
