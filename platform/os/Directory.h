#pragma once

#include <string>
#include <vector>

namespace vordane {
namespace platform {

// Script names as Path.h takes them: game charset, "\" separators, Windows letter case,
// relative names under the base directory.

// Makes the named directory the base of every relative name. True on failure (the
// directory does not exist), leaving the base unchanged.
bool ChangeBaseDirectory(const std::string& scriptName);

enum PATH_KIND {
    PATH_MISSING = 0,
    PATH_FILE = 1,
    PATH_DIRECTORY = 2,
    PATH_OTHER = 3, // a device, a pipe, a socket ...
};

// What the name stands for, symbolic links followed.
PATH_KIND GetPathKind(const std::string& scriptName);

struct DirectoryEntry {
    std::string name; // native (UTF-8)
    PATH_KIND kind;
};

// The entries of the named directory, "." and ".." left out, sorted byte-wise by name. A
// symbolic link counts as the file it leads to, but a link to a directory as PATH_OTHER, so a
// walk down the tree can never go round a loop. TRUE ON FAILURE (no such directory, or it cannot
// be read), leaving entries empty.
bool ReadDirectoryNamed(const std::string& scriptName, std::vector<DirectoryEntry>& entries);

} // namespace platform
} // namespace vordane
