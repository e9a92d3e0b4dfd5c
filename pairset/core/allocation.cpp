// SPDX-License-Identifier: MIT
#include "allocation.h"

#include <atomic>
#include <cstdlib>

namespace pairset::core {
namespace {

// Plain loads while nothing is armed: the shipped library pays one relaxed
// read per allocation.
std::atomic<bool> armed{false};
std::atomic<bool> failFromThenOn{false};
std::atomic<size_t> failAt{0};
std::atomic<size_t> counted{0};
std::atomic<size_t> refused{0};

// Set when a test program's heap asks refuseHeapAllocation() for every
// block of the process: the library's own path then counts nothing twice.
std::atomic<bool> heapDecides{false};

bool countAndDecide() {
    if (!armed.load(std::memory_order_relaxed)) return false;
    const size_t number = counted.fetch_add(1) + 1;
    const size_t nth = failAt.load();
    const bool fail = failFromThenOn.load() ? number >= nth : number == nth;
    if (fail) refused.fetch_add(1);
    return fail;
}

bool refuse() { return !heapDecides.load(std::memory_order_relaxed) && countAndDecide(); }

}  // namespace

bool refuseHeapAllocation() { return heapDecides.load(std::memory_order_relaxed) && countAndDecide(); }

bool letHeapDecide(bool decides) { return heapDecides.exchange(decides); }

void* allocate(size_t bytes) { return refuse() ? nullptr : std::malloc(bytes == 0 ? 1 : bytes); }

void* allocateZeroed(size_t count, size_t width) {
    if (count == 0 || width == 0) count = width = 1;
    return refuse() ? nullptr : std::calloc(count, width);
}

void* reallocate(void* block, size_t bytes) { return refuse() ? nullptr : std::realloc(block, bytes == 0 ? 1 : bytes); }

void release(void* block) { std::free(block); }

void failAllocations(size_t nth, bool fromThenOn) {
    armed = false;
    failAt = nth;
    failFromThenOn = fromThenOn;
    counted = 0;
    refused = 0;
    armed = nth != 0;
}

void pauseAllocationFailures(bool paused) { armed = !paused && failAt.load() != 0; }

size_t allocationsCounted() { return counted.load(); }

size_t allocationsRefused() { return refused.load(); }

}  // namespace pairset::core
