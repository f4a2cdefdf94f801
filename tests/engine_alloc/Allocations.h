#pragma once

// The allocations of this program's thread, as its replacement of the global operator new sees
// them: counted while a CountingAllocations lives, failing as when memory has run out while a
// FailingAllocations lives. The engine's other threads (sound) allocate as they please.
#include <cstddef>
#include <cstdint>

namespace vordane::test {

// What one stretch of work allocated: how many times, and the most it held at once beyond what
// was held when it began.
struct Allocated {
    uint64_t count = 0;
    int64_t peakBytes = 0;
};

class CountingAllocations {
public:
    CountingAllocations();
    ~CountingAllocations();
    CountingAllocations(const CountingAllocations&) = delete;
    CountingAllocations& operator=(const CountingAllocations&) = delete;
    // Ends the count.
    Allocated Stop();
};

// Every allocation of at least the given bytes throws std::bad_alloc until the object goes.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t atLeast);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    // How many allocations failed so far.
    uint64_t GetFailures() const;
};

} // namespace vordane::test
