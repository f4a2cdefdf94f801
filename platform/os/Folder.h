#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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
    // A part was to be made and the judge in force (WriteJudge.h) refused it: neither it nor
    // anything below it was made.
    FOLDER_DENIED = 3,
};

// The one way a folder below a root is reached: the root (a native path, trusted, its links
// followed) is opened, then each part of relative ("/"-separated, native) one at a time from the
// folder before it, never following a symbolic link. A part missing as written is matched against
// the folder's entries ignoring ASCII letter case, as the scripts' Windows names expect; one that
// matches nothing is made when create is set and the judge in force lets it (WRITE_FOLDER, asked
// for each folder before it is made). Empty and "." parts are skipped. exactCase leaves
// the letter case as written, for native names (a name of the game's Lua) that are matched so by
// every other reader.
FOLDER_RESULT OpenFolderBelow(const std::string& nativeRoot, const std::string& relative, bool create,
                              HeldFolder& folder, bool exactCase = false);

// The place of a file below a root: the folder part of relative opened by OpenFolderBelow and the
// last part as the leaf, matched ignoring letter case when it is missing as written (unless
// exactCase). The leaf itself may be anything, a symbolic link included: writers replace it, never
// follow it.
FOLDER_RESULT OpenPlaceBelow(const std::string& nativeRoot, const std::string& relative, bool createFolders,
                             FilePlace& place, bool exactCase = false);

// The place of a native path as the system finds it, as the C library's own functions would
// reach it: its folder opened through whatever links lead there, and, with followLeafLinks, a
// symbolic link standing at the leaf followed (to the place its target names, a dangling one
// included) until a leaf that is no link. TRUE ON FAILURE, error then holds the system's reason.
bool OpenPlaceOf(const std::string& nativePath, bool followLeafLinks, FilePlace& place, int& error);

// The folder at a native path, made with every missing parent: the deepest part that exists is
// opened as the system finds it (its links are the caller's own path), and what is missing below it
// is made and entered by OpenFolderBelow, each folder judged as there. For paths the engine itself
// chose, such as the save folder; names from scripts go below their root with OpenPlaceBelow.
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
// What the open descriptor is: ENTRY_FILE (a regular file), ENTRY_DIRECTORY or ENTRY_OTHER;
// ENTRY_MISSING when the system cannot tell.
ENTRY_KIND InspectOpened(int descriptor);

// The place of another name in the folder of a place, the folder held anew. Not open when the
// place is not.
FilePlace PlaceBeside(const FilePlace& place, const std::string& leaf);
FilePlace PlaceBeside(int folder, const std::string& leaf);

// Creates or truncates the file in the place for binary writing ("wb"). A symbolic link in the
// file's own place is replaced by a new file, never followed. nullptr on failure, also when the
// judge in force (WriteJudge.h) refuses it.
FILE* OpenFileForWriteAt(const FilePlace& place);

// Opens the file in the place as the C library's fopen does for the mode ("r", "w", "a", each
// with "+" and "b" or not; another mode fails with EINVAL), but never through a symbolic link in
// the place: "w" and "w+" replace one by a new file, as OpenFileForWriteAt does, and the other
// modes fail on it (ELOOP). refuses, when given, is asked about the descriptor opened before
// anything of it changes (before "w" empties it); a TRUE answer closes it again and fails with
// EACCES. nullptr on failure, error then holds the system's reason.
FILE* OpenFileAt(const FilePlace& place, const std::string& mode, int& error,
                 const std::function<bool(int descriptor)>& refuses = nullptr);

// The byte-wise smallest entry of the open folder equal to name ignoring ASCII case, so that the
// choice among "A.png" and "a.PNG" does not depend on the folder's order; "" when none.
std::string FindEntryIgnoringCaseIn(int folder, const std::string& name);

// Removes the file in the place (a symbolic link there is removed itself; never a directory).
// TRUE ON FAILURE, also when the judge in force refuses it for the purpose.
bool RemoveFileAt(const FilePlace& place, WRITE_PURPOSE purpose = WRITE_REMOVE);

// Removes what stands in the place as the C library's remove does: a file, a symbolic link itself
// (never what it leads to) or an empty folder. TRUE ON FAILURE, error then holds the system's reason.
bool RemoveAt(const FilePlace& place, int& error);

// Renames what stands in from (a symbolic link itself, never what it leads to) to the place to,
// replacing what stands there as the C library's rename does. TRUE ON FAILURE, error then holds
// the system's reason.
bool RenameAt(const FilePlace& from, const FilePlace& to, int& error);

// Gives what stands in the place another name in the same folder (newLeaf, a name without "/"),
// never replacing anything that already has that name. TRUE ON FAILURE (also when the judge in
// force refuses it); taken is set when the failure is that the name is in use, so that the caller
// may try another.
bool RenameWithoutReplacingAt(const FilePlace& place, const std::string& newLeaf, bool& taken);

// Sets what stands in the place aside in the same folder under the first free name of
// "<leaf><suffix>", "<leaf><suffix>2", "<leaf><suffix>3" ... "<leaf><suffix>100", and when all of
// those are taken under "<leaf><suffix>-" and 16 hexadecimal digits drawn from the system's random
// source, never replacing anything: no count of entries planted beside it stops it. TRUE ON
// FAILURE; aside receives the name taken.
bool RenameAsideAt(const FilePlace& place, const std::string& suffix, std::string& aside);

// The folder a native path puts its file in, opened as the system finds it, and the file's own
// name in leaf. -1 on failure, also for a path that ends in "/", ".", ".." or holds a zero byte.
// The caller closes the descriptor.
int OpenFolderOf(const std::string& nativePath, std::string& leaf);

} // namespace platform
} // namespace vordane
