// Makes the library's allocations fail on demand, to see what it does when
// memory runs out. Every heap block of the library comes through one
// allocation path, whose test switch the test build of the library
// (pairset_testing) exports; allocations of the test program itself are
// left alone.
#ifndef PAIRSET_TESTS_FAILING_ALLOCATIONS_H
#define PAIRSET_TESTS_FAILING_ALLOCATIONS_H

#include <cstddef>

namespace allocation_test {

// While an object lives, the library's allocations counted from its
// creation fail: only the nth (Mode::Once), or the nth and every later one
// (Mode::FromThenOn).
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
