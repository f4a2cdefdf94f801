/*
 * Replaces the global allocation functions so that, while a CFailingAllocations lives on a thread,
 * any request of at least its size throws std::bad_alloc. The guard's constructor sets the
 * thread-local threshold and its destructor puts it back to 0. Every other request goes to malloc.
 */
#include "tests/engine_load/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

// 0 while every allocation may succeed.
thread_local std::size_t t_failFrom = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (t_failFrom != 0 && size >= t_failFrom) {
        throw std::bad_alloc();
    }
    // A zero-byte request asks malloc for one byte, so a null return there is never mistaken for
    // failure.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace vordane::test {

CFailingAllocations::CFailingAllocations(std::size_t from)
{
    t_failFrom = from;
}

CFailingAllocations::~CFailingAllocations()
{
    t_failFrom = 0;
}

} // namespace vordane::test
