#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/os/Folder.h"

namespace vordane {
namespace platform {

// A folder that nothing a game names may open or change (the player's data folder of the engine,
// where the key of their seals lives). What was opened, and what a change in a place would reach,
// are judged by what the system finds there (device and inode), never by names: a link, a ".."
// or another spelling of the path leads to the same answer, and what was judged is what was
// opened. What the folder holds is looked through once and kept; every question looks again only
// at how its folders stand (a change of what they hold changes that), so a folder made later, one
// put in its place, or a file added to it, is guarded too.
class PrivateFolder {
public:
    // A native absolute path; "" guards nothing.
    explicit PrivateFolder(const std::string& nativePath);
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& GetPath() const { return m_path; }

    // Whether the opened file or folder is the folder or lies in it (a file also under another
    // name, a hard link made elsewhere).
    bool Holds(int descriptor) const;
    bool Holds(FILE* file) const;
    // Whether making, replacing, removing or renaming what stands in the place would change the
    // folder: the place lies in it, what stands there is the folder or a folder it lies in, or the
    // folder is missing and would be made there.
    bool Guards(const FilePlace& place) const;

private:
    struct Listing;
    // What the folder holds, looked through again when anything of it changed; nullptr when the
    // folder cannot be opened (error then holds the system's reason).
    const Listing* Look(int& error) const;

    std::string m_path;
    mutable std::unique_ptr<Listing> m_listing;
};

} // namespace platform
} // namespace vordane
