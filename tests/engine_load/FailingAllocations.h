#pragma once

// The program's allocations, made to fail as they do when memory runs out: this test program
// replaces operator new and delete with its own (FailingAllocations.cpp).
#include <cstddef>

namespace vordane::test {

// Allocations of at least `from` bytes on this thread throw std::bad_alloc while it lives.
class CFailingAllocations {
public:
    explicit CFailingAllocations(std::size_t from);
    ~CFailingAllocations();
    CFailingAllocations(const CFailingAllocations&) = delete;
    CFailingAllocations& operator=(const CFailingAllocations&) = delete;
};

} // namespace vordane::test
