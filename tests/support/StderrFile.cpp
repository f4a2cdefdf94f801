/*
 * Points descriptor 2 at an anonymous temporary file for the object's lifetime and restores a
 * duplicate of the old descriptor in the destructor. Text reads the file with pread at explicit
 * offsets, which leaves the shared write offset alone, so later stderr writes still append after
 * earlier ones.
 */
#include "tests/support/StderrFile.h"

#include <unistd.h>

namespace vordane {
namespace test {

StderrFile::StderrFile() : m_file(std::tmpfile()), m_saved(-1)
{
    // Flushing first sends text already buffered in stderr to the old target instead of the file.
    std::fflush(stderr);
    if (m_file != nullptr) {
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
}

StderrFile::~StderrFile()
{
    std::fflush(stderr);
    if (m_saved >= 0) {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

std::string StderrFile::Text() const
{
    std::fflush(stderr);
    std::string text;
    if (m_file == nullptr) {
        return text;
    }
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t got = pread(fileno(m_file), buffer, sizeof buffer, offset);
        if (got <= 0) {
            break;
        }
        text.append(buffer, size_t(got));
        offset += got;
    }
    return text;
}

} // namespace test
} // namespace vordane
