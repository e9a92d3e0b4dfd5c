// SPDX-License-Identifier: MIT
#include "failing_allocations.h"

#include "test_hooks.h"

namespace allocation_test {

// Arms the switch; FromThenOn passes 1 so every allocation from the nth on fails, Once passes 0 so
// only the nth does.
FailingAllocations::FailingAllocations(size_t nth, Mode mode) {
    pairset_internal_FailAllocations(static_cast<CTuint>(nth), mode == Mode::FromThenOn ? 1 : 0);
}

// Passes nth 0 and mode 0 as the object dies, so failures last only for its lifetime.
FailingAllocations::~FailingAllocations() { pairset_internal_FailAllocations(0, 0); }

size_t FailingAllocations::requested() const { return pairset_internal_AllocationsCounted(); }

size_t FailingAllocations::refused() const { return pairset_internal_AllocationsRefused(); }

// Uses the same pause as Paused, with nothing here to lift it.
void FailingAllocations::stopFailing() { pairset_internal_PauseAllocationFailures(1); }

// Keeps what the call returns, so the destructor can hand that setting back.
FailingAllocations::LibraryOnly::LibraryOnly() : heapDecided_(pairset_internal_LetHeapDecide(0) != 0) {}

FailingAllocations::LibraryOnly::~LibraryOnly() { pairset_internal_LetHeapDecide(heapDecided_ ? 1 : 0); }

FailingAllocations::Paused::Paused() { pairset_internal_PauseAllocationFailures(1); }

// Lifts the pause unconditionally.
FailingAllocations::Paused::~Paused() { pairset_internal_PauseAllocationFailures(0); }

}  // namespace allocation_test
