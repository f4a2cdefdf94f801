#pragma once

#include <string>
#include <vector>

namespace vordane {
namespace platform {

// Loads the library file at exactly this native absolute path, never through the library search
// order: which file a game may load is decided before this (GameCode.h), and the file's own
// initialisers run as it loads. nullptr for a relative path or on failure.
void* OpenLibrary(const std::string& nativePath);

// A library of the system by the file name the engine itself gives it ("libavcodec.so.59"),
// found through the system's library search. Never for a name a game gives. nullptr on failure.
void* OpenSystemLibrary(const std::string& fileName);
// A symbol of a library the engine opened with OpenSystemLibrary, by a name the engine itself
// gives, as the loader resolves it (also from the libraries it links to). nullptr when missing.
void* FindSystemLibrarySymbol(void* library, const std::string& symbol);

// The address of a function that the library itself defines, or nullptr: never a variable or a
// constant of it (the type of its symbol tells), and never one that only a library it links to
// defines (the C library's "system", say).
void* FindLibrarySymbol(void* library, const std::string& symbol);
// The addresses of every function the library itself defines under the name, of any version:
// "Delete", "Delete@@V2" and an older "Delete@V1" that the bare name never finds alike, each as the
// loader resolves it (an IFUNC by its resolver's choice). Read from the library's dynamic symbol
// table and its version records; empty when there is none.
// With prefix, of every name that begins with symbol ("luaopen_").
void FindLibraryDefinitions(void* library, const std::string& symbol, std::vector<void*>& addresses,
                            bool prefix = false);

void CloseLibrary(void* library);

} // namespace platform
} // namespace vordane
