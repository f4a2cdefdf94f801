#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/Shell.h"

namespace vordane {
namespace test {

// A fixture game copied into a fresh temporary directory, and runs of the real program in it.
class GameRun {
public:
    struct Result {
        int status;  // the exit status; -1 when the program did not end normally
        std::string out;
        std::string err;
    };

    // Copies tests/fixtures/e2e/<fixture> (nothing for an empty name).
    explicit GameRun(const std::string& fixture)
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path()
                / ("vordane-e2e-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
        if (!fixture.empty()) {
            std::filesystem::copy(std::filesystem::path(VORDANE_FIXTURES) / "e2e" / fixture, m_dir,
                                  std::filesystem::copy_options::recursive);
        }
    }

    ~GameRun()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = m_dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path.string(), std::ios::binary) << bytes;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in((m_dir / name).string(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

    // Runs the program (or another command) with the arguments, in the game directory, headless,
    // for at most a minute. environment holds "NAME=value" and "-u", "NAME" entries.
    Result Run(const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {},
               const std::string& program = VORDANE_BINARY) const
    {
        const std::string out = (m_dir / ".stdout").string();
        const std::string err = (m_dir / ".stderr").string();
        std::vector<std::string> command = {
            "sh", "-c", "cd \"$1\" || exit 97; out=$2; err=$3; shift 3; exec \"$@\" >\"$out\" 2>\"$err\"", "sh",
            m_dir.string(), out, err, "env"};
        // env takes its "-u NAME" options before the assignments, which win from left to right.
        std::vector<std::string> assignments = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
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
        result.status = platform::RunProcess(command, true);
        result.out = Read(".stdout");
        result.err = Read(".stderr");
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return result;
    }

private:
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
