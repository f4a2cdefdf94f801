#pragma once

#include <cstdio>
#include <string>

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

} // namespace platform
} // namespace vordane
