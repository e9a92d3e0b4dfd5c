// Makes the C++ allocations of the process fail on demand, to see what the
// library does when memory runs out. The test program replaces the global
// operator new; where the library's allocations do not reach the program's
// replacement (a Windows DLL has its own), refused() stays 0 and tests skip.
// The C heap (malloc, calloc) is left alone.
#ifndef PAIRSET_TESTS_FAILING_ALLOCATIONS_H
#define PAIRSET_TESTS_FAILING_ALLOCATIONS_H

#include <cstddef>

namespace allocation_test {

// While an object lives, the allocations counted from its creation fail:
// only the nth (Mode::Once), or the nth and every later one (Mode::FromThenOn).
class FailingAllocations {
public:
    enum class Mode { Once, FromThenOn };

    FailingAllocations(size_t nth, Mode mode);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // Allocations asked for since creation, and how many of them failed.
    size_t requested() const;
    size_t refused() const;
};

}  // namespace allocation_test

#endif
