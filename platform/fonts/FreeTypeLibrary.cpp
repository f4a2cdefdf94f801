/*
 * Makes one FreeType library on demand and shares it through shared pointers. The static keeps
 * only a weak reference, so the library is freed with its last holder and a later call starts a
 * fresh one.
 */
#include "platform/fonts/FreeTypeLibrary.h"

namespace vordane {
namespace platform {

FreeTypeLibrary::FreeTypeLibrary()
{
    if (FT_Init_FreeType(&handle) != 0) {
        handle = nullptr;
    }
}

FreeTypeLibrary::~FreeTypeLibrary()
{
    if (handle != nullptr) {
        FT_Done_FreeType(handle);
    }
}

std::shared_ptr<FreeTypeLibrary> SharedFreeTypeLibrary()
{
    static std::weak_ptr<FreeTypeLibrary> shared;
    std::shared_ptr<FreeTypeLibrary> library = shared.lock();
    if (!library) {
        library = std::make_shared<FreeTypeLibrary>();
        shared = library;
    }
    return library;
}

} // namespace platform
} // namespace vordane
