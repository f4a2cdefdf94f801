#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vordane {
namespace platform {

// Script names are bytes in the game's charset with "\" separators and Windows letter case.
// Every loose file the engine reads is opened through one of the doors at the end of this file,
// which turn such a name into a path on this disk.

// The game's charset kind for file names (0 Shift_JIS, 1 EUC-JP, 2 UTF-8); Shift_JIS
// until the game's settings say otherwise.
void SetFileNameCharsetKind(int kind);
int GetFileNameCharsetKind();

// "\" -> "/". For Shift_JIS names the walk pairs a lead byte with its trail byte, so that a
// trail byte 0x5C of a double-byte character stays in place. A name starting with "/" is a native
// (UTF-8) path: its bytes are kept and every "\" becomes "/".
std::string ToNativePath(const std::string& scriptName);

// The single place where a file name in the game's charset becomes the file system's
// charset (UTF-8); ASCII names pass unchanged. Takes and returns the bytes of a whole path with "/" separators.
std::string ConvertFileNameToNative(const std::string& gameBytes);

// The parts of a "/"-separated path with its "." and ".." steps taken by the text alone, empty
// parts dropped. climbed (when given) is set when a ".." had no part left to take back.
std::vector<std::string> PathSteps(const std::string& path, bool* climbed = nullptr);

// The directory that relative names are resolved against, in place of the process's
// current directory (which the engine never changes). A native path; empty means the
// process's current directory.
void SetBaseDirectory(const std::string& nativeDirectory);
const std::string& GetBaseDirectory();

// The disk path for a script name. A relative name is converted (separators, charset) and
// placed under the base directory; when that exact path does not exist, each component is
// matched against its directory's entries ignoring ASCII case (the byte-wise smallest of
// several matches wins). Components that match nothing are kept as written, so the result
// is the best path even when the file is missing. Names starting with "/" are native paths: only
// their separators change.
std::string ResolveExistingPath(const std::string& scriptName);
// The same against another directory than the base (a native path; empty means the process's
// current directory).
std::string ResolveExistingPathIn(const std::string& nativeDirectory, const std::string& scriptName);
// The letter-case lookup of ResolveExistingPathIn for a path that is native already ("/"
// separators, the file system's charset), below the directory unless it starts with "/".
std::string MatchLetterCaseIn(const std::string& nativeDirectory, const std::string& relative);

// The doors through which loose files are read, one for each kind of file: a reader names what it
// reads by the door it calls. Each opens for binary reading ("rb") and only a regular file:
// directories and special files fail, as they do on the engine's home platform. nullptr on failure.
//
// A file of the game (its scripts, settings, pictures, sounds, videos, Lua and data): one a guest
// made (GuestFiles.h) is not there, so that a lookup goes on to the packs or the next name. The
// script name is resolved as ResolveExistingPath does; openedPath (when given) receives the native
// path that was opened.
FILE* OpenGameFileForRead(const std::string& scriptName, std::string* openedPath = nullptr);
// A file of the save folder (a slot, the global and system data, a thumbnail, a file's time, what
// the game's save menu or copy button reads there), read as it stands, whoever made it: a guest's
// slot is found and then loads as a stranger's.
FILE* OpenSaveFileForRead(const std::string& scriptName, std::string* openedPath = nullptr);
// The same doors for exactly this native absolute path: no separator, charset or letter case is
// changed, so the file opened is the one a caller judged by that path. nullptr for a relative path,
// and for a file the kernel makes up (KernelFiles.h), which reads as missing.
FILE* OpenNativeGameFileForRead(const std::string& nativePath);
FILE* OpenNativeSaveFileForRead(const std::string& nativePath);

} // namespace platform
} // namespace vordane
