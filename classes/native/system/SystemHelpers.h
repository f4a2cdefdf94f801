#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"

// Operating-system services the framework and the engine need outside the window and the
// clock. Paths and names are byte strings in the game's charset with "\" separators.
namespace vordane {

// The folder standing for a Windows shell folder number (CSIDL), e.g. 5 documents or 0x1A
// application data; "" when the number has no counterpart. A native path, as the engine keeps
// every absolute path ("/..." names open byte for byte), so that a home folder whose name the
// game's charset cannot spell still opens.
std::string GetSpecialFolderPath(int32_t folder);

// Whether the system is of the Windows 9x family, whose folder numbers differ; never here.
bool IsWin9x();

// Creates every missing directory of the path (relative to the base directory, or absolute),
// then the file for binary writing. The file is replaced whole rather than truncated in place:
// with a writer given, it is handed over open on a new file in the file's folder, and the
// caller's Commit puts that file in the target's place (Abandon, or a failed write, leaves the
// target as it was); without, an empty file takes the target's place at once. The folders are made
// by platform::MakeFolder, the one routine for it; a symbolic link in the file's own place is
// replaced, never followed. True on failure.
bool CreateFileAndDirectories(const std::string& path, platform::AtomicFileWriter* file = nullptr);

// The place of a file whose name a script gave, below a directory (a native path): the save
// files and screenshots below the save folder, the files of [file] and downloads below the game
// folder. The name may hold folders ("\" or "/") but never leads out of the directory: a name
// that could (LeavesDirectory) and a folder on the way that is a symbolic link are refused. The
// folders are opened from the directory one part at a time (platform::OpenPlaceBelow), made where
// missing when makeFolders is set, and held in the place, so that what is written there stays in
// the folder that was checked whatever its path leads to later.
platform::FOLDER_RESULT OpenFilePlace(const std::string& directory, const std::string& name, bool makeFolders,
                                      platform::FilePlace& place);

// Makes the directory the base of relative names. Non-zero on success. The engine itself never
// moves the base: it names the game and save folders by absolute paths, so that nothing depends
// on where relative names happen to point.
int32_t SetCurrentDir(const std::string& path);

// The file's last-write time as seconds since 1970-01-01 UTC, 0 when the file cannot be
// opened for reading and -1 when the time does not fit 32 bits. time receives the local
// calendar fields (day of the year 0, no daylight-saving flag).
int32_t GetFileUpdateTime(const std::string& path, std::tm* time = nullptr);

// Appends the installed font families not yet in the list, in the system's order.
void EnumerateFontFamilies(std::vector<std::string>& families, bool skipVertical, bool trueTypeOnly,
                           bool fixedPitchOnly, bool shiftJisOnly);

// Opens a web address (http:// or https:// only) in the desktop's browser. Above 32 on success.
int32_t OpenWithShell(const std::string& target);

// Calls the plug-in export `function` with the argument and returns its text, released through
// the library's "Delete" export. The library is one of the game's files and both functions are
// its own (OpenGamePlugin, FindPluginMethod). A library is a plug-in only when it exports
// "Delete"; every other function it defines under a C name is a method, taking and returning one
// text, but a Lua module's entry (IsLuaModuleEntry, also under another name: IsLuaModuleEntryAddress).
// "" when anything is missing or refused; no function of a library that is no plug-in is called.
// missing (when given) is set when no file of the library's name is on the disk, luaEntry when the
// method named is a Lua module's entry under another name.
std::string CallLibraryFunction(const std::string& library, const std::string& function, const std::string& argument,
                                bool* missing = nullptr, bool* luaEntry = nullptr);

// The program file the process runs (every symbolic link resolved), "/" separated; "" when
// unknown.
std::string GetModulePath();

// GetModulePath up to, not including, its last "/"; the whole path when it has none.
std::string GetModuleDirectory();

// Appends the files that match to the list: a pattern's last part may hold "*" (any run of
// characters, letter case ignored), and every subdirectory that matches is listed whole, with
// its own subdirectories; a path without "*" is listed itself when it names a file and as its
// content when it names a directory. Results are the pattern's directory part as written, "\"
// and the entry's name, sorted within each directory. Links to directories are not descended.
void ListFiles(const std::string& path, std::vector<std::string>& files);

// The kernel's major and minor version (6 and 1 for 6.1.0). TRUE ON FAILURE, leaving both
// untouched.
bool GetWindowsVersion(int32_t& major, int32_t& minor);

// The machine's physical memory in MiB; 0 when it cannot be told.
uint64_t GetMemoryStatus();

// The number of running processes whose executable file has exactly that name.
int32_t CountProcessesByName(const std::string& executableName);

// Whether a process with that id runs.
bool IsProcessAlive(uint32_t processId);

// The system's text for the error of the last failed system call.
std::string GetLastErrorMessage();

} // namespace vordane
