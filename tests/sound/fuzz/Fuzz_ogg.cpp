/*
 * Fuzzer entry point: runs arbitrary bytes through the shared sound harness using the Vorbis
 * reader.
 */
#include <cstddef>
#include <cstdint>

#include "classes/common/sound/CVorbis.h"
#include "tests/sound/fuzz/FuzzSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vordane::test::FuzzSound<vordane::CVorbis>(data, size);
}
