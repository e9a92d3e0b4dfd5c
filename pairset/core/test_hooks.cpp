// SPDX-License-Identifier: MIT
#include "test_hooks.h"

#include "allocation.h"
#include "kvs_set.h"
#include "registry.h"

extern "C" {

PAIRSET_API void pairset_internal_SetHandleCounter(CTuint value) { pairset::core::setHandleCounter(value); }

// On a handle that names no set, the buffer is released here by its type and count, since its
// ownership passed with the call; otherwise insertPair takes it and writes the error. No signature
// check is made here.
PAIRSET_API void pairset_internal_InsertPair(CTkvs_ct kvs, CTsymbol key, CTint count, CTint type, void* buffer,
                                             CTerror* error) {
    const pairset::core::SetRef set(kvs);
    if (!set) {
        pairset::core::releaseValue(type, count, buffer);
        *error = CT_errorBadKVS;
        return;
    }
    pairset::core::insertPair(*set, key, count, type, buffer, error);
}

PAIRSET_API void pairset_internal_CorruptSignature(CTkvs_ct kvs) {
    // Only the first signature byte changes, and a handle that names no set is left alone.
    if (const pairset::core::SetRef set{kvs}) set->signature[0] = 'X';
}

PAIRSET_API CTuint pairset_internal_ArenaBytes(CTkvs_ct kvs) {
    const pairset::core::SetRef set(kvs);
    // This counts whole blocks held, not the bytes handed out as chunks.
    return set ? static_cast<CTuint>(set->arena.heldBytes()) : 0;
}

PAIRSET_API void pairset_internal_FailAllocations(CTuint nth, CTbool fromThenOn) {
    pairset::core::failAllocations(nth, fromThenOn != 0);
}

PAIRSET_API void pairset_internal_PauseAllocationFailures(CTbool paused) {
    pairset::core::pauseAllocationFailures(paused != 0);
}

// Any non-zero CTbool counts as true, and the previous setting comes back as 0 or 1.
PAIRSET_API CTbool pairset_internal_LetHeapDecide(CTbool decides) {
    return pairset::core::letHeapDecide(decides != 0) ? 1 : 0;
}

PAIRSET_API CTbool pairset_internal_RefuseHeapAllocation(void) {
    return pairset::core::refuseHeapAllocation() ? 1 : 0;
}

PAIRSET_API CTuint pairset_internal_AllocationsCounted(void) {
    return static_cast<CTuint>(pairset::core::allocationsCounted());
}

PAIRSET_API CTuint pairset_internal_AllocationsRefused(void) {
    return static_cast<CTuint>(pairset::core::allocationsRefused());
}

}
