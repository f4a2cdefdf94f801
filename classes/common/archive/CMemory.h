#pragma once

#include <cstdint>
#include <memory>

namespace vordane {

// A shared byte buffer, possibly a window onto a larger array that other buffers share.
// Hold it through std::make_shared so that the object and its control block are one allocation.
class CMemory {
public:
    // A new array of size bytes, all zero (a negative size counts as 0).
    explicit CMemory(int32_t size);
    // A window onto bytes owned elsewhere; nothing is copied. The caller keeps offset and
    // size inside the array.
    CMemory(std::shared_ptr<uint8_t[]> array, int32_t offset, int32_t size);
    // A new array holding a copy of size bytes (a negative size counts as 0).
    CMemory(const void* bytes, int32_t size);
    virtual ~CMemory();

    // The buffer's first byte (array start + offset); null when there is no array.
    uint8_t* GetData() const;

    // Read directly by the users of the buffer. Lowering size trims the buffer without
    // touching the array; the byte stream does so to close a chunk.
    std::shared_ptr<uint8_t[]> data;
    int32_t offset;
    int32_t size;
};

} // namespace vordane
