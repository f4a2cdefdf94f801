#include "platform/os/Library.h"

#include <dlfcn.h>
#include <link.h>

namespace vordane {
namespace platform {

void* OpenLibrary(const std::string& nativePath)
{
    // A name without "/" would make the loader search its own path list.
    if (nativePath.empty() || nativePath[0] != '/' || nativePath.find('\0') != std::string::npos) {
        return nullptr;
    }
    return dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* OpenSystemLibrary(const std::string& fileName)
{
    if (fileName.empty() || fileName.find('\0') != std::string::npos) {
        return nullptr;
    }
    // Local: the library's symbols stay out of the program's own namespace.
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSystemLibrarySymbol(void* library, const std::string& symbol)
{
    if (library == nullptr || symbol.empty() || symbol.find('\0') != std::string::npos) {
        return nullptr;
    }
    return dlsym(library, symbol.c_str());
}

void* FindLibrarySymbol(void* library, const std::string& symbol)
{
    if (library == nullptr || symbol.empty() || symbol.find('\0') != std::string::npos) {
        return nullptr;
    }
    // The look-up goes on into the libraries this one links to: the object that holds the
    // address must be the library itself.
    void* address = dlsym(library, symbol.c_str());
    if (address == nullptr) {
        return nullptr;
    }
    struct link_map* self = nullptr;
    struct link_map* owner = nullptr;
    Dl_info info;
    if (dlinfo(library, RTLD_DI_LINKMAP, &self) != 0 || self == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != self) {
        return nullptr;
    }
    // The caller jumps to the address: a variable or a constant there would be run as code. The
    // symbol that starts at the address must be a function.
    void* found = nullptr;
    if (dladdr1(address, &info, &found, RTLD_DL_SYMENT) == 0 || found == nullptr || info.dli_saddr != address ||
        ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(found)->st_info) != STT_FUNC) {
        return nullptr;
    }
    return address;
}

void CloseLibrary(void* library)
{
    if (library != nullptr) {
        dlclose(library);
    }
}

} // namespace platform
} // namespace vordane
