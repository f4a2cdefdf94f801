#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vordane {

// Fills the map from a command line without the program's name: words starting with "/" or
// "-" are switches whose value is the next word unless that is another switch; other words are
// stored under their position among such words ("0", "1", ...). Values may be quoted with " or
// '; only the byte 0x20 separates words; there are no escapes; a later key replaces an earlier one.
void ParseCommandLine(const char* commandLine, std::map<std::string, std::string>& arguments);

// The command line of a program started with argv: the words joined by spaces, each word that
// the parser would otherwise split or take apart quoted. A word naming an existing directory,
// or an absolute path of more than one part, is quoted too, so that it is a positional
// argument, not a switch.
std::string JoinCommandLine(int argc, const char* const* argv);

// The number in decimal as printf's "%d" writes it.
std::string IntToString(int32_t value);

// The text shown when the boot script could not be loaded: the root pack and whether it opens,
// the patch volumes that open, the home and save directories and the boot script's name.
std::string MakeBootFailureReport();

// The program: start-up, the message loop, shutdown. The exit status is 1 when the game folder
// named on the command line is no folder, or the window or the boot failed, else 0.
int RunProgram(int argc, const char* const* argv);

} // namespace vordane
