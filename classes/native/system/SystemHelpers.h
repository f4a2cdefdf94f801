#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// Operating-system services the framework and the engine need outside the window and the
// clock. Paths and names are byte strings in the game's charset with "\" separators.
namespace vordane {

// The folder standing for a Windows shell folder number (CSIDL), e.g. 5 documents or 0x1A
// application data; "" when the number has no counterpart.
std::string GetSpecialFolderPath(int32_t folder);

// Creates every missing directory of the path, then creates or truncates the file for binary
// writing. With stream given the open stream is handed to the caller, who closes it;
// otherwise the file is closed at once. True on failure.
bool CreateFileAndDirectories(const std::string& path, FILE** stream = nullptr);

// Makes the directory the base of relative names. Non-zero on success.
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
// the library's "Delete" export. "" when anything is missing.
std::string CallLibraryFunction(const std::string& library, const std::string& function, const std::string& argument);

} // namespace vordane
