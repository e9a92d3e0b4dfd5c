/* SPDX-License-Identifier: MIT */
// Makes the library's allocations fail on demand, to see what it does when
// memory runs out. Every heap block of the library comes through one
// allocation path, whose test switch the test build of the library
// (pairset_testing) exports. Where the test program also wraps its C heap
// (failing_heap.cpp), every block of the process counts and may fail while
// the switch is armed: the test's own blocks must then be made beforehand.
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

    // Lets every allocation through until the next object is made: a test
    // that reports a failed check needs memory for the report.
    static void stopFailing();

    // While one lives, only the library's own allocations count and fail,
    // not the C and C++ runtimes' (where the test program wraps its heap):
    // for calls whose runtime failures are known to be reported otherwise.
    class LibraryOnly {
    public:
        LibraryOnly();
        ~LibraryOnly();
        LibraryOnly(const LibraryOnly&) = delete;
        LibraryOnly& operator=(const LibraryOnly&) = delete;

    private:
        bool heapDecided_;
    };

    // While one lives, the library's allocations go through uncounted: for
    // the checks that look at what a failing call left behind.
    class Paused {
    public:
        Paused();
        ~Paused();
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;
    };
};

}  // namespace allocation_test

#endif
