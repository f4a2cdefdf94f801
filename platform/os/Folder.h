#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/os/WriteJudge.h"

namespace vordane {
namespace platform {

// A folder held open by its descriptor: what is then made, replaced, read or removed in it through
// openat and its kin stays in that folder whatever its path leads to a moment later.
class HeldFolder {
public:
    HeldFolder() = default;
    // Takes the descriptor over (-1 for none).
    explicit HeldFolder(int descriptor);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool IsOpen() const { return m_descriptor >= 0; }
    int GetDescriptor() const { return m_descriptor; }
    void Close();

private:
    int m_descriptor = -1;
};

// Where a file goes: its folder, held open, and the file's own name in it.
struct FilePlace {
    HeldFolder folder;
    std::string leaf;

    bool IsOpen() const { return folder.IsOpen() && !leaf.empty(); }
};

enum FOLDER_RESULT {
    FOLDER_OPENED = 0,
    // The way leads out of the root: a ".." part, or a symbolic link where a folder goes.
    FOLDER_REFUSED = 1,
    // The root or a part is missing (and not to be made) or cannot be made, a file stands where a
    // folder goes, or the name has no file part.
    FOLDER_FAILED = 2,
};

// The one way a folder below a root is reached: the root (a native path, trusted, its links
// followed) is opened, then each part of relative ("/"-separated, native) one at a time from the
// folder before it, never following a symbolic link. A part missing as written is matched against
// the folder's entries ignoring ASCII letter case, as the scripts' Windows names expect; one that
// matches nothing is made when create is set. Empty and "." parts are skipped.
FOLDER_RESULT OpenFolderBelow(const std::string& nativeRoot, const std::string& relative, bool create,
                              HeldFolder& folder);

// The place of a file below a root: the folder part of relative opened by OpenFolderBelow and the
// last part as the leaf, matched ignoring letter case when it is missing as written. The leaf
// itself may be anything, a symbolic link included: writers replace it, never follow it.
FOLDER_RESULT OpenPlaceBelow(const std::string& nativeRoot, const std::string& relative, bool createFolders,
                             FilePlace& place);

// The folder at a native path, made with every missing parent: the deepest part that exists is
// opened as the system finds it (its links are the caller's own path), and what is missing below it
// is made and entered by OpenFolderBelow. For paths the engine itself chose, such as the save
// folder; names from scripts go below their root with OpenPlaceBelow.
FOLDER_RESULT MakeFolder(const std::string& nativePath, HeldFolder& folder);

// Whether a new file can be made in the folder: one of a name of our own is made and removed
// again, so that no file of the player's is ever touched.
bool CanCreateFileIn(const HeldFolder& folder);

enum ENTRY_KIND {
    ENTRY_MISSING = 0,
    ENTRY_FILE = 1,
    ENTRY_LINK = 2,
    ENTRY_DIRECTORY = 3,
    ENTRY_OTHER = 4, // a device, a pipe, a socket ...
};

// What stands in the place, a symbolic link not followed; for a regular file, also its first
// bytes (up to count, fewer when it is shorter or cannot be read; a count past its size reads it
// whole) and, when asked, its size (-1 when it cannot be opened for reading).
ENTRY_KIND InspectPlace(const FilePlace& place, size_t count, std::string& head, int64_t* size = nullptr);
// The same for the name in a folder's descriptor.
ENTRY_KIND InspectAt(int folder, const std::string& leaf, size_t count, std::string& head, int64_t* size = nullptr);

// The place of another name in the folder of a place, the folder held anew. Not open when the
// place is not.
FilePlace PlaceBeside(const FilePlace& place, const std::string& leaf);
FilePlace PlaceBeside(int folder, const std::string& leaf);

// Creates or truncates the file in the place for binary writing ("wb"). A symbolic link in the
// file's own place is replaced by a new file, never followed. nullptr on failure, also when the
// judge in force (WriteJudge.h) refuses it.
FILE* OpenFileForWriteAt(const FilePlace& place);

// The byte-wise smallest entry of the open folder equal to name ignoring ASCII case, so that the
// choice among "A.png" and "a.PNG" does not depend on the folder's order; "" when none.
std::string FindEntryIgnoringCaseIn(int folder, const std::string& name);

// Removes the file in the place (a symbolic link there is removed itself; never a directory).
// TRUE ON FAILURE, also when the judge in force refuses it for the purpose.
bool RemoveFileAt(const FilePlace& place, WRITE_PURPOSE purpose = WRITE_REMOVE);

// Gives what stands in the place another name in the same folder (newLeaf, a name without "/"),
// never replacing anything that already has that name. TRUE ON FAILURE (also when the judge in
// force refuses it); taken is set when the failure is that the name is in use, so that the caller
// may try another.
bool RenameWithoutReplacingAt(const FilePlace& place, const std::string& newLeaf, bool& taken);

// The folder a native path puts its file in, opened as the system finds it, and the file's own
// name in leaf. -1 on failure, also for a path that ends in "/", ".", ".." or holds a zero byte.
// The caller closes the descriptor.
int OpenFolderOf(const std::string& nativePath, std::string& leaf);

} // namespace platform
} // namespace vordane
