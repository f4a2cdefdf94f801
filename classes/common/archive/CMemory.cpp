/*
 * Holds bytes in a shared array seen through an offset and a size, so several CMemory objects can
 * be windows onto one array, and GetData adds the offset.
 */
#include "classes/common/archive/CMemory.h"

#include <cstring>
#include <utility>

namespace vordane {

// The trailing () zero-fills the new array.
CMemory::CMemory(int32_t size)
    : data(new uint8_t[size > 0 ? size : 0]()), offset(0), size(size > 0 ? size : 0)
{
}

CMemory::CMemory(std::shared_ptr<uint8_t[]> array, int32_t offset, int32_t size)
    : data(std::move(array)), offset(offset), size(size)
{
}

CMemory::CMemory(const void* bytes, int32_t size)
    : CMemory(size)
{
    if (bytes != nullptr && this->size > 0) {
        std::memcpy(data.get(), bytes, static_cast<size_t>(this->size));
    }
}

CMemory::~CMemory() = default;

uint8_t* CMemory::GetData() const
{
    return data ? data.get() + offset : nullptr;
}

} // namespace vordane
