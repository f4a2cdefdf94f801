#pragma once

#include <string>

namespace vordane {
namespace platform {

// Loads a plug-in library by file name, never through the library search order: the name is
// taken under the base directory (see Path.h), so only the game's own file loads. Names that
// could leave it (absolute, with a drive letter or a ".." component) are refused.
// When the name ends in ".dll" (any case) and that file does not load, the same name ending
// in ".so" is tried. nullptr on failure.
void* OpenLibrary(const std::string& scriptName);

// The address of an exported symbol, or nullptr.
void* FindLibrarySymbol(void* library, const std::string& symbol);

void CloseLibrary(void* library);

} // namespace platform
} // namespace vordane
