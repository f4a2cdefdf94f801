#pragma once

// A game written into a fresh temporary directory and played by the real program, for the
// benchmarks that measure the whole program: the game reports what it measured on its standard
// output, and the benchmark reads it from there. VORDANE_BENCH_PROGRAM names another build of the
// program to measure (an older one, to compare with).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace bench {

class GameProgram {
public:
    GameProgram()
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("vordane-bench-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_dir / "game");
        std::filesystem::create_directories(m_dir / "data");
    }

    ~GameProgram()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

    std::filesystem::path Game() const { return m_dir / "game"; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = Game() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    void CopyIn(const std::filesystem::path& from) const
    {
        std::filesystem::copy(from, Game(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // The shell command that plays the game: the program's environment is pinned (no sound
    // card, saves in the temporary directory), prefix goes first (a display server wrapper),
    // environment holds extra "NAME=value" words and arguments follow the game directory.
    std::string Command(const std::string& prefix, const std::string& environment,
                        const std::string& arguments) const
    {
        return prefix + " env SDL_AUDIODRIVER=dummy XDG_DATA_HOME=" + Quoted((m_dir / "data").string()) +
               " " + environment + " " + Quoted(Program()) + " " + Quoted(Game().string()) + " " +
               arguments + " 2>/dev/null";
    }

    struct Line {
        std::string text;
        double seconds;  // since the program was started
    };

    // Runs the command and returns the lines it printed that begin with marker, each with the
    // time it arrived; ok is false when the program could not be run or failed.
    static std::vector<Line> Run(const std::string& command, const std::string& marker, bool& ok)
    {
        std::vector<Line> lines;
        const auto start = std::chrono::steady_clock::now();
        FILE* program = popen(command.c_str(), "r");
        ok = program != nullptr;
        if (!ok)
            return lines;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, program) != nullptr) {
            const std::string text = buffer;
            if (text.rfind(marker, 0) == 0)
                lines.push_back({text.substr(marker.size()),
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
        }
        ok = pclose(program) == 0;
        return lines;
    }

    static std::string Program()
    {
        const char* other = std::getenv("VORDANE_BENCH_PROGRAM");
        return other != nullptr && *other != '\0' ? other : VORDANE_BINARY;
    }

    // One word for the shell, whatever it holds.
    static std::string Quoted(const std::string& text)
    {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

private:
    std::filesystem::path m_dir;
};

} // namespace bench
} // namespace vordane
