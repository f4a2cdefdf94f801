#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/os/Folder.h"
#include "platform/os/WriteJudge.h"

namespace vordane {
namespace platform {

// Replaces a file so that its place holds either the old bytes or all of the new ones whatever
// happens meanwhile: the bytes go to a new hidden file beside the target, reach the disk (fsync),
// and that file is renamed over the target. Everything happens inside the folder the writer was
// opened in, held from the open to the end; a symbolic link in the target's own place is
// replaced, never followed. The target may not be a directory. A file that is replaced passes its
// permission bits on to the new one, but none that a new file would not get (the user's umask)
// and never the execute bits, and the owner may always read and write the new one; a new file
// gets those the user's umask gives. The judge in force
// (WriteJudge.h) is asked right before the new file takes the target's place, for the purpose the
// writer was opened with.
// The first write into a folder in a run removes there the temporary files of writers whose
// process has ended (killed mid-write) and that have not been written to for an hour: regular
// files of this writer's own name pattern only.
class AtomicFileWriter {
public:
    AtomicFileWriter();
    // Abandons a file not committed: the target stays as it was.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // In the place's folder, held by the writer on its own from here on. TRUE ON FAILURE (the
    // place is not open, the target is a directory, no temporary file).
    bool Open(const FilePlace& place, WRITE_PURPOSE purpose = WRITE_FILE);
    // The same for a native path, its folder opened as the system finds it and held from here on.
    bool Open(const std::string& nativePath, WRITE_PURPOSE purpose = WRITE_FILE);
    // Every byte, or TRUE ON FAILURE; after a failure Commit fails too.
    bool Write(const void* data, size_t size);
    // Puts the new file in the target's place. TRUE ON FAILURE (also when the judge in force
    // refuses it): the target is then untouched and the temporary file is gone.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();

private:
    // Takes the folder descriptor over. TRUE ON FAILURE.
    bool OpenIn(int folder, const std::string& leaf, WRITE_PURPOSE purpose);

    int m_folder;
    int m_descriptor;
    std::string m_leaf;
    std::string m_temporary;
    WRITE_PURPOSE m_purpose = WRITE_FILE;
    bool m_failed;
};

// The pieces, one after the other, through an AtomicFileWriter. True on failure; the target is
// then untouched and the temporary file is gone.
bool WriteFileAtomically(const FilePlace& place, std::initializer_list<std::string_view> pieces,
                         WRITE_PURPOSE purpose = WRITE_FILE);
bool WriteFileAtomically(const std::string& nativePath, std::initializer_list<std::string_view> pieces);

} // namespace platform
} // namespace vordane
