/*
 * Replaces the global operator new and delete, in plain, array and sized forms, with malloc and
 * free plus bookkeeping kept per thread. CountingAllocations resets the tally and turns counting
 * on for its thread until Stop or its destructor turns it off. FailingAllocations sets a size at
 * or above which allocation throws std::bad_alloc before malloc is reached, counting each refusal,
 * until its destructor clears the size. The two share no flag, so both can be active at once.
 */
#include "tests/engine_alloc/Allocations.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

// Kept per thread: only the thread that counts, or fails, is watched. Neither costs more than a
// test of a flag while off.
thread_local bool t_counting = false;
thread_local uint64_t t_allocations = 0;
thread_local int64_t t_liveBytes = 0;
thread_local int64_t t_peakBytes = 0;
thread_local std::size_t t_failAtLeast = 0;
thread_local uint64_t t_failures = 0;

void* Allocate(std::size_t size)
{
    // A threshold of zero means off, so no size makes every allocation fail; a refused request is
    // never counted as an allocation.
    if (t_failAtLeast != 0 && size >= t_failAtLeast) {
        ++t_failures;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would read as running out; asking for one byte still gives
    // a distinct pointer.
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    if (t_counting) {
        ++t_allocations;
        // The block's usable size is added rather than the request, so Free can subtract exactly
        // the same amount without knowing the request.
        t_liveBytes += static_cast<int64_t>(malloc_usable_size(memory));
        if (t_liveBytes > t_peakBytes) {
            t_peakBytes = t_liveBytes;
        }
    }
    return memory;
}

void Free(void* memory)
{
    // Memory allocated before counting began is still subtracted when freed here, so live bytes
    // can go below zero.
    if (memory != nullptr && t_counting) {
        t_liveBytes -= static_cast<int64_t>(malloc_usable_size(memory));
    }
    std::free(memory);
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void operator delete(void* memory) noexcept
{
    Free(memory);
}

void operator delete[](void* memory) noexcept
{
    Free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    Free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    Free(memory);
}

namespace vordane::test {

CountingAllocations::CountingAllocations()
{
    t_allocations = 0;
    t_liveBytes = 0;
    t_peakBytes = 0;
    t_counting = true;
}

CountingAllocations::~CountingAllocations()
{
    t_counting = false;
}

Allocated CountingAllocations::Stop()
{
    t_counting = false;
    return {t_allocations, t_peakBytes};
}

FailingAllocations::FailingAllocations(std::size_t atLeast)
{
    t_failures = 0;
    t_failAtLeast = atLeast;
}

FailingAllocations::~FailingAllocations()
{
    t_failAtLeast = 0;
}

uint64_t FailingAllocations::GetFailures() const
{
    return t_failures;
}

} // namespace vordane::test
