/*
 * Fuzzes movie playback. The input becomes an in-memory file, and when Open succeeds, eight Update
 * calls run with the virtual clock advanced by 37 between them.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CMja.h"
#include "platform/clock/Clock.h"
#include "tests/image/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    platform::VirtualClock clock(1000);
    CMja movie;
    // Open reports failure by returning true, and then there is nothing to play.
    if (movie.Open(std::make_shared<CSurface>(),
                   std::make_shared<test::CMemoryFile>(std::vector<uint8_t>(data, data + size)),
                   true))
        return 0;
    for (int frame = 0; frame < 8; ++frame) {
        movie.Update();
        clock.Advance(37);
    }
    return 0;
}
