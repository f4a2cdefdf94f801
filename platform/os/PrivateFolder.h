#pragma once

#include <cstdio>
#include <string>

#include "platform/os/Folder.h"

namespace vordane {
namespace platform {

// A folder that nothing a game names may open or change (the player's data folder of the engine,
// where the key of their seals lives). What was opened, and what a change in a place would reach,
// are judged by what the system finds there (device and inode), never by names: a link, a ".."
// or another spelling of the path leads to the same answer, and what was judged is what was
// opened. The folder is looked at afresh at every question, so one made later is guarded too.
class PrivateFolder {
public:
    // A native absolute path; "" guards nothing.
    explicit PrivateFolder(const std::string& nativePath);

    // Whether the opened file or folder is the folder or lies in it (a file also under another
    // name, a hard link made elsewhere).
    bool Holds(int descriptor) const;
    bool Holds(FILE* file) const;
    // Whether making, replacing, removing or renaming what stands in the place would change the
    // folder: the place lies in it, what stands there is the folder or a folder it lies in, or the
    // folder is missing and would be made there.
    bool Guards(const FilePlace& place) const;

private:
    std::string m_path;
};

} // namespace platform
} // namespace vordane
