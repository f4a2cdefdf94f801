#pragma once

#include <string>

namespace vordane {
namespace platform {

// The program file as it was invoked, standing where the home platform names the module file:
// argv[0] made absolute with symbolic links kept (so a link named after a game finds the pack
// named after it); a bare name is looked up on PATH as the shell found it; failing both, the
// file the kernel started.
std::string GetProgramPath(const char* argv0);

// The file the kernel started for this process, every symbolic link resolved; "" when unknown.
std::string GetExecutablePath();

// The path made absolute against the process's current directory, without "." components.
// ".." stays: with symbolic links on the way only the file system knows where it leads.
std::string MakeAbsolutePath(const std::string& path);

} // namespace platform
} // namespace vordane
