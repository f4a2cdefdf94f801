#pragma once

#include <string>

namespace vordane {
namespace test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    // The label shows in the directory's name ("vordane-<label>-XXXXXX").
    explicit TempDir(const std::string& label = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's absolute path, without a trailing separator.
    const std::string& Path() const { return m_path; }
    // The path of a name below the directory ("a/b.txt").
    std::string PathOf(const std::string& name) const;
    // Writes the bytes, making missing folders on the way; returns the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // The file's bytes; empty when it cannot be read.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string m_path;
};

// The same for a full path.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace test
} // namespace vordane
