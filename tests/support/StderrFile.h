#pragma once

#include <cstdio>
#include <string>

namespace vordane {
namespace test {

// Sends the process's stderr to a temporary file while this lives; unlike GoogleTest's capture,
// what has been written so far can be read at any moment, for instance from a message-box hook
// to see whether the text reached stderr before the box opened.
class StderrFile {
public:
    StderrFile();
    // Puts the old stderr back.
    ~StderrFile();
    StderrFile(const StderrFile&) = delete;
    StderrFile& operator=(const StderrFile&) = delete;

    // Everything written to stderr since the constructor.
    std::string Text() const;

private:
    std::FILE* m_file;
    int m_saved;
};

} // namespace test
} // namespace vordane
