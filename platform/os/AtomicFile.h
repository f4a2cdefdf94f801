#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vordane {
namespace platform {

// Replaces the file at a native path so that the path holds either the old bytes or all of
// the new ones whatever happens meanwhile: the bytes go to a new hidden file beside the target,
// reach the disk (fsync), and that file is renamed over the target. The folder is opened once
// when the writer opens, and everything happens inside it from then on; a symbolic link in the
// target's own place is replaced, never followed. The target's folder must exist; the target may
// not be a directory.
class AtomicFileWriter {
public:
    AtomicFileWriter();
    // Abandons a file not committed: the target stays as it was.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // TRUE ON FAILURE (the folder cannot be opened, the target is a directory, no temporary file).
    bool Open(const std::string& nativePath);
    // Every byte, or TRUE ON FAILURE; after a failure Commit fails too.
    bool Write(const void* data, size_t size);
    // Puts the new file in the target's place. TRUE ON FAILURE: the target is then untouched
    // and the temporary file is gone.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();

private:
    int m_folder;
    int m_descriptor;
    std::string m_leaf;
    std::string m_temporary;
    bool m_failed;
};

// The pieces, one after the other, through an AtomicFileWriter. True on failure; the target is
// then untouched and the temporary file is gone.
bool WriteFileAtomically(const std::string& nativePath, std::initializer_list<std::string_view> pieces);

} // namespace platform
} // namespace vordane
