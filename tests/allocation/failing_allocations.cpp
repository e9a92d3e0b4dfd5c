#include "failing_allocations.h"

#include "test_hooks.h"

namespace allocation_test {

FailingAllocations::FailingAllocations(size_t nth, Mode mode) {
    pairset_internal_FailAllocations(static_cast<CTuint>(nth), mode == Mode::FromThenOn ? 1 : 0);
}

FailingAllocations::~FailingAllocations() { pairset_internal_FailAllocations(0, 0); }

size_t FailingAllocations::requested() const { return pairset_internal_AllocationsCounted(); }

size_t FailingAllocations::refused() const { return pairset_internal_AllocationsRefused(); }

}  // namespace allocation_test
