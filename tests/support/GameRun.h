#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/Shell.h"
#include "tests/support/TempDir.h"

namespace vordane {
namespace test {

// A fixture game copied into a fresh temporary directory, and runs of the real program in it.
// The test program defines VORDANE_BINARY, the program's path.
class GameRun {
public:
    struct Result {
        int status;  // the exit status; -1 when the program did not end normally
        std::string out;
        std::string err;
    };

    // Copies tests/fixtures/e2e/<fixture> (nothing for an empty name).
    explicit GameRun(const std::string& fixture) : m_temp("e2e"), m_dir(m_temp.Path())
    {
        if (!fixture.empty()) {
            std::filesystem::copy(std::filesystem::path(VORDANE_FIXTURES) / "e2e" / fixture, m_dir,
                                  std::filesystem::copy_options::recursive);
        }
    }

    const std::filesystem::path& Dir() const { return m_dir; }

    void Write(const std::string& name, const std::string& bytes) const { m_temp.Write(name, bytes); }
    std::string Read(const std::string& name) const { return m_temp.Read(name); }
    bool Exists(const std::string& name) const { return m_temp.Exists(name); }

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
    TempDir m_temp;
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
