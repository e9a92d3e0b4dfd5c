/* SPDX-License-Identifier: MIT */
// Entry points for the library's own tests only, under names that say so:
// absent from the public headers and from the shipped library; only the test
// build of the library (tests/CMakeLists.txt) contains and exports them.
#ifndef PAIRSET_CORE_TEST_HOOKS_H
#define PAIRSET_CORE_TEST_HOOKS_H

#include "pairset.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sets the registry's handle counter (the next value tried as a handle).
PAIRSET_API void pairset_internal_SetHandleCounter(CTuint value);

// Stores buffer (from malloc; ownership passes) as a raw pair, bypassing the
// typed puts.
PAIRSET_API void pairset_internal_InsertPair(CTkvs_ct kvs, CTsymbol key, CTint count, CTint type, void *buffer,
                                             CTerror *error);

// Damages the set's signature so that it fails validation while registered.
PAIRSET_API void pairset_internal_CorruptSignature(CTkvs_ct kvs);

// From now on the nth allocation of the library fails: only that one, or
// (fromThenOn nonzero) every one from it on; 0 stops failing. Counting
// restarts at each call; a huge nth counts without failing.
PAIRSET_API void pairset_internal_FailAllocations(CTuint nth, CTbool fromThenOn);
// While paused (non-zero), allocations neither fail nor count.
PAIRSET_API void pairset_internal_PauseAllocationFailures(CTbool paused);

// Bytes of the blocks from which the set draws its pair records and small
// values; 0 for a handle that names no set.
PAIRSET_API CTuint pairset_internal_ArenaBytes(CTkvs_ct kvs);

// For a test program that wraps the C heap (malloc, calloc, realloc and
// operator new) of the whole process: with decides non-zero the library's
// own allocation path stops counting, and the wrapper asks
// pairset_internal_RefuseHeapAllocation, which counts one allocation, for
// every block; non-zero means that block fails (always zero while the heap
// does not decide). Gives the previous setting back.
PAIRSET_API CTbool pairset_internal_LetHeapDecide(CTbool decides);
PAIRSET_API CTbool pairset_internal_RefuseHeapAllocation(void);

// Allocations asked for, and how many were refused, since the last
// pairset_internal_FailAllocations.
PAIRSET_API CTuint pairset_internal_AllocationsCounted(void);
PAIRSET_API CTuint pairset_internal_AllocationsRefused(void);

#ifdef __cplusplus
}
#endif

#endif
