#pragma once

#include <string>

namespace vordane {
namespace platform {

// Why a writer changes what stands in a place, as the judge in force sees it: a new slot or
// picture is told apart from any other write.
enum WRITE_PURPOSE : int {
    // Any file: a copy, a download, Lua's files, the global and system data.
    WRITE_FILE = 0,
    // A save slot ([save], the automatic save).
    WRITE_SLOT,
    // A screenshot ([savess]).
    WRITE_PICTURE,
    // The seal the engine keeps beside a file it has just written or removed.
    WRITE_SEAL,
    // The removal of a file.
    WRITE_REMOVE,
    // A file set aside under another name.
    WRITE_RENAME,
    // A folder made on the way to a file (Folder.h: OpenFolderBelow, OpenPlaceBelow, MakeFolder).
    WRITE_FOLDER,
};

// Asked by every writer of this folder's functions (AtomicFile.h, Folder.h) right before it
// replaces, makes, removes or renames what stands in a place, and before each folder they make
// on the way to one, so that no road to the disk can pass it by.
class IWriteJudge {
public:
    virtual ~IWriteJudge() = default;
    // TRUE when the change may not be made: the writer then changes nothing and fails.
    virtual bool RefusesWrite(int folder, const std::string& leaf, WRITE_PURPOSE purpose) = 0;

protected:
    IWriteJudge() = default;
    IWriteJudge(const IWriteJudge&) = default;
    IWriteJudge& operator=(const IWriteJudge&) = default;
};

// Puts a judge in force for the process (nullptr: every change goes on) and returns the one that
// was in force.
IWriteJudge* SetWriteJudge(IWriteJudge* judge);
IWriteJudge* GetWriteJudge();
// TRUE when the judge in force refuses the change of the place (the folder's descriptor and the
// name in it).
bool RefusesWrite(int folder, const std::string& leaf, WRITE_PURPOSE purpose);

} // namespace platform
} // namespace vordane
