#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/image/MemoryFile.h"

namespace vordane::test {

// Opens the bytes as a sound of type TSound and reads everything they deliver, twice, in pieces of a
// size taken from the input.
template<class TSound>
int FuzzSound(const uint8_t* data, size_t size)
{
    TSound sound;
    if (sound.Open(std::make_shared<CMemoryFile>(std::vector<uint8_t>(data, data + size))))
        return 0;
    const uint32_t piece = 1 + (size > 0 ? data[size - 1] : 0) * 64u;
    std::vector<uint8_t> buffer(piece);
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t total = 0;
        // Bounded: a file that claims an hour of audio is read no further than a few seconds.
        while (total < (1u << 22) && sound.Read(buffer.data(), piece) > 0)
            total += piece;
        sound.Rewind();
    }
    return 0;
}

} // namespace vordane::test
