/*
 * Makes a uniquely named directory with mkdtemp, hands out paths below it, writes and reads whole
 * files there, and removes the whole tree on destruction. Failures are reported through GoogleTest
 * rather than thrown.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vordane {
namespace test {

TempDir::TempDir(const std::string& label)
{
    // mkdtemp replaces the six X's in place, so on success pattern is the new directory's path; on
    // failure m_path stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / ("vordane-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    } else {
        ADD_FAILURE() << "cannot make a temporary directory from " << pattern;
    }
}

TempDir::~TempDir()
{
    if (!m_path.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string TempDir::PathOf(const std::string& name) const
{
    return m_path + "/" + name;
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = PathOf(name);
    WriteFile(path, bytes);
    return path;
}

std::string TempDir::Read(const std::string& name) const
{
    return ReadFile(PathOf(name));
}

bool TempDir::Exists(const std::string& name) const
{
    return std::filesystem::exists(PathOf(name));
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ignored;
        // Parents are made first so a name such as "a/b.txt" can be written; a failure here shows
        // up as the write check below.
        std::filesystem::create_directories(parent, ignored);
    }
    // trunc drops any earlier contents, so the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that could not be opened streams nothing, so the result is an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace test
} // namespace vordane
