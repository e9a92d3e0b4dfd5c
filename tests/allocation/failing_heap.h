// SPDX-License-Identifier: MIT
// What the test program's wrapped C heap (failing_heap.cpp, ELF platforms
// only) counts: bytes of every block of the process, as the heap rounds them.
#ifndef PAIRSET_TESTS_FAILING_HEAP_H
#define PAIRSET_TESTS_FAILING_HEAP_H

#include <cstddef>

namespace allocation_test {

size_t heapInUse();
// The most in use at once since the last reset (or the program's start).
size_t heapPeakSinceReset();
void resetHeapPeak();

}  // namespace allocation_test

#endif
