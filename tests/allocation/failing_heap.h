// SPDX-License-Identifier: MIT
// What the test program's wrapped C heap (failing_heap.cpp, ELF platforms
// only) counts: bytes of the blocks of the process, as the heap rounds them.
// Only differences mean something: blocks made before the wrapper took over,
// or by a sanitizer's own functions, are not on the count.
#ifndef PAIRSET_TESTS_FAILING_HEAP_H
#define PAIRSET_TESTS_FAILING_HEAP_H

namespace allocation_test {

long long heapInUse();
// The most in use at once since the last reset (or the program's start).
long long heapPeakSinceReset();
void resetHeapPeak();

}  // namespace allocation_test

#endif
