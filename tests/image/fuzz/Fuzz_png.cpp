/*
 * Feeds the input to the PNG decoder twice, each time as a fresh in-memory file: first into a new
 * surface, then with a null surface as the target.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CPng.h"
#include "tests/image/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    CPng png;
    png.Decode(std::make_shared<CSurface>(),
               std::make_shared<test::CMemoryFile>(std::vector<uint8_t>(data, data + size)));
    png.Decode(nullptr,
               std::make_shared<test::CMemoryFile>(std::vector<uint8_t>(data, data + size)));
    return 0;
}
