#include "platform/os/Library.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace vordane {
namespace platform {

namespace {

// The tables of a loaded library that name its symbols.
struct DynamicTables {
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    std::size_t stringsSize = 0;
    const ElfW(Word)* hash = nullptr;
    const ElfW(Word)* gnuHash = nullptr;
    const ElfW(Half)* versions = nullptr;
    const char* versionDefinitions = nullptr;
    std::size_t versionDefinitionCount = 0;
};

// The loader relocates the dynamic section's addresses in place where the section is writable,
// and leaves them as offsets from the load address where it is not.
const char* DynamicAddress(const struct link_map* map, ElfW(Addr) value)
{
    return reinterpret_cast<const char*>(value < map->l_addr ? map->l_addr + value : value);
}

bool ReadDynamicTables(const struct link_map* map, DynamicTables& tables)
{
    for (const ElfW(Dyn)* entry = map->l_ld; entry != nullptr && entry->d_tag != DT_NULL; ++entry) {
        const char* at = DynamicAddress(map, entry->d_un.d_ptr);
        switch (entry->d_tag) {
        case DT_SYMTAB:
            tables.symbols = reinterpret_cast<const ElfW(Sym)*>(at);
            break;
        case DT_STRTAB:
            tables.strings = at;
            break;
        case DT_STRSZ:
            tables.stringsSize = entry->d_un.d_val;
            break;
        case DT_HASH:
            tables.hash = reinterpret_cast<const ElfW(Word)*>(at);
            break;
        case DT_GNU_HASH:
            tables.gnuHash = reinterpret_cast<const ElfW(Word)*>(at);
            break;
        case DT_VERSYM:
            tables.versions = reinterpret_cast<const ElfW(Half)*>(at);
            break;
        case DT_VERDEF:
            tables.versionDefinitions = at;
            break;
        case DT_VERDEFNUM:
            tables.versionDefinitionCount = entry->d_un.d_val;
            break;
        default:
            break;
        }
    }
    return tables.symbols == nullptr || tables.strings == nullptr ||
        (tables.hash == nullptr && tables.gnuHash == nullptr);
}

// The number of entries of the dynamic symbol table, which only its hash table tells: the highest
// index a GNU hash chain reaches, plus one.
std::size_t CountSymbols(const DynamicTables& tables)
{
    if (tables.hash != nullptr) {
        return tables.hash[1];
    }
    const ElfW(Word) buckets = tables.gnuHash[0];
    const ElfW(Word) first = tables.gnuHash[1];
    const ElfW(Word) bloomWords = tables.gnuHash[2];
    const ElfW(Word)* bucket = tables.gnuHash + 4 + bloomWords * (sizeof(ElfW(Addr)) / sizeof(ElfW(Word)));
    const ElfW(Word)* chain = bucket + buckets;
    ElfW(Word) last = 0;
    for (ElfW(Word) i = 0; i < buckets; ++i) {
        last = std::max(last, bucket[i]);
    }
    if (last < first) {
        return first;
    }
    while ((chain[last - first] & 1) == 0) {
        ++last;
    }
    return static_cast<std::size_t>(last) + 1;
}

// The name of the library's own version of that index; nullptr when it defines none.
const char* VersionName(const DynamicTables& tables, ElfW(Half) index)
{
    const char* at = tables.versionDefinitions;
    for (std::size_t n = 0; at != nullptr && n < tables.versionDefinitionCount; ++n) {
        const auto* definition = reinterpret_cast<const ElfW(Verdef)*>(at);
        if (definition->vd_ndx == index && definition->vd_cnt > 0) {
            const auto* name = reinterpret_cast<const ElfW(Verdaux)*>(at + definition->vd_aux);
            return name->vda_name < tables.stringsSize ? tables.strings + name->vda_name : nullptr;
        }
        if (definition->vd_next == 0) {
            break;
        }
        at += definition->vd_next;
    }
    return nullptr;
}

// Whether the address lies in the library itself rather than in one it links to.
bool IsInLibrary(void* library, void* address)
{
    struct link_map* self = nullptr;
    struct link_map* owner = nullptr;
    Dl_info info;
    return address != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &self) == 0 && self != nullptr &&
        dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) != 0 && owner == self;
}

} // namespace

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
    if (!IsInLibrary(library, address)) {
        return nullptr;
    }
    // The caller jumps to the address: a variable or a constant there would be run as code. The
    // symbol that starts at the address must be a function.
    Dl_info info;
    void* found = nullptr;
    if (dladdr1(address, &info, &found, RTLD_DL_SYMENT) == 0 || found == nullptr || info.dli_saddr != address ||
        ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(found)->st_info) != STT_FUNC) {
        return nullptr;
    }
    return address;
}

void FindLibraryDefinitions(void* library, const std::string& symbol, std::vector<void*>& addresses, bool prefix)
{
    addresses.clear();
    struct link_map* self = nullptr;
    DynamicTables tables;
    if (library == nullptr || symbol.empty() || symbol.find('\0') != std::string::npos ||
        dlinfo(library, RTLD_DI_LINKMAP, &self) != 0 || self == nullptr || ReadDynamicTables(self, tables)) {
        return;
    }
    const std::size_t count = CountSymbols(tables);
    for (std::size_t i = 1; i < count; ++i) {
        const ElfW(Sym)& entry = tables.symbols[i];
        const int type = ELF64_ST_TYPE(entry.st_info);
        if (entry.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_GNU_IFUNC) ||
            entry.st_name >= tables.stringsSize || tables.stringsSize - entry.st_name <= symbol.size() ||
            std::memcmp(tables.strings + entry.st_name, symbol.data(), symbol.size()) != 0 ||
            (!prefix && tables.strings[entry.st_name + symbol.size()] != '\0')) {
            continue;
        }
        // The whole name of the entry; its string ends within the table (a name running off the
        // table's end matches nothing).
        const char* name = tables.strings + entry.st_name;
        if (std::memchr(name, '\0', tables.stringsSize - entry.st_name) == nullptr) {
            continue;
        }
        void* address = nullptr;
        if (type == STT_FUNC) {
            address = reinterpret_cast<void*>(self->l_addr + entry.st_value);
        } else {
            // Only the loader knows the function an IFUNC's resolver picks: asked by the version
            // this entry has, as a caller of that version would be given it.
            const ElfW(Half) index = tables.versions != nullptr ? (tables.versions[i] & 0x7fff) : 0;
            const char* version = index > 1 ? VersionName(tables, index) : nullptr;
            address = version != nullptr ? dlvsym(library, name, version) : dlsym(library, name);
            if (!IsInLibrary(library, address)) {
                continue;
            }
        }
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
}

void CloseLibrary(void* library)
{
    if (library != nullptr) {
        dlclose(library);
    }
}

} // namespace platform
} // namespace vordane
