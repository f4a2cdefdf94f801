#pragma once

#include <string>

#include "platform/os/WriteJudge.h"

namespace vordane {
namespace platform {

// What a guest made (a stranger's playthrough: its slots and pictures) is never one of the game's
// own files, whatever name it stands at: every read of a loose file for the game (Path.h's
// OpenGameFileForRead and OpenNativeGameFileForRead, a video's file, the game's Lua reading below
// the game and save folders) passes over a file that the teller in force knows as a guest's, as if
// it were not there, so that a lookup goes on to the game's packs or to the next name it tries.
// The reads of the save folder (Path.h's OpenSaveFileForRead and OpenNativeSaveFileForRead) never
// ask the teller: a save file is read as it stands, whoever made it.
class IGuestFiles {
public:
    virtual ~IGuestFiles() = default;
    // TRUE when the file of the name in the folder (a descriptor) is one a guest made. Asked at
    // every open of a loose file of the game: it must cost no more than a look beside the file.
    virtual bool IsGuestFile(int folder, const std::string& leaf) = 0;
    // Told after a writer of this folder's functions changed what stands at the name (wrote,
    // replaced, removed or renamed it): outside a stranger's playthrough what stands there now is
    // no longer a guest's, whoever wrote it, so that the game finds it again.
    virtual void Changed(int folder, const std::string& leaf) = 0;

protected:
    IGuestFiles() = default;
    IGuestFiles(const IGuestFiles&) = default;
    IGuestFiles& operator=(const IGuestFiles&) = default;
};

// Puts a teller in force for the process (nullptr: nothing is a guest's) and returns the one that
// was in force.
IGuestFiles* SetGuestFiles(IGuestFiles* files);
// TRUE when the teller in force knows the file in the place (a folder's descriptor and a name in
// it) as a guest's.
bool IsGuestFileAt(int folder, const std::string& leaf);
// The same for a native path: its folder as the system finds it, links followed, and its last part
// as it is written.
bool IsGuestFile(const std::string& nativePath);
// Tells the teller in force that a writer changed what stands in the place for the purpose. A
// seal is the teller's own business and is not told.
void NoteChanged(int folder, const std::string& leaf, WRITE_PURPOSE purpose);

} // namespace platform
} // namespace vordane
