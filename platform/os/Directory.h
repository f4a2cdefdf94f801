#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vordane {
namespace platform {

// Script names as Path.h takes them: game charset, "\" separators, Windows letter case,
// relative names under the base directory.

// Creates the one directory the name stands for (its parent must exist). True on failure;
// an existing directory is a failure too, which callers walking a path ignore.
bool CreateDirectoryNamed(const std::string& scriptName);

// Creates or truncates the file for binary writing ("wb"). nullptr on failure, also when
// the name is an existing directory or a symbolic link (which is never followed).
FILE* OpenFileForWrite(const std::string& scriptName);

// Deletes the named file (not a directory). True on failure.
bool RemoveFileNamed(const std::string& scriptName);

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
