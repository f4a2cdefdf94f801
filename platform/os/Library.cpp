#include "platform/os/Library.h"

#include <dlfcn.h>

#include "platform/os/Path.h"

namespace vordane {
namespace platform {

namespace {

// Plug-ins come from inside the game directory only: an absolute name ("/" or "\" first), a
// drive letter or a ".." component could reach any library of the system, whose functions a
// script (or a shared save) must never call.
bool StaysInsideTheGame(const std::string& name)
{
    if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const size_t stop = end == std::string::npos ? name.size() : end;
        if (name.compare(start, stop - start, "..") == 0) {
            return false;
        }
        start = stop + 1;
    }
    return true;
}

void* LoadExactFile(const std::string& scriptName)
{
    if (scriptName.empty() || scriptName.find('\0') != std::string::npos || !StaysInsideTheGame(scriptName)) {
        return nullptr;
    }
    std::string path = ResolveExistingPath(scriptName);
    // A name without "/" would make the loader search its own path list.
    if (path.find('/') == std::string::npos) {
        path = "./" + path;
    }
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool EndsWithDll(const std::string& name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return tail == ".dll";
}

} // namespace

void* OpenLibrary(const std::string& scriptName)
{
    void* library = LoadExactFile(scriptName);
    if (library == nullptr && EndsWithDll(scriptName)) {
        library = LoadExactFile(scriptName.substr(0, scriptName.size() - 4) + ".so");
    }
    return library;
}

void* FindLibrarySymbol(void* library, const std::string& symbol)
{
    if (library == nullptr || symbol.find('\0') != std::string::npos) {
        return nullptr;
    }
    return dlsym(library, symbol.c_str());
}

void CloseLibrary(void* library)
{
    if (library != nullptr) {
        dlclose(library);
    }
}

} // namespace platform
} // namespace vordane
