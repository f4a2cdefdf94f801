#include <cstdint>
#include <memory>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CJpg.h"

// The first byte splits the rest into an image and a mask, so both streams are explored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    CJpg jpg;
    auto surface = std::make_shared<CSurface>();
    jpg.DecodeMemory(surface, data, uint32_t(size), nullptr, 0);
    if (size < 2)
        return 0;
    const size_t split = 1 + (size - 1) * data[0] / 256;
    jpg.DecodeMemory(surface, data + 1, uint32_t(split - 1), data + split, uint32_t(size - split));
    return 0;
}
